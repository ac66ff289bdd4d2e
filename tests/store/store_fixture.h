#pragma once

#include <gtest/gtest.h>

#include <qcoro/qcorofuture.h>
#include <QDir>
#include <QFuture>
#include <QTemporaryDir>
#include <memory>

#include <exception>
#include <optional>
#include <type_traits>
#include "core/clock.h"
#include "core/json.h"
#include "data/store/pending_order.h"
#include "data/store/sqlite_connection.h"
#include "data/store/sqlite_store.h"
#include "support/run_task.h"

namespace corvel::test {

// Runs a task to its end on a local event loop and rethrows its error.
template <typename T>
T runChecked(QCoro::Task<T>&& task) {
    return runTask(std::move(task));
}

template <typename T>
QCoro::Task<T> awaited(QFuture<T> future) {
    if constexpr (std::is_void_v<T>) {
        co_await future;
    } else {
        co_return co_await future;
    }
}

// Waits for a store future on a local event loop, the way the interface thread awaits it.
template <typename T>
T await(QFuture<T> future) {
    return runChecked(awaited(std::move(future)));
}

// A fresh folder with a real database file in it.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString file(const QString& name) const { return m_dir.filePath(name); }
    QString dbPath() const { return file(QStringLiteral("corvel_pos.db")); }

    std::unique_ptr<SqliteStore> openStore(const QString& path) {
        return runChecked(SqliteStore::open(path, &m_clock));
    }
    SqliteStore& store() {
        if (!m_store) {
            m_store = openStore(dbPath());
        }
        return *m_store;
    }
    void closeStore() { m_store.reset(); }

public:
    // Reads a file through its own connection, apart from the store's worker.
    static int64_t countRows(const QString& path, const std::string& sql) {
        SqliteConnection connection(path.toStdString(), SqliteConnection::Mode::readOnly);
        return connection.query(sql).front().at(0).toInteger().value_or(-1);
    }

protected:
    static PendingOrder order(const QString& uuid, int64_t configId, const QString& status, const QDateTime& createdAt,
                              std::optional<QDateTime> syncedAt = std::nullopt) {
        PendingOrder o;
        o.uuid = uuid;
        o.configId = configId;
        o.sessionId = 5;
        o.createdAt = createdAt;
        o.payload = Json{{"uuid", uuid.toStdString()}, {"lines", Json::array()}};
        o.status = status;
        o.total = 12.5;
        o.reference = QStringLiteral("Order 00005-001-0001");
        o.syncedAt = syncedAt;
        return o;
    }

    QTemporaryDir m_dir;
    ManualClock m_clock{QDateTime(QDate(2026, 3, 1), QTime(9, 30, 0), Qt::UTC)};
    std::unique_ptr<SqliteStore> m_store;
};

}  // namespace corvel::test

/*
 * Sets up a SyncService over a real SQLite file in a temporary directory, with time set by hand.
 * The callback from recorder() fills events, which eventTexts() renders as strings, while value()
 * and count() read the store by blocking in settle().
 */
#pragma once

#include <qcoro/qcorofuture.h>

#include <QFuture>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/clock.h"
#include "data/store/sqlite_store.h"
#include "data/sync/sync_progress.h"
#include "data/sync/sync_service.h"
#include "support/capture_logger.h"
#include "support/run_task.h"

namespace corvel::test {

// The value of a store future, or its error.
template <typename T>
T settle(QFuture<T> future) {
    future.waitForFinished();
    // QFuture<void> has no result() to return, so for void the wait is all there is.
    if constexpr (!std::is_void_v<T>) {
        return future.result();
    }
}

// A fresh database file, a manual clock and the service over them; events are recorded.
class SyncBench {
public:
    SyncBench() {
        clock.setNowUtc(QDateTime(QDate(2027, 1, 15), QTime(8, 0), Qt::UTC));
        store = runTask(SqliteStore::open(dir.filePath("corvel_pos.db"), &clock));
        service = std::make_unique<SyncService>(*store, logger, clock);
    }

    SyncProgressCallback recorder() {
        // Captures this, so the bench must outlive the callback.
        return [this](const SyncProgress& p) { events.push_back(p); };
    }
    std::vector<std::string> eventTexts() const {
        std::vector<std::string> texts;
        for (const auto& e : events) {
            texts.push_back(e.toString().toStdString());
        }
        return texts;
    }
    std::optional<QString> value(const QString& key) { return settle(store->getValue(key)); }
    int64_t count(const std::string& sql) {
        // Reads only the first column of the first row; a value that is not an integer gives -1.
        return settle(store->database().query(sql)).at(0).at(0).toInteger().value_or(-1);
    }

    // Members are destroyed in reverse order: the service goes before the store, and both before
    // the logger, clock and directory.
    QTemporaryDir dir;
    ManualClock clock;
    CaptureLogger logger;
    std::unique_ptr<SqliteStore> store;
    std::unique_ptr<SyncService> service;
    std::vector<SyncProgress> events;
};

}  // namespace corvel::test

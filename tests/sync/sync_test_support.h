#pragma once

#include <qcoro/qcorofuture.h>

#include <QTemporaryDir>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/logger.h"
#include "data/rpc/corvel_api.h"
#include "data/store/sqlite_store.h"
#include "data/sync/sync_progress.h"
#include "data/sync/sync_service.h"
#include "support/run_task.h"

namespace corvel::test {

// The value of a store future, or its error.
template <typename T>
T settle(QFuture<T> future) {
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>) {
        return future.result();
    }
}

// Runs a coroutine to its end and returns its value or raises its error. QCoro's waitFor never returns when the
// coroutine raises, and needs a default-constructible value; this wrapper needs neither.
template <typename T>
T run(QCoro::Task<T> task) {
    if constexpr (std::is_void_v<T>) {
        struct Outcome {
            std::exception_ptr error;
        };
        auto wrapped = [](QCoro::Task<void> t) -> QCoro::Task<Outcome> {
            try {
                co_await std::move(t);
            } catch (...) {
                co_return Outcome{std::current_exception()};
            }
            co_return Outcome{};
        };
        if (auto outcome = runTask(wrapped(std::move(task))); outcome.error) {
            std::rethrow_exception(outcome.error);
        }
    } else {
        using Outcome = std::pair<std::optional<T>, std::exception_ptr>;
        auto wrapped = [](QCoro::Task<T> t) -> QCoro::Task<Outcome> {
            try {
                co_return Outcome{co_await std::move(t), nullptr};
            } catch (...) {
                co_return Outcome{std::nullopt, std::current_exception()};
            }
        };
        auto outcome = runTask(wrapped(std::move(task)));
        if (outcome.second) {
            std::rethrow_exception(outcome.second);
        }
        return std::move(*outcome.first);
    }
}

class RecordingLogger final : public Logger {
public:
    void debug(const QString& message) override { lines.push_back("DEBUG " + message.toStdString()); }
    void info(const QString& message) override { lines.push_back("INFO " + message.toStdString()); }
    void warning(const QString& message) override { lines.push_back("WARNING " + message.toStdString()); }
    void error(const QString& message, const QString& error, const QString&) override {
        lines.push_back("ERROR " + message.toStdString() + " | " + error.toStdString());
    }
    std::vector<std::string> lines;
};

// A fresh database file, a manual clock and the service over them; events are recorded as text.
class SyncBench {
public:
    SyncBench() {
        store = run(SqliteStore::open(dir.filePath("corvel_pos.db"), &clock));
        service = std::make_unique<SyncService>(*store, logger, clock);
    }

    SyncProgressCallback recorder() {
        return [this](const SyncProgress& p) { events.push_back(p); };
    }
    std::vector<std::string> eventTexts() const {
        std::vector<std::string> texts;
        for (const auto& e : events) {
            texts.push_back(e.toString().toStdString());
        }
        return texts;
    }
    std::optional<QString> value(const QString& key) { return run(waitValue(key)); }
    int64_t count(const std::string& sql) { return run(waitCount(sql)); }

    QTemporaryDir dir;
    ManualClock clock;
    RecordingLogger logger;
    std::unique_ptr<SqliteStore> store;
    std::unique_ptr<SyncService> service;
    std::vector<SyncProgress> events;

private:
    QCoro::Task<std::optional<QString>> waitValue(QString key) { co_return co_await store->getValue(key); }
    QCoro::Task<int64_t> waitCount(std::string sql) {
        const SqlRows rows = co_await store->database().query(sql);
        co_return rows.at(0).at(0).toInteger().value_or(-1);
    }
};

}  // namespace corvel::test

#pragma once

#include <QFuture>
#include <QPromise>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "data/store/sql_row.h"
#include "data/store/sqlite_connection.h"

namespace corvel {

// One database connection that lives on one long-lived worker thread. Every call posts its work there and returns
// a future at once; the work runs one item at a time, in the order posted, so a transaction posted as one item
// holds the database alone until it ends. The futures may be awaited from any thread (co_await on the interface
// thread). Errors of the work, DbError above all, are carried by the future.
class SqlDatabase {
public:
    SqlDatabase();
    // Runs everything already posted, closes the connection and stops the worker.
    ~SqlDatabase();
    SqlDatabase(const SqlDatabase&) = delete;
    SqlDatabase& operator=(const SqlDatabase&) = delete;

    // Opens the file on the worker; setup then runs there on the new connection before any later work. A failed
    // setup leaves the database closed.
    QFuture<void> open(std::string path, SqliteConnection::Mode mode,
                       std::function<void(SqliteConnection&)> setup = {});
    QFuture<void> close();

    // Runs work(connection) on the worker. work must own what it uses: it runs later, on another thread.
    template <typename Work>
    auto post(Work work) -> QFuture<std::invoke_result_t<Work&, SqliteConnection&>> {
        using Result = std::invoke_result_t<Work&, SqliteConnection&>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        enqueue([promise, work = std::move(work)](SqliteConnection* connection) mutable {
            try {
                if (!connection) {
                    throwNotOpen();
                }
                if constexpr (std::is_void_v<Result>) {
                    work(*connection);
                } else {
                    promise->addResult(work(*connection));
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    QFuture<SqlRows> query(std::string sql, SqlArgs args = {});
    QFuture<int64_t> execute(std::string sql, SqlArgs args = {});
    // All statements in one transaction: every one of them is written, or none.
    QFuture<void> batch(std::vector<SqlStatement> statements);

private:
    using Job = std::function<void(SqliteConnection*)>;

    [[noreturn]] static void throwNotOpen();
    void enqueue(Job job);
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    // Touched only on the worker thread.
    std::unique_ptr<SqliteConnection> m_connection;
    std::thread m_thread;
};

}  // namespace corvel

#include "data/store/sql_database.h"

#include <pthread.h>

#include "core/db_error.h"

namespace corvel {

SqlDatabase::SqlDatabase() {
    m_thread = std::thread([this] { run(); });
}

SqlDatabase::~SqlDatabase() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SqlDatabase::throwNotOpen() {
    throw DbError("the database is not open");
}

void SqlDatabase::enqueue(Job job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SqlDatabase::run() {
    pthread_setname_np(pthread_self(), "corvel-sql");
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty()) {
                break;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job(m_connection.get());
    }
    m_connection.reset();
}

QFuture<void> SqlDatabase::open(std::string path, SqliteConnection::Mode mode,
                                std::function<void(SqliteConnection&)> setup) {
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    enqueue([this, promise, path = std::move(path), mode, setup = std::move(setup)](SqliteConnection*) {
        try {
            m_connection.reset();
            auto connection = std::make_unique<SqliteConnection>(path, mode);
            if (setup) {
                setup(*connection);
            }
            m_connection = std::move(connection);
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

QFuture<void> SqlDatabase::close() {
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    enqueue([this, promise](SqliteConnection*) {
        m_connection.reset();
        promise->finish();
    });
    return future;
}

QFuture<SqlRows> SqlDatabase::query(std::string sql, SqlArgs args) {
    return post([sql = std::move(sql), args = std::move(args)](SqliteConnection& c) { return c.query(sql, args); });
}

QFuture<int64_t> SqlDatabase::execute(std::string sql, SqlArgs args) {
    return post([sql = std::move(sql), args = std::move(args)](SqliteConnection& c) { return c.execute(sql, args); });
}

QFuture<void> SqlDatabase::batch(std::vector<SqlStatement> statements) {
    return post([statements = std::move(statements)](SqliteConnection& c) { c.executeBatch(statements); });
}

}  // namespace corvel

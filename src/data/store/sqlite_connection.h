#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "data/store/sql_row.h"
#include "data/store/sql_value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace corvel {

// The row a statement stands on, read in place: nothing is copied or allocated, and what it gives is valid during
// the call it is handed to only. Integers and reals convert as SqlValue's toInteger and toReal convert them.
class SqlStep {
public:
    explicit SqlStep(sqlite3_stmt* statement) : m_statement(statement) {}

    std::optional<int64_t> integer(int column) const;
    std::optional<double> real(int column) const;
    bool isNull(int column) const;
    // The text of a text value; none for any other.
    std::optional<std::string_view> text(int column) const;
    // The whole row, copied.
    std::vector<std::string> columnNames() const;
    std::vector<SqlValue> values() const;

private:
    sqlite3_stmt* m_statement;
};

// A synchronous connection to one SQLite file. Not thread-safe: the store uses it from its worker thread only.
// Statements are prepared once and kept, keyed by their text. Every failure raises DbError.
class SqliteConnection {
public:
    // readOnlyAsItIs: a file nothing writes any more (a database set aside), read without its locks and without
    // the -wal and -shm files a reader of a write-ahead-logged file would otherwise leave beside it.
    enum class Mode { readWriteCreate, readWrite, readOnly, readOnlyAsItIs };

    // Initialises the SQLite library once per process; safe to call from any thread.
    static void ensureLibrary();

    SqliteConnection(const std::string& path, Mode mode);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Runs one statement and returns its rows (none for a statement without result).
    SqlRows query(std::string_view sql, const SqlArgs& args = {});
    // Runs one statement and hands each row to onRow as it is read (onRow may keep it); the rows are never held all at
    // once, so a large table read at start-up does not grow the process by its size.
    void forEachRow(std::string_view sql, const SqlArgs& args, const std::function<void(SqlRow&&)>& onRow);
    // Runs one statement and hands each row to onRow in place, for a large table whose rows are read into something
    // else at once.
    void forEachStep(std::string_view sql, const SqlArgs& args, const std::function<void(const SqlStep&)>& onRow);
    // Runs one statement and hands the first column of each row to onRow as the row is read: its text (valid
    // during the call only), or none when the value is not text. The rows are never held all at once.
    void forEachFirstText(std::string_view sql, const SqlArgs& args,
                          const std::function<void(std::optional<std::string_view>)>& onRow);
    // Runs one statement and returns the number of rows it changed.
    int64_t execute(std::string_view sql, const SqlArgs& args = {});
    // Runs the statements in order inside one transaction: all of them or none.
    void executeBatch(const std::vector<SqlStatement>& statements);

    // Runs body inside one write transaction, committed when body returns and rolled back when it raises.
    // Inside a transaction already, body simply joins it.
    template <typename Body>
    auto transaction(Body&& body) -> std::invoke_result_t<Body&> {
        if (m_inTransaction) {
            return body();
        }
        begin();
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
                body();
                commit();
            } else {
                auto result = body();
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

    int64_t userVersion();
    // For a file that came from outside: the schema may not change the file through SQL tricks, and functions
    // named by the schema (triggers, views, indexes) run only when they are harmless.
    void distrustSchema();
    const std::string& path() const { return m_path; }
    bool inTransaction() const { return m_inTransaction; }

private:
    sqlite3_stmt* prepared(std::string_view sql);
    void bind(sqlite3_stmt* statement, const SqlArgs& args, std::string_view sql);
    [[noreturn]] void fail(int code, std::string_view what, std::string_view sql);
    void begin();
    void commit();
    void rollback() noexcept;

    std::string m_path;
    sqlite3* m_db = nullptr;
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> m_statements;
    bool m_inTransaction = false;
};

}  // namespace corvel

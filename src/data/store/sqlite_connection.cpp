/*
 * Runs SQL text on one SQLite connection and turns SQLite's result codes into DbError. Running a
 * statement means fetching it from a cache keyed by its text, arming a guard that resets it,
 * binding the arguments and stepping until SQLite reports the end. The query functions differ in
 * what they make of a row: forEachStep lends it in place, and the others build on that, while
 * execute has its own loop and drops the rows. The transaction flag is shared by begin, commit and
 * rollback, and decides whether a transaction is opened or joined.
 */
#include "data/store/sqlite_connection.h"

#include <sqlite3.h>

#include <mutex>

#include "core/db_error.h"

namespace corvel {

namespace {

// Statements vary with their arguments only through a few IN lists, so a small cache holds them all; past this
// size it is emptied rather than grown.
constexpr size_t kMaxCachedStatements = 200;

// The limit counts bytes: a statement of 200 bytes becomes its first 160 and three dots, one of
// 160 stays whole.
std::string excerpt(std::string_view sql) {
    constexpr size_t kMax = 160;
    return sql.size() <= kMax ? std::string(sql) : std::string(sql.substr(0, kMax)) + "...";
}

// Puts a cached statement back in its idle state however the step loop ends.
class ResetOnExit {
public:
    explicit ResetOnExit(sqlite3_stmt* statement) : m_statement(statement) {}
    ~ResetOnExit() {
        // Reset ends the statement's run, so it no longer holds a read open and can be bound
        // again. Its return code only repeats the failure of the last step, which fail has already
        // reported.
        sqlite3_reset(m_statement);
        // Text and blobs are bound as pointers into the caller's arguments, so a cached statement
        // must let go of them before those arguments are destroyed.
        sqlite3_clear_bindings(m_statement);
    }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    sqlite3_stmt* m_statement;
};

}  // namespace

void SqliteConnection::ensureLibrary() {
    static std::once_flag once;
    // When the function throws, call_once leaves the flag unset, so the next caller tries the
    // initialisation again.
    std::call_once(once, [] {
        const int rc = sqlite3_initialize();
        if (rc != SQLITE_OK) {
            throw DbError(std::string("SQLite could not be initialised: ") + sqlite3_errstr(rc));
        }
    });
}

SqliteConnection::SqliteConnection(const std::string& path, Mode mode) : m_path(path) {
    ensureLibrary();
    // SQLite then takes no mutex of its own for this connection: two threads may not use it at the
    // same time.
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
        case Mode::readWriteCreate:
            flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
            break;
        case Mode::readWrite:
            // Without the create flag a missing file is an error, not a new empty database.
            flags |= SQLITE_OPEN_READWRITE;
            break;
        case Mode::readOnly:
            flags |= SQLITE_OPEN_READONLY;
            break;
        case Mode::readOnlyAsItIs:
            flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
            break;
    }
    std::string name = path;
    if (mode == Mode::readOnlyAsItIs) {
        // As a URI: the characters a URI gives a meaning to are escaped.
        name = "file:";
        for (const char c : path) {
            // Left as it is, '?' would start the URI's parameters, '#' would cut the name short
            // and '%' would be read as an escape. For example '#' is 0x23 and becomes "%23", so
            // "/d/a#1.db" opens as "file:/d/a%231.db?immutable=1".
            if (c == '%' || c == '?' || c == '#' || c == ' ') {
                static const char digits[] = "0123456789ABCDEF";
                name += '%';
                name += digits[(static_cast<unsigned char>(c) >> 4) & 0xF];
                name += digits[static_cast<unsigned char>(c) & 0xF];
            } else {
                name += c;
            }
        }
        name += "?immutable=1";
    }
    const int rc = sqlite3_open_v2(name.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a connection even when the open fails, and the message belongs
        // to it: it is copied before the close. The destructor does not run for a constructor that
        // throws, so the connection is closed here.
        std::string message =
            std::string("cannot open database ") + path + ": " + (m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw DbError(message, rc);
    }
    // Codes from here on may be extended ones, such as 1555 for a primary key conflict, whose low
    // byte is the primary code 19. Code that tests for a class of error has to compare the primary
    // code.
    sqlite3_extended_result_codes(m_db, 1);
    // Another process (a backup check, a second tool) may hold the file briefly.
    sqlite3_busy_timeout(m_db, 5000);
}

void SqliteConnection::distrustSchema() {
    int applied = 0;
    // SQLite writes the setting now in force to applied, so a request that was accepted but had no
    // effect is refused too. The check below starts with applied at 1, and passes only if SQLite
    // really wrote 0.
    if (sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, &applied) != SQLITE_OK || applied != 1) {
        throw DbError("the defensive mode could not be set on " + m_path);
    }
    if (sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &applied) != SQLITE_OK || applied != 0) {
        throw DbError("the untrusted-schema mode could not be set on " + m_path);
    }
}

SqliteConnection::~SqliteConnection() {
    for (auto& [sql, statement] : m_statements) {
        // Statements go before the connection: sqlite3_close_v2 would keep it alive for as long as
        // one of them remained.
        sqlite3_finalize(statement);
    }
    m_statements.clear();
    sqlite3_close_v2(m_db);
}

// The text from sqlite3_errmsg describes the latest call on the connection, so this is to be
// called before another SQLite call replaces it. A message reads like "statement failed: UNIQUE
// constraint failed: kv.key (code 1555) in: INSERT ...".
void SqliteConnection::fail(int code, std::string_view what, std::string_view sql) {
    std::string message(what);
    message += ": ";
    message += m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code);
    message += " (code " + std::to_string(code) + ")";
    if (!sql.empty()) {
        message += " in: " + excerpt(sql);
    }
    throw DbError(message, code);
}

// The cache owns the statement returned: callers reset it but never finalize it, and the pointer
// is good only until the cache is emptied. With 200 texts held, a 201st finalizes them all and is
// then the only entry.
sqlite3_stmt* SqliteConnection::prepared(std::string_view sql) {
    auto found = m_statements.find(sql);
    if (found != m_statements.end()) {
        return found->second;
    }
    if (m_statements.size() >= kMaxCachedStatements) {
        for (auto& [text, statement] : m_statements) {
            sqlite3_finalize(statement);
        }
        m_statements.clear();
    }
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    // The length is passed because a string_view need not end in a null character. The persistent
    // flag tells SQLite that the statement will be kept for long.
    const int rc = sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &statement, &tail);
    if (rc != SQLITE_OK) {
        fail(rc, "statement rejected", sql);
    }
    // Text that is blank or only a comment prepares without error but gives no statement.
    if (!statement) {
        fail(SQLITE_MISUSE, "empty statement", sql);
    }
    // One statement per call: trailing text would otherwise be silently ignored.
    for (const char* p = tail; p && p < sql.data() + sql.size(); ++p) {
        // For "SELECT 1; SELECT 2" the tail starts after the first semicolon: the space is passed
        // over and the S raises the error. "SELECT 1;" followed by a newline is accepted, while a
        // comment after the semicolon is refused.
        if (*p != ' ' && *p != '\n' && *p != '\t' && *p != '\r' && *p != ';') {
            // The statement is not in the cache yet, so nothing else would free it.
            sqlite3_finalize(statement);
            fail(SQLITE_MISUSE, "more than one statement", sql);
        }
    }
    m_statements.emplace(std::string(sql), statement);
    return statement;
}

void SqliteConnection::bind(sqlite3_stmt* statement, const SqlArgs& args, std::string_view sql) {
    const int expected = sqlite3_bind_parameter_count(statement);
    // SQLite treats a parameter left unbound as NULL, so a missing argument would otherwise run
    // and give a wrong result in silence.
    if (expected != static_cast<int>(args.size())) {
        fail(SQLITE_RANGE,
             "statement expects " + std::to_string(expected) + " arguments, got " + std::to_string(args.size()), sql);
    }
    for (size_t i = 0; i < args.size(); ++i) {
        // SQLite numbers parameters from 1: args[0] goes to parameter 1.
        const int index = static_cast<int>(i) + 1;
        const SqlValue& value = args[i];
        int rc = SQLITE_OK;
        if (const auto* integer = value.integerPtr()) {
            rc = sqlite3_bind_int64(statement, index, *integer);
        } else if (const auto* real = value.realPtr()) {
            rc = sqlite3_bind_double(statement, index, *real);
        } else if (const auto* text = value.textPtr()) {
            // The arguments outlive the step loop, so SQLite need not copy them.
            rc = sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
        } else if (const auto* blob = value.blobPtr()) {
            rc = sqlite3_bind_blob64(statement, index, blob->constData(), static_cast<sqlite3_uint64>(blob->size()),
                                     SQLITE_STATIC);
        } else {
            rc = sqlite3_bind_null(statement, index);
        }
        if (rc != SQLITE_OK) {
            fail(rc, "cannot bind argument " + std::to_string(index), sql);
        }
    }
}

SqlRows SqliteConnection::query(std::string_view sql, const SqlArgs& args) {
    SqlRows rows;
    forEachRow(sql, args, [&rows](SqlRow&& row) { rows.push_back(std::move(row)); });
    return rows;
}

void SqliteConnection::forEachRow(std::string_view sql, const SqlArgs& args,
                                  const std::function<void(SqlRow&&)>& onRow) {
    std::shared_ptr<std::vector<std::string>> columns;
    forEachStep(sql, args, [&](const SqlStep& step) {
        // The names are read once, at the first row, and the rows share them; a result without
        // rows never reads them.
        if (!columns) {
            columns = std::make_shared<std::vector<std::string>>(step.columnNames());
        }
        onRow(SqlRow(columns, step.values()));
    });
}

std::vector<std::string> SqlStep::columnNames() const {
    const int count = sqlite3_column_count(m_statement);
    std::vector<std::string> names;
    names.reserve(count);
    for (int c = 0; c < count; ++c) {
        names.emplace_back(sqlite3_column_name(m_statement, c));
    }
    return names;
}

std::vector<SqlValue> SqlStep::values() const {
    const int count = sqlite3_column_count(m_statement);
    std::vector<SqlValue> values;
    values.reserve(count);
    for (int c = 0; c < count; ++c) {
        // The stored type is asked for before the value is read, because SQLite's accessors can
        // convert a value and leave its type undefined.
        switch (sqlite3_column_type(m_statement, c)) {
            case SQLITE_INTEGER:
                values.emplace_back(static_cast<int64_t>(sqlite3_column_int64(m_statement, c)));
                break;
            case SQLITE_FLOAT:
                values.emplace_back(sqlite3_column_double(m_statement, c));
                break;
            case SQLITE_TEXT: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, c));
                // The length comes from SQLite, not from a terminating null, so text with a null
                // character inside is kept whole.
                values.emplace_back(std::string(text, static_cast<size_t>(sqlite3_column_bytes(m_statement, c))));
                break;
            }
            case SQLITE_BLOB: {
                // SQLite gives a null pointer for a blob of length zero; the size is then 0 as
                // well.
                const auto* data = static_cast<const char*>(sqlite3_column_blob(m_statement, c));
                values.emplace_back(QByteArray(data, sqlite3_column_bytes(m_statement, c)));
                break;
            }
            default:
                values.emplace_back();
                break;
        }
    }
    return values;
}

std::optional<int64_t> SqlStep::integer(int column) const {
    switch (sqlite3_column_type(m_statement, column)) {
        case SQLITE_INTEGER:
            return static_cast<int64_t>(sqlite3_column_int64(m_statement, column));
        case SQLITE_FLOAT:
            // Goes through SqlValue so that a real converts by the same rule here as in a copied
            // row.
            return SqlValue(sqlite3_column_double(m_statement, column)).toInteger();
        default:
            // Text gives none even when it looks like a number: "42" is not read as 42.
            return std::nullopt;
    }
}

std::optional<double> SqlStep::real(int column) const {
    switch (sqlite3_column_type(m_statement, column)) {
        case SQLITE_FLOAT:
            return sqlite3_column_double(m_statement, column);
        case SQLITE_INTEGER:
            // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
            return static_cast<double>(sqlite3_column_int64(m_statement, column));
        default:
            return std::nullopt;
    }
}

bool SqlStep::isNull(int column) const {
    // Tells an empty column from one of the wrong type, since real, integer and text give none for
    // both.
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

std::optional<std::string_view> SqlStep::text(int column) const {
    // Checked first because sqlite3_column_text would turn a number into text instead of refusing
    // it.
    if (sqlite3_column_type(m_statement, column) != SQLITE_TEXT) {
        return std::nullopt;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(m_statement, column)));
}

void SqliteConnection::forEachStep(std::string_view sql, const SqlArgs& args,
                                   const std::function<void(const SqlStep&)>& onRow) {
    sqlite3_stmt* statement = prepared(sql);
    // Armed before bind, so that a failure halfway through the arguments also clears those already
    // bound.
    ResetOnExit reset(statement);
    bind(statement, args, sql);
    // One object serves the whole loop: it holds only the statement, and so reads whichever row
    // that stands on.
    const SqlStep step(statement);
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE) {
            break;
        }
        if (rc != SQLITE_ROW) {
            fail(rc, "statement failed", sql);
        }
        onRow(step);
    }
}

void SqliteConnection::forEachFirstText(std::string_view sql, const SqlArgs& args,
                                        const std::function<void(std::optional<std::string_view>)>& onRow) {
    forEachStep(sql, args, [&onRow](const SqlStep& step) { onRow(step.text(0)); });
}

int64_t SqliteConnection::execute(std::string_view sql, const SqlArgs& args) {
    sqlite3_stmt* statement = prepared(sql);
    ResetOnExit reset(statement);
    bind(statement, args, sql);
    // Rows are stepped over and dropped, since the statement is complete only once SQLite reports
    // the end.
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE) {
            break;
        }
        if (rc != SQLITE_ROW) {
            fail(rc, "statement failed", sql);
        }
    }
    // SQLite counts the rows changed directly by the latest INSERT, UPDATE or DELETE, without
    // those changed by triggers or foreign key actions.
    return sqlite3_changes64(m_db);
}

void SqliteConnection::executeBatch(const std::vector<SqlStatement>& statements) {
    // If the third statement fails, the first two are undone with it. Called inside an open
    // transaction, the batch joins it, and its fate is then that of the outer one.
    transaction([&] {
        for (const auto& statement : statements) {
            execute(statement.sql, statement.args);
        }
    });
}

int64_t SqliteConnection::userVersion() {
    const auto rows = query("PRAGMA user_version");
    // A new database file has version 0.
    return rows.empty() ? 0 : rows.front().at(0).toInteger().value_or(0);
}

void SqliteConnection::begin() {
    // IMMEDIATE takes the write lock at once, so a read-then-write transaction cannot be overtaken by another
    // connection between its read and its write.
    execute("BEGIN IMMEDIATE");
    // Set only once BEGIN has succeeded: when the lock cannot be had, the flag stays false and the
    // next transaction tries BEGIN again instead of joining one that does not exist.
    m_inTransaction = true;
}

void SqliteConnection::commit() {
    execute("COMMIT");
    // A COMMIT that fails throws before this line, and transaction then calls rollback, which
    // clears the flag.
    m_inTransaction = false;
}

void SqliteConnection::rollback() noexcept {
    m_inTransaction = false;
    // Some errors, such as a full disk, can make SQLite roll back by itself; autocommit is then on
    // again and there is nothing left to undo.
    if (sqlite3_get_autocommit(m_db) == 0) {
        // Run directly, not through execute, which throws on failure: this function is noexcept
        // and is called while another error is being handled.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

}  // namespace corvel

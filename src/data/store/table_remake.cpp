#include "data/store/table_remake.h"

#include "core/db_error.h"
#include "data/store/sqlite_connection.h"
#include "data/store/sqlite_store.h"

namespace corvel {

namespace {

// The statements of the schema that make the table and its indexes.
void create(SqliteConnection& c, const std::string& table) {
    const std::string asTable = "CREATE TABLE " + table + " (";
    const std::string onTable = " ON " + table + " (";
    for (const std::string& statement : SqliteStore::schemaStatements()) {
        if (statement.starts_with(asTable) ||
            (statement.starts_with("CREATE INDEX ") && statement.find(onTable) != std::string::npos)) {
            c.execute(statement);
        }
    }
}

}  // namespace

bool TableRemake::damaged(SqliteConnection& c, const std::string& table) {
    try {
        const SqlRows rows = c.query("PRAGMA quick_check(" + table + ")");
        return !(rows.size() == 1 && rows.front().at(0).toText() == "ok");
    } catch (const DbError& error) {
        if (error.primaryCode() == DbError::kCorrupt) {
            return true;
        }
        throw;
    }
}

// Dropping frees the table's pages, which SQLite must walk; when the damaged page stops that walk, the table is
// taken out of the schema instead, and a VACUUM then writes the file again without the pages nothing names any more
// (a VACUUM that fails leaves them unused, which costs only their space).
void TableRemake::remake(SqliteConnection& c, const std::string& table) {
    try {
        c.transaction([&] {
            c.execute("DROP TABLE " + table);
            create(c, table);
        });
        return;
    } catch (const DbError& error) {
        if (error.primaryCode() != DbError::kCorrupt) {
            throw;
        }
    }
    c.execute("PRAGMA writable_schema=ON");
    try {
        c.transaction([&] { c.execute("DELETE FROM sqlite_master WHERE tbl_name = ?", {table}); });
    } catch (...) {
        c.execute("PRAGMA writable_schema=RESET");
        throw;
    }
    c.execute("PRAGMA writable_schema=RESET");
    c.transaction([&] { create(c, table); });
    try {
        c.execute("VACUUM");
    } catch (const DbError&) {
        // The file is damaged elsewhere too: the next statement that meets it says so.
    }
}

}  // namespace corvel

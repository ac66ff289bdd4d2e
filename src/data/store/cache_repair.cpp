#include "data/store/cache_repair.h"

#include <QString>
#include <algorithm>
#include <set>

#include "data/store/set_aside_rows.h"
#include "data/store/sqlite_connection.h"
#include "data/store/sqlite_store.h"

namespace corvel {

namespace {

bool isCorrupt(const DbError& error) {
    return error.primaryCode() == DbError::kCorrupt;
}

// A column of each table that no index holds, so that reading it walks the table's own pages.
std::string probeOf(const std::string& table) {
    const char* column = table == "images" ? "stamp" : table == "stock" ? "updated_at" : "data";
    return std::string("SELECT ") + column + " FROM " + table + " LIMIT 1";
}

// SQLite's own check of the table and its indexes, which reads every page of them and nothing else.
bool damaged(SqliteConnection& c, const std::string& table) {
    try {
        const SqlRows rows = c.query("PRAGMA quick_check(" + table + ")");
        return !(rows.size() == 1 && rows.front().at(0).toText() == "ok");
    } catch (const DbError& error) {
        if (isCorrupt(error)) {
            return true;
        }
        throw;
    }
}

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

// Dropping frees the table's pages, which SQLite must walk; when the damaged page stops that walk, the table is
// taken out of the schema instead, and a VACUUM then writes the file again without the pages nothing names any more
// (a VACUUM that fails leaves them unused, which costs only their space).
void empty(SqliteConnection& c, const std::string& table) {
    try {
        c.transaction([&] {
            c.execute("DROP TABLE " + table);
            create(c, table);
        });
        return;
    } catch (const DbError& error) {
        if (!isCorrupt(error)) {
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

// Every point of sale the file keeps a copy of, as "boot.<id>" keys.
std::set<int64_t> knownConfigs(SqliteConnection& c, int64_t configId) {
    std::set<int64_t> configs;
    if (configId != 0) {
        configs.insert(configId);
    }
    for (const SqlRow& row : c.query("SELECT key FROM kv WHERE key LIKE 'boot.%'")) {
        bool ok = false;
        const qlonglong id = row.at(0).toQString().value_or(QString()).mid(5).toLongLong(&ok);
        if (ok) {
            configs.insert(id);
        }
    }
    return configs;
}

}  // namespace

const std::vector<std::string>& CacheRepair::tables() {
    static const std::vector<std::string> names = {"products", "images", "stock", "partners"};
    return names;
}

bool CacheRepair::emptyDamaged(SqliteConnection& c, SetAsideRows& aside, int64_t configId,
                               const std::vector<std::string>& tables, const DbError& error) {
    if (!isCorrupt(error) || c.inTransaction()) {
        return false;
    }
    std::vector<std::string> emptied;
    std::set<int64_t> configs;
    try {
        for (const std::string& table : tables) {
            if (std::find(CacheRepair::tables().begin(), CacheRepair::tables().end(), table) !=
                    CacheRepair::tables().end() &&
                damaged(c, table)) {
                empty(c, table);
                emptied.push_back(table);
            }
        }
        if (emptied.empty()) {
            return false;
        }
        configs = knownConfigs(c, configId);
        // What is left of a pull is pulled whole again, and each point of sale owes the server a whole
        // synchronisation, which the file remembers: a till that found the damage offline, or stopped before the
        // pull, pulls at its next start. The time of the last synchronisation stays: it is still when the shop's
        // data last came.
        c.transaction([&] {
            if (std::find(emptied.begin(), emptied.end(), "products") != emptied.end()) {
                c.execute("DELETE FROM kv WHERE key LIKE 'sync.%.products_since'");
            }
            for (const int64_t config : configs) {
                c.execute("INSERT OR REPLACE INTO kv (key, value) VALUES (?, '1')",
                          {SqliteStore::refillOwedKey(config)});
            }
        });
    } catch (const std::exception&) {
        return false;
    }
    aside.noteEmptied();
    const QString reason = QString::fromUtf8(error.what());
    for (const std::string& table : emptied) {
        const QString name = QString::fromStdString(table);
        for (const int64_t config : configs) {
            aside.add({SetAsideRow::Kind::emptiedTable, config, name, QString(), reason});
            emit aside.events().tableEmptied(config, name);
        }
    }
    return true;
}

std::vector<std::string> CacheRepair::probe(SqliteConnection& c, SetAsideRows& aside, int64_t configId) {
    std::vector<std::string> emptied;
    for (const std::string& table : tables()) {
        try {
            c.query(probeOf(table));
        } catch (const DbError& error) {
            if (!emptyDamaged(c, aside, configId, {table}, error)) {
                throw;
            }
            emptied.push_back(table);
        }
    }
    return emptied;
}

}  // namespace corvel

#include "data/store/cache_repair.h"

#include <QString>
#include <algorithm>
#include <set>

#include "data/store/set_aside_rows.h"
#include "data/store/sqlite_connection.h"
#include "data/store/sqlite_store.h"
#include "data/store/table_remake.h"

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
                TableRemake::damaged(c, table)) {
                TableRemake::remake(c, table);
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

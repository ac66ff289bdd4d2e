#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/db_error.h"

namespace corvel {

class SetAsideRows;
class SqliteConnection;

// The cache tables (products, images, stock, customers) hold only what the server gives again. When SQLite finds
// pages of one damaged, the table is emptied and made again, rather than every statement on it failing for good;
// the synchronisation marks are forgotten so that the next pull is a whole one. The journal, the key/value table
// (settings, held sales, the saved cart, the saved point of sale), the templates and the sequences are never
// emptied here: they have no other copy.
class CacheRepair {
public:
    // The tables the server can fill again.
    static const std::vector<std::string>& tables();

    // After error from a statement on tables: empties those of them SQLite finds damaged, records each for every
    // point of sale the file knows (and configId), and forgets the marks. False when nothing could be emptied (the
    // damage is elsewhere, or spans more than the table): the error then goes on as it was.
    static bool emptyDamaged(SqliteConnection& c, SetAsideRows& aside, int64_t configId,
                             const std::vector<std::string>& tables, const DbError& error);

    // Reads the first row of each cache table (its root page, the page an overwrite or a torn write most often
    // hits) and empties any found damaged; gives the tables emptied.
    static std::vector<std::string> probe(SqliteConnection& c, SetAsideRows& aside, int64_t configId);

    // Runs body(c); when it fails on a damaged page of one of tables and that table could be emptied, runs it once
    // more on the emptied tables. body must leave nothing of a failed first run behind.
    template <typename Body>
    static auto run(SqliteConnection& c, SetAsideRows& aside, int64_t configId, const std::vector<std::string>& tables,
                    Body& body) {
        try {
            return body(c);
        } catch (const DbError& error) {
            if (!emptyDamaged(c, aside, configId, tables, error)) {
                throw;
            }
        }
        return body(c);
    }
};

// The worker job of a statement on cache tables, repaired as CacheRepair::run says.
template <typename Body>
auto onCacheTables(SetAsideRows* aside, int64_t configId, std::vector<std::string> tables, Body body) {
    return [aside, configId, tables = std::move(tables), body = std::move(body)](SqliteConnection& c) mutable {
        return CacheRepair::run(c, *aside, configId, tables, body);
    };
}

}  // namespace corvel

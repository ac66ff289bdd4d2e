#pragma once

#include <string>

namespace corvel {

class SqliteConnection;

// A table whose pages SQLite finds damaged, made again empty from the schema of this build, for the tables whose
// rows can be had again elsewhere (the server, the journal).
class TableRemake {
public:
    // SQLite's own check of the table and its indexes, which reads every page of them and nothing else.
    static bool damaged(SqliteConnection& c, const std::string& table);
    // Drops the table and makes it again with its indexes, empty. Must run outside a transaction.
    static void remake(SqliteConnection& c, const std::string& table);
};

}  // namespace corvel

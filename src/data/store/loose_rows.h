#pragma once

#include <functional>
#include <string>
#include <vector>

#include "data/store/sql_value.h"

namespace corvel {

// The rows of a table read straight from the pages of the database file, for when the table's tree no longer leads
// to all of them (a damaged root or inner page): every page that is a leaf of a table is read cell by cell, its
// overflow chains followed, and each record of the shape asked for is given. The pages are untrusted bytes: a page,
// a cell or a chain that does not read exactly as SQLite writes it gives nothing, and pages on the free list are
// never read. Pages the tree still reaches are read too: the caller merges the records with what it read through
// the tree, which it trusts first.
class LooseRows {
public:
    using Record = std::vector<SqlValue>;

    // path: the database file, its write-ahead log checkpointed into it (a page still in the log is not seen).
    // accept: whether a record is one of the table's, by its columns' count and kinds. A file that cannot be read
    // or is not a UTF-8 SQLite file gives no record.
    static std::vector<Record> read(const std::string& path, const std::function<bool(const Record&)>& accept);
};

}  // namespace corvel

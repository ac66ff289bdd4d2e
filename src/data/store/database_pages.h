#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/store/sql_value.h"

namespace corvel {

// Reads the rows of a closed database file page by page, as SQLite lays them out, without going through the
// tables' trees: a damaged page costs only the rows written on it, also where it was the page that led to others
// (a table's root, a page in its middle). A table leaf whose header is gone still gives every row that lies whole
// on it: its bytes are searched for cells (see Scan). The
// file's write-ahead log, when one lies beside it, is read over it as
// SQLite reads it, up to its last committed transaction. Pages on the file's free list hold rows that were deleted
// or moved: they are not read. The pages are untrusted bytes: a cell, a record or an overflow chain that does not
// read exactly as SQLite writes it gives no row, and a file whose text is not UTF-8 gives none at all. Nothing here
// writes, and no SQLite connection is opened.
class DatabasePages {
public:
    // A value's storage class, as a row's header gives it.
    enum class Kind { null, integer, real, text, blob };

    // One whole row of a table's leaf page.
    struct Row {
        int64_t page = 0;
        int64_t rowid = 0;
        std::vector<SqlValue> values;
    };

    struct Scan {
        std::vector<Row> rows;
        int64_t pages = 0;  // pages the file (with its log) holds
        // Of the rows, those found on pages whose header no longer said where they lay: each reads whole, of a shape
        // wanted keeps, its text plain UTF-8 (no control character but tab and line breaks).
        int64_t rowsPastHeader = 0;
        bool logRead = false;
        // Why the file could not be read at all (not readable, no page size); empty when it was.
        std::string problem;
    };

    // Sees the kinds of a row's values, from its header, before the row is read whole: true keeps it. A row of a
    // table that is not wanted then costs no more reading than its header.
    using Wanted = std::function<bool(const std::vector<Kind>& columns)>;

    // What a leaf page gives when one of its cells does not read.
    enum class TornPage {
        wholeRows,  // every row of it that reads whole
        nothing,    // no row: the page was torn, and what reads of it may be of two writes
    };

    // The rows of every table leaf page of the file (and of its "-wal", when there is one) that wanted keeps. A row
    // whose values do not add up to its size, or that goes on to a page that cannot be read, is left out; with
    // TornPage::nothing, every row of its page is, and each cell is then read whole, wanted or not. A page that
    // reads as no page of a tree (its header gone: no flag of a tree page, or cell pointers that do not fit it) and
    // is no overflow page of a row read is searched for whole rows, whichever TornPage. Such a page may also give a
    // row's older copy that SQLite had left in its free bytes: callers that read past the tables' trees choose
    // between copies.
    static Scan tableRows(const std::string& path, const Wanted& wanted, TornPage torn = TornPage::wholeRows);
};

}  // namespace corvel

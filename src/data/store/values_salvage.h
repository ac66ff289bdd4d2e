#pragma once

#include <QDateTime>
#include <QString>
#include <string>
#include <vector>

namespace corvel {

class SqliteConnection;

// The saved values (the kv table) made again from what of them can still be read, once the cashier chose to go on
// past a damaged page under them: the page costs the values it held, never the others, and every later write
// lands in sound pages. What a lost value vouched for is not taken on trust. When a value may have been lost, the
// file as it was is kept beside the database for support, and what the till may have owed through it is marked for
// the cashier (see LostOwed).
class ValuesSalvage {
public:
    struct Result {
        bool remade = false;            // false: the table read whole, and was left as it is
        int kept = 0;                   // values copied into the new table
        int fromPages = 0;              // of them, read from pages the table's tree no longer led to
        std::vector<std::string> lost;  // keys whose values could not be read
        bool keysKnown = true;          // false: some keys could not even be listed
        bool unvouched = false;         // the receipt numbers given are marked not vouched for (see RestoreCarryOver)
        // The file as it was, kept beside the database when a value may have been lost; empty when none was.
        QString keptAs;
        // The lost values that recorded a debt of the till, or all of them when keys are unknown, are marked for
        // the cashier (see LostOwed).
        bool debtsLost = false;
    };

    // Must run outside a transaction. localTime names the kept copy.
    static Result run(SqliteConnection& c, const QDateTime& localTime);
};

}  // namespace corvel

#pragma once

#include <QDateTime>
#include <QString>

#include "data/store/restore_carry_over.h"

namespace corvel {

class SqliteConnection;

// The journal made again from every sale the file still holds, once the cashier chose to go on past a damaged page
// under it (no backup, or the backup declined): without it no sale can be journaled, and a card payment approved
// meanwhile could be neither used nor given up. The file as it was is kept beside the database, for support; the
// table is made anew, and every sale the kept copy still holds, through its tree or whole on a page the tree no
// longer reaches, comes back with its state, the numbering raised above every number the copy holds, as a restore
// carries the sales of the file it sets aside (see RestoreCarryOver). A sale whose page is lost stays in the copy,
// told.
class JournalSalvage {
public:
    struct Result {
        bool remade = false;  // false: the journal read whole, and was left as it is
        QString keptAs;       // the copy of the file as it was
        RestoreCarryOver::Result carried;
    };

    // The key/value entry that names the kept copy from the moment the table is made anew until every sale of the
    // copy is in it: a kill between the two leaves an empty journal the start must fill.
    static constexpr const char* kPendingKey = "journal.salvage_pending";

    // Must run outside a transaction, on the store's own connection. localTime names the kept copy. A salvage a kill
    // interrupted is ended with it: alone when the journal reads whole, its copy carried too when it is damaged again.
    static Result run(SqliteConnection& c, const QString& identity, const QDateTime& localTime);
    // Ends a salvage a kill interrupted: the sales of the kept copy it names are carried into the journal made anew
    // (again: a sale already there is not doubled). remade is false when none was interrupted.
    static Result resume(SqliteConnection& c, const QString& identity);

    // Copies the database file and its log as they are beside it, under a name no other file takes
    // ("<database>.<what>-damaged-<local time>"), the log emptied into the file first where it can be; gives the
    // copy. Raises when the copy cannot be made: nothing damaged may be made anew without it.
    static QString keepCopy(SqliteConnection& c, const char* what, const QDateTime& localTime);
};

}  // namespace corvel

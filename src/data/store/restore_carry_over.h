#pragma once

#include <QString>
#include <cstdint>

namespace corvel {

// What a restore would leave behind in the database it set aside: the sales made since the backup and the receipt
// numbers given since. The start carries them into the restored file before it opens it, so that no sale is lost
// and no number is given twice; the server knows each sale by its uuid, so one it holds already is not doubled.
class RestoreCarryOver {
public:
    // The key/value entry of a restored file whose numbering the set-aside file could not vouch for: its value says
    // why. While it is there, no sale is numbered offline under a stored login number; the next login number the
    // server gives removes it.
    static constexpr const char* kUnvouchedKey = "restore.numbers_unvouched";

    struct Result {
        int64_t carried = 0;           // sales copied into the restored journal, each with its state
        int64_t carriedFromPages = 0;  // of which read from pages the set-aside table's tree no longer reached
        int64_t unread = 0;            // sales of the set-aside journal that could not be read: they stay there
        bool numbersKnown = true;  // every receipt number the set-aside file gave is now below the restored numbering
        // The restored file was another workstation's, or names none (a backup of an earlier version): its login
        // numbers are listed as others' and never numbered under here.
        bool fromOther = false;
        int64_t cartsCarried = 0;  // carts in progress of the set-aside file, put in place of the restored file's
        QString problem;           // what could not be read, for the log
    };

    // Copies into the restored database every sale of the set-aside one that it lacks (by uuid), as it was (a
    // synced sale stays synced, a pending one is sent), and raises its numbering above every number the set-aside
    // journal and sequences hold; the carts in progress it saved take the place of the restored file's, and so do the
    // saved values that say what the till still owes or was last told (held sales, receipts owed, refunds in doubt,
    // deleted lines, offline PINs and login, the cached points of sale and their sessions). Reads what it
    // can of a damaged set-aside file: through its tables' trees and indexes first, then page by page for the rows they
    // no longer reach (see DatabasePages), with its log. The login numbers saved as this workstation's (identity) are
    // only those of files that are its own; every other login number either file holds is listed as another's (see
    // LoginOwnership). Raises DbError only when the restored file cannot be written.
    static Result carry(const QString& restoredPath, const QString& setAsidePath, const QString& identity);
};

}  // namespace corvel

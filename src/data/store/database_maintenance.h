#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/clock.h"
#include "core/format_error.h"
#include "data/store/table_counts.h"

namespace corvel {

class SqliteConnection;

// Why a file offered for restore is not a sound database of this build. The cashier is told the kind; the text
// (what() names the details) goes to the log.
class RestoreRefusal : public FormatError {
public:
    enum class Kind { notAFile, tooLarge, notADatabase, damaged, otherVersion, otherSchema };
    RestoreRefusal(Kind kind, const std::string& details) : FormatError(details), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// What the check of a file offered for restore found: its counts, and whose it is. A backup names the workstation
// whose database it copied (see LoginOwnership); one of another workstation, or of a version before backups named
// theirs, is told before it is restored.
struct RestoreCheck {
    enum class Owner { thisWorkstation, another, unknown };
    TableCounts counts;
    Owner owner = Owner::unknown;
    // The terminal name the other workstation's settings give, when they give one.
    QString terminal;
};

// File-level care of the local database: the staged restore and wipe that the next start applies before the
// database is opened, backups, and the check of a file offered as a backup. Everything here is synchronous;
// failures raise DbError (file system, SQLite; a full disk with SQLite's SQLITE_FULL code) or RestoreRefusal (a file
// that is not one of our databases).
class DatabaseMaintenance {
public:
    // A file offered for restore larger than this is refused before it is copied.
    static constexpr int64_t kMaxRestoreBytes = int64_t{8} * 1024 * 1024 * 1024;

    // What the start found staged and did with it.
    struct StartChange {
        // wipeRefused: the file holds sales the server does not hold yet (journaled after the wipe was asked): it
        // is kept as it is and the wipe forgotten.
        enum class Kind { none, wiped, wipeRefused, restored, rejected };
        Kind kind = Kind::none;
        // restored: where the replaced database was set aside (empty when there was none); rejected: where the
        // refused file was kept; wiped: where a file whose sales could not be counted was set aside (empty when it
        // was deleted).
        QString keptAs;
        // wipeRefused: the unsent sales the file holds.
        int64_t unsent = 0;
        // rejected: why the file was refused.
        QString reason;
    };

    static QString pendingRestorePath(const QString& databasePath);
    // Names the set-aside database from the moment a restore moves it aside until the start has carried its sales
    // into the restored one (see carryDone): a kill between the two leaves the next start the way to them.
    static QString pendingCarryPath(const QString& databasePath);
    static QString pendingWipePath(const QString& databasePath);
    // True while a restore or a wipe waits for the next start.
    static bool hasPendingChange(const QString& databasePath);

    // Copies backupFile once, from one open descriptor, into a private file beside the database, and checks that
    // copy: what is later staged is exactly what was checked, whatever happens to backupFile meanwhile. Returns the
    // copy's product, partner and order counts and whose it is (compared with the identity kept beside the
    // database); raises (leaving nothing behind) when the file is too large, cannot be read, or is not a sound
    // database of this build, or would leave too little free space.
    static RestoreCheck prepareRestore(const QString& databasePath, const QString& backupFile,
                                       int64_t maxBytes = kMaxRestoreBytes);
    // Makes the prepared copy the restore of the next start; raises when there is none.
    static void commitRestore(const QString& databasePath);
    // Forgets a prepared copy that was not committed.
    static void discardRestore(const QString& databasePath);
    // prepareRestore then commitRestore.
    static RestoreCheck stageRestore(const QString& databasePath, const QString& backupFile);
    // Stages a wipe: the marker holds the local time of the request.
    static void stageWipe(const QString& databasePath, const Clock& clock);
    // Withdraws a staged restore and wipe.
    static void cancelPendingChange(const QString& databasePath);

    // Applies a staged wipe (which wins) or restore; does nothing when neither is staged. Must run before the
    // database is opened. A wipe never deletes a sale the server does not hold: it is refused while the file holds
    // one, and a file whose sales cannot be counted is set aside whole as ".before-wipe-" + the local start time. A
    // restore keeps the replaced database, with every committed row, as databasePath + ".before-restore-" + the local
    // start time; a staged file that fails the check is moved aside as ".restore-rejected-" + the time, and the live
    // database is left as it was. Raises DbError only when the files cannot be moved. A restore applied by a start that
    // was killed before it carried the set-aside file's sales is given again as restored, with the file it set aside,
    // so that this start carries them.
    static StartChange applyPendingRestore(const QString& databasePath, const Clock& clock);
    // The set-aside file's sales are carried (or what could be, told): the next start carries nothing more.
    static void carryDone(const QString& databasePath);
    // Undoes an applied restore whose database the program cannot use: the restored file is kept as
    // ".restore-failed-" + the time and the set-aside database (with its log) takes its place again. Returns where
    // the restored file went.
    static QString revertRestore(const QString& databasePath, const QString& setAside, const Clock& clock);

    // The name the replaced database gets: ".before-restore-" and the local time to the second, ":" as "-".
    static QString beforeRestorePath(const QString& databasePath, const QDateTime& localTime);

    // True when the first bytes of the file are those of every SQLite database file; raises DbError when it cannot
    // be read. Checked before anything else, so a file of another kind is refused before it is copied.
    static bool hasDatabaseHeader(const std::filesystem::path& file);
    // Checks that a file is a database of this build and returns the row counts of products, partners and orders.
    static TableCounts inspect(const QString& filePath);
    // The one check of a file offered as a backup, used when it is offered and again when the start applies it:
    // sound (quick_check), the schema version of this build, and a schema (tables and their columns, keys and
    // constraints, indexes, triggers, views) identical to the one this build creates. Raises RestoreRefusal.
    static void checkDatabase(SqliteConnection& connection);

    // Writes a compacted, consistent copy of the connection's database to target through a temporary file, so an
    // existing target is replaced only by a complete copy. The copy is readable by its owner only.
    static void vacuumInto(SqliteConnection& connection, const std::filesystem::path& target);
};

}  // namespace corvel

#pragma once

#include <QDateTime>
#include <QString>
#include <filesystem>
#include <string>
#include <vector>

#include "core/clock.h"
#include "data/store/table_counts.h"

namespace corvel {

class SqliteConnection;

// File-level care of the local database: the staged restore and wipe that the next start applies before the
// database is opened, backups, and the check of a file offered as a backup. Everything here is synchronous;
// failures raise DbError (file system, SQLite) or FormatError (a file that is not one of our databases).
class DatabaseMaintenance {
public:
    static QString pendingRestorePath(const QString& databasePath);
    static QString pendingWipePath(const QString& databasePath);
    // True while a restore or a wipe waits for the next start.
    static bool hasPendingChange(const QString& databasePath);

    // Stages a byte-for-byte copy of backupFile as the restore for the next start. The copy appears under its final
    // name only once complete, so a half-written file is never applied.
    static void stageRestore(const QString& databasePath, const QString& backupFile);
    // Stages a wipe: the marker holds the local time of the request.
    static void stageWipe(const QString& databasePath, const Clock& clock);
    // Withdraws a staged restore and wipe.
    static void cancelPendingChange(const QString& databasePath);

    // Applies a staged wipe (which wins) or restore; does nothing when neither is staged. Must run before the
    // database is opened. A restore keeps the replaced database, with every committed row, as
    // databasePath + ".before-restore-" + the local start time; a staged file that fails the check is moved aside
    // and the live database is left as it was.
    static void applyPendingRestore(const QString& databasePath, const Clock& clock);

    // The name the replaced database gets: ".before-restore-" and the local time to the second, ":" as "-".
    static QString beforeRestorePath(const QString& databasePath, const QDateTime& localTime);

    // Checks that a file is a database of this system (integrity, schema version, tables) and returns the row
    // counts of products, partners and orders.
    static TableCounts inspect(const QString& filePath);

    // Writes a compacted, consistent copy of the connection's database to target through a temporary file, so an
    // existing target is replaced only by a complete copy.
    static void vacuumInto(SqliteConnection& connection, const std::filesystem::path& target);

private:
    static void checkDatabase(SqliteConnection& connection, const std::vector<std::string>& requiredTables);
};

}  // namespace corvel

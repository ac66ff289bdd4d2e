#include "data/store/database_maintenance.h"

#include <algorithm>
#include <cctype>

#include <QFile>
#include <QSaveFile>
#include <set>
#include <system_error>

#include "core/db_error.h"
#include "core/format_error.h"
#include "data/store/sqlite_connection.h"
#include "data/store/sqlite_store.h"

namespace fs = std::filesystem;

namespace corvel {

namespace {

const char* const kNotOurs = "not an Corvel POS database";

fs::path pathOf(const QString& path) {
    return fs::path(path.toStdString());
}

fs::path withSuffix(const fs::path& path, const std::string& suffix) {
    return fs::path(path.native() + suffix);
}

[[noreturn]] void failFile(const std::string& what, const fs::path& path, const std::error_code& error) {
    throw DbError(what + " " + path.string() + ": " + error.message());
}

bool fileExists(const fs::path& path) {
    std::error_code error;
    const bool found = fs::exists(path, error);
    if (error) {
        failFile("cannot check", path, error);
    }
    return found;
}

void removeIfExists(const fs::path& path) {
    std::error_code error;
    fs::remove(path, error);
    if (error) {
        failFile("cannot delete", path, error);
    }
}

void renameFile(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (error) {
        throw DbError("cannot rename " + from.string() + " to " + to.string() + ": " + error.message());
    }
}

// A free name: the wanted one, else the wanted one followed by "-2", "-3" and so on, so two set-aside copies of
// the same second never overwrite each other.
fs::path freeName(const fs::path& wanted) {
    if (!fileExists(wanted)) {
        return wanted;
    }
    for (int n = 2;; ++n) {
        const auto candidate = withSuffix(wanted, "-" + std::to_string(n));
        if (!fileExists(candidate)) {
            return candidate;
        }
    }
}

QString stampOf(const QDateTime& localTime) {
    return localTime.toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss"));
}

std::vector<std::string> allTables() {
    return {"kv", "products", "images", "stock", "partners", "orders", "templates", "sequences"};
}

// Folds everything the write-ahead log holds into the database file, so the file alone carries every committed
// row. Closing the last connection removes the emptied log.
bool checkpoint(const fs::path& database) {
    try {
        SqliteConnection connection(database.string(), SqliteConnection::Mode::readWrite);
        const auto rows = connection.query("PRAGMA wal_checkpoint(TRUNCATE)");
        return !rows.empty() && rows.front().at(0).toInteger() == 0;
    } catch (const DbError&) {
        return false;
    }
}

// A copy must never take the place of the open database or of its log: the open connection would go on writing to
// the replaced file, and the next start would find the copy paired with a log that does not belong to it.
void refuseLiveFile(const fs::path& database, const fs::path& target) {
    std::error_code targetError;
    const fs::path wanted = fs::weakly_canonical(target, targetError);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const fs::path live = withSuffix(database, suffix);
        std::error_code nameError;
        const fs::path liveName = fs::weakly_canonical(live, nameError);
        std::error_code sameError;
        const bool sameFile = fs::equivalent(live, target, sameError) && !sameError;
        if (sameFile || (!targetError && !nameError && liveName == wanted)) {
            throw DbError("cannot back up onto " + target.string() + ": it is the open database or its log");
        }
    }
}

}  // namespace

QString DatabaseMaintenance::pendingRestorePath(const QString& databasePath) {
    return databasePath + QStringLiteral(".restore");
}

QString DatabaseMaintenance::pendingWipePath(const QString& databasePath) {
    return databasePath + QStringLiteral(".wipe");
}

bool DatabaseMaintenance::hasPendingChange(const QString& databasePath) {
    return QFile::exists(pendingRestorePath(databasePath)) || QFile::exists(pendingWipePath(databasePath));
}

void DatabaseMaintenance::stageRestore(const QString& databasePath, const QString& backupFile) {
    QFile source(backupFile);
    if (!source.open(QIODevice::ReadOnly)) {
        throw DbError("cannot read " + backupFile.toStdString() + ": " + source.errorString().toStdString());
    }
    QSaveFile target(pendingRestorePath(databasePath));
    if (!target.open(QIODevice::WriteOnly)) {
        throw DbError("cannot write " + target.fileName().toStdString() + ": " + target.errorString().toStdString());
    }
    QByteArray chunk;
    while (!(chunk = source.read(1 << 20)).isEmpty()) {
        if (target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            throw DbError("cannot write " + target.fileName().toStdString() + ": " +
                          target.errorString().toStdString());
        }
    }
    if (source.error() != QFileDevice::NoError || !target.commit()) {
        throw DbError("cannot stage the restore of " + backupFile.toStdString());
    }
}

void DatabaseMaintenance::stageWipe(const QString& databasePath, const Clock& clock) {
    QSaveFile marker(pendingWipePath(databasePath));
    if (!marker.open(QIODevice::WriteOnly) || marker.write(clock.nowLocal().toString(Qt::ISODateWithMs).toUtf8()) < 0 ||
        !marker.commit()) {
        throw DbError("cannot write " + marker.fileName().toStdString() + ": " + marker.errorString().toStdString());
    }
}

void DatabaseMaintenance::cancelPendingChange(const QString& databasePath) {
    removeIfExists(pathOf(pendingRestorePath(databasePath)));
    removeIfExists(pathOf(pendingWipePath(databasePath)));
}

QString DatabaseMaintenance::beforeRestorePath(const QString& databasePath, const QDateTime& localTime) {
    return databasePath + QStringLiteral(".before-restore-") + stampOf(localTime);
}

void DatabaseMaintenance::applyPendingRestore(const QString& databasePath, const Clock& clock) {
    const fs::path database = pathOf(databasePath);
    const fs::path wal = withSuffix(database, "-wal");
    const fs::path shm = withSuffix(database, "-shm");
    const fs::path wipe = pathOf(pendingWipePath(databasePath));
    const fs::path restore = pathOf(pendingRestorePath(databasePath));

    if (fileExists(wipe)) {
        removeIfExists(database);
        removeIfExists(wal);
        removeIfExists(shm);
        removeIfExists(wipe);
        removeIfExists(restore);
        return;
    }
    if (!fileExists(restore)) {
        return;
    }

    const QDateTime start = clock.nowLocal();
    try {
        SqliteConnection candidate(restore.string(), SqliteConnection::Mode::readOnly);
        candidate.distrustSchema();
        checkDatabase(candidate, allTables());
    } catch (const std::exception& error) {
        const fs::path rejected = freeName(withSuffix(database, ".restore-rejected-" + stampOf(start).toStdString()));
        renameFile(restore, rejected);
        removeIfExists(withSuffix(restore, "-wal"));
        removeIfExists(withSuffix(restore, "-shm"));
        throw DbError("the staged restore was refused (" + std::string(error.what()) + "); the file was kept as " +
                      rejected.string());
    }
    // Reading the candidate may have left empty log files beside it; they belong to no database once it moves.
    removeIfExists(withSuffix(restore, "-wal"));
    removeIfExists(withSuffix(restore, "-shm"));

    if (fileExists(database)) {
        const bool folded = checkpoint(database);
        const fs::path aside = freeName(pathOf(beforeRestorePath(databasePath, start)));
        renameFile(database, aside);
        // When the log could not be folded in, it goes with the set-aside copy, where SQLite finds it again.
        if (!folded && fileExists(wal)) {
            renameFile(wal, withSuffix(aside, "-wal"));
        }
    }
    removeIfExists(wal);
    removeIfExists(shm);
    renameFile(restore, database);
}

void DatabaseMaintenance::checkDatabase(SqliteConnection& connection, const std::vector<std::string>& requiredTables) {
    // The cheap structural check first: a damaged file must not reach the schema queries below.
    const auto check = connection.query("PRAGMA quick_check");
    if (check.empty() || check.front().at(0).toText() != std::string("ok")) {
        const std::string detail = check.empty() ? std::string() : check.front().at(0).toText().value_or("");
        throw FormatError("the database file is damaged: " + detail);
    }
    // A file offered as a backup may come from anywhere: anything our schema never creates (a trigger that
    // would run on our writes, a view, a virtual or extra table) refuses it.
    const std::vector<std::string> known = allTables();
    std::set<std::string> tables;
    for (const auto& row : connection.query("SELECT type, name, COALESCE(sql, '') FROM sqlite_master")) {
        const std::string type = row.at(0).toText().value_or("");
        const std::string name = row.at(1).toText().value_or("");
        const std::string sql = row.at(2).toText().value_or("");
        if (type == "index") {
            continue;
        }
        const bool internal = name.rfind("sqlite_", 0) == 0;
        std::string head = sql.substr(0, 14);
        std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::toupper(c); });
        const bool virtualTable = head == "CREATE VIRTUAL";
        if (type != "table" || virtualTable ||
            (!internal && std::find(known.begin(), known.end(), name) == known.end())) {
            throw FormatError(std::string(kNotOurs) + " (unexpected " + type + " " + name + ")");
        }
        tables.insert(name);
    }
    for (const auto& table : requiredTables) {
        if (!tables.contains(table)) {
            throw FormatError(kNotOurs);
        }
    }
    const int64_t version = connection.userVersion();
    if (version != SqliteStore::kSchemaVersion) {
        throw FormatError(std::string(kNotOurs) + " (schema version " + std::to_string(version) + ")");
    }
}

TableCounts DatabaseMaintenance::inspect(const QString& filePath) {
    SqliteConnection connection(filePath.toStdString(), SqliteConnection::Mode::readOnly);
    connection.distrustSchema();
    checkDatabase(connection, {"kv", "products", "orders", "partners"});
    TableCounts counts;
    for (const char* table : {"products", "partners", "orders"}) {
        const auto rows = connection.query(std::string("SELECT COUNT(*) AS n FROM ") + table);
        counts.emplace_back(QString::fromLatin1(table), rows.empty() ? 0 : rows.front()["n"].toInteger().value_or(0));
    }
    return counts;
}

void DatabaseMaintenance::vacuumInto(SqliteConnection& connection, const fs::path& target) {
    refuseLiveFile(fs::path(connection.path()), target);
    const fs::path partial = withSuffix(target, ".partial");
    removeIfExists(partial);
    try {
        connection.execute("VACUUM INTO ?", {partial.string()});
        renameFile(partial, target);
    } catch (...) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw;
    }
}

}  // namespace corvel

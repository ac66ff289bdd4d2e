#include "data/store/database_maintenance.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <tuple>
#include <vector>

#include "core/db_error.h"
#include "core/format_error.h"
#include "core/json_text.h"
#include "core/private_files.h"
#include "data/store/login_ownership.h"
#include "data/store/sqlite_connection.h"
#include "data/store/sqlite_store.h"
#include "data/store/workstation_identity.h"
#include "platform/private_file.h"

namespace fs = std::filesystem;

namespace corvel {

namespace {

const char* const kNotOurs = "not a Corvel POS database";
// Free space a restore copy must leave on the database's disk.
constexpr int64_t kSpareBytes = int64_t{64} * 1024 * 1024;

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

// One object of a schema as SQLite records it: type, name, table and the statement that made it.
using SchemaEntry = std::tuple<std::string, std::string, std::string, std::optional<std::string>>;

std::vector<SchemaEntry> schemaOf(SqliteConnection& connection) {
    std::vector<SchemaEntry> entries;
    // Tables first, so a changed table is named rather than an index that follows from the change.
    for (const auto& row : connection.query("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY "
                                            "CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 ELSE 2 END, name")) {
        entries.emplace_back(row.at(0).toText().value_or(""), row.at(1).toText().value_or(""),
                             row.at(2).toText().value_or(""), row.at(3).toText());
    }
    return entries;
}

// The schema this build creates, read back from a database made in memory with the same statements, so SQLite's
// own record of it (automatic indexes included) is what a file is compared with.
const std::vector<SchemaEntry>& ourSchema() {
    static const std::vector<SchemaEntry> schema = [] {
        SqliteConnection memory(":memory:", SqliteConnection::Mode::readWriteCreate);
        for (const auto& statement : SqliteStore::schemaStatements()) {
            memory.execute(statement);
        }
        return schemaOf(memory);
    }();
    return schema;
}

const SchemaEntry* findEntry(const std::vector<SchemaEntry>& entries, const SchemaEntry& wanted) {
    for (const auto& entry : entries) {
        if (std::get<0>(entry) == std::get<0>(wanted) && std::get<1>(entry) == std::get<1>(wanted)) {
            return &entry;
        }
    }
    return nullptr;
}

std::string errnoText() {
    return std::strerror(errno);
}

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// SQLite's own file header, the same in every database file.
constexpr char kHeader[] = "SQLite format 3";  // with its terminating zero: 16 bytes
static_assert(sizeof(kHeader) == 16);
// True when the file read from fd starts with the header; reads those bytes only, wherever fd stands.
bool headerAt(int fd, const fs::path& source) {
    char bytes[sizeof(kHeader)] = {};
    size_t got = 0;
    while (got < sizeof(bytes)) {
        const ssize_t n = ::pread(fd, bytes + got, sizeof(bytes) - got, off_t(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw DbError("cannot read " + source.string() + ": " + errnoText());
        }
        if (n == 0) {
            return false;
        }
        got += size_t(n);
    }
    return std::memcmp(bytes, kHeader, sizeof(kHeader)) == 0;
}

// Copies source to target (created for its owner only) from one descriptor, refusing anything but a regular
// file of at most maxBytes, also when it grows during the copy. Nothing is left at target on failure.
void copyBounded(const fs::path& source, const fs::path& target, int64_t maxBytes) {
    Descriptor in;
    // Not blocking on open: a named pipe offered as a backup must not hang the copy before it is refused.
    in.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (in.fd < 0) {
        throw DbError("cannot read " + source.string() + ": " + errnoText());
    }
    struct stat info {};
    if (::fstat(in.fd, &info) != 0) {
        throw DbError("cannot read " + source.string() + ": " + errnoText());
    }
    if (!S_ISREG(info.st_mode)) {
        throw RestoreRefusal(RestoreRefusal::Kind::notAFile, source.string() + " is not a regular file");
    }
    if (info.st_size > maxBytes) {
        throw RestoreRefusal(RestoreRefusal::Kind::tooLarge,
                             source.string() + " is larger than " + std::to_string(maxBytes / (1024 * 1024)) + " MiB");
    }
    // A file of another kind is told by its first bytes: copying gigabytes only to refuse them would hold the
    // cashier for nothing.
    if (!headerAt(in.fd, source)) {
        throw RestoreRefusal(RestoreRefusal::Kind::notADatabase, source.string() + " has no SQLite header");
    }
    // The copy must leave room for the live database to go on journaling sales.
    struct statvfs space {};
    if (::statvfs(target.parent_path().c_str(), &space) == 0 &&
        static_cast<int64_t>(space.f_bavail) * static_cast<int64_t>(space.f_frsize) <
            static_cast<int64_t>(info.st_size) + kSpareBytes) {
        throw DbError("not enough free space to copy " + source.string(), DbError::kDiskFull);
    }
    removeIfExists(target);
    Descriptor out;
    out.fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (out.fd < 0) {
        throw DbError("cannot write " + target.string() + ": " + errnoText());
    }
    try {
        std::vector<char> buffer(size_t{1} << 20);
        int64_t total = 0;
        for (;;) {
            const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw DbError("cannot read " + source.string() + ": " + errnoText());
            }
            if (got == 0) {
                break;
            }
            total += got;
            if (total > maxBytes) {
                throw RestoreRefusal(RestoreRefusal::Kind::tooLarge, source.string() + " grew beyond " +
                                                                         std::to_string(maxBytes / (1024 * 1024)) +
                                                                         " MiB while it was copied");
            }
            for (ssize_t done = 0; done < got;) {
                const ssize_t put = ::write(out.fd, buffer.data() + done, size_t(got - done));
                if (put < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    throw DbError("cannot write " + target.string() + ": " + errnoText());
                }
                done += put;
            }
        }
        if (::fsync(out.fd) != 0) {
            throw DbError("cannot write " + target.string() + ": " + errnoText());
        }
    } catch (...) {
        std::error_code ignored;
        fs::remove(target, ignored);
        throw;
    }
}

fs::path preparedPath(const QString& databasePath) {
    return withSuffix(pathOf(DatabaseMaintenance::pendingRestorePath(databasePath)), ".partial");
}

// Reading a file may leave empty log files beside it; they belong to no database once it moves.
void removeLogsOf(const fs::path& file) {
    removeIfExists(withSuffix(file, "-wal"));
    removeIfExists(withSuffix(file, "-shm"));
}

// The terminal name of a file's saved settings, when they give one.
QString terminalOf(SqliteConnection& connection) {
    const auto rows = connection.query("SELECT value FROM kv WHERE key = 'app.settings'");
    const std::optional<std::string> text = rows.empty() ? std::nullopt : rows.front().at(0).toText();
    const std::optional<Json> settings = text ? JsonText::parse(*text) : std::nullopt;
    if (!settings || !settings->is_object()) {
        return QString();
    }
    const auto name = settings->find("terminal_name");
    return name != settings->end() && name->is_string() ? QString::fromStdString(name->get<std::string>()).trimmed()
                                                        : QString();
}

// The one check of a file offered for restore (see DatabaseMaintenance::checkDatabase), its counts and, where
// identity is given, whose it is.
RestoreCheck checkedFile(const fs::path& file, const std::optional<QString>& identity) {
    if (!DatabaseMaintenance::hasDatabaseHeader(file)) {
        throw RestoreRefusal(RestoreRefusal::Kind::notADatabase, file.string() + " has no SQLite header");
    }
    try {
        SqliteConnection connection(file.string(), SqliteConnection::Mode::readOnly);
        connection.distrustSchema();
        DatabaseMaintenance::checkDatabase(connection);
        RestoreCheck check;
        for (const char* table : {"products", "partners", "orders"}) {
            const auto rows = connection.query(std::string("SELECT COUNT(*) AS n FROM ") + table);
            check.counts.emplace_back(QString::fromLatin1(table),
                                      rows.empty() ? 0 : rows.front()["n"].toInteger().value_or(0));
        }
        const std::optional<std::string> owner = LoginOwnership::owner(connection);
        if (owner && identity && *owner == identity->toStdString()) {
            check.owner = RestoreCheck::Owner::thisWorkstation;
        } else if (owner) {
            check.owner = RestoreCheck::Owner::another;
            check.terminal = terminalOf(connection);
        }
        return check;
    } catch (const DbError& error) {
        // Past its header, a file SQLite cannot make sense of is damaged; anything else (a read failure, a full
        // disk) is the machine's fault, not the file's.
        if (error.isDamage()) {
            throw RestoreRefusal(RestoreRefusal::Kind::damaged, error.what());
        }
        throw;
    }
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

// The set-aside database the mark of a carry names, when it is there.
QString namedAside(const fs::path& carry) {
    QFile named(QString::fromStdString(carry.string()));
    const QString aside = named.open(QIODevice::ReadOnly) ? QString::fromUtf8(named.readAll()) : QString();
    return !aside.isEmpty() && fileExists(pathOf(aside)) ? aside : QString();
}

}  // namespace

QString DatabaseMaintenance::pendingRestorePath(const QString& databasePath) {
    return databasePath + QStringLiteral(".restore");
}

QString DatabaseMaintenance::pendingCarryPath(const QString& databasePath) {
    return databasePath + QStringLiteral(".carry-pending");
}

void DatabaseMaintenance::carryDone(const QString& databasePath) {
    removeIfExists(pathOf(pendingCarryPath(databasePath)));
}

QString DatabaseMaintenance::pendingWipePath(const QString& databasePath) {
    return databasePath + QStringLiteral(".wipe");
}

bool DatabaseMaintenance::hasPendingChange(const QString& databasePath) {
    return QFile::exists(pendingRestorePath(databasePath)) || QFile::exists(pendingWipePath(databasePath));
}

RestoreCheck DatabaseMaintenance::prepareRestore(const QString& databasePath, const QString& backupFile,
                                                 int64_t maxBytes) {
    const fs::path prepared = preparedPath(databasePath);
    copyBounded(pathOf(backupFile), prepared, maxBytes);
    try {
        RestoreCheck check = checkedFile(prepared, WorkstationIdentity::readBeside(databasePath));
        removeLogsOf(prepared);
        return check;
    } catch (...) {
        std::error_code ignored;
        fs::remove(prepared, ignored);
        fs::remove(withSuffix(prepared, "-wal"), ignored);
        fs::remove(withSuffix(prepared, "-shm"), ignored);
        throw;
    }
}

void DatabaseMaintenance::commitRestore(const QString& databasePath) {
    const fs::path prepared = preparedPath(databasePath);
    if (!fileExists(prepared)) {
        throw DbError("no checked copy waits to be staged");
    }
    renameFile(prepared, pathOf(pendingRestorePath(databasePath)));
}

void DatabaseMaintenance::discardRestore(const QString& databasePath) {
    removeIfExists(preparedPath(databasePath));
}

RestoreCheck DatabaseMaintenance::stageRestore(const QString& databasePath, const QString& backupFile) {
    RestoreCheck check = prepareRestore(databasePath, backupFile);
    commitRestore(databasePath);
    return check;
}

void DatabaseMaintenance::stageWipe(const QString& databasePath, const Clock& clock) {
    // Private like every other file beside the database.
    try {
        PrivateFile::writeAtomically(pendingWipePath(databasePath),
                                     clock.nowLocal().toString(Qt::ISODateWithMs).toUtf8());
    } catch (const std::exception& error) {
        throw DbError("cannot stage the wipe: " + std::string(error.what()));
    }
}

void DatabaseMaintenance::cancelPendingChange(const QString& databasePath) {
    removeIfExists(preparedPath(databasePath));
    removeIfExists(pathOf(pendingRestorePath(databasePath)));
    removeIfExists(pathOf(pendingWipePath(databasePath)));
}

QString DatabaseMaintenance::beforeRestorePath(const QString& databasePath, const QDateTime& localTime) {
    return databasePath + QStringLiteral(".before-restore-") + stampOf(localTime);
}

DatabaseMaintenance::StartChange DatabaseMaintenance::applyPendingRestore(const QString& databasePath,
                                                                          const Clock& clock) {
    const fs::path database = pathOf(databasePath);
    const fs::path wal = withSuffix(database, "-wal");
    const fs::path shm = withSuffix(database, "-shm");
    const fs::path wipe = pathOf(pendingWipePath(databasePath));
    const fs::path restore = pathOf(pendingRestorePath(databasePath));
    const fs::path carry = pathOf(pendingCarryPath(databasePath));
    StartChange change;

    if (fileExists(wipe)) {
        // The page stages a wipe only once every sale is sent, but the till may sell on before its restart: such a
        // sale is never wiped. A file whose sales cannot be counted is set aside whole, for support.
        std::optional<int64_t> unsent = 0;
        if (fileExists(database)) {
            try {
                SqliteConnection connection(database.string(), SqliteConnection::Mode::readWrite);
                unsent = SqliteStore::unsyncedIn(connection);
            } catch (const std::exception&) {
                unsent.reset();
            }
        }
        if (unsent && *unsent > 0) {
            removeIfExists(wipe);
            change.kind = StartChange::Kind::wipeRefused;
            change.unsent = *unsent;
            return change;
        }
        if (unsent) {
            removeIfExists(database);
        } else {
            const fs::path aside =
                freeName(withSuffix(database, ".before-wipe-" + stampOf(clock.nowLocal()).toStdString()));
            if (fileExists(wal)) {
                renameFile(wal, withSuffix(aside, "-wal"));
            }
            renameFile(database, aside);
            PrivateFiles::restrictFile(aside.string());
            change.keptAs = QString::fromStdString(aside.string());
        }
        removeIfExists(wal);
        removeIfExists(shm);
        removeIfExists(wipe);
        removeIfExists(restore);
        removeIfExists(carry);
        change.kind = StartChange::Kind::wiped;
        return change;
    }
    if (!fileExists(restore)) {
        if (fileExists(carry)) {
            // A start killed between the swap and the carry: the set-aside file's sales are not in this one yet.
            const QString aside = namedAside(carry);
            if (!aside.isEmpty()) {
                change.kind = StartChange::Kind::restored;
                change.keptAs = aside;
                return change;
            }
            removeIfExists(carry);
        }
        return change;
    }

    const QDateTime start = clock.nowLocal();
    try {
        checkedFile(restore, std::nullopt);
    } catch (const std::exception& error) {
        const fs::path rejected = freeName(withSuffix(database, ".restore-rejected-" + stampOf(start).toStdString()));
        renameFile(restore, rejected);
        removeLogsOf(restore);
        change.kind = StartChange::Kind::rejected;
        change.keptAs = QString::fromStdString(rejected.string());
        change.reason = QString::fromUtf8(error.what());
        return change;
    }
    removeLogsOf(restore);

    change.kind = StartChange::Kind::restored;
    std::optional<fs::path> aside;
    try {
        if (fileExists(database)) {
            const bool folded = checkpoint(database);
            aside = freeName(pathOf(beforeRestorePath(databasePath, start)));
            PrivateFile::writeAtomically(QString::fromStdString(carry.string()),
                                         QString::fromStdString(aside->string()).toUtf8());
            renameFile(database, *aside);
            PrivateFiles::restrictFile(aside->string());
            // When the log could not be folded in, it goes with the set-aside copy, where SQLite finds it again.
            if (!folded && fileExists(wal)) {
                renameFile(wal, withSuffix(*aside, "-wal"));
                PrivateFiles::restrictFile(withSuffix(*aside, "-wal").string());
            }
            change.keptAs = QString::fromStdString(aside->string());
        } else if (const QString earlier = namedAside(carry); !earlier.isEmpty()) {
            // A start killed while it moved the files: the database was set aside already, and is carried.
            change.keptAs = earlier;
        }
        removeIfExists(wal);
        removeIfExists(shm);
        renameFile(restore, database);
    } catch (...) {
        // Half done: the live database goes back where it was, so the start never runs on no data at all.
        std::error_code ignored;
        fs::remove(carry, ignored);
        if (aside && !fs::exists(database, ignored)) {
            fs::rename(*aside, database, ignored);
            if (fs::exists(withSuffix(*aside, "-wal"), ignored) && !fs::exists(wal, ignored)) {
                fs::rename(withSuffix(*aside, "-wal"), wal, ignored);
            }
        }
        throw;
    }
    PrivateFiles::restrictFile(database.string());
    return change;
}

QString DatabaseMaintenance::revertRestore(const QString& databasePath, const QString& setAside, const Clock& clock) {
    const fs::path database = pathOf(databasePath);
    const fs::path failed =
        freeName(withSuffix(database, ".restore-failed-" + stampOf(clock.nowLocal()).toStdString()));
    if (fileExists(database)) {
        renameFile(database, failed);
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        if (fileExists(withSuffix(database, suffix))) {
            renameFile(withSuffix(database, suffix), withSuffix(failed, suffix));
        }
    }
    if (!setAside.isEmpty()) {
        const fs::path aside = pathOf(setAside);
        renameFile(aside, database);
        PrivateFiles::restrictFile(database.string());
        if (fileExists(withSuffix(aside, "-wal"))) {
            renameFile(withSuffix(aside, "-wal"), withSuffix(database, "-wal"));
        }
        removeIfExists(withSuffix(aside, "-shm"));
    }
    return QString::fromStdString(failed.string());
}

void DatabaseMaintenance::checkDatabase(SqliteConnection& connection) {
    // The cheap structural check first: a damaged file must not reach the schema queries below.
    const auto check = connection.query("PRAGMA quick_check");
    if (check.empty() || check.front().at(0).toText() != std::string("ok")) {
        const std::string detail = check.empty() ? std::string() : check.front().at(0).toText().value_or("");
        throw RestoreRefusal(RestoreRefusal::Kind::damaged, "the database file is damaged: " + detail);
    }
    const int64_t version = connection.userVersion();
    if (version != SqliteStore::kSchemaVersion) {
        throw RestoreRefusal(RestoreRefusal::Kind::otherVersion,
                             std::string(kNotOurs) + " (schema version " + std::to_string(version) + ")");
    }
    // A file offered as a backup may come from anywhere. Anything our schema does not create word for word
    // refuses it: a trigger or a view acting on our writes, a unique index that would let one sale replace
    // another, a constraint or a generated column that would make every write fail, a missing or extra column.
    const std::vector<SchemaEntry>& ours = ourSchema();
    const std::vector<SchemaEntry> theirs = schemaOf(connection);
    for (const auto& entry : theirs) {
        const SchemaEntry* same = findEntry(ours, entry);
        if (!same) {
            throw RestoreRefusal(
                RestoreRefusal::Kind::otherSchema,
                std::string(kNotOurs) + " (unexpected " + std::get<0>(entry) + " " + std::get<1>(entry) + ")");
        }
        if (*same != entry) {
            throw RestoreRefusal(RestoreRefusal::Kind::otherSchema, std::string(kNotOurs) + " (" + std::get<0>(entry) +
                                                                        " " + std::get<1>(entry) +
                                                                        " differs from this program's)");
        }
    }
    for (const auto& entry : ours) {
        // A file made before a later index is ours: the store adds the index when it opens the file.
        const bool later = std::get<0>(entry) == "index" && SqliteStore::isLaterIndex(std::get<1>(entry));
        if (!later && !findEntry(theirs, entry)) {
            throw RestoreRefusal(
                RestoreRefusal::Kind::otherSchema,
                std::string(kNotOurs) + " (missing " + std::get<0>(entry) + " " + std::get<1>(entry) + ")");
        }
    }
}

bool DatabaseMaintenance::hasDatabaseHeader(const fs::path& file) {
    Descriptor in;
    in.fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (in.fd < 0) {
        throw DbError("cannot read " + file.string() + ": " + errnoText());
    }
    return headerAt(in.fd, file);
}

TableCounts DatabaseMaintenance::inspect(const QString& filePath) {
    return checkedFile(pathOf(filePath), std::nullopt).counts;
}

void DatabaseMaintenance::vacuumInto(SqliteConnection& connection, const fs::path& target) {
    refuseLiveFile(fs::path(connection.path()), target);
    const fs::path partial = withSuffix(target, ".partial");
    removeIfExists(partial);
    // VACUUM INTO accepts an empty file and keeps its mode.
    if (!PrivateFiles::createFile(partial.string())) {
        throw DbError("cannot write " + partial.string() + ": " + errnoText());
    }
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

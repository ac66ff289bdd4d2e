/*
 * Gathers the database page's figures and carries out its export, restore and wipe. A restore runs
 * in two steps: a checked copy is prepared first, then committed or discarded. A wipe counts the
 * unsent sales, tries to send them, backs up and stages, and stops before the backup if sales
 * remain unsent. The database path comes from one method, so size, staging and pending checks
 * concern the same file. Coroutines that need the model after a wait work on a copy of it, as the
 * page that owns it may close meanwhile.
 */
#include "ui/screens/settings/database_tab_model.h"

#include <qcoro/qcorofuture.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "core/clock.h"
#include "core/db_error.h"
#include "core/fmt.h"
#include "core/private_files.h"
#include "data/store/database_maintenance.h"
#include "data/store/sqlite_store.h"
#include "state/app_controller.h"

namespace corvel {

// Store and clock are held by reference, also in the copies the coroutines make, so both must
// outlive every task started here.
DatabaseTabModel::DatabaseTabModel(SqliteStore& store, const Clock& clock, QString supportDir, QString documentsDir)
    : m_store(store), m_clock(clock), m_supportDir(std::move(supportDir)), m_documentsDir(std::move(documentsDir)) {}

QString DatabaseTabModel::databasePath() const {
    return QDir(m_supportDir).filePath(QStringLiteral("corvel_pos.db"));
}

// The -shm file is counted along with the log. Missing files add nothing, so a database without
// side files gives its own size and an absent one gives 0.
int64_t DatabaseTabModel::databaseBytes(const QString& databasePath) {
    int64_t total = 0;
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QFileInfo file(databasePath + suffix);
        if (file.isFile()) {
            total += file.size();
        }
    }
    return total;
}

// Rethrows to sort the failure by type, so the pointer must hold an exception. What no branch
// names, other database errors included, falls through to the general disk sentence.
QString DatabaseTabModel::refusalKey(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const RestoreRefusal& refusal) {
        switch (refusal.kind()) {
            case RestoreRefusal::Kind::notAFile:
                return QStringLiteral("db.refused_not_file");
            case RestoreRefusal::Kind::tooLarge:
                return QStringLiteral("db.refused_too_large");
            case RestoreRefusal::Kind::notADatabase:
                return QStringLiteral("db.refused_not_database");
            case RestoreRefusal::Kind::damaged:
                return QStringLiteral("db.refused_damaged");
            case RestoreRefusal::Kind::otherVersion:
                return QStringLiteral("db.refused_version");
            case RestoreRefusal::Kind::otherSchema:
                return QStringLiteral("db.refused_schema");
        }
    } catch (const DbError& error) {
        if (error.primaryCode() == DbError::kDiskFull) {
            return QStringLiteral("db.refused_space");
        }
    } catch (...) {
    }
    return QStringLiteral("db.refused_disk");
}

// Exactly 1,048,576 bytes gives "1024 Ko"; 1,572,864 bytes gives "1.5 Mo".
QString DatabaseTabModel::sizeText(int64_t bytes) {
    constexpr int64_t mebibyte = 1024 * 1024;
    if (bytes <= mebibyte) {
        return QString::number(std::llround(double(bytes) / 1024.0)) + QStringLiteral(" Ko");
    }
    return QString::number(std::round(double(bytes) / double(mebibyte) * 10.0) / 10.0, 'f', 1) + QStringLiteral(" Mo");
}

// timeOfName parses this same prefix, pattern and suffix: change one without the other and new
// backups sort by modification time.
QString DatabaseTabModel::backupFileName(const QDateTime& local) {
    return QStringLiteral("corvel_pos_") + local.toString(QStringLiteral("yyyy-MM-dd_HH-mm")) + QStringLiteral(".db");
}

QString DatabaseTabModel::backupFolderOf(const QString& documentsDir) {
    return QDir(documentsDir).filePath(QStringLiteral("Corvel POS/Sauvegardes"));
}

QString DatabaseTabModel::ensureBackupDir() const {
    // Backups hold the whole database: their names, times and sizes are nobody else's business either.
    const QString folder = backupFolderOf(m_documentsDir);
    const QString parent = QFileInfo(folder).path();
    // The parent is made on its own first, so both levels pass through makeFolder; a failure there
    // skips the second.
    if (!PrivateFiles::makeFolder(parent.toStdString()) || !PrivateFiles::makeFolder(folder.toStdString())) {
        throw DbError("the backup folder could not be created: " + folder.toStdString());
    }
    return folder;
}

std::vector<DatabaseTabModel::Backup> DatabaseTabModel::listBackups(const QString& folder) {
    std::vector<Backup> backups;
    // A folder that does not exist gives an empty list. No order is asked of the disk, as the list
    // is sorted below.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& file : files) {
        if (file.isFile() && file.fileName().endsWith(QStringLiteral(".db"), Qt::CaseInsensitive)) {
            const QDateTime modified = file.lastModified();
            backups.push_back({file.absoluteFilePath(), file.fileName(), modified, file.size(),
                               timeOfName(file.fileName()).value_or(modified)});
        }
    }
    // Newest taken first: a backup copied back from elsewhere is as old as its name says, not as its copy.
    std::stable_sort(backups.begin(), backups.end(),
                     [](const Backup& a, const Backup& b) { return a.taken > b.taken; });
    return backups;
}

std::optional<QDateTime> DatabaseTabModel::timeOfName(const QString& fileName) {
    static const QString prefix = QStringLiteral("corvel_pos_");
    static const QString suffix = QStringLiteral(".db");
    if (!fileName.startsWith(prefix) || !fileName.endsWith(suffix, Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    // Of a 30-character name, 11 go to the prefix and 3 to the suffix, leaving the 16 of the
    // stamp; an empty stamp, or one with more text after the minutes, does not parse.
    const QString stamp = fileName.mid(prefix.size(), fileName.size() - prefix.size() - suffix.size());
    QDateTime time = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd_HH-mm"));
    if (!time.isValid()) {
        return std::nullopt;
    }
    // The clock reading stays as it is and is taken as local time, the kind backupFileName wrote.
    time.setTimeSpec(Qt::LocalTime);
    return time;
}

QCoro::Task<DatabaseTabModel::Figures> DatabaseTabModel::refresh() const {
    // The page, and this model with it, may be gone when the counts come back (the settings closed or made again
    // in another language): the waits go on with a copy.
    const DatabaseTabModel model = *this;
    Figures figures;
    figures.counts = co_await model.m_store.tableCounts();
    figures.unsent = co_await model.m_store.countUnsyncedEverywhere();
    // The folder is made before it is listed; if that fails, DbError leaves through the task and
    // no figures are given.
    figures.backupDir = model.ensureBackupDir();
    figures.backups = listBackups(figures.backupDir);
    figures.pending = model.hasPending();
    co_return figures;
}

// Standard exceptions become the error text, so a caller tests file instead of catching. Members
// are read only up to the wait, which is why no copy of the model is made here.
QCoro::Task<DatabaseTabModel::Export> DatabaseTabModel::exportBackup() const {
    Export result;
    try {
        const QString folder = ensureBackupDir();
        const QString name = backupFileName(m_clock.nowLocal());
        const QString target = QDir(folder).filePath(name);
        co_await m_store.backupTo(target);
        result.file = name;
    } catch (const std::exception& error) {
        result.error = QString::fromUtf8(error.what());
    }
    co_return result;
}

QCoro::Task<TableCounts> DatabaseTabModel::inspect(QString file) {
    co_return co_await SqliteStore::inspect(file);
}

QCoro::Task<RestoreCheck> DatabaseTabModel::prepareRestore(QString backupFile) const {
    co_return co_await SqliteStore::prepareRestore(databasePath(), std::move(backupFile));
}

QString DatabaseTabModel::ownerWarning(const RestoreCheck& check, const Translate& tr) {
    switch (check.owner) {
        case RestoreCheck::Owner::thisWorkstation:
            return QString();
        // The name is cut to 60 characters before it is isolated, so the cut cannot remove what
        // isolating adds.
        case RestoreCheck::Owner::another:
            return check.terminal.isEmpty() ? tr(QStringLiteral("db.restore_other"), {})
                                            : tr(QStringLiteral("db.restore_other_named"),
                                                 {{QStringLiteral("name"), Fmt::isolated(check.terminal.left(60))}});
        case RestoreCheck::Owner::unknown:
            return tr(QStringLiteral("db.restore_unknown_owner"), {});
    }
    return QString();
}

// Works on what prepareRestore left beside this same database path, so it must follow a
// prepareRestore that succeeded.
void DatabaseTabModel::commitRestore() const {
    DatabaseMaintenance::commitRestore(databasePath());
}

void DatabaseTabModel::discardRestore() const {
    DatabaseMaintenance::discardRestore(databasePath());
}

QCoro::Task<RestoreCheck> DatabaseTabModel::stageRestore(QString backupFile) const {
    const DatabaseTabModel model = *this;
    const RestoreCheck check = co_await model.prepareRestore(std::move(backupFile));
    // Reached only when the copy passed its checks; a refusal raises above and commits nothing.
    model.commitRestore();
    co_return check;
}

QCoro::Task<DatabaseTabModel::Wiped> DatabaseTabModel::wipe(AppController* controller,
                                                            std::function<void(const Export&)> exported) const {
    // Once started, the wipe is decided even when the page goes meanwhile: the waits go on with a copy.
    const DatabaseTabModel model = *this;
    // Taken before the first wait; afterwards the controller is used only while this watch still
    // says it lives.
    const std::optional<AliveToken::Watch> controllerAlive =
        controller ? std::optional<AliveToken::Watch>(controller->alive()) : std::nullopt;
    Wiped wiped;
    try {
        wiped.unsent = co_await model.m_store.countUnsyncedEverywhere();
        if (wiped.unsent > 0 && controller && *controllerAlive) {
            // Sent now if the server can be reached; those of another point of sale than the saved one wait.
            try {
                co_await controller->flushOrders();
            } catch (...) {
            }
            // Counted again, since the sending may do part of the work: with 3 unsent and 2 sent,
            // 1 is left and the wipe is refused. The count decides, not whether the sending
            // raised.
            wiped.unsent = co_await model.m_store.countUnsyncedEverywhere();
        }
    } catch (...) {
        // Not counted: not known to be sent either. Nothing is wiped.
        co_return wiped;
    }
    if (wiped.unsent > 0) {
        wiped.result = WipeResult::refusedUnsent;
        co_return wiped;
    }
    const Export backup = co_await model.exportBackup();
    if (exported) {
        exported(backup);
    }
    try {
        DatabaseMaintenance::stageWipe(model.databasePath(), model.m_clock);
    } catch (const std::exception&) {
        // The result still has its initial value here, failed.
        co_return wiped;
    }
    if (controller && *controllerAlive) {
        // The wipe is staged whatever happens here: the next start applies it.
        try {
            co_await controller->forgetPointOfSale();
        } catch (...) {
        }
    }
    // Set only after the staging, so every earlier return except the refusal reports failed.
    wiped.result = WipeResult::staged;
    co_return wiped;
}

void DatabaseTabModel::cancelPending() const {
    DatabaseMaintenance::cancelPendingChange(databasePath());
}

bool DatabaseTabModel::hasPending() const {
    return DatabaseMaintenance::hasPendingChange(databasePath());
}

}  // namespace corvel

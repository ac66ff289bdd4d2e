/*
 * Turns the error text of a failed database into a kind, a message and an offer to restore the
 * newest backup. The constructor settles the kind and looks for the backup once; the text methods
 * only read the result. A restore has two steps: prepareNewestBackup makes the checked copy, then
 * commitRestore or discardRestore decides its fate. stageNewestBackup goes through preparing and
 * committing in one call.
 */
#include "app/database_start_failure.h"

#include <qcoro/qcorofuture.h>

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>

#include "core/db_error.h"
#include "core/fmt.h"
#include "data/store/database_maintenance.h"
#include "data/store/sqlite_store.h"
#include "ui/screens/settings/database_tab_model.h"

namespace corvel {

namespace {

// The first match wins, so a text naming both damage and a full disk counts as damaged. The
// parentheses belong to the search: "(code 11)" is not found in "(code 110)". A text that matches
// nothing is unopenable.
DatabaseStartFailure::Kind kindOf(const QString& details) {
    // SQLite's codes as our connection reports them: 11 a damaged file, 26 a file that is not a database, 13 a full
    // disk (also told by its message where a write of the operating system's own failed first).
    if (details.contains(QStringLiteral("(code 11)")) || details.contains(QStringLiteral("(code 26)"))) {
        return DatabaseStartFailure::Kind::damaged;
    }
    if (details.contains(QStringLiteral("(code 13)")) || details.contains(QStringLiteral("database or disk is full")) ||
        details.contains(QStringLiteral("No space left on device"))) {
        return DatabaseStartFailure::Kind::diskFull;
    }
    if (details.contains(QStringLiteral("schema version"))) {
        return DatabaseStartFailure::Kind::otherVersion;
    }
    return DatabaseStartFailure::Kind::unopenable;
}

QString native(const QString& path) {
    return Fmt::isolated(DatabaseStartFailure::shownPath(path));
}

}  // namespace

DatabaseStartFailure::DatabaseStartFailure(QString databasePath, QString backupFolder, QString details,
                                           bool settingsOnly)
    : m_databasePath(std::move(databasePath)),
      m_backupFolder(std::move(backupFolder)),
      m_kind(kindOf(details)),
      m_settingsOnly(settingsOnly) {
    // A full disk is not mended by a backup, and copying one in needs the room there is not.
    if (m_kind == Kind::diskFull) {
        // m_newest stays empty, which is how callers learn that there is no restore to offer.
        return;
    }
    const std::vector<DatabaseTabModel::Backup> backups = DatabaseTabModel::listBackups(m_backupFolder);
    if (!backups.empty()) {
        // Only the first entry is looked at, so this relies on listBackups putting the newest
        // first.
        m_newest = Backup{backups.front().path, backups.front().fileName, backups.front().taken};
    }
}

QString DatabaseStartFailure::title(const Translate& tr) const {
    return tr(QStringLiteral("startfail.title"), {});
}

QString DatabaseStartFailure::message(const Translate& tr, bool running) const {
    // Leaves before any backup text: m_newest is empty here for want of a search, not because the
    // folder has no backups.
    if (m_kind == Kind::diskFull) {
        return tr(QStringLiteral("err.disk_full"), {}) + QStringLiteral("\n\n") +
               tr(QStringLiteral("startfail.support_folder"),
                  {{QStringLiteral("path"), native(QFileInfo(m_databasePath).path())}});
    }
    // The order matters: canGoOn is itself true only for a damaged kind, so it has to be tested
    // before the plain damaged case. A running program skips it and gets the damaged_running text.
    const char* what = canGoOn() && !running          ? "startfail.settings_damaged"
                       : m_kind == Kind::damaged      ? (running ? "startfail.damaged_running" : "startfail.damaged")
                       : m_kind == Kind::otherVersion ? "startfail.other_version"
                                                      : "startfail.unopenable";
    QString text = tr(QString::fromLatin1(what), {{QStringLiteral("file"), native(m_databasePath)}});
    text += QStringLiteral("\n\n");
    if (m_newest) {
        text += tr(QStringLiteral("startfail.backup"), {{QStringLiteral("name"), Fmt::isolated(m_newest->fileName)},
                                                        {QStringLiteral("date"), Fmt::dateTime(m_newest->taken)}});
    } else {
        text += tr(QStringLiteral("startfail.no_backup"), {{QStringLiteral("folder"), native(m_backupFolder)}});
    }
    return text;
}

QString DatabaseStartFailure::restoreLabel(const Translate& tr) const {
    return tr(QStringLiteral("startfail.restore"), {});
}

QString DatabaseStartFailure::declineLabel(const Translate& tr) const {
    return tr(canGoOn() ? QStringLiteral("startfail.go_on") : QStringLiteral("startfail.quit"), {});
}

QString DatabaseStartFailure::refusedMessage(const Translate& tr) const {
    return tr(QStringLiteral("startfail.refused"),
              {{QStringLiteral("name"), Fmt::isolated(m_newest ? m_newest->fileName : QString())}});
}

// As this is a coroutine, the error for a missing backup reaches the caller when it awaits the
// task, not at the call. No member is read here after the wait.
QCoro::Task<RestoreCheck> DatabaseStartFailure::prepareNewestBackup() const {
    if (!m_newest) {
        throw DbError("no backup to restore");
    }
    QFuture<RestoreCheck> preparing = SqliteStore::prepareRestore(m_databasePath, m_newest->path);
    co_return co_await preparing;
}

QString DatabaseStartFailure::ownerQuestion(const Translate& tr, const RestoreCheck& check) const {
    return DatabaseTabModel::ownerWarning(check, tr);
}

QString DatabaseStartFailure::restoreAnywayLabel(const Translate& tr) const {
    return tr(QStringLiteral("db.restore_anyway"), {});
}

// Only the database path is passed on, so the copy must already have been prepared for that path:
// await prepareNewestBackup to its end first.
void DatabaseStartFailure::commitRestore() const {
    DatabaseMaintenance::commitRestore(m_databasePath);
}

void DatabaseStartFailure::discardRestore() const {
    DatabaseMaintenance::discardRestore(m_databasePath);
}

QCoro::Task<void> DatabaseStartFailure::stageNewestBackup() const {
    // The failure may be a copy that goes before the wait ends.
    const DatabaseStartFailure failure = *this;
    // Called on the local copy, which lives in this coroutine's frame, so the inner coroutine's
    // object outlasts the wait. If the preparation throws, the commit below is not reached.
    co_await failure.prepareNewestBackup();
    failure.commitRestore();
}

// Example with 60 characters: kEnd is 44 * 2 / 3 = 29, so the search for a separator starts at 31.
// If one is found at 40, the end has 20 characters, the head gets 44 - 1 - 20 = 23, and with the
// ellipsis the result is 44 long.
QString DatabaseStartFailure::shownPath(const QString& path) {
    const QString native = QDir::toNativeSeparators(path);
    if (native.size() <= kShownPathChars) {
        return native;
    }
    // The end from its last separators that fit two thirds of the line: the file and the folder it is in.
    constexpr int kEnd = kShownPathChars * 2 / 3;
    const QChar separator = QDir::separator();
    qsizetype from = native.size() - kEnd;
    const qsizetype cut = native.indexOf(separator, from);
    // Without a separator in that stretch the last 29 characters are kept as they are. One that
    // closes the path is passed over, as the end would then be that separator alone.
    if (cut >= 0 && cut < native.size() - 1) {
        from = cut;
    }
    const QString end = native.mid(from);
    qsizetype head = kShownPathChars - 1 - end.size();
    // A cut between the two halves of a surrogate pair would leave half a character before the
    // ellipsis, so the head gives up one more unit.
    if (head > 0 && native.at(head - 1).isHighSurrogate()) {
        --head;
    }
    return native.left(std::max<qsizetype>(head, 0)) + QChar(0x2026) + end;
}

bool DatabaseStartFailure::isDamage(const std::exception_ptr& error) {
    constexpr int kNotADatabase = 26;
    try {
        // Rethrowing is the way to learn the type held by an exception_ptr. The pointer must not
        // be null, since rethrowing an empty one is undefined.
        std::rethrow_exception(error);
    } catch (const DbError& e) {
        return e.primaryCode() == DbError::kCorrupt || e.primaryCode() == kNotADatabase;
    } catch (...) {
        return false;
    }
}

QString DatabaseStartFailure::fallbackLanguage(const QLocale& system) {
    switch (system.language()) {
        case QLocale::Arabic:
            return QStringLiteral("ar");
        case QLocale::English:
            return QStringLiteral("en");
        default:
            return QStringLiteral("fr");
    }
}

}  // namespace corvel

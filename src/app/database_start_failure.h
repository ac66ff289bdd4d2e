#pragma once

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QString>
#include <exception>
#include <optional>

#include "data/store/database_maintenance.h"
#include "l10n/s.h"

class QLocale;

namespace corvel {

// What the start says when the local database cannot be opened, free of widgets: what is wrong, where the file is,
// the newest backup and its date, and the offer to restore that backup through the same checks as the database
// page. Nothing is deleted: a staged restore sets the damaged file aside at the next start. The start stays stopped
// unless only the settings were unreadable: the file itself opened, so the till can go on with the default settings
// and send the sales it holds.
class DatabaseStartFailure {
public:
    // diskFull: the disk is full, so nothing can be written, whatever the file holds; no backup helps then.
    enum class Kind { damaged, otherVersion, diskFull, unopenable };
    struct Backup {
        QString path;
        QString fileName;
        QDateTime taken;  // see DatabaseTabModel::Backup
    };

    // details: the error that stopped the start (or the running program); backupFolder: where the database page
    // writes its backups; settingsOnly: the file opened and only the settings' row could not be read.
    DatabaseStartFailure(QString databasePath, QString backupFolder, QString details, bool settingsOnly = false);

    Kind kind() const { return m_kind; }
    // Whether declining the offer lets the start go on (with the default settings) rather than end it.
    bool canGoOn() const { return m_settingsOnly && m_kind == Kind::damaged; }
    const QString& databasePath() const { return m_databasePath; }
    const std::optional<Backup>& newestBackup() const { return m_newest; }

    QString title(const Translate& tr) const;
    // running: the database was found damaged while the program ran, not at its start.
    QString message(const Translate& tr, bool running = false) const;
    QString restoreLabel(const Translate& tr) const;
    // The answer that keeps the file as it is: quit, or go on where the start can.
    QString declineLabel(const Translate& tr) const;
    // Why the newest backup could not be staged.
    QString refusedMessage(const Translate& tr) const;

    // Copies and checks the newest backup beside the database, through the database page's own check; gives whose
    // it is, or raises when there is none or it is refused, leaving nothing behind.
    QCoro::Task<RestoreCheck> prepareNewestBackup() const;
    // What to ask before another workstation's backup (or one that names none) is staged; empty for one of this
    // workstation's own, which needs no question.
    QString ownerQuestion(const Translate& tr, const RestoreCheck& check) const;
    QString restoreAnywayLabel(const Translate& tr) const;
    // The prepared copy made the restore of the next start; raises when it cannot be.
    void commitRestore() const;
    // The prepared copy forgotten.
    void discardRestore() const;
    // prepareNewestBackup then commitRestore, asking nothing.
    QCoro::Task<void> stageNewestBackup() const;

    // A path as the message shows it, with the system's separators: one longer than kShownPathChars keeps its
    // start and its end (the file's name) around an ellipsis, so that it fits a line of the message at any zoom.
    static constexpr int kShownPathChars = 44;
    static QString shownPath(const QString& path);

    // The language of a start whose settings could not be read: the system's when the program speaks it, else
    // French.
    static QString fallbackLanguage(const QLocale& system);
    // Whether an error says the file itself is damaged (SQLite found a bad page, or no database at all).
    static bool isDamage(const std::exception_ptr& error);

private:
    QString m_databasePath;
    QString m_backupFolder;
    Kind m_kind;
    bool m_settingsOnly;
    std::optional<Backup> m_newest;
};

}  // namespace corvel

#pragma once

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "data/store/database_maintenance.h"
#include "data/store/table_counts.h"
#include "l10n/s.h"

namespace corvel {

class AppController;
class Clock;
class SqliteStore;

// The decisions of the database page, free of widgets: the figures it shows, the backup folder and its files,
// and the three maintenance actions (export, staged restore, staged wipe). The open database is never replaced
// here: the next start applies what is staged.
class DatabaseTabModel {
public:
    struct Backup {
        QString path;
        QString fileName;
        QDateTime modified;
        int64_t size = 0;
        // When the backup was taken: the time its name holds (see backupFileName), which a copy of the file keeps
        // where its modification time does not; the modification time for a name that holds none.
        QDateTime taken;
    };

    struct Figures {
        TableCounts counts;
        int64_t unsent = 0;
        QString backupDir;
        std::vector<Backup> backups;
        bool pending = false;
    };

    // The result of an export: the file written, or the error text.
    struct Export {
        std::optional<QString> file;
        QString error;
    };

    // refusedUnsent: sales the server does not hold yet are still there after the try to send them; nothing is
    // wiped. failed: the wipe could not be staged (the sales could not be counted, or its marker could not be
    // written); nothing is wiped.
    enum class WipeResult { staged, refusedUnsent, failed };
    struct Wiped {
        WipeResult result = WipeResult::failed;
        // The sales still unsent when the wipe decided.
        int64_t unsent = 0;
    };

    DatabaseTabModel(SqliteStore& store, const Clock& clock, QString supportDir, QString documentsDir);

    QString databasePath() const;
    // The database's bytes on disk: the file and its write-ahead log, where recent writes wait.
    static int64_t databaseBytes(const QString& databasePath);
    // The text key of the one sentence that tells the cashier why a restore was refused or could not be prepared.
    static QString refusalKey(const std::exception_ptr& failure);
    // "… Ko" up to 1 MiB included, "… Mo" with one decimal above; a point in every language.
    static QString sizeText(int64_t bytes);
    // "corvel_pos_YYYY-MM-DD_HH-MM.db" of a local time.
    static QString backupFileName(const QDateTime& local);
    // Documents/Corvel POS/Sauvegardes, created with its parents; raises DbError when it cannot be.
    QString ensureBackupDir() const;
    // The same folder under a documents folder, not created.
    static QString backupFolderOf(const QString& documentsDir);
    // The ".db" files (any case) of a folder, newest first.
    static std::vector<Backup> listBackups(const QString& folder);
    // The local time a name made by backupFileName holds; none for any other name.
    static std::optional<QDateTime> timeOfName(const QString& fileName);

    // The unsent sales counted are those of every point of sale the file holds: what a wipe or a restore decides
    // for.
    QCoro::Task<Figures> refresh() const;
    // Named after the local time to the minute: a second export in the same minute replaces the first.
    QCoro::Task<Export> exportBackup() const;
    // Checks a file offered for restore (read-only, defensively) and gives its product, partner and order counts;
    // raises when it is not a sound database of this program.
    static QCoro::Task<TableCounts> inspect(QString file);
    // Copies the backup once, off the interface thread, beside the database and checks that copy; gives its
    // counts and whose it is, or raises (FormatError for a file that is not one of our databases) leaving nothing
    // behind.
    QCoro::Task<RestoreCheck> prepareRestore(QString backupFile) const;
    // What the confirmation of a restore says of a backup that is not this workstation's, in the tr's language;
    // empty for one of its own. The database page and the start's offer both say it.
    static QString ownerWarning(const RestoreCheck& check, const Translate& tr);
    // Makes the prepared copy the restore of the next start, or forgets it.
    void commitRestore() const;
    void discardRestore() const;
    // prepareRestore then commitRestore.
    QCoro::Task<RestoreCheck> stageRestore(QString backupFile) const;
    // A wipe never takes a sale the server does not hold with it: the unsent sales are sent first (through the
    // controller, when there is one), and the wipe is refused while any is left, with their count. Then it backs
    // up, stages the wipe and forgets the point of sale; a sale journaled after this is kept by the start, which
    // refuses the wipe then (see DatabaseMaintenance::applyPendingRestore).
    QCoro::Task<Wiped> wipe(AppController* controller, std::function<void(const Export&)> exported) const;
    void cancelPending() const;
    bool hasPending() const;

private:
    SqliteStore& m_store;
    const Clock& m_clock;
    QString m_supportDir;
    QString m_documentsDir;
};

}  // namespace corvel

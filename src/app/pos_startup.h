#pragma once

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/database_start_failure.h"
#include "app/qt_window_operations.h"
#include "core/app_logger.h"
#include "core/clock.h"
#include "data/store/journal_salvage.h"

namespace corvel {

class SoundOutput;

class AppContext;
class AppSettings;
class AppServices;
class CorvelApp;
class PlatformHost;
class PrinterBackend;
class PrinterService;
class SecretStore;
class SettingsController;
class SqliteStore;
class WindowOperations;

// What a start-up may choose; the defaults are the installed application's.
struct StartupOptions {
    // The application-support folder; empty: the user's (CORVEL_SUPPORT_DIR when set).
    QString supportPath;
    // The documents folder, under which the database page keeps its backups; empty: the user's.
    QString documentsPath;
    // The system clock when none is given; it must outlive the start-up.
    const Clock* clock = nullptr;
    // The printers; CUPS when none is given.
    std::function<std::unique_ptr<PrinterBackend>()> printerBackend;
    // An extra CA certificate file for the server (CORVEL_CA_FILE); empty: none.
    QString caFile;
    // The server's longest request time in seconds (CORVEL_SERVER_REQUEST_LIMIT); empty: Odoo's default.
    QString serverRequestLimit;
    // Moves the window onto a monitor by id; by default the monitor listing's own placement.
    QtWindowOperations::MonitorPlacer monitorPlacer;
    // Replaces the real window operations (tests record them); must outlive the start-up.
    WindowOperations* windowOperations = nullptr;
    // Opens the local database; SqliteStore::open when none is given.
    std::function<QCoro::Task<std::unique_ptr<SqliteStore>>(QString path, const Clock* clock)> openStore;
    // Set when the cashier chose to go on past settings that lie on a damaged page: the defaults stand in for them,
    // and the backup, already offered, is not offered again for the same damage.
    bool defaultSettingsOnDamage = false;
    // Multiplies the time-out of every server call (RpcClientOptions::timeoutScale); tests only.
    double rpcTimeoutScale = 1.0;
    // The machine's id, to which the workstation's identity is bound; the system's when none is given (a test gives
    // another to stand for a second machine).
    std::optional<QString> machineId;

    // The installation settings read from the environment.
    static StartupOptions fromEnvironment();
};

// The point-of-sale process's long-lived parts, built in order: log, staged database change, database, settings,
// printing, secrets and the services bundle; then the journal purge and the main window. Everything lives until
// the start-up object goes, at the end of the process.
class PosStartup {
public:
    // Journal rows settled longer ago than this are purged at every start.
    static constexpr qint64 kJournalKeepSeconds = 5184000;  // 60 days
    static constexpr int kLogKeepDays = 14;

    explicit PosStartup(StartupOptions options = {});
    ~PosStartup();
    PosStartup(const PosStartup&) = delete;
    PosStartup& operator=(const PosStartup&) = delete;

    // Log, banner, staged wipe or restore, database, settings, printing, secrets, services and the purge started.
    // A failure to open the database or read the settings reaches the caller; it is logged first when the log
    // exists.
    QCoro::Task<void> prepare();
    // Builds the main window under the application root and starts its sequence (size, monitor, show, focus,
    // full screen) without waiting; a failed step is logged and changes nothing else.
    void showInterface();

    // The "Corvel POS 1.17.0 starting (<system>)" line.
    static QString banner();
    // The purge's cut-off: now less 60 days.
    static QDateTime purgeCutoff(const Clock& clock);

    const QString& supportPath() const { return m_supportPath; }
    QString databasePath() const;
    AppLogger* logger() const { return m_logger.get(); }
    SqliteStore& store() const { return *m_store; }
    AppServices& services() const { return *m_services; }
    AppContext& context() const { return *m_context; }
    CorvelApp* window() const { return m_window.get(); }
    // The text key of what the first screen must tell about the staged database change (a refused restore, a
    // restored database that could not be used), or none.
    const std::optional<QString>& startNotice() const { return m_startNotice; }
    // This workstation's identity; empty when it could not be kept.
    const QString& identity() const { return m_identity; }
    // Where the database page writes its backups.
    QString backupFolder() const;
    // Set when prepare failed because the database could not be opened or its settings read (then canGoOn()).
    const std::optional<DatabaseStartFailure>& databaseFailure() const { return m_databaseFailure; }
    // Ends when the purge started by prepare has ended (tests).
    QCoro::Task<void> purgeDone();

private:
    QCoro::Task<void> purge();
    QCoro::Task<void> revealWindow();
    // A database found damaged while the till runs: what the start says of it, with the offer of the newest backup
    // through the same checks; once per run.
    QCoro::Task<void> offerBackup(QString details);
    QCoro::Task<AppSettings> openDatabase();
    QCoro::Task<AppSettings> loadSettings();
    // True when every damaged part is made anew, or none was found.
    QCoro::Task<bool> salvage();
    // The offer answered and the till going on with this file: its damaged parts made anew, after which the damage
    // is no longer the application's error.
    QCoro::Task<void> goOnPastOffer();
    // A salvage of the journal a kill interrupted is ended before anything reads the journal.
    QCoro::Task<void> resumeSalvage();
    void tellJournalSalvage(const JournalSalvage::Result& salvaged);
    void carryOver(const QString& setAside);
    // This workstation's identity, made at its first start (see WorkstationIdentity).
    void identify();
    QCoro::Task<void> claim(bool restored);

    StartupOptions m_options;
    SystemClock m_systemClock;
    const Clock* m_clock;
    QString m_supportPath;
    QString m_identity;
    // The identity found in the folder was made for another place and given up (see WorkstationIdentity).
    bool m_identityGivenUp = false;
    std::unique_ptr<AppLogger> m_logger;
    std::unique_ptr<SqliteStore> m_store;
    std::unique_ptr<PrinterBackend> m_printerBackend;
    std::unique_ptr<PrinterService> m_printerService;
    std::unique_ptr<SecretStore> m_secretStore;
    std::unique_ptr<SoundOutput> m_sound;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<PlatformHost> m_platformHost;
    std::unique_ptr<CorvelApp> m_window;
    std::unique_ptr<WindowOperations> m_ownWindowOperations;
    std::optional<QString> m_startNotice;
    QString m_documentsPath;
    std::optional<DatabaseStartFailure> m_databaseFailure;
    bool m_closing = false;
    // An offer of the backup is on screen or staged, or the start already made it; a declined offer clears it.
    bool m_backupOffered = false;
    // The file opened but a damaged page lies under its settings' row.
    bool m_settingsUnreadable = false;
    std::shared_ptr<bool> m_purgeRunning = std::make_shared<bool>(false);
};

}  // namespace corvel

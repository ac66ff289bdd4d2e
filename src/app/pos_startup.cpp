#include "app/pos_startup.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QStringList>
#include <QSysInfo>
#include <QTimer>
#include <stdexcept>

#include "app/corvel_app.h"
#include "app/corvel_application.h"
#include "app/window_sequence.h"
#include "core/app_exception.h"
#include "core/private_files.h"
#include "core/spawn.h"
#include "core/windows_secret_store.h"
#include "customer_display/monitors.h"
#include "data/store/database_maintenance.h"
#include "data/store/login_ownership.h"
#include "data/store/restore_carry_over.h"
#include "data/store/sqlite_connection.h"
#include "data/store/sqlite_store.h"
#include "data/store/workstation_identity.h"
#include "l10n/tr_context.h"
#include "platform/linux_platform_host.h"
#include "platform/platform_paths.h"
#include "platform/printing/cups_printer_backend.h"
#include "platform/sound_output.h"
#include "printing/printer_service.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/settings_controller.h"
#include "ui/controls/dialogs.h"
#include "ui/screens/settings/database_tab_model.h"

namespace corvel {

StartupOptions StartupOptions::fromEnvironment() {
    StartupOptions options;
    options.caFile = qEnvironmentVariable("CORVEL_CA_FILE");
    options.serverRequestLimit = qEnvironmentVariable("CORVEL_SERVER_REQUEST_LIMIT");
    return options;
}

PosStartup::PosStartup(StartupOptions options)
    : m_options(std::move(options)), m_clock(m_options.clock ? m_options.clock : &m_systemClock) {}

PosStartup::~PosStartup() {
    // A receipt still waiting for its printer ends while the window, controllers and services it resumes into
    // exist; the queue itself goes after them.
    if (m_printerService) {
        m_printerService->close();
    }
    // The same for the main window's reveal, still waiting on the window manager when the program is asked to end
    // at once; what it would do next is skipped.
    m_closing = true;
    if (m_ownWindowOperations) {
        m_ownWindowOperations->close();
    }
    // The window and the controllers it made go before the services they use.
    m_window.reset();
    m_context.reset();
    m_services.reset();
}

QString PosStartup::banner() {
    return QStringLiteral("Corvel POS %1 starting (%2)")
        .arg(QStringLiteral(CORVEL_VERSION), QSysInfo::prettyProductName() + QStringLiteral("; ") +
                                                 QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion());
}

QDateTime PosStartup::purgeCutoff(const Clock& clock) {
    return clock.nowLocal().addSecs(-kJournalKeepSeconds);
}

QString PosStartup::databasePath() const {
    return QDir(m_supportPath).filePath(QStringLiteral("corvel_pos.db"));
}

QString PosStartup::backupFolder() const {
    return DatabaseTabModel::backupFolderOf(m_documentsPath);
}

QCoro::Task<void> PosStartup::prepare() {
    const PlatformPaths system = PlatformPaths::system();
    const PlatformPaths paths(m_options.supportPath.isEmpty() ? system.applicationSupportDir() : m_options.supportPath,
                              m_options.documentsPath.isEmpty() ? system.documentsDir() : m_options.documentsPath);
    m_supportPath = paths.applicationSupportDir();
    m_documentsPath = paths.documentsDir();
    // Customers, sales and the PIN and password hashes live below: for this account only.
    if (!PrivateFiles::makeFolder(QFile::encodeName(m_supportPath).toStdString())) {
        // Nothing can be kept without it, the log included. The interface language is among the settings kept there,
        // so the system's language says what is wrong and what to do.
        const S texts(DatabaseStartFailure::fallbackLanguage(QLocale::system()));
        throw std::runtime_error(texts
                                     .t(QStringLiteral("startfail.support_folder"),
                                        {{QStringLiteral("path"), QDir::toNativeSeparators(m_supportPath)}})
                                     .toStdString());
    }

    m_logger = std::make_unique<AppLogger>(paths.logsDir(), kLogKeepDays, LogLevel::info, *m_clock);
    co_await m_logger->init();
    m_logger->info(banner());
    if (auto* application = qobject_cast<CorvelApplication*>(QCoreApplication::instance())) {
        application->setErrorLogger(m_logger.get());
    }

    try {
        std::optional<AppSettings> opened;
        try {
            opened.emplace(co_await openDatabase());
        } catch (...) {
            m_databaseFailure.emplace(databasePath(), backupFolder(), errorText(std::current_exception()),
                                      m_settingsUnreadable);
            throw;
        }
        const AppSettings settings = *opened;

        m_printerBackend =
            m_options.printerBackend ? m_options.printerBackend() : std::make_unique<CupsPrinterBackend>();
        m_printerService = std::make_unique<PrinterService>(*m_printerBackend, *m_logger, *m_clock);
        m_secretStore = std::make_unique<WindowsSecretStore>(paths, *m_logger);

        m_sound = SoundOutput::createDefault();

        AppServicesOptions serviceOptions;
        serviceOptions.clock = m_clock;
        serviceOptions.sound = m_sound.get();
        serviceOptions.rpc.extraCaCertificates = RpcClientOptions::loadCaFile(m_options.caFile, *m_logger);
        serviceOptions.rpc.timeoutScale = m_options.rpcTimeoutScale;
        serviceOptions.rpc.serverRequestLimit =
            RpcClientOptions::requestLimitOf(m_options.serverRequestLimit, *m_logger);
        m_services = std::make_unique<AppServices>(m_supportPath, *m_logger, *m_printerService, *m_secretStore,
                                                   *m_store, std::move(serviceOptions));
        m_context = std::make_unique<AppContext>();
        m_context->provideServices(*m_services);
        SqliteStore* store = m_store.get();
        Logger* logger = m_logger.get();
        m_context->provideSettings(
            [store, logger, settings] { return std::make_unique<SettingsController>(*store, settings, *logger); });

        *m_purgeRunning = true;
        spawn(purge(), QStringLiteral("journal purge"), *m_logger);
    } catch (...) {
        m_logger->error(QStringLiteral("Unhandled error"), errorText(std::current_exception()));
        throw;
    }
}

// Applies the staged wipe or restore, then opens the database. A restored database that cannot be used is put
// back aside and the previous one reopened: the shop keeps working on its old data rather than on nothing.
QCoro::Task<AppSettings> PosStartup::openDatabase() {
    identify();
    DatabaseMaintenance::StartChange change;
    try {
        change = DatabaseMaintenance::applyPendingRestore(databasePath(), *m_clock);
    } catch (...) {
        // The start goes on with whatever files are there.
        m_logger->error(QStringLiteral("Database restore failed"), errorText(std::current_exception()));
    }
    if (change.kind == DatabaseMaintenance::StartChange::Kind::rejected) {
        m_logger->error(QStringLiteral("Database restore refused"),
                        change.reason + QStringLiteral("; the file was kept as ") + change.keptAs);
        m_startNotice = QStringLiteral("notice.restore_rejected");
    }
    if (change.kind == DatabaseMaintenance::StartChange::Kind::wipeRefused) {
        m_logger->error(QStringLiteral("Database wipe refused"),
                        QString::number(change.unsent) +
                            QStringLiteral(" sale(s) not yet sent: the database is kept as it is, and sends them"));
        m_startNotice = QStringLiteral("notice.wipe_refused");
    } else if (change.kind == DatabaseMaintenance::StartChange::Kind::wiped) {
        m_logger->info(change.keptAs.isEmpty()
                           ? QStringLiteral("Database wiped")
                           : QStringLiteral("Database wiped; its sales could not be counted, so it was kept as ") +
                                 change.keptAs);
    }
    const auto open = [this](bool restored) -> QCoro::Task<AppSettings> {
        // Not a conditional expression: GCC 12 mishandles a co_await in each branch of one.
        if (m_options.openStore) {
            m_store = co_await m_options.openStore(databasePath(), m_clock);
        } else {
            m_store = co_await SqliteStore::open(databasePath(), m_clock);
        }
        co_await claim(restored);
        co_await resumeSalvage();
        co_return co_await loadSettings();
    };
    if (change.kind != DatabaseMaintenance::StartChange::Kind::restored) {
        co_return co_await open(false);
    }
    if (!change.keptAs.isEmpty()) {
        carryOver(change.keptAs);
    }
    try {
        DatabaseMaintenance::carryDone(databasePath());
    } catch (...) {
        // Left there, the next start carries the same sales again, which doubles none.
        m_logger->warning(QStringLiteral("Restore: the mark of the carry could not be removed: ") +
                          errorText(std::current_exception()));
    }
    std::exception_ptr failure;
    try {
        co_return co_await open(true);
    } catch (...) {
        failure = std::current_exception();
    }
    m_store.reset();
    m_logger->error(QStringLiteral("Restored database unusable"), errorText(failure));
    const QString keptAs = DatabaseMaintenance::revertRestore(databasePath(), change.keptAs, *m_clock);
    m_logger->warning(QStringLiteral("The previous database is back; the restored file was kept as ") + keptAs);
    m_startNotice = QStringLiteral("notice.restore_reverted");
    co_return co_await open(false);
}

void PosStartup::identify() {
    m_identityGivenUp = false;
    try {
        const QString machine = m_options.machineId.value_or(WorkstationIdentity::systemMachineId());
        if (machine.isEmpty()) {
            m_logger->warning(QStringLiteral("The machine has no id: the workstation's identity is bound to its "
                                             "folder only"));
        }
        const WorkstationIdentity::Made made =
            WorkstationIdentity::ensure(m_supportPath, WorkstationIdentity::placeOf(m_supportPath, machine));
        m_identity = made.id;
        if (!made.setAside.isEmpty()) {
            m_logger->error(QStringLiteral("The workstation's identity was unreadable: a new one was made"),
                            QStringLiteral("the old file was kept as ") + made.setAside);
        } else if (made.origin != WorkstationIdentity::Origin::here) {
            // A copy of the folder never sells under the login numbers of the workstation it was copied from.
            const bool otherMachine = made.origin == WorkstationIdentity::Origin::otherMachine;
            m_identityGivenUp = true;
            m_logger->error(otherMachine ? QStringLiteral("The support folder was made on another machine: this "
                                                          "copy takes an identity of its own")
                                         : QStringLiteral("The support folder was made for another folder of this "
                                                          "machine (copied or moved): it takes an identity of its own"),
                            QStringLiteral("the folder's identity was ") + made.previous +
                                QStringLiteral("; this workstation is ") + made.id);
            m_startNotice = otherMachine ? QStringLiteral("notice.workstation_other_machine")
                                         : QStringLiteral("notice.workstation_other_folder");
        } else if (made.created) {
            m_logger->info(QStringLiteral("Workstation identity made: ") + made.id);
        } else if (made.bound) {
            m_logger->info(QStringLiteral("Workstation identity bound to this machine and folder: ") + made.id);
        }
    } catch (...) {
        // Without an identity, no file is this workstation's: no login number is taken from one.
        m_identity.clear();
        m_logger->error(QStringLiteral("The workstation's identity cannot be kept"),
                        errorText(std::current_exception()));
    }
}

// The database names the workstation whose login numbers it keeps. A file that names another (or a restored one
// that names none) keeps its sales, but its login numbers become others': this workstation never numbers a sale
// under them.
QCoro::Task<void> PosStartup::claim(bool restored) {
    if (m_identity.isEmpty()) {
        co_return;
    }
    const AliveToken::Watch alive = m_logger->alive();
    std::exception_ptr failure;
    try {
        // A folder that gave up the identity it carried (copied, or moved) cannot tell a file that names no
        // workstation from the original's own whose name a damaged page took: its login numbers are the original's.
        QFuture<LoginOwnership::Claim> claiming =
            m_store->claimWorkstation(m_identity, !restored && !m_identityGivenUp);
        const LoginOwnership::Claim claimed = co_await claiming;
        if (!alive) {
            co_return;
        }
        if (claimed == LoginOwnership::Claim::disowned) {
            if (restored) {
                m_logger->warning(
                    QStringLiteral("Restore: the restored database is another workstation's, or names "
                                   "none; its login numbers are not used here"));
                if (!m_startNotice) {
                    m_startNotice = QStringLiteral("notice.restore_other");
                }
            } else {
                m_logger->error(QStringLiteral("The database was another workstation's: its login numbers are not "
                                               "used here"),
                                QStringLiteral("this workstation is ") + m_identity);
                if (!m_identityGivenUp) {
                    m_startNotice = QStringLiteral("notice.database_other");
                }
            }
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The damage, if that is what it is, meets the settings next and is offered its backup there.
    if (alive) {
        m_logger->warning(QStringLiteral("The database could not be named this workstation's: ") + errorText(failure));
    }
}

// The settings are one row of the file: a damaged page under them costs the preferences they hold, never the sales
// beside them. The start stops so that the backup is offered first; the cashier may then go on without them.
QCoro::Task<AppSettings> PosStartup::loadSettings() {
    m_settingsUnreadable = false;
    std::exception_ptr failure;
    try {
        co_return co_await SettingsController::load(*m_store);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!DatabaseStartFailure::isDamage(failure)) {
        std::rethrow_exception(failure);
    }
    if (!m_options.defaultSettingsOnDamage) {
        m_settingsUnreadable = true;
        std::rethrow_exception(failure);
    }
    m_logger->error(QStringLiteral("Settings unreadable: the defaults are used"), errorText(failure));
    m_backupOffered = true;
    // The values beside them are made anew from what can be read, so that signing in, selling and saving the
    // settings again write to sound pages.
    co_await salvage();
    co_return AppSettings();
}

// A damaged page under the saved values or the journal, once the cashier keeps the file: each is made anew from what
// of it can be read (nothing is done to one that reads whole). Every path that goes on past the offer passes here.
QCoro::Task<bool> PosStartup::salvage() {
    // The start may end while the store works: its log says whether it is still there.
    const AliveToken::Watch alive = m_logger->alive();
    std::exception_ptr unsalvaged;
    try {
        QFuture<ValuesSalvage::Result> salvaging = m_store->salvageValues();
        const ValuesSalvage::Result salvaged = co_await salvaging;
        if (!alive) {
            co_return false;
        }
        if (salvaged.remade) {
            QStringList lost;
            for (const std::string& key : salvaged.lost) {
                lost << QString::fromStdString(key);
            }
            m_logger->warning(
                QStringLiteral("Saved values made anew: %1 kept (%2 read past the damaged tree), %3 lost%4%5")
                    .arg(salvaged.kept)
                    .arg(salvaged.fromPages)
                    .arg(salvaged.lost.size())
                    .arg(lost.isEmpty() ? QString()
                                        : QStringLiteral(" (") + lost.join(QStringLiteral(", ")) + QLatin1Char(')'))
                    .arg(salvaged.keysKnown ? QString() : QStringLiteral(", some keys unknown")) +
                (salvaged.keptAs.isEmpty() ? QString()
                                           : QStringLiteral("; the damaged file was kept as ") + salvaged.keptAs));
            if (salvaged.debtsLost) {
                m_logger->error(QStringLiteral("Saved values made anew: what the till owed through some of them "
                                               "could not be read; the cashier is told"),
                                salvaged.keptAs);
            }
            if (salvaged.unvouched) {
                m_logger->error(QStringLiteral("Restore: the receipt numbers given are not all known; no offline sale "
                                               "until the server gives a new login number"),
                                QStringLiteral("the mark that said so lay on the damaged page, and was set again"));
            }
        }
    } catch (...) {
        unsalvaged = std::current_exception();
    }
    if (unsalvaged && alive) {
        m_logger->error(QStringLiteral("Saved values could not be made anew"), errorText(unsalvaged));
    }
    if (!alive) {
        co_return false;
    }
    const bool mended = !unsalvaged;
    unsalvaged = nullptr;
    try {
        QFuture<JournalSalvage::Result> salvaging = m_store->salvageJournal(m_identity);
        const JournalSalvage::Result salvaged = co_await salvaging;
        if (alive) {
            tellJournalSalvage(salvaged);
        }
    } catch (...) {
        unsalvaged = std::current_exception();
    }
    if (unsalvaged && alive) {
        m_logger->error(QStringLiteral("The journal could not be made anew"), errorText(unsalvaged));
    }
    co_return mended && !unsalvaged && alive;
}

// The offer answered (declined, or the restore staged and the restart put off) and the till going on with this
// file: once what lay on its damaged pages is made anew, the damage is no longer the till's error, which a later
// screen would show and a later decision read; while it is not, the error stays.
QCoro::Task<void> PosStartup::goOnPastOffer() {
    const QPointer<CorvelApp> shown = m_window.get();
    const bool mended = co_await salvage();
    // The window belongs to this start: while it lives, so does the start.
    if (mended && shown && !m_closing) {
        m_context->appController().clearDamage();
    }
}

QCoro::Task<void> PosStartup::resumeSalvage() {
    const AliveToken::Watch alive = m_logger->alive();
    std::exception_ptr unsalvaged;
    try {
        QFuture<JournalSalvage::Result> resuming = m_store->resumeJournalSalvage(m_identity);
        const JournalSalvage::Result salvaged = co_await resuming;
        if (alive) {
            tellJournalSalvage(salvaged);
        }
    } catch (...) {
        unsalvaged = std::current_exception();
    }
    // A damaged file meets the settings or the journal next, and is offered its backup there; the salvage that
    // follows the offer ends this one too.
    if (unsalvaged && alive) {
        m_logger->error(QStringLiteral("The journal's interrupted salvage could not be ended"), errorText(unsalvaged));
    }
}

void PosStartup::tellJournalSalvage(const JournalSalvage::Result& salvaged) {
    if (!salvaged.remade) {
        return;
    }
    const RestoreCarryOver::Result& carried = salvaged.carried;
    m_logger->warning(QStringLiteral("Journal made anew: %1 sales kept (%2 read past the damaged tree), %3 "
                                     "unread; the damaged file was kept as ")
                          .arg(carried.carried)
                          .arg(carried.carriedFromPages)
                          .arg(carried.unread) +
                      salvaged.keptAs);
    if (carried.unread > 0 || !carried.numbersKnown) {
        m_logger->error(QStringLiteral("Journal made anew: sales or receipt numbers of the damaged file could "
                                       "not all be read (%1 sales); they stay in the kept file, for the support, "
                                       "and the cashier is told")
                            .arg(carried.unread),
                        carried.problem);
    }
}

// The sales and receipt numbers of the database the restore set aside go on in the restored one: a sale made since
// the backup is never lost nor a number given twice.
void PosStartup::carryOver(const QString& setAside) {
    try {
        const RestoreCarryOver::Result carried = RestoreCarryOver::carry(databasePath(), setAside, m_identity);
        m_logger->info(
            QStringLiteral("Restore: %1 sales carried over from ").arg(carried.carried) + setAside +
            (carried.carriedFromPages > 0
                 ? QStringLiteral(" (%1 read from pages its tables no longer reached)").arg(carried.carriedFromPages)
                 : QString()) +
            (carried.cartsCarried > 0 ? QStringLiteral(", with the cart in progress") : QString()));
        if (carried.fromOther) {
            m_logger->warning(
                QStringLiteral("Restore: the restored database is another workstation's, or names "
                               "none; its login numbers are not used here"));
        }
        if (!carried.numbersKnown) {
            m_logger->error(QStringLiteral("Restore: the receipt numbers given since the backup are not all known; "
                                           "no offline sale until the server gives a new login number"),
                            carried.problem);
            m_startNotice = QStringLiteral("notice.restore_unvouched");
        } else if (carried.unread > 0) {
            m_logger->error(QStringLiteral("Restore: sales of the set-aside database could not be read and stay "
                                           "there (%1)")
                                .arg(carried.unread),
                            carried.problem);
            m_startNotice = QStringLiteral("notice.restore_sales_left");
        } else {
            if (!carried.problem.isEmpty()) {
                m_logger->warning(QStringLiteral("Restore: read around damage: ") + carried.problem);
            }
            if (carried.fromOther) {
                m_startNotice = QStringLiteral("notice.restore_other");
            } else if (carried.carried > 0) {
                m_startNotice = QStringLiteral("notice.restore_carried");
            }
        }
    } catch (...) {
        m_logger->error(QStringLiteral("Restore: nothing could be carried over from ") + setAside,
                        errorText(std::current_exception()));
        m_startNotice = QStringLiteral("notice.restore_unvouched");
        try {
            SqliteConnection restored(databasePath().toStdString(), SqliteConnection::Mode::readWrite);
            restored.execute("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)",
                             {std::string(RestoreCarryOver::kUnvouchedKey), std::string("nothing carried over")});
        } catch (...) {
            // The store meets the same failure when it opens the file, and the start says so.
        }
    }
}

QCoro::Task<void> PosStartup::purge() {
    const std::shared_ptr<bool> running = m_purgeRunning;
    struct Done {
        std::shared_ptr<bool> flag;
        ~Done() { *flag = false; }
    } done{running};
    const QDateTime cutoff = purgeCutoff(*m_clock);
    QFuture<int64_t> purging = m_store->purgeOrders(cutoff);
    const int64_t removed = co_await purging;
    if (removed > 0) {
        m_logger->info(QStringLiteral("Journal purge: %1 settled sales older than 60 days removed").arg(removed));
    }
}

QCoro::Task<void> PosStartup::purgeDone() {
    const std::shared_ptr<bool> running = m_purgeRunning;
    while (*running) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
}

void PosStartup::showInterface() {
    m_platformHost = std::make_unique<LinuxPlatformHost>();
    m_window = std::make_unique<CorvelApp>(*m_context, m_platformHost.get());
    if (!m_options.windowOperations) {
        QtWindowOperations::MonitorPlacer placer = m_options.monitorPlacer;
        if (!placer) {
            placer = [](QWidget& window, QString id) { return Monitors::placeWindow(window, std::move(id), false); };
        }
        m_ownWindowOperations = std::make_unique<QtWindowOperations>(*m_window, std::move(placer));
    }
    WindowSequence::prepare(m_options.windowOperations ? *m_options.windowOperations : *m_ownWindowOperations);
    spawn(revealWindow(), QStringLiteral("main window"), *m_logger);
    m_context->appController().listen(m_window.get(), [this](const AppState* previous, const AppState& next) {
        const std::optional<AppError>& error = next.error();
        if (error && *error && (!previous || previous->error() != error) && !m_backupOffered &&
            DatabaseStartFailure::isDamage(*error)) {
            m_backupOffered = true;
            // Once the failure has settled: the change of page that goes with it closes every dialog.
            QTimer::singleShot(0, m_window.get(), [this, details = errorText(*error)] {
                spawn(offerBackup(details), QStringLiteral("backup offer"), *m_logger);
            });
        }
    });
}

QCoro::Task<void> PosStartup::offerBackup(QString details) {
    const QPointer<CorvelApp> shown = m_window.get();
    if (!shown || m_closing) {
        co_return;
    }
    m_logger->error(QStringLiteral("Database damaged while running"), details);
    const DatabaseStartFailure failure(databasePath(), backupFolder(), details);
    const Translate tr = S::of(shown).translator();
    // Every text is made before its wait: GCC 12 may destroy a temporary inside a co_await expression twice.
    const QString title = failure.title(tr);
    const QString message = failure.message(tr, true);
    bool restore = false;
    if (failure.newestBackup()) {
        ConfirmOptions restoreOptions;
        restoreOptions.confirmLabel = failure.restoreLabel(tr);
        restoreOptions.danger = true;
        restore = co_await confirmDialog(shown, title, message, restoreOptions);
    } else {
        co_await infoDialog(shown, title, message);
    }
    // The window belongs to this start: while it lives, so does the start.
    if (!shown || m_closing) {
        co_return;
    }
    if (!restore) {
        // Declined: a sale that meets the damage later is offered the backup again, for its card payment's sake.
        m_backupOffered = false;
        co_await goOnPastOffer();
        co_return;
    }
    std::optional<RestoreCheck> check;
    try {
        check = co_await failure.prepareNewestBackup();
    } catch (const std::exception& error) {
        if (shown) {
            m_logger->warning(QStringLiteral("The backup was refused: ") + QString::fromUtf8(error.what()));
        }
    }
    if (!shown || m_closing) {
        if (check) {
            failure.discardRestore();
        }
        co_return;
    }
    bool staged = false;
    if (check) {
        // Another workstation's backup is told before it is staged, as the database page tells it.
        const QString question = failure.ownerQuestion(tr, *check);
        bool anyway = true;
        if (!question.isEmpty()) {
            ConfirmOptions askOptions;
            askOptions.confirmLabel = failure.restoreAnywayLabel(tr);
            askOptions.danger = true;
            anyway = co_await confirmDialog(shown, title, question, askOptions);
        }
        if (!shown || m_closing || !anyway) {
            failure.discardRestore();
            if (shown && !m_closing) {
                m_backupOffered = false;
                co_await goOnPastOffer();
            }
            co_return;
        }
        try {
            failure.commitRestore();
            staged = true;
        } catch (const std::exception& error) {
            m_logger->warning(QStringLiteral("The backup could not be staged: ") + QString::fromUtf8(error.what()));
        }
    }
    if (!staged) {
        const QString refused = failure.refusedMessage(tr);
        co_await infoDialog(shown, title, refused);
        if (shown && !m_closing) {
            m_backupOffered = false;
            co_await goOnPastOffer();
        }
        co_return;
    }
    m_logger->warning(QStringLiteral("Newest backup staged for the next start: ") + failure.newestBackup()->fileName);
    const TextParams none;
    const QString restartTitle = tr(QStringLiteral("db.restart_title"), none);
    const QString restartText = tr(QStringLiteral("db.restart_text"), none);
    ConfirmOptions quitOptions;
    quitOptions.confirmLabel = tr(QStringLiteral("db.quit_now"), none);
    const bool quitNow = co_await confirmDialog(shown, restartTitle, restartText, quitOptions);
    if (!shown || m_closing) {
        co_return;
    }
    if (quitNow) {
        shown->close();
        co_return;
    }
    // The restart put off, the till goes on with this file until then: what lies on its damaged pages is made anew
    // from what can be read, so that its sales are journaled and sent meanwhile; the restore carries them all.
    co_await goOnPastOffer();
}

QCoro::Task<void> PosStartup::revealWindow() {
    WindowOperations& window = m_options.windowOperations ? *m_options.windowOperations : *m_ownWindowOperations;
    const AppSettings settings = m_context->settings().state();
    co_await WindowSequence::reveal(window, settings.posMonitor(), settings.fullScreen());
    if (m_startNotice && m_window && !m_closing) {
        QPointer<CorvelApp> shown = m_window.get();
        const QString key = *m_startNotice;
        const QString title = key.startsWith(QStringLiteral("notice.workstation_"))
                                  ? QStringLiteral("notice.workstation_title")
                              : key == QLatin1String("notice.wipe_refused") ? QStringLiteral("db.title")
                                                                           : QStringLiteral("notice.restore_title");
        co_await infoDialog(shown, TrContext::tr(shown, title), TrContext::tr(shown, key));
    }
}

}  // namespace corvel

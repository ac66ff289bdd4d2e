#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "core/alive_token.h"
#include "core/json.h"
#include "data/deleted_lines_queue.h"
#include "data/models/employee_info.h"
#include "data/models/product.h"
#include "data/orders/cash_move_service.h"
#include "data/orders/server_act.h"
#include "data/rpc/corvel_api.h"
#include "data/rpc/odoo_credentials.h"
#include "data/store/pending_order.h"
#include "state/app_state.h"

namespace corvel {

class AppContext;
class AppServices;
class OdooRpcClient;
class PosBootstrap;

// Why a PIN was not accepted: a translation key ("err.api.BAD_PIN", "err.offline_pin_unknown", ...) or the error
// the server answered.
using PinRefusal = std::variant<QString, AppException>;

// The one owner of AppState: carries the workstation from the saved connection to a point of sale, a session, a
// cashier and selling, and back; watches the server with a heartbeat and falls back to offline mode. Every
// operation runs on the interface thread; each change replaces the state whole and is published with
// stateChanged.
class AppController : public QObject {
    Q_OBJECT

public:
    static constexpr int kHeartbeatMs = 20000;
    static constexpr int kLockTickMs = 30000;

    // Keys of the saved connection in the secret store.
    static constexpr const char* keyUrl = "conn.url";
    static constexpr const char* keyDb = "conn.db";
    static constexpr const char* keyLogin = "conn.login";
    static constexpr const char* keyAuthMethod = "conn.auth_method";
    static constexpr const char* keyRememberSecret = "conn.remember_secret";
    static constexpr const char* keySecret = "conn.secret";
    static constexpr const char* keyConfigId = "conn.config_id";
    static constexpr const char* keyPosBinding = "conn.pos_binding";
    // Key of the offline login hash in the store's key/value table.
    static constexpr const char* keyOfflineAuth = "offline.auth";

    // previous is null for the immediate first call of a listener.
    using Listener = std::function<void(const AppState* previous, const AppState& next)>;

    // context gives the settings each time one is needed.
    AppController(AppServices& services, AppContext& context);
    ~AppController() override;

    const AppState& state() const { return m_state; }
    std::optional<int64_t> configId() const { return m_state.configId(); }
    // The module client of the current connection, none when offline since start.
    const std::shared_ptr<CorvelApi>& moduleClient() const { return m_api; }
    bool hasCredentials() const { return m_credentials.has_value(); }
    // Work the controller started without waiting (heartbeat beats, flushes) that has not ended yet.
    int runningTasks() const { return *m_running; }
    // For work started from a screen that calls the controller again after a wait: the screen may be rebuilt
    // meanwhile, and the whole start may end.
    AliveToken::Watch alive() const { return m_alive.watch(); }
    bool heartbeatActive() const { return m_heartbeat.isActive(); }

    // Calls the listener on every new state while context lives; with callNow, once at once with no previous one.
    QMetaObject::Connection listen(QObject* context, Listener listener, bool callNow = false);

    // Connection and offline mode.
    QCoro::Task<void> init();
    QCoro::Task<void> connect(QString address, QString database, QString login, QString secret, QString authMethod,
                              bool remember, std::optional<int64_t> autoSelectConfig = std::nullopt);
    QCoro::Task<void> login(QString address, QString database, QString login, QString secret, QString authMethod,
                            bool remember);
    QCoro::Task<void> loginOffline(QString database, QString login, QString secret);
    QCoro::Task<void> workOffline();
    QCoro::Task<void> enterOffline(int64_t configId, QString secret);
    // Whether the saved point of sale can be sold with offline; never raises.
    QCoro::Task<bool> hasOfflineData();
    struct OfflineData {
        bool present = false;
        // As offlineProblem's; none also when the saved copy met a damaged file, which the start tells itself.
        std::optional<QString> problem;
    };
    // Both at once, for a screen that may go while it waits: nothing of the controller is touched once it has gone,
    // and it never raises.
    QCoro::Task<OfflineData> offlineData();
    // Why offline work is closed while a point of sale is saved (an ErrorCode: the saved copy cannot be read, or
    // holds nothing to take payments with or to price with); none when it is open or nothing is saved.
    QCoro::Task<std::optional<QString>> offlineProblem();
    // The saved point of sale, none when nothing is saved; raises AppException naming what the till cannot sell
    // without (an unreadable copy included).
    QCoro::Task<std::optional<PosBootstrap>> usableBootstrap(int64_t configId);
    QCoro::Task<QString> posBinding();
    QCoro::Task<void> setPosBinding(QString binding);
    QCoro::Task<Json> testConnection(QString address);
    QCoro::Task<QStringList> listDatabases(QString address);
    QCoro::Task<void> logout();
    void dispose();

    // The heartbeat's work, run by its timer every 20 s.
    QCoro::Task<void> beat();
    // The notice published when the server refuses the saved credentials: the screens ask the cashier for the
    // password (see reconnect).
    static constexpr const char* kCredentialsRefusedNotice = "notice.credentials_refused";
    // Signs in again with the saved login and the secret the cashier gives, after the server refused the saved
    // one; the unsent sales then go. Raises what the server answered (BAD_CREDENTIALS for a wrong secret again).
    QCoro::Task<void> reconnect(QString secret);
    void _setOnline(bool online);

    // Whether a failed login may fall back to the offline login: the server could not be reached or did not
    // answer as a server should. Refused credentials never fall back.
    static bool _serverUnreachable(const std::exception_ptr& error);
    // What the offline login hash is made of.
    static QString _offlineAuthMaterial(const QString& database, const QString& login, const QString& secret);
    // The configurations a binding (an id or a name) lets this workstation use.
    static std::vector<Json> _boundConfigs(const std::vector<Json>& configs, const QString& binding);

    // Point of sale and local data.
    QCoro::Task<void> selectConfig(int64_t configId);
    // products: the catalogue a synchronisation just stored, when it kept it; read from the store otherwise.
    QCoro::Task<void> _loadLocal(int64_t configId, std::optional<std::vector<Product>> products = std::nullopt);
    static std::vector<Product> _withOpenPriceProducts(std::vector<Product> products, const PosBootstrap* boot);
    // The catalogue of what can be sold, which also knows the products withheld for a tax that could not be read.
    static Catalog _sellableCatalog(std::vector<Product> products, const PosBootstrap* boot);
    // (Re)starts the automatic synchronisation with the current auto_sync_minutes; 0 stops it.
    void _startAutoSync();
    bool autoSyncActive() const { return m_autoSync.isActive(); }
    int autoSyncIntervalMs() const { return m_autoSync.interval(); }
    // The automatic synchronisation's work, run by its timer.
    QCoro::Task<void> autoSyncTick();
    QCoro::Task<void> syncNow(bool full = false);
    QCoro::Task<void> refreshStock(std::vector<int64_t> productIds);
    // The same, started without waiting and counted among this controller's tasks: a sale asks for it and goes on.
    void startStockRefresh(std::vector<int64_t> productIds);
    QCoro::Task<void> backToConfigs();
    QCoro::Task<void> forgetPointOfSale();
    QCoro::Task<void> flushOrders();
    // The journal counters, and the rows set aside since the last call published for the cashier (and logged).
    QCoro::Task<void> refreshCounts();
    QCoro::Task<void> flushDeletedLines();
    QCoro::Task<void> logDeletedLines(std::vector<Json> entries);
    QCoro::Task<QList<Partner>> searchPartners(QString query);
    // uuid: the record's own, given once by the form and sent again with every try of it, so that a try whose answer
    // was lost and a later one make one record.
    QCoro::Task<Partner> createPartner(Json values, QString uuid);
    QCoro::Task<Product> createProduct(Json values, QString uuid);
    // The module client; raises NETWORK "offline" (unreachable) without one or while offline.
    std::shared_ptr<CorvelApi> _requireOnline() const;
    AppState clearNotice();
    AppState clearError();
    // Clears the error when it is damage to the database, once what lay on the damaged pages has been made anew or
    // the cashier has answered its offer; any other error stays. The counts are taken again, and what the damaged
    // pages took is told.
    AppState clearDamage();
    // The cashier has been told of the rows set aside.
    AppState clearSetAside();
    // Publishes the rows set aside since the last call (a template read to print a sale), without counting again.
    void tellSetAsideNow();

    // Session, cashier and lock.
    QCoro::Task<void> _afterConfig();
    QCoro::Task<void> checkSession();
    // Online, asks the server for a new login number of the open session, for a login whose receipt numbers are
    // used up; false when there is no server to ask or it gave the same number.
    QCoro::Task<bool> renewLoginNumber();
    QCoro::Task<void> _cacheSession(SessionInfo session);
    QCoro::Task<void> openSession(QString notes, double openingCash);
    QCoro::Task<Json> closingData();
    // The open session's sales the server refused ("conflict" in the journal), oldest first: in the drawer, but in
    // none of the server's figures.
    QCoro::Task<QList<PendingOrder>> refusedSalesOfSession();
    // Closes the session. Done: closed (the application moves to the session screen), by the close's answer or, when
    // that cannot say, by the server's session state; not done: the server's refusal (its failure, or its answer
    // whose "message" says why); maybe: the close may have been made, and the session is asked about again at the
    // next beat and at the next sale the server refuses for want of a session.
    QCoro::Task<ServerAct> closeSession(std::optional<double> countedCash, QString notes,
                                        CorvelApi::BankDifferences bankDifferences);
    QCoro::Task<Json> sessionReport(bool details, std::optional<int64_t> sessionId = std::nullopt);
    // type: "in" or "out". Done: the server holds the move; not done: refused in the module's words, or a move in
    // doubt the server said it does not hold; maybe: it may stand, and it is asked about again (settleCashMove) before
    // any other move goes. An earlier move in doubt is settled first, and while it stays in doubt it is the outcome.
    QCoro::Task<CashMoveOutcome> cashMove(QString type, QString reason, double amount);
    // Asks the server about the point of sale's cash move left in doubt; none when there is none.
    QCoro::Task<std::optional<CashMoveOutcome>> settleCashMove();
    // None when the PIN was accepted (the employee is the cashier then); otherwise why not.
    QCoro::Task<std::optional<PinRefusal>> employeeLogin(EmployeeInfo employee, QString pin, bool unlockOnly = false);
    // Checks another employee's PIN (manager validation) without changing the cashier, the phase or the activity.
    QCoro::Task<std::optional<PinRefusal>> verifyEmployeePin(EmployeeInfo employee, QString pin);
    bool unlockWithSecret(const QString& text);
    QCoro::Task<void> switchCashier();
    void _startLockTimer();
    // The lock timer's work, run every 30 s.
    void lockTick();
    void lock();
    // While a card payment is with the terminal or approved and not yet recorded, the till neither locks nor changes
    // cashier: the approved payment must end in a sale, never be thrown away. The hold lasts while a returned token
    // lives.
    std::shared_ptr<const void> holdForPayment();
    bool paymentHeld() const { return !m_paymentHold.expired(); }
    QDateTime touch();
    QDateTime lastActivity() const { return m_lastActivity; }
    QString _loginKey(int64_t sessionId) const;
    QString _pinKey(int64_t employeeId) const;
    // Damage to the database met by work nobody waits for (a flush, a beat, a synchronisation): published as the
    // error once, so that the workstation offers its backup as a start would, and logged once for each text met
    // (every beat meets it again). False, and nothing done, for any other failure.
    bool tellDamage(const std::exception_ptr& failure, const QString& where);
    // The same for damage a sale met: published each time, even when the cashier declined the backup before, for a
    // sale refused may hold a card payment the terminal approved, which the backup's restore carries with its cart.
    bool tellSaleDamage(const std::exception_ptr& failure);

signals:
    void stateChanged(const corvel::AppState& previous, const corvel::AppState& next);
    // The automatic synchronisation's work ended.
    void autoSyncFinished();

private:
    // Starts work without waiting for it; an error that escapes is logged as "Unhandled error", except damage to
    // the database, which is told (see tellDamage).
    void startTask(QCoro::Task<void> task, const QString& label);
    QCoro::Task<void> tracked(QCoro::Task<void> task, QString label);
    void publish(const AppState::Changes& changes);
    void publishState(AppState next);
    std::shared_ptr<OdooRpcClient> _client(const QString& address);
    QCoro::Task<void> connectSteps(QString address, QString database, QString login, QString secret, QString authMethod,
                                   bool remember, std::optional<int64_t> autoSelectConfig);
    void _startHeartbeat();
    // Keeps the saved server and credentials (those of the state, and secret) as this workstation's link while it
    // works without the server, or could not open its point of sale: the heartbeat signs in with them once the
    // server answers, and the journal's unsent sales go then.
    void keepLink(const QString& secret);
    // A sign-in that met no server while this workstation cannot work on its saved point of sale: the secret typed
    // for the saved connection is kept as the link, so that the unsent sales go, and the sign-in goes on, as soon as
    // the server answers. Another server, database or login, or a secret the saved check refuses, keeps nothing.
    QCoro::Task<void> keepSavedLink(QString address, QString database, QString login, QString secret);
    // The sign-in that the server's absence stopped at the connection screen, taken up again once a beat reached
    // the server with the kept link; once per link.
    QCoro::Task<void> resumeSignIn(OdooCredentials credentials);
    // Logs how many of the saved point of sale's sales wait, and for what, when any do.
    QCoro::Task<void> tellUnsentWaiting(QString waitingFor);
    void replaceClient(std::shared_ptr<OdooRpcClient> client);
    // The module client the journal sends with; none takes it back.
    void attachJournalClient(const std::shared_ptr<CorvelApi>& api);
    QCoro::Task<int64_t> flushJournal(int64_t configId);
    void subscribeJournal();

    QCoro::Task<std::optional<int64_t>> savedConfigId();
    // The saved point of sale as offline work would take it, in one read; raises only what reading the saved
    // configuration's id raises. A damaged file met on the way is kept apart from the problem: the start offers its
    // backup, the connection screen's question passes over it.
    struct OfflineReading {
        OfflineData data;
        std::exception_ptr damage;
        // Raises the damage met; else the problem, none when offline work is open or nothing is saved.
        std::optional<QString> problemOrDamage() const;
    };
    QCoro::Task<OfflineReading> readOffline();
    QCoro::Task<void> storeValue(QString key, QString value);
    QCoro::Task<void> storeSecret(QString key, QString value);
    DeletedLinesQueue& deletedLines();

    // Point of sale.
    QCoro::Task<void> syncSelected(int64_t configId);
    // Empties the cache tables found damaged (see SqliteStore::checkCacheTables); true when one was.
    QCoro::Task<bool> emptyDamagedCaches(int64_t configId);
    // Raises the damage met along the journal's newest rows (see SqliteStore::checkJournal), the first time only, so
    // that the start stops with the offer of a backup and a cashier who declines it can still reach the sale screen;
    // another failure of the check is only logged: the sale that meets it says so.
    QCoro::Task<void> checkJournal(int64_t configId);
    // A cache table was emptied, whichever read met its damage: online, the unsent sales are sent and the point of
    // sale is synchronised whole at once; offline, the mark the store keeps waits for the server.
    void cacheTableEmptied(int64_t configId);
    // The whole synchronisation an emptied cache table owes (SyncService::refillOwed), after any busy operation
    // and running automatic synchronisation; one at a time.
    QCoro::Task<void> refillEmptied(int64_t configId);
    // Sends the unsent sales before a pull; a failure is only logged, the flush after the pull tries again.
    QCoro::Task<void> sendUnsentFirst(int64_t configId);
    QCoro::Task<void> afterSyncFailure(int64_t configId, std::exception_ptr failure);
    QCoro::Task<void> syncProductsAndStock(std::shared_ptr<CorvelApi> api, int64_t configId);
    // Waits for a running automatic synchronisation: two runs on one store would mix their marks.
    QCoro::Task<void> autoSyncIdle();
    QCoro::Task<Catalog> rebuildCatalog(int64_t configId);
    // Session and cashier.
    QCoro::Task<std::optional<QString>> _offlinePinCheck(EmployeeInfo employee, QString pin);
    // The server's word on a PIN; not reached when it could not be asked (the caller then checks offline).
    struct ServerPinAnswer {
        bool reached = false;
        std::optional<PinRefusal> refusal;
    };
    QCoro::Task<ServerPinAnswer> serverPinCheck(int64_t configId, EmployeeInfo employee, QString pin);
    // The bootstrap's "session" entry (a session map, or false for none) kept for the next start.
    QCoro::Task<void> cacheSessionEntry(Json entry);
    // Offline, when the session's stored login number is missing or cannot be read: the one this workstation's
    // journal holds for the session, the stored value set aside and told; none without such a trace.
    QCoro::Task<std::optional<int64_t>> loginNumberOfJournal(int64_t configId, int64_t sessionId,
                                                             std::optional<QString> stored);
    std::optional<int64_t> employeeId() const;
    int64_t requireConfigId() const;
    // A failed operation that set busy: busy cleared, the failure shown, offline when the server was unreachable;
    // then the failure is raised again.
    [[noreturn]] void failBusyOperation(const std::exception_ptr& failure);
    int64_t requireSessionId() const;
    void tellSetAside(int64_t configId);
    // While a damaged page may have taken a card payment the terminal approved for the point of sale (see
    // LostOwed), asks the server once a run, when it answers, for the approved payments no order holds, and hands
    // those no sale of the journal holds to the sale controller to be taken back.
    QCoro::Task<void> takeBackLostCardPayments(int64_t configId);
    // Asks the server, once a run when it answers, about each sale a damaged page took that may not have reached it,
    // by its reference: those it holds are settled, no longer owed; the others stay told as lost, never sent.
    QCoro::Task<void> askAboutLostSales(int64_t configId);
    // Whether the session is closed on the server, asked by its id after a close whose answer could not say.
    QCoro::Task<ServerAct> closedOnServer(std::shared_ptr<CorvelApi> api, int64_t cfg, int64_t sessionId,
                                          std::optional<AppException> failure);
    // The server may have closed the session this workstation sells in (a close whose answer was lost, a sale
    // refused for want of a session): asked while selling, at each beat until the server answers, and at once when
    // askNow.
    void sessionDoubted(bool askNow);
    QCoro::Task<void> checkDoubtedSession();

    AppServices& m_services;
    AppContext& m_context;
    AppState m_state;

    std::shared_ptr<OdooRpcClient> m_client;
    std::shared_ptr<CorvelApi> m_api;
    std::optional<OdooCredentials> m_credentials;
    // Moves with every change of connection, so a beat that outlived its connection drops its outcome.
    uint64_t m_link = 0;
    // Set when the server refused the saved credentials: beats stop signing in (a server locks an account that
    // keeps failing) until the next successful connection.
    bool m_credentialsRefused = false;
    bool m_reloginNoticeShown = false;
    // The link whose beat took up the stopped sign-in (resumeSignIn), so that it is taken up once.
    std::optional<uint64_t> m_signInResumedFor;
    // The point of sale whose unsent sales were read through once since it was opened.
    std::optional<int64_t> m_journalCheckedFor;
    // The points of sale whose lost card payments the server answered for this run, and whether it is being asked.
    std::set<int64_t> m_lostCardsAsked;
    bool m_lostCardsAsking = false;
    std::set<int64_t> m_lostSalesAsked;
    bool m_lostSalesAsking = false;
    bool m_disposed = false;
    // Shared with the tasks, which count themselves out even when they end after the controller.
    std::shared_ptr<int> m_running = std::make_shared<int>(0);

    QTimer m_heartbeat;
    QTimer m_autoSync;
    bool m_autoSyncRunning = false;
    // Damage met by background work: published once, and each text logged (one for each statement that meets it).
    bool m_damagePublished = false;
    std::set<QString> m_damageLogged;
    // flushOrders runs under way; the last to end pulls what an emptied cache table owes.
    int m_flushesRunning = 0;
    bool m_refilling = false;
    bool m_sessionInDoubt = false;
    bool m_sessionChecking = false;
    QTimer m_lockTimer;
    QMetaObject::Connection m_journalSubscription;
    QMetaObject::Connection m_sessionRefusals;
    QDateTime m_lastActivity;
    std::weak_ptr<const void> m_paymentHold;
    std::unique_ptr<DeletedLinesQueue> m_deletedLines;
    AliveToken m_alive;
};

}  // namespace corvel

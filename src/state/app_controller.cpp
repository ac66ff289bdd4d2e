#include "state/app_controller.h"

#include <qcoro/qcorofuture.h>

#include <QUrl>
#include <set>

#include "core/app_exception.h"
#include "core/db_error.h"
#include "core/format_error.h"
#include "core/json_read.h"
#include "core/json_type_error.h"
#include "core/pin_cache.h"
#include "core/spawn.h"
#include "data/models/pos_bootstrap.h"
#include "data/orders/order_service.h"
#include "data/rpc/odoo_rpc_client.h"
#include "data/rpc/server_answer.h"
#include "data/store/local_store.h"
#include "data/store/sqlite_store.h"
#include "state/app_context.h"
#include "state/app_controller_support.h"
#include "state/app_services.h"
#include "state/settings_controller.h"

namespace corvel {

using namespace app_controller_support;

namespace {

// How a failure is named in the log: its code, or the kind of error.
QString failureName(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppException& e) {
        return e.code();
    } catch (const JsonTypeError&) {
        return QStringLiteral("JsonTypeError");
    } catch (const DbError&) {
        return QStringLiteral("DbError");
    } catch (const FormatError&) {
        return QStringLiteral("FormatError");
    } catch (...) {
        return QStringLiteral("Error");
    }
}

bool desktopEnabled(const Json& config) {
    const auto found = config.find("desktop_enabled");
    return found != config.end() && found->is_boolean() && found->get<bool>();
}

// One question to a server through a client of its own, closed whatever the answer.
template <typename T, typename Ask>
QCoro::Task<T> askOnce(std::shared_ptr<OdooRpcClient> client, Ask ask) {
    std::exception_ptr failure;
    std::optional<T> answer;
    try {
        answer = co_await ask(*client);
    } catch (...) {
        failure = std::current_exception();
    }
    client->close();
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return std::move(*answer);
}

}  // namespace

AppController::AppController(AppServices& services, AppContext& context)
    : m_services(services), m_context(context), m_lastActivity(services.clock().nowUtc()) {
    m_heartbeat.setInterval(kHeartbeatMs);
    QObject::connect(&m_heartbeat, &QTimer::timeout, this, [this] { startTask(beat(), QStringLiteral("heartbeat")); });
    m_lockTimer.setInterval(kLockTickMs);
    QObject::connect(&m_lockTimer, &QTimer::timeout, this, [this] { lockTick(); });
    QObject::connect(&m_autoSync, &QTimer::timeout, this,
                     [this] { startTask(autoSyncTick(), QStringLiteral("automatic synchronization")); });
    // Queued: the store's worker announces it, and no handler may run inside a read of the store.
    QObject::connect(
        &services.store().setAside().events(), &CacheEvents::tableEmptied, this,
        [this](qint64 configId, const QString&) { cacheTableEmptied(configId); }, Qt::QueuedConnection);
}

AppController::~AppController() {
    dispose();
}

QMetaObject::Connection AppController::listen(QObject* context, Listener listener, bool callNow) {
    if (callNow) {
        listener(nullptr, m_state);
    }
    return QObject::connect(this, &AppController::stateChanged, context,
                            [listener](const AppState& previous, const AppState& next) { listener(&previous, next); });
}

void AppController::publish(const AppState::Changes& changes) {
    publishState(m_state.copyWith(changes));
}

void AppController::publishState(AppState next) {
    const AppState previous = std::exchange(m_state, std::move(next));
    emit stateChanged(previous, m_state);
}

void AppController::startTask(QCoro::Task<void> task, const QString& label) {
    ++*m_running;
    spawn(tracked(std::move(task), label), label, m_services.logger());
}

QCoro::Task<void> AppController::tracked(QCoro::Task<void> task, QString label) {
    struct Finished {
        std::shared_ptr<int> running;
        ~Finished() { --*running; }
    } finished{m_running};
    const AliveToken::Watch alive = m_alive.watch();
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    // Retried at every beat, a damaged page would fail unseen forever: the cashier is offered the backup instead.
    if (!failure || (alive && !m_disposed && tellDamage(failure, label))) {
        co_return;
    }
    std::rethrow_exception(failure);
}

bool AppController::tellDamage(const std::exception_ptr& failure, const QString& where) {
    if (!DbError::isDamage(failure)) {
        return false;
    }
    const QString text = errorText(failure);
    if (m_damageLogged.insert(text).second) {
        m_services.logger().error(QStringLiteral("Database damaged, met by ") + where, text);
    }
    if (!m_damagePublished) {
        m_damagePublished = true;
        publish({.error = failure});
    }
    return true;
}

bool AppController::tellSaleDamage(const std::exception_ptr& failure) {
    const bool firstTime = !m_damagePublished;
    if (!tellDamage(failure, QStringLiteral("a sale"))) {
        return false;
    }
    if (!firstTime) {
        publish({.error = failure});
    }
    return true;
}

// ---- connection -------------------------------------------------------------------------------------------

QCoro::Task<void> AppController::init() {
    subscribeJournal();
    SecretStore& secrets = m_services.secretStore();
    const QString url = (co_await secrets.read(key(keyUrl))).value_or(QString());
    const QString database = (co_await secrets.read(key(keyDb))).value_or(QString());
    const QString login = (co_await secrets.read(key(keyLogin))).value_or(QString());
    const QString method = (co_await secrets.read(key(keyAuthMethod))).value_or(QStringLiteral("api_key"));
    const bool remember = (co_await secrets.read(key(keyRememberSecret))) == QStringLiteral("1");
    std::optional<QString> secret;
    if (remember) {
        secret = co_await secrets.read(key(keySecret));
    }
    const std::optional<int64_t> savedConfig = co_await savedConfigId();
    // An empty form says why, once: the saved connection could not be read.
    std::optional<QString> notice;
    switch (secrets.takeTrouble()) {
        case SecretStore::Trouble::setAside:
            notice = QStringLiteral("notice.connection_set_aside");
            break;
        case SecretStore::Trouble::unreadable:
            notice = QStringLiteral("notice.connection_unreadable");
            break;
        case SecretStore::Trouble::none:
            break;
    }

    publish({.phase = AppPhase::connect,
             .serverUrl = url,
             .database = database,
             .login = login,
             .authMethod = method,
             .rememberSecret = remember,
             .notice = notice ? FieldChange<QString>(*notice) : FieldChange<QString>()});
    _startLockTimer();

    if (!remember || !secret || url.isEmpty() || database.isEmpty() || login.isEmpty()) {
        if (!url.isEmpty()) {
            co_await tellUnsentWaiting(QStringLiteral("a sign-in: the password is not saved on this workstation"));
        }
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await connect(url, database, login, *secret, method, true, savedConfig);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    const std::optional<AppException> appError = asAppException(failure);
    if (appError && appError->retryable() && savedConfig) {
        // A damaged page met on the way is this workstation's own failure: told as such, with the offer of a backup.
        std::exception_ptr local;
        try {
            const OfflineReading offline = co_await readOffline();
            if (offline.data.present) {
                co_await enterOffline(*savedConfig, *secret);
                co_return;
            }
            // Saved, but not enough to sell with: that is what the cashier needs to know, not the network's state.
            if (const std::optional<QString> problem = offline.problemOrDamage()) {
                failure = std::make_exception_ptr(AppException(*problem));
            }
        } catch (...) {
            local = std::current_exception();
        }
        if (local) {
            failure = local;
        }
        // Whatever closed the offline way, the saved point of sale's journal is owed to the server when it answers.
        if (!m_client) {
            keepLink(*secret);
            co_await tellUnsentWaiting(QStringLiteral("the server: they go, and the sign-in goes on, once it answers"));
        }
    }
    if (!asAppException(failure)) {
        m_services.logger().error(QStringLiteral("Automatic connection failed"), errorText(failure));
    }
    publish({.phase = AppPhase::connect, .error = failure});
}

std::shared_ptr<OdooRpcClient> AppController::_client(const QString& address) {
    const ServerUrlCheck check = m_services.domainPolicy().check(address);
    if (!check.ok()) {
        throw AppException(ErrorCode::invalidUrl, check.error().value_or(QString()));
    }
    return std::make_shared<OdooRpcClient>(QUrl(*check.uri()), m_services.domainPolicy(), m_services.logger(),
                                           m_services.rpcOptions());
}

void AppController::replaceClient(std::shared_ptr<OdooRpcClient> client) {
    if (m_client && m_client != client) {
        m_client->close();
    }
    m_client = std::move(client);
}

QCoro::Task<void> AppController::connect(QString address, QString database, QString login, QString secret,
                                         QString authMethod, bool remember, std::optional<int64_t> autoSelectConfig) {
    publish({.busy = true, .error = std::nullopt});
    const uint64_t link = m_link;
    std::exception_ptr failure;
    try {
        co_await connectSteps(std::move(address), database.trimmed(), login.trimmed(), std::move(secret),
                              std::move(authMethod), remember, autoSelectConfig);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Whatever failed, the screen must be usable again.
        publish({.busy = false, .error = failure});
        // The server took the credentials before the failure (this workstation's own files, as often as not): the
        // unsent sales owe it nothing of what failed, and go at once.
        if (m_link != link && m_state.online()) {
            startTask(flushOrders(), QStringLiteral("flushOrders"));
        }
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> AppController::connectSteps(QString address, QString database, QString login, QString secret,
                                              QString authMethod, bool remember,
                                              std::optional<int64_t> autoSelectConfig) {
    std::shared_ptr<OdooRpcClient> client = _client(address);
    const QUrl url = client->baseUrl();
    OdooCredentials credentials(url, database, login, secret);

    CorvelConnection connection;
    std::exception_ptr refused;
    try {
        connection = co_await m_services.connectModule(client, credentials);
    } catch (...) {
        refused = std::current_exception();
    }
    if (refused) {
        client->close();
        std::rethrow_exception(refused);
    }

    replaceClient(client);
    m_api = connection.api;
    m_credentials = credentials;
    m_credentialsRefused = false;
    ++m_link;
    attachJournalClient(m_api);
    // From here the link is kept, whatever fails next: the heartbeat goes on, and each beat sends the journal.
    publish({.online = true});
    _startHeartbeat();

    const QString uri = url.toString();
    SecretStore& secrets = m_services.secretStore();
    co_await secrets.write(key(keyUrl), uri);
    co_await secrets.write(key(keyDb), database);
    co_await secrets.write(key(keyLogin), login);
    co_await secrets.write(key(keyAuthMethod), authMethod);
    // Chosen before the wait: GCC 12 destroys twice a temporary made by a conditional inside a co_await.
    const QString rememberText = remember ? QStringLiteral("1") : QStringLiteral("0");
    co_await secrets.write(key(keyRememberSecret), rememberText);
    if (remember) {
        co_await secrets.write(key(keySecret), secret);
    } else {
        co_await secrets.remove(key(keySecret));
    }

    m_services.logger().info(QStringLiteral("Connected to ") + url.host() + QStringLiteral(" db=") + database +
                             QStringLiteral(" uid=") + QString::number(connection.uid));
    co_await storeValue(key(keyOfflineAuth), PinCache::hash(_offlineAuthMaterial(database, login, secret)));

    const QString binding = co_await posBinding();
    auto api = m_api;
    const std::vector<Json> configs = _boundConfigs(co_await api->listConfigs(), binding);
    if (!binding.isEmpty() && configs.empty()) {
        throw AppException(ErrorCode::posNotFound, binding);
    }
    if (!binding.isEmpty()) {
        autoSelectConfig = idOf(configs.front());
    }

    publish({.phase = AppPhase::selectConfig,
             .online = true,
             .busy = false,
             .serverUrl = uri,
             .database = database,
             .login = login,
             .authMethod = authMethod,
             .rememberSecret = remember,
             .serverInfo = connection.serverInfo,
             .configs = configs});
    _startHeartbeat();

    std::vector<int64_t> enabled;
    for (const Json& config : configs) {
        if (desktopEnabled(config) && idOf(config)) {
            enabled.push_back(*idOf(config));
        }
    }
    if (autoSelectConfig && std::find(enabled.begin(), enabled.end(), *autoSelectConfig) != enabled.end()) {
        co_await selectConfig(*autoSelectConfig);
    } else if (enabled.size() == 1) {
        co_await selectConfig(enabled.front());
    }
}

std::vector<Json> AppController::_boundConfigs(const std::vector<Json>& configs, const QString& binding) {
    if (binding.isEmpty()) {
        return configs;
    }
    const std::optional<int64_t> boundId = wholeNumber(binding);
    const QString boundName = binding.toLower();
    std::vector<Json> kept;
    for (const Json& config : configs) {
        const std::optional<int64_t> id = idOf(config);
        // Odoo's false is an empty name, never the text "false".
        const QString name = JsonRead::qtext(config, "name");
        if ((boundId && id == boundId) || name.trimmed().toLower() == boundName) {
            kept.push_back(config);
        }
    }
    return kept;
}

bool AppController::_serverUnreachable(const std::exception_ptr& error) {
    const std::optional<AppException> appError = asAppException(error);
    // Any other error is this workstation's own (its database, a stored value): the server answered, and working
    // offline would only leave the unsent sales unsent.
    if (!appError) {
        return false;
    }
    static const QStringList unreachable = {key(ErrorCode::network), key(ErrorCode::timeout),
                                            key(ErrorCode::certificate), key(ErrorCode::notOdoo),
                                            key(ErrorCode::serverError)};
    return appError->retryable() || unreachable.contains(appError->code());
}

QString AppController::_offlineAuthMaterial(const QString& database, const QString& login, const QString& secret) {
    return database.trimmed() + QLatin1Char('\n') + login.trimmed().toLower() + QLatin1Char('\n') + secret;
}

QCoro::Task<void> AppController::login(QString address, QString database, QString login, QString secret,
                                       QString authMethod, bool remember) {
    std::exception_ptr failure;
    try {
        co_await connect(address, database, login, secret, authMethod, remember);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!_serverUnreachable(failure)) {
        if (!asAppException(failure)) {
            m_services.logger().error(
                QStringLiteral("Login failed on a local error (") + failureName(failure) + QStringLiteral(")"),
                errorText(failure));
        }
        std::rethrow_exception(failure);
    }
    std::exception_ptr offline;
    try {
        const OfflineReading saved = co_await readOffline();
        if (!saved.data.present) {
            co_await keepSavedLink(address, database, login, secret);
            if (const std::optional<QString> problem = saved.problemOrDamage()) {
                throw AppException(*problem);
            }
            std::rethrow_exception(failure);
        }
        m_services.logger().info(QStringLiteral("Server unreachable at login (") + failureName(failure) +
                                 QStringLiteral("): offline login"));
        publish({.busy = false, .error = std::nullopt});
        co_await loginOffline(database, login, secret);
    } catch (...) {
        offline = std::current_exception();
    }
    if (offline) {
        // Published as well as thrown: a damaged page met here is offered its backup like any other.
        if (!asAppException(offline)) {
            m_services.logger().error(
                QStringLiteral("Offline login failed on a local error (") + failureName(offline) + QStringLiteral(")"),
                errorText(offline));
            publish({.phase = AppPhase::connect, .error = offline});
        }
        std::rethrow_exception(offline);
    }
    if (remember) {
        co_await m_services.secretStore().write(key(keyRememberSecret), QStringLiteral("1"));
        co_await m_services.secretStore().write(key(keySecret), secret);
    }
}

QCoro::Task<void> AppController::keepSavedLink(QString address, QString database, QString login, QString secret) {
    if (m_client) {
        co_return;
    }
    const AliveToken::Watch alive = m_alive.watch();
    SecretStore& secrets = m_services.secretStore();
    const QString savedUrl = (co_await secrets.read(key(keyUrl))).value_or(QString());
    const QString savedDatabase = (co_await secrets.read(key(keyDb))).value_or(QString());
    const QString savedLogin = (co_await secrets.read(key(keyLogin))).value_or(QString());
    if (!alive) {
        co_return;
    }
    const ServerUrlCheck check = m_services.domainPolicy().check(address);
    // The unsent sales belong to the saved connection's server: another one is never sent them.
    if (!check.ok() || savedUrl.isEmpty() || QUrl(*check.uri()) != QUrl(savedUrl) ||
        database.trimmed() != savedDatabase || login.trimmed().compare(savedLogin, Qt::CaseInsensitive) != 0) {
        co_return;
    }
    std::optional<QString> stored;
    try {
        stored = co_await m_services.store().getValue(key(keyOfflineAuth));
    } catch (...) {
        // Lost with the page it lay on: the server alone judges the secret.
    }
    if (!alive || m_client) {
        co_return;
    }
    if (stored) {
        bool accepted = true;
        try {
            accepted = PinCache::verify(_offlineAuthMaterial(savedDatabase, savedLogin, secret), *stored);
        } catch (const std::exception&) {
            // A damaged hash proves nothing either way.
        }
        if (!accepted) {
            co_return;
        }
    }
    publish({.serverUrl = savedUrl, .database = savedDatabase, .login = savedLogin});
    keepLink(secret);
    co_await tellUnsentWaiting(QStringLiteral("the server: they go, and the sign-in goes on, once it answers"));
}

QCoro::Task<void> AppController::tellUnsentWaiting(QString waitingFor) {
    const AliveToken::Watch alive = m_alive.watch();
    std::optional<int64_t> saved;
    int64_t unsent = 0;
    std::exception_ptr failure;
    try {
        saved = co_await savedConfigId();
        if (saved && alive) {
            unsent = co_await m_services.store().countUnsynced(*saved);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive || !saved) {
        co_return;
    }
    if (failure) {
        m_services.logger().warning(QStringLiteral("Unsent sales of POS ") + QString::number(*saved) +
                                    QStringLiteral(" could not be counted; they wait for ") + waitingFor +
                                    QStringLiteral(": ") + errorText(failure));
    } else if (unsent > 0) {
        m_services.logger().warning(QString::number(unsent) + QStringLiteral(" unsent sales of POS ") +
                                    QString::number(*saved) + QStringLiteral(" wait for ") + waitingFor);
    }
}

QCoro::Task<void> AppController::resumeSignIn(OdooCredentials credentials) {
    const AliveToken::Watch alive = m_alive.watch();
    // The unsent sales go before the new connection is made: made while they travel, it would close the link they
    // travel on, and they would be sent again.
    if (!m_state.online()) {
        m_services.logger().info(QStringLiteral("Server reachable again"));
        publish({.online = true});
    }
    co_await flushOrders();
    if (!alive) {
        co_return;
    }
    const std::optional<int64_t> saved = co_await savedConfigId();
    if (!alive || m_disposed || m_state.phase() != AppPhase::connect || m_state.busy()) {
        co_return;
    }
    m_services.logger().info(QStringLiteral("Server reachable again: the sign-in goes on"));
    try {
        co_await connect(credentials.url().toString(), credentials.db(), credentials.login(), credentials.secret(),
                         m_state.authMethod(), m_state.rememberSecret(), saved);
    } catch (...) {
        // Published for the connection screen by connect itself; the unsent sales went with the beat.
    }
}

QCoro::Task<void> AppController::loginOffline(QString database, QString login, QString secret) {
    const std::optional<int64_t> saved = co_await savedConfigId();
    std::optional<PosBootstrap> boot;
    if (saved) {
        boot = co_await usableBootstrap(*saved);
    }
    if (!boot) {
        throw AppException(ErrorCode::offlineNoCache);
    }
    const QString binding = co_await posBinding();
    if (!binding.isEmpty()) {
        const bool idMatches = wholeNumber(binding) == std::optional<int64_t>(boot->config().id());
        const bool nameMatches = boot->config().name().trimmed().toLower() == binding.toLower();
        if (!idMatches && !nameMatches) {
            throw AppException(ErrorCode::posNotFound, binding);
        }
    }
    const std::optional<QString> stored = co_await m_services.store().getValue(key(keyOfflineAuth));
    bool accepted = false;
    if (stored) {
        try {
            accepted = PinCache::verify(_offlineAuthMaterial(database, login, secret), *stored);
        } catch (const std::exception& e) {
            // A damaged hash cannot prove anything: refused, but not as a wrong secret, which the cashier would
            // only type again.
            m_services.logger().warning(QStringLiteral("Offline login hash unreadable: ") + errorText(e));
            throw AppException(ErrorCode::offlineCheckUnreadable);
        }
    }
    if (!accepted) {
        throw AppException(ErrorCode::offlineBadCredentials);
    }
    // The check ignores case, the server does not: the reconnection signs in with the login as the server took it
    // at the last successful connection, which the hash was made from, not as typed here.
    const QString known = (co_await m_services.secretStore().read(key(keyLogin))).value_or(QString()).trimmed();
    const bool sameLogin = known.compare(login.trimmed(), Qt::CaseInsensitive) == 0;
    m_services.logger().info(QStringLiteral("Offline login"));
    publish({.database = database.trimmed(), .login = !known.isEmpty() && sameLogin ? known : login.trimmed()});
    co_await enterOffline(*saved, secret);
}

QCoro::Task<void> AppController::workOffline() {
    std::exception_ptr failure;
    try {
        const std::optional<int64_t> saved = co_await savedConfigId();
        if (!saved) {
            throw AppException(ErrorCode::offlineNoCache);
        }
        std::optional<QString> secret;
        if ((co_await m_services.secretStore().read(key(keyRememberSecret))) == QStringLiteral("1")) {
            secret = co_await m_services.secretStore().read(key(keySecret));
        }
        if (!secret) {
            throw AppException(ErrorCode::offlinePasswordRequired);
        }
        co_await enterOffline(*saved, *secret);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!asAppException(failure)) {
            m_services.logger().error(QStringLiteral("Offline work failed on a local error"), errorText(failure));
        }
        publish({.error = failure});
    }
}

QCoro::Task<void> AppController::enterOffline(int64_t configId, QString secret) {
    // Before anything of this workstation's own is read: what it cannot read closes offline work, never the way
    // back to the server.
    keepLink(secret);
    std::exception_ptr closed;
    try {
        if (!(co_await usableBootstrap(configId))) {
            throw AppException(ErrorCode::offlineNoCache);
        }
        // The journal has no other copy: its damage is offered a backup before a sale meets it.
        co_await checkJournal(configId);
    } catch (...) {
        closed = std::current_exception();
    }
    if (closed) {
        m_services.logger().warning(QStringLiteral("Offline work closed: ") + errorText(closed));
        publish({.phase = AppPhase::connect, .error = closed});
        co_return;
    }
    // Offline, a damaged cache table is emptied and told; the server fills it again once it answers.
    co_await emptyDamagedCaches(configId);
    co_await _loadLocal(configId);
    const bool offlineSales = m_state.boot() && m_state.boot()->config().offlineSales();
    publish({.online = false,
             .error = std::nullopt,
             .notice = noticeKey(offlineSales ? "notice.offline_start" : "notice.offline_start_no_sales")});
    _startHeartbeat();
    co_await _afterConfig();
}

QCoro::Task<bool> AppController::hasOfflineData() {
    co_return (co_await readOffline()).data.present;
}

QCoro::Task<std::optional<QString>> AppController::offlineProblem() {
    co_return (co_await readOffline()).problemOrDamage();
}

QCoro::Task<AppController::OfflineData> AppController::offlineData() {
    // A damaged file met is left out: the start's own error says so, with the offer of a backup.
    try {
        co_return (co_await readOffline()).data;
    } catch (const AppException& error) {
        co_return OfflineData{.present = false, .problem = error.code()};
    } catch (const std::exception&) {
        co_return OfflineData();
    }
}

QCoro::Task<AppController::OfflineReading> AppController::readOffline() {
    const AliveToken::Watch alive = m_alive.watch();
    OfflineReading reading;
    const std::optional<int64_t> saved = co_await savedConfigId();
    if (!saved || !alive) {
        co_return reading;
    }
    try {
        reading.data.present = (co_await usableBootstrap(*saved)).has_value();
    } catch (const AppException& error) {
        reading.data.problem = error.code();
    } catch (const std::exception&) {
        reading.damage = std::current_exception();
    }
    co_return reading;
}

std::optional<QString> AppController::OfflineReading::problemOrDamage() const {
    if (damage) {
        std::rethrow_exception(damage);
    }
    return data.problem;
}

QCoro::Task<std::optional<PosBootstrap>> AppController::usableBootstrap(int64_t configId) {
    // Nothing of the controller is touched after the read: the connection screen asks while it may be going.
    std::optional<PosBootstrap> boot;
    try {
        boot = co_await m_services.syncService().cachedBootstrap(configId);
    } catch (const AppException&) {
        throw;
    } catch (const DbError& error) {
        // A damaged page is the file's, not the saved point of sale's: told as such, with the offer of a backup.
        if (error.isDamage()) {
            throw;
        }
        throw AppException(ErrorCode::configUnreadable, errorText(error));
    } catch (const std::exception& error) {
        throw AppException(ErrorCode::configUnreadable, errorText(error));
    }
    if (boot) {
        if (const std::optional<QString> code = boot->unusableCode()) {
            throw AppException(*code);
        }
    }
    co_return boot;
}

QCoro::Task<QString> AppController::posBinding() {
    co_return (co_await m_services.secretStore().read(key(keyPosBinding))).value_or(QString()).trimmed();
}

QCoro::Task<void> AppController::setPosBinding(QString binding) {
    const QString text = binding.trimmed();
    if (text.isEmpty()) {
        co_await m_services.secretStore().remove(key(keyPosBinding));
    } else {
        co_await m_services.secretStore().write(key(keyPosBinding), text);
    }
}

QCoro::Task<Json> AppController::testConnection(QString address) {
    // Awaited here, so that a refused address fails the task rather than the call.
    co_return co_await askOnce<Json>(_client(address), [](OdooRpcClient& client) { return client.version(); });
}

QCoro::Task<QStringList> AppController::listDatabases(QString address) {
    co_return co_await askOnce<QStringList>(_client(address),
                                            [](OdooRpcClient& client) { return client.listDatabases(); });
}

void AppController::_startHeartbeat() {
    m_heartbeat.start();
}

void AppController::keepLink(const QString& secret) {
    const ServerUrlCheck check = m_services.domainPolicy().check(m_state.serverUrl());
    if (!check.ok()) {
        return;
    }
    replaceClient(_client(*check.uri()));
    if (secret.isEmpty()) {
        m_credentials.reset();
    } else {
        m_credentials.emplace(QUrl(*check.uri()), m_state.database(), m_state.login(), secret);
    }
    ++m_link;
    _startHeartbeat();
}

QCoro::Task<void> AppController::beat() {
    if (!m_client) {
        co_return;
    }
    const uint64_t link = m_link;
    const std::shared_ptr<OdooRpcClient> client = m_client;
    if (!m_credentials) {
        // Without a secret the workstation cannot sign in again by itself: it only tells the user, once.
        try {
            co_await client->version();
        } catch (...) {
            co_return;
        }
        if (link == m_link && !m_reloginNoticeShown) {
            m_reloginNoticeShown = true;
            publish({.notice = noticeKey("notice.online_relogin")});
        }
        co_return;
    }
    if (m_credentialsRefused) {
        co_return;
    }
    const OdooCredentials credentials = *m_credentials;
    std::shared_ptr<CorvelApi> api = m_api;
    std::exception_ptr failure;
    std::optional<CorvelConnection> connection;
    try {
        if (api) {
            co_await api->getServerInfo();
        } else {
            connection = co_await m_services.connectModule(client, credentials);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (link != m_link) {
        co_return;  // the connection changed meanwhile: this outcome is about the old one
    }
    if (!failure) {
        if (connection) {
            m_api = connection->api;
            attachJournalClient(m_api);
            publish({.serverInfo = connection->serverInfo});
        }
        // A sign-in the server's absence stopped (the till could not work on its saved point of sale) goes on with
        // the link it kept, as it would have had the server answered then; it sends the unsent sales first.
        if (m_state.phase() == AppPhase::connect && !m_state.busy() && m_signInResumedFor != link) {
            m_signInResumedFor = link;
            startTask(resumeSignIn(credentials), QStringLiteral("resumed sign-in"));
            co_return;
        }
        const bool wasOnline = m_state.online();
        _setOnline(true);
        if (m_sessionInDoubt) {
            startTask(checkDoubtedSession(), QStringLiteral("session check"));
        }
        // A sale left waiting while the server answered (its answer could not be read, the journal failed after
        // sending it) goes again at the next beat, not at the next start. Coming online flushes by itself. With no
        // point of sale open nothing counts the saved one's unsent sales: its journal is read each beat. Sales
        // waiting for a session the server told this workstation it has not, wait for one to open.
        const std::optional<SessionInfo>& session = m_state.session();
        const bool noSessionThere =
            configId() && m_state.phase() == AppPhase::session && !(session && session->isOpen());
        if (wasOnline && !noSessionThere && (m_state.pendingCount() > 0 || !configId())) {
            startTask(flushOrders(), QStringLiteral("flushOrders"));
        }
        co_return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const AppException& e) {
        if (e.retryable()) {
            _setOnline(false);
        } else if (e.code() == QLatin1String(ErrorCode::badCredentials)) {
            m_credentialsRefused = true;
            m_services.logger().warning(QStringLiteral("Credentials refused by the server"));
            // The beats stop signing in (a server locks an account that keeps failing): only the cashier can
            // give the password the server now wants, and the unsent sales wait for it.
            publish({.online = false, .error = failure, .notice = noticeKey(kCredentialsRefusedNotice)});
        }
    }
}

QCoro::Task<void> AppController::reconnect(QString secret) {
    const std::shared_ptr<OdooRpcClient> client = m_client;
    if (!client) {
        throw AppException(ErrorCode::network, QStringLiteral("offline"));
    }
    const uint64_t link = m_link;
    OdooCredentials credentials(client->baseUrl(), m_state.database(), m_state.login(), secret);
    const CorvelConnection connection = co_await m_services.connectModule(client, credentials);
    if (link != m_link || m_disposed) {
        co_return;  // logged out, or another connection, meanwhile
    }
    m_api = connection.api;
    m_credentials = credentials;
    m_credentialsRefused = false;
    attachJournalClient(m_api);
    m_services.logger().info(QStringLiteral("Signed in again after a refusal of the saved credentials"));
    if (m_state.rememberSecret()) {
        co_await storeSecret(key(keySecret), secret);
    }
    co_await storeValue(key(keyOfflineAuth),
                        PinCache::hash(_offlineAuthMaterial(m_state.database(), m_state.login(), secret)));
    if (link != m_link || m_disposed) {
        co_return;
    }
    publish({.serverInfo = connection.serverInfo, .error = std::nullopt});
    if (m_state.online()) {
        startTask(flushOrders(), QStringLiteral("flushOrders"));
    } else {
        _setOnline(true);
    }
}

void AppController::_setOnline(bool online) {
    if (m_state.online() == online) {
        return;
    }
    m_services.logger().info(online ? QStringLiteral("Server reachable again")
                                    : QStringLiteral("Server unreachable: offline mode"));
    publish({.online = online});
    if (online) {
        startTask(flushOrders(), QStringLiteral("flushOrders"));
    }
}

QCoro::Task<void> AppController::logout() {
    m_heartbeat.stop();
    m_autoSync.stop();
    co_await m_services.secretStore().remove(key(keySecret));
    co_await m_services.secretStore().write(key(keyRememberSecret), QStringLiteral("0"));
    replaceClient(nullptr);
    m_api.reset();
    m_credentials.reset();
    ++m_link;
    attachJournalClient(nullptr);
    m_services.logger().info(QStringLiteral("Logged out"));
    publishState(AppState().copyWith({.phase = AppPhase::connect,
                                      .online = false,
                                      .busy = false,
                                      .serverUrl = m_state.serverUrl(),
                                      .database = m_state.database(),
                                      .login = m_state.login(),
                                      .authMethod = m_state.authMethod(),
                                      .rememberSecret = false}));
}

void AppController::dispose() {
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    m_heartbeat.stop();
    m_autoSync.stop();
    m_lockTimer.stop();
    QObject::disconnect(m_journalSubscription);
    replaceClient(nullptr);
}

// ---- stored values and the journal -----------------------------------------------------------------------

QCoro::Task<std::optional<int64_t>> AppController::savedConfigId() {
    const std::optional<QString> text = co_await m_services.secretStore().read(key(keyConfigId));
    co_return text ? wholeNumber(*text) : std::nullopt;
}

QCoro::Task<void> AppController::storeValue(QString name, QString value) {
    co_await m_services.store().setValue(std::move(name), std::move(value));
}

QCoro::Task<void> AppController::storeSecret(QString name, QString value) {
    co_await m_services.secretStore().write(std::move(name), std::move(value));
}

void AppController::attachJournalClient(const std::shared_ptr<CorvelApi>& api) {
    m_services.orderService().setApi(api);
}

QCoro::Task<int64_t> AppController::flushJournal(int64_t configId) {
    co_return co_await m_services.orderService().flushPending(configId);
}

void AppController::subscribeJournal() {
    QObject::disconnect(m_journalSubscription);
    QObject::disconnect(m_sessionRefusals);
    m_journalSubscription = QObject::connect(&m_services.orderService(), &OrderService::changes, this, [this] {
        if (!m_disposed) {
            startTask(refreshCounts(), QStringLiteral("refreshCounts"));
        }
    });
    m_sessionRefusals = QObject::connect(&m_services.orderService(), &OrderService::sessionRefused, this,
                                         [this] { sessionDoubted(true); });
}

void AppController::sessionDoubted(bool askNow) {
    if (m_disposed) {
        return;
    }
    m_sessionInDoubt = true;
    if (askNow && !m_sessionChecking) {
        startTask(checkDoubtedSession(), QStringLiteral("session check"));
    }
}

QCoro::Task<void> AppController::checkDoubtedSession() {
    // Only while selling: a locked till, or one on another screen, learns the session on its way back to selling.
    if (m_sessionChecking || !m_sessionInDoubt || m_disposed || m_state.phase() != AppPhase::pos || !m_state.online() ||
        !m_api || !configId()) {
        co_return;
    }
    m_sessionChecking = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_sessionChecking};
    const AliveToken::Watch alive = m_alive.watch();
    const std::shared_ptr<CorvelApi> api = m_api;
    const int64_t cfg = *configId();
    std::optional<SessionInfo> current;
    std::optional<AppException> unread;
    try {
        const Json answer = co_await api->getSessionState(cfg);
        current = ServerAnswer::sessionState(answer, QStringLiteral("get_session_state"));
    } catch (const AppException& e) {
        unread = e;
    }
    if (!alive || m_disposed) {
        co_return;
    }
    // An answer that cannot be read settles nothing: selling goes on, and the session is asked about again.
    if (unread) {
        m_services.logger().warning(QStringLiteral("The session could not be asked about: ") + unread->code());
        if (unread->retryable()) {
            _setOnline(false);
        }
        co_return;
    }
    m_sessionInDoubt = false;
    const std::optional<SessionInfo> known = m_state.session();
    if (current && known && current->id() == known->id() && current->isOpen()) {
        co_return;
    }
    m_services.logger().warning(QStringLiteral("Session ") + (known ? known->name() : QString()) +
                                QStringLiteral(" is no longer open on the server"));
    // The server's session and the phase it gives, as at a start.
    co_await checkSession();
}

}  // namespace corvel

// The application controller's point of sale: the choice, synchronisation, the local data, the journal counters,
// deleted cart lines, customers and products.

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <set>

#include "core/app_exception.h"
#include "core/db_error.h"
#include "data/orders/order_service.h"
#include "data/store/sqlite_store.h"
#include "data/store/store_time.h"
#include "data/sync/sync_service.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_controller_support.h"
#include "state/app_services.h"
#include "state/pos_controller.h"
#include "state/settings_controller.h"

namespace corvel {

using namespace app_controller_support;

namespace {

constexpr int kPartnerSearchLimit = 25;

// A QTimer counts milliseconds in an int: a longer setting runs at the longest interval the timer can hold.
int clampedIntervalMs(int64_t minutes) {
    constexpr int64_t msPerMinute = 60'000;
    return static_cast<int>(std::min<int64_t>(minutes, INT_MAX / msPerMinute) * msPerMinute);
}

QString partnerSearchText(const Partner& partner) {
    const QChar blank(QLatin1Char(' '));
    return Catalog::normalize(partner.name() + blank + partner.phone() + blank + partner.email() + blank +
                              partner.vat());
}

// Raises a controller's "asking" flag for one coroutine's run, and lowers it when the run ends, whichever way, if the
// controller is still there.
class AskingWhileAlive {
public:
    AskingWhileAlive(AliveToken::Watch alive, bool& flag) : m_alive(std::move(alive)), m_flag(flag) { m_flag = true; }
    ~AskingWhileAlive() {
        if (m_alive) {
            m_flag = false;
        }
    }
    AskingWhileAlive(const AskingWhileAlive&) = delete;
    AskingWhileAlive& operator=(const AskingWhileAlive&) = delete;

private:
    AliveToken::Watch m_alive;
    bool& m_flag;
};

}  // namespace

// ---- choice and local data -------------------------------------------------------------------------------

QCoro::Task<void> AppController::selectConfig(int64_t configId) {
    if (!m_api) {
        co_return;
    }
    SyncService& sync = m_services.syncService();
    // A damaged cache table is emptied before the choice below reads what the last synchronisation left: the
    // server fills it again, once the unsent sales are sent, which must not wait behind a whole pull.
    if (co_await emptyDamagedCaches(configId)) {
        co_await sendUnsentFirst(configId);
    }
    // The journal has no other copy: its damage stops the start with the offer of a backup, before a sale meets it.
    std::exception_ptr damage;
    try {
        co_await checkJournal(configId);
    } catch (...) {
        damage = std::current_exception();
    }
    if (damage) {
        co_await afterSyncFailure(configId, damage);
        co_return;
    }
    bool cached = false;
    bool synced = false;
    try {
        // A copy that leaves entries out is fetched again while the server answers.
        const std::optional<PosBootstrap> saved = co_await sync.cachedBootstrap(configId);
        cached = saved && saved->setAside().empty();
        // A copy that lost a table since its last synchronisation is not the server's: it is pulled whole first.
        synced = (co_await sync.lastSuccess(configId)).has_value() && !(co_await sync.refillOwed(configId));
    } catch (...) {
        // An unreadable cached configuration is replaced by the synchronisation below.
        m_services.logger().warning(QStringLiteral("Cached point of sale unreadable, synchronizing it again: ") +
                                    errorText(std::current_exception()));
    }
    if (cached && synced && !m_context.settings().state().syncOnLogin()) {
        // A point of sale that cannot be opened says so on the choice screen, whatever the cause.
        std::exception_ptr openFailure;
        try {
            co_await storeSecret(key(keyConfigId), QString::number(configId));
            co_await _loadLocal(configId);
        } catch (...) {
            openFailure = std::current_exception();
        }
        if (openFailure) {
            co_await afterSyncFailure(configId, openFailure);
            co_return;
        }
        publish({.busy = false, .error = std::nullopt});
        _startAutoSync();
        startTask(flushOrders(), QStringLiteral("flushOrders"));
        co_await _afterConfig();
        co_return;
    }

    publish({.phase = AppPhase::syncing, .busy = true, .syncProgress = std::nullopt, .error = std::nullopt});
    std::exception_ptr failure;
    try {
        co_await syncSelected(configId);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    co_await afterSyncFailure(configId, failure);
}

QCoro::Task<bool> AppController::emptyDamagedCaches(int64_t configId) {
    std::vector<std::string> emptied;
    try {
        emptied = co_await m_services.store().checkCacheTables(configId);
    } catch (...) {
        // Damage that emptying a table does not mend: the reads that follow meet it and say so.
        m_services.logger().error(QStringLiteral("Cache tables unreadable"), errorText(std::current_exception()));
        co_return false;
    }
    for (const std::string& table : emptied) {
        m_services.logger().warning(QStringLiteral("Damaged cache table emptied, to be fetched again: ") +
                                    QString::fromStdString(table));
    }
    co_return !emptied.empty();
}

QCoro::Task<void> AppController::checkJournal(int64_t configId) {
    std::exception_ptr failure;
    try {
        co_await m_services.store().checkJournal(configId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (DbError::isDamage(failure)) {
        if (!m_damagePublished) {
            m_damagePublished = true;
            std::rethrow_exception(failure);
        }
        // Told once already, and the cashier went on past the offer: each sale says why it is refused.
        tellDamage(failure, QStringLiteral("the start"));
        co_return;
    }
    if (failure) {
        m_services.logger().warning(QStringLiteral("The journal could not be checked: ") + errorText(failure));
    }
}

QCoro::Task<void> AppController::sendUnsentFirst(int64_t configId) {
    const AliveToken::Watch alive = m_alive.watch();
    std::exception_ptr failure;
    try {
        const int64_t sent = co_await m_services.orderService().flushPending(configId);
        if (alive && sent > 0) {
            m_services.logger().info(QString::number(sent) + QStringLiteral(" pending sales synchronized"));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // They are sent again after the synchronisation, as always; a damaged page no flush gets past is told.
    if (failure && alive && !tellDamage(failure, QStringLiteral("sending before a synchronization"))) {
        m_services.logger().warning(QStringLiteral("Pending sales not sent before the synchronization: ") +
                                    errorText(failure));
    }
}

QCoro::Task<void> AppController::syncSelected(int64_t configId) {
    co_await autoSyncIdle();
    std::shared_ptr<CorvelApi> api = m_api;
    SyncProgressCallback progress = [this](const SyncProgress& event) { publish({.syncProgress = event}); };
    SyncService::Outcome outcome =
        co_await m_services.syncService().synchronizeKeepingCatalogue(std::move(api), configId, std::move(progress));
    co_await storeSecret(key(keyConfigId), QString::number(configId));
    co_await _loadLocal(configId, std::move(outcome.products));
    publish({.busy = false});
    _startAutoSync();
    startTask(flushOrders(), QStringLiteral("flushOrders"));
    co_await _afterConfig();
}

QCoro::Task<void> AppController::afterSyncFailure(int64_t configId, std::exception_ptr failure) {
    if (isUnreachable(failure)) {
        // The cached copy keeps the shop selling; the choice is not remembered and nothing is started.
        try {
            const bool cached = (co_await usableBootstrap(configId)).has_value();
            if (cached) {
                co_await _loadLocal(configId);
                publish({.online = false, .busy = false, .notice = noticeKey("notice.sync_failed_cache")});
                co_await _afterConfig();
                co_return;
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Every failure leaves the choice usable: a screen stuck on the synchronisation could not be left.
    publish({.phase = AppPhase::selectConfig, .busy = false, .error = failure});
    if (!asAppException(failure)) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> AppController::_loadLocal(int64_t configId, std::optional<std::vector<Product>> products) {
    SyncService& sync = m_services.syncService();
    std::optional<PosBootstrap> cached = co_await usableBootstrap(configId);
    if (!cached) {
        throw AppException(ErrorCode::serverError, QStringLiteral("no cached configuration"));
    }
    auto boot = std::make_shared<const PosBootstrap>(std::move(*cached));
    // The reads are queued at once, in this order, so the database worker reads the customers and the stock
    // while this thread indexes the catalogue. A catalogue the synchronisation kept is not read again.
    std::optional<QCoro::Task<std::vector<Product>>> productsRead;
    if (!products) {
        productsRead.emplace(sync.cachedProducts(configId));
    }
    QFuture<QList<Json>> partnersRead = m_services.store().loadPartners(configId);
    QFuture<StockTable> stockRead = m_services.store().loadStock(configId);
    if (productsRead) {
        products = co_await std::move(*productsRead);
    }
    Catalog catalog = _sellableCatalog(std::move(*products), boot.get());
    const QList<Json> partnerMaps = co_await partnersRead;
    QList<Partner> partners;
    partners.reserve(partnerMaps.size());
    for (const Json& map : partnerMaps) {
        partners.append(Partner(map));
    }
    StockTable stock = co_await stockRead;
    const std::optional<QDateTime> lastSync = co_await sync.lastSuccess(configId);
    publish({.boot = boot,
             .session = boot->session(),
             .catalog = std::move(catalog),
             .partners = std::move(partners),
             .stock = std::move(stock),
             .lastSync = lastSync});
    co_await refreshCounts();
}

std::vector<Product> AppController::_withOpenPriceProducts(std::vector<Product> products, const PosBootstrap* boot) {
    if (!boot) {
        return products;
    }
    // A product with a tax that could not be read would be sold without it.
    if (!boot->setAside().empty()) {
        std::erase_if(products, [boot](const Product& product) { return !boot->sellsWithTaxes(product.taxIds()); });
    }
    const auto found = boot->raw().find("open_price_products");
    if (found == boot->raw().end() || !found->is_array() || found->empty()) {
        return products;
    }
    std::set<int64_t> ids;
    for (const Product& product : products) {
        ids.insert(product.id());
    }
    for (const Json& map : *found) {
        if (!map.is_object()) {
            continue;
        }
        const std::optional<int64_t> id = idOf(map);
        if (id && ids.count(*id)) {
            continue;
        }
        Product openPrice(map);
        if (boot->sellsWithTaxes(openPrice.taxIds())) {
            products.push_back(std::move(openPrice));
        }
    }
    return products;
}

Catalog AppController::_sellableCatalog(std::vector<Product> products, const PosBootstrap* boot) {
    std::vector<Product> withheld;
    if (boot && !boot->setAside().empty()) {
        const auto kept = std::stable_partition(products.begin(), products.end(), [boot](const Product& product) {
            return boot->sellsWithTaxes(product.taxIds());
        });
        withheld.assign(std::make_move_iterator(kept), std::make_move_iterator(products.end()));
        products.erase(kept, products.end());
    }
    Catalog catalog(_withOpenPriceProducts(std::move(products), boot));
    return withheld.empty() ? catalog : catalog.withWithheld(std::move(withheld));
}

QCoro::Task<Catalog> AppController::rebuildCatalog(int64_t configId) {
    std::vector<Product> products = co_await m_services.syncService().cachedProducts(configId);
    const AppState::BootPtr boot = m_state.boot();
    Catalog catalog = _sellableCatalog(std::move(products), boot.get());
    co_return catalog;
}

// ---- synchronisation --------------------------------------------------------------------------------------

void AppController::_startAutoSync() {
    m_autoSync.stop();
    const int64_t minutes = m_context.settings().state().autoSyncMinutes();
    if (minutes > 0 && !m_disposed) {
        m_autoSync.setInterval(clampedIntervalMs(minutes));
        m_autoSync.start();
    }
}

QCoro::Task<void> AppController::autoSyncIdle() {
    while (m_autoSyncRunning) {
        co_await qCoro(this, &AppController::autoSyncFinished);
    }
}

QCoro::Task<void> AppController::autoSyncTick() {
    const std::shared_ptr<CorvelApi> api = m_api;
    const std::optional<int64_t> cfg = configId();
    if (!api || !cfg || !m_state.online() || m_state.busy() || m_autoSyncRunning) {
        co_return;
    }
    m_autoSyncRunning = true;
    std::exception_ptr failure;
    try {
        co_await syncProductsAndStock(api, *cfg);
    } catch (...) {
        failure = std::current_exception();
    }
    m_autoSyncRunning = false;
    emit autoSyncFinished();
    if (!failure) {
        co_return;
    }
    const std::optional<AppException> appError = asAppException(failure);
    if (!appError) {
        std::rethrow_exception(failure);
    }
    if (appError->retryable()) {
        _setOnline(false);
    }
    m_services.logger().warning(QStringLiteral("Automatic synchronization failed: ") + appError->code());
}

QCoro::Task<void> AppController::syncProductsAndStock(std::shared_ptr<CorvelApi> api, int64_t configId) {
    SyncService& sync = m_services.syncService();
    // Every argument is named: GCC 12 may destroy a default-made temporary inside co_await twice.
    SyncProgressCallback noProductProgress;
    co_await sync.syncProducts(api, configId, false, std::move(noProductProgress));
    SyncProgressCallback noStockProgress;
    std::optional<std::vector<int64_t>> everyProduct;
    co_await sync.syncStock(api, configId, std::move(noStockProgress), std::move(everyProduct));
    Catalog catalog = co_await rebuildCatalog(configId);
    StockTable stock = co_await m_services.store().loadStock(configId);
    const QDateTime now = m_services.clock().nowUtc();
    if (this->configId() == configId) {  // the point of sale may have changed meanwhile
        publish({.catalog = std::move(catalog), .stock = std::move(stock), .lastSync = now});
    }
    co_await storeValue(SyncService::lastSyncKey(configId), QString::fromStdString(StoreTime::format(now)));
}

QCoro::Task<void> AppController::syncNow(bool full) {
    std::shared_ptr<CorvelApi> api = _requireOnline();
    const int64_t cfg = requireConfigId();
    publish({.busy = true, .syncProgress = std::nullopt, .error = std::nullopt});
    std::exception_ptr failure;
    try {
        co_await autoSyncIdle();
        SyncProgressCallback progress = [this](const SyncProgress& event) { publish({.syncProgress = event}); };
        SyncService::Outcome outcome = co_await m_services.syncService().synchronizeKeepingCatalogue(
            std::move(api), cfg, std::move(progress), full);
        const std::optional<SessionInfo> known = m_state.session();
        co_await _loadLocal(cfg, std::move(outcome.products));
        if (known) {
            publish({.session = *known});
        }
        publish({.busy = false, .notice = noticeKey("notice.sync_done")});
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    failBusyOperation(failure);
}

QCoro::Task<void> AppController::refreshStock(std::vector<int64_t> productIds) {
    const std::shared_ptr<CorvelApi> api = m_api;
    const std::optional<int64_t> cfg = configId();
    if (!api || !cfg || !m_state.online() || productIds.empty()) {
        co_return;
    }
    // Started by a sale and left to run: the controller may be gone when the server answers.
    const AliveToken::Watch alive = m_alive.watch();
    try {
        SyncProgressCallback noProgress;
        std::optional<std::vector<int64_t>> ids(std::move(productIds));
        co_await m_services.syncService().syncStock(api, *cfg, std::move(noProgress), std::move(ids));
        if (!alive) {
            co_return;
        }
        StockTable stock = co_await m_services.store().loadStock(*cfg);
        if (alive && configId() == cfg) {
            publish({.stock = std::move(stock)});
        }
    } catch (const AppException& e) {
        if (alive && e.retryable()) {
            _setOnline(false);
        }
    }
}

void AppController::startStockRefresh(std::vector<int64_t> productIds) {
    if (!m_disposed) {
        startTask(refreshStock(std::move(productIds)), QStringLiteral("refreshStock"));
    }
}

// ---- choice screen ----------------------------------------------------------------------------------------

QCoro::Task<void> AppController::backToConfigs() {
    m_autoSync.stop();
    const std::shared_ptr<CorvelApi> api = m_api;
    if (!api) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        const QString binding = co_await posBinding();
        const std::vector<Json> configs = co_await api->listConfigs();
        publish(
            {.phase = AppPhase::selectConfig, .configs = _boundConfigs(configs, binding), .employee = std::nullopt});
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isUnreachable(failure)) {
        _setOnline(false);
    }
    // Still on the same point of sale: it must go on being synchronised.
    if (configId()) {
        _startAutoSync();
    }
    std::rethrow_exception(failure);
}

QCoro::Task<void> AppController::forgetPointOfSale() {
    co_await m_services.secretStore().remove(key(keyConfigId));
}

// ---- journal and deleted lines ----------------------------------------------------------------------------

QCoro::Task<void> AppController::flushOrders() {
    if (!m_state.online()) {
        co_return;
    }
    std::optional<int64_t> cfg = configId();
    if (!cfg) {
        // No point of sale open, on the way to one or because this workstation could not read its own copy of it:
        // the sales journaled for the saved one are owed to the server all the same.
        const AliveToken::Watch alive = m_alive.watch();
        cfg = co_await savedConfigId();
        if (!alive || !cfg || !m_state.online()) {
            co_return;
        }
    }
    struct Running {
        int& count;
        explicit Running(int& c) : count(c) { ++count; }
        ~Running() { --count; }
    } running(m_flushesRunning);
    const int64_t sent = co_await flushJournal(*cfg);
    if (sent > 0) {
        m_services.logger().info(QString::number(sent) + QStringLiteral(" pending sales synchronized"));
    }
    co_await refreshCounts();
    co_await flushDeletedLines();
    // A flush that another one overlapped may have sent nothing (one sends at a time): the last to end has seen
    // every unsent sale go, and only then is an emptied cache table pulled.
    if (m_flushesRunning == 1 && configId() == cfg) {
        co_await refillEmptied(*cfg);
    }
}

void AppController::cacheTableEmptied(int64_t emptiedFor) {
    const std::optional<int64_t> current = configId();
    // Another point of sale's copy, or offline: the store's mark waits for that point of sale or for the server
    // (a reconnection flushes, and the flush pulls). A flush under way pulls when it ends.
    if (m_disposed || (current && *current != emptiedFor) || !m_state.online() || m_flushesRunning > 0) {
        return;
    }
    startTask(flushOrders(), QStringLiteral("flushOrders"));
}

QCoro::Task<void> AppController::refillEmptied(int64_t configId) {
    if (m_refilling) {
        co_return;
    }
    m_refilling = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_refilling};
    SyncService& sync = m_services.syncService();
    // Twice at most: a table damaged again during the first pull is pulled by the second, or that one fails.
    for (int round = 0; round < 2; ++round) {
        if (!(co_await sync.refillOwed(configId))) {
            co_return;
        }
        // One run on the store at a time: a choice or a manual synchronisation under way ends first (and may
        // well leave nothing owed), then any automatic one.
        while (!m_disposed && m_state.busy()) {
            co_await qCoro(this, &AppController::stateChanged);
        }
        if (m_disposed || !(co_await sync.refillOwed(configId))) {
            co_return;
        }
        co_await autoSyncIdle();
        // Nothing is awaited from here until the run is marked as running.
        const std::shared_ptr<CorvelApi> api = m_api;
        if (m_disposed || !api || !m_state.online() || m_state.busy() || this->configId() != configId) {
            co_return;
        }
        m_autoSyncRunning = true;
        std::exception_ptr failure;
        try {
            m_services.logger().info(QStringLiteral("Emptied cache tables: synchronizing POS ") +
                                     QString::number(configId));
            SyncProgressCallback noProgress;
            SyncService::Outcome outcome =
                co_await sync.synchronizeKeepingCatalogue(api, configId, std::move(noProgress));
            if (!m_disposed && this->configId() == configId) {
                const std::optional<SessionInfo> known = m_state.session();
                co_await _loadLocal(configId, std::move(outcome.products));
                if (known) {
                    publish({.session = *known});
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
        m_autoSyncRunning = false;
        emit autoSyncFinished();
        if (failure) {
            // The mark stays: the next flush (a sale, the server back) tries again.
            m_services.logger().warning(QStringLiteral("Emptied cache tables not synchronized: ") + errorText(failure));
            const std::optional<AppException> appError = asAppException(failure);
            if (appError && appError->retryable()) {
                _setOnline(false);
            }
            co_return;
        }
    }
}

QCoro::Task<void> AppController::refreshCounts() {
    const std::optional<int64_t> cfg = configId();
    if (!cfg) {
        co_return;
    }
    SqliteStore& store = m_services.store();
    // Counted by the database, every row: a cashier told 500 while 5,000 wait may close the session early. The
    // flush still sends them 500 at a time.
    QFuture<int64_t> pendingCounting = store.countOrders(*cfg, QStringLiteral("pending"));
    QFuture<int64_t> conflictCounting = store.countOrders(*cfg, QStringLiteral("conflict"));
    // A sale of a status this program does not write may never have reached the server: it waits with the others.
    QFuture<int64_t> unknownCounting = store.countUnknownStatus(*cfg);
    const int64_t known = co_await pendingCounting;
    const int64_t pending = known + co_await unknownCounting;
    const int64_t conflict = co_await conflictCounting;
    // Once per point of sale opened: an unsent sale that cannot be read is told even when no flush will meet it.
    if (m_journalCheckedFor != cfg) {
        m_journalCheckedFor = cfg;
        co_await store.checkUnsent(*cfg);
    }
    // What damaged pages took is told at every count: a salvage while the till runs may have found more.
    co_await store.setAsideLost(*cfg);
    // Counts of a point of sale left meanwhile would be shown under the new one.
    if (!m_disposed && configId() == cfg) {
        publish({.pendingCount = pending, .conflictCount = conflict});
        tellSetAside(*cfg);
        if (m_state.online() && !m_lostCardsAsked.contains(*cfg) && !m_lostCardsAsking) {
            startTask(takeBackLostCardPayments(*cfg), QStringLiteral("takeBackLostCardPayments"));
        }
        if (m_state.online() && !m_lostSalesAsked.contains(*cfg) && !m_lostSalesAsking) {
            startTask(askAboutLostSales(*cfg), QStringLiteral("askAboutLostSales"));
        }
    }
}

QCoro::Task<void> AppController::askAboutLostSales(int64_t configId) {
    const AliveToken::Watch alive = m_alive.watch();
    const std::shared_ptr<CorvelApi> api = m_api;
    SqliteStore& store = m_services.store();
    Logger& logger = m_services.logger();
    if (!api) {
        co_return;
    }
    const AskingWhileAlive asking(alive, m_lostSalesAsking);
    const std::vector<QString> references = co_await store.lostSaleReferences(configId);
    std::vector<QString> held;
    std::vector<QString> absent;
    for (const QString& reference : references) {
        std::vector<Json> found;
        try {
            found = co_await api->listOrders(configId, reference, std::nullopt);
        } catch (const std::exception& e) {
            // Asked again at the next count the server answers.
            if (alive) {
                logger.warning(QStringLiteral("The lost sale ") + reference +
                               QStringLiteral(" could not be asked of the server: ") + errorText(e));
            }
            co_return;
        }
        // Only an order under this very reference settles it: the search also answers references that contain it.
        const bool holds = std::any_of(found.begin(), found.end(), [&](const Json& order) {
            const auto named = order.is_object() ? order.find("pos_reference") : order.end();
            return named != order.end() && named->is_string() && named->get<std::string>() == reference.toStdString();
        });
        (holds ? held : absent).push_back(reference);
    }
    if (!held.empty()) {
        co_await store.settleLostSales(configId, held);
    }
    if (!alive) {
        co_return;
    }
    m_lostSalesAsked.insert(configId);
    for (const QString& reference : held) {
        logger.info(QStringLiteral("Lost sale ") + reference +
                    QStringLiteral(" is held by the server: no longer owed; its row stays in the kept copy"));
    }
    for (const QString& reference : absent) {
        logger.error(QStringLiteral("Lost sale ") + reference + QStringLiteral(" is not held by the server"),
                     QStringLiteral("its row was on a damaged page and cannot be sent; it stays told as lost"));
    }
    if (!held.empty() && !m_disposed && configId == this->configId()) {
        // The notice and the counts follow: what the server holds is no longer told as owed.
        std::vector<SetAsideRow> shown;
        for (const SetAsideRow& row : m_state.setAside()) {
            if (row.kind != SetAsideRow::Kind::lostSale ||
                std::find(held.begin(), held.end(), row.reference) == held.end()) {
                shown.push_back(row);
            }
        }
        publish({.setAside = std::move(shown)});
        startTask(refreshCounts(), QStringLiteral("refreshCounts"));
    }
}

QCoro::Task<void> AppController::takeBackLostCardPayments(int64_t configId) {
    const AliveToken::Watch alive = m_alive.watch();
    const std::shared_ptr<CorvelApi> api = m_api;
    SqliteStore& store = m_services.store();
    Logger& logger = m_services.logger();
    if (!api) {
        co_return;
    }
    const AskingWhileAlive asking(alive, m_lostCardsAsking);
    if (!co_await store.cardPaymentsMayBeLost(configId)) {
        co_return;
    }
    std::vector<Json> unused;
    try {
        unused = co_await api->terminalPaymentsUnused(configId);
    } catch (const std::exception& e) {
        // Asked again at the next count the server answers.
        if (alive) {
            logger.warning(QStringLiteral("The unused card payments could not be asked of the server: ") +
                           errorText(e));
        }
        co_return;
    }
    // A sale of the journal holds its payment even while the server does not know it yet; a payment another
    // workstation of the point of sale numbered may be on its screen.
    std::vector<QString> references;
    for (const Json& entry : unused) {
        const auto reference = entry.is_object() ? entry.find("reference") : entry.end();
        if (reference != entry.end() && reference->is_string()) {
            references.push_back(QString::fromStdString(reference->get<std::string>()));
        }
    }
    const std::set<QString> notLost = co_await store.terminalRefsNotLost(configId, references);
    if (!alive || m_disposed || this->configId() != configId) {
        co_return;
    }
    std::vector<Json> lost;
    for (const Json& entry : unused) {
        const auto reference = entry.is_object() ? entry.find("reference") : entry.end();
        if (reference == entry.end() || !reference->is_string() ||
            !notLost.contains(QString::fromStdString(reference->get<std::string>()))) {
            lost.push_back(entry);
        }
    }
    m_lostCardsAsked.insert(configId);
    m_context.posController().takeBackCardPayments(std::move(lost));
}

void AppController::tellSetAside(int64_t configId) {
    std::vector<SetAsideRow> untold = m_services.store().setAside().takeUntold(configId);
    if (untold.empty()) {
        return;
    }
    for (const SetAsideRow& row : untold) {
        if (row.kind == SetAsideRow::Kind::emptiedTable) {
            m_services.logger().warning(QStringLiteral("Damaged cache table emptied: ") + row.key +
                                        QStringLiteral(": ") + row.reason);
            continue;
        }
        // Logged where they were met: they are no rows of this file.
        if (row.kind == SetAsideRow::Kind::serverProduct || row.kind == SetAsideRow::Kind::serverStock ||
            row.kind == SetAsideRow::Kind::heldSales) {
            continue;
        }
        if (row.kind == SetAsideRow::Kind::lostSale || row.kind == SetAsideRow::Kind::lostCart ||
            row.kind == SetAsideRow::Kind::lostRefund || row.kind == SetAsideRow::Kind::lostReceipt ||
            row.kind == SetAsideRow::Kind::lostValues) {
            m_services.logger().error(
                QStringLiteral("Lost on a damaged page, told to the cashier: ") +
                    QString::fromLatin1(SetAsideRow::tableOf(row.kind)) + QStringLiteral(" key ") + row.key +
                    (row.reference.isEmpty() ? QString() : QStringLiteral(" (") + row.reference + QLatin1Char(')')),
                row.reason);
            continue;
        }
        m_services.logger().warning(
            QStringLiteral("Unreadable row set aside, kept in the database: ") +
            QString::fromLatin1(SetAsideRow::tableOf(row.kind)) + QStringLiteral(" key ") + row.key +
            (row.reference.isEmpty() ? QString() : QStringLiteral(" (") + row.reference + QLatin1Char(')')) +
            QStringLiteral(": ") + row.reason);
    }
    std::vector<SetAsideRow> shown = m_state.setAside();
    shown.insert(shown.end(), untold.begin(), untold.end());
    publish({.setAside = std::move(shown)});
}

void AppController::tellSetAsideNow() {
    if (const std::optional<int64_t> cfg = configId(); cfg && !m_disposed) {
        tellSetAside(*cfg);
    }
}

AppState AppController::clearSetAside() {
    publish({.setAside = std::vector<SetAsideRow>()});
    return m_state;
}

DeletedLinesQueue& AppController::deletedLines() {
    if (!m_deletedLines) {
        m_deletedLines = std::make_unique<DeletedLinesQueue>(m_services.store());
    }
    return *m_deletedLines;
}

QCoro::Task<void> AppController::flushDeletedLines() {
    const std::optional<int64_t> cfg = configId();
    const std::shared_ptr<CorvelApi> api = m_api;
    if (!cfg || !api || !m_state.online() || !m_state.boot()->config().deletedLinesAvailable()) {
        co_return;
    }
    try {
        const int accepted = co_await deletedLines().flush(*cfg, api);
        if (accepted > 0) {
            m_services.logger().info(QString::number(accepted) +
                                     QStringLiteral(" deleted cart lines recorded in Odoo"));
        }
    } catch (const AppException& e) {
        if (e.retryable()) {
            _setOnline(false);
        }
    } catch (const std::exception& e) {
        m_services.logger().warning(QStringLiteral("Deleted cart lines not sent: ") + errorText(e));
    }
}

QCoro::Task<void> AppController::logDeletedLines(std::vector<Json> entries) {
    const std::optional<int64_t> cfg = configId();
    if (!cfg || entries.empty()) {
        co_return;
    }
    co_await deletedLines().add(*cfg, std::move(entries));
    if (m_state.online()) {
        co_await flushDeletedLines();
    }
}

// ---- customers and products -------------------------------------------------------------------------------

QCoro::Task<QList<Partner>> AppController::searchPartners(QString query) {
    const std::shared_ptr<CorvelApi> api = m_api;
    const std::optional<int64_t> cfg = configId();
    if (api && cfg && m_state.online()) {
        std::exception_ptr failure;
        try {
            std::vector<Json> maps = co_await api->searchPartners(*cfg, query);
            QList<Partner> found;
            found.reserve(static_cast<qsizetype>(maps.size()));
            for (const Json& map : maps) {
                found.append(Partner(map));
            }
            co_await m_services.store().upsertPartners(*cfg, std::move(maps));
            co_return found;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!isUnreachable(failure)) {
            std::rethrow_exception(failure);
        }
        _setOnline(false);
    }
    const QString wanted = Catalog::normalize(query);
    QList<Partner> found;
    for (const Partner& partner : m_state.partners()) {
        if (partnerSearchText(partner).contains(wanted)) {
            found.append(partner);
            if (found.size() == kPartnerSearchLimit) {
                break;
            }
        }
    }
    co_return found;
}

QCoro::Task<Partner> AppController::createPartner(Json values, QString uuid) {
    const std::shared_ptr<CorvelApi> api = _requireOnline();
    const int64_t cfg = requireConfigId();
    Json map;
    try {
        map = co_await api->createPartner(cfg, std::move(values), std::move(uuid));
    } catch (const AppException& e) {
        if (e.retryable()) {
            _setOnline(false);
        }
        throw;
    }
    std::vector<Json> stored(1, map);
    co_await m_services.store().upsertPartners(cfg, std::move(stored));
    Partner partner(map);
    if (configId() == cfg) {
        QList<Partner> partners = m_state.partners();
        // Sent again under its uuid, the call answers the customer made the first time, which may be listed already.
        partners.removeIf([&](const Partner& known) { return known.id() == partner.id(); });
        partners.append(partner);
        publish({.partners = std::move(partners)});
    }
    co_return partner;
}

QCoro::Task<Product> AppController::createProduct(Json values, QString uuid) {
    const std::shared_ptr<CorvelApi> api = m_api;
    const std::optional<int64_t> cfg = configId();
    if (!api || !cfg || !m_state.online()) {
        throw AppException(ErrorCode::network, QStringLiteral("online only"), true);
    }
    Json map;
    try {
        map = co_await api->createProduct(*cfg, std::move(values), std::move(uuid));
    } catch (const AppException& e) {
        if (e.retryable()) {
            _setOnline(false);
        }
        throw;
    }
    std::vector<Json> stored(1, map);
    co_await m_services.store().upsertProducts(*cfg, std::move(stored));
    Catalog catalog = co_await rebuildCatalog(*cfg);
    std::optional<Product> listed;
    if (const std::optional<int64_t> id = idOf(map)) {
        listed = catalog.byId(*id);
    }
    if (configId() == cfg) {
        publish({.catalog = std::move(catalog)});
    }
    Product product = listed ? *listed : Product(map);
    co_return product;
}

// ---- small operations -------------------------------------------------------------------------------------

std::shared_ptr<CorvelApi> AppController::_requireOnline() const {
    if (!m_api || !m_state.online()) {
        throw AppException(ErrorCode::network, QStringLiteral("offline"), true);
    }
    return m_api;
}

void AppController::failBusyOperation(const std::exception_ptr& failure) {
    publish({.busy = false, .error = failure});
    if (isUnreachable(failure)) {
        _setOnline(false);
    }
    std::rethrow_exception(failure);
}

int64_t AppController::requireConfigId() const {
    const std::optional<int64_t> cfg = configId();
    if (!cfg) {
        throw noPointOfSale();
    }
    return *cfg;
}

AppState AppController::clearNotice() {
    publish({.notice = std::nullopt});
    return m_state;
}

AppState AppController::clearError() {
    publish({.error = std::nullopt});
    return m_state;
}

AppState AppController::clearDamage() {
    if (m_state.error() && DbError::isDamage(*m_state.error())) {
        publish({.error = std::nullopt});
    }
    // What the damaged pages took is told to the cashier, and counted, now rather than at the next sale.
    if (!m_disposed) {
        startTask(refreshCounts(), QStringLiteral("refreshCounts"));
    }
    return m_state;
}

}  // namespace corvel

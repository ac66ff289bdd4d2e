#include "state/pos_controller.h"

#include <qcoro/qcorofuture.h>

#include <QStringList>
#include <algorithm>

#include "core/app_exception.h"
#include "core/json_text.h"
#include "core/spawn.h"
#include "data/orders/order_service.h"
#include "data/store/sqlite_store.h"
#include "data/sync/sync_service.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/saved_checkout.h"
#include "state/settings_controller.h"

namespace corvel {

namespace {

// The saved cart's sale order, sent again under the same uuid after a restart.
constexpr const char* kCartSaleOrder = "sale_order_uuid";

QCoro::Task<void> tracked(QCoro::Task<void> task, std::shared_ptr<int> running) {
    struct Finished {
        std::shared_ptr<int> running;
        ~Finished() { --*running; }
    } finished{std::move(running)};
    co_await std::move(task);
}

// The clock is owned by the services bundle, which outlives every calculator.
std::shared_ptr<const Clock> borrowed(const Clock& clock) {
    return std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &clock);
}

std::optional<HeldOrder> readSavedCart(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    const std::optional<Json> value = JsonText::parse(text->toStdString());
    if (!value) {
        return std::nullopt;
    }
    try {
        return HeldOrder::fromJson(*value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The held list, read entry by entry: an entry that cannot be read is set aside with the reason, and the rest
// still reads. A text that is not a list at all is set aside whole, as one text entry.
struct HeldRead {
    std::vector<HeldOrder> held;
    std::vector<Json> unreadable;
    QStringList reasons;
    bool wholeListUnreadable = false;
};

HeldRead readHeldList(const std::optional<QString>& text) {
    HeldRead read;
    if (!text || text->isEmpty()) {
        return read;
    }
    // Through the depth-limited reader: a list nested without bound would overflow the stack on every start.
    const std::optional<Json> value = JsonText::parse(text->toStdString());
    if (!value || !value->is_array()) {
        read.unreadable.push_back(Json(text->toStdString()));
        read.reasons << QStringLiteral("the list is not JSON, or nests too deep");
        read.wholeListUnreadable = true;
        return read;
    }
    for (const Json& element : *value) {
        try {
            read.held.push_back(HeldOrder::fromJson(element));
        } catch (const std::exception& error) {
            read.unreadable.push_back(element);
            read.reasons << QString::fromUtf8(error.what());
        }
    }
    return read;
}

}  // namespace

PosController::PosController(AppServices& services, AppContext& context, DeletedLinesSink sink)
    : m_services(services),
      m_context(context),
      m_deleted(
          *m_cart, services.clock(), [this] { return till(); },
          [this, sink = std::move(sink)](std::vector<Json> entries) {
              startTask(sink(std::move(entries)), QStringLiteral("logDeletedLines"));
          }) {
    m_cartSaveTimer.setSingleShot(true);
    m_cartSaveTimer.setInterval(kCartSaveDelayMs);
    QObject::connect(&m_cartSaveTimer, &QTimer::timeout, this, [this] { cartSaveTick(); });
    QObject::connect(&services.orderService(), &OrderService::changes, this, [this] { followJournal(); });
    context.appController().listen(
        this, [this](const AppState* previous, const AppState& next) { onAppState(previous, next); }, true);
}

PosController::~PosController() {
    dispose();
}

QMetaObject::Connection PosController::listen(QObject* context, Listener listener, bool callNow) {
    if (callNow) {
        listener(nullptr, m_state);
    }
    return QObject::connect(this, &PosController::stateChanged, context,
                            [listener](const PosState& previous, const PosState& next) { listener(&previous, next); });
}

void PosController::dispose() {
    if (m_disposed) {
        return;
    }
    // The last edits of a burst are not lost with the process.
    writeWaitingCartSave();
    m_deleted.cancel();
    m_disposed = true;
}

const AppState& PosController::_app() const {
    return m_context.appController().state();
}

const AppSettings& PosController::_settings() const {
    return m_context.settings().state();
}

std::optional<int64_t> PosController::currentConfigId() const {
    return _app().configId();
}

void PosController::publish(PosState::Changes changes) {
    const bool told = !changes.message.keeps();
    PosState next = m_state.copyWith(std::move(changes));
    const PosState previous = std::exchange(m_state, std::move(next));
    if (told && m_state.message()) {
        m_untold.push_back(m_state.message());
        while (m_untold.size() > kUntoldMessages) {
            m_untold.pop_front();
        }
    }
    emit stateChanged(previous, m_state);
}

std::vector<std::shared_ptr<const PosMessage>> PosController::takeUntoldMessages() {
    std::vector<std::shared_ptr<const PosMessage>> untold(m_untold.begin(), m_untold.end());
    m_untold.clear();
    return untold;
}

void PosController::startTask(QCoro::Task<void> task, const QString& label) {
    ++*m_running;
    spawn(tracked(std::move(task), m_running), label, m_services.logger());
}

// ---- the application state ---------------------------------------------------------------------------------

void PosController::onAppState(const AppState* previous, const AppState& next) {
    if (next.online() && previous && !previous->online()) {
        // The server answers again: the card payments set aside meanwhile are asked about.
        settleHeldCardPayments();
    }
    const AppState::BootPtr& boot = next.boot();
    if (!boot || (previous && previous->boot() == boot) || m_disposed) {
        return;
    }
    // A state without a point of sale (the first one, or after a logout) counts as another point of sale.
    const AppState::BootPtr before = previous ? previous->boot() : nullptr;
    const int64_t configId = boot->config().id();
    const bool changed = !before || before->config().id() != configId;
    if (changed) {
        // The cart belongs to the point of sale it was made on: a save still waiting goes there now.
        writeWaitingCartSave();
    }

    m_boot = boot;
    m_calculator = std::make_shared<CartCalculator>(*boot, borrowed(m_services.clock()));
    try {
        m_programs = LoyaltyProgramDef::fromBootstrap(boot->raw());
    } catch (const std::exception& e) {
        m_programs.clear();
        m_services.logger().warning(QStringLiteral("Loyalty programs not usable: ") + errorText(e));
    }
    m_nomenclature = BarcodeNomenclature::fromBootstrap(boot->raw());

    if (changed) {
        m_cartAwaitsCatalogue.reset();
        m_cart->clear();
        // The lines are not deleted: they are saved with the cart of the point of sale they were made on, and so is
        // a card payment the terminal holds, restored with it.
        m_keptCart.reset();
        m_deleted.discard();
    }
    if (changed || m_cart->isEmpty()) {
        _resetCommercial();
    }
    if (!changed) {
        _recompute();
        if (m_cartAwaitsCatalogue == configId) {
            startTask(_restoreCartWithCatalogue(configId, m_loadGeneration), QStringLiteral("restoreCart"));
        }
        return;
    }
    m_restoring = true;
    _recompute();
    // Last: the stored values may be read at once, and what they restore must not be reset or priced over.
    startTask(_loadHeld(configId, ++m_loadGeneration), QStringLiteral("loadHeld"));
}

bool PosController::_dropUnreadableFiscalPosition(Cart& cart) const {
    if (!m_boot || !m_boot->fiscalPositionSetAside(cart.fiscalPositionId)) {
        return false;
    }
    // Priced with no position in its place, the sale would be wrong without a word.
    cart.fiscalPositionId = m_boot->config().defaultFiscalPositionId();
    return true;
}

void PosController::_resetCommercial() {
    if (!m_boot) {
        return;
    }
    const PosConfigInfo& config = m_boot->config();
    m_cart->pricelistId = config.usePricelist() ? config.pricelistId() : std::nullopt;
    m_cart->fiscalPositionId = config.defaultFiscalPositionId();
}

// ---- recompute and notices ---------------------------------------------------------------------------------

std::optional<LoyaltyProgramDef> PosController::loyaltyProgram() const {
    if (m_programs.empty() || !_settings().loyaltyEnabled()) {
        return std::nullopt;
    }
    return m_programs.front();
}

void PosController::_recompute(std::optional<PosMessage> message) {
    auto totals = std::make_shared<CartTotals>(computeTotals(message));
    const auto total = [&] { return m_calculator ? std::optional<double>(totals->total) : std::nullopt; };
    if (m_keptCart && !keepsCardPayments(*m_cart, total())) {
        // Every change of the cart is priced here, whichever key or flow made it: one that would forget a card
        // payment the terminal holds or approved is undone, so the customer is neither charged twice nor loses it.
        m_services.logger().warning(QStringLiteral(
            "A change of the sale on screen was undone: it would lose its card payment at the terminal"));
        *m_cart = *m_keptCart;
        message = PosMessage{QStringLiteral("pos.msg_card_payment_kept"), {}, true};
        *totals = computeTotals(message);
    }
    acceptKeptCart();
    _scheduleCartSave();
    PosState::Changes changes{.totals = std::move(totals)};
    if (message) {
        changes.message = std::move(*message);
    }
    publish(std::move(changes));
}

bool PosController::keepsCardPayments(const Cart& next, std::optional<double> nextTotal) const {
    if (!m_keptCart) {
        return true;
    }
    for (const PaymentLine& kept : m_keptCart->terminalPayments) {
        if (!kept.heldByTerminal()) {
            continue;
        }
        const auto same = std::find_if(next.terminalPayments.begin(), next.terminalPayments.end(),
                                       [&](const PaymentLine& line) { return line.uuid == kept.uuid; });
        if (same == next.terminalPayments.end() || !same->heldByTerminal()) {
            return false;
        }
    }
    // A payment whose lines all left the catalogue comes back alone: it waits for the lines the cashier adds.
    if (!next.hasLines() && m_keptCart->hasLines()) {
        return false;
    }
    if (!nextTotal || !m_calculator || !m_boot) {
        return true;
    }
    // Only a change that lowers the total counts, both priced alike: new prices from the server may have taken the
    // sale below its payment already, and the cashier then adds to it.
    const CurrencyInfo& currency = m_boot->currency();
    return currency.compare(*nextTotal, next.heldCardAmount()) >= 0 ||
           currency.compare(*nextTotal, m_calculator->compute(*m_keptCart).total) >= 0;
}

void PosController::acceptKeptCart() {
    if (m_cart->holdsCardPayment()) {
        m_keptCart = *m_cart;
    } else {
        m_keptCart.reset();
    }
}

CartTotals PosController::computeTotals(std::optional<PosMessage>& message) {
    CartTotals totals;
    if (m_calculator) {
        std::optional<LoyaltyProgramDef> program = loyaltyProgram();
        const std::optional<int64_t> programId = program ? std::optional<int64_t>(program->id) : std::nullopt;
        const std::optional<LoyaltyProgramDef>& current = m_calculator->program();
        if ((current ? std::optional<int64_t>(current->id) : std::nullopt) != programId) {
            m_calculator->setProgram(std::move(program));
        }
        m_cart->loyaltyProgramId = programId;
        if (!programId) {
            m_cart->rewardRequests.clear();
        }
        totals = m_calculator->compute(*m_cart);
        // Refused rewards are withdrawn, the last requested first, until the calculator accepts the rest.
        while (totals.loyalty && totals.loyalty->errorCode && !m_cart->rewardRequests.empty()) {
            m_cart->rewardRequests.pop_back();
            message = PosMessage{
                QStringLiteral("loyalty.err.") + QString::fromStdString(*totals.loyalty->errorCode), {}, true};
            totals = m_calculator->compute(*m_cart);
        }
    }
    return totals;
}

void PosController::_say(const QString& key, TextParams params, bool warning) {
    QString shown = key;
    if (key == QStringLiteral("pos.msg_unknown_barcode")) {
        PosMessage probe{key, params, warning};
        m_lastUnknownCode = probe.param(QStringLiteral("code")).toString();
        if (canCreateProduct()) {
            shown = QStringLiteral("pos.msg_unknown_barcode_create");
        }
    }
    publish({.message = PosMessage{shown, std::move(params), warning}});
}

void PosController::say(const QString& key) {
    _say(key, {}, true);
}

// ---- the cart in progress ------------------------------------------------------------------------------------

QString PosController::_cartKey(int64_t configId) {
    return QStringLiteral("cart.current.") + QString::number(configId);
}

QString PosController::_heldKey(int64_t configId) {
    return QStringLiteral("held.") + QString::number(configId);
}

void PosController::_scheduleCartSave() {
    if (m_restoring || !m_boot || m_disposed || m_checkingOut > 0) {
        return;
    }
    m_cartSaveConfigId = m_boot->config().id();
    m_cartSaveTimer.start();
}

void PosController::cartSaveTick() {
    m_cartSaveTimer.stop();
    const std::optional<int64_t> configId = std::exchange(m_cartSaveConfigId, std::nullopt);
    if (configId) {
        startTask(_saveCurrentCart(*configId), QStringLiteral("saveCurrentCart"));
    }
}

QString PosController::cartText() const {
    if (m_cart->isEmpty()) {
        return QString();
    }
    const HeldOrder current =
        HeldOrder::fromCart(*m_cart, QStringLiteral("current"), m_state.totals().total, m_services.clock());
    Json saved = current.toJson();
    // Unlike a parked sale, the cart in progress keeps its receipt number and its card payments at the terminal.
    if (std::optional<Json> checkout = SavedCheckout::toJson(*m_cart)) {
        saved["checkout"] = std::move(*checkout);
    }
    if (m_cart->saleUuid) {
        saved[OrderService::kEndedCartSale] = m_cart->saleUuid->toStdString();
    }
    if (m_cart->saleOrderUuid) {
        saved[kCartSaleOrder] = m_cart->saleOrderUuid->toStdString();
    }
    return QString::fromStdString(saved.dump());
}

QCoro::Task<void> PosController::_saveCurrentCart(int64_t configId) {
    if (m_disposed || !m_boot || m_boot->config().id() != configId) {
        co_return;
    }
    co_await writeCart(configId, cartText());
}

QCoro::Task<void> PosController::writeCart(int64_t configId, QString text) {
    Logger& logger = m_services.logger();
    const AliveToken::Watch logging = logger.alive();
    try {
        co_await m_services.store().setValue(_cartKey(configId), std::move(text));
    } catch (const std::exception& e) {
        // Best effort: the next change saves the cart again.
        if (logging) {
            logger.warning(QStringLiteral("Current cart not saved: ") + errorText(e));
        }
    }
}

void PosController::writeWaitingCartSave() {
    if (!m_cartSaveTimer.isActive() || !m_cartSaveConfigId) {
        return;
    }
    m_cartSaveTimer.stop();
    const int64_t configId = *std::exchange(m_cartSaveConfigId, std::nullopt);
    startTask(writeCart(configId, cartText()), QStringLiteral("saveCurrentCart"));
}

QCoro::Task<void> PosController::_loadHeld(int64_t configId, uint64_t generation) {
    const std::weak_ptr<bool> alive = m_alive;
    std::optional<QString> text;
    try {
        text = co_await m_services.store().getValue(_heldKey(configId));
    } catch (const std::exception&) {
        text.reset();
    }
    if (alive.expired()) {
        co_return;
    }
    // A later change of point of sale has its own list.
    if (generation == m_loadGeneration) {
        HeldRead read = readHeldList(text);
        for (const QString& reason : read.reasons) {
            m_services.logger().warning(QStringLiteral("A held sale could not be read and is kept aside: ") + reason);
        }
        const int aside = static_cast<int>(read.unreadable.size());
        const bool wholeList = read.wholeListUnreadable;
        m_heldAside = {configId, std::move(read.unreadable)};
        publish({.held = std::move(read.held)});
        co_await _restoreCurrentCart(configId, generation);
        if (!alive.expired()) {
            co_await tellOwedReceipts(configId, generation);
        }
        if (!alive.expired() && generation == m_loadGeneration) {
            settleHeldCardPayments();
            if (m_lostCardsWaiting && m_lostCardsWaiting->configId == configId) {
                std::vector<Json> waiting = std::move(m_lostCardsWaiting->entries);
                m_lostCardsWaiting.reset();
                takeBackCardPayments(std::move(waiting));
            }
        }
        // Said once, after the restored cart's own notice, so the cashier sees it: held sales that are missing
        // from the list were not thrown away.
        if (!alive.expired() && generation == m_loadGeneration && aside > 0) {
            if (wholeList) {
                _say(QStringLiteral("pos.msg_held_list_unreadable"), {}, true);
            } else {
                _say(QStringLiteral("pos.msg_held_unreadable"), {{QStringLiteral("n"), aside}}, true);
            }
        }
        co_return;
    }
    co_await _restoreCurrentCart(configId, generation);
}

QCoro::Task<void> PosController::_restoreCurrentCart(int64_t configId, uint64_t generation) {
    const std::weak_ptr<bool> alive = m_alive;
    std::optional<QString> text;
    try {
        text = co_await m_services.store().getValue(_cartKey(configId));
    } catch (const std::exception&) {
        text.reset();
    }
    if (alive.expired() || generation != m_loadGeneration) {
        co_return;
    }
    // A cart that names its sale, or whose receipt number a sale was journaled under: the journal decides. Only a
    // sale that was never journaled, or that the journal cancelled (the server does not hold it), brings its cart
    // back.
    std::optional<Json> savedValue;
    if (text && !text->isEmpty()) {
        if (std::optional<Json> value = JsonText::parse(text->toStdString()); value && value->is_object()) {
            savedValue = std::move(*value);
        }
    }
    Cart keys;
    if (savedValue) {
        if (const auto it = savedValue->find(OrderService::kEndedCartSale);
            it != savedValue->end() && it->is_string()) {
            keys.saleUuid = QString::fromStdString(it->get<std::string>());
        }
        if (const auto checkout = savedValue->find("checkout"); checkout != savedValue->end()) {
            SavedCheckout::restoreInto(*checkout, keys);
        }
    }
    if (keys.saleUuid || keys.reservedSequence) {
        const QString named = keys.saleUuid.value_or(QString());
        std::optional<PendingOrder> row;
        std::optional<QString> unreadable;
        try {
            row = co_await soldSaleOf(std::move(keys));
        } catch (const std::exception& e) {
            unreadable = errorText(e);
        }
        // Told after the check: the services are reached through a member, gone with a controller destroyed meanwhile.
        if (alive.expired() || generation != m_loadGeneration) {
            co_return;
        }
        if (unreadable) {
            m_services.logger().warning(QStringLiteral("The sale of the saved cart could not be read: ") + *unreadable);
        }
        if (unreadable || row) {
            m_cartAwaitsCatalogue.reset();
            m_restoring = false;
            m_services.logger().info(QStringLiteral("Saved cart of sale ") + (row ? row->uuid : named) +
                                     QStringLiteral(" not restored: the journal holds the sale"));
            if (row && !m_disposed && m_cart->isEmpty() && currentConfigId() == configId) {
                tellJournaledSale(*row);
            }
            // The sale is told once: the stored value becomes the cart on screen.
            _scheduleCartSave();
            co_return;
        }
    }
    const std::optional<HeldOrder> saved = readSavedCart(text);
    if (!saved || m_disposed || !m_cart->isEmpty() || currentConfigId() != configId) {
        m_cartAwaitsCatalogue.reset();
        m_restoring = false;
        co_return;
    }
    Cart restored = *m_cart;
    int dropped = 0;
    try {
        dropped = saved->restoreInto(restored, productLookup());
    } catch (const std::exception&) {
        m_restoring = false;
        co_return;  // a damaged line: the cart was left as it was
    }
    if (dropped > 0) {
        const bool refilling = co_await _productsBeingPulled(configId);
        if (alive.expired() || generation != m_loadGeneration) {
            co_return;
        }
        if (refilling) {
            // The products were emptied with a damaged page and are being pulled again: the lines come back with
            // them. Meanwhile nothing is saved over the cart; the catalogue holds next to nothing to sell anyway.
            m_services.logger().warning(
                QStringLiteral("Saved cart waits for the products being pulled again from the server"));
            m_cartAwaitsCatalogue = configId;
            co_return;
        }
    }
    m_cartAwaitsCatalogue.reset();
    m_restoring = false;
    if (m_disposed || !m_cart->isEmpty() || currentConfigId() != configId) {
        co_return;
    }
    *m_cart = std::move(restored);
    // Before the cart is judged empty: a card payment the terminal holds keeps its sale even without a line.
    if (const Json value = Json::parse(text->toStdString(), nullptr, false); value.is_object()) {
        if (const auto checkout = value.find("checkout"); checkout != value.end()) {
            SavedCheckout::restoreInto(*checkout, *m_cart);
        }
        if (const auto order = value.find(kCartSaleOrder); order != value.end() && order->is_string()) {
            m_cart->saleOrderUuid = QString::fromStdString(order->get<std::string>());
        }
    }
    if (m_cart->isEmpty()) {
        co_return;
    }
    if (_dropUnreadableFiscalPosition(*m_cart)) {
        _recompute(PosMessage{QStringLiteral("pos.msg_fiscal_position_unreadable"), {}, true});
    } else if (dropped == 0) {
        _recompute(PosMessage{QStringLiteral("pos.msg_cart_restored"), {}, false});
    } else {
        _recompute(PosMessage{QStringLiteral("pos.msg_recalled_missing"), {{QStringLiteral("count"), dropped}}, true});
    }
    customerChanged();
}

QCoro::Task<bool> PosController::_productsBeingPulled(int64_t configId) {
    // An emptied products table loses its mark of the last pull with it, and the whole pull it owes is remembered.
    try {
        SqliteStore& store = m_services.store();
        const bool owed = (co_await store.getValue(SqliteStore::refillOwedKey(configId))).has_value();
        co_return owed && !(co_await store.getValue(SyncService::productsSinceKey(configId))).has_value();
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<void> PosController::_restoreCartWithCatalogue(int64_t configId, uint64_t generation) {
    const std::weak_ptr<bool> alive = m_alive;
    co_await _restoreCurrentCart(configId, generation);
    if (alive.expired() || generation != m_loadGeneration || m_restoring) {
        co_return;
    }
    // Card payments the server listed as lost waited for the saved cart: what it holds is no lost payment.
    if (m_lostCardsWaiting && m_lostCardsWaiting->configId == configId) {
        std::vector<Json> waiting = std::move(m_lostCardsWaiting->entries);
        m_lostCardsWaiting.reset();
        takeBackCardPayments(std::move(waiting));
    }
}

HeldOrder::ProductLookup PosController::productLookup() const {
    const std::optional<Catalog>& catalog = _app().catalog();
    if (!catalog) {
        return [](int64_t) { return std::optional<Product>(); };
    }
    return [catalog = *catalog](int64_t id) { return catalog.byId(id); };
}

}  // namespace corvel

// Held and reopened sales, and what deleting one reports.

#include <qcoro/qcorofuture.h>

#include "core/app_exception.h"
#include "core/fmt.h"
#include "core/uuid.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/pos_controller.h"

namespace corvel {

namespace {

std::optional<int64_t> integerMember(const Json& map, const char* key) {
    const auto found = map.find(key);
    if (found == map.end() || !found->is_number_integer()) {
        return std::nullopt;
    }
    return found->get<int64_t>();
}

// One line of an order from the orders screen in the held-sale form.
Json heldLine(const Json& orderLine) {
    Json line = Json::object();
    line["product_id"] = orderLine.value("product_id", Json());
    line["name"] = "";
    line["qty"] = orderLine.value("qty", Json());
    line["discount"] = orderLine.contains("discount") ? orderLine.at("discount") : Json(0);
    const bool manual = orderLine.value("price_manual", Json()) == Json(true);
    line["manual_price"] = manual ? orderLine.value("price_unit", Json()) : Json(nullptr);
    line["customer_note"] = orderLine.contains("customer_note") ? orderLine.at("customer_note") : Json("");
    for (const char* key : {"barcode", "discount_barcode"}) {
        if (orderLine.contains(key)) {
            line[key] = orderLine.at(key);
        }
    }
    return line;
}

}  // namespace

QString PosController::holdLabel(int heldBefore, bool withCustomer) const {
    QString label =
        QLatin1Char('#') + QString::number(heldBefore + 1) + QLatin1Char(' ') + Fmt::time(m_services.clock().nowUtc());
    if (withCustomer && m_cart->partner) {
        label += QStringLiteral(" \u00B7 ") + m_cart->partner->name();
    }
    return label;
}

bool PosController::_refusedForKeptCardPayment() {
    if (!m_cart->holdsCardPayment()) {
        return false;
    }
    _say(QStringLiteral("pos.msg_card_payment_kept"), {}, true);
    return true;
}

bool PosController::_refusedForJournaledSale() {
    // Parked, the cart would forget its sale or its sale order: recalled later, it would be sold a second time.
    if (m_cart->saleUuid) {
        _say(QStringLiteral("pos.msg_hold_unconfirmed_sale"), {}, true);
        return true;
    }
    if (m_cart->saleOrderUuid) {
        _say(QStringLiteral("pos.msg_hold_sale_order_waiting"), {}, true);
        return true;
    }
    return false;
}

bool PosController::holdCurrent() {
    if (m_cart->isEmpty() || _refusedForJournaledSale() || _refusedForKeptCardPayment()) {
        return false;
    }
    m_deleted.flush();
    const QString label = holdLabel(static_cast<int>(m_state.held().size()), true);
    std::vector<HeldOrder> held = m_state.held();
    held.push_back(parkedCart(label));
    _saveHeld(std::move(held));
    clearCart();
    _say(QStringLiteral("pos.msg_held"), {{QStringLiteral("label"), label}}, false);
    return true;
}

HeldOrder PosController::parkedCart(const QString& label) const {
    // Rewards are not parked: the held list shows the price the sale will have when it comes back.
    const bool rewards = !m_cart->rewardRequests.empty() && m_calculator;
    const double total = rewards ? m_calculator->_compute(*m_cart).total : m_state.totals().total;
    return HeldOrder::fromCart(*m_cart, label, total, m_services.clock()).withRewardsRemoved(rewards);
}

void PosController::recall(const QString& heldId) {
    const std::vector<HeldOrder>& current = m_state.held();
    const auto found =
        std::find_if(current.begin(), current.end(), [&](const HeldOrder& h) { return h.id() == heldId; });
    if (found == current.end()) {
        return;
    }
    // The sale on screen would be parked, and a held sale keeps no card payment.
    if (!m_cart->isEmpty() && (_refusedForJournaledSale() || _refusedForKeptCardPayment())) {
        return;
    }
    const HeldOrder recalled = *found;
    // Restored aside first: a damaged held sale changes nothing and stays held.
    Cart restored;
    int dropped = 0;
    try {
        dropped = recalled.restoreInto(restored, productLookup());
    } catch (const std::exception& e) {
        m_services.logger().warning(QStringLiteral("Held sale ") + recalled.label() +
                                    QStringLiteral(" cannot be restored: ") + errorText(e));
        _say(QStringLiteral("pos.msg_recalled_missing"),
             {{QStringLiteral("count"), static_cast<int>(recalled.lines().size())}}, true);
        return;
    }

    m_deleted.flush();
    std::vector<HeldOrder> held;
    for (const HeldOrder& h : current) {
        if (h.id() != heldId) {
            held.push_back(h);
        }
    }
    if (!m_cart->isEmpty()) {
        held.push_back(parkedCart(holdLabel(static_cast<int>(held.size()), false)));
    }
    // The recalled sale brings its own pricelist and fiscal position.
    restored.loyaltyProgramId = m_cart->loyaltyProgramId;
    const bool positionUnreadable = _dropUnreadableFiscalPosition(restored);
    *m_cart = std::move(restored);
    _saveHeld(std::move(held));
    if (m_state.lastSale()) {
        publish({.lastSale = std::nullopt});
    }
    if (positionUnreadable) {
        _recompute(PosMessage{QStringLiteral("pos.msg_fiscal_position_unreadable"), {}, true});
    } else if (dropped == 0 && recalled.rewardsRemoved()) {
        // The customer was told a price with rewards: the cashier must know they have to be claimed again.
        _recompute(PosMessage{
            QStringLiteral("pos.msg_recalled_rewards_removed"), {{QStringLiteral("label"), recalled.label()}}, true});
    } else if (dropped == 0) {
        _recompute(
            PosMessage{QStringLiteral("pos.msg_recalled"), {{QStringLiteral("label"), recalled.label()}}, false});
    } else {
        _recompute(PosMessage{QStringLiteral("pos.msg_recalled_missing"), {{QStringLiteral("count"), dropped}}, true});
    }
    if (m_cart->partner) {
        customerChanged();
    }
}

void PosController::deleteHeld(const QString& heldId) {
    std::vector<HeldOrder> held;
    for (const HeldOrder& h : m_state.held()) {
        if (h.id() == heldId) {
            _logHeldDeleted(h);
        } else {
            held.push_back(h);
        }
    }
    _saveHeld(std::move(held));
}

void PosController::reopenRefusedSale(const Json& order, const QString& label, std::optional<QString> editName,
                                      std::optional<QString> editUuid, std::optional<Json> partnerRaw) {
    std::optional<Json> partner = std::move(partnerRaw);
    if (!partner) {
        if (const std::optional<int64_t> partnerId = integerMember(order, "partner_id")) {
            for (const Partner& cached : _app().partners()) {
                if (integerMember(cached.data(), "id") == *partnerId) {
                    partner = cached.data();
                    break;
                }
            }
        }
    }
    std::vector<Json> lines;
    const auto orderLines = order.find("lines");
    if (orderLines != order.end() && orderLines->is_array()) {
        for (const Json& orderLine : *orderLines) {
            if (orderLine.is_object()) {
                lines.push_back(heldLine(orderLine));
            }
        }
    }
    const Json& total = order.value("expected_total", Json(0));
    const auto note = order.find("note");
    HeldOrder reopened(
        newUuid(), m_services.clock().nowUtc(), label, std::move(lines), total.is_number() ? total.get<double>() : 0.0,
        std::move(partner), integerMember(order, "pricelist_id"), integerMember(order, "fiscal_position_id"),
        order.value("to_invoice", Json()) == Json(true),
        note != order.end() && note->is_string() ? QString::fromStdString(note->get<std::string>()) : QString(),
        std::move(editUuid), std::move(editName));
    // Checked before anything changes: a sale that cannot come back whole must stay where it was (in the journal or
    // on the server), so the caller hears of it instead of a sale that lives only in memory.
    // Lines whose product left the catalogue are dropped by the recall, which says so.
    Cart probe;
    try {
        reopened.restoreInto(probe, productLookup());
    } catch (const std::exception& e) {
        throw AppException(QStringLiteral("REOPEN_FAILED"), errorText(e));
    }
    const QString id = reopened.id();
    std::vector<HeldOrder> held = m_state.held();
    held.push_back(std::move(reopened));
    if (m_cart->holdsCardPayment()) {
        // The sale on screen keeps a card payment the terminal holds and cannot be parked: the reopened sale waits,
        // saved, among the held sales until that sale is finished.
        _saveHeld(std::move(held));
        _say(QStringLiteral("pos.msg_reopened_held"), {{QStringLiteral("label"), label}}, true);
        return;
    }
    publish({.held = std::move(held)});
    recall(id);
}

void PosController::_saveHeld(std::vector<HeldOrder> held) {
    Json list = Json::array();
    for (const HeldOrder& h : held) {
        list.push_back(h.toJson());
    }
    publish({.held = std::move(held)});
    if (m_boot) {
        const int64_t configId = m_boot->config().id();
        if (m_heldAside.configId == configId) {
            for (const Json& entry : m_heldAside.entries) {
                list.push_back(entry);
            }
        }
        startTask(writeHeld(configId, QString::fromStdString(list.dump())), QStringLiteral("saveHeld"));
    }
}

QCoro::Task<void> PosController::writeHeld(int64_t configId, QString text) {
    const std::weak_ptr<bool> alive = m_alive;
    Logger& logger = m_services.logger();
    const AliveToken::Watch logging = logger.alive();
    QString failure;
    try {
        co_await m_services.store().setValue(_heldKey(configId), std::move(text));
        co_return;
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (logging) {
        logger.warning(QStringLiteral("Held sales not saved: ") + failure);
    }
    if (!alive.expired()) {
        // Queued: a write that fails at once must not be hidden by the notice of the operation that started it.
        QMetaObject::invokeMethod(
            this, [this] { _say(QStringLiteral("pos.msg_held_save_failed"), {}, true); }, Qt::QueuedConnection);
    }
}

void PosController::_logHeldDeleted(const HeldOrder& held) {
    if (!m_calculator) {
        return;
    }
    Cart cart(held.pricelistId(), held.fiscalPositionId());
    try {
        held.restoreInto(cart, productLookup());
    } catch (const std::exception& e) {
        m_services.logger().warning(QStringLiteral("Deleted held sale ") + held.label() +
                                    QStringLiteral(" not reported: ") + errorText(e));
        return;
    }
    DeletedLineReport report{
        .type = QStringLiteral("order_deleted"),
        .orderRef = held.editName() && !held.editName()->isEmpty() ? *held.editName() : held.label(),
        .orderUuid = held.editUuid()};
    if (held.partner()) {
        report.partnerId = DeletedLineLog::partnerId(*held.partner());
    }
    m_deleted.reportDeletedSale(m_calculator->_compute(cart), report);
}

DeletedLineTill PosController::till() const {
    const AppState& app = _app();
    DeletedLineTill till;
    if (app.session()) {
        till.sessionId = app.session()->id();
    }
    if (app.boot() && app.boot()->config().hrEnabled() && app.employee()) {
        till.cashierId = app.employee()->id();
    }
    till.cashierName = app.cashierName();
    return till;
}

void PosController::deletedLinesTick() {
    m_deleted.flush();
}

}  // namespace corvel

// Held and reopened sales, and what deleting one reports.

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <set>

#include "core/app_exception.h"
#include "core/fmt.h"
#include "core/uuid.h"
#include "data/rpc/corvel_api.h"
#include "data/store/receipt_reference.h"
#include "data/store/sqlite_store.h"
#include "domain/pos/terminal_status.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/app_settings.h"
#include "state/pos_controller.h"
#include "state/saved_checkout.h"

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

bool PosController::cardPaymentSetAside() const {
    if (!m_cart->holdsCardPayment() || m_terminalRuns > 0) {
        return false;
    }
    // An approved payment is finished on the payment screen, offline too; one whose outcome the terminal has not told
    // (the server down, or the terminal silent while it answers) waits with its sale, held, and the next customer is
    // served. The held sale is asked about whenever the server answers.
    return std::none_of(m_cart->terminalPayments.begin(), m_cart->terminalPayments.end(),
                        [](const PaymentLine& line) { return line.approved; });
}

bool PosController::_refusedToPark() {
    if (_refusedForJournaledSale()) {
        return true;
    }
    return !cardPaymentSetAside() && _refusedForKeptCardPayment();
}

std::vector<PaymentLine> PosController::heldCardPayments(const HeldOrder& held) {
    std::vector<PaymentLine> kept;
    if (held.checkout()) {
        Cart cart;
        SavedCheckout::restoreInto(*held.checkout(), cart);
        for (const PaymentLine& line : cart.terminalPayments) {
            if (line.heldByTerminal()) {
                kept.push_back(line);
            }
        }
    }
    return kept;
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
    if (m_cart->isEmpty() || _refusedToPark()) {
        return false;
    }
    m_deleted.flush();
    const QString label = holdLabel(static_cast<int>(m_state.held().size()), true);
    const bool withCard = m_cart->holdsCardPayment();
    std::vector<HeldOrder> held = m_state.held();
    held.push_back(parkedCart(label));
    if (withCard) {
        // The payment goes with the held sale: the cart lets it go.
        for (const PaymentLine& line : m_cart->terminalPayments) {
            m_services.logger().warning(QStringLiteral("Card payment ") + line.terminalRef.value_or(QString()) +
                                        QStringLiteral(" set aside with held sale ") + label +
                                        QStringLiteral(": the terminal is asked once the server answers"));
        }
        m_keptCart.reset();
    }
    clearCart();
    // The held list and the emptied cart are written as one: a kill between two writes would leave the sale both
    // held and on screen, to be sold and recalled again.
    m_cartSaveTimer.stop();
    m_cartSaveConfigId.reset();
    _saveHeld(std::move(held), cartText());
    if (withCard) {
        settleHeldCardPayments();
        _say(QStringLiteral("pos.msg_held_card_aside"), {{QStringLiteral("label"), Fmt::isolated(label)}}, true);
    } else {
        _say(QStringLiteral("pos.msg_held"), {{QStringLiteral("label"), label}}, false);
    }
    return true;
}

HeldOrder PosController::parkedCart(const QString& label) const {
    // Rewards are not parked: the held list shows the price the sale will have when it comes back.
    const bool rewards = !m_cart->rewardRequests.empty() && m_calculator;
    const double total = rewards ? m_calculator->_compute(*m_cart).total : m_state.totals().total;
    HeldOrder parked = HeldOrder::fromCart(*m_cart, label, total, m_services.clock()).withRewardsRemoved(rewards);
    // A sale set aside with a card payment the terminal holds keeps it, and the receipt number given to the terminal.
    if (m_cart->holdsCardPayment()) {
        parked = parked.withCheckout(SavedCheckout::toJson(*m_cart));
    }
    return parked;
}

void PosController::recall(const QString& heldId) {
    recallHeld(heldId, std::nullopt);
}

void PosController::recallHeld(const QString& heldId, std::optional<PosMessage> told) {
    const std::vector<HeldOrder>& current = m_state.held();
    const auto found =
        std::find_if(current.begin(), current.end(), [&](const HeldOrder& h) { return h.id() == heldId; });
    if (found == current.end()) {
        return;
    }
    // The sale on screen would be parked: it must be one that can be.
    if (!m_cart->isEmpty() && _refusedToPark()) {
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
    // The recalled sale brings its own pricelist and fiscal position, and the card payment it was set aside with.
    restored.loyaltyProgramId = m_cart->loyaltyProgramId;
    if (recalled.checkout()) {
        SavedCheckout::restoreInto(*recalled.checkout(), restored);
    }
    const bool positionUnreadable = _dropUnreadableFiscalPosition(restored);
    // A card payment of the sale on screen went with it to the held list.
    m_keptCart.reset();
    *m_cart = std::move(restored);
    publish({.held = held});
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
            told
                ? std::move(*told)
                : PosMessage{QStringLiteral("pos.msg_recalled"), {{QStringLiteral("label"), recalled.label()}}, false});
    } else {
        _recompute(PosMessage{QStringLiteral("pos.msg_recalled_missing"), {{QStringLiteral("count"), dropped}}, true});
    }
    // The held list and the cart that took the sale are written as one, once the cart is priced: a kill between two
    // writes would lose the recalled sale, or keep the parked one both held and on screen.
    if (m_cartSaveTimer.isActive() && m_cartSaveConfigId) {
        m_cartSaveTimer.stop();
        m_cartSaveConfigId.reset();
        _saveHeld(std::move(held), cartText());
    } else {
        _saveHeld(std::move(held));
    }
    if (m_cart->partner) {
        customerChanged();
    }
}

void PosController::deleteHeld(const QString& heldId) {
    for (const HeldOrder& h : m_state.held()) {
        if (h.id() == heldId && !heldCardPayments(h).empty()) {
            // Deleted, the sale would lose a payment the terminal holds or approved: it ends only as a sale.
            _say(QStringLiteral("pos.msg_held_card_kept"), {{QStringLiteral("label"), Fmt::isolated(h.label())}}, true);
            return;
        }
    }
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

std::optional<Json> PosController::approvedCardsOf(const Json& payload) const {
    const auto payments = payload.find("payments");
    if (!m_boot || payments == payload.end() || !payments->is_array()) {
        return std::nullopt;
    }
    Cart cart;
    for (const Json& entry : *payments) {
        const auto text = [&entry](const char* key) -> std::optional<QString> {
            const auto it = entry.is_object() ? entry.find(key) : entry.end();
            return it != entry.end() && it->is_string() && !it->get<std::string>().empty()
                       ? std::optional<QString>(QString::fromStdString(it->get<std::string>()))
                       : std::nullopt;
        };
        const std::optional<int64_t> methodId =
            entry.is_object() ? integerMember(entry, "payment_method_id") : std::nullopt;
        const auto amount = entry.is_object() ? entry.find("amount") : entry.end();
        // Only a terminal's approval carries a transaction: a line the terminal did not approve is never recorded.
        if (!methodId || amount == entry.end() || !amount->is_number() || !text("terminal_ref") ||
            !entry.contains("transaction_id")) {
            continue;
        }
        const auto& methods = m_boot->paymentMethods();
        const auto method = std::find_if(methods.begin(), methods.end(),
                                         [&](const PaymentMethodInfo& m) { return m.id() == *methodId; });
        if (method == methods.end() || !method->isTerminal()) {
            continue;
        }
        PaymentLine line(*method, amount->get<double>());
        line.terminalRef = text("terminal_ref");
        line.transactionId = text("transaction_id").value_or(QString());
        line.cardType = text("card_type").value_or(QString());
        line.approved = true;
        cart.terminalPayments.push_back(std::move(line));
    }
    if (cart.terminalPayments.empty()) {
        return std::nullopt;
    }
    const std::optional<int64_t> session = integerMember(payload, "session_id");
    const std::optional<int64_t> login = integerMember(payload, "login_number");
    const std::optional<int64_t> sequence = integerMember(payload, "sequence_number");
    if (session && login && sequence) {
        cart.reservedSessionId = session;
        cart.reservedLoginNumber = login;
        cart.reservedSequence = sequence;
    }
    return SavedCheckout::toJson(cart);
}

void PosController::reopenRefusedSale(const Json& order, const QString& label, std::optional<QString> editName,
                                      std::optional<QString> editUuid, std::optional<Json> partnerRaw,
                                      std::optional<Json> checkout) {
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
    reopened = reopened.withCheckout(std::move(checkout));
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

PosController::CorrectionCopy PosController::reopenCorrection(const Json& order, const QString& name,
                                                              const QString& uuid, std::optional<Json> partnerRaw,
                                                              std::optional<Json> checkout) {
    // Parked and opened again, the correction would be two carts for one server order: both could be paid, and the
    // server, which records the order once, would keep one of the payments.
    if (m_cart->editUuid == uuid) {
        _say(QStringLiteral("pos.msg_correction_open"), {{QStringLiteral("name"), Fmt::isolated(name)}}, false);
        return CorrectionCopy::onScreen;
    }
    const std::vector<HeldOrder>& held = m_state.held();
    const auto copy = std::find_if(held.begin(), held.end(), [&](const HeldOrder& h) { return h.editUuid() == uuid; });
    if (copy != held.end()) {
        recall(copy->id());
        return m_cart->editUuid == uuid ? CorrectionCopy::recalled : CorrectionCopy::held;
    }
    reopenRefusedSale(order, name, name, uuid, std::move(partnerRaw), std::move(checkout));
    return CorrectionCopy::opened;
}

bool PosController::correctionOpen(const QString& uuid) const {
    const std::vector<HeldOrder>& held = m_state.held();
    return m_cart->editUuid == uuid ||
           std::any_of(held.begin(), held.end(), [&](const HeldOrder& h) { return h.editUuid() == uuid; });
}

QCoro::Task<bool> PosController::correctionWaitingHere(QString uuid) {
    // The services outlive every controller: nothing of this one is touched after the wait.
    SqliteStore& store = m_services.store();
    Logger& logger = m_services.logger();
    const AliveToken::Watch logging = logger.alive();
    std::optional<PendingOrder> row;
    QString unreadable;
    try {
        row = co_await store.getOrder(uuid);
    } catch (const std::exception& e) {
        unreadable = errorText(e);
    }
    if (!unreadable.isEmpty()) {
        if (logging) {
            logger.warning(QStringLiteral("Correction ") + uuid + QStringLiteral(" not reopened: its journal row ") +
                           QStringLiteral("cannot be read: ") + unreadable);
        }
        co_return true;
    }
    // A synced row is an earlier correction the server recorded: the order was put back to draft since.
    co_return row && row->status != QLatin1String(PendingOrder::kSynced) &&
        row->status != QLatin1String(PendingOrder::kCancelled);
}

void PosController::_saveHeld(std::vector<HeldOrder> held, std::optional<QString> cart) {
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
        startTask(writeHeld(configId, QString::fromStdString(list.dump()), std::move(cart)),
                  QStringLiteral("saveHeld"));
    }
}

QCoro::Task<void> PosController::writeHeld(int64_t configId, QString text, std::optional<QString> cart) {
    const std::weak_ptr<bool> alive = m_alive;
    Logger& logger = m_services.logger();
    const AliveToken::Watch logging = logger.alive();
    QString failure;
    try {
        if (cart) {
            std::vector<std::pair<QString, QString>> values;
            values.emplace_back(_heldKey(configId), std::move(text));
            values.emplace_back(_cartKey(configId), std::move(*cart));
            co_await m_services.store().setValues(std::move(values));
        } else {
            co_await m_services.store().setValue(_heldKey(configId), std::move(text));
        }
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

void PosController::settleHeldCardPayments() {
    if (m_disposed || m_settlingHeld || !onlineForSale()) {
        return;
    }
    const bool any = std::any_of(m_state.held().begin(), m_state.held().end(),
                                 [](const HeldOrder& h) { return !heldCardPayments(h).empty(); });
    if (any) {
        startTask(_settleHeldCardPayments(), QStringLiteral("settleHeldCardPayments"));
    }
}

QCoro::Task<void> PosController::_settleHeldCardPayments() {
    const std::shared_ptr<CorvelApi> api = m_context.appController().moduleClient();
    const std::optional<int64_t> configId = currentConfigId();
    if (m_settlingHeld || !api || !configId || !_app().online()) {
        co_return;
    }
    const std::weak_ptr<bool> alive = m_alive;
    m_settlingHeld = true;
    struct Ask {
        QString heldId;
        PaymentLine line;
    };
    std::vector<Ask> asks;
    for (const HeldOrder& h : m_state.held()) {
        for (const PaymentLine& line : heldCardPayments(h)) {
            if (!line.approved && line.terminalRef) {
                asks.push_back({h.id(), line});
            }
        }
    }
    QStringList approved;
    QString firstApproved;
    for (const Ask& ask : asks) {
        Json answer;
        std::optional<QString> failure;
        try {
            answer = co_await api->terminalPaymentStatus(*configId, ask.line.method.id(), *ask.line.terminalRef);
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        if (alive.expired()) {
            co_return;
        }
        if (failure) {
            m_services.logger().warning(QStringLiteral("Card payment ") + *ask.line.terminalRef +
                                        QStringLiteral(" of a held sale not settled: ") + *failure);
            continue;
        }
        const auto flag = [&answer](const char* key) {
            return answer.is_object() && answer.value(key, Json(false)) == Json(true);
        };
        // A start that never reached the terminal can never be approved: the held sale keeps no payment for it.
        const bool neverReceived = terminalNeverReceived(answer) && !terminalStartPending(*ask.line.terminalRef);
        if (!flag("done") && !neverReceived) {
            continue;  // still open at the terminal
        }
        PaymentLine line = ask.line;
        line.terminalSent = false;
        if (neverReceived) {
            line.terminalEnd = PaymentLine::TerminalEnd::cancelled;
        } else if (flag("approved")) {
            line.approved = true;
            const auto text = [&answer](const char* key) {
                const auto it = answer.find(key);
                return it != answer.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                             : QString();
            };
            line.transactionId = text("transaction_id");
            line.cardType = text("card_type");
        } else {
            line.terminalEnd =
                flag("cancelled") ? PaymentLine::TerminalEnd::cancelled : PaymentLine::TerminalEnd::refused;
        }
        const std::optional<QString> label = settleHeldPayment(ask.heldId, line);
        if (label && line.approved) {
            approved << Fmt::isolated(*label);
            if (firstApproved.isEmpty()) {
                firstApproved = ask.heldId;
            }
        }
    }
    m_settlingHeld = false;
    if (approved.isEmpty()) {
        co_return;
    }
    // The money is taken: the sale comes back on screen to be validated, at once when the till is free.
    if (m_cart->isEmpty() && !m_state.busy() && m_finishing == 0 && m_terminalRuns == 0) {
        recallHeld(firstApproved, PosMessage{QStringLiteral("pos.msg_recalled_card_approved"),
                                             {{QStringLiteral("label"), approved.front()}},
                                             true});
        co_return;
    }
    _say(QStringLiteral("pos.msg_held_card_approved"), {{QStringLiteral("label"), approved.join(QStringLiteral(", "))}},
         true);
}

void PosController::takeBackCardPayments(std::vector<Json> unused) {
    if (m_disposed || !m_boot) {
        return;
    }
    if (m_restoring) {
        m_lostCardsWaiting = HeldAside{m_boot->config().id(), std::move(unused)};
        return;
    }
    // What the till keeps already is no lost payment.
    std::set<std::pair<int64_t, QString>> kept;
    const auto keep = [&kept](const std::vector<PaymentLine>& lines) {
        for (const PaymentLine& line : lines) {
            if (line.terminalRef) {
                kept.insert({line.method.id(), *line.terminalRef});
            }
        }
    };
    keep(m_cart->terminalPayments);
    if (m_keptCart) {
        keep(m_keptCart->terminalPayments);
    }
    for (const HeldOrder& h : m_state.held()) {
        if (h.checkout()) {
            Cart cart;
            SavedCheckout::restoreInto(*h.checkout(), cart);
            keep(cart.terminalPayments);
        }
    }
    const int64_t configId = m_boot->config().id();
    // A held sale that could not be read may still hold it: its text names the reference.
    const auto heldAside = [&](const QString& reference) {
        const std::string quoted = "\"" + reference.toStdString() + "\"";
        return m_heldAside.configId == configId &&
               std::any_of(m_heldAside.entries.begin(), m_heldAside.entries.end(),
                           [&](const Json& entry) { return entry.dump().find(quoted) != std::string::npos; });
    };
    const QString language = _settings().language();
    std::vector<HeldOrder> held = m_state.held();
    QStringList amounts;
    QString first;
    for (const Json& entry : unused) {
        if (!entry.is_object()) {
            continue;
        }
        const auto text = [&entry](const char* key) -> std::optional<QString> {
            const auto it = entry.find(key);
            return it != entry.end() && it->is_string()
                       ? std::optional<QString>(QString::fromStdString(it->get<std::string>()))
                       : std::nullopt;
        };
        const std::optional<QString> reference = text("reference");
        const std::optional<int64_t> methodId = integerMember(entry, "payment_method_id");
        const auto amount = entry.find("amount");
        const auto& methods = m_boot->paymentMethods();
        const auto method = std::find_if(methods.begin(), methods.end(), [&](const PaymentMethodInfo& m) {
            return methodId && m.id() == *methodId && m.isTerminal();
        });
        if (!reference || reference->isEmpty() || method == methods.end() || amount == entry.end() ||
            !amount->is_number() || !(amount->get<double>() > 0)) {
            m_services.logger().warning(QStringLiteral("An unused card payment the server listed cannot be taken "
                                                       "back here: ") +
                                        QString::fromStdString(entry.dump()));
            continue;
        }
        if (kept.count({method->id(), *reference}) || heldAside(*reference)) {
            continue;
        }
        kept.insert({method->id(), *reference});
        PaymentLine line(*method, amount->get<double>());
        line.terminalRef = reference;
        line.transactionId = text("transaction_id").value_or(QString());
        line.cardType = text("card_type").value_or(QString());
        line.approved = true;
        Cart cart;
        const PosConfigInfo& config = m_boot->config();
        cart.pricelistId = config.usePricelist() ? config.pricelistId() : std::nullopt;
        cart.fiscalPositionId = config.defaultFiscalPositionId();
        cart.terminalPayments.push_back(line);
        // The sale it was for comes back under the receipt number the terminal was given, as a held sale keeps it.
        if (const std::optional<ReceiptReference> numbers = ReceiptReference::read(reference->toStdString())) {
            cart.reservedSessionId = numbers->session;
            cart.reservedLoginNumber = numbers->login;
            cart.reservedSequence = numbers->sequence;
        }
        const QString label = holdLabel(static_cast<int>(held.size()), false) + QStringLiteral(" \u00B7 ") + *reference;
        HeldOrder order =
            HeldOrder::fromCart(cart, label, 0, m_services.clock()).withCheckout(SavedCheckout::toJson(cart));
        if (first.isEmpty()) {
            first = order.id();
        }
        held.push_back(std::move(order));
        m_services.logger().warning(QStringLiteral("Card payment ") + *reference + QStringLiteral(" of ") +
                                    QString::number(line.amount, 'f', 2) +
                                    QStringLiteral(", approved and unused on the server, lost with a damaged page: "
                                                   "taken back as held sale ") +
                                    label);
        amounts << Fmt::isolated(Fmt::money(line.amount, m_boot->currency(), language));
    }
    const int count = static_cast<int>(amounts.size());
    if (count == 0) {
        m_services.logger().info(QStringLiteral("The server holds no unused card payment this till lost"));
        _say(QStringLiteral("pos.msg_lost_cards_none"), {}, false);
        return;
    }
    const PosMessage told{
        QStringLiteral("pos.msg_lost_cards_found"),
        {{QStringLiteral("count"), count}, {QStringLiteral("amounts"), amounts.join(QStringLiteral(", "))}},
        true};
    _saveHeld(std::move(held));
    // On screen at once when the till is free, as a held sale whose payment the terminal approved.
    if (m_cart->isEmpty() && !m_state.busy() && m_finishing == 0 && m_terminalRuns == 0) {
        recallHeld(first, told);
    } else {
        _say(told.key, told.params, true);
    }
}

std::optional<QString> PosController::settleHeldPayment(const QString& heldId, const PaymentLine& line) {
    std::vector<HeldOrder> held = m_state.held();
    const auto found = std::find_if(held.begin(), held.end(), [&](const HeldOrder& h) { return h.id() == heldId; });
    if (found == held.end() || !found->checkout()) {
        return std::nullopt;  // recalled or deleted meanwhile
    }
    Cart cart;
    SavedCheckout::restoreInto(*found->checkout(), cart);
    std::vector<PaymentLine>& kept = cart.terminalPayments;
    const auto same = std::find_if(kept.begin(), kept.end(), [&](const PaymentLine& k) { return k.uuid == line.uuid; });
    if (same == kept.end() || !same->terminalSent) {
        return std::nullopt;
    }
    if (line.heldByTerminal()) {
        *same = line;
    } else {
        kept.erase(same);
    }
    m_services.logger().info(QStringLiteral("Card payment ") + line.terminalRef.value_or(QString()) +
                             QStringLiteral(" of held sale ") + found->label() +
                             (line.approved ? QStringLiteral(": approved at the terminal")
                                            : QStringLiteral(": ended at the terminal without money")));
    const QString label = found->label();
    *found = found->withCheckout(cart.holdsCardPayment() ? SavedCheckout::toJson(cart) : std::nullopt);
    _saveHeld(std::move(held));
    return label;
}

void PosController::deletedLinesTick() {
    m_deleted.flush();
}

}  // namespace corvel

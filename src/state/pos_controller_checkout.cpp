// Handing the cart over: the payment check, checkout through the sale journal, the one-key payment, sale orders
// and quotations, the pro-forma note and the reference a card terminal receives before the sale exists.

#include <qcoro/qcorofuture.h>

#include <QStringList>
#include <algorithm>
#include <set>

#include "core/app_exception.h"
#include "core/float_round.h"
#include "core/fmt.h"
#include "core/json_read.h"
#include "core/logger.h"
#include "core/uuid.h"
#include "data/orders/order_payload.h"
#include "data/orders/order_service.h"
#include "data/rpc/corvel_api.h"
#include "data/store/sqlite_store.h"
#include "domain/pos/payment_rules.h"
#include "domain/pos/terminal_status.h"
#include "printing/document_service.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/pos_controller.h"
#include "state/saved_checkout.h"
#include "state/settings_controller.h"

namespace corvel {

namespace {

AppException noSession() {
    return AppException(QString::fromLatin1(ErrorCode::noSession));
}

// The money a journaled sale took is in no record when another copy of its order paid it first.
bool paidBefore(const PendingOrder& row) {
    return OrderService::paidByAnotherCopy(row);
}

// The card of such a sale: the server's receipt is the earlier copy's, so it has none to reprint, and its figures
// are those this sale took, from the till's own receipt.
LastSale notRecorded(LastSale last, const PendingOrder& row) {
    last.paymentNotRecorded = true;
    last.receipt.reset();
    if (row.receipt) {
        try {
            last.figures = SaleFigures::of(ReceiptData::fromJson(*row.receipt));
        } catch (const std::exception&) {
            // The figures the card had stand.
        }
    }
    return last;
}

// The last sale as its journal row now tells it. A confirmed sale stays confirmed: the journal never takes a sale
// back from the server.
LastSale followed(LastSale last, const PendingOrder& row) {
    if (last.state == SaleState::confirmed) {
        return last;
    }
    if (paidBefore(row)) {
        last.state = SaleState::confirmed;
        return last.paymentNotRecorded ? last : notRecorded(std::move(last), row);
    }
    if (row.status == QLatin1String(PendingOrder::kSynced)) {
        last.state = SaleState::confirmed;
        const QString name = row.result ? JsonRead::qtext(*row.result, "name") : QString();
        if (!name.isEmpty()) {
            last.reference = name;
        }
    } else if (row.status == QLatin1String(PendingOrder::kConflict) ||
               row.status == QLatin1String(PendingOrder::kCancelled)) {
        last.state = SaleState::rejected;
    } else {
        last.state = SaleState::pendingOffline;
    }
    return last;
}

// Clears busy when the submission ends, however it ends, while the controller lives.
class BusyScope {
public:
    BusyScope(std::weak_ptr<bool> alive, std::function<void()> clear)
        : m_alive(std::move(alive)), m_clear(std::move(clear)) {}
    ~BusyScope() {
        if (!m_alive.expired()) {
            m_clear();
        }
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    std::weak_ptr<bool> m_alive;
    std::function<void()> m_clear;
};

// Holds the cart saves off while a sale is being journaled; released by hand once the journal has answered, or
// when the scope ends however it ends.
class CartSavesHeld {
public:
    CartSavesHeld(std::weak_ptr<bool> alive, int& counter) : m_alive(std::move(alive)), m_counter(&counter) {
        ++*m_counter;
    }
    ~CartSavesHeld() { release(); }
    CartSavesHeld(const CartSavesHeld&) = delete;
    CartSavesHeld& operator=(const CartSavesHeld&) = delete;
    void release() {
        if (m_counter != nullptr && !m_alive.expired()) {
            --*m_counter;
        }
        m_counter = nullptr;
    }

private:
    std::weak_ptr<bool> m_alive;
    int* m_counter;
};

// The last-sale card of a journal row.
LastSale lastSaleOf(const PendingOrder& row) {
    LastSale last;
    last.state = SaleState::pendingOffline;
    last.uuid = row.uuid;
    last.reference = row.reference;
    last.receipt = OrderService::receiptOf(row);
    if (last.receipt) {
        last.figures = SaleFigures::of(*last.receipt);
        if (!last.receipt->orderName.isEmpty()) {
            last.reference = last.receipt->orderName;
        }
    }
    if (paidBefore(row)) {
        last.state = SaleState::confirmed;
        return notRecorded(std::move(last), row);
    }
    return followed(std::move(last), row);
}

// The outcome of a journaled sale (not cancelled) that a cart turns out to be: that cart was sold. A cart names its
// sale only while the sale is unconfirmed, so a sale still waiting is still unconfirmed.
SaleOutcome outcomeOfSold(PendingOrder row) {
    const LastSale last = lastSaleOf(row);
    const SaleState state = last.state == SaleState::pendingOffline ? SaleState::unconfirmed : last.state;
    SaleOutcome outcome{state, std::move(row), std::nullopt, last.receipt};
    if (last.paymentNotRecorded) {
        outcome.recordedBefore = RecordedBefore::anotherCopy;
    }
    return outcome;
}

// The reference a cart's sale is journaled under when a receipt number was reserved for it.
std::optional<QString> reservedReference(const Cart& cart) {
    if (!cart.reservedSequence || !cart.reservedSessionId || !cart.reservedLoginNumber) {
        return std::nullopt;
    }
    return QStringLiteral("Order ") +
           OrderService::receiptRef(*cart.reservedSessionId, *cart.reservedLoginNumber, *cart.reservedSequence);
}

}  // namespace

QString PosController::proformaReference(const QDateTime& localTime) {
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("PF-") + QString::number(date.year() % 100) + two(date.month()) + two(date.day()) +
           QLatin1Char('-') + two(time.hour()) + two(time.minute()) + two(time.second());
}

PaymentCheck PosController::checkPayments(const std::vector<PaymentLine>& payments) const {
    if (!m_boot) {
        throw AppException(QString::fromLatin1(ErrorCode::noSession), QStringLiteral("no point of sale loaded"));
    }
    const CartTotals& totals = m_state.totals();
    return PaymentRules::check(m_boot->currency(), m_cart->partner.has_value(), payments, totals.dueCash,
                               totals.dueOther);
}

bool PosController::onlineForSale() const {
    return _app().online() && m_context.appController().moduleClient() != nullptr;
}

QCoro::Task<SaleOutcome> PosController::checkout(std::vector<PaymentLine> payments, double change) {
    const AppState& app = _app();
    if (!app.canSell() || !m_boot) {
        throw noSession();
    }
    // Validating again over a cart that a finished sale emptied must not journal a sale of nothing.
    if (!m_cart->hasLines()) {
        throw AppException(QString::fromLatin1(ErrorCode::modulePrefix) + QStringLiteral("EMPTY_ORDER"),
                           QStringLiteral("empty cart"));
    }
    const std::weak_ptr<bool> alive = m_alive;
    // Validating a cart whose sale the journal holds shows that sale again: selling its lines once more would sell
    // them twice, and charge its card payment to a second sale. The cart names its sale while the sale is kept on
    // screen; any other copy of it is known by the receipt number reserved for its card payment.
    if (m_cart->saleUuid || reservedReference(*m_cart)) {
        const std::optional<PendingOrder> row = co_await soldSaleOf(*m_cart);
        if (row) {
            SaleOutcome sold = outcomeOfSold(*row);
            if (!alive.expired()) {
                if (m_cart->saleUuid != row->uuid) {
                    m_services.logger().warning(QStringLiteral("The cart on screen is sale ") + row->reference +
                                                QStringLiteral(" (") + row->uuid +
                                                QStringLiteral("), already journaled: it is not sold again"));
                    m_cart->saleUuid = row->uuid;
                    acceptKeptCart();
                }
                afterSale(sold, lastSaleOf(*row).figures);
            }
            co_return sold;
        }
        if (alive.expired() || !m_cart->hasLines()) {
            throw AppException(QString::fromLatin1(ErrorCode::modulePrefix) + QStringLiteral("EMPTY_ORDER"),
                               QStringLiteral("empty cart"));
        }
    }
    // The sale ends the cart with its card payments: one the terminal holds or approved must be among the payments
    // it records, approved, or the money taken would be recorded nowhere.
    for (const PaymentLine& kept : m_cart->terminalPayments) {
        const auto recorded = std::find_if(payments.begin(), payments.end(), [&](const PaymentLine& line) {
            return line.uuid == kept.uuid && line.approved;
        });
        if (kept.heldByTerminal() && recorded == payments.end()) {
            _say(QStringLiteral("pos.msg_card_payment_kept"), {}, true);
            throw AppException(QStringLiteral("CARD_PAYMENT_KEPT"));
        }
    }
    m_deleted.flush();
    publish({.busy = true});
    const BusyScope busy(alive, [this] { publish({.busy = false}); });
    // Sold, a cart whose sale order the server may hold would reach it twice: that order goes first.
    if (const std::optional<QString> order = m_cart->saleOrderUuid) {
        co_await m_services.orderService().letSaleOrderGo(*order);
        if (alive.expired()) {
            throw AppException(QString::fromLatin1(ErrorCode::noSession), QStringLiteral("sale screen closed"));
        }
        if (m_cart->saleOrderUuid == order) {
            m_cart->saleOrderUuid.reset();
        }
    }
    // The cart as it is goes to the store now, ahead of the journal's step that ends it; nothing is saved after
    // that step until the journal has answered.
    writeWaitingCartSave();
    CartSavesHeld savesHeld(alive, m_checkingOut);

    // A line of 0,00 pays nothing: the payment rules accept it only on a sale of 0,00, which is recorded with no
    // payment at all.
    const CurrencyInfo& currency = m_boot->currency();
    std::erase_if(payments, [&currency](const PaymentLine& p) { return currency.compare(p.amount, 0) == 0; });
    double paid = 0;
    for (const PaymentLine& payment : payments) {
        paid += payment.amount;
    }
    const SaleFigures figures = SaleFigures::of(currency, m_state.totals().total, paid, change);
    // The payload leaves out a reward request the cart shows no line for; the log keeps why the customer's points
    // were not spent on it.
    for (const size_t n : OrderPayload::unshownRewards(*m_cart, m_state.totals())) {
        m_services.logger().warning(QStringLiteral("Reward ") + QString::number(m_cart->rewardRequests[n].rewardId) +
                                    QStringLiteral(" not requested with the sale: the cart shows no line for it"));
    }
    // Made again for a second attempt under a new login number: the cart and the state are read when it is made.
    const auto request = [this, &payments, change] {
        const AppState& now = _app();
        const std::optional<EmployeeInfo>& employee = now.employee();
        return CheckoutRequest{*m_boot,
                               *now.session(),
                               *now.loginNumber(),
                               *m_cart,
                               m_state.totals(),
                               payments,
                               change,
                               now.cashierName(),
                               _settings().terminalName(),
                               employee ? std::optional<int64_t>(employee->id()) : std::nullopt,
                               _cartKey(m_boot->config().id())};
    };
    OrderService& orders = m_services.orderService();
    SaleOutcome outcome = co_await numbered<SaleOutcome>([&] { return orders.checkout(request(), onlineForSale()); });
    if (alive.expired()) {
        co_return outcome;
    }
    savesHeld.release();
    if (outcome.state == SaleState::unconfirmed) {
        // Kept on screen until its journal row settles it, the cart names its sale wherever it is saved, and so does
        // the copy the card payment rule keeps: a cart put back by that rule is still the sale's.
        m_cart->saleUuid = outcome.order.uuid;
        acceptKeptCart();
    }
    afterSale(outcome, figures);
    co_return outcome;
}

void PosController::afterSale(const SaleOutcome& outcome, const SaleFigures& figures) {
    AppController& appController = m_context.appController();
    if (outcome.error && outcome.error->retryable()) {
        appController._setOnline(false);
    } else if (outcome.state == SaleState::confirmed) {
        appController._setOnline(true);
    }
    if (outcome.state != SaleState::confirmed && outcome.state != SaleState::pendingOffline) {
        // The cart stays for another attempt or a correction; the journal ended its saved copy, which is written
        // again now (naming its sale when the journal keeps it).
        _scheduleCartSave();
        writeWaitingCartSave();
        return;
    }
    // The sale is journaled: whatever happens from here, it is finished and the cart is handed back empty.
    std::vector<int64_t> sold = endSoldCart();
    LastSale last;
    last.state = outcome.state;
    last.reference =
        outcome.receipt && !outcome.receipt->orderName.isEmpty() ? outcome.receipt->orderName : outcome.order.reference;
    last.uuid = outcome.order.uuid;
    // The receipt screen sums the sale up from its receipt: the card shows the same figures.
    last.figures = outcome.receipt ? SaleFigures::of(*outcome.receipt) : figures;
    last.receipt = outcome.receipt;
    if (outcome.recordedBefore == RecordedBefore::anotherCopy) {
        // The server's receipt is the earlier copy's: this sale has none to reprint, only money to give back.
        last.paymentNotRecorded = true;
        last.figures = figures;
        last.receipt.reset();
    }
    publish({.lastSale = std::move(last)});
    if (outcome.state == SaleState::confirmed) {
        appController.startStockRefresh(std::move(sold));
    }
}

std::vector<int64_t> PosController::endSoldCart() {
    // Its card payments are recorded with the sale, so the cart lets them go: no copy of it outlives the sale.
    m_keptCart.reset();
    std::vector<int64_t> sold;
    std::set<int64_t> seen;
    for (const CartLine& l : m_cart->lines) {
        if (seen.insert(l.product.id()).second) {
            sold.push_back(l.product.id());
        }
    }
    try {
        clearCart();
    } catch (const std::exception& e) {
        m_services.logger().error(QStringLiteral("Cart not cleared after the sale"), errorText(e));
        m_cart->clear();
    }
    return sold;
}

QCoro::Task<std::optional<PendingOrder>> PosController::soldSaleOf(Cart cart) {
    // The services outlive every controller: nothing of this one is touched after a wait.
    SqliteStore& store = m_services.store();
    Logger& logger = m_services.logger();
    const AliveToken::Watch logging = logger.alive();
    const std::optional<QString> reference = reservedReference(cart);
    std::optional<PendingOrder> sold;
    std::exception_ptr unreadable;
    try {
        if (cart.saleUuid) {
            sold = co_await store.getOrder(*cart.saleUuid);
        }
        // A copy of a sale the server recorded is that sale.
        if (const std::optional<QString> recorded = sold ? OrderService::recordedAs(*sold) : std::nullopt) {
            sold = co_await store.getOrder(*recorded);
        }
        if ((!sold || sold->status == QLatin1String(PendingOrder::kCancelled)) && reference) {
            sold.reset();
            const QList<PendingOrder> rows = co_await store.ordersWithReference(*cart.reservedSessionId, *reference);
            for (const PendingOrder& row : rows) {
                if (row.status != QLatin1String(PendingOrder::kCancelled) && !row.isSaleOrder()) {
                    sold = row;
                }
            }
        }
    } catch (...) {
        unreadable = std::current_exception();
    }
    if (unreadable) {
        // Not an absent sale: it may exist.
        if (logging) {
            logger.warning(QStringLiteral("The sale of the cart could not be read: ") + errorText(unreadable));
        }
        std::rethrow_exception(unreadable);
    }
    if (sold && sold->status == QLatin1String(PendingOrder::kCancelled)) {
        sold.reset();
    }
    co_return sold;
}

void PosController::followSaleRow(const PendingOrder& row) {
    if (m_disposed || !m_cart->saleUuid || *m_cart->saleUuid != row.uuid) {
        return;
    }
    if (row.status == QLatin1String(PendingOrder::kSynced)) {
        m_services.logger().info(QStringLiteral("Sale ") + row.reference +
                                 QStringLiteral(" confirmed in the journal: its cart on screen ends"));
        endCartAsSold(row);
        return;
    }
    if (const std::optional<QString> recorded = OrderService::recordedAs(row)) {
        // Not a sale to take again: its card payment, and so the sale, is one the server recorded already.
        startTask(_followRecordedSale(row.uuid, *recorded), QStringLiteral("followRecordedSale"));
        return;
    }
    if (row.status == QLatin1String(PendingOrder::kCancelled)) {
        // The server said it does not hold the sale: its cart, card payments included, is a sale to take again.
        m_services.logger().info(
            QStringLiteral("Sale ") + row.reference +
            QStringLiteral(" cancelled in the journal: its cart on screen is kept for the cashier"));
        m_cart->saleUuid.reset();
        _recompute();
    }
}

void PosController::endCartAsSold(const PendingOrder& sold) {
    std::vector<int64_t> products = endSoldCart();
    publish({.lastSale = lastSaleOf(sold)});
    m_context.appController().startStockRefresh(std::move(products));
}

QCoro::Task<void> PosController::_followRecordedSale(QString cartSale, QString recorded) {
    const std::weak_ptr<bool> alive = m_alive;
    std::optional<PendingOrder> row;
    try {
        row = co_await m_services.store().getOrder(recorded);
    } catch (const std::exception&) {
        // Read again at the next change; the cart stays meanwhile, and validating it finds the recorded sale.
        co_return;
    }
    if (alive.expired() || m_disposed || !row || row->status != QLatin1String(PendingOrder::kSynced) ||
        m_cart->saleUuid != cartSale) {
        co_return;
    }
    m_services.logger().info(QStringLiteral("Sale ") + cartSale + QStringLiteral(" is sale ") + row->reference +
                             QStringLiteral(", recorded by the server: its cart on screen ends"));
    endCartAsSold(*row);
}

void PosController::leaveSaleToQueue(const PendingOrder& row) {
    if (m_disposed) {
        return;
    }
    m_services.logger().info(QStringLiteral("Sale ") + row.reference +
                             QStringLiteral(" not confirmed, left to the queue while the server is away"));
    if (m_cart->saleUuid && *m_cart->saleUuid == row.uuid) {
        // The stock follows once the server holds the sale.
        endSoldCart();
    }
    LastSale last = lastSaleOf(row);
    const QString reference = last.reference;
    publish({.lastSale = std::move(last)});
    _say(QStringLiteral("sale.pending_msg"), {{QStringLiteral("ref"), reference}}, true);
    // Nothing was printed for it: its card says the receipt is owed (and the next start tells it) until it is.
    startTask(_tellLeftReceiptOwed(row.uuid, row.configId), QStringLiteral("leftReceiptOwed"));
    // The queue may have settled it meanwhile: the card shows the row as it is now.
    followLastSale();
}

QCoro::Task<void> PosController::_tellLeftReceiptOwed(QString uuid, int64_t configId) {
    const std::weak_ptr<bool> alive = m_alive;
    const bool printHere = co_await receiptsPrintHere(configId);
    if (alive.expired() || !printHere) {
        co_return;
    }
    const LastSale* last = m_state.lastSale();
    if (last == nullptr || last->uuid != uuid || last->receiptOwed) {
        co_return;
    }
    LastSale card = *last;
    card.receiptOwed = true;
    publish({.lastSale = std::move(card)});
}

void PosController::followJournal() {
    followLastSale();
    if (!m_disposed && m_cart->saleUuid) {
        startTask(_followCartSale(*m_cart->saleUuid), QStringLiteral("followCartSale"));
    }
}

QCoro::Task<void> PosController::_followCartSale(QString uuid) {
    const std::weak_ptr<bool> alive = m_alive;
    std::optional<PendingOrder> row;
    try {
        row = co_await m_services.store().getOrder(uuid);
    } catch (const std::exception&) {
        // Read again at the next change; the cart stays meanwhile.
        co_return;
    }
    if (!alive.expired() && row) {
        followSaleRow(*row);
    }
}

void PosController::tellJournaledSale(const PendingOrder& row) {
    LastSale last = lastSaleOf(row);
    const QString reference = last.reference;
    const bool giveBack = last.paymentNotRecorded;
    publish({.lastSale = std::move(last)});
    if (giveBack) {
        _say(QStringLiteral("sale.correction_recorded_before_msg"),
             {{QStringLiteral("name"), Fmt::isolated(reference)}}, true);
        return;
    }
    _say(QStringLiteral("pos.msg_sale_already_recorded"), {{QStringLiteral("ref"), reference}}, true);
}

QCoro::Task<bool> PosController::receiptsPrintHere(int64_t configId) {
    const AppSettings settings = _settings();
    if (settings.askDocTypeAfterSale() || (m_boot && m_boot->config().autoPrint())) {
        co_return true;
    }
    DocumentService documents(m_services.store(), m_services.printerService());
    const PrintTemplate tpl = co_await documents.templateFor(configId, settings.defaultDocType());
    co_return tpl.preview || tpl.autoPrint;
}

QCoro::Task<void> PosController::tellOwedReceipts(int64_t configId, uint64_t generation) {
    if (!m_receiptsAsked.insert(configId).second) {
        co_return;
    }
    const std::weak_ptr<bool> alive = m_alive;
    Logger& logger = m_services.logger();
    std::vector<PendingOrder> owed;
    bool printHere = true;
    try {
        owed = co_await m_services.orderService().receiptsOwed(configId);
        if (!alive.expired() && !owed.empty()) {
            printHere = co_await receiptsPrintHere(configId);
        }
    } catch (const std::exception& e) {
        if (!alive.expired()) {
            logger.warning(QStringLiteral("Receipts owed not read: ") + errorText(e));
        }
        co_return;
    }
    if (alive.expired() || generation != m_loadGeneration) {
        co_return;
    }
    QStringList shown;
    std::optional<PendingOrder> toGiveBack;
    for (const PendingOrder& row : owed) {
        startTask(m_services.orderService().settleReceipt(configId, row.uuid), QStringLiteral("settleReceipt"));
        if (paidBefore(row)) {
            // No receipt is this sale's: the server's is the earlier copy's. What it owes is the money it took.
            logger.warning(QStringLiteral("Sale ") + row.reference + QStringLiteral(" (") + row.uuid +
                           QStringLiteral(") was answered as recorded before it: its payment is to be given back"));
            toGiveBack = row;
            continue;
        }
        if (printHere) {
            logger.warning(QStringLiteral("Receipt of sale ") + row.reference + QStringLiteral(" (") + row.uuid +
                           QStringLiteral(") never reached the printer"));
            shown << Fmt::isolated(lastSaleOf(row).reference);
        }
    }
    logger.info(QStringLiteral("Receipts owed checked: %1 told").arg(shown.size()));
    if (toGiveBack && m_cart->isEmpty() && toGiveBack->uuid == owed.back().uuid) {
        // The newest sale took money the server has in no record: the card says so, and so does the notice.
        LastSale card = lastSaleOf(*toGiveBack);
        const QString name = card.reference;
        publish({.lastSale = std::move(card)});
        _say(QStringLiteral("sale.correction_recorded_before_msg"), {{QStringLiteral("name"), Fmt::isolated(name)}},
             true);
        co_return;
    }
    if (shown.isEmpty()) {
        co_return;  // none owed, or receipts do not print here by choice
    }
    // The newest is at hand on the last-sale card (its reprint), which says its receipt is owed; the others in the
    // orders.
    const LastSale* last = m_state.lastSale();
    if (m_cart->isEmpty()) {
        LastSale card = last != nullptr && last->uuid == owed.back().uuid ? *last : lastSaleOf(owed.back());
        card.receiptOwed = true;
        publish({.lastSale = std::move(card)});
    }
    last = m_state.lastSale();
    if (last == nullptr || last->uuid != owed.back().uuid) {
        _say(QStringLiteral("pos.msg_receipts_not_printed"),
             {{QStringLiteral("refs"), shown.join(QStringLiteral(", "))},
              {QStringLiteral("n"), static_cast<int>(shown.size())}},
             true);
        co_return;
    }
    // The card names the newest sale, by the server's name once the server has it: the notice points at the card
    // rather than name it otherwise (its local reference), and names the others as the orders list them.
    shown.removeLast();
    if (shown.isEmpty()) {
        _say(QStringLiteral("pos.msg_receipt_not_printed_last"), {}, true);
        co_return;
    }
    _say(QStringLiteral("pos.msg_receipts_not_printed_last"),
         {{QStringLiteral("refs"), shown.join(QStringLiteral(", "))},
          {QStringLiteral("n"), static_cast<int>(shown.size() + 1)}},
         true);
}

void PosController::lastReceiptReprinted(const QString& uuid) {
    const LastSale* last = m_state.lastSale();
    if (last == nullptr || last->uuid != uuid || !last->receiptOwed) {
        return;
    }
    LastSale card = *last;
    card.receiptOwed = false;
    publish({.lastSale = std::move(card)});
}

void PosController::followLastSale() {
    const LastSale* last = m_state.lastSale();
    if (m_disposed || last == nullptr || last->uuid.isEmpty() || last->state == SaleState::confirmed) {
        return;
    }
    startTask(_followLastSale(last->uuid), QStringLiteral("followLastSale"));
}

QCoro::Task<void> PosController::_followLastSale(QString uuid) {
    const std::weak_ptr<bool> alive = m_alive;
    std::optional<PendingOrder> row = co_await m_services.store().getOrder(uuid);
    if (alive.expired() || !row) {
        co_return;
    }
    // A copy of a sale the server recorded: the card shows that sale, and says its receipt is owed while it is
    // (the copy's, never printed, was passed to it) where receipts print.
    std::optional<PendingOrder> recorded;
    bool recordedOwed = false;
    if (const std::optional<QString> as = OrderService::recordedAs(*row)) {
        recorded = co_await m_services.store().getOrder(*as);
        if (alive.expired()) {
            co_return;
        }
        if (recorded) {
            const std::optional<QString> mark =
                co_await m_services.store().getValue(OrderService::receiptOwedKey(recorded->configId, *as));
            if (alive.expired()) {
                co_return;
            }
            if (mark) {
                const bool printHere = co_await receiptsPrintHere(recorded->configId);
                if (alive.expired()) {
                    co_return;
                }
                recordedOwed = printHere;
            }
        }
    }
    // Meanwhile a newer sale may have taken the card, or a new cart removed it.
    const LastSale* last = m_state.lastSale();
    if (last == nullptr || last->uuid != uuid) {
        co_return;
    }
    if (recorded && recorded->status == QLatin1String(PendingOrder::kSynced)) {
        LastSale next = lastSaleOf(*recorded);
        next.receiptOwed = last->receiptOwed || recordedOwed;
        publish({.lastSale = std::move(next)});
        co_return;
    }
    LastSale next = followed(*last, *row);
    if (next.state == last->state && next.reference == last->reference &&
        next.paymentNotRecorded == last->paymentNotRecorded) {
        co_return;
    }
    publish({.lastSale = std::move(next)});
}

QCoro::Task<std::optional<SaleOutcome>> PosController::quickPay(PaymentMethodInfo method,
                                                                std::optional<double> tendered) {
    if (m_cart->isEmpty() || m_state.busy()) {
        co_return std::nullopt;
    }
    if (sellingRefused() || !m_boot || _refusedForKeptCardPayment()) {
        co_return std::nullopt;
    }
    const CartTotals& totals = m_state.totals();
    const double due = method.isCash() ? totals.dueCash : totals.dueOther;
    std::vector<PaymentLine> payments;
    if (due != 0 || tendered) {
        payments.emplace_back(method, tendered ? *tendered : due);
    }
    const PaymentCheck check = checkPayments(payments);
    if (check.error) {
        _say(*check.error, {}, true);
        co_return std::nullopt;
    }
    SaleOutcome outcome = co_await checkout(std::move(payments), check.change);
    co_return outcome;
}

QCoro::Task<std::optional<SaleOutcome>> PosController::createSaleOrder(bool confirm) {
    if (m_cart->isEmpty() || m_state.busy() || !m_boot || _refusedForKeptCardPayment()) {
        co_return std::nullopt;
    }
    // A cart kept for its journaled sale is that sale: made an order as well, it would be sold twice.
    if (m_cart->saleUuid) {
        _say(QStringLiteral("so.msg_sale_waiting"), {}, true);
        co_return std::nullopt;
    }
    m_deleted.flush();
    if (!m_cart->partner) {
        _say(QStringLiteral("so.msg_customer"), {}, true);
        co_return std::nullopt;
    }
    publish({.busy = true});
    const std::weak_ptr<bool> alive = m_alive;
    const BusyScope busy(alive, [this] { publish({.busy = false}); });
    writeWaitingCartSave();
    CartSavesHeld savesHeld(alive, m_checkingOut);

    const AppState& app = _app();
    const std::optional<EmployeeInfo>& employee = app.employee();
    Json payload = Json::object();
    payload["partner_id"] = m_cart->partner->id();
    payload["pricelist_id"] = m_cart->pricelistId ? Json(*m_cart->pricelistId) : Json(false);
    payload["fiscal_position_id"] = m_cart->fiscalPositionId ? Json(*m_cart->fiscalPositionId) : Json(false);
    payload["employee_id"] = employee ? Json(employee->id()) : Json(false);
    payload["note"] = m_cart->note.toStdString();
    payload["date_order"] = Fmt::odooUtc(m_services.clock().nowUtc()).toStdString();
    payload["lines"] = OrderService::linesPayload(m_state.totals());
    const std::optional<SessionInfo>& session = app.session();
    const int64_t sessionId = session ? session->id() : 0;
    const QString sessionName = session ? session->name() : QString();
    const QString cashierName = app.cashierName();
    const bool online = onlineForSale();
    OrderService& orders = m_services.orderService();
    PosBootstrap boot = *m_boot;
    Partner customer = *m_cart->partner;
    CartTotals totals = m_state.totals();
    const int64_t configId = m_boot->config().id();
    std::optional<QString> earlier = m_cart->saleOrderUuid;
    // Known once the journal has chosen it: a cart kept after its sale order names it from then on.
    QString uuid;
    std::optional<SaleOutcome> answered;
    std::exception_ptr failure;
    try {
        uuid = co_await orders.saleOrderUuid(std::move(earlier), payload, confirm);
        payload["uuid"] = uuid.toStdString();
        answered = co_await orders.createSaleOrder(std::move(boot), cashierName, confirm, online, std::move(customer),
                                                   std::move(payload), sessionId, sessionName, std::move(totals),
                                                   _cartKey(configId));
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired()) {
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return answered;
    }
    savesHeld.release();
    if (failure) {
        // Not confirmed: the cart stays with the sale order it names, and its saved copy, which the journal ended,
        // is written again.
        if (!uuid.isEmpty()) {
            m_cart->saleOrderUuid = uuid;
        }
        _scheduleCartSave();
        writeWaitingCartSave();
        std::rethrow_exception(failure);
    }
    SaleOutcome outcome = std::move(*answered);
    AppController& appController = m_context.appController();
    if (outcome.error && outcome.error->retryable()) {
        appController._setOnline(false);
    } else if (outcome.state == SaleState::confirmed) {
        appController._setOnline(true);
    }
    clearCart();
    co_return outcome;
}

std::optional<ReceiptData> PosController::proformaReceipt() const {
    if (!m_cart->hasLines() || !m_boot) {
        return std::nullopt;
    }
    const AppState& app = _app();
    const QDateTime now = m_services.clock().nowUtc();
    const std::optional<SessionInfo>& session = app.session();
    return ReceiptData::local(app.cashierName(), m_boot->currency(), now, m_cart->partner, {},
                              proformaReference(now.toLocalTime()), 0, session ? session->name() : QString(),
                              m_state.totals(), QString(),
                              {.kind = QString::fromLatin1(ReceiptData::kProforma), .provisional = std::nullopt});
}

bool PosController::numbersUsedUp(const std::exception_ptr& failure) const {
    try {
        std::rethrow_exception(failure);
    } catch (const AppException& error) {
        return error.code() == QLatin1String(ErrorCode::receiptNumbersUsedUp) && onlineForSale();
    } catch (...) {
        return false;
    }
}

QCoro::Task<bool> PosController::renewLoginNumber() {
    // The services outlive every controller, and the log asks whether its start has ended meanwhile.
    Logger& logger = m_services.logger();
    const AliveToken::Watch logging = logger.alive();
    logger.warning(QStringLiteral("Receipt numbers of the login used up: asking the server for a new login number"));
    bool renewed = false;
    try {
        renewed = co_await m_context.appController().renewLoginNumber();
    } catch (const std::exception& error) {
        if (logging) {
            logger.warning(QStringLiteral("No new login number: ") + QString::fromUtf8(error.what()));
        }
    }
    co_return renewed;
}

template <typename T, typename Call>
QCoro::Task<T> PosController::numbered(Call call) {
    const std::weak_ptr<bool> alive = m_alive;
    std::optional<T> result;
    std::exception_ptr failure;
    try {
        result = co_await call();
    } catch (...) {
        failure = std::current_exception();
    }
    bool again = false;
    if (failure && !alive.expired() && numbersUsedUp(failure)) {
        again = co_await renewLoginNumber();
    }
    if (again && !alive.expired()) {
        failure = nullptr;
        try {
            result = co_await call();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        if (!alive.expired()) {
            logSaleFailure(failure);
            // Every sale would meet the same damaged page: the cashier is offered the backup, not only the refusal.
            m_context.appController().tellSaleDamage(failure);
        }
        std::rethrow_exception(failure);
    }
    co_return std::move(*result);
}

// A failure of this workstation (its database, a stored value) is told as "the details are in the log": it is.
void PosController::logSaleFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AppException& error) {
        if (error.code() == QLatin1String(ErrorCode::receiptNumbersUsedUp)) {
            m_services.logger().warning(QStringLiteral("Sale not recorded: ") + error.details());
        }
    } catch (const std::exception& error) {
        m_services.logger().error(QStringLiteral("Sale not recorded"), QString::fromUtf8(error.what()));
    } catch (...) {
        m_services.logger().error(QStringLiteral("Sale not recorded"), QStringLiteral("unknown failure"));
    }
}

QCoro::Task<QString> PosController::terminalReference() {
    const AppState& app = _app();
    if (!app.canSell()) {
        throw noSession();
    }
    const int64_t sessionId = app.session()->id();
    int64_t loginNumber = *app.loginNumber();
    if (!m_cart->reservedSequence || m_cart->reservedSessionId != sessionId) {
        const std::weak_ptr<bool> alive = m_alive;
        // Read at each attempt: a second one runs under the login number renewed for it.
        const int64_t sequence = co_await numbered<int64_t>([&] {
            loginNumber = *_app().loginNumber();
            return m_services.orderService().reserveSequence(sessionId, loginNumber);
        });
        if (alive.expired()) {
            co_return OrderService::receiptRef(sessionId, loginNumber, sequence);
        }
        // Another call may have reserved one meanwhile: the first reservation stays the cart's.
        if (!m_cart->reservedSequence || m_cart->reservedSessionId != sessionId) {
            m_cart->reservedSequence = sequence;
            m_cart->reservedSessionId = sessionId;
            m_cart->reservedLoginNumber = loginNumber;
        }
    }
    // The login number of the reservation, not the current one: a cashier switched since must not change it.
    co_return OrderService::receiptRef(sessionId, m_cart->reservedLoginNumber.value_or(loginNumber),
                                       *m_cart->reservedSequence);
}

QCoro::Task<void> PosController::settleKeptCardPayments() {
    const AppException unsettled(QStringLiteral("CARD_PAYMENT_UNSETTLED"));
    const std::weak_ptr<bool> alive = m_alive;
    // The held sales set aside with a card payment first: asked now, and one still held or approved stops the close.
    const auto heldPayments = [this] {
        return std::any_of(m_state.held().begin(), m_state.held().end(),
                           [](const HeldOrder& h) { return !heldCardPayments(h).empty(); });
    };
    if (heldPayments()) {
        co_await _settleHeldCardPayments();
        if (alive.expired()) {
            throw unsettled;
        }
        // The cashier is told which held sale to recall: the sale on screen has nothing to do with it.
        QStringList held;
        for (const HeldOrder& order : m_state.held()) {
            if (!heldCardPayments(order).empty()) {
                held << order.label();
            }
        }
        if (!held.isEmpty()) {
            throw AppException(QStringLiteral("HELD_CARD_PAYMENT_UNSETTLED"), held.join(QStringLiteral(", ")));
        }
    }
    if (m_cart->terminalPayments.empty()) {
        co_return;
    }
    const std::vector<PaymentLine> kept = m_cart->terminalPayments;
    if (std::any_of(kept.begin(), kept.end(), [](const PaymentLine& line) { return line.approved; })) {
        throw unsettled;
    }
    const std::shared_ptr<CorvelApi> api = m_context.appController().moduleClient();
    const std::optional<int64_t> configId = currentConfigId();
    if (!api || !configId || !_app().online()) {
        throw unsettled;
    }
    bool open = false;
    for (PaymentLine line : kept) {
        Json answer;
        try {
            answer = co_await api->terminalPaymentStatus(*configId, line.method.id(), *line.terminalRef);
        } catch (const AppException& e) {
            if (alive.expired()) {
                throw;
            }
            m_services.logger().warning(QStringLiteral("Card payment ") + *line.terminalRef +
                                        QStringLiteral(" not settled before the close: ") + errorText(e));
            open = true;
            continue;
        }
        if (alive.expired()) {
            co_return;
        }
        const auto flag = [&answer](const char* key) {
            return answer.is_object() && answer.value(key, Json(false)) == Json(true);
        };
        const bool neverReceived = terminalNeverReceived(answer) && !terminalStartPending(*line.terminalRef);
        if (!neverReceived && (!flag("done") || flag("approved"))) {
            // Open at the terminal, or approved: the sale goes on, on the payment screen, which takes the approval
            // under the same reference.
            open = true;
            continue;
        }
        // Ended without money, or never received: nothing is left to wait for under this reference.
        line.terminalSent = false;
        if (neverReceived) {
            line.terminalEnd = PaymentLine::TerminalEnd::cancelled;
        }
        keepTerminalPayment(line);
    }
    if (open) {
        throw unsettled;
    }
}

}  // namespace corvel

namespace corvel {

std::shared_ptr<const void> PosController::countedHold(int& counter) {
    ++counter;
    publish({});
    const std::weak_ptr<bool> alive = m_alive;
    return std::shared_ptr<const void>(static_cast<const int*>(new int(0)), [this, alive, &counter](const int* hold) {
        delete hold;
        if (!alive.expired()) {
            --counter;
            publish({});
        }
    });
}

std::shared_ptr<const void> PosController::holdTerminalPayment() {
    return countedHold(m_terminalRuns);
}

std::shared_ptr<const void> PosController::holdTerminalStart(const QString& reference) {
    m_startsInFlight.insert(reference);
    const std::weak_ptr<bool> alive = m_alive;
    return std::shared_ptr<const void>(static_cast<const int*>(new int(0)), [this, alive, reference](const int* hold) {
        delete hold;
        if (!alive.expired()) {
            m_startsInFlight.erase(m_startsInFlight.find(reference));
        }
    });
}

std::shared_ptr<const void> PosController::holdSaleFinish() {
    return countedHold(m_finishing);
}

void PosController::keepTerminalPayment(const PaymentLine& line) {
    std::vector<PaymentLine>& kept = m_cart->terminalPayments;
    const auto it = std::find_if(kept.begin(), kept.end(), [&](const PaymentLine& k) { return k.uuid == line.uuid; });
    const bool keep = line.terminalRef && line.heldByTerminal();
    if (!keep) {
        if (it == kept.end()) {
            return;
        }
        kept.erase(it);
    } else if (it == kept.end()) {
        kept.push_back(line);
    } else if (SavedCheckout::paymentToJson(*it) == SavedCheckout::paymentToJson(line)) {
        return;
    } else {
        *it = line;
    }
    // Saved now, not after the usual pause: the program may end before it, with the customer's card at the
    // terminal.
    if (m_boot && !m_disposed && !m_restoring && m_checkingOut == 0 && !m_cart->isEmpty()) {
        m_cartSaveTimer.stop();
        m_cartSaveConfigId.reset();
        startTask(writeCart(m_boot->config().id(), cartText()), QStringLiteral("saveCurrentCart"));
    }
    // The rule's reference follows the payment as the terminal leaves it: held from now on, or let go.
    acceptKeptCart();
    publish({});
}

}  // namespace corvel

#pragma once

#include <qcoro/qcorotask.h>
#include <QFuture>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/alive_token.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/logger.h"
#include "data/models/partner.h"
#include "data/models/pos_bootstrap.h"
#include "data/orders/checkout_request.h"
#include "data/orders/order_payload.h"
#include "data/orders/sale_outcome.h"
#include "data/store/pending_order.h"
#include "data/store/sqlite_store.h"
#include "printing/records/receipt_data.h"

namespace corvel {

class CorvelApi;

// The sale journal. Every sale, sale order and quotation is written to the orders table as "pending" before it is
// offered to the companion module, so a crash, a refused connection or a restart never loses it; the queue sends
// what is left later, oldest first. The server recognises a uuid it already holds, so sending a row twice is
// harmless, but the service still never has two operations on one uuid at a time: a retry, a status check
// followed by a cancellation, or a withdrawal waits for the operation under way and then reads the row afresh; the
// flush leaves a sale that another operation holds to that operation.
//
// Runs on the interface thread. `changes` is emitted once for each change of the journal, always from the event
// loop after the step that made it (queued), so a listener never runs inside the journal's own code.
class OrderService : public QObject {
    Q_OBJECT
public:
    static constexpr int64_t kFlushBatch = 500;
    // The cart changed since its sale order was journaled, and the server holds that sale order already.
    static constexpr const char* kSaleOrderRecorded = "SALE_ORDER_RECORDED";
    // The cart changed since its sale order was journaled, and the server could not be asked whether it holds it, or
    // answered with what does not say.
    static constexpr const char* kSaleOrderWaiting = "SALE_ORDER_WAITING";

    // The server's longest request time when the installation names none (Odoo's limit_time_real).
    static constexpr std::chrono::milliseconds kServerRequestLimit{120000};

    // store, logger and clock must outlive the service. serverRequestLimit: how long after a send the server may
    // still record it (see cancelIfAbsent).
    OrderService(SqliteStore& store, Logger& logger, const Clock& clock,
                 std::chrono::milliseconds serverRequestLimit = kServerRequestLimit, QObject* parent = nullptr);
    ~OrderService() override;

    // The module client of the current connection; none at start and after logout (every sale then stays in the
    // journal).
    void setApi(std::shared_ptr<CorvelApi> api) { m_api = std::move(api); }
    const std::shared_ptr<CorvelApi>& api() const { return m_api; }

    // Journals one sale and, when online (the application is online and has a module client), submits it. The
    // same step replaces the saved cart named in the request by endedCart and marks the sale's receipt as owed.
    QCoro::Task<SaleOutcome> checkout(CheckoutRequest request, bool online);
    // Journals a quotation (confirm false) or a sale order (confirm true) built by the sale controller and, when
    // online, submits it. Session id 0 and an empty name stand for no session. A refusal by the server raises.
    // A payload whose uuid the journal already holds (not cancelled) is that sale order sent again as it was
    // journaled, or its outcome when the server has it: never journaled twice.
    QCoro::Task<SaleOutcome> createSaleOrder(PosBootstrap bootstrap, QString cashierName, bool confirm, bool online,
                                             Partner customer, Json payload, int64_t sessionId, QString sessionName,
                                             CartTotals totals, QString savedCartKey = QString());
    // The uuid a cart's sale order (payload without its uuid) goes under, when the cart named `earlier`, a sale
    // order journaled for it before: that one while the journal holds it (not cancelled) with the same content, so
    // that the server records it once; a new one once the earlier is known absent from the server (refused, or
    // withdrawn after the server said it does not hold it). Raises SALE_ORDER_RECORDED when the cart changed and the
    // server holds the earlier one, SALE_ORDER_WAITING when it changed and the server cannot be asked.
    QCoro::Task<QString> saleOrderUuid(std::optional<QString> earlier, Json payload, bool confirm);
    // Lets a cart's earlier sale order go before the cart reaches the server in another form (changed, or sold):
    // nothing to do when the journal does not hold it or cancelled it; else it is withdrawn once the server says it
    // does not hold it. Raises SALE_ORDER_RECORDED or SALE_ORDER_WAITING as saleOrderUuid does.
    QCoro::Task<void> letSaleOrderGo(QString earlier);
    // Whether a sale order payload is the journaled one's order: the same customer, pricing, note, kind and lines
    // (the uuid, the date, the cashier and the lines' own uuids aside).
    static bool sameSaleOrder(const Json& journaled, const Json& payload, bool confirm);
    QCoro::Task<int64_t> reserveSequence(int64_t sessionId, int64_t loginNumber);
    // Completes when an offline sale of the amount is allowed; raises OFFLINE_NOT_ALLOWED or OFFLINE_LIMIT.
    QCoro::Task<void> checkOfflineAllowed(PosBootstrap bootstrap, double amount);

    static QString receiptRef(int64_t sessionId, int64_t loginNumber, int64_t sequence) {
        return OrderPayload::receiptRef(sessionId, loginNumber, sequence);
    }
    static Json buildPayload(const CheckoutRequest& request, int64_t sequence, const QString& uuid,
                             const QDateTime& time, bool offline) {
        return OrderPayload::build(request, sequence, uuid, time, offline);
    }
    static Json linesPayload(const CartTotals& totals) { return OrderPayload::lines(totals); }
    // "quotation" for a draft or sent sale order, else "sale_order".
    static QString saleOrderKind(const Json& answer);

    // The queue. Sends the configuration's oldest pending sales (at most 500), oldest first; returns how many the
    // server now holds. Refused sales the server may hold after all are asked about: one an earlier send of which
    // may have landed (by its uuid), one refused for a card payment another sale uses (that sale, when journaled
    // here). Returns 0 at once while another flush runs or without a module client.
    QCoro::Task<int64_t> flushPending(int64_t configId);
    // Sends one pending or conflicting order again; returns it synced, raises the submission's error otherwise.
    // Refused for a card payment that a sale journaled here and held by the server uses, the order is a copy of
    // that sale: it is cancelled, and that sale's row is returned (another uuid; see recordedAs).
    QCoro::Task<PendingOrder> retry(QString uuid);
    // The sale a cancelled row turned out to be a copy of (its card payment is that sale's, which the server holds):
    // that sale's uuid; none for any other row.
    static std::optional<QString> recordedAs(const PendingOrder& row);
    // A synced sale whose very first send the server answered as already recorded under another receipt number: the
    // server held its uuid, paid, before this sale reached it. Only a correction goes out under a uuid the server may
    // know (its order's), so another copy of it paid the order first. An order under the sale's own receipt number
    // is the sale itself, sent before its send was counted (the program stopped while it was on its way).
    static bool paidByAnotherCopy(const PendingOrder& row);
    // Asks the server whether it holds the order; marks it synced, with the server's order record, when an answer
    // naming it says it does. The row is returned as it then is.
    QCoro::Task<PendingOrder> reconcile(QString uuid);
    // Cancels an order the server says, in so many words, it does not hold (true); false when the server has it (now
    // synced). An answer that decides neither changes nothing and raises ORDER_STATUS_UNKNOWN: the order stays
    // waiting, and its next sending settles it (the server knows it by its uuid). "Not there" counts only once no
    // send of the order can still land: until the server's longest request time has passed since a send whose
    // answer was lost, late or cut, nothing is cancelled and ORDER_MAY_STILL_LAND is raised, its details the time
    // (stored stamp) from which the answer will count.
    QCoro::Task<bool> cancelIfAbsent(QString uuid);
    // When a send of the order may have been running on the server for the longest request time, if that is still
    // to come; none when no send of it can still land.
    std::optional<QDateTime> mayLandUntil(const PendingOrder& order) const;
    std::chrono::milliseconds serverRequestLimit() const { return m_serverRequestLimit; }
    // Cancels a pending or conflicting order so that it can be corrected and sold again under a new uuid: a pending
    // one only once the server said it does not hold it (ORDER_STATUS_UNKNOWN when its answer decides nothing), and
    // either only once no send of it can still land (ORDER_MAY_STILL_LAND, as cancelIfAbsent).
    QCoro::Task<PendingOrder> withdrawForCorrection(QString uuid);
    // Puts back a withdrawn order as it was before the withdrawal, when the sale could not be reopened in the cart:
    // a sale is never left neither queued nor in the cart. Does nothing unless the row is still withdrawn.
    QCoro::Task<void> restoreWithdrawn(PendingOrder previous);
    // A sale that validates a server order put back to draft is journaled under that order's uuid, and the name of
    // the order it corrects is kept beside its row: a sale taken back into the cart from the journal edits the same
    // order again, never a new one. None for a sale of its own.
    static QString correctionKey(int64_t configId, const QString& uuid);
    QCoro::Task<std::optional<QString>> correctionOf(int64_t configId, QString uuid);

    // What a saved cart becomes when its sale is journaled: the sale's name and nothing to restore. A cart that
    // names a sale the journal holds never comes back.
    static Json endedCart(const QString& uuid) { return Json{{"sale_uuid", uuid.toStdString()}}; }
    static constexpr const char* kEndedCartSale = "sale_uuid";

    // Receipts owed: a sale's receipt is owed from its journaling until the printer took it (a job still waiting in
    // the print queue is owed), the cashier dropped its job, or the sale's finish decides to print none. What a
    // crash leaves owed is told at the next start.
    static QString receiptOwedKey(int64_t configId, const QString& uuid);
    // The receipt left the sale's hands (printed, or not wanted); nothing when none was owed.
    QCoro::Task<void> settleReceipt(int64_t configId, QString uuid);
    // The sales of the point of sale whose receipt is still owed, oldest first. Marks of sales that the journal no
    // longer holds, or that were cancelled, are dropped on the way.
    QCoro::Task<std::vector<PendingOrder>> receiptsOwed(int64_t configId);

    // The printable receipt of a journal row (for a reprint): the server's once it has the sale, else the till's;
    // none when the row has none that can be read.
    static std::optional<ReceiptData> receiptOf(const PendingOrder& row);

    // The server's receipt with the till's card data on the payments that lack it.
    static ReceiptData _withLocalCards(ReceiptData receipt, const std::vector<PaymentLine>& payments);

signals:
    // One event per change of the journal, delivered queued.
    void changes();
    // The server refused a sale for want of an open session (NO_OPEN_SESSION, SESSION_NOT_OPEN); delivered queued.
    void sessionRefused();

private:
    class UuidGuard;
    // One submission's outcome, with the order as it was saved after it.
    struct Submission {
        PendingOrder order;
        std::optional<Json> answer;
        std::optional<AppException> failure;  // a refusal or a reachability failure; other errors are raised
    };

    static PendingOrder newRow(QString uuid, int64_t configId, int64_t sessionId, QDateTime now, Json payload,
                               double total, QString reference, bool online, const ReceiptData& receipt);
    // Saves a new row, announces it and logs "<what> <reference> (<uuid>) journaled, online=...".
    QCoro::Task<void> journal(PendingOrder order, QString what, bool online,
                              std::vector<SqliteStore::ValueWrite> with = {});
    // One submission of a journaled order: attempts counted, the row saved with its outcome, one change event.
    // The caller holds the order's uuid. The journal's coroutines take their orders by value, and those that
    // change one give it back: no suspended frame writes into its caller's row.
    // `marked`: the row as saved already names this send's start (sentAt), as the journaling of a sale sent at once
    // does; else it is saved so before the send, so that a crash during it leaves the doubt on record.
    QCoro::Task<Submission> trySubmit(PendingOrder order, bool marked = false);
    QCoro::Task<UuidGuard> hold(QString uuid);
    QCoro::Task<PendingOrder> readOrder(QString uuid);
    // Not a coroutine: the store copies the order before this returns.
    QFuture<void> save(const PendingOrder& order);
    // A sale the server could not be reached for, marked offline and saved for the queue to send.
    QCoro::Task<SaleOutcome> keptOffline(PendingOrder order, std::optional<AppException> failure, ReceiptData local);
    // What the server said when asked whether it holds an order.
    enum class Held { yes, no, unknown };
    struct Checked {
        PendingOrder order;
        Held held = Held::unknown;
    };
    // The order marked synced, with the server's record, when an answer naming it says the server holds it; else
    // unchanged. An answer that cannot be read, or names another order, is `unknown`; a failure to ask is raised.
    QCoro::Task<Checked> reconcileHeld(PendingOrder order);
    // The sale, journaled here, whose card payment the server says a refused sale uses, when the server holds it:
    // the refused sale is cancelled as a copy of it (recordedAs), its receipt owed passed to that sale, and that
    // sale's row, synced, is returned. None when the journal holds no such sale, or the server does not say it holds
    // it. The caller holds the refused sale's uuid.
    QCoro::Task<std::optional<PendingOrder>> recordedEarlier(PendingOrder refused, AppException failure);
    // A conflict the server may hold after all, asked about by the queue: true once it is settled as held (by its
    // uuid, or as a copy of a recorded sale). The caller holds its uuid.
    QCoro::Task<bool> settleConflict(PendingOrder order);
    void emitChange();
    static AppException statusUnknown(const PendingOrder& order);
    static AppException mayStillLand(const QDateTime& until);
    // A sale accepted by the server: its server receipt, or the local one when the answer cannot be read.
    ReceiptData confirmedReceipt(const PendingOrder& order, const Json& answer, const QString& kind,
                                 const ReceiptData& local, const std::vector<PaymentLine>& payments);

    SqliteStore& m_store;
    Logger& m_logger;
    const Clock& m_clock;
    std::chrono::milliseconds m_serverRequestLimit;
    std::shared_ptr<CorvelApi> m_api;
    bool m_flushing = false;
    // Uuids with an operation under way; shared with the guards so that a guard outliving the service is harmless.
    std::shared_ptr<QSet<QString>> m_busy = std::make_shared<QSet<QString>>();
    // Asked by reads that run while a start may end (the receipts owed, read as a point of sale opens).
    AliveToken m_alive;
};

}  // namespace corvel

#include "data/orders/order_service.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>
#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

#include "core/app_exception.h"
#include "core/json_read.h"
#include "core/uuid.h"
#include "data/rpc/corvel_api.h"
#include "data/rpc/server_answer.h"
#include "data/store/sqlite_store.h"
#include "data/store/store_time.h"

namespace corvel {

namespace {

using namespace std::chrono_literals;

const QString kPending = QString::fromLatin1(PendingOrder::kPending);
const QString kSynced = QString::fromLatin1(PendingOrder::kSynced);
const QString kConflict = QString::fromLatin1(PendingOrder::kConflict);
const QString kCancelled = QString::fromLatin1(PendingOrder::kCancelled);

AppException unknownOrder() {
    return AppException(ErrorCode::serverError, QString::fromUtf8("unknown order"));
}

// The module's session refusals: the sale waits until a session is open on the server.
bool isSessionRefusal(const AppException& error) {
    const auto code = error.apiCode();
    return code && (*code == QLatin1String("NO_OPEN_SESSION") || *code == QLatin1String("SESSION_NOT_OPEN"));
}

// Only an explicit refusal by the companion module proves the server did not record the sale. Any other failure
// that is not about reachability (an HTTP 500, a proxy's page...) may have come after the server saved it.
bool isModuleRefusal(const AppException& error) {
    return error.apiCode().has_value() && !isSessionRefusal(error);
}

// Clears a busy flag however the scope ends.
class FlagReset {
public:
    explicit FlagReset(bool& flag) : m_flag(flag) {}
    ~FlagReset() { m_flag = false; }
    FlagReset(const FlagReset&) = delete;
    FlagReset& operator=(const FlagReset&) = delete;

private:
    bool& m_flag;
};

// Whether the server's answer is about this sale: its uuid, or its reference when the answer carries no uuid. Only
// then is it known that the server recorded the sale; a map naming nothing (an empty one, a bare id, another sale's
// record) proves nothing, and the sale is asked about again.
bool namesSale(const Json& answer, const PendingOrder& order) {
    return ServerAnswer::namesOrder(answer, order.uuid, order.reference);
}

// Whether a send that failed so is over on the server: the server's own answer (a refusal, an error it gave, an
// answer of the wrong shape) ends its request; a connection cut or timed out, or a page from something between,
// leaves the request perhaps running there.
bool sendEnded(const AppException& failure) {
    if (failure.retryable() || failure.code() == QLatin1String(ErrorCode::notOdoo)) {
        return false;
    }
    if (failure.code() == QLatin1String(ErrorCode::serverError) &&
        failure.details().startsWith(QLatin1String("HTTP"))) {
        return false;
    }
    return true;
}

// The refusal that says a card payment is another sale's on the server.
bool cardUsedElsewhere(const AppException& failure) {
    return failure.apiCode() == QLatin1String("TERMINAL_ALREADY_USED");
}

// What a row cancelled as a copy of a recorded sale keeps after its refusal's code: the recorded sale's uuid follows.
const QString kRecordedAs = QString::fromUtf8("recorded as ");

QString flagText(bool value) {
    return value ? QString::fromUtf8("true") : QString::fromUtf8("false");
}

}  // namespace

// Marks a uuid busy for as long as it lives.
class OrderService::UuidGuard {
public:
    UuidGuard() = default;
    UuidGuard(std::shared_ptr<QSet<QString>> busy, QString uuid) : m_busy(std::move(busy)), m_uuid(std::move(uuid)) {
        m_busy->insert(m_uuid);
    }
    UuidGuard(UuidGuard&& other) noexcept : m_busy(std::move(other.m_busy)), m_uuid(std::move(other.m_uuid)) {}
    UuidGuard& operator=(UuidGuard&& other) noexcept {
        if (this != &other) {
            release();
            m_busy = std::move(other.m_busy);
            m_uuid = std::move(other.m_uuid);
        }
        return *this;
    }
    UuidGuard(const UuidGuard&) = delete;
    UuidGuard& operator=(const UuidGuard&) = delete;
    ~UuidGuard() { release(); }

private:
    void release() {
        if (m_busy) {
            m_busy->remove(m_uuid);
            m_busy.reset();
        }
    }

    std::shared_ptr<QSet<QString>> m_busy;
    QString m_uuid;
};

OrderService::OrderService(SqliteStore& store, Logger& logger, const Clock& clock,
                           std::chrono::milliseconds serverRequestLimit, QObject* parent)
    : QObject(parent),
      m_store(store),
      m_logger(logger),
      m_clock(clock),
      m_serverRequestLimit(std::max(serverRequestLimit, std::chrono::milliseconds(0))) {}

OrderService::~OrderService() = default;

QCoro::Task<OrderService::UuidGuard> OrderService::hold(QString uuid) {
    // Operations on one uuid are rare and short next to the submission they wait for; polling keeps the guard free
    // of any signal that could resume a waiter inside the releasing code.
    // The set is shared with the guards, so a wait that outlives the service reads nothing freed.
    const std::shared_ptr<QSet<QString>> busy = m_busy;
    while (busy->contains(uuid)) {
        co_await QCoro::sleepFor(5ms);
    }
    co_return UuidGuard(busy, std::move(uuid));
}

void OrderService::emitChange() {
    QMetaObject::invokeMethod(this, &OrderService::changes, Qt::QueuedConnection);
}

QFuture<void> OrderService::save(const PendingOrder& order) {
    return m_store.saveOrder(order);
}

QCoro::Task<SaleOutcome> OrderService::keptOffline(PendingOrder order, std::optional<AppException> failure,
                                                   ReceiptData local) {
    order.payload["offline"] = true;
    co_await save(order);
    emitChange();
    co_return SaleOutcome{SaleState::pendingOffline, std::move(order), std::move(failure), std::move(local)};
}

QCoro::Task<PendingOrder> OrderService::readOrder(QString uuid) {
    auto order = co_await m_store.getOrder(std::move(uuid));
    if (!order) {
        throw unknownOrder();
    }
    co_return std::move(*order);
}

QCoro::Task<int64_t> OrderService::reserveSequence(int64_t sessionId, int64_t loginNumber) {
    co_return co_await m_store.nextSequence(sessionId, loginNumber);
}

QCoro::Task<void> OrderService::checkOfflineAllowed(PosBootstrap bootstrap, double amount) {
    const PosConfigInfo& config = bootstrap.config();
    if (!config.offlineSales()) {
        throw AppException(ErrorCode::offlineNotAllowed);
    }
    const double maxAmount = config.offlineMaxAmount();
    if (maxAmount > 0 && amount > maxAmount) {
        throw AppException(ErrorCode::offlineLimit, QString::fromUtf8("amount"));
    }
    const int64_t maxPending = config.offlineMaxPending();
    if (maxPending > 0) {
        const int64_t unsynced = co_await m_store.countUnsynced(config.id());
        if (unsynced >= maxPending) {
            throw AppException(ErrorCode::offlineLimit, QString::fromUtf8("count"));
        }
    }
}

QString OrderService::saleOrderKind(const Json& answer) {
    const std::string state = JsonRead::text(answer, "state");
    return state == "draft" || state == "sent" ? QString::fromLatin1(ReceiptData::kQuotation)
                                               : QString::fromLatin1(ReceiptData::kSaleOrder);
}

ReceiptData OrderService::_withLocalCards(ReceiptData receipt, const std::vector<PaymentLine>& payments) {
    std::vector<const PaymentLine*> approved;
    for (const PaymentLine& line : payments) {
        if (line.approved) {
            approved.push_back(&line);
        }
    }
    for (ReceiptPayment& payment : receipt.payments) {
        if (approved.empty()) {
            break;
        }
        if (payment.card) {
            continue;
        }
        for (auto it = approved.begin(); it != approved.end(); ++it) {
            const PaymentLine& line = **it;
            if (JsonRead::qtext(line.method.data(), "name") == payment.name &&
                std::fabs(line.amount - payment.amount) < 0.005) {
                payment.card = ReceiptPayment::tillCard(line);
                approved.erase(it);
                break;
            }
        }
    }
    return receipt;
}

ReceiptData OrderService::confirmedReceipt(const PendingOrder& order, const Json& answer, const QString& kind,
                                           const ReceiptData& local, const std::vector<PaymentLine>& payments) {
    try {
        ReceiptData receipt = _withLocalCards(ReceiptData::fromServer(answer, kind), payments);
        // A sale order's answer is the Sales order, which has no point-of-sale reference: the journal's names it.
        if (receipt.reference.isEmpty()) {
            receipt.reference = order.reference;
        }
        return receipt;
    } catch (const std::exception& error) {
        // The answer names the sale, so the server holds it: confirmed, and the till's receipt shows it.
        m_logger.warning(QString::fromUtf8("Sale ") + order.reference +
                         QString::fromUtf8(" confirmed, but the server's receipt could not be read: ") +
                         errorText(error));
        ReceiptData receipt = local;
        receipt.provisional = false;
        return receipt;
    }
}

QCoro::Task<OrderService::Submission> OrderService::trySubmit(PendingOrder order, bool marked) {
    Submission sent{std::move(order), std::nullopt, std::nullopt};
    const std::shared_ptr<CorvelApi> api = m_api;
    if (!api) {
        sent.failure = AppException(ErrorCode::network, QString::fromUtf8("no api"), true);
        co_return sent;
    }
    PendingOrder& row = sent.order;
    row.attempts += 1;
    // The start of the latest send in doubt is kept until the server settles the row: this send's start replaces it
    // only while this send is itself in doubt (sends start in order, so the latest bounds every earlier one).
    const std::optional<QDateTime> earlierSend = marked ? std::nullopt : row.sentAt;
    if (!marked) {
        row.sentAt = m_clock.nowUtc();
        co_await save(row);
    }
    std::optional<Json> answer;
    std::exception_ptr other;
    try {
        if (row.isSaleOrder()) {
            answer = co_await api->createSaleOrder(row.configId, row.payload, JsonRead::flag(row.payload, "confirm"));
        } else {
            answer = co_await api->submitOrder(row.configId, row.payload);
        }
    } catch (const AppException& error) {
        sent.failure = error;
    } catch (...) {
        other = std::current_exception();
    }
    if (other) {
        emitChange();
        std::rethrow_exception(other);
    }
    if (answer && !namesSale(*answer, row)) {
        // Not a refusal either: the server may hold the sale, so it stays unconfirmed and is sent again; the
        // server knows it by its uuid and answers a second sending as a duplicate.
        sent.failure = ServerAnswer::fault(
            row.isSaleOrder() ? QString::fromUtf8("create_sale_order") : QString::fromUtf8("submit_order"),
            QString::fromUtf8("the answer names no sale of this uuid: ") +
                QString::fromStdString(answer->dump().substr(0, 120)));
        answer.reset();
    }

    if (answer) {
        row.status = kSynced;
        row.result = *answer;
        row.syncedAt = m_clock.nowUtc();
        row.lastErrorCode.reset();
        row.lastError.reset();
    } else {
        row.lastErrorCode = sent.failure->code();
        row.lastError = sent.failure->details();
        if (sendEnded(*sent.failure)) {
            row.sentAt = earlierSend;
        }
    }
    // The journal's own failure to record the outcome: reported as the submission's when it is an AppException,
    // raised otherwise.
    std::optional<AppException> unsaved;
    try {
        co_await save(row);
    } catch (const AppException& error) {
        unsaved = error;
    } catch (...) {
        emitChange();
        throw;
    }
    if (unsaved) {
        emitChange();
        sent.failure = std::move(unsaved);
        co_return sent;
    }
    if (answer) {
        const bool duplicate = JsonRead::flag(*answer, "duplicate");
        m_logger.info(QString::fromUtf8("Sale ") + row.reference + QString::fromUtf8(" confirmed by Odoo as ") +
                      JsonRead::qtext(*answer, "name") +
                      (duplicate ? QString::fromUtf8(" (already recorded)") : QString()));
        sent.answer = std::move(answer);
    } else {
        m_logger.warning(QString::fromUtf8("Sale ") + row.reference + QString::fromUtf8(" not confirmed: ") +
                         sent.failure->code());
        if (isSessionRefusal(*sent.failure)) {
            // The session this workstation sells in may be closed on the server (a close whose answer was lost):
            // whoever keeps the session asks the server.
            QMetaObject::invokeMethod(this, &OrderService::sessionRefused, Qt::QueuedConnection);
        }
    }
    emitChange();
    co_return sent;
}

PendingOrder OrderService::newRow(QString uuid, int64_t configId, int64_t sessionId, QDateTime now, Json payload,
                                  double total, QString reference, bool online, const ReceiptData& receipt) {
    PendingOrder order;
    order.uuid = std::move(uuid);
    order.configId = configId;
    order.sessionId = sessionId;
    order.createdAt = std::move(now);
    order.payload = std::move(payload);
    order.status = kPending;
    order.total = total;
    order.reference = std::move(reference);
    order.offline = !online;
    order.receipt = receipt.toJson();
    return order;
}

QCoro::Task<void> OrderService::journal(PendingOrder order, QString what, bool online,
                                        std::vector<SqliteStore::ValueWrite> with) {
    if (with.empty()) {
        co_await save(order);
    } else {
        co_await m_store.saveOrderWith(order, std::move(with));
    }
    emitChange();
    m_logger.info(what + QLatin1Char(' ') + order.reference + QString::fromUtf8(" (") + order.uuid +
                  QString::fromUtf8(") journaled, online=") + flagText(online));
}

QCoro::Task<SaleOutcome> OrderService::checkout(CheckoutRequest request, bool online) {
    const PosBootstrap& boot = request.bootstrap;
    const double total = request.totals.total;
    if (!online) {
        co_await checkOfflineAllowed(boot, total);
    }
    const int64_t sessionId = request.session.id();
    int64_t sequence = 0;
    // A reservation is a whole reference: its login number goes with its sequence, or two sales could share one.
    const bool reserved =
        request.cart.reservedSequence && request.cart.reservedSessionId.value_or(sessionId) == sessionId;
    if (reserved) {
        sequence = *request.cart.reservedSequence;
        request.loginNumber = request.cart.reservedLoginNumber.value_or(request.loginNumber);
    } else {
        sequence = co_await m_store.nextSequence(sessionId, request.loginNumber);
    }
    const QString reference = QString::fromUtf8("Order ") + receiptRef(sessionId, request.loginNumber, sequence);
    const QString uuid = request.cart.editUuid ? *request.cart.editUuid : newUuid();
    const QDateTime now = m_clock.nowUtc();

    const ReceiptData local =
        ReceiptData::local(request.cashierName, boot.currency(), now, request.cart.partner, request.payments, reference,
                           request.change, request.session.name(), request.totals, uuid);
    PendingOrder order = newRow(uuid, boot.config().id(), sessionId, now,
                                buildPayload(request, sequence, uuid, now, !online), total, reference, online, local);

    // Held from before the row exists, so that a flush listing it meanwhile leaves it to this submission.
    UuidGuard guard = co_await hold(uuid);
    std::vector<SqliteStore::ValueWrite> with;
    if (!request.savedCartKey.isEmpty()) {
        with.push_back({request.savedCartKey, QString::fromStdString(endedCart(uuid).dump())});
    }
    with.push_back({receiptOwedKey(order.configId, uuid), reference});
    if (request.cart.editUuid) {
        with.push_back({correctionKey(order.configId, uuid), request.cart.editName.value_or(QString())});
    }
    // Sent at once: the journaling already says so, in the same write.
    const bool sendsNow = online && m_api;
    if (sendsNow) {
        order.sentAt = now;
    }
    co_await journal(order, QString::fromUtf8("Sale"), online, std::move(with));

    if (!online || !m_api) {
        co_return SaleOutcome{SaleState::pendingOffline, std::move(order), std::nullopt, local};
    }

    // From here the sale exists: whatever the submission raises, the checkout ends with the sale's outcome, never
    // with an error that would leave its cart to be sold again.
    const QString journaledUuid = order.uuid;
    std::optional<PendingOrder> journaled = order;
    std::exception_ptr unexpected;
    try {
        Submission sent = co_await trySubmit(std::move(order), sendsNow);
        order = std::move(sent.order);
        const std::optional<Json>& answer = sent.answer;
        const std::optional<AppException>& failure = sent.failure;
        if (answer) {
            ReceiptData receipt =
                confirmedReceipt(order, *answer, QString::fromLatin1(ReceiptData::kSale), local, request.payments);
            // Its very first send answered as one the server had already: this sale was recorded before this
            // payment. A correction's order paid by another copy of it holds nothing of what was taken here.
            RecordedBefore before = RecordedBefore::no;
            if (JsonRead::flag(*answer, "duplicate") && order.attempts == 1) {
                before = request.cart.editUuid && paidByAnotherCopy(order) ? RecordedBefore::anotherCopy
                                                                           : RecordedBefore::thisSale;
            }
            if (before == RecordedBefore::anotherCopy) {
                m_logger.error(QString::fromUtf8("Correction ") + reference + QString::fromUtf8(" (") + order.uuid +
                                   QString::fromUtf8(") not recorded"),
                               QString::fromUtf8("Odoo held the order, paid, before this sale reached it: the money "
                                                 "taken for this copy is in no record and must be given back"));
            } else if (before == RecordedBefore::thisSale) {
                m_logger.warning(QString::fromUtf8("Sale ") + reference + QString::fromUtf8(" (") + order.uuid +
                                 QString::fromUtf8(") was already recorded by the server before this payment"));
            }
            SaleOutcome confirmed{SaleState::confirmed, std::move(order), std::nullopt, std::move(receipt)};
            confirmed.recordedBefore = before;
            co_return confirmed;
        }
        // Its card payment is another sale's on the server: when that sale is this cart's, sent earlier and recorded
        // (its answer lost), this sale is that one.
        if (cardUsedElsewhere(*failure)) {
            std::optional<PendingOrder> earlier = co_await recordedEarlier(order, *failure);
            if (earlier) {
                std::optional<ReceiptData> receipt = receiptOf(*earlier);
                if (receipt) {
                    receipt->reprint = false;
                }
                SaleOutcome settled{SaleState::confirmed, std::move(*earlier), std::nullopt, std::move(receipt)};
                settled.recordedBefore = RecordedBefore::thisSale;
                co_return settled;
            }
        }
        // Not reached, or refused for want of an open session: the server does not hold it, and it waits in the
        // journal for the server or a session, under the offline rules.
        if (failure->retryable() || isSessionRefusal(*failure)) {
            std::optional<AppException> limit;
            try {
                co_await checkOfflineAllowed(boot, total);
            } catch (const AppException& error) {
                limit = error;
            }
            if (limit) {
                co_return SaleOutcome{SaleState::unconfirmed, std::move(order), failure, local};
            }
            co_return co_await keptOffline(std::move(order), failure, local);
        }
        if (isModuleRefusal(*failure)) {
            order.status = kCancelled;
            order.lastErrorCode = failure->code();
            order.lastError = failure->details();
            co_await save(order);
            emitChange();
            co_return SaleOutcome{SaleState::rejected, std::move(order), failure, std::nullopt};
        }
        // The server may hold the sale: it stays pending for the queue, whose re-send the server answers as a
        // duplicate if it does.
        co_return SaleOutcome{SaleState::unconfirmed, std::move(order), failure, local};
    } catch (...) {
        unexpected = std::current_exception();
    }
    m_logger.error(QString::fromUtf8("Sale ") + reference + QString::fromUtf8(" journaled, but its submission failed"),
                   errorText(unexpected));
    try {
        if (auto row = co_await m_store.getOrder(journaledUuid)) {
            journaled = std::move(*row);
        }
    } catch (const std::exception& error) {
        m_logger.warning(QString::fromUtf8("Sale ") + reference + QString::fromUtf8(" could not be read again: ") +
                         errorText(error));
    }
    emitChange();
    if (journaled->status == kSynced) {
        std::optional<ReceiptData> receipt = receiptOf(*journaled);
        if (receipt) {
            receipt->reprint = false;
        }
        co_return SaleOutcome{SaleState::confirmed, std::move(*journaled), std::nullopt,
                              receipt ? std::move(*receipt) : local};
    }
    co_return SaleOutcome{SaleState::unconfirmed, std::move(*journaled), std::nullopt, local};
}

bool OrderService::sameSaleOrder(const Json& journaled, const Json& payload, bool confirm) {
    if (!journaled.is_object() || !payload.is_object() || JsonRead::flag(journaled, "confirm") != confirm) {
        return false;
    }
    const auto member = [](const Json& map, const char* key) {
        const Json* value = JsonRead::member(map, key);
        return value ? *value : Json(nullptr);
    };
    for (const char* key : {"partner_id", "pricelist_id", "fiscal_position_id", "note"}) {
        if (member(journaled, key) != member(payload, key)) {
            return false;
        }
    }
    // A line's uuid is the till's own: a cart restored after a restart may give its lines new ones.
    const auto lines = [&member](const Json& map) {
        Json list = member(map, "lines");
        if (list.is_array()) {
            for (Json& line : list) {
                if (line.is_object()) {
                    line.erase("uuid");
                }
            }
        }
        return list;
    };
    return lines(journaled) == lines(payload);
}

QCoro::Task<QString> OrderService::saleOrderUuid(std::optional<QString> earlier, Json payload, bool confirm) {
    if (!earlier) {
        co_return newUuid();
    }
    std::optional<PendingOrder> row = co_await m_store.getOrder(*earlier);
    if (!row || row->status == kCancelled || !row->isSaleOrder()) {
        co_return newUuid();
    }
    if (sameSaleOrder(row->payload, payload, confirm)) {
        co_return *earlier;
    }
    // The cart changed since: a second sale order goes to the server only once the first is known not to be there.
    co_await letSaleOrderGo(*earlier);
    co_return newUuid();
}

QCoro::Task<void> OrderService::letSaleOrderGo(QString earlier) {
    const std::optional<PendingOrder> row = co_await m_store.getOrder(earlier);
    if (!row || row->status == kCancelled || !row->isSaleOrder()) {
        co_return;
    }
    std::optional<AppException> failure;
    try {
        co_await withdrawForCorrection(earlier);
    } catch (const AppException& error) {
        failure = error;
    }
    if (!failure) {
        m_logger.info(QString::fromUtf8("Sale order ") + row->reference + QString::fromUtf8(" (") + earlier +
                      QString::fromUtf8(") withdrawn: its cart changed before the server had it"));
        co_return;
    }
    if (failure->code() == QLatin1String(ErrorCode::orderAlreadyRecorded)) {
        throw AppException(QString::fromLatin1(kSaleOrderRecorded), earlier);
    }
    // Not reached, or answered with what says nothing of it: the earlier one may be on the server.
    if (failure->retryable() || failure->code() == QLatin1String(ErrorCode::orderStatusUnknown) ||
        failure->code() == QLatin1String(ErrorCode::orderMayStillLand)) {
        throw AppException(QString::fromLatin1(kSaleOrderWaiting), failure->details());
    }
    throw *failure;
}

QCoro::Task<SaleOutcome> OrderService::createSaleOrder(PosBootstrap bootstrap, QString cashierName, bool confirm,
                                                       bool online, Partner customer, Json payload, int64_t sessionId,
                                                       QString sessionName, CartTotals totals, QString savedCartKey) {
    const QString uuid = QString::fromStdString(JsonRead::requireText(payload, "uuid"));
    UuidGuard guard = co_await hold(uuid);
    std::optional<PendingOrder> journaled = co_await m_store.getOrder(uuid);
    if (journaled && journaled->status == kCancelled) {
        journaled.reset();
    }
    PendingOrder order;
    ReceiptData local;
    if (journaled) {
        // Sent again as it was journaled: its reference and date stay, and the server knows it by its uuid.
        order = std::move(*journaled);
        std::optional<ReceiptData> kept = receiptOf(order);
        if (kept) {
            kept->reprint = false;
        }
        if (order.status == kSynced) {
            co_return SaleOutcome{SaleState::confirmed, std::move(order), std::nullopt, std::move(kept)};
        }
        local = kept ? std::move(*kept) : ReceiptData();
        order.status = kPending;
        m_logger.info(QString::fromUtf8("Sale order ") + order.reference + QString::fromUtf8(" (") + order.uuid +
                      QString::fromUtf8(") sent again, online=") + flagText(online));
    } else {
        const QDateTime now = m_clock.nowUtc();
        const QString reference = OrderPayload::saleOrderReference(now);
        const QString kind =
            confirm ? QString::fromLatin1(ReceiptData::kSaleOrder) : QString::fromLatin1(ReceiptData::kQuotation);
        local = ReceiptData::local(cashierName, bootstrap.currency(), now, customer, {}, reference, 0, sessionName,
                                   totals, uuid, {.kind = kind, .provisional = true});

        payload["corvel_kind"] = "sale_order";
        payload["confirm"] = confirm;
        payload["offline"] = !online;
        order = newRow(uuid, bootstrap.config().id(), sessionId, now, std::move(payload), totals.total, reference,
                       online, local);
        std::vector<SqliteStore::ValueWrite> with;
        if (!savedCartKey.isEmpty()) {
            with.push_back({savedCartKey, QString::fromStdString(endedCart(uuid).dump())});
        }
        co_await journal(order, QString::fromUtf8("Sale order"), online, std::move(with));
    }

    if (!online || !m_api) {
        co_return SaleOutcome{SaleState::pendingOffline, std::move(order), std::nullopt, local};
    }
    Submission sent = co_await trySubmit(std::move(order));
    order = std::move(sent.order);
    const std::optional<Json>& answer = sent.answer;
    const std::optional<AppException>& failure = sent.failure;
    if (answer) {
        ReceiptData receipt = confirmedReceipt(order, *answer, saleOrderKind(*answer), local, {});
        co_return SaleOutcome{SaleState::confirmed, std::move(order), std::nullopt, std::move(receipt)};
    }
    if (failure->retryable()) {
        co_return co_await keptOffline(std::move(order), failure, local);
    }
    if (isModuleRefusal(*failure)) {
        order.status = kCancelled;
        co_await save(order);
        emitChange();
    }
    throw *failure;
}

QCoro::Task<std::optional<PendingOrder>> OrderService::recordedEarlier(PendingOrder refused, AppException failure) {
    // The card payments of the refused sale, by method and terminal reference.
    std::vector<std::pair<Json, Json>> cards;
    if (const Json* payments = JsonRead::member(refused.payload, "payments"); payments && payments->is_array()) {
        for (const Json& payment : *payments) {
            const Json* ref = payment.is_object() ? JsonRead::member(payment, "terminal_ref") : nullptr;
            if (ref && ref->is_string()) {
                cards.emplace_back(payment.value("payment_method_id", Json()), *ref);
            }
        }
    }
    if (cards.empty()) {
        co_return std::nullopt;
    }
    const auto sharesCard = [&cards](const PendingOrder& row) {
        const Json* payments = JsonRead::member(row.payload, "payments");
        if (!payments || !payments->is_array()) {
            return false;
        }
        for (const Json& payment : *payments) {
            if (!payment.is_object()) {
                continue;
            }
            const Json* ref = JsonRead::member(payment, "terminal_ref");
            for (const auto& [method, card] : cards) {
                if (ref && *ref == card && payment.value("payment_method_id", Json()) == method) {
                    return true;
                }
            }
        }
        return false;
    };
    const QList<PendingOrder> recent = co_await m_store.listOrders(refused.configId, std::vector<QString>(), kFlushBatch);
    for (const PendingOrder& listed : recent) {
        if (listed.uuid == refused.uuid || listed.isSaleOrder() || !sharesCard(listed)) {
            continue;
        }
        // Asked about by its uuid, whatever the journal says of it: a sale cancelled here may be on the server.
        UuidGuard guard = co_await hold(listed.uuid);
        std::optional<PendingOrder> earlier = co_await m_store.getOrder(listed.uuid);
        if (!earlier) {
            continue;
        }
        // Confirmed here before: its receipt was printed or told owed then.
        const bool confirmedBefore = earlier->status == kSynced;
        if (!confirmedBefore) {
            const QString status = earlier->status;
            // reconcileHeld settles unsynced rows; a cancelled one is asked as it was before it was cancelled.
            earlier->status = kPending;
            std::optional<Checked> checked;
            try {
                checked = co_await reconcileHeld(*earlier);
            } catch (const AppException& error) {
                m_logger.warning(QString::fromUtf8("Sale ") + refused.reference +
                                 QString::fromUtf8(": the sale holding its card payment could not be asked about: ") +
                                 error.code() + QLatin1Char(' ') + error.details());
            }
            if (!checked || checked->held != Held::yes) {
                continue;
            }
            earlier = std::move(checked->order);
            if (status == kCancelled) {
                m_logger.warning(QString::fromUtf8("Sale ") + earlier->reference + QString::fromUtf8(" (") +
                                 earlier->uuid +
                                 QString::fromUtf8("), cancelled here, is on the server: taken back as recorded"));
            }
        }
        // One sale: the refused copy ends, and the receipt owed is the recorded one's.
        refused.status = kCancelled;
        refused.lastErrorCode = failure.code();
        refused.lastError = kRecordedAs + earlier->uuid;
        refused.syncedAt = m_clock.nowUtc();
        std::vector<SqliteStore::ValueWrite> owed{{receiptOwedKey(refused.configId, refused.uuid), std::nullopt}};
        if (!confirmedBefore) {
            owed.push_back({receiptOwedKey(earlier->configId, earlier->uuid), earlier->reference});
        }
        co_await m_store.saveOrderWith(refused, std::move(owed));
        emitChange();
        m_logger.warning(QString::fromUtf8("Sale ") + refused.reference + QString::fromUtf8(" (") + refused.uuid +
                         QString::fromUtf8("): its card payment is sale ") + earlier->uuid +
                         QString::fromUtf8("'s, which the server holds: this sale is that one"));
        co_return std::move(*earlier);
    }
    co_return std::nullopt;
}

bool OrderService::paidByAnotherCopy(const PendingOrder& row) {
    if (row.status != kSynced || row.isSaleOrder() || row.attempts != 1 || !row.result ||
        !JsonRead::flag(*row.result, "duplicate")) {
        return false;
    }
    return JsonRead::qtext(*row.result, "pos_reference") != row.reference;
}

std::optional<QString> OrderService::recordedAs(const PendingOrder& row) {
    if (row.status != kCancelled || !row.lastErrorCode || !row.lastError ||
        !row.lastErrorCode->endsWith(QLatin1String("TERMINAL_ALREADY_USED")) ||
        !row.lastError->startsWith(kRecordedAs)) {
        return std::nullopt;
    }
    const QString uuid = row.lastError->mid(kRecordedAs.size());
    return uuid.isEmpty() ? std::nullopt : std::optional<QString>(uuid);
}

QCoro::Task<bool> OrderService::settleConflict(PendingOrder order) {
    // A refusal of a send says nothing of an earlier one whose answer was lost: that one may have landed since.
    if (order.sentAt) {
        Checked checked = co_await reconcileHeld(order);
        if (checked.held == Held::yes) {
            m_logger.warning(QString::fromUtf8("Sale ") + order.reference + QString::fromUtf8(" (") + order.uuid +
                             QString::fromUtf8("), refused, is on the server: confirmed"));
            co_return true;
        }
        order = std::move(checked.order);
        if (checked.held == Held::no && !mayLandUntil(order)) {
            // No send of it can land any more: a plain refusal from now on.
            order.sentAt.reset();
            co_await save(order);
        }
    }
    if (order.lastErrorCode && order.lastErrorCode->endsWith(QLatin1String("TERMINAL_ALREADY_USED"))) {
        const AppException refusal(*order.lastErrorCode, order.lastError.value_or(QString()));
        const std::optional<PendingOrder> earlier = co_await recordedEarlier(std::move(order), refusal);
        co_return earlier.has_value();
    }
    co_return false;
}

std::optional<ReceiptData> OrderService::receiptOf(const PendingOrder& row) {
    if (row.status == kSynced && row.result) {
        try {
            const QString kind =
                row.isSaleOrder() ? saleOrderKind(*row.result) : QString::fromLatin1(ReceiptData::kSale);
            ReceiptData receipt = ReceiptData::fromServer(*row.result, kind, true);
            if (receipt.reference.isEmpty()) {
                receipt.reference = row.reference;
            }
            return receipt;
        } catch (const std::exception&) {
            // The server holds the sale, but its answer cannot make a receipt: the till's own one stands in.
        }
    }
    try {
        if (row.receipt) {
            ReceiptData receipt = ReceiptData::fromJson(*row.receipt);
            receipt.reprint = true;
            if (row.status == kSynced) {
                receipt.provisional = false;
            }
            return receipt;
        }
    } catch (const std::exception&) {
        // Nothing readable to reprint.
    }
    return std::nullopt;
}

QString OrderService::receiptOwedKey(int64_t configId, const QString& uuid) {
    return QString::fromUtf8("receipt.owed.") + QString::number(configId) + QLatin1Char('.') + uuid;
}

QString OrderService::correctionKey(int64_t configId, const QString& uuid) {
    return QString::fromUtf8("sale.corrects.") + QString::number(configId) + QLatin1Char('.') + uuid;
}

QCoro::Task<std::optional<QString>> OrderService::correctionOf(int64_t configId, QString uuid) {
    co_return co_await m_store.getValue(correctionKey(configId, uuid));
}

QCoro::Task<void> OrderService::settleReceipt(int64_t configId, QString uuid) {
    co_await m_store.removeValue(receiptOwedKey(configId, uuid));
}

QCoro::Task<std::vector<PendingOrder>> OrderService::receiptsOwed(int64_t configId) {
    const AliveToken::Watch alive = m_alive.watch();
    const QString prefix = receiptOwedKey(configId, QString());
    const QList<std::pair<QString, QString>> marks = co_await m_store.valuesWithPrefix(prefix);
    std::vector<PendingOrder> owed;
    for (const auto& [key, reference] : marks) {
        if (!alive) {
            co_return {};
        }
        const QString uuid = key.mid(prefix.size());
        std::optional<PendingOrder> row;
        try {
            row = co_await m_store.getOrder(uuid);
        } catch (const std::exception& error) {
            if (!alive) {
                co_return {};
            }
            // An unreadable row is set aside and told by the journal's own check; its mark waits.
            m_logger.warning(QString::fromUtf8("Sale ") + reference + QString::fromUtf8(" could not be read: ") +
                             errorText(error));
            continue;
        }
        if (!alive) {
            co_return {};
        }
        if (!row || row->status == kCancelled) {
            co_await m_store.removeValue(key);
            continue;
        }
        owed.push_back(std::move(*row));
    }
    std::sort(owed.begin(), owed.end(),
              [](const PendingOrder& a, const PendingOrder& b) { return a.createdAt < b.createdAt; });
    co_return owed;
}

QCoro::Task<int64_t> OrderService::flushPending(int64_t configId) {
    if (m_flushing || !m_api) {
        co_return 0;
    }
    m_flushing = true;
    const FlagReset reset(m_flushing);

    std::vector<QString> statuses(1, kPending);
    QList<PendingOrder> listed =
        co_await m_store.listOrders(configId, std::move(statuses), kFlushBatch, SqliteStore::OrderAge::oldestFirst);
    int64_t accepted = 0;
    QSet<QString> refusedNow;
    for (const PendingOrder& row : listed) {
        // A sale that another operation holds (its own checkout, a retry, a withdrawal) is settled by it.
        if (m_busy->contains(row.uuid)) {
            continue;
        }
        UuidGuard guard(m_busy, row.uuid);
        // Read again: since the list was made, the sale may have been sent, cancelled or withdrawn.
        auto current = co_await m_store.getOrder(row.uuid);
        if (!current || current->status != kPending) {
            continue;
        }
        current->payload["offline"] = true;
        Submission sent = co_await trySubmit(std::move(*current));
        PendingOrder& order = sent.order;
        const std::optional<AppException>& failure = sent.failure;
        if (!failure) {
            ++accepted;
            continue;
        }
        if (failure->retryable()) {
            co_return accepted;
        }
        if (cardUsedElsewhere(*failure)) {
            const std::optional<PendingOrder> earlier = co_await recordedEarlier(order, *failure);
            if (earlier) {
                ++accepted;
                continue;
            }
        }
        if (isModuleRefusal(*failure)) {
            order.status = kConflict;
            co_await save(order);
            emitChange();
            refusedNow.insert(order.uuid);
        }
    }
    // Refused sales that the server may hold after all; those refused just now are asked at the next flush.
    std::vector<QString> conflicts(1, kConflict);
    listed =
        co_await m_store.listOrders(configId, std::move(conflicts), kFlushBatch, SqliteStore::OrderAge::oldestFirst);
    for (const PendingOrder& row : listed) {
        const bool cardUsed = row.lastErrorCode && row.lastErrorCode->endsWith(QLatin1String("TERMINAL_ALREADY_USED"));
        if ((!row.sentAt && !cardUsed) || refusedNow.contains(row.uuid) || m_busy->contains(row.uuid) || !m_api) {
            continue;
        }
        UuidGuard guard(m_busy, row.uuid);
        auto current = co_await m_store.getOrder(row.uuid);
        if (!current || current->status != kConflict) {
            continue;
        }
        std::optional<AppException> unreachable;
        try {
            const bool held = co_await settleConflict(std::move(*current));
            accepted += held ? 1 : 0;
        } catch (const AppException& error) {
            if (error.retryable()) {
                unreachable = error;
            } else {
                // Asked again at the next flush; the other sales go on.
                m_logger.warning(QString::fromUtf8("Sale ") + row.reference +
                                 QString::fromUtf8(", refused, could not be asked about: ") + error.code() +
                                 QLatin1Char(' ') + error.details());
            }
        }
        if (unreachable) {
            break;
        }
    }
    co_return accepted;
}

QCoro::Task<PendingOrder> OrderService::retry(QString uuid) {
    UuidGuard guard = co_await hold(uuid);
    PendingOrder order = co_await readOrder(uuid);
    if (order.status == kSynced) {
        throw AppException(ErrorCode::orderAlreadyRecorded);
    }
    if (!order.isUnsynced()) {
        throw AppException(ErrorCode::serverError, QString::fromUtf8("order cancelled"));
    }
    order.status = kPending;
    order.payload["offline"] = true;
    Submission sent = co_await trySubmit(std::move(order));
    order = std::move(sent.order);
    const std::optional<AppException>& failure = sent.failure;
    if (!failure) {
        co_return order;
    }
    if (cardUsedElsewhere(*failure)) {
        std::optional<PendingOrder> earlier = co_await recordedEarlier(order, *failure);
        if (earlier) {
            co_return std::move(*earlier);
        }
    }
    if (isModuleRefusal(*failure) || (failure->apiCode() == QString::fromUtf8("SESSION_NOT_OPEN"))) {
        order.status = kConflict;
        co_await save(order);
    }
    throw *failure;
}

QCoro::Task<OrderService::Checked> OrderService::reconcileHeld(PendingOrder order) {
    const std::shared_ptr<CorvelApi> api = m_api;
    if (!api) {
        throw AppException(ErrorCode::network, QString(), true);
    }
    const bool saleOrder = order.isSaleOrder();
    const QString method = saleOrder ? QString::fromUtf8("sale_order_status") : QString::fromUtf8("get_order_status");
    // Two statements: GCC 12 miscompiles a co_await inside a conditional expression.
    Json answer;
    std::optional<AppException> unreadable;
    try {
        if (saleOrder) {
            answer = co_await api->saleOrderStatus(order.configId, order.uuid);
        } else {
            answer = co_await api->getOrderStatus(order.configId, order.uuid);
        }
    } catch (const AppException& error) {
        // An answer of the wrong shape says nothing of the order; a failure to reach the server, or a refusal, is
        // the caller's to tell.
        if (!ServerAnswer::isFault(error)) {
            throw;
        }
        unreadable = error;
    }
    ServerAnswer::OrderStatus status;
    if (unreadable) {
        status.doubt = unreadable->details();
    } else {
        status = ServerAnswer::orderStatus(answer, method, order.uuid, order.reference);
    }
    // A correction goes out under the uuid of its order, which the server keeps in draft until a sending pays it: an
    // order of this uuid still in draft holds none of this sale's payments.
    if (!saleOrder && status.holds == ServerAnswer::OrderStatus::Holds::yes &&
        JsonRead::text(status.record, "state") == "draft") {
        status.holds = ServerAnswer::OrderStatus::Holds::no;
    }
    if (status.holds == ServerAnswer::OrderStatus::Holds::unknown) {
        m_logger.warning(QString::fromUtf8("Sale ") + order.reference + QString::fromUtf8(" (") + order.uuid +
                         QString::fromUtf8("): the server's answer does not say whether it holds it: ") + status.doubt);
        co_return Checked{std::move(order), Held::unknown};
    }
    if (status.holds == ServerAnswer::OrderStatus::Holds::no) {
        co_return Checked{std::move(order), Held::no};
    }
    // Readers of `result` expect the order record, as a submission's answer gives it: fetched when the status names
    // the server's id. The status, naming this sale's uuid, says the server holds it, unless the record of the id
    // it gives is another order's.
    Json record = std::move(status.record);
    if (!saleOrder) {
        if (const auto id = JsonRead::refId(record, "id")) {
            std::optional<Json> full;
            try {
                full = co_await api->getOrder(order.configId, *id);
            } catch (const AppException& error) {
                m_logger.warning(QString::fromUtf8("Sale ") + order.reference +
                                 QString::fromUtf8(" is on the server, but its record could not be fetched: ") +
                                 error.code() + QLatin1Char(' ') + error.details());
            }
            if (full && namesSale(*full, order)) {
                record = std::move(*full);
            } else if (full) {
                // The status names this sale's uuid with another order's id: one of the two is not this sale's,
                // and which cannot be told. Asked again.
                m_logger.warning(QString::fromUtf8("Sale ") + order.reference + QString::fromUtf8(" (") + order.uuid +
                                 QString::fromUtf8("): the status names its uuid, but its id is another order's: ") +
                                 QString::fromStdString(full->dump().substr(0, 120)));
                co_return Checked{std::move(order), Held::unknown};
            }
        }
    }
    order.status = kSynced;
    order.result = std::move(record);
    order.syncedAt = m_clock.nowUtc();
    co_await save(order);
    emitChange();
    co_return Checked{std::move(order), Held::yes};
}

std::optional<QDateTime> OrderService::mayLandUntil(const PendingOrder& order) const {
    if (!order.isUnsynced() || !order.sentAt) {
        return std::nullopt;
    }
    const QDateTime until = order.sentAt->addMSecs(m_serverRequestLimit.count());
    if (m_clock.nowUtc() >= until) {
        return std::nullopt;
    }
    return until;
}

AppException OrderService::mayStillLand(const QDateTime& until) {
    return AppException(QString::fromLatin1(ErrorCode::orderMayStillLand),
                        QString::fromStdString(StoreTime::format(until)));
}

AppException OrderService::statusUnknown(const PendingOrder& order) {
    // The reference for the log; the cashier's text needs none.
    return AppException(QString::fromLatin1(ErrorCode::orderStatusUnknown), order.reference);
}

QCoro::Task<PendingOrder> OrderService::reconcile(QString uuid) {
    UuidGuard guard = co_await hold(uuid);
    PendingOrder order = co_await readOrder(uuid);
    Checked checked = co_await reconcileHeld(std::move(order));
    co_return std::move(checked.order);
}

QCoro::Task<bool> OrderService::cancelIfAbsent(QString uuid) {
    UuidGuard guard = co_await hold(uuid);
    PendingOrder read = co_await readOrder(uuid);
    Checked checked = co_await reconcileHeld(std::move(read));
    PendingOrder& order = checked.order;
    if (checked.held == Held::yes) {
        co_return false;
    }
    if (checked.held == Held::unknown) {
        throw statusUnknown(order);
    }
    // Not there yet is not never: a send whose answer was lost may still be running on the server.
    if (const std::optional<QDateTime> until = mayLandUntil(order)) {
        m_logger.warning(QString::fromUtf8("Sale ") + order.reference + QString::fromUtf8(" (") + order.uuid +
                         QString::fromUtf8(") not on the server yet, but its send of ") +
                         QString::fromStdString(StoreTime::format(*order.sentAt)) +
                         QString::fromUtf8(" may still land there: nothing cancelled, asked again from ") +
                         QString::fromStdString(StoreTime::format(*until)));
        throw mayStillLand(*until);
    }
    order.status = kCancelled;
    order.syncedAt = m_clock.nowUtc();
    co_await save(order);
    emitChange();
    m_logger.warning(QString::fromUtf8("Sale ") + order.reference +
                     QString::fromUtf8(" cancelled by user after server check"));
    co_return true;
}

QCoro::Task<PendingOrder> OrderService::withdrawForCorrection(QString uuid) {
    UuidGuard guard = co_await hold(uuid);
    PendingOrder order = co_await readOrder(uuid);
    if (!order.isUnsynced()) {
        throw AppException(ErrorCode::orderAlreadyRecorded);
    }
    const bool conflict = order.status == kConflict;
    if (m_api) {
        std::optional<AppException> failure;
        Held held = Held::unknown;
        try {
            // A copy: a conflict the server cannot be asked about is still withdrawn, from the row as read.
            Checked checked = co_await reconcileHeld(order);
            order = std::move(checked.order);
            held = checked.held;
        } catch (const AppException& error) {
            failure = error;
        }
        if (failure && !(conflict && failure->retryable())) {
            throw *failure;
        }
        if (held == Held::yes) {
            throw AppException(ErrorCode::orderAlreadyRecorded);
        }
        // The server refused a conflict already: an answer that says nothing is no more than no answer. A pending
        // order may be on the server, and stays as it is.
        if (!failure && held == Held::unknown && !conflict) {
            throw statusUnknown(order);
        }
        // An earlier send of it whose answer was lost may still land: whatever the server says now, not yet.
        if (const std::optional<QDateTime> until = mayLandUntil(order)) {
            if (failure) {
                throw *failure;
            }
            throw mayStillLand(*until);
        }
    } else if (!conflict) {
        throw AppException(ErrorCode::network, QString::fromUtf8("check with Odoo first"), true);
    } else if (mayLandUntil(order)) {
        throw AppException(ErrorCode::network, QString::fromUtf8("check with Odoo first"), true);
    }
    order.status = kCancelled;
    order.lastErrorCode = QString::fromUtf8("REOPENED");
    order.lastError = QString::fromUtf8("Reopened in the cart for correction");
    order.syncedAt = m_clock.nowUtc();
    co_await save(order);
    emitChange();
    m_logger.warning(QString::fromUtf8("Sale ") + order.reference + QString::fromUtf8(" withdrawn for correction"));
    co_return order;
}

QCoro::Task<void> OrderService::restoreWithdrawn(PendingOrder previous) {
    UuidGuard guard = co_await hold(previous.uuid);
    const auto current = co_await m_store.getOrder(previous.uuid);
    if (!current || current->status != kCancelled || current->lastErrorCode != QString::fromUtf8("REOPENED")) {
        co_return;
    }
    co_await save(previous);
    emitChange();
    m_logger.warning(QString::fromUtf8("Sale ") + previous.reference +
                     QString::fromUtf8(" put back after a failed reopen"));
}

}  // namespace corvel

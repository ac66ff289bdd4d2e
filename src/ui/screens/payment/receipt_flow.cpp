#include "ui/screens/payment/receipt_flow.h"

#include <QTimer>
#include <algorithm>
#include <limits>

#include "data/orders/order_service.h"
#include "data/store/store_time.h"

namespace corvel {

ReceiptFlow::ReceiptFlow(SaleOutcome outcome, ReceiptPort port, QObject* parent)
    : QObject(parent), m_outcome(std::move(outcome)), m_port(std::move(port)), m_state(m_outcome.state) {
    if (m_outcome.receipt) {
        m_receipt = std::make_shared<ReceiptData>(*m_outcome.receipt);
    }
    m_askAgain = new QTimer(this);
    m_askAgain->setSingleShot(true);
    connect(m_askAgain, &QTimer::timeout, this, [this] {
        if (m_state == SaleState::unconfirmed && m_askAgainAt) {
            emit askAgainDue();
        }
    });
}

ReceiptFlow::~ReceiptFlow() {
    *m_alive = false;
}

namespace {

// The server refused the sale for want of an open session: it does not hold it.
bool noSessionOnServer(const std::optional<AppException>& error) {
    const std::optional<QString> code = error ? error->apiCode() : std::nullopt;
    return code && (*code == QLatin1String("NO_OPEN_SESSION") || *code == QLatin1String("SESSION_NOT_OPEN"));
}

}  // namespace

ReceiptFlow::Header ReceiptFlow::header() const {
    const TextParams ref{{QStringLiteral("ref"), m_outcome.order.reference}};
    const bool noSession = noSessionOnServer(m_outcome.error);
    switch (m_state) {
        case SaleState::confirmed:
            switch (m_outcome.recordedBefore) {
                case RecordedBefore::thisSale:
                    // Not a second "recorded": the server's record is the one that counts, and a payment taken now
                    // beyond it is to be given back.
                    return {Icon::confirmed,
                            QColor(0xFFEA580Cu),
                            QStringLiteral("sale.recorded_before"),
                            QStringLiteral("sale.recorded_before_msg"),
                            {{QStringLiteral("name"), m_receipt ? m_receipt->orderName : QString()},
                             {QStringLiteral("ref"), m_receipt ? m_receipt->reference : QString()}}};
                case RecordedBefore::anotherCopy:
                    // The receipt is the other copy's: what this sale took goes back whole, never told as recorded.
                    return {Icon::rejected,
                            QColor(0xFFDC2626u),
                            QStringLiteral("sale.correction_recorded_before"),
                            QStringLiteral("sale.correction_recorded_before_msg"),
                            {{QStringLiteral("name"), m_receipt && !m_receipt->orderName.isEmpty()
                                                          ? m_receipt->orderName
                                                          : m_outcome.order.reference}}};
                case RecordedBefore::no:
                    break;
            }
            return {Icon::confirmed,
                    QColor(0xFF16A34Au),
                    QStringLiteral("sale.confirmed"),
                    QStringLiteral("sale.confirmed_msg"),
                    {{QStringLiteral("name"), m_receipt ? m_receipt->orderName : QString()},
                     {QStringLiteral("ref"), m_receipt ? m_receipt->reference : QString()}}};
        case SaleState::pendingOffline:
            return {Icon::pending, QColor(0xFFEA580Cu), QStringLiteral("sale.pending"),
                    noSession ? QStringLiteral("sale.pending_no_session_msg") : QStringLiteral("sale.pending_msg"),
                    ref};
        case SaleState::unconfirmed: {
            // The server answered, but not with this sale: said so, not as a silence.
            const bool badAnswer = m_outcome.error && m_outcome.error->code() == QLatin1String(ErrorCode::badAnswer);
            QString message = QStringLiteral("sale.unconfirmed_msg");
            if (m_askAgainAt) {
                // Not in Odoo yet, and it may still land there: nothing was cancelled, and the check comes again.
                TextParams params = ref;
                params.push_back(
                    {QStringLiteral("time"), m_askAgainAt->toLocalTime().toString(QStringLiteral("HH:mm:ss"))});
                return {Icon::unconfirmed, QColor(0xFFEA580Cu), QStringLiteral("sale.unconfirmed"),
                        QStringLiteral("sale.still_recording_msg"), params};
            }
            if (badAnswer) {
                message = QStringLiteral("sale.unconfirmed_bad_answer_msg");
            } else if (noSession) {
                message = QStringLiteral("sale.unconfirmed_no_session_msg");
            }
            return {Icon::unconfirmed, QColor(0xFFDC2626u), QStringLiteral("sale.unconfirmed"), message, ref};
        }
        case SaleState::rejected:
            break;
    }
    return {Icon::rejected, QColor(0xFFDC2626u), QStringLiteral("pay.rejected_title"), QString(), {}};
}

std::optional<int64_t> ReceiptFlow::serverOrderId() const {
    const std::optional<Json>& result = m_outcome.order.result;
    if (!result || !result->is_object()) {
        return std::nullopt;
    }
    const auto it = result->find("id");
    if (it == result->end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    return it->get<int64_t>();
}

void ReceiptFlow::setServerAway(bool away) {
    if (m_serverAway == away) {
        return;
    }
    m_serverAway = away;
    emit changed();
}

void ReceiptFlow::leaveToQueue() {
    if (leavesToQueue() && m_port.leftToQueue) {
        m_port.leftToQueue(m_outcome.order);
    }
}

void ReceiptFlow::failed(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AppException& error) {
        if (error.retryable() && m_port.unreachable) {
            m_port.unreachable();
        }
    } catch (...) {
    }
}

void ReceiptFlow::setBusy(bool busy) {
    m_busy = busy;
    emit changed();
}

void ReceiptFlow::confirm(const std::optional<Json>& result) {
    m_state = SaleState::confirmed;
    if (result) {
        try {
            m_receipt = std::make_shared<ReceiptData>(ReceiptData::fromServer(*result));
        } catch (const std::exception&) {
            // The sale is confirmed all the same; the receipt made on the till stays.
        }
    }
}

bool ReceiptFlow::becomeRecorded(const PendingOrder& recorded, const std::optional<PendingOrder>& copy) {
    if (m_state != SaleState::unconfirmed || recorded.status != QLatin1String(PendingOrder::kSynced)) {
        return false;
    }
    // The cart kept for the copy ends with it: it was sold as the recorded sale.
    if (copy && m_port.settled) {
        m_port.settled(*copy);
    }
    m_outcome.order = recorded;
    m_outcome.error.reset();
    m_outcome.recordedBefore = RecordedBefore::thisSale;
    m_state = SaleState::confirmed;
    if (std::optional<ReceiptData> receipt = OrderService::receiptOf(recorded)) {
        receipt->reprint = false;
        m_receipt = std::make_shared<ReceiptData>(std::move(*receipt));
    }
    m_error = nullptr;
    m_askAgainAt.reset();
    m_askAgain->stop();
    emit changed();
    emit confirmedHere();
    return true;
}

QCoro::Task<std::optional<PendingOrder>> ReceiptFlow::recordedOf(PendingOrder row) {
    const std::optional<QString> recorded = OrderService::recordedAs(row);
    if (!recorded || !m_port.readOrder) {
        co_return std::nullopt;
    }
    // Copied: nothing of the flow is touched after the wait.
    const auto readOrder = m_port.readOrder;
    co_return co_await readOrder(*recorded);
}

bool ReceiptFlow::apply(const PendingOrder& row) {
    if (row.uuid != m_outcome.order.uuid) {
        return false;
    }
    if (m_port.settled) {
        m_port.settled(row);
    }
    if (m_state != SaleState::unconfirmed) {
        return false;
    }
    if (row.status == QLatin1String(PendingOrder::kSynced)) {
        confirm(row.result);
        m_error = nullptr;
        m_askAgainAt.reset();
        m_askAgain->stop();
        emit changed();
        emit confirmedHere();
        return true;
    }
    if (row.status == QLatin1String(PendingOrder::kConflict) && row.lastErrorCode) {
        // Sent again by the queue meanwhile and refused: the cashier reads why, and may check before cancelling.
        m_error = std::make_exception_ptr(AppException(*row.lastErrorCode, row.lastError.value_or(QString())));
        emit changed();
    }
    return false;
}

QCoro::Task<bool> ReceiptFlow::retry() {
    const std::shared_ptr<bool> alive = m_alive;
    // Copied into this frame: a call that is itself a coroutine reads its captures from its function object across
    // the wait, and the flow may be gone by then.
    const ReceiptPort port = m_port;
    m_error = nullptr;
    setBusy(true);
    bool confirmed = false;
    std::exception_ptr failure;
    try {
        const QString uuid = m_outcome.order.uuid;
        std::optional<PendingOrder> row;
        bool recorded = false;
        try {
            row = co_await port.retry(uuid);
        } catch (const AppException& error) {
            // The queue sent it meanwhile: the journal holds its confirmation.
            if (error.code() != QLatin1String(ErrorCode::orderAlreadyRecorded)) {
                throw;
            }
            recorded = true;
        }
        if (recorded && *alive) {
            row = co_await port.readOrder(uuid);
        }
        // Answered with the recorded sale this one is a copy of: the page follows it.
        std::optional<PendingOrder> copy;
        if (*alive && row && row->uuid != uuid) {
            copy = co_await port.readOrder(uuid);
        }
        if (*alive) {
            if (m_port.reachable) {
                m_port.reachable();
            }
            // Confirmed here, or already by the journal's own change a moment before: the page shows it either way.
            if (row && row->uuid != uuid) {
                confirmed = becomeRecorded(*row, copy);
            } else {
                confirmed = row && apply(*row);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (*alive) {
        m_error = failure;
        if (failure) {
            failed(failure);
        }
        setBusy(false);
    }
    co_return confirmed;
}

QCoro::Task<std::optional<bool>> ReceiptFlow::cancelIfAbsent() {
    const std::shared_ptr<bool> alive = m_alive;
    const ReceiptPort port = m_port;
    if (m_state != SaleState::unconfirmed) {
        // The journal settled the sale while the cashier was asked to confirm: there is nothing left to check.
        co_return std::nullopt;
    }
    m_error = nullptr;
    m_askAgainAt.reset();
    m_askAgain->stop();
    setBusy(true);
    std::optional<bool> answer;
    std::exception_ptr failure;
    std::optional<QDateTime> mayLand;
    try {
        const QString uuid = m_outcome.order.uuid;
        bool cancelled = false;
        try {
            cancelled = co_await port.cancelIfAbsent(uuid);
        } catch (const AppException& error) {
            if (error.code() != QLatin1String(ErrorCode::orderMayStillLand)) {
                throw;
            }
            mayLand = StoreTime::parse(error.details().toStdString());
            if (!mayLand) {
                throw;
            }
        }
        if (mayLand) {
            if (*alive) {
                if (m_port.reachable) {
                    m_port.reachable();
                }
                askAgainFrom(*mayLand);
                setBusy(false);
            }
            co_return std::nullopt;
        }
        if (*alive) {
            // Cancelled: the cart comes back for the cashier. Held by the server: the page shows it confirmed.
            const std::optional<PendingOrder> row = co_await port.readOrder(uuid);
            if (*alive && row) {
                apply(*row);
            }
        }
        answer = cancelled;
    } catch (...) {
        failure = std::current_exception();
    }
    if (*alive) {
        m_error = failure;
        if (failure) {
            failed(failure);
        }
        setBusy(false);
    }
    co_return answer;
}

void ReceiptFlow::askAgainFrom(const QDateTime& at) {
    m_askAgainAt = at;
    const QDateTime now = m_port.now ? m_port.now() : QDateTime::currentDateTimeUtc();
    // A little after the moment: the server started the send a shade after the till did, and counts from then.
    constexpr qint64 kMargin = 1000;
    const qint64 wait = std::clamp<qint64>(now.msecsTo(at) + kMargin, 0, std::numeric_limits<int>::max());
    m_askAgain->start(static_cast<int>(wait));
    emit changed();
}

QCoro::Task<bool> ReceiptFlow::follow() {
    const std::shared_ptr<bool> alive = m_alive;
    if (m_state != SaleState::unconfirmed || !m_port.readOrder) {
        co_return false;
    }
    std::optional<PendingOrder> row;
    std::optional<PendingOrder> recorded;
    const auto readOrder = m_port.readOrder;
    try {
        row = co_await readOrder(m_outcome.order.uuid);
        if (*alive && row) {
            recorded = co_await recordedOf(*row);
        }
    } catch (const std::exception&) {
        // Read again at the next change of the journal.
        co_return false;
    }
    if (!*alive || !row) {
        co_return false;
    }
    // Settled by the queue as a copy of a sale the server recorded: the page follows that sale.
    co_return recorded ? becomeRecorded(*recorded, row) : apply(*row);
}

}  // namespace corvel

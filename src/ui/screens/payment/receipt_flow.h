#pragma once

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "data/orders/sale_outcome.h"
#include "l10n/s.h"

class QTimer;

namespace corvel {

// The sale journal's operations on one sale and the sale controller's, for the receipt screen.
struct ReceiptPort {
    std::function<QCoro::Task<PendingOrder>(QString uuid)> retry;
    std::function<QCoro::Task<bool>(QString uuid)> cancelIfAbsent;
    std::function<QCoro::Task<std::optional<PendingOrder>>(QString uuid)> readOrder;
    // The sale's journal row as read after it changed here: the sale controller's cart, kept for the unconfirmed
    // sale, follows it (ends once the server holds the sale, is the cashier's again once it is cancelled).
    std::function<void(const PendingOrder& row)> settled;
    // The server answered.
    std::function<void()> reachable;
    // The server could not be reached.
    std::function<void()> unreachable;
    // The cashier went on while the server was away: the sale, journaled, is the queue's to send; the sale
    // controller's cart kept for it ends, and the sale is told as waiting.
    std::function<void(const PendingOrder& row)> leftToQueue;
    // The time now (UTC), for the check asked again once a send of the sale can no longer land.
    std::function<QDateTime()> now;
};

// The receipt screen without widgets: the state of the sale, its receipt, the busy mark and the last failure of
// a retry or a checked cancellation. An unconfirmed sale is settled here: sent again, or cancelled only when the
// server confirms that it does not hold it. The receipt is shared with the printing front (its slips mark).
class ReceiptFlow : public QObject {
    Q_OBJECT
public:
    enum class Icon { confirmed, pending, unconfirmed, rejected };
    struct Header {
        Icon icon;
        QColor color;
        QString titleKey;
        QString messageKey;  // empty: no message
        TextParams params;
    };

    ReceiptFlow(SaleOutcome outcome, ReceiptPort port, QObject* parent = nullptr);
    ~ReceiptFlow() override;

    SaleState state() const { return m_state; }
    const std::shared_ptr<ReceiptData>& receipt() const { return m_receipt; }
    bool busy() const { return m_busy; }
    const std::exception_ptr& error() const { return m_error; }
    const SaleOutcome& outcome() const { return m_outcome; }

    Header header() const;
    // An unconfirmed sale holds the cashier on the page while the server answers, where a retry or a check settles
    // it at once. While the server is away, the sale is journaled and the queue sends it once the server is back:
    // the cashier may go on selling, and the sale is left to the queue.
    bool canLeave() const { return m_state != SaleState::unconfirmed || (m_serverAway && !m_busy); }
    bool leavesToQueue() const { return m_state == SaleState::unconfirmed && m_serverAway; }
    // Whether the server is away and a sale may wait for it (offline sales allowed).
    void setServerAway(bool away);
    // Leaves the unconfirmed sale to the queue; only when the page can be left.
    void leaveToQueue();
    bool showsPrintChoices() const { return m_receipt && m_state != SaleState::unconfirmed; }
    // The server's id of the order as the checkout journaled it; none for a sale it never confirmed there.
    std::optional<int64_t> serverOrderId() const;

    // Sends the sale again; true when the server confirmed it. Answered that its card payment is a sale the server
    // recorded before (a copy of it), the page follows that sale: confirmed as recorded before, its receipt the one
    // owed.
    QCoro::Task<bool> retry();
    // True: the server does not have the sale, which is now cancelled in the journal. False: it has it, and the
    // page shows it confirmed. None: the check failed (shown as the error), or the server does not have the sale
    // yet while a send of it may still land there: nothing is cancelled, the page says so and when the check is
    // made again (askAgainAt), and askAgainDue is signalled then.
    QCoro::Task<std::optional<bool>> cancelIfAbsent();
    // When the check waiting for a send that may still land is made again; none when no check waits.
    const std::optional<QDateTime>& askAgainAt() const { return m_askAgainAt; }
    // The journal changed, here or elsewhere (the queue sent the sale, a check found it): the page reads the sale's
    // row again and shows what it says (the recorded sale it turned out to be a copy of, as after a retry). True
    // when the sale became confirmed by it.
    QCoro::Task<bool> follow();

    void setBusy(bool busy);

signals:
    void changed();
    // The sale became confirmed here (a retry, a check, the journal's own change): its receipt goes as a sale's.
    void confirmedHere();
    // The time of the waiting check came: the check and cancel is made again.
    void askAgainDue();

private:
    // The row as read now decides: a sale the server holds is shown confirmed (true, once), a sale the server
    // refused since is told in the banner. The sale controller's cart follows the row too.
    bool apply(const PendingOrder& row);
    void confirm(const std::optional<Json>& result);
    // The sale on the page turned out to be a copy (`copy`, its row now) of `recorded`, which the server holds: the
    // page shows that sale, once. True when it did.
    bool becomeRecorded(const PendingOrder& recorded, const std::optional<PendingOrder>& copy);
    // The recorded sale the row names as the one it is a copy of, read from the journal; none for any other row.
    QCoro::Task<std::optional<PendingOrder>> recordedOf(PendingOrder row);
    // A retry or a check that could not reach the server tells the application so.
    void failed(const std::exception_ptr& failure);
    // The check is made again at `at` (UTC).
    void askAgainFrom(const QDateTime& at);

    SaleOutcome m_outcome;
    ReceiptPort m_port;
    SaleState m_state;
    std::shared_ptr<ReceiptData> m_receipt;
    bool m_busy = false;
    bool m_serverAway = false;
    std::exception_ptr m_error;
    std::optional<QDateTime> m_askAgainAt;
    QTimer* m_askAgain = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace corvel

#pragma once

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "data/orders/sale_outcome.h"
#include "l10n/s.h"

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
    // An unconfirmed sale holds the cashier on the page.
    bool canLeave() const { return m_state != SaleState::unconfirmed; }
    bool showsPrintChoices() const { return m_receipt && m_state != SaleState::unconfirmed; }
    // The server's id of the order as the checkout journaled it; none for a sale it never confirmed there.
    std::optional<int64_t> serverOrderId() const;

    // Sends the sale again; true when the server confirmed it.
    QCoro::Task<bool> retry();
    // True: the server does not have the sale, which is now cancelled in the journal. False: it has it, and the
    // page shows it confirmed. None: the check failed (shown as the error).
    QCoro::Task<std::optional<bool>> cancelIfAbsent();
    // The journal changed, here or elsewhere (the queue sent the sale, a check found it): the page reads the sale's
    // row again and shows what it says. True when the sale became confirmed by it.
    QCoro::Task<bool> follow();

    void setBusy(bool busy);

signals:
    void changed();

private:
    // The row as read now decides: a sale the server holds is shown confirmed (true, once), a sale the server
    // refused since is told in the banner. The sale controller's cart follows the row too.
    bool apply(const PendingOrder& row);
    void confirm(const std::optional<Json>& result);

    SaleOutcome m_outcome;
    ReceiptPort m_port;
    SaleState m_state;
    std::shared_ptr<ReceiptData> m_receipt;
    bool m_busy = false;
    std::exception_ptr m_error;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace corvel

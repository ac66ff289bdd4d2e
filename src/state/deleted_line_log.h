#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "core/json.h"
#include "domain/pos/cart.h"
#include "domain/pos/cart_totals.h"

namespace corvel {

// A cart line as it was before a change, kept until the next report.
struct LineSnap {
    QString lineUuid;
    int64_t productId = 0;
    QString productName;
    double qty = 0;  // before the change
    double priceUnit = 0;
    double discount = 0;          // percent
    double unitSubtotal = 0;      // untaxed line amount per unit
    double unitSubtotalIncl = 0;  // taxed line amount per unit
    QString customerNote;
};

// Who and where, read at the moment the entries are made.
struct DeletedLineTill {
    std::optional<int64_t> sessionId;
    std::optional<int64_t> cashierId;  // only with employee login and a logged-in employee
    QString cashierName;
};

// What a report may impose on its entries instead of what the cart says.
struct DeletedLineReport {
    std::optional<QString> type = {};
    std::optional<QString> orderRef = {};
    std::optional<QString> orderUuid = {};
    std::optional<int64_t> partnerId = {};
};

// The log of cart lines a cashier removes or reduces before payment. A line is photographed before its first
// change since the last report and compared with the cart when the report is made, so a quantity corrected many
// times gives one entry: reductions are reported 3 s after the last change, removals at once.
class DeletedLineLog : public QObject {
    Q_OBJECT

public:
    static constexpr int kReportDelayMs = 3000;
    static constexpr double kMinRemoved = 0.000000001;

    using Sink = std::function<void(std::vector<Json> entries)>;
    using TillSource = std::function<DeletedLineTill()>;

    // The cart is the sale controller's one cart; it must outlive the log.
    DeletedLineLog(const Cart& cart, const Clock& clock, TillSource till, Sink sink);

    // Photographs the line before it changes, from its computed line when there is one; the first photograph
    // since the last report stays.
    void watch(const CartTotals& totals, const QString& uuid);
    // Drops a line's photograph without a report.
    void forget(const QString& uuid);
    // Drops every photograph and the waiting report.
    void discard();
    // Reports at once, or 3 s after the last change.
    void changed(bool now);
    // Reports every photographed line that lost quantity (return lines are never reported), then forgets them all.
    void flush(const DeletedLineReport& report = {});
    // Reports every sold line of a held sale that is deleted, priced as computed.
    void reportDeletedSale(const CartTotals& computed, const DeletedLineReport& report);
    // Stops the waiting report; what it would have reported is not sent.
    void cancel();

    bool reportWaiting() const { return m_timer.isActive(); }
    const std::vector<LineSnap>& snapshots() const { return m_snaps; }

    // One entry, its keys in the order the server reads them.
    static Json entry(const LineSnap& snap, const DeletedLineTill& till, const QString& type, const QString& orderRef,
                      const std::optional<QString>& orderUuid, std::optional<int64_t> partnerId, double qtyAfter,
                      double qtyBefore, double qtyRemoved, const QDateTime& nowUtc);
    static LineSnap snapOf(const ComputedLine& computed);
    // A customer's id, none when its map has no integer id (a customer handed over by a caller as it was stored).
    static std::optional<int64_t> partnerId(const Json& partner);

private:
    const Cart& m_cart;
    const Clock& m_clock;
    TillSource m_till;
    Sink m_sink;
    std::vector<LineSnap> m_snaps;  // in the order the lines were first changed
    QTimer m_timer;
};

}  // namespace corvel

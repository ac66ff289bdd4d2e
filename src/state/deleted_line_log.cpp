/*
 * Turns lost cart quantity into log entries by comparing snapshots of lines with the cart as it
 * stands later. A caller uses watch before altering a line and changed afterwards; the single-shot
 * timer or an immediate request then leads to flush, which builds the entries and hands them to
 * the sink. Watching after the change would record the new quantity as the old one, and nothing
 * would seem removed. Deleting a held sale takes a separate path that uses neither the snapshots
 * nor the timer.
 */
#include "state/deleted_line_log.h"

#include <algorithm>

#include "core/float_round.h"
#include "core/fmt.h"
#include "core/uuid.h"

namespace corvel {

namespace {

Json optionalJson(const std::optional<int64_t>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json optionalJson(const std::optional<QString>& value) {
    return value ? Json(value->toStdString()) : Json(nullptr);
}

// A line with quantity 0 has no unit amount, so 0 stands in and the division is avoided.
double perUnit(double amount, double qty) {
    return qty == 0 ? 0 : amount / qty;
}

}  // namespace

DeletedLineLog::DeletedLineLog(const Cart& cart, const Clock& clock, TillSource till, Sink sink)
    : m_cart(cart), m_clock(clock), m_till(std::move(till)), m_sink(std::move(sink)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(kReportDelayMs);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { flush(); });
}

std::optional<int64_t> DeletedLineLog::partnerId(const Json& partner) {
    const auto id = partner.find("id");
    return id != partner.end() && id->is_number_integer() ? std::optional<int64_t>(id->get<int64_t>()) : std::nullopt;
}

// Line totals are stored per unit so that a partial removal can be priced later: 3 units totalling
// 30.00 give 10.00 each, and removing 2 of them reports 20.00.
LineSnap DeletedLineLog::snapOf(const ComputedLine& computed) {
    const CartLine& line = computed.line;
    return LineSnap{line.uuid,
                    line.product.id(),
                    line.displayName(),
                    line.qty,
                    computed.unitPrice,
                    line.discount,
                    perUnit(computed.totalExcluded, line.qty),
                    perUnit(computed.totalIncluded, line.qty),
                    line.customerNote};
}

void DeletedLineLog::watch(const CartTotals& totals, const QString& uuid) {
    const auto known =
        std::find_if(m_snaps.begin(), m_snaps.end(), [&](const LineSnap& s) { return s.lineUuid == uuid; });
    // Keeping the first snapshot makes steps add up: going from 5 to 4 and then to 2 is compared
    // with 5, giving one entry of 3.
    if (known != m_snaps.end()) {
        return;
    }
    for (const ComputedLine& computed : totals.lines) {
        if (computed.line.uuid == uuid) {
            m_snaps.push_back(snapOf(computed));
            return;
        }
    }
    // A line added since the last computation: its own prices.
    for (const CartLine& line : m_cart.lines) {
        if (line.uuid == uuid) {
            const double price = line.manualPrice ? *line.manualPrice : line.product.lstPrice();
            m_snaps.push_back(LineSnap{line.uuid, line.product.id(), line.displayName(), line.qty, price, line.discount,
                                       0, 0, line.customerNote});
            return;
        }
    }
}

void DeletedLineLog::forget(const QString& uuid) {
    std::erase_if(m_snaps, [&](const LineSnap& s) { return s.lineUuid == uuid; });
}

// The timer stops along with the clearing, so no delayed report runs for a cart that was dropped.
void DeletedLineLog::discard() {
    m_timer.stop();
    m_snaps.clear();
}

// Stopping first restarts the full delay on every call, so a burst of changes ends in one report.
void DeletedLineLog::changed(bool now) {
    m_timer.stop();
    if (now) {
        flush();
    } else {
        m_timer.start();
    }
}

// Only the timer stops. The snapshots stay, and a later flush still compares them.
void DeletedLineLog::cancel() {
    m_timer.stop();
}

void DeletedLineLog::flush(const DeletedLineReport& report) {
    m_timer.stop();
    if (m_snaps.empty()) {
        return;
    }
    // The till and the time are read once, so all entries of one report agree on cashier, session
    // and moment.
    const DeletedLineTill till = m_till();
    const QDateTime now = m_clock.nowUtc();
    std::vector<Json> entries;
    for (const LineSnap& snap : m_snaps) {
        if (snap.qty <= 0) {
            continue;
        }
        const auto line = std::find_if(m_cart.lines.begin(), m_cart.lines.end(),
                                       [&](const CartLine& l) { return l.uuid == snap.lineUuid; });
        const bool gone = line == m_cart.lines.end();
        // A missing line or one turned into a return counts as 0 left: going from 5 to -2 removes
        // 5, not 7, since only 5 had been sold.
        const double after = gone || line->qty < 0 ? 0 : line->qty;
        const double removed = snap.qty - after;
        // This skips lines that grew or stayed equal, as well as differences small enough to be
        // floating-point residue.
        if (removed <= kMinRemoved) {
            continue;
        }
        const QString type =
            report.type.value_or(gone ? QStringLiteral("line_deleted") : QStringLiteral("qty_decreased"));
        const QString orderRef = report.orderRef.value_or(m_cart.editName.value_or(QString()));
        const std::optional<QString> orderUuid = report.orderUuid ? report.orderUuid : m_cart.editUuid;
        std::optional<int64_t> partnerId = report.partnerId;
        if (!partnerId && m_cart.partner) {
            // The class name is needed here because the local variable hides the static function
            // of the same name.
            partnerId = DeletedLineLog::partnerId(m_cart.partner->data());
        }
        entries.push_back(entry(snap, till, type, orderRef, orderUuid, partnerId, after, snap.qty, removed, now));
    }
    // Cleared even when nothing was lost, so the next change starts from the current quantity, and
    // before the sink runs, so that it finds no line still pending.
    m_snaps.clear();
    if (!entries.empty()) {
        m_sink(std::move(entries));
    }
}

// Here the whole quantity counts as removed. Order and customer come from the report alone,
// because the cart on screen may be a different sale.
void DeletedLineLog::reportDeletedSale(const CartTotals& computed, const DeletedLineReport& report) {
    const DeletedLineTill till = m_till();
    const QDateTime now = m_clock.nowUtc();
    std::vector<Json> entries;
    for (const ComputedLine& line : computed.lines) {
        if (line.line.qty <= 0) {
            continue;
        }
        const LineSnap snap = snapOf(line);
        entries.push_back(entry(snap, till, report.type.value_or(QStringLiteral("order_deleted")),
                                report.orderRef.value_or(QString()), report.orderUuid, report.partnerId, 0, snap.qty,
                                snap.qty, now));
    }
    if (!entries.empty()) {
        m_sink(std::move(entries));
    }
}

Json DeletedLineLog::entry(const LineSnap& snap, const DeletedLineTill& till, const QString& type,
                           const QString& orderRef, const std::optional<QString>& orderUuid,
                           std::optional<int64_t> partnerId, double qtyAfter, double qtyBefore, double qtyRemoved,
                           const QDateTime& nowUtc) {
    Json map = Json::object();
    // A new identifier is made on each call, so two entries for the same line remain distinct.
    map["client_uuid"] = newUuid().toStdString();
    map["deletion_type"] = type.toStdString();
    map["deletion_datetime"] = Fmt::odooUtc(nowUtc).toStdString();
    map["session_id"] = optionalJson(till.sessionId);
    map["cashier_id"] = optionalJson(till.cashierId);
    map["cashier_name"] = till.cashierName.toStdString();
    map["order_ref"] = orderRef.toStdString();
    map["order_uuid"] = optionalJson(orderUuid);
    map["partner_id"] = optionalJson(partnerId);
    map["line_uuid"] = snap.lineUuid.toStdString();
    map["product_id"] = snap.productId;
    map["product_name"] = snap.productName.toStdString();
    map["qty"] = qtyRemoved;
    map["qty_before"] = qtyBefore;
    map["qty_after"] = qtyAfter;
    map["price_unit"] = snap.priceUnit;
    map["discount"] = snap.discount;
    // Rounding comes after the multiplication, so the unit amount keeps its precision: 3 units
    // totalling 10.00 are 3.3333 each, and removing 2 gives 6.67 rather than 6.66.
    map["price_subtotal"] = floatRound(snap.unitSubtotal * qtyRemoved, 0.01);
    map["price_subtotal_incl"] = floatRound(snap.unitSubtotalIncl * qtyRemoved, 0.01);
    map["customer_note"] = snap.customerNote.toStdString();
    return map;
}

}  // namespace corvel

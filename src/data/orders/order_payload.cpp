/*
 * Turns a checkout into the JSON that is journaled and sent to the server, and formats the
 * references printed for people. The main builder assembles the order's header, then calls the
 * line, payment and reward helpers for the nested parts. Everything is computed from the
 * arguments, so the sequence, uuid and time must be settled by the caller before building.
 */
#include "data/orders/order_payload.h"

#include <algorithm>
#include <set>
#include <string>

#include "core/fmt.h"

namespace corvel {

namespace {

// An absent id goes out as false, the way Odoo itself represents an empty relation.
Json idOrFalse(const std::optional<int64_t>& id) {
    return id ? Json(*id) : Json(false);
}

QString padded(int64_t value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

}  // namespace

Json OrderPayload::build(const CheckoutRequest& request, int64_t sequence, const QString& uuid, const QDateTime& time,
                         bool offline) {
    const Cart& cart = request.cart;
    Json p = Json::object();
    p["uuid"] = uuid.toStdString();
    p["session_id"] = request.session.id();
    p["login_number"] = request.loginNumber;
    p["sequence_number"] = sequence;
    p["date_order"] = Fmt::odooUtc(time).toStdString();
    p["partner_id"] = cart.partner ? Json(cart.partner->id()) : Json(false);
    p["pricelist_id"] = idOrFalse(cart.pricelistId);
    p["fiscal_position_id"] = idOrFalse(cart.fiscalPositionId);
    p["employee_id"] = idOrFalse(request.employeeId);
    p["to_invoice"] = cart.toInvoice;
    p["note"] = cart.note.toStdString();
    // Not final: OrderService sets this to true in the journaled payload when it keeps the sale
    // offline or sends it again.
    p["offline"] = offline;
    p["terminal"] = request.terminalName.toStdString();
    p["expected_total"] = request.totals.total;
    p["amount_return"] = request.change;
    p["lines"] = lines(request.totals);
    p["payments"] = payments(request.payments);
    // Without both a program and a customer the loyalty key is left out altogether, whatever
    // rewards the cart requests.
    if (cart.loyaltyProgramId && cart.partner) {
        const std::vector<size_t> unshown = unshownRewards(cart, request.totals);
        Json rewards = Json::array();
        for (size_t n = 0; n < cart.rewardRequests.size(); ++n) {
            if (std::find(unshown.begin(), unshown.end(), n) == unshown.end()) {
                rewards.push_back(cart.rewardRequests[n].toJson());
            }
        }
        p["loyalty"] = Json{{"enabled", true}, {"program_id", *cart.loyaltyProgramId}, {"rewards", std::move(rewards)}};
    }
    return p;
}

Json OrderPayload::lines(const CartTotals& totals) {
    Json out = Json::array();
    for (const ComputedLine& computed : totals.lines) {
        const CartLine& line = computed.line;
        Json e = Json::object();
        e["uuid"] = line.uuid.toStdString();
        e["product_id"] = line.product.id();
        e["qty"] = line.qty;
        e["discount"] = line.discount;
        // The price comes from the computed line, not the cart line; the next key tells whether
        // the cart line carries a manual price.
        e["price_unit"] = computed.unitPrice;
        e["price_manual"] = line.manualPrice.has_value();
        e["customer_note"] = line.customerNote.isEmpty() ? Json(nullptr) : Json(line.customerNote.toStdString());
        // Unlike the note, which is sent as null when empty, these optional keys are present only
        // when they have a value.
        if (line.scannedBarcode) {
            e["barcode"] = line.scannedBarcode->toStdString();
        }
        if (line.discountBarcode) {
            e["discount_barcode"] = line.discountBarcode->toStdString();
        }
        if (line.customName) {
            e["name"] = line.customName->toStdString();
        }
        out.push_back(std::move(e));
    }
    return out;
}

Json OrderPayload::payments(const std::vector<PaymentLine>& payments) {
    Json out = Json::array();
    for (const PaymentLine& payment : payments) {
        Json e = Json::object();
        e["payment_method_id"] = payment.method.id();
        e["amount"] = payment.amount;
        if (payment.terminalRef) {
            e["terminal_ref"] = payment.terminalRef->toStdString();
        }
        if (payment.transactionId) {
            e["transaction_id"] = payment.transactionId->toStdString();
        }
        if (payment.cardType) {
            e["card_type"] = payment.cardType->toStdString();
        }
        out.push_back(std::move(e));
    }
    return out;
}

// Returns indexes into the cart's full request list, in ascending order, which is what the filter
// in build compares against.
std::vector<size_t> OrderPayload::unshownRewards(const Cart& cart, const CartTotals& totals) {
    std::set<std::string> shown;
    for (const ComputedRewardLine& line : totals.rewardLines) {
        shown.insert(line.reward.key);
    }
    std::vector<size_t> unshown;
    for (size_t n = 0; n < cart.rewardRequests.size(); ++n) {
        // The calculator keys a request's lines by its reward and its position among the requests.
        const std::string key = "R" + std::to_string(cart.rewardRequests[n].rewardId) + "-" + std::to_string(n + 1);
        // The index is zero-based but the key counts from one: reward 7 requested first and second
        // gives R7-1 and R7-2, so repeated requests are told apart. If this format and the
        // calculator's ever differ, rewards the customer was shown are dropped from the payload.
        if (!shown.contains(key)) {
            unshown.push_back(n);
        }
    }
    return unshown;
}

QString OrderPayload::receiptRef(int64_t sessionId, int64_t loginNumber, int64_t sequence) {
    // Session 42, login 3 and sequence 17 give 00042-003-0017.
    return padded(sessionId, 5) + u'-' + padded(loginNumber, 3) + u'-' + padded(sequence, 4);
}

QString OrderPayload::saleOrderReference(const QDateTime& time) {
    // OrderService passes a UTC time, hence the conversion to the till's local clock.
    return QStringLiteral("BC-") + time.toLocalTime().toString(QStringLiteral("yyMMdd-HHmmss"));
}

}  // namespace corvel

#pragma once

#include <QDateTime>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/json.h"
#include "data/orders/checkout_request.h"

namespace corvel {

// The maps the companion module receives for a sale, with their keys in the module's order, and the references
// people see.
class OrderPayload {
public:
    // The "submit_order" payload of a checkout journaled at `time`.
    static Json build(const CheckoutRequest& request, int64_t sequence, const QString& uuid, const QDateTime& time,
                      bool offline);
    // One entry per computed line, in cart order; the sale-order payload uses them too.
    static Json lines(const CartTotals& totals);
    static Json payments(const std::vector<PaymentLine>& payments);
    // The positions of the cart's reward requests that its totals show no reward line for. The server prices
    // every request it receives: one the cart does not show would make the sale's total differ from the one the
    // customer was told, so it is never sent.
    static std::vector<size_t> unshownRewards(const Cart& cart, const CartTotals& totals);

    // "SSSSS-LLL-NNNN": session, login number and sequence padded with zeros; longer numbers are written whole.
    static QString receiptRef(int64_t sessionId, int64_t loginNumber, int64_t sequence);
    // "BC-YYMMDD-HHMMSS" in local time.
    static QString saleOrderReference(const QDateTime& time);
};

}  // namespace corvel

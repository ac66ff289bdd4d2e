#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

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

    // "SSSSS-LLL-NNNN": session, login number and sequence padded with zeros; longer numbers are written whole.
    static QString receiptRef(int64_t sessionId, int64_t loginNumber, int64_t sequence);
    // "BC-YYMMDD-HHMMSS" in local time.
    static QString saleOrderReference(const QDateTime& time);
};

}  // namespace corvel

/*
 * Builds a payment line with a fresh uuid and no terminal outcome yet.
 */
#include "domain/pos/payment_line.h"

#include "core/uuid.h"

namespace corvel {

PaymentLine::PaymentLine(PaymentMethodInfo paymentMethod, double lineAmount)
    : uuid(newUuid()), method(std::move(paymentMethod)), amount(lineAmount) {}

}  // namespace corvel

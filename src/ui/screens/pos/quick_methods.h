#pragma once

#include <optional>

#include "data/models/payment_method_info.h"
#include "data/models/pos_bootstrap.h"

namespace corvel {

// The payment methods of the one-key payments (F9, F11 and the cart's cash and card buttons), taken from the point
// of sale's methods in the order the server sent them.
class QuickMethods {
public:
    // The first supported cash-count method.
    static std::optional<PaymentMethodInfo> cashMethodOf(const PosBootstrap& boot);
    // The first supported method that is neither cash nor "pay_later"; it may be a terminal method.
    static std::optional<PaymentMethodInfo> cardMethodOf(const PosBootstrap& boot);
};

}  // namespace corvel

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "data/orders/checkout_request.h"

namespace corvel {
class AppState;
}

namespace corvel::test {

// The request the till hands the journal for that cart, paid so with no change given: the point of sale, session,
// login number and cashier of the state, at the workstation "Till 1", and the employee when one is named. The state
// has a point of sale open and a cashier signed in.
CheckoutRequest tillCheckout(const AppState& state, Cart cart, CartTotals totals, std::vector<PaymentLine> payments,
                             std::optional<int64_t> employeeId = std::nullopt);

}  // namespace corvel::test

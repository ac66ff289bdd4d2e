/*
 * Builds a checkout request from an application state and the cart, totals and payments a test
 * supplies.
 */
#include "support/app/till_checkout.h"

#include "state/app_state.h"

namespace corvel::test {

CheckoutRequest tillCheckout(const AppState& state, Cart cart, CartTotals totals, std::vector<PaymentLine> payments,
                             std::optional<int64_t> employeeId) {
    // Boot, session and login number are dereferenced here, so the state must hold all three.
    return CheckoutRequest{*state.boot(),
                           *state.session(),
                           *state.loginNumber(),
                           std::move(cart),
                           std::move(totals),
                           std::move(payments),
                           0.0,
                           state.cashierName(),
                           "Till 1",
                           employeeId,
                           QString()};
}

}  // namespace corvel::test

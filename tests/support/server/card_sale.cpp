/*
 * Fills a cart from the in-memory catalogue, prices it once, pays that total and runs the checkout
 * to its end on an event loop.
 */
#include "support/server/card_sale.h"

#include "data/orders/order_service.h"
#include "domain/pos/cart_calculator.h"
#include "state/app_state.h"
#include "support/app/till_checkout.h"
#include "support/run_task.h"

namespace corvel::test {

SaleOutcome sellTwoProductsByCard(const AppState& state, OrderService& orders) {
    const PosBootstrap& boot = *state.boot();
    Cart cart(boot.config().pricelistId());
    int added = 0;
    for (const Product& product : state.catalog()->products()) {
        // The tax list must be exactly [1]: a product with [1, 2] or [] is passed over.
        if (product.data().value("taxes_id", Json()) == Json::array({1}) &&
            product.data().value("to_weight", false) != true && product.data().value("is_combo", false) != true &&
            added < 2) {
            cart.add(product, false);
            ++added;
        }
    }
    CartTotals totals = CartCalculator(boot).compute(cart);
    // The amount is taken here, before totals is moved into the checkout.
    std::vector<PaymentLine> payments{PaymentLine(boot.paymentMethods()[1], totals.total)};
    return runTask(
        orders.checkout(tillCheckout(state, std::move(cart), std::move(totals), std::move(payments)), state.online()));
}

}  // namespace corvel::test

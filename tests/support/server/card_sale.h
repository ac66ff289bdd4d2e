#pragma once

#include "data/orders/sale_outcome.h"

namespace corvel {
class AppState;
class OrderService;
}  // namespace corvel

namespace corvel::test {

// One sale of the first two catalogue products taxed with the server's first tax, neither weighed nor a combo,
// paid by card for its total and checked out through the order service as the till would, online or offline as
// the state says. The state has a point of sale open and a cashier signed in.
SaleOutcome sellTwoProductsByCard(const AppState& state, OrderService& orders);

}  // namespace corvel::test

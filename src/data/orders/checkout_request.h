#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "data/models/pos_bootstrap.h"
#include "data/models/session_info.h"
#include "domain/pos/cart.h"
#include "domain/pos/cart_totals.h"
#include "domain/pos/payment_line.h"

namespace corvel {

// What the sale controller hands the journal when the cashier validates the payments.
struct CheckoutRequest {
    PosBootstrap bootstrap;
    SessionInfo session;
    int64_t loginNumber = 0;
    Cart cart;
    CartTotals totals;
    std::vector<PaymentLine> payments;
    double change = 0;
    QString cashierName;   // the cashier, else the server user, else the login
    QString terminalName;  // the workstation's name from the local settings
    std::optional<int64_t> employeeId;
    // The key of the saved cart this sale came from: journaling the sale ends it (see OrderService::endedCart).
    QString savedCartKey;
};

}  // namespace corvel

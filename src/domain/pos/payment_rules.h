#pragma once

#include <vector>

#include "core/currency_info.h"
#include "domain/pos/payment_check.h"
#include "domain/pos/payment_line.h"

namespace corvel {

class PaymentRules {
public:
    // cashDue and otherDue are the cart's two dues, which differ only by cash rounding.
    static PaymentCheck check(const CurrencyInfo& currency, bool hasCustomer, const std::vector<PaymentLine>& lines,
                              double cashDue, double otherDue);
};

// Up to four round cash amounts above the due, for the payment keypad; an exact multiple is never offered.
std::vector<double> quickCashAmounts(double amount);

}  // namespace corvel

#pragma once

#include <vector>

#include "domain/pricing/tax_amount.h"

namespace corvel {

// The taxes of one price and quantity: only taxes that received an amount, in application order.
struct TaxComputation {
    double totalExcluded = 0;
    double totalIncluded = 0;
    std::vector<TaxAmount> taxes;
};

}  // namespace corvel

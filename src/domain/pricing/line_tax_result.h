#pragma once

#include <vector>

#include "domain/pricing/tax_amount.h"

namespace corvel {

// The taxes of one sale line.
struct LineTaxResult {
    double rawExcluded = 0;    // unrounded total without taxes
    double totalExcluded = 0;  // rawExcluded rounded to the currency step
    double totalIncluded = 0;
    std::vector<TaxAmount> taxes;  // in application order
};

}  // namespace corvel

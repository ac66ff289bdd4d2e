#pragma once

#include <vector>

#include "domain/pos/cart_line.h"
#include "domain/pricing/tax_def.h"

namespace corvel {

// A cart line with the price and taxes it was computed with.
struct ComputedLine {
    CartLine line;
    double unitPrice = 0;       // before the line discount
    std::vector<TaxDef> taxes;  // after fiscal-position mapping
    double totalExcluded = 0;   // rounded to the currency
    double totalIncluded = 0;
};

}  // namespace corvel

#pragma once

#include <vector>

#include "domain/pricing/tax_def.h"

namespace corvel {

// One sale line to be taxed.
struct TaxLineInput {
    double priceUnit = 0;       // before the line discount
    double quantity = 0;        // negative for returns
    double discount = 0;        // percent
    std::vector<TaxDef> taxes;  // already mapped by the fiscal position
};

}  // namespace corvel

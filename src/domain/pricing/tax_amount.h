#pragma once

#include "domain/pricing/tax_def.h"

namespace corvel {

// One tax's share of one line.
struct TaxAmount {
    TaxDef tax;
    double amount = 0;
    double base = 0;
    bool priceInclude = false;
};

}  // namespace corvel

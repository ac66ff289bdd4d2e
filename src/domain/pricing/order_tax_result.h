#pragma once

#include <vector>

#include "domain/pricing/line_tax_result.h"
#include "domain/pricing/tax_group_total.h"

namespace corvel {

// The tax totals of one sale.
struct OrderTaxResult {
    std::vector<LineTaxResult> lines;  // one per input line, in input order
    double untaxed = 0;
    double tax = 0;
    double roundingDifference = 0;      // the cash rounding when it is reported apart, else 0
    std::vector<TaxGroupTotal> groups;  // by sequence, then id
};

}  // namespace corvel

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "domain/pricing/cash_rounding_def.h"
#include "domain/pricing/order_tax_result.h"
#include "domain/pricing/tax_engine.h"
#include "domain/pricing/tax_line_input.h"

namespace corvel {

// Totals the taxes of a sale the way the server totals an order: per tax over all lines, rounded once per tax,
// grouped by tax group, with the point of sale's cash rounding. Keeps no state between calls; the engine must
// outlive the calculator.
class OrderTaxCalculator {
public:
    // roundingMethod is the company's tax rounding method ("round_per_line" or global).
    OrderTaxCalculator(const TaxEngine& engine, double precisionRounding, std::string roundingMethod);

    OrderTaxResult compute(const std::vector<TaxLineInput>& lines,
                           const std::optional<CashRoundingDef>& cashRounding = std::nullopt) const;

private:
    double round(double x) const;

    const TaxEngine& m_engine;
    double m_precisionRounding;
    std::string m_roundingMethod;
};

}  // namespace corvel

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "domain/pricing/tax_computation.h"
#include "domain/pricing/tax_def.h"

namespace corvel {

// The taxes of one point of sale and the server's way of applying them to a price. Read-only after
// construction; every computation builds its own working records.
class TaxEngine {
public:
    // A later tax with the same id replaces the earlier one.
    explicit TaxEngine(const std::vector<TaxDef>& taxes);

    // The held taxes in the order of the ids; unknown ids are skipped, repeated ids repeated.
    std::vector<TaxDef> resolve(const std::vector<int64_t>& ids) const;
    // The order in which the taxes apply: sorted by sequence then id, groups replaced by their children (one
    // level), every id once at its first place.
    std::vector<TaxDef> flattenAndSort(const std::vector<TaxDef>& taxes) const;

    // The taxes of a discount line over goods taxed with lineTaxes (after the fiscal position): those that scale
    // with the price. A fixed amount per unit, alone or inside a group, stays with the goods.
    std::vector<TaxDef> discountTaxes(const std::vector<TaxDef>& lineTaxes) const;
    // What pairs a discount line with the goods it discounts: the ids, in increasing order, of the discount taxes
    // over goods taxed with taxIds. A discount line's own taxes give themselves back. An id not held is kept, as
    // nothing tells what it is.
    std::string discountKey(const std::vector<int64_t>& taxIds) const;

    // roundingMethod "round_per_line" rounds every amount to precisionRounding; any other method (global
    // rounding) rounds nothing here. priceUnit is after the line discount; quantity is negative for returns.
    TaxComputation computeTaxDetails(const std::vector<TaxDef>& taxes, std::string_view roundingMethod,
                                     double priceUnit, double quantity, double precisionRounding) const;

    // The price with the price-included product taxes that a fiscal position mapped away taken out.
    double fixTaxIncludedPrice(const std::vector<TaxDef>& productTaxes, const std::vector<TaxDef>& mappedTaxes,
                               std::string_view roundingMethod, double price, double precisionRounding) const;

    const TaxDef* find(int64_t id) const;

private:
    using TaxRefs = std::vector<const TaxDef*>;
    TaxRefs applicationOrder(const TaxRefs& taxes) const;
    TaxComputation compute(const TaxRefs& taxes, bool roundPerLine, double priceUnit, double quantity,
                           double precisionRounding) const;

    std::unordered_map<int64_t, TaxDef> m_taxes;
};

}  // namespace corvel

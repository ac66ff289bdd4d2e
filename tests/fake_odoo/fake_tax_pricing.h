#pragma once

#include <cstdint>
#include <vector>

#include "core/json.h"
#include "fake_data_set.h"

namespace corvel::fake {

// The taxes of sale lines as an Odoo 18 server computes them (account.tax: flatten and sort, batches, fixed then
// included then excluded amounts, the base that include_base_amount carries over), totalled per tax over the order
// and grouped by tax group in the groups' sequence. Reads the data set only; every call builds its own records.
class FakeTaxPricing {
public:
    struct Line {
        double priceUnit = 0;         // before the discount
        double qty = 0;               // negative for a return
        double discount = 0;          // percent
        std::vector<int64_t> taxIds;  // after the fiscal position
    };

    explicit FakeTaxPricing(const FakeDataSet& data);

    // The tax ids a fiscal position turns the given ones into (a tax it does not name stays).
    static std::vector<int64_t> mapped(const Json& taxIds, const Json& fiscalPosition);

    // The taxes of a discount line over goods taxed with these (after the fiscal position): those that scale with
    // the price. A fixed amount per unit, alone or inside a group, stays with the goods.
    std::vector<int64_t> discountTaxIds(const std::vector<int64_t>& taxIds) const;
    // What one line of quantity 1 at this unit price comes to with these taxes, rounded to the currency.
    double lineTotal(const std::vector<int64_t>& taxIds, double priceUnit) const;

    // {"lines": [{"price_subtotal", "price_subtotal_incl", "taxes": [{"id", "amount", "base"}]}],
    //  "amount_untaxed", "amount_tax", "amount_total", "tax_groups": [{"id", "name", "sequence", "base", "amount"}]}
    Json price(const std::vector<Line>& lines) const;

private:
    struct TaxResult {
        const Json* tax = nullptr;
        double amount = 0;
        double base = 0;
    };
    struct LineResult {
        double totalExcluded = 0;  // unrounded
        std::vector<TaxResult> taxes;
    };

    std::vector<const Json*> sorted(const std::vector<int64_t>& ids) const;
    LineResult lineTaxes(const std::vector<const Json*>& taxes, double priceUnit, double qty) const;
    double round(double v) const;

    const FakeDataSet& m_data;
    double m_step;
    bool m_roundPerLine;
};

}  // namespace corvel::fake

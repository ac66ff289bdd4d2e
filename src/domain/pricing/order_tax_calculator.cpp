/*
 * Computes each line's taxes with the engine, then totals the sale from the amounts as the engine
 * gave them, not from the rounded line totals. Amounts are gathered per tax, rounded once there,
 * then summed per tax group. Cash rounding comes last because it needs the complete total. Later
 * steps refer to earlier ones by pointer and index, so the line results and the list of keys must
 * stay in place once filled.
 */
#include "domain/pricing/order_tax_calculator.h"

#include <algorithm>

#include "core/float_round.h"

namespace corvel {

namespace {

// One tax (and its included flag) summed over all lines.
struct PerTax {
    // Points into the taxes held by result.lines, which is complete before the first key is made.
    const TaxDef* tax = nullptr;
    bool priceInclude = false;
    double amount = 0;  // unrounded
    double base = 0;    // unrounded
    double roundedAmount = 0;
    double roundedBase = 0;
};

// A group total being built, with the indexes in keys of the taxes that feed it.
struct GroupWork {
    TaxGroupTotal total;
    std::vector<size_t> keys;
};

}  // namespace

OrderTaxCalculator::OrderTaxCalculator(const TaxEngine& engine, double precisionRounding, std::string roundingMethod)
    : m_engine(engine), m_precisionRounding(precisionRounding), m_roundingMethod(std::move(roundingMethod)) {}

// Rounds to the currency step with floatRound's default method; m_roundingMethod goes only to the
// engine.
double OrderTaxCalculator::round(double x) const {
    return floatRound(x, m_precisionRounding);
}

OrderTaxResult OrderTaxCalculator::compute(const std::vector<TaxLineInput>& lines,
                                           const std::optional<CashRoundingDef>& cashRounding) const {
    OrderTaxResult result;
    result.lines.reserve(lines.size());
    // Becomes true once a tax on top of the price rounds to something other than zero on some
    // line; it selects how the untaxed total is derived.
    bool excludedMode = false;

    for (const TaxLineInput& line : lines) {
        // The discount is a percentage off the unit price, taken before taxes: 50 with a discount
        // of 10 reaches the engine as 45.
        TaxComputation details =
            m_engine.computeTaxDetails(line.taxes, m_roundingMethod, line.priceUnit * (1 - line.discount / 100),
                                       line.quantity, m_precisionRounding);
        LineTaxResult lineResult;
        lineResult.rawExcluded = details.totalExcluded;
        lineResult.totalExcluded = round(details.totalExcluded);
        double taxSum = 0;
        for (const TaxAmount& t : details.taxes) {
            const double rounded = round(t.amount);
            taxSum += rounded;
            if (!excludedMode && !t.priceInclude && !floatIsZero(rounded, m_precisionRounding)) {
                excludedMode = true;
            }
        }
        lineResult.totalIncluded = taxSum + lineResult.totalExcluded;
        lineResult.taxes = std::move(details.taxes);
        result.lines.push_back(std::move(lineResult));
    }

    // Keys in order of first occurrence; a tax carries its included flag, so the pair is the key.
    std::vector<PerTax> keys;
    for (const LineTaxResult& line : result.lines) {
        for (const TaxAmount& t : line.taxes) {
            auto it = std::find_if(keys.begin(), keys.end(), [&t](const PerTax& k) {
                return k.tax->id == t.tax.id && k.priceInclude == t.priceInclude;
            });
            if (it == keys.end()) {
                keys.push_back(PerTax{&t.tax, t.priceInclude});
                it = keys.end() - 1;
            }
            // Adds before rounding: at a step of 0.01, two amounts of 0.104 make 0.208 and so
            // 0.21, where rounding each first would give 0.20.
            it->amount += t.amount;
            it->base += t.base;
        }
    }

    double tax = 0;
    double amountSum = 0;
    for (PerTax& key : keys) {
        key.roundedAmount = round(key.amount);
        // For an included tax the rounded base is what the tax leaves of the rounded gross, so the
        // two add up to it: base 4.006 and tax 0.996 give 5.00 - 1.00 = 4.00, while rounding the
        // base alone would give 4.01.
        key.roundedBase = key.priceInclude ? round(key.base + key.amount) - key.roundedAmount : round(key.base);
        tax += key.roundedAmount;
        amountSum += key.amount;
    }

    double rawSum = 0;
    double roundedSum = 0;
    for (const LineTaxResult& line : result.lines) {
        rawSum += line.rawExcluded;
        roundedSum += line.totalExcluded;
    }
    // With a tax on top, the untaxed total is rounded by itself. Otherwise the rounded gross is
    // kept and the tax subtracted: 8.264 and 1.736 give 10.00 - 1.74 = 8.26. In both cases a raw
    // sum of exactly zero falls back to the sum of the rounded lines.
    if (excludedMode) {
        result.untaxed = rawSum == 0 ? roundedSum : round(rawSum);
    } else {
        const double s = rawSum + amountSum;
        result.untaxed = s == 0 ? roundedSum : round(s) - tax;
    }

    std::vector<GroupWork> groups;
    for (size_t k = 0; k < keys.size(); ++k) {
        const TaxDef& def = *keys[k].tax;
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&def](const GroupWork& g) { return g.total.id == def.taxGroupId; });
        if (it == groups.end()) {
            groups.push_back(
                GroupWork{TaxGroupTotal{def.taxGroupId, def.taxGroupName, def.taxGroupSequence, 0, 0}, {}});
            it = groups.end() - 1;
        }
        it->total.amount += keys[k].roundedAmount;
        it->keys.push_back(k);
    }
    for (GroupWork& group : groups) {
        // A group is created only together with its first key, so front() is always defined.
        const double firstBase = keys[group.keys.front()].base;
        // The unrounded bases are compared exactly. Two taxes on the same 100 report a base of
        // 100, while bases of 100 and 40 report 140.
        const bool sameBase = group.keys.size() > 1 && std::all_of(group.keys.begin(), group.keys.end(),
                                                                   [&](size_t k) { return keys[k].base == firstBase; });
        // Taxes of one group computed on the same lines share their base: count it once.
        double base = 0;
        if (sameBase) {
            base = keys[group.keys.front()].roundedBase;
            // Equal raw bases can still round apart, since an included tax takes its rounded base
            // from the gross; the largest is kept.
            for (size_t k : group.keys) {
                base = std::max(base, keys[k].roundedBase);
            }
        } else {
            for (size_t k : group.keys) {
                base += keys[k].roundedBase;
            }
        }
        group.total.base = base;
    }

    if (cashRounding) {
        const double total = result.untaxed + tax;
        // The difference is signed: a total of 10.02 with a step of 0.05 and HALF-UP becomes
        // 10.00, a difference of -0.02.
        const double difference = floatRound(total, cashRounding->rounding, cashRounding->roundingMethod) - total;
        if (!floatIsZero(difference, m_precisionRounding)) {
            if (cashRounding->strategy == "add_invoice_line") {
                // Under this strategy the tax and the groups stay unrounded for cash; the
                // difference is only reported.
                result.roundingDifference = difference;
            } else if (!groups.empty()) {
                // On a tie the first group met keeps the difference. The same amount goes into
                // tax, so the groups still add up to it.
                GroupWork* largest = &groups.front();
                for (GroupWork& group : groups) {
                    if (group.total.amount > largest->total.amount) {
                        largest = &group;
                    }
                }
                largest->total.amount += difference;
                tax += difference;
            }
        }
    }
    result.tax = tax;

    result.groups.reserve(groups.size());
    for (GroupWork& group : groups) {
        result.groups.push_back(std::move(group.total));
    }
    std::stable_sort(result.groups.begin(), result.groups.end(), [](const TaxGroupTotal& a, const TaxGroupTotal& b) {
        return a.sequence != b.sequence ? a.sequence < b.sequence : a.id < b.id;
    });
    return result;
}

}  // namespace corvel

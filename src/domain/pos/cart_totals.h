#pragma once

#include <optional>
#include <vector>

#include "domain/pos/computed_line.h"
#include "domain/pos/computed_reward_line.h"
#include "domain/pos/loyalty_summary.h"
#include "domain/pricing/tax_group_total.h"

namespace corvel {

// The totals of a cart; a value that is replaced, never edited, after each computation.
struct CartTotals {
    std::vector<ComputedLine> lines;  // one per cart line, in cart order
    std::vector<ComputedRewardLine> rewardLines;
    std::optional<LoyaltySummary> loyalty;  // none without program or customer
    double untaxed = 0;
    double tax = 0;
    double total = 0;
    double roundingDifference = 0;
    std::vector<TaxGroupTotal> taxGroups;
    double discountTotal = 0;  // what discounts and rewards take off, taxes included
    double dueCash = 0;
    double dueOther = 0;

    static CartTotals empty() { return CartTotals{}; }

    CartTotals _withLoyalty(LoyaltySummary summary) const {
        CartTotals copy = *this;
        copy.loyalty = std::move(summary);
        return copy;
    }
};

}  // namespace corvel

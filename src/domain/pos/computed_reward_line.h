#pragma once

#include <vector>

#include "domain/loyalty/reward_line_calc.h"
#include "domain/pricing/tax_def.h"

namespace corvel {

// A reward line taxed like the first line it applies to; its totals are negative.
struct ComputedRewardLine {
    RewardLineCalc reward;
    std::vector<TaxDef> taxes;
    double totalExcluded = 0;
    double totalIncluded = 0;
};

}  // namespace corvel

#pragma once

#include <string>
#include <vector>

#include "domain/loyalty/loyalty_reward_def.h"

namespace corvel {

// One computed reward line: a negative-priced line over one or more base lines.
struct RewardLineCalc {
    LoyaltyRewardDef reward;
    std::string key;               // "R<reward id>-<1-based request position>"
    std::vector<int> targetLines;  // base-line indexes, never empty
    double qty = 0;
    double unitPrice = 0;  // negative
    double pointsCost = 0;
};

}  // namespace corvel

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"
#include "domain/loyalty/loyalty_reward_def.h"
#include "domain/loyalty/loyalty_rule_def.h"

namespace corvel {

// One loyalty program of the point of sale, immutable once read.
struct LoyaltyProgramDef {
    int64_t id = 0;
    std::string name;
    std::string pointName = "Points";
    std::vector<LoyaltyRuleDef> rules;
    std::vector<LoyaltyRewardDef> rewards;

    static LoyaltyProgramDef fromJson(const Json& map);
    // The programs of the bootstrap's "loyalty" member, in order; none unless it is a map whose "available" is
    // true. Throws JsonTypeError when a program, rule or reward is malformed.
    static std::vector<LoyaltyProgramDef> fromBootstrap(const Json& raw);

    // The first reward with that id, or nullptr.
    const LoyaltyRewardDef* reward(int64_t rewardId) const;
};

}  // namespace corvel

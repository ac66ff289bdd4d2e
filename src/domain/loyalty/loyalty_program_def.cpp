/*
 * Turns the "loyalty" member of the bootstrap into program definitions. fromBootstrap checks the
 * envelope and passes each program map to fromJson, which leaves rules and rewards to their own
 * readers.
 */
#include "domain/loyalty/loyalty_program_def.h"

#include "core/json_read.h"
#include "domain/loyalty/loyalty_read.h"

namespace corvel {

LoyaltyProgramDef LoyaltyProgramDef::fromJson(const Json& map) {
    LoyaltyProgramDef program;
    program.id = JsonRead::ownId(map, "id");
    program.name = LoyaltyRead::textOr(map, "name", "");
    program.pointName = LoyaltyRead::textOr(map, "point_name", "Points");
    for (const Json& rule : LoyaltyRead::maps(map, "rules")) {
        program.rules.push_back(LoyaltyRuleDef::fromJson(rule));
    }
    for (const Json& reward : LoyaltyRead::maps(map, "rewards")) {
        program.rewards.push_back(LoyaltyRewardDef::fromJson(reward));
    }
    return program;
}

std::vector<LoyaltyProgramDef> LoyaltyProgramDef::fromBootstrap(const Json& raw) {
    const Json* loyalty = JsonRead::member(raw, "loyalty");
    if (!loyalty || !loyalty->is_object() || !JsonRead::flag(*loyalty, "available")) {
        return {};
    }
    std::vector<LoyaltyProgramDef> programs;
    const Json* list = JsonRead::member(*loyalty, "programs");
    if (!list || !list->is_array()) {
        return programs;
    }
    // An element that is not a map is passed over, while a map that cannot be read throws out of
    // this loop; the caller then gets no programs at all, not even those already read.
    for (const Json& program : *list) {
        if (program.is_object()) {
            programs.push_back(fromJson(program));
        }
    }
    return programs;
}

// The pointer leads into rewards, so it holds only while this program lives and that vector is
// unchanged.
const LoyaltyRewardDef* LoyaltyProgramDef::reward(int64_t rewardId) const {
    for (const LoyaltyRewardDef& candidate : rewards) {
        if (candidate.id == rewardId) {
            return &candidate;
        }
    }
    return nullptr;
}

}  // namespace corvel

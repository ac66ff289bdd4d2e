#pragma once

#include <cstdint>

#include "core/json.h"

namespace corvel {

// One reward the cashier applied to the sale.
struct LoyaltyRewardRequest {
    int64_t rewardId = 0;

    Json toJson() const { return Json{{"reward_id", rewardId}}; }
    bool operator==(const LoyaltyRewardRequest&) const = default;
};

}  // namespace corvel

#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/json.h"

namespace corvel {

// One reward that points can buy: a free product or a discount.
struct LoyaltyRewardDef {
    int64_t id = 0;
    std::string description;
    std::string type = "discount";  // "product"; anything else is a discount
    double requiredPoints = 1;
    bool clearWallet = false;
    double discount = 0;
    std::string discountMode = "percent";  // "percent", "per_order"; anything else is per point
    std::string applicability = "order";   // "specific", "cheapest"; anything else is the whole order
    double maxAmount = 0;                  // 0: no cap
    bool allDiscountProducts = true;
    std::set<int64_t> discountProductIds;
    std::vector<int64_t> rewardProductIds;
    double rewardProductQty = 1;
    std::optional<int64_t> discountLineProductId;

    // Throws JsonTypeError for a missing or non-integer "id", a non-number numeric member or a non-list id list.
    static LoyaltyRewardDef fromJson(const Json& map);
    Json toJson() const;

    bool isProductReward() const { return type == "product"; }
};

}  // namespace corvel

/*
 * Reads a reward from its bootstrap map and writes it back under the same keys. fromJson assigns
 * every field, so its own fallbacks, not the initialisers of the struct, decide what a missing
 * member means, and the two must be kept equal. A key added to one method is needed in the other
 * too, or it is lost on the way through.
 */
#include "domain/loyalty/loyalty_reward_def.h"

#include "core/json_read.h"
#include "domain/loyalty/loyalty_read.h"

namespace corvel {

LoyaltyRewardDef LoyaltyRewardDef::fromJson(const Json& map) {
    LoyaltyRewardDef reward;
    reward.id = JsonRead::ownId(map, "id");
    reward.description = LoyaltyRead::textOr(map, "description", "");
    reward.type = LoyaltyRead::textOr(map, "type", "discount");
    reward.requiredPoints = LoyaltyRead::numberOr(map, "required_points", 1);
    reward.clearWallet = JsonRead::flag(map, "clear_wallet");
    reward.discount = LoyaltyRead::numberOr(map, "discount", 0);
    reward.discountMode = LoyaltyRead::textOr(map, "discount_mode", "percent");
    reward.applicability = LoyaltyRead::textOr(map, "applicability", "order");
    reward.maxAmount = LoyaltyRead::numberOr(map, "max_amount", 0);
    reward.allDiscountProducts = JsonRead::flagDefaultTrue(map, "all_discount_products");
    const std::vector<int64_t> discountIds = LoyaltyRead::ids(map, "discount_product_ids");
    // Duplicates and order are dropped: [5, 3, 5] becomes {3, 5}. The reward products below stay a
    // list as received.
    reward.discountProductIds = std::set<int64_t>(discountIds.begin(), discountIds.end());
    reward.rewardProductIds = LoyaltyRead::ids(map, "reward_product_ids");
    reward.rewardProductQty = LoyaltyRead::numberOr(map, "reward_product_qty", 1);
    reward.discountLineProductId = JsonRead::refId(map, "discount_line_product_id");
    return reward;
}

Json LoyaltyRewardDef::toJson() const {
    Json map = Json::object();
    map["id"] = id;
    map["description"] = description;
    map["type"] = type;
    map["required_points"] = requiredPoints;
    map["clear_wallet"] = clearWallet;
    map["discount"] = discount;
    map["discount_mode"] = discountMode;
    map["applicability"] = applicability;
    map["max_amount"] = maxAmount;
    map["all_discount_products"] = allDiscountProducts;
    // The ids come out in ascending order, whatever order they were read in.
    map["discount_product_ids"] = Json(std::vector<int64_t>(discountProductIds.begin(), discountProductIds.end()));
    map["reward_product_ids"] = Json(rewardProductIds);
    map["reward_product_qty"] = rewardProductQty;
    // An absent id is written as null, so the key is present in every written map.
    map["discount_line_product_id"] = discountLineProductId ? Json(*discountLineProductId) : Json(nullptr);
    return map;
}

}  // namespace corvel

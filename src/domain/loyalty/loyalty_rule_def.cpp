/*
 * Reads one earning rule from its map, with a default for each member except the id.
 */
#include "domain/loyalty/loyalty_rule_def.h"

#include "core/json_read.h"
#include "domain/loyalty/loyalty_read.h"

namespace corvel {

LoyaltyRuleDef LoyaltyRuleDef::fromJson(const Json& map) {
    // Called only for its check: a rule without a valid id raises here, and the value is not kept.
    JsonRead::ownId(map, "id");
    LoyaltyRuleDef rule;
    rule.mode = LoyaltyRead::textOr(map, "mode", "order");
    rule.amount = LoyaltyRead::numberOr(map, "amount", 0);
    rule.minimumQty = LoyaltyRead::numberOr(map, "minimum_qty", 0);
    rule.minimumAmount = LoyaltyRead::numberOr(map, "minimum_amount", 0);
    rule.taxMode = LoyaltyRead::textOr(map, "tax_mode", "incl");
    // When this is false and "product_ids" is empty, the rule matches no product and so earns
    // nothing.
    rule.allProducts = JsonRead::flag(map, "all_products");
    const std::vector<int64_t> ids = LoyaltyRead::ids(map, "product_ids");
    rule.productIds = std::set<int64_t>(ids.begin(), ids.end());
    return rule;
}

}  // namespace corvel

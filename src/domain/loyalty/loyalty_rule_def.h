#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "core/json.h"

namespace corvel {

// One way of earning points in a loyalty program.
struct LoyaltyRuleDef {
    std::string mode = "order";  // "order", "money" or "unit"
    double amount = 0;
    double minimumQty = 0;
    double minimumAmount = 0;
    std::string taxMode = "incl";  // anything but "incl" compares the minimum amount without taxes
    bool allProducts = false;
    std::set<int64_t> productIds;

    // Throws JsonTypeError for a missing or non-integer "id", a non-number numeric member or a non-list
    // "product_ids".
    static LoyaltyRuleDef fromJson(const Json& map);

    bool matches(int64_t productId) const { return allProducts || productIds.count(productId) > 0; }
};

}  // namespace corvel

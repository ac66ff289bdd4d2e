#pragma once

#include <cstdint>
#include <optional>

#include "core/json.h"

namespace corvel {

// A product as the pricelist rules see it.
struct PricingProduct {
    int64_t id = 0;  // the product variant
    int64_t productTmplId = 0;
    std::optional<int64_t> categId;
    double listPrice = 0;      // "lst_price"
    double standardPrice = 0;  // the cost

    // From a product map: "id" and "product_tmpl_id" are strict (JsonTypeError), the rest lenient.
    static PricingProduct fromJson(const Json& product);
};

}  // namespace corvel

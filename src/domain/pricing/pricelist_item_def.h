#pragma once

#include <QDateTime>
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"

namespace corvel {

// One pricelist rule.
struct PricelistItemDef {
    int64_t pricelistId = 0;
    // "2_product_category", "1_product", "0_product_variant"; any other value applies to every product.
    std::string appliedOn;
    std::optional<int64_t> productTmplId;
    std::optional<int64_t> productId;
    std::optional<int64_t> categId;
    double minQuantity = 0;
    std::optional<QDateTime> dateStart;  // UTC; none means no limit
    std::optional<QDateTime> dateEnd;
    std::string computePrice;         // "fixed", "percentage", "formula"
    std::string base = "list_price";  // "list_price", "standard_price", "pricelist"
    std::optional<int64_t> basePricelistId;
    double fixedPrice = 0;
    double percentPrice = 0;
    double priceDiscount = 0;
    double priceMarkup = 0;
    double priceRound = 0;
    double priceSurcharge = 0;
    double priceMinMargin = 0;
    double priceMaxMargin = 0;

    // Throws JsonTypeError when "id", "pricelist_id", "applied_on" or "compute_price" is missing or of another
    // kind; every other member is lenient (a reference that is not a plain integer counts as absent).
    static PricelistItemDef fromJson(const Json& map);
};

}  // namespace corvel

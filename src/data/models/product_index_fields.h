#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "data/models/product_packaging.h"

namespace corvel {

// What the catalogue indexes of one product, read from its map in one walk with the product's own reading rules,
// so that a product need not keep its whole map for the catalogue to be built. The texts point into what they were
// read from (the map or the stored text), which their owner keeps beside them.
struct ProductIndexFields {
    std::optional<int64_t> id;                 // "id" when it is an integer
    bool combo = false;                        // "is_combo" is exactly true
    std::string_view name;                     // the name rule: a non-empty "display_name", else "name" when it is text
    std::string_view barcode;                  // "barcode" when it is non-empty text
    std::string_view reference;                // "default_code" when it is non-empty text
    std::vector<int64_t> posCategIds;          // the integer elements of "pos_categ_ids", in order
    std::vector<ProductPackaging> packagings;  // none when "packagings" is empty or not a list of maps

    // The fields of a map; a value that is not a map has none. The texts point into the map.
    static ProductIndexFields read(const Json& map);
    // The rule of Product::packagings for the index: a non-empty list of maps, else none.
    static std::vector<ProductPackaging> packagingsOf(const Json& value);
};

}  // namespace corvel

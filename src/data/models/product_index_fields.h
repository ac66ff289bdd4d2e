#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "data/models/product_packaging.h"

namespace corvel {

// What the catalogue indexes of one product, read from its map in one walk with the product's own reading rules,
// so that a product need not keep its whole map for the catalogue to be built.
struct ProductIndexFields {
    std::optional<int64_t> id;                 // "id" when it is an integer
    bool combo = false;                        // "is_combo" is exactly true
    std::string name;                          // the name rule: a non-empty "display_name", else "name" when it is text
    std::string barcode;                       // "barcode" when it is non-empty text
    std::string reference;                     // "default_code" when it is non-empty text
    std::vector<int64_t> posCategIds;          // the integer elements of "pos_categ_ids", in order
    std::vector<ProductPackaging> packagings;  // none when "packagings" is empty or not a list of maps

    // The fields of a map; a value that is not a map has none.
    static ProductIndexFields read(const Json& map);
};

}  // namespace corvel

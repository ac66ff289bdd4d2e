#pragma once

#include <optional>
#include <string_view>

#include "data/models/product_index_fields.h"

namespace corvel {

// Reads what the catalogue indexes straight from a product's stored text, without building its map: at start-up
// a large catalogue spent most of its time making maps only to read eight members of each. It checks the whole
// text as the JSON reader would, and its texts point into the given text, which must outlive them. Anything it
// does not handle the way the map reader would (an escape, an exponent, a number too long for certain, a repeated
// member it reads, deep nesting, a value that is not a map, text that is not JSON) gives none, and the caller then
// reads the map instead: none says "ask the full reader", never "the row is bad".
class ProductRowScan {
public:
    static std::optional<ProductIndexFields> read(std::string_view text);
};

}  // namespace corvel

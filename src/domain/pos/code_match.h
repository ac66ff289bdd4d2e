#pragma once

#include "data/models/product.h"

namespace corvel {

// A product found by a scanned or typed code, with the number of units one scan of the code stands for.
struct CodeMatch {
    Product product;
    double quantity = 1;  // above 0: 1 for a product barcode or reference, the packaging's quantity otherwise
};

}  // namespace corvel

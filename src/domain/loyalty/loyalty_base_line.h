#pragma once

#include <cstdint>
#include <string>

namespace corvel {

// One priced sale line as the loyalty rules see it; its index in the list is the cart line's index.
struct LoyaltyBaseLine {
    int64_t productId = 0;
    double qty = 0;
    double unitPrice = 0;  // before the line discount
    double discount = 0;   // percent
    double totalIncluded = 0;
    double totalExcluded = 0;
    std::string taxKey;  // lines with equal keys share one discount line
};

}  // namespace corvel

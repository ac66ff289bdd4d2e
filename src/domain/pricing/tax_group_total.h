#pragma once

#include <cstdint>
#include <string>

namespace corvel {

// One tax group of a sale, as receipts and screens show it.
struct TaxGroupTotal {
    int64_t id = 0;  // 0 for taxes without group
    std::string name;
    int64_t sequence = 0;
    double amount = 0;
    double base = 0;

    bool operator==(const TaxGroupTotal&) const = default;
};

}  // namespace corvel

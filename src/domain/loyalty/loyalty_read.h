#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace corvel {

// Readers for the loyalty maps of the bootstrap. Absent or null members take their default; a member of the wrong
// kind raises JsonTypeError, so a program that could only be half understood is never offered.
class LoyaltyRead {
public:
    static double numberOr(const Json& map, std::string_view key, double fallback);
    // The value when it is text, else the fallback.
    static std::string textOr(const Json& map, std::string_view key, std::string fallback);
    // The integer elements of a list member; absent or null gives an empty list, any other non-list raises.
    static std::vector<int64_t> ids(const Json& map, std::string_view key);
    // The maps of a list member; absent or null gives an empty list, a non-list or a non-map element raises.
    static std::vector<Json> maps(const Json& map, std::string_view key);
};

}  // namespace corvel

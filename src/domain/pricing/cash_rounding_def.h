#pragma once

#include <string>

#include "core/json.h"

namespace corvel {

// The point of sale's cash rounding.
struct CashRoundingDef {
    double rounding = 0;                        // the step, for example 0.05
    std::string roundingMethod = "HALF-UP";     // a method that floatRound knows
    std::string strategy = "add_invoice_line";  // any other strategy rounds inside the largest tax group

    // Throws JsonTypeError when "rounding" is missing or not a positive number, when a text member has another
    // kind, and when "rounding_method" names a method floatRound does not know: such a rounding could never be
    // applied.
    static CashRoundingDef fromJson(const Json& map);
    Json toJson() const;
};

}  // namespace corvel

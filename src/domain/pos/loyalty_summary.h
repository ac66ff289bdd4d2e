#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "domain/loyalty/loyalty_program_def.h"

namespace corvel {

// The loyalty outcome of a sale.
struct LoyaltySummary {
    LoyaltyProgramDef program;
    std::optional<double> balance;  // the customer's points as last fetched; none when never fetched
    double earned = 0;
    double spent = 0;
    double returned = 0;
    std::optional<std::string> errorCode;  // the code of a refused reward
    std::set<int64_t> spentOut;            // rewards that would take nothing more off this sale
};

}  // namespace corvel

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"

namespace corvel {

// One tax as the server defines it.
struct TaxDef {
    int64_t id = 0;
    std::string name;
    // "percent", "division", "fixed" or "group"; any other kind is kept and computes nothing.
    std::string amountType;
    double amount = 0;
    bool priceInclude = false;
    bool includeBaseAmount = false;
    bool isBaseAffected = true;
    int64_t sequence = 1;
    std::vector<int64_t> childrenTaxIds;
    int64_t taxGroupId = 0;  // 0 for a tax without group
    std::string taxGroupName;
    int64_t taxGroupSequence = 0;
    std::string invoiceLabel;  // what receipts print for the tax
    bool hasNegativeFactor = false;

    // Throws JsonTypeError when "id", "amount_type" or "amount" is missing, or when a member has the wrong kind
    // ("tax_group_id" excepted: anything but an integer reads as 0).
    static TaxDef fromJson(const Json& map);
    // All fourteen members, "invoice_label" included.
    Json toJson() const;
};

}  // namespace corvel

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "domain/pricing/tax_engine.h"

namespace corvel {

class PosBootstrap;

// What the server charges back for part of a recorded order: the parts priced afresh from their unit prices,
// discounts and taxes (already mapped by the order's fiscal position), the way it prices a refund's lines, with
// the taxes totalled over the refund and rounded once per tax.
class RefundPricer {
public:
    struct Part {
        double priceUnit = 0;
        double qty = 0;  // positive: the quantity that comes back
        double discount = 0;
        std::vector<int64_t> taxIds;
    };

    explicit RefundPricer(const PosBootstrap& boot);

    // The amount the refund of these parts comes to, taxes included, positive, to the currency's step.
    double total(const std::vector<Part>& parts) const;

private:
    TaxEngine m_taxes;
    double m_step;
    std::string m_roundingMethod;
};

}  // namespace corvel

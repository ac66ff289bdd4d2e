#include "ui/screens/backoffice/refund_pricer.h"

#include "core/float_round.h"
#include "data/models/pos_bootstrap.h"
#include "domain/pricing/order_tax_calculator.h"

namespace corvel {

RefundPricer::RefundPricer(const PosBootstrap& boot)
    : m_taxes(boot.taxes()),
      m_step(boot.currency().rounding),
      m_roundingMethod(boot.company().taxRoundingMethod().toStdString()) {}

double RefundPricer::total(const std::vector<Part>& parts) const {
    std::vector<TaxLineInput> inputs;
    inputs.reserve(parts.size());
    for (const Part& part : parts) {
        // Signed as the refund's lines are, so that every rounding is the one the server makes.
        inputs.push_back(TaxLineInput{part.priceUnit, -part.qty, part.discount, m_taxes.resolve(part.taxIds)});
    }
    const OrderTaxResult result = OrderTaxCalculator(m_taxes, m_step, m_roundingMethod).compute(inputs);
    return 0.0 - floatRound(result.untaxed + result.tax, m_step);
}

}  // namespace corvel

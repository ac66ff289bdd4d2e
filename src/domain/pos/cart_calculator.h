#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "data/models/pos_bootstrap.h"
#include "data/models/product.h"
#include "domain/loyalty/loyalty_program_def.h"
#include "domain/loyalty/reward_line_calc.h"
#include "domain/pos/cart.h"
#include "domain/pos/cart_totals.h"
#include "domain/pricing/pricelist_engine.h"
#include "domain/pricing/tax_engine.h"

namespace corvel {

// Prices and taxes a cart from scratch on every call: nothing is cached between computations, so the totals always
// follow the cart and the bootstrap exactly.
class CartCalculator {
public:
    explicit CartCalculator(PosBootstrap boot, std::shared_ptr<const Clock> clock = nullptr);

    const PosBootstrap& boot() const { return m_boot; }
    const TaxEngine& taxEngine() const { return m_taxEngine; }
    const PricelistEngine& pricelistEngine() const { return m_pricelistEngine; }

    // The program applied by compute; the sale controller sets it before each computation.
    const std::optional<LoyaltyProgramDef>& program() const { return m_program; }
    void setProgram(std::optional<LoyaltyProgramDef> program) { m_program = std::move(program); }

    // The totals with the loyalty outcome. A refused reward leaves the totals without reward lines and names the
    // refusal in the loyalty summary.
    CartTotals compute(const Cart& cart) const;
    // The totals of the lines and the given reward lines, without loyalty summary.
    CartTotals _compute(const Cart& cart, const std::vector<RewardLineCalc>& rewards = {}) const;

    double unitPrice(const Product& product, std::optional<int64_t> fiscalPositionId,
                     std::optional<int64_t> pricelistId, double qty) const;
    // The product's taxes and the taxes after the fiscal position's mapping.
    std::pair<std::vector<TaxDef>, std::vector<TaxDef>> taxesFor(const Product& product,
                                                                 std::optional<int64_t> fiscalPositionId) const;
    double roundedDue(bool cash, double amount) const;
    std::string _roundingMethod() const;

private:
    struct LineTaxes {
        std::vector<TaxDef> product;
        std::vector<TaxDef> mapped;
    };

    LineTaxes taxesWith(const Product& product, const FiscalPositionInfo* fiscalPosition) const;
    double priceWith(const Product& product, const LineTaxes& taxes, bool withFiscalPosition,
                     std::optional<int64_t> pricelistId, double qty, const QDateTime& nowUtc) const;
    double currencyStep() const { return m_boot.currency().rounding; }

    PosBootstrap m_boot;
    TaxEngine m_taxEngine;
    PricelistEngine m_pricelistEngine;
    std::optional<LoyaltyProgramDef> m_program;
    std::shared_ptr<const Clock> m_clock;
};

}  // namespace corvel

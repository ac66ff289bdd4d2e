/*
 * Derives a cart's totals in one pass, or two when loyalty rewards are requested. compute() first
 * prices the cart lines alone and turns the results into the base lines that the loyalty rules
 * work on. The reward lines that come back are appended behind the cart lines for a second
 * _compute(), so that taxes and rounding cover both together. When a reward is refused, the totals
 * of the first pass are returned with an error code. The cart itself is only read.
 */
#include "domain/pos/cart_calculator.h"

#include <algorithm>
#include <stdexcept>

#include "core/float_round.h"
#include "core/json_read.h"
#include "domain/loyalty/loyalty_exception.h"
#include "domain/loyalty/loyalty_rules.h"
#include "domain/pricing/order_tax_calculator.h"

namespace corvel {

// Both engines are built from m_boot, since boot has been moved from by then. Members are
// initialised in the order of their declaration, so m_boot has to be declared before them. A null
// clock is replaced by the system clock.
CartCalculator::CartCalculator(PosBootstrap boot, std::shared_ptr<const Clock> clock)
    : m_boot(std::move(boot)),
      m_taxEngine(m_boot.taxes()),
      m_pricelistEngine(m_boot.pricelistItems(), m_boot.categoryPaths()),
      m_clock(clock ? std::move(clock) : std::make_shared<SystemClock>()) {}

std::string CartCalculator::_roundingMethod() const {
    return m_boot.company().taxRoundingMethod().toStdString();
}

// Gives the product's own taxes and those the fiscal position maps them to. Both are needed:
// priceWith() converts a price from the first set to the second, and the line is then taxed on the
// second. Without a position the two are equal.
CartCalculator::LineTaxes CartCalculator::taxesWith(const Product& product,
                                                    const FiscalPositionInfo* fiscalPosition) const {
    LineTaxes taxes;
    const std::vector<int64_t> taxIds = product.taxIds();
    taxes.product = m_taxEngine.resolve(taxIds);
    taxes.mapped = fiscalPosition ? m_taxEngine.resolve(fiscalPosition->mapTaxIds(taxIds)) : taxes.product;
    return taxes;
}

std::pair<std::vector<TaxDef>, std::vector<TaxDef>> CartCalculator::taxesFor(
    const Product& product, std::optional<int64_t> fiscalPositionId) const {
    const std::optional<FiscalPositionInfo> fiscalPosition = m_boot.fiscalPosition(fiscalPositionId);
    LineTaxes taxes = taxesWith(product, fiscalPosition ? &*fiscalPosition : nullptr);
    return {std::move(taxes.product), std::move(taxes.mapped)};
}

// The quantity matters because the pricelist may answer differently for it. With pricelists
// switched off, the product's list price is used. The callers set withFiscalPosition from whether
// an id was given, not from whether a position was found for it.
double CartCalculator::priceWith(const Product& product, const LineTaxes& taxes, bool withFiscalPosition,
                                 std::optional<int64_t> pricelistId, double qty, const QDateTime& nowUtc) const {
    const double price = m_boot.config().usePricelist()
                             ? m_pricelistEngine.price(pricelistId, product.pricing(), nowUtc, qty)
                             : product.lstPrice();
    if (!withFiscalPosition) {
        return price;
    }
    return m_taxEngine.fixTaxIncludedPrice(taxes.product, taxes.mapped, _roundingMethod(), price, currencyStep());
}

double CartCalculator::unitPrice(const Product& product, std::optional<int64_t> fiscalPositionId,
                                 std::optional<int64_t> pricelistId, double qty) const {
    const std::optional<FiscalPositionInfo> fiscalPosition = m_boot.fiscalPosition(fiscalPositionId);
    const LineTaxes taxes = taxesWith(product, fiscalPosition ? &*fiscalPosition : nullptr);
    return priceWith(product, taxes, fiscalPositionId.has_value(), pricelistId, qty, m_clock->nowUtc());
}

double CartCalculator::roundedDue(bool cash, double amount) const {
    const PosConfigInfo& config = m_boot.config();
    const std::optional<CashRoundingDef>& cashRounding = m_boot.cashRoundingDef();
    if (config.cashRoundingEnabled() && cashRounding && (!config.onlyRoundCashMethod() || cash)) {
        amount = floatRound(amount, cashRounding->rounding, cashRounding->roundingMethod);
    }
    return floatRound(amount, currencyStep());
}

CartTotals CartCalculator::_compute(const Cart& cart, const std::vector<RewardLineCalc>& rewards) const {
    const double step = currencyStep();
    const std::string roundingMethod = _roundingMethod();
    const OrderTaxCalculator orderTaxes(m_taxEngine, step, roundingMethod);
    const std::optional<FiscalPositionInfo> fiscalPosition = m_boot.fiscalPosition(cart.fiscalPositionId);
    // Read once per pass, so that all lines are priced at the same instant.
    const QDateTime nowUtc = m_clock->nowUtc();

    std::vector<TaxLineInput> inputs;
    inputs.reserve(cart.lines.size() + rewards.size());
    std::vector<double> prices;
    prices.reserve(cart.lines.size());
    for (const CartLine& line : cart.lines) {
        LineTaxes taxes = taxesWith(line.product, fiscalPosition ? &*fiscalPosition : nullptr);
        // A manual price is taken as it stands: neither the pricelist nor the fiscal position
        // changes it.
        const double price = line.manualPrice ? *line.manualPrice
                                              : priceWith(line.product, taxes, cart.fiscalPositionId.has_value(),
                                                          cart.pricelistId, line.qty, nowUtc);
        prices.push_back(price);
        inputs.push_back(TaxLineInput{price, line.qty, line.discount, std::move(taxes.mapped)});
    }
    for (const RewardLineCalc& reward : rewards) {
        // A reward must point at a cart line, never at another reward or outside the cart.
        if (reward.targetLines.empty() || reward.targetLines.front() < 0 ||
            static_cast<size_t>(reward.targetLines.front()) >= cart.lines.size()) {
            throw std::out_of_range("reward line " + reward.key + " targets no cart line");
        }
        // The first target decides the taxes for the whole reward line. This holds for a discount
        // over several lines only while they share the same discount taxes, which is what the
        // discount key set in compute() groups them by.
        const size_t target = static_cast<size_t>(reward.targetLines.front());
        // A free product is given whole, its fixed amounts included; a discount takes off only what scales with
        // the price.
        inputs.push_back(TaxLineInput{
            reward.unitPrice, reward.qty, 0,
            reward.reward.isProductReward() ? inputs[target].taxes : m_taxEngine.discountTaxes(inputs[target].taxes)});
    }

    const PosConfigInfo& config = m_boot.config();
    // Cash rounding enters the order itself only when it applies to every payment method. When it
    // is limited to cash, the total stays as it is and roundedDue() rounds the cash amount alone.
    const std::optional<CashRoundingDef> cashRounding =
        config.cashRoundingEnabled() && !config.onlyRoundCashMethod() ? m_boot.cashRoundingDef() : std::nullopt;
    const OrderTaxResult result = orderTaxes.compute(inputs, cashRounding);

    CartTotals totals;
    totals.lines.reserve(cart.lines.size());
    double discountTotal = 0;
    for (size_t i = 0; i < cart.lines.size(); ++i) {
        const CartLine& line = cart.lines[i];
        const LineTaxResult& taxed = result.lines[i];
        totals.lines.push_back(
            ComputedLine{line, prices[i], inputs[i].taxes, taxed.totalExcluded, taxed.totalIncluded});
        if (line.discount > 0) {
            // What the line would cost without its discount, computed the way the order is.
            const OrderTaxResult undiscounted =
                orderTaxes.compute({TaxLineInput{prices[i], line.qty, 0, inputs[i].taxes}});
            // An untaxed line of 2 at 10.00 with 10 percent off comes to 20.00 here against 18.00
            // in the order, which adds 2.00.
            discountTotal +=
                undiscounted.untaxed + undiscounted.tax + undiscounted.roundingDifference - taxed.totalIncluded;
        }
    }
    totals.rewardLines.reserve(rewards.size());
    for (size_t r = 0; r < rewards.size(); ++r) {
        const size_t index = cart.lines.size() + r;
        const LineTaxResult& taxed = result.lines[index];
        totals.rewardLines.push_back(
            ComputedRewardLine{rewards[r], inputs[index].taxes, taxed.totalExcluded, taxed.totalIncluded});
        // Reward totals are negative, so subtracting adds: a reward of -5.00 raises the discount
        // by 5.00.
        discountTotal -= taxed.totalIncluded;
    }

    // The total is rounded from the raw parts, not summed from the rounded figures below, so that
    // their separate roundings cannot pile up in it. The amounts due start from this rounded
    // total.
    totals.total = floatRound(result.untaxed + result.tax + result.roundingDifference, step);
    totals.untaxed = floatRound(result.untaxed, step);
    totals.tax = floatRound(result.tax, step);
    totals.roundingDifference = floatRound(result.roundingDifference, step);
    totals.taxGroups = result.groups;
    totals.discountTotal = floatRound(discountTotal, step);
    totals.dueCash = roundedDue(true, totals.total);
    totals.dueOther = roundedDue(false, totals.total);
    return totals;
}

// An empty cart has empty totals, even when it holds card payments. Loyalty is worked out only
// with both a program and a partner; without either, the first pass is the answer.
CartTotals CartCalculator::compute(const Cart& cart) const {
    if (cart.lines.empty()) {
        return CartTotals::empty();
    }
    const CartTotals totals = _compute(cart);
    if (!m_program || !cart.partner) {
        return totals;
    }
    const LoyaltyProgramDef& program = *m_program;
    const double step = currencyStep();

    // One entry per cart line in the same order: the target indexes of the reward lines point into
    // this vector and, in the second pass, into cart.lines.
    std::vector<LoyaltyBaseLine> base;
    base.reserve(totals.lines.size());
    bool returnsGoods = false;
    for (const ComputedLine& computed : totals.lines) {
        const CartLine& line = computed.line;
        // Lines share a discount line when their discounts would carry the same taxes: a fixed amount per unit is
        // never discounted, and the back office pairs a return with the reward lines by this key as well.
        std::vector<int64_t> taxIds;
        for (const TaxDef& tax : computed.taxes) {
            taxIds.push_back(tax.id);
        }
        base.push_back(LoyaltyBaseLine{line.product.id(), line.qty, computed.unitPrice, line.discount,
                                       floatRound(computed.totalIncluded, step),
                                       floatRound(computed.totalExcluded, step), m_taxEngine.discountKey(taxIds)});
        returnsGoods = returnsGoods || line.qty < 0;
    }

    LoyaltySummary summary{program, cart.loyaltyPoints, 0, 0, 0, std::nullopt};
    if (returnsGoods) {
        // Rewards are not granted on a sale that takes goods back.
        std::vector<LoyaltyBaseLine> sold;
        std::vector<LoyaltyBaseLine> returned;
        for (const LoyaltyBaseLine& line : base) {
            // A line of quantity 0 goes to neither list. Returned lines have their signs turned
            // because loyaltyReturned() takes positive figures: -2 units at -24.20 are passed as 2
            // at 24.20.
            if (line.qty > 0) {
                sold.push_back(line);
            } else if (line.qty < 0) {
                LoyaltyBaseLine flipped = line;
                flipped.qty = -line.qty;
                flipped.totalIncluded = -line.totalIncluded;
                flipped.totalExcluded = -line.totalExcluded;
                returned.push_back(std::move(flipped));
            }
        }
        summary.earned = sold.empty() ? 0 : loyaltyEarned(program, sold, step);
        summary.returned = loyaltyReturned(program, returned);
        if (cart.loyaltyPoints) {
            // Taking points back must not push the balance below 0: with 10 points and 5 earned, a
            // return worth 20 takes only 15. The ceiling is held at 0 or more because std::clamp
            // needs its upper bound not to lie under the lower one. While the balance is unknown,
            // nothing is capped.
            const double ceiling = std::max(0.0, *cart.loyaltyPoints + summary.earned);
            summary.returned = std::clamp(summary.returned, 0.0, ceiling);
        }
        // A request kept here would show no line, yet go out with the sale and be priced by the server: the sale
        // would be refused for a total the cart never showed.
        if (!cart.rewardRequests.empty()) {
            summary.errorCode = std::string(kRewardOnReturn);
        }
        return totals._withLoyalty(std::move(summary));
    }

    summary.earned = loyaltyEarned(program, base, step);
    // Done before the early return below, so that a cart without requests also learns which
    // rewards would take nothing off. Requests already made count, so a reward can become spent
    // out by the ones before it.
    for (const LoyaltyRewardDef& reward : program.rewards) {
        if (!loyaltyRewardGives(program, base, cart.rewardRequests, reward.id, m_boot.priceDigits(), step)) {
            summary.spentOut.insert(reward.id);
        }
    }
    if (cart.rewardRequests.empty()) {
        return totals._withLoyalty(std::move(summary));
    }
    // A discount line is priced on the taxes it will carry, so that it takes its share to the cent.
    std::vector<std::vector<TaxDef>> lineDiscountTaxes;
    lineDiscountTaxes.reserve(totals.lines.size());
    for (const ComputedLine& computed : totals.lines) {
        lineDiscountTaxes.push_back(m_taxEngine.discountTaxes(computed.taxes));
    }
    const OrderTaxCalculator orderTaxes(m_taxEngine, step, _roundingMethod());
    // Prices a single unit as an order of its own, without cash rounding, to show what a trial
    // price comes to with taxes. It captures locals by reference and must not be kept after
    // compute() returns.
    const DiscountLineTotal discountLineTotal = [&](int line, double unitPrice) {
        const OrderTaxResult one =
            orderTaxes.compute({TaxLineInput{unitPrice, 1, 0, lineDiscountTaxes.at(static_cast<size_t>(line))}});
        return one.lines.front().totalIncluded;
    };
    try {
        // A balance not fetched yet counts as 0 here, while the summary still carries it as
        // unknown.
        auto [rewardLines, spent] = loyaltyRewardLines(program, base, cart.rewardRequests, m_boot.priceDigits(),
                                                       cart.loyaltyPoints.value_or(0), step, discountLineTotal);
        summary.spent = spent;
        // The second pass prices the whole cart again with the reward lines in it. The earned
        // points are not worked out anew: they remain those of the lines before rewards.
        return _compute(cart, rewardLines)._withLoyalty(std::move(summary));
    } catch (const LoyaltyException& refused) {
        // One refused request drops all the rewards, since no partial result exists. The earned
        // points and the spent-out rewards are kept, and the points spent remain 0.
        summary.errorCode = refused.code();
        return totals._withLoyalty(std::move(summary));
    }
}

}  // namespace corvel

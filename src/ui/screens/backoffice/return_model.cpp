#include "ui/screens/backoffice/return_model.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/float_round.h"
#include "core/json_read.h"
#include "data/models/pos_bootstrap.h"
#include "domain/pricing/tax_engine.h"
#include "ui/screens/backoffice/server_order_actions.h"

namespace corvel {

namespace {

std::string taxKeyOf(const Json& line) {
    const Json* taxes = JsonRead::member(line, "tax_ids");
    return taxes != nullptr && taxes->is_array() ? taxes->dump() : std::string();
}

// A reward line is given back with the goods it discounted: those whose discount would carry the reward line's
// taxes, as the till shares a discount out (after the order's fiscal position, with fixed amounts left out and
// groups split). The reward line's own taxes are those it was priced with, already mapped.
class DiscountKeys {
public:
    DiscountKeys(const Json& order, const PosBootstrap& boot)
        : m_taxes(boot.taxes()), m_fiscalPosition(boot.fiscalPosition(fiscalPositionOf(order))) {}

    std::string goods(const Json& line) const {
        const std::vector<int64_t> ids = JsonRead::idList(line, "tax_ids");
        return m_taxes.discountKey(m_fiscalPosition ? m_fiscalPosition->mapTaxIds(ids) : ids);
    }
    std::string reward(const Json& line) const { return m_taxes.discountKey(JsonRead::idList(line, "tax_ids")); }
    // The taxes the server prices a part of the line with.
    std::vector<int64_t> mapped(const Json& line) const {
        const std::vector<int64_t> ids = JsonRead::idList(line, "tax_ids");
        return m_fiscalPosition ? m_fiscalPosition->mapTaxIds(ids) : ids;
    }

private:
    static std::optional<int64_t> fiscalPositionOf(const Json& order) {
        const Json* id = JsonRead::member(order, "fiscal_position_id");
        if (id != nullptr && id->is_array() && !id->empty()) {
            return JsonRead::refId((*id)[0]);
        }
        return id != nullptr ? JsonRead::refId(*id) : std::nullopt;
    }

    TaxEngine m_taxes;
    std::optional<FiscalPositionInfo> m_fiscalPosition;
};

QString nameOf(const Json& line) {
    const Json* name = JsonRead::member(line, "name");
    return name != nullptr && name->is_string() ? QString::fromStdString(name->get<std::string>())
           : name != nullptr                    ? QString::fromStdString(name->dump())
                                                : QString();
}

}  // namespace

std::vector<ReturnModel::Reward> ReturnModel::rewardLines(const Json& order, const PosBootstrap& boot) {
    const DiscountKeys keys(order, boot);
    // The rate of a tax set is read from the goods that carry exactly it: their larger amounts give it more exactly
    // than the reward line's own rounded amounts.
    std::map<std::string, std::pair<double, double>> goods;  // tax set -> without taxes, with taxes
    for (const Json& line : ServerOrderActions::lines(order)) {
        if (!JsonRead::flag(line, "is_reward_line") && JsonRead::number(line, "qty") > 0) {
            std::pair<double, double>& sums = goods[taxKeyOf(line)];
            sums.first += JsonRead::number(line, "price_subtotal");
            sums.second += JsonRead::number(line, "price_subtotal_incl");
        }
    }
    std::vector<Reward> result;
    for (const Json& line : ServerOrderActions::lines(order)) {
        const Json* id = JsonRead::member(line, "id");
        if (id == nullptr || !id->is_number_integer() || !JsonRead::flag(line, "is_reward_line")) {
            continue;
        }
        const double qty = JsonRead::number(line, "qty");
        const double max = qty - JsonRead::number(line, "refunded_qty");
        const double unitIncl = qty == 0 ? 0.0 : JsonRead::number(line, "price_subtotal_incl") / qty;
        if (!(max > 0) || !(unitIncl < 0)) {
            continue;
        }
        const double priceUnit = JsonRead::number(line, "price_unit");
        const double subtotal = JsonRead::number(line, "price_subtotal");
        const double subtotalIncl = JsonRead::number(line, "price_subtotal_incl");
        const bool included = std::fabs(priceUnit * qty - subtotalIncl) < 0.005;
        double rate = !included && subtotal != 0 ? (subtotalIncl - subtotal) / subtotal : 0.0;
        const auto sameTaxes = goods.find(taxKeyOf(line));
        if (!included && sameTaxes != goods.end() && sameTaxes->second.first != 0) {
            rate = (sameTaxes->second.second - sameTaxes->second.first) / sameTaxes->second.first;
        }
        result.push_back(Reward{id->get<int64_t>(), nameOf(line), max, unitIncl, keys.reward(line), priceUnit, included,
                                rate, qty, subtotalIncl, JsonRead::idList(line, "tax_ids")});
    }
    return result;
}

std::vector<ReturnModel::Line> ReturnModel::returnableLines(const Json& order, const PosBootstrap& boot) {
    const DiscountKeys keys(order, boot);
    std::vector<Line> result;
    for (const Json& line : ServerOrderActions::lines(order)) {
        const Json* id = JsonRead::member(line, "id");
        if (id == nullptr || !id->is_number_integer() || JsonRead::flag(line, "is_reward_line")) {
            continue;
        }
        const double qty = JsonRead::number(line, "qty");
        const double max = qty - JsonRead::number(line, "refunded_qty");
        if (!(max > 0)) {
            continue;
        }
        result.push_back(Line{id->get<int64_t>(), nameOf(line), max,
                              qty == 0 ? 0.0 : JsonRead::number(line, "price_subtotal_incl") / qty,
                              line.value("product_id", Json()), JsonRead::number(line, "price_unit"),
                              JsonRead::number(line, "discount"), keys.mapped(line), keys.goods(line)});
    }
    return result;
}

ReturnRefunding ReturnRefunding::of(const Json& order, const PosBootstrap& boot) {
    ReturnRefunding refunding;
    if (boot.config().cashRoundingEnabled()) {
        refunding.cashRounding = boot.cashRoundingDef();
    }
    refunding.cashOnly = boot.config().onlyRoundCashMethod();
    const Json* paid = JsonRead::member(order, "amount_paid");
    if (paid != nullptr && paid->is_number()) {
        // To the cent, as the server caps with it: a difference of binary noise would turn a rounding up into the
        // step below.
        const double step = boot.currency().rounding;
        const double refunded = JsonRead::number(order, "refunded_amount");
        refunding.paidLeft = std::max(0.0, floatRound(paid->get<double>() - refunded, step));
        // An order that does not tell its refunds' totals is read off by what they paid: after a cash refund
        // rounded, that is off by its rounding.
        const Json* totals = JsonRead::member(order, "refunded_total");
        const double taken = totals != nullptr && totals->is_number() ? totals->get<double>() : refunded;
        refunding.valueLeft = std::max(0.0, floatRound(JsonRead::number(order, "amount_total") - taken, step));
    }
    refunding.pricer = std::make_shared<RefundPricer>(boot);
    return refunding;
}

ReturnModel::ReturnModel(std::vector<Line> lines, std::vector<PaymentMethodInfo> methods, std::vector<Reward> rewards,
                         double currencyStep, Refunding refunding)
    : m_lines(std::move(lines)),
      m_rewards(std::move(rewards)),
      m_methods(std::move(methods)),
      m_currencyStep(currencyStep),
      m_refunding(std::move(refunding)) {
    if (!m_methods.empty()) {
        m_method = 0;
    }
}

const ReturnModel::Line* ReturnModel::find(int64_t lineId) const {
    const auto it = std::find_if(m_lines.begin(), m_lines.end(), [lineId](const Line& l) { return l.id == lineId; });
    return it == m_lines.end() ? nullptr : &*it;
}

double ReturnModel::quantity(int64_t lineId) const {
    const auto it = m_quantities.find(lineId);
    return it == m_quantities.end() ? 0.0 : it->second;
}

void ReturnModel::step(int64_t lineId, double delta) {
    if (const Line* line = find(lineId)) {
        m_quantities[lineId] = std::clamp(quantity(lineId) + delta, 0.0, line->max);
    }
}

void ReturnModel::returnAll() {
    for (const Line& line : m_lines) {
        m_quantities[line.id] = line.max;
    }
}

void ReturnModel::chooseMethod(size_t index) {
    if (index < m_methods.size()) {
        m_method = index;
    }
}

double ReturnModel::rewardQuantity(const Reward& reward) const {
    // A reward whose taxes match no line left is shared over every line.
    const bool anyInSet =
        std::any_of(m_lines.begin(), m_lines.end(), [&reward](const Line& l) { return l.taxKey == reward.taxKey; });
    double left = 0;
    double chosen = 0;
    bool whole = true;
    for (const Line& line : m_lines) {
        if (anyInSet && line.taxKey != reward.taxKey) {
            continue;
        }
        left += line.max * line.unitIncl;
        chosen += quantity(line.id) * line.unitIncl;
        whole = whole && quantity(line.id) >= line.max;
    }
    if (whole) {
        return reward.max;
    }
    return left > 0 ? reward.max * std::clamp(chosen / left, 0.0, 1.0) : 0.0;
}

double ReturnModel::rewardAmount(const Reward& reward, double qty) const {
    // All of the line at once: exactly what it took off the sale. A rate read back from the goods is only close
    // (a fixed tax among them skews it), and a whole return must give back exactly what was paid.
    if (reward.lineQty > 0 && qty >= reward.lineQty - 1e-9) {
        return floatRound(reward.lineIncl, m_currencyStep);
    }
    if (reward.priceUnit == 0) {
        return floatRound(qty * reward.unitIncl, m_currencyStep);
    }
    // Priced like the server prices the refunded part: rounded before taxes, then its taxes rounded.
    const double base = floatRound(reward.priceUnit * qty, m_currencyStep);
    return reward.taxIncluded ? base : base + floatRound(base * reward.taxRate, m_currencyStep);
}

bool ReturnModel::everything() const {
    return !m_lines.empty() &&
           std::all_of(m_lines.begin(), m_lines.end(), [this](const Line& l) { return quantity(l.id) >= l.max; });
}

std::vector<RefundPricer::Part> ReturnModel::chosenParts(bool withRewards) const {
    std::vector<RefundPricer::Part> parts;
    for (const Line& line : m_lines) {
        if (quantity(line.id) > 0) {
            parts.push_back(RefundPricer::Part{line.priceUnit, quantity(line.id), line.discount, line.taxIds});
        }
    }
    if (withRewards && !parts.empty()) {
        for (const Reward& reward : m_rewards) {
            const double qty = rewardQuantity(reward);
            if (qty > 0) {
                parts.push_back(RefundPricer::Part{reward.priceUnit, qty, 0, reward.taxIds});
            }
        }
    }
    return parts;
}

double ReturnModel::goodsValue() const {
    if (m_refunding.pricer) {
        return m_refunding.pricer->total(chosenParts(false));
    }
    double sum = 0;
    for (const Line& line : m_lines) {
        sum += quantity(line.id) * line.unitIncl;
    }
    return floatRound(sum, m_currencyStep);
}

double ReturnModel::rewardShare() const {
    if (m_refunding.pricer || (everything() && m_refunding.valueLeft)) {
        // What the rewards take off is what the refund comes to less its goods alone.
        return std::min(0.0, floatRound(value() - goodsValue(), m_currencyStep));
    }
    double sum = 0;
    for (const Reward& reward : m_rewards) {
        sum += rewardAmount(reward, rewardQuantity(reward));
    }
    return sum;
}

double ReturnModel::value() const {
    // The last of the order comes to what is left of its total, as the server refunds it: the parts priced one
    // refund at a time would not add up to it to the cent.
    if (everything() && m_refunding.valueLeft) {
        return std::max(0.0, floatRound(*m_refunding.valueLeft, m_currencyStep));
    }
    if (m_refunding.pricer) {
        return std::max(0.0, m_refunding.pricer->total(chosenParts(true)));
    }
    double sum = 0;
    for (const Line& line : m_lines) {
        sum += quantity(line.id) * line.unitIncl;
    }
    return std::max(0.0, floatRound(sum + rewardShare(), m_currencyStep));
}

double ReturnModel::total() const {
    const PaymentMethodInfo* chosen = method();
    const std::optional<CashRoundingDef>& cash = m_refunding.cashRounding;
    const bool rounds = cash && chosen != nullptr && (!m_refunding.cashOnly || chosen->isCash());
    const std::optional<double>& left = m_refunding.paidLeft;
    double amount = value();
    // A method that is not rounded pays the refund's own total, so its paper adds up.
    if (!rounds) {
        return amount;
    }
    // Everything left back in cash is what is left of what was paid, rounded: the coins the sale took come back.
    if (left && everything()) {
        amount = *left;
    }
    amount = floatRound(amount, cash->rounding, cash->roundingMethod);
    // Rounding up never gives back more than was paid: the step below then.
    if (left && amount > *left) {
        amount = floatRound(*left, cash->rounding, "DOWN");
    }
    return std::max(0.0, floatRound(amount, m_currencyStep));
}

double ReturnModel::rounding() const {
    return floatRound(total() - value(), m_currencyStep);
}

bool ReturnModel::canConfirm() const {
    return m_method.has_value() && !chosenLines().empty();
}

CorvelApi::RefundLines ReturnModel::chosenLines() const {
    CorvelApi::RefundLines chosen;
    for (const Line& line : m_lines) {
        if (quantity(line.id) > 0) {
            chosen.emplace_back(line.id, quantity(line.id));
        }
    }
    if (chosen.empty()) {
        return chosen;
    }
    for (const Reward& reward : m_rewards) {
        const double qty = rewardQuantity(reward);
        if (qty > 0) {
            chosen.emplace_back(reward.id, qty);
        }
    }
    return chosen;
}

}  // namespace corvel

/*
 * Computes the points a sale earns or takes back under a program, and the negative lines that its
 * rewards add. Earning and returning sum the matching lines for each rule. Rewards go through one
 * RewardComputation, in the order requested, because each one lowers the balance and uses up units
 * and value that the next one can no longer have. A reward that cannot be granted throws
 * LoyaltyException and ends the whole computation. Points are rounded to kPointStep, discounts to
 * the currency step and unit prices to the price step.
 */
#include "domain/loyalty/loyalty_rules.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string>

#include "core/float_round.h"
#include "domain/loyalty/loyalty_exception.h"

namespace corvel {

namespace {

constexpr double kPointStep = 0.01;

// The flag any is kept apart from the sums because a sold and a returned unit can bring qty to 0
// although lines matched.
struct Sums {
    bool any = false;
    double qty = 0;
    double included = 0;
    double excluded = 0;
};

Sums matching(const LoyaltyRuleDef& rule, const std::vector<LoyaltyBaseLine>& lines) {
    Sums sums;
    for (const LoyaltyBaseLine& line : lines) {
        if (rule.matches(line.productId)) {
            sums.any = true;
            sums.qty += line.qty;
            sums.included += line.totalIncluded;
            sums.excluded += line.totalExcluded;
        }
    }
    return sums;
}

// Read from its decimal text so that 2 digits give exactly the double 0.01 the rest of the system uses.
double priceStep(int priceDigits) {
    // No decimals means whole units, so the step is 1.
    if (priceDigits <= 0) {
        return 1;
    }
    const std::string text = "1e-" + std::to_string(priceDigits);
    double step = 1;
    // from_chars ignores the locale, so a decimal comma setting cannot change the result; 2 digits
    // are read from "1e-2".
    std::from_chars(text.data(), text.data() + text.size(), step);
    return step;
}

// The part of one cart line that a discount works on. base and incl are totals with taxes, while
// net is in the terms of the line's unit price after its discount, so net / incl turns an amount
// with taxes into a price.
struct Share {
    int index = 0;
    double base = 0;
    double net = 0;
    double incl = 0;
    double left = 0;  // of base, after earlier rewards
};

// The shares whose lines have one tax key, added up; indexes holds their cart lines.
struct Group {
    std::string taxKey;
    double base = 0;
    double net = 0;
    double incl = 0;
    double left = 0;
    std::vector<int> indexes;
};

// Gives cart line indexes in ascending order; an empty result makes applyDiscount refuse the
// reward.
std::vector<int> discountTargets(const LoyaltyRewardDef& reward, const std::vector<LoyaltyBaseLine>& lines) {
    std::vector<int> targets;
    if (reward.applicability == "specific") {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (reward.allDiscountProducts || reward.discountProductIds.count(lines[i].productId) > 0) {
                targets.push_back(static_cast<int>(i));
            }
        }
    } else if (reward.applicability == "cheapest") {
        int cheapest = -1;
        double cheapestUnit = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            const LoyaltyBaseLine& line = lines[i];
            // Returned and free lines cannot be the cheapest, and the check also keeps qty from
            // being a zero divisor, here and in applyDiscount.
            if (line.qty > 0 && line.totalIncluded > 0) {
                const double unit = line.totalIncluded / line.qty;
                // Units are compared, not lines: 3 units for 6.00 count as 2.00 and beat a single
                // one at 2.50. On a tie the earlier line stays.
                if (cheapest < 0 || unit < cheapestUnit) {
                    cheapest = static_cast<int>(i);
                    cheapestUnit = unit;
                }
            }
        }
        if (cheapest >= 0) {
            targets.push_back(cheapest);
        }
    } else {
        for (size_t i = 0; i < lines.size(); ++i) {
            targets.push_back(static_cast<int>(i));
        }
    }
    return targets;
}

// Groups stand in the order their tax key first appears, which decides which group is last and
// takes the rounding remainder.
std::vector<Group> groupByTaxKey(const std::vector<Share>& shares, const std::vector<LoyaltyBaseLine>& lines) {
    std::vector<Group> groups;
    for (const Share& share : shares) {
        const std::string& key = lines[static_cast<size_t>(share.index)].taxKey;
        auto found = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.taxKey == key; });
        if (found == groups.end()) {
            groups.push_back(Group{key, 0, 0, 0, 0, {}});
            // push_back may move the vector's storage, so the iterator has to be taken again.
            found = groups.end() - 1;
        }
        found->base += share.base;
        found->net += share.net;
        found->incl += share.incl;
        found->left += share.left;
        found->indexes.push_back(share.index);
    }
    return groups;
}

// Applies rewards one after another to the same cart. The balance, the units given and the value
// taken carry over from one apply to the next, so the order of calls changes the result. After a
// throw the state may be half updated and the object has to be dropped.
class RewardComputation {
public:
    RewardComputation(const std::vector<LoyaltyBaseLine>& lines, int priceDigits, double balance, double currencyStep,
                      const DiscountLineTotal& lineTotal)
        : m_lines(lines),
          m_priceStep(priceStep(priceDigits)),
          m_balance(balance),
          m_currencyStep(currencyStep),
          m_lineTotal(lineTotal) {}

    void apply(const LoyaltyRewardDef& reward, const std::string& key) {
        // Both sides are rounded first, so a balance of 9.996 counts as 10.00 and pays for a
        // reward of 10.
        const double shortfall = floatRound(m_balance, kPointStep) - floatRound(reward.requiredPoints, kPointStep);
        if (shortfall < 0 && !floatIsZero(shortfall, kPointStep)) {
            throw LoyaltyException("NOT_ENOUGH_POINTS");
        }
        const double cost = reward.isProductReward() ? applyProduct(reward, key) : applyDiscount(reward, key);
        m_spent += cost;
        // The next reward is judged on what remains: with 15 points, a second reward costing 10
        // finds 5 and is refused.
        m_balance -= cost;
    }

    // Moves the lines out, so it is to be called once, after the last apply.
    std::vector<RewardLineCalc> takeLines() { return std::move(m_result); }
    double spent() const { return floatRound(m_spent, kPointStep); }

private:
    // Gives free units from the first cart line, in cart order, that holds a reward product with
    // units not yet given. The units come from that one line: a line of 1 gives 1 even when the
    // reward allows 2.
    double applyProduct(const LoyaltyRewardDef& reward, const std::string& key) {
        for (size_t i = 0; i < m_lines.size(); ++i) {
            const LoyaltyBaseLine& line = m_lines[i];
            const bool rewardProduct = std::find(reward.rewardProductIds.begin(), reward.rewardProductIds.end(),
                                                 line.productId) != reward.rewardProductIds.end();
            // Units given by earlier rewards no longer count, so asking for the same reward twice
            // cannot free one unit twice. Returned lines, with a negative quantity, drop out here
            // too.
            const double freeUnits = line.qty - m_given[i];
            if (!rewardProduct || !(freeUnits > 0)) {
                continue;
            }
            const double units = std::min(freeUnits, reward.rewardProductQty);
            m_given[i] += units;
            // Clearing the wallet spends all that is left, even above the required points.
            const double cost = reward.clearWallet ? m_balance : reward.requiredPoints;
            // The customer gets back what the unit really cost: 10.00 with a 10 percent line
            // discount gives -9.00.
            double unitPrice = -floatRound(line.unitPrice * (1 - line.discount / 100), m_priceStep);
            // Earlier rewards may already have taken most of the line: the free units give back no more than is left.
            const double unitIncl = line.qty > 0 ? line.totalIncluded / line.qty : 0;
            const double value = units * unitIncl;
            const double available = left(i);
            if (!(available > 0)) {
                throw LoyaltyException("REWARD_NOT_APPLICABLE");
            }
            // The price shrinks in proportion: units worth 9.00 at -9.00 on a line with 3.00 left
            // are priced at -3.00.
            if (value > available) {
                unitPrice = -floatRound(-unitPrice * available / value, m_priceStep);
            }
            m_taken[i] += std::min(value, available);
            m_result.push_back(RewardLineCalc{reward, key, {static_cast<int>(i)}, units, unitPrice, cost});
            return cost;
        }
        throw LoyaltyException("REWARD_PRODUCT_MISSING");
    }

    // Works out the discount on the target lines, limits it to what is left of them, then splits
    // it by tax key into lines. Returns the points it costs.
    double applyDiscount(const LoyaltyRewardDef& reward, const std::string& key) {
        const bool cheapest = reward.applicability == "cheapest";
        std::vector<Share> shares;
        double total = 0;
        double leftTotal = 0;
        for (int index : discountTargets(reward, m_lines)) {
            const LoyaltyBaseLine& line = m_lines[static_cast<size_t>(index)];
            const double keep = 1 - line.discount / 100;
            // The cheapest mode discounts one unit, not the line: 3 units for 6.00 give a base of
            // 2.00.
            Share share =
                cheapest
                    ? Share{index, line.totalIncluded / line.qty, line.unitPrice * keep, line.totalIncluded / line.qty}
                    : Share{index, line.totalIncluded, line.unitPrice * line.qty * keep, line.totalIncluded};
            total += share.base;
            // A returned line has a negative base, which min keeps, so it lowers leftTotal as well
            // as total.
            share.left = std::min(share.base, left(static_cast<size_t>(index)));
            leftTotal += share.left;
            shares.push_back(share);
        }
        if (!(total > 0)) {
            throw LoyaltyException("REWARD_NOT_APPLICABLE");
        }

        double amount = 0;
        if (reward.discountMode == "percent") {
            amount = total * reward.discount / 100;
        } else if (reward.discountMode == "per_order") {
            amount = std::min(total, reward.discount);
        } else {
            // Each point is worth the discount: 30 points at 0.10 give 3.00, or 2.00 if the goods
            // come to only that.
            amount = std::min(m_balance * reward.discount, total);
        }
        if (reward.maxAmount > 0 && amount > reward.maxAmount) {
            amount = reward.maxAmount;
        }
        // Computed on the lines as they were, but never more than earlier rewards left of them: rewards never take
        // the sale below zero.
        amount = std::min(amount, leftTotal);
        amount = floatRound(amount, m_currencyStep);
        // Rounding may have gone up past the limit: 4.996 left becomes 5.00, which is then brought
        // down to 4.99.
        if (amount > leftTotal) {
            amount = floatRound(amount - m_currencyStep, m_currencyStep);
        }
        if (!(amount > 0)) {
            throw LoyaltyException("REWARD_NOT_APPLICABLE");
        }

        double cost = reward.requiredPoints;
        if (reward.clearWallet) {
            cost = m_balance;
        } else if (reward.discountMode != "percent" && reward.discountMode != "per_order") {
            // Only the points really used are charged: 2.00 at 0.10 costs 20 even if the balance
            // was 30. The divisor is not zero, since a zero discount gave an amount of 0 and was
            // refused above.
            cost = floatRound(amount / reward.discount, kPointStep);
        }

        // Each tax set gets its own line so the discount is taxed like the goods it reduces; the last group takes
        // what rounding left, so the parts always add up to the rounded discount.
        const std::vector<Group> groups = groupByTaxKey(shares, m_lines);
        double assigned = 0;
        double given = 0;  // what the lines emitted so far take, taxes included
        for (size_t k = 0; k < groups.size(); ++k) {
            const Group& group = groups[k];
            const bool last = k + 1 == groups.size();
            // Groups with 10.00 left each share a discount of 10.00 as 3.33, 3.33 and, for the
            // last, 10.00 - 6.66 = 3.34.
            double part = last ? amount - assigned : group.left * amount / leftTotal;
            part = floatRound(part, m_currencyStep);
            assigned += part;
            for (const Share& share : shares) {
                if (group.left > 0 &&
                    std::find(group.indexes.begin(), group.indexes.end(), share.index) != group.indexes.end()) {
                    // Books the part on the lines by what each had left, so later rewards see it
                    // through left(): 6.00 on lines with 40.00 and 20.00 left takes 4.00 and 2.00.
                    m_taken[static_cast<size_t>(share.index)] += part * share.left / group.left;
                }
            }
            if (group.incl > 0 && part > 0) {
                // A cent that an earlier group's price could not take is taken by the next one.
                const double target = m_lineTotal ? floatRound(assigned - given, m_currencyStep) : part;
                // Only the first group is handed the cost, so the lines of one reward do not count
                // its points again for each tax key.
                given += emitShare(reward, key, group, target, k == 0 ? cost : 0, last);
            }
        }
        return cost;
    }

    // Emits the lines of one group's share and gives what they take, taxes included.
    double emitShare(const LoyaltyRewardDef& reward, const std::string& key, const Group& group, double part,
                     double cost, bool last) {
        if (!m_lineTotal) {
            // Without a line total function the ratio of the group decides: a part of 6.00 on
            // goods of 50.00 net and 60.00 with taxes gives a price of -5.00.
            const double unitPrice = -floatRound(part * group.net / group.incl, m_priceStep);
            m_result.push_back(RewardLineCalc{reward, key, group.indexes, 1, unitPrice, cost});
            return part;
        }
        // A fixed amount per unit (an eco-tax) stays with the goods: only what moves with the price can be taken
        // off, so the share is converted by that part of the goods' total, not by all of it.
        const int first = group.indexes.front();
        // Asks what a line priced at minus the group's net would take. The first line can stand
        // for the group because all its lines have the same tax key.
        const double scaled = group.net > 0 ? -m_lineTotal(first, -group.net) : 0.0;
        if (!(scaled > 0)) {
            return 0;
        }
        // With taxes added to the price, not every cent is the total of one price: the last group takes the cent
        // that its price leaves with a second line.
        double rest = part;
        // A group that is not the last gets one line; what it leaves over is passed on through the
        // returned amount. If a first line takes 4.99 of 5.00, the last group tries a second one
        // for 0.01.
        for (int n = 0; n < (last ? 2 : 1) && !floatIsZero(rest, m_currencyStep) && rest > 0; ++n) {
            const double unitPrice = priceTaking(first, rest, rest * group.net / scaled);
            // No price takes anything without exceeding the rest, so a line would be worthless.
            if (!(unitPrice < 0)) {
                break;
            }
            m_result.push_back(RewardLineCalc{reward, key, group.indexes, 1, unitPrice, n == 0 ? cost : 0});
            // The line total is negative, so adding it reduces the rest.
            rest = floatRound(rest + m_lineTotal(first, unitPrice), m_currencyStep);
        }
        return floatRound(part - rest, m_currencyStep);
    }

    // The price, from the estimate on, whose line takes the most of the amount without taking more.
    double priceTaking(int line, double amount, double estimate) const {
        // Bounds each of the two walks below, so a line total that does not follow the price
        // cannot loop forever.
        constexpr int kMaxSteps = 100;
        const auto takes = [&](double price) { return -m_lineTotal(line, price); };
        const auto beyond = [&](double price) { return floatCompare(takes(price), amount, m_currencyStep) > 0; };
        double price = -floatRound(estimate, m_priceStep);
        // First moves the price towards zero while it takes too much, then away from zero while it
        // falls short and the next step still fits. If a line's total is its price plus 20
        // percent, rounded to cents, an amount of 0.03 ends at -0.02, which takes 0.02, because
        // -0.03 would take 0.04.
        for (int i = 0; i < kMaxSteps && price < 0 && beyond(price); ++i) {
            price = floatRound(price + m_priceStep, m_priceStep);
        }
        for (int i = 0;
             i < kMaxSteps && floatCompare(takes(price), amount, m_currencyStep) < 0 && !beyond(price - m_priceStep);
             ++i) {
            price = floatRound(price - m_priceStep, m_priceStep);
        }
        return price;
    }

    // What earlier rewards left of a line's total with taxes.
    double left(size_t index) const {
        const auto taken = m_taken.find(index);
        const double rest = m_lines[index].totalIncluded - (taken == m_taken.end() ? 0.0 : taken->second);
        // Never negative, so a returned line has nothing left to take.
        return rest > 0 ? rest : 0.0;
    }

    // This and m_lineTotal are references; the caller's objects must outlive the computation.
    const std::vector<LoyaltyBaseLine>& m_lines;
    double m_priceStep;
    double m_balance;
    double m_currencyStep;
    const DiscountLineTotal& m_lineTotal;
    double m_spent = 0;
    // Units given free, by cart line index; m_taken holds the value taken, with taxes, by the same
    // index.
    std::map<size_t, double> m_given;
    std::map<size_t, double> m_taken;
    std::vector<RewardLineCalc> m_result;
};

}  // namespace

// Each rule is tested by itself and the points of those that pass add up. A mode other than the
// three below earns nothing.
double loyaltyEarned(const LoyaltyProgramDef& program, const std::vector<LoyaltyBaseLine>& lines, double currencyStep) {
    double points = 0;
    for (const LoyaltyRuleDef& rule : program.rules) {
        const Sums sums = matching(rule, lines);
        // Even a minimum of 0 excludes a rule whose returned units outnumber the sold ones, since
        // the quantity is then negative.
        if (!sums.any || sums.qty < rule.minimumQty) {
            continue;
        }
        if (rule.minimumAmount != 0) {
            const double compared = rule.taxMode == "incl" ? sums.included : sums.excluded;
            // Compared after rounding, so 49.996 meets a minimum of 50.00 when the step is 0.01.
            const double difference = floatRound(compared, currencyStep) - floatRound(rule.minimumAmount, currencyStep);
            if (difference < 0 && !floatIsZero(difference, currencyStep)) {
                continue;
            }
        }
        if (rule.mode == "order") {
            points += rule.amount;
        } else if (rule.mode == "money") {
            // Money points count the total with taxes, whatever taxMode says; that mode only
            // affects the minimum.
            points += floatRound(rule.amount * sums.included, kPointStep);
        } else if (rule.mode == "unit") {
            points += rule.amount * sums.qty;
        }
    }
    return floatRound(points, kPointStep);
}

// Follows the earning rules without their minimums, and the result has the sign of the lines'
// totals and quantities. Rules that pay per order are left out, as their points do not depend on
// the goods.
double loyaltyReturned(const LoyaltyProgramDef& program, const std::vector<LoyaltyBaseLine>& lines) {
    double points = 0;
    for (const LoyaltyRuleDef& rule : program.rules) {
        if (rule.mode == "order") {
            continue;
        }
        const Sums sums = matching(rule, lines);
        if (!sums.any) {
            continue;
        }
        if (rule.mode == "money") {
            points += floatRound(rule.amount * sums.included, kPointStep);
        } else if (rule.mode == "unit") {
            points += rule.amount * sums.qty;
        }
    }
    return floatRound(points, kPointStep);
}

// Grants all the requests or none: the first refusal throws and the lines made so far are lost.
std::pair<std::vector<RewardLineCalc>, double> loyaltyRewardLines(const LoyaltyProgramDef& program,
                                                                  const std::vector<LoyaltyBaseLine>& lines,
                                                                  const std::vector<LoyaltyRewardRequest>& requests,
                                                                  int priceDigits, double balance, double currencyStep,
                                                                  const DiscountLineTotal& discountLineTotal) {
    RewardComputation computation(lines, priceDigits, balance, currencyStep, discountLineTotal);
    for (size_t n = 0; n < requests.size(); ++n) {
        const LoyaltyRewardDef* reward = program.reward(requests[n].rewardId);
        if (!reward) {
            throw LoyaltyException("REWARD_UNAVAILABLE");
        }
        // The position keeps two uses of one reward apart: reward 7 asked for first and second
        // gives "R7-1" and "R7-2".
        computation.apply(*reward, "R" + std::to_string(reward->id) + "-" + std::to_string(n + 1));
    }
    return {computation.takeLines(), computation.spent()};
}

bool loyaltyRewardGives(const LoyaltyProgramDef& program, const std::vector<LoyaltyBaseLine>& lines,
                        const std::vector<LoyaltyRewardRequest>& requests, int64_t rewardId, int priceDigits,
                        double currencyStep) {
    std::vector<LoyaltyRewardRequest> with = requests;
    // Put last, the reward is tried on what the earlier requests leave of the lines.
    with.push_back(LoyaltyRewardRequest{rewardId});
    // A balance no reward can exhaust: only what the lines have left decides.
    constexpr double kAnyBalance = 1e12;
    try {
        loyaltyRewardLines(program, lines, with, priceDigits, kAnyBalance, currencyStep);
        return true;
    } catch (const LoyaltyException& refused) {
        // Only this code means that nothing is given; a refusal for another reason, such as
        // "REWARD_PRODUCT_MISSING", still answers true. An earlier request refused with this code
        // also gives false.
        return refused.code() != "REWARD_NOT_APPLICABLE";
    }
}

}  // namespace corvel

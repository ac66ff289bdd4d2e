#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "domain/loyalty/loyalty_base_line.h"
#include "domain/loyalty/loyalty_program_def.h"
#include "domain/loyalty/loyalty_reward_request.h"
#include "domain/loyalty/reward_line_calc.h"

namespace corvel {

// The points a sale earns, rounded to 0.01. currencyStep is the currency's rounding step.
double loyaltyEarned(const LoyaltyProgramDef& program, const std::vector<LoyaltyBaseLine>& lines, double currencyStep);

// The points taken back for returned lines, given with their quantities and totals made positive; rounded to 0.01.
double loyaltyReturned(const LoyaltyProgramDef& program, const std::vector<LoyaltyBaseLine>& lines);

// What one discount line of quantity 1 at the given unit price comes to, taxes included, rounded to the currency,
// when it covers the base line of the given index and is taxed as the order taxes it (a negative amount).
using DiscountLineTotal = std::function<double(int line, double unitPrice)>;

// The reward lines of the requests, in request order, and the points they spend (rounded to 0.01). Every request
// draws on the balance left by the ones before it. Throws LoyaltyException when any request cannot be granted;
// no partial result is given. With discountLineTotal, each share of a discount is priced so that its lines take
// exactly that share, taxes included (a second line takes a cent that no single price reaches); without it, a
// line's price is the share converted by the ratio of the lines' price to their total.
std::pair<std::vector<RewardLineCalc>, double> loyaltyRewardLines(const LoyaltyProgramDef& program,
                                                                  const std::vector<LoyaltyBaseLine>& lines,
                                                                  const std::vector<LoyaltyRewardRequest>& requests,
                                                                  int priceDigits, double balance, double currencyStep,
                                                                  const DiscountLineTotal& discountLineTotal = {});

// Whether the reward, requested after the given ones, would still take something off: false when earlier rewards
// left nothing of what it applies to. Points are not considered.
bool loyaltyRewardGives(const LoyaltyProgramDef& program, const std::vector<LoyaltyBaseLine>& lines,
                        const std::vector<LoyaltyRewardRequest>& requests, int64_t rewardId, int priceDigits,
                        double currencyStep);

}  // namespace corvel

#pragma once

#include <QString>
#include <string>

#include "domain/loyalty/loyalty_reward_def.h"
#include "domain/pos/loyalty_summary.h"

class QObject;

namespace corvel {

// What the loyalty strip, the rewards dialog and the reward line tiles show, without widgets.
class LoyaltyView {
public:
    // A reward costing up to this much more than the points available is still offered (rounding of points).
    static constexpr double kPointsSlack = 0.001;

    // Points rounded to the hundredth (halves away from zero) and written as a quantity of that language.
    static QString fmtPoints(const QString& language, double value);
    // The card's points minus what the rewards already requested spend; 0 when the balance is unknown.
    static double availablePoints(const LoyaltySummary& summary);
    static bool affordable(const LoyaltyRewardDef& reward, double available);
    // Affordable and still taking something off the sale.
    static bool offered(const LoyaltySummary& summary, const LoyaltyRewardDef& reward);
    // The strip's rewards button: a known balance, no points taken back for returned lines, and a reward in reach.
    static bool rewardsButtonEnabled(const LoyaltySummary& summary);
    // The strip's line in context's language.
    static QString stripText(const QObject* context, const LoyaltySummary& summary);
    // The index in the cart's reward requests of a reward line's key "R<reward>-<position>"; -1 when unreadable.
    static int requestIndex(const std::string& lineKey);
    // The digit key's position (1 to 9) of the reward at index; none from the tenth on.
    static QString badge(int index);
};

}  // namespace corvel

/*
 * Turns a loyalty summary into the texts and yes-or-no answers the widgets show. The reward checks
 * build on one another: availablePoints() feeds affordable(), offered() adds the spent-out test,
 * and rewardsButtonEnabled() looks for one offered reward. The functions keep no state, so each
 * answer depends on its arguments alone.
 */
#include "ui/screens/pos/loyalty_view.h"

#include <cmath>

#include "core/fmt.h"
#include "l10n/s.h"
#include "l10n/tr_context.h"

namespace corvel {

QString LoyaltyView::fmtPoints(const QString& language, double value) {
    // The nudge keeps 12.345 stored as 12.34499… on the rounding side a cashier expects.
    const double scaled = value * 100;
    // The nudge grows with the value and takes its sign, so both sides of zero round alike: 1.005
    // scales to just under 100.5, is pushed over it and gives 1.01, and -1.005 gives -1.01.
    const double rounded = std::round(scaled + std::copysign(1e-9 * std::max(1.0, std::abs(scaled)), scaled)) / 100;
    return Fmt::qty(rounded, language);
}

double LoyaltyView::availablePoints(const LoyaltySummary& summary) {
    // Points this sale earns are not counted: a balance of 120 with 50 spent leaves 70, even if
    // the sale earns 10.
    return summary.balance.value_or(0) - summary.spent;
}

bool LoyaltyView::affordable(const LoyaltyRewardDef& reward, double available) {
    return reward.requiredPoints <= available + kPointsSlack;
}

bool LoyaltyView::offered(const LoyaltySummary& summary, const LoyaltyRewardDef& reward) {
    return affordable(reward, availablePoints(summary)) && summary.spentOut.count(reward.id) == 0;
}

bool LoyaltyView::rewardsButtonEnabled(const LoyaltySummary& summary) {
    // An unknown balance has to stop here: availablePoints() would count it as 0, and a reward
    // that costs nothing would pass.
    if (!summary.balance || summary.returned != 0) {
        return false;
    }
    for (const LoyaltyRewardDef& reward : summary.program.rewards) {
        if (offered(summary, reward)) {
            return true;
        }
    }
    return false;
}

QString LoyaltyView::stripText(const QObject* context, const LoyaltySummary& summary) {
    // Every figure and the program's unit are isolated: in the Arabic interface a text that began with the earned
    // points or a Latin unit would otherwise be laid out left to right, the earned points reading as the balance.
    const QString language = S::of(context).languageCode();
    const auto points = [&language](double value) { return Fmt::isolated(fmtPoints(language, value)); };
    const QString unit = Fmt::isolated(QString::fromStdString(summary.program.pointName));
    const QString earned = points(summary.earned);
    if (!summary.balance) {
        return TrContext::tr(context, QStringLiteral("loyalty.strip_unknown"),
                             {{QStringLiteral("earned"), earned}, {QStringLiteral("unit"), unit}});
    }
    // The text shows spent and returned as one sum, so its figures add up: 120 less 50 spent and 5
    // returned, plus 10 earned, reads 55 spent and 75 after.
    const double after = *summary.balance - summary.spent - summary.returned + summary.earned;
    return TrContext::tr(context, QStringLiteral("loyalty.strip"),
                         {{QStringLiteral("balance"), points(*summary.balance)},
                          {QStringLiteral("after"), points(after)},
                          {QStringLiteral("unit"), unit},
                          {QStringLiteral("earned"), earned},
                          {QStringLiteral("spent"), points(summary.spent + summary.returned)}});
}

int LoyaltyView::requestIndex(const std::string& lineKey) {
    // The position follows the last dash and counts from 1: "R5-2" gives 1. Without a dash, or
    // with no number after it, ok stays false and the result is -1.
    const size_t dash = lineKey.rfind('-');
    bool ok = false;
    const int position = dash == std::string::npos ? 0 : QString::fromStdString(lineKey.substr(dash + 1)).toInt(&ok);
    return (ok ? position : 0) - 1;
}

QString LoyaltyView::badge(int index) {
    return index >= 0 && index < 9 ? QString::number(index + 1) : QString();
}

}  // namespace corvel

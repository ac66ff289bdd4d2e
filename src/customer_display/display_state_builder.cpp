/*
 * Turns the computed totals of a cart, and the last finished sale, into what the customer display
 * shows. thankedSale() filters the last sale and hands it to finishedSale(); its result can then
 * go into build(), which only stores it next to the cart's lines. amountsWithTaxes() gives the
 * withTaxes choice that build() takes.
 */
#include "customer_display/display_state_builder.h"

namespace corvel {

// Untaxed amounts need both conditions: only (true, false) gives false.
bool DisplayStateBuilder::amountsWithTaxes(bool showTaxesSetting, bool taxIncludedDisplay) {
    return !showTaxesSetting || taxIncludedDisplay;
}

DisplaySale DisplayStateBuilder::finishedSale(const LastSale& sale) {
    // The display thanks the customer once per reference; the card's reference changes when the server confirms a
    // sale kept on the till, minutes later, so the display is given the sale's journal row instead.
    const QString identity = sale.uuid.isEmpty() ? sale.reference : sale.uuid;
    return DisplaySale{identity, sale.figures.total, sale.figures.change, sale.figures.rounding};
}

// Null stands for no last sale and is accepted.
std::optional<DisplaySale> DisplayStateBuilder::thankedSale(const LastSale* sale) {
    if (sale == nullptr || sale->paymentNotRecorded) {
        return std::nullopt;
    }
    return finishedSale(*sale);
}

DisplayState DisplayStateBuilder::build(const CartTotals& totals, const std::optional<Partner>& customer,
                                        bool withTaxes, std::optional<DisplaySale> lastSale) {
    DisplayState state;
    state.active = true;
    state.lines.reserve(totals.lines.size() + totals.rewardLines.size());
    for (const ComputedLine& computed : totals.lines) {
        DisplayLine line;
        line.name = computed.line.displayName();
        line.qty = computed.line.qty;
        line.total = withTaxes ? computed.totalIncluded : computed.totalExcluded;
        // Derived from the line total, so it follows withTaxes: 30 for 3 gives 10, and a return of
        // -10 for -2 gives 5. A zero quantity gives 0 instead of a division by zero.
        line.unit = line.qty == 0 ? 0 : line.total / line.qty;
        line.discount = computed.line.discount;
        state.lines.push_back(std::move(line));
    }
    for (const ComputedRewardLine& reward : totals.rewardLines) {
        DisplayLine line;
        line.name = QString::fromStdString(reward.reward.reward.description);
        // A reward is one unit, so its unit price equals its total and it adds 1 to itemCount().
        line.qty = 1;
        line.total = withTaxes ? reward.totalIncluded : reward.totalExcluded;
        line.unit = line.total;
        state.lines.push_back(std::move(line));
    }
    // withTaxes applies to the lines only; these two figures are taken as computed.
    state.total = totals.total;
    state.discount = totals.discountTotal;
    state.customer = customer ? customer->name() : QString();
    state.sale = std::move(lastSale);
    return state;
}

}  // namespace corvel

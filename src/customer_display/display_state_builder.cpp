#include "customer_display/display_state_builder.h"

#include "data/models/pos_bootstrap.h"

namespace corvel {

bool DisplayStateBuilder::amountsWithTaxes(bool showTaxesSetting, bool taxIncludedDisplay) {
    return !showTaxesSetting || taxIncludedDisplay;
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
        line.unit = line.qty == 0 ? 0 : line.total / line.qty;
        line.discount = computed.line.discount;
        state.lines.push_back(std::move(line));
    }
    for (const ComputedRewardLine& reward : totals.rewardLines) {
        DisplayLine line;
        line.name = QString::fromStdString(reward.reward.reward.description);
        line.qty = 1;
        line.total = withTaxes ? reward.totalIncluded : reward.totalExcluded;
        line.unit = line.total;
        state.lines.push_back(std::move(line));
    }
    state.total = totals.total;
    state.discount = totals.discountTotal;
    state.customer = customer ? customer->name() : QString();
    state.sale = std::move(lastSale);
    return state;
}

DisplayConfig DisplayStateBuilder::withBootstrap(DisplayConfig config, const PosBootstrap* bootstrap) {
    if (!bootstrap) {
        config.companyName.clear();
        config.logo.reset();
        config.currencySymbol.clear();
        config.currencyBefore = false;
        config.decimals = 2;
        return config;
    }
    config.companyName = bootstrap->company().name();
    config.logo = bootstrap->company().logoBase64();
    config.currencySymbol = bootstrap->currency().symbol;
    config.currencyBefore = bootstrap->currency().position == QLatin1String("before");
    config.decimals = bootstrap->currency().decimalPlaces;
    return config;
}

}  // namespace corvel

#include <gtest/gtest.h>

#include <QFile>

#include "customer_display/display_state_builder.h"
#include "data/models/pos_bootstrap.h"

namespace corvel {
namespace {

ComputedLine computed(const char* productName, double qty, double excluded, double included,
                      CartLineOptions options = {}) {
    ComputedLine line{
        CartLine(Product(Json{{"id", 1}, {"display_name", productName}}), qty, std::move(options)), 0, {}, 0, 0};
    line.totalExcluded = excluded;
    line.totalIncluded = included;
    return line;
}

TEST(DisplayStateBuilder, LinesRewardsCustomerAndLastSale) {
    CartTotals totals;
    CartLineOptions blankName;
    blankName.customName = QStringLiteral("   ");
    CartLineOptions renamed;
    renamed.customName = QStringLiteral("  Gâteau maison ");
    renamed.discount = 12.5;
    totals.lines = {computed("Café", 2, 3, 3.6, blankName), computed("Cake", 1, 10, 12, renamed),
                    computed("Eau", 0, 0, 0)};
    ComputedRewardLine reward;
    reward.reward.reward.description = "10 % sur la commande";
    reward.totalExcluded = -1.3;
    reward.totalIncluded = -1.56;
    totals.rewardLines = {reward};
    totals.total = 14.04;
    totals.discountTotal = 3.06;
    const Partner customer(Json{{"id", 7}, {"name", "Martin"}, {"display_name", "Léa Martin"}});
    const DisplaySale last{QStringLiteral("Shop/0007"), 20, 5};

    const DisplayState withTaxes = DisplayStateBuilder::build(totals, customer, true, last);
    EXPECT_TRUE(withTaxes.active);
    ASSERT_EQ(withTaxes.lines.size(), 4u);
    EXPECT_EQ(withTaxes.lines[0], (DisplayLine{QStringLiteral("Café"), 2, 1.8, 3.6, 0}));
    EXPECT_EQ(withTaxes.lines[1], (DisplayLine{QStringLiteral("Gâteau maison"), 1, 12, 12, 12.5}));
    EXPECT_EQ(withTaxes.lines[2], (DisplayLine{QStringLiteral("Eau"), 0, 0, 0, 0}));
    EXPECT_EQ(withTaxes.lines[3], (DisplayLine{QStringLiteral("10 % sur la commande"), 1, -1.56, -1.56, 0}));
    EXPECT_EQ(withTaxes.total, 14.04);
    EXPECT_EQ(withTaxes.discount, 3.06);
    EXPECT_EQ(withTaxes.customer, QStringLiteral("Léa Martin"));
    EXPECT_EQ(withTaxes.sale, last);

    // Untaxed lines; the total stays the totals' total.
    const DisplayState untaxed = DisplayStateBuilder::build(totals, std::nullopt, false, std::nullopt);
    EXPECT_EQ(untaxed.lines[0].total, 3);
    EXPECT_EQ(untaxed.lines[0].unit, 1.5);
    EXPECT_EQ(untaxed.lines[3].unit, -1.3);
    EXPECT_EQ(untaxed.total, 14.04);
    EXPECT_EQ(untaxed.customer, QString());
    EXPECT_FALSE(untaxed.sale);

    EXPECT_TRUE(DisplayStateBuilder::amountsWithTaxes(false, false));
    EXPECT_TRUE(DisplayStateBuilder::amountsWithTaxes(true, true));
    EXPECT_FALSE(DisplayStateBuilder::amountsWithTaxes(true, false));
}

TEST(DisplayStateBuilder, ConfigTakesCompanyAndCurrencyFromTheBootstrap) {
    DisplayConfig settings;
    settings.welcome = QStringLiteral("Bonjour");
    settings.companyName = QStringLiteral("stale");
    settings.decimals = 4;
    const DisplayConfig none = DisplayStateBuilder::withBootstrap(settings, nullptr);
    EXPECT_EQ(none.companyName, QString());
    EXPECT_FALSE(none.logo);
    EXPECT_EQ(none.currencySymbol, QString());
    EXPECT_FALSE(none.currencyBefore);
    EXPECT_EQ(none.decimals, 2);
    EXPECT_EQ(none.welcome, QStringLiteral("Bonjour"));

    QFile file(QStringLiteral(CORVEL_TEST_DATA_DIR "/records/fixtures/bootstrap_full.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const PosBootstrap bootstrap(Json::parse(file.readAll().toStdString()));
    const DisplayConfig with = DisplayStateBuilder::withBootstrap(settings, &bootstrap);
    EXPECT_EQ(with.companyName, bootstrap.company().name());
    EXPECT_EQ(with.logo, bootstrap.company().logoBase64());
    EXPECT_EQ(with.currencySymbol, bootstrap.currency().symbol);
    EXPECT_EQ(with.currencyBefore, bootstrap.currency().position == QLatin1String("before"));
    EXPECT_EQ(with.decimals, bootstrap.currency().decimalPlaces);
    EXPECT_FALSE(with.companyName.isEmpty());
    EXPECT_TRUE(with.logo);
}

}  // namespace
}  // namespace corvel

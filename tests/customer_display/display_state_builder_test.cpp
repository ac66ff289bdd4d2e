/*
 * Checks how the till's own data becomes what the customer display is sent. A computed cart, its
 * reward lines, the customer and the last sale are merged into one DisplayState; the last sale
 * first goes through thankedSale(), which decides whether it is shown at all. Settings, together
 * with the bootstrap data when there is any, become a DisplayConfig. A separate comparison of old
 * and new settings decides whether the display has to restart.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "customer_display/display_config_builder.h"
#include "customer_display/display_state_builder.h"
#include "data/models/pos_bootstrap.h"
#include "state/app_settings.h"

namespace corvel {
namespace {

// Sets both totals by hand, so a test can give taxed and untaxed amounts that no tax rule has to
// produce. The product has no price: the unit prices checked later can come only from these totals
// and the quantity.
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
    // A custom name made of spaces counts as none, and the line falls back to the product's name.
    // The other custom name is shown with its outer spaces removed.
    blankName.customName = QStringLiteral("   ");
    CartLineOptions renamed;
    renamed.customName = QStringLiteral("  Gâteau maison ");
    renamed.discount = 12.5;
    totals.lines = {computed("Café", 2, 3, 3.6, blankName), computed("Cake", 1, 10, 12, renamed),
                    computed("Eau", 0, 0, 0)};
    // A reward has one amount and no quantity of its own. It becomes a row after the cart's lines,
    // with quantity 1 and its negative amount as both unit price and total.
    ComputedRewardLine reward;
    reward.reward.reward.description = "10 % sur la commande";
    reward.totalExcluded = -1.3;
    reward.totalIncluded = -1.56;
    totals.rewardLines = {reward};
    totals.total = 14.04;
    totals.discountTotal = 3.06;
    // The two names differ on purpose: the display shows "display_name", not "name".
    const Partner customer(Json{{"id", 7}, {"name", "Martin"}, {"display_name", "Léa Martin"}});
    const DisplaySale last{QStringLiteral("Shop/0007"), 20, 5};

    const DisplayState withTaxes = DisplayStateBuilder::build(totals, customer, true, last);
    EXPECT_TRUE(withTaxes.active);
    ASSERT_EQ(withTaxes.lines.size(), 4u);
    // The unit price is the line's total divided by its quantity, 3.6 / 2 = 1.8, so it already
    // includes the discount and follows the choice of taxed or untaxed amounts.
    EXPECT_EQ(withTaxes.lines[0], (DisplayLine{QStringLiteral("Café"), 2, 1.8, 3.6, 0}));
    EXPECT_EQ(withTaxes.lines[1], (DisplayLine{QStringLiteral("Gâteau maison"), 1, 12, 12, 12.5}));
    // With a quantity of zero there is nothing to divide by, and the unit price must come out as 0
    // rather than as NaN, which would not compare equal.
    EXPECT_EQ(withTaxes.lines[2], (DisplayLine{QStringLiteral("Eau"), 0, 0, 0, 0}));
    EXPECT_EQ(withTaxes.lines[3], (DisplayLine{QStringLiteral("10 % sur la commande"), 1, -1.56, -1.56, 0}));
    EXPECT_EQ(withTaxes.total, 14.04);
    EXPECT_EQ(withTaxes.discount, 3.06);
    EXPECT_EQ(withTaxes.customer, QStringLiteral("Léa Martin"));
    EXPECT_EQ(withTaxes.sale, last);

    // Untaxed lines; the total stays the totals' total.
    const DisplayState untaxed = DisplayStateBuilder::build(totals, std::nullopt, false, std::nullopt);
    // Without taxes the first line shows 3 and 3 / 2 = 1.5. The lines then add up to 3 + 10 + 0 -
    // 1.3 = 11.7, while the total is still 14.04.
    EXPECT_EQ(untaxed.lines[0].total, 3);
    EXPECT_EQ(untaxed.lines[0].unit, 1.5);
    EXPECT_EQ(untaxed.lines[3].unit, -1.3);
    EXPECT_EQ(untaxed.total, 14.04);
    EXPECT_EQ(untaxed.customer, QString());
    EXPECT_FALSE(untaxed.sale);

    // With the first flag false the amounts include taxes even though the second is false; once
    // the first is true, the second decides.
    EXPECT_TRUE(DisplayStateBuilder::amountsWithTaxes(false, false));
    EXPECT_TRUE(DisplayStateBuilder::amountsWithTaxes(true, true));
    EXPECT_FALSE(DisplayStateBuilder::amountsWithTaxes(true, false));
}

TEST(DisplayStateBuilder, FinishedSaleShowsWhatTheCustomerSettled) {
    // 149.36 rounded to 149.35 in cash, paid with 500: the panel shows the total, the rounding and the tendered
    // amount, which agree with the change of 350.65 like on the receipt screen.
    CurrencyInfo currency;
    LastSale cash{SaleState::confirmed, QStringLiteral("Order 1"), SaleFigures::of(currency, 149.36, 500, 350.65),
                  std::nullopt};
    const DisplaySale shown = DisplayStateBuilder::finishedSale(cash);
    EXPECT_EQ(shown.reference, QStringLiteral("Order 1"));
    EXPECT_NEAR(shown.total, 149.36, 1e-9);
    // The rounding is what was kept minus the total: 500 - 350.65 = 149.35, and 149.35 - 149.36 =
    // -0.01. Added back together, 149.36 - 0.01 + 350.65 gives the 500 of paid(). Such sums are
    // not exact in binary, hence the tolerance.
    EXPECT_NEAR(shown.rounding, -0.01, 1e-9);
    EXPECT_NEAR(shown.paid(), 500.0, 1e-9);
    EXPECT_NEAR(shown.change, 350.65, 1e-9);
    // Exact equality holds here: writing the sale as JSON and reading it back must not change a
    // digit, or the same sale would look like another one.
    EXPECT_EQ(DisplaySale::fromJson(shown.toJson()), shown);

    // Paid exactly without rounding: nothing between the total and what was paid.
    const LastSale bare{SaleState::pendingOffline, QStringLiteral("Order 2"), SaleFigures::of(currency, 20.0, 20.0, 0),
                        std::nullopt};
    EXPECT_EQ(DisplayStateBuilder::finishedSale(bare), (DisplaySale{QStringLiteral("Order 2"), 20.0, 0, 0}));

    // A journaled sale is known by its row: the server's reference arriving later is not a new sale to thank for.
    LastSale kept = bare;
    // Between these two values the state and the reference change while the uuid stays. The
    // results must still be equal, so once there is a uuid, neither of the two may make a
    // difference to the DisplaySale. A sale without a uuid, like the one above, is known by its
    // reference.
    kept.uuid = QStringLiteral("3f2a");
    LastSale confirmed = kept;
    confirmed.state = SaleState::confirmed;
    confirmed.reference = QStringLiteral("Caisse 1/00002");
    EXPECT_EQ(DisplayStateBuilder::finishedSale(confirmed), DisplayStateBuilder::finishedSale(kept));
}

// The display thanks the customer for a finished sale, but not for one whose payment the server has in no record
// (it held the order, paid, before this sale reached it): that money is to be given back.
TEST(DisplayStateBuilder, NoThanksForAPaymentToGiveBack) {
    CurrencyInfo currency;
    LastSale sale{SaleState::confirmed, QStringLiteral("Shop/0007"), SaleFigures::of(currency, 30.0, 50.0, 20.0),
                  std::nullopt};
    sale.uuid = QStringLiteral("9c1d");
    EXPECT_EQ(DisplayStateBuilder::thankedSale(&sale), DisplayStateBuilder::finishedSale(sale));
    // The copy differs from the thanked sale in this one flag, so the flag alone takes the thanks
    // away. A null pointer, meaning no last sale, has the same result.
    LastSale giveBack = sale;
    giveBack.paymentNotRecorded = true;
    EXPECT_FALSE(DisplayStateBuilder::thankedSale(&giveBack));
    EXPECT_FALSE(DisplayStateBuilder::thankedSale(nullptr));
    // Follows the empty result through build() to the state itself, because the state is what
    // reaches the display.
    const DisplayState state =
        DisplayStateBuilder::build(CartTotals(), std::nullopt, true, DisplayStateBuilder::thankedSale(&giveBack));
    EXPECT_FALSE(state.sale) << "the display would thank the customer";
}

TEST(DisplayConfigBuilder, SettingsAndBootstrapMakeTheConfig) {
    const AppSettings settings = AppSettings::fromJson(Json::parse(R"({"language":"ar","primary_color":4280391411,
        "customer_welcome":"Bonjour","ads_enabled":false,"ads_interval_seconds":20,"ads_during_sale":false,
        "customer_thanks_seconds":5,"font_family":"file:Amiri","customer_display":true,"customer_monitor":"HDMI-2",
        "pos_monitor":"eDP-1"})"));
    // Passes no bootstrap: the company, logo and currency fields then keep the defaults of
    // DisplayConfig. The advertising folder is not a setting; it is the data folder with "/ads"
    // added.
    const DisplayConfig none = DisplayConfigBuilder::build(settings, nullptr, QStringLiteral("/data/corvel"));
    DisplayConfig expected;
    expected.lang = QStringLiteral("ar");
    expected.primaryColor = 4280391411u;
    expected.welcome = QStringLiteral("Bonjour");
    expected.adsEnabled = false;
    expected.adsDir = QStringLiteral("/data/corvel/ads");
    expected.adsInterval = 20;
    expected.adsDuringSale = false;
    expected.thanksSeconds = 5;
    expected.fontFamily = QStringLiteral("file:Amiri");
    expected.dataDir = QStringLiteral("/data/corvel");
    EXPECT_EQ(none, expected);  // without bootstrap: no company, no logo, no symbol, two decimals

    // The folder macro is joined to the path by the compiler, so the build has to define it as a
    // string literal.
    QFile file(QStringLiteral(CORVEL_TEST_DATA_DIR "/records/fixtures/bootstrap_full.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const PosBootstrap bootstrap(Json::parse(file.readAll().toStdString()));
    const DisplayConfig with = DisplayConfigBuilder::build(settings, &bootstrap, QStringLiteral("/data/corvel"));
    EXPECT_EQ(with.companyName, bootstrap.company().name());
    EXPECT_FALSE(with.companyName.isEmpty());
    EXPECT_EQ(with.logo, QStringLiteral("iVBORw0KGgo="));
    EXPECT_EQ(with.currencySymbol, QStringLiteral("DH"));
    EXPECT_FALSE(with.currencyBefore);
    EXPECT_EQ(with.decimals, 2);
    // The bootstrap adds to the settings and does not replace them: the welcome text is still the
    // one from the settings.
    EXPECT_EQ(with.welcome, QStringLiteral("Bonjour"));

    EXPECT_EQ(DisplayConfigBuilder::linkSettingsOf(settings),
              (DisplayLinkSettings{true, QStringLiteral("HDMI-2"), QStringLiteral("eDP-1")}));
    // Differs from the first settings in the welcome text and the colour, among others, but not in
    // the switch or the two monitors. Those three link settings decide about a restart, so this
    // change needs none, while another customer monitor does.
    const AppSettings otherWelcome = AppSettings::fromJson(Json::parse(R"({"customer_display":true,
        "customer_monitor":"HDMI-2","pos_monitor":"eDP-1","customer_welcome":"Salut","primary_color":1})"));
    const AppSettings otherMonitor = AppSettings::fromJson(Json::parse(R"({"customer_display":true,
        "customer_monitor":"HDMI-3","pos_monitor":"eDP-1"})"));
    // No earlier settings count as a change, so the first call asks for a start.
    EXPECT_TRUE(DisplayConfigBuilder::restartsDisplay(nullptr, settings));
    EXPECT_FALSE(DisplayConfigBuilder::restartsDisplay(&settings, otherWelcome));
    EXPECT_TRUE(DisplayConfigBuilder::restartsDisplay(&settings, otherMonitor));
    EXPECT_TRUE(DisplayConfigBuilder::restartsDisplay(&settings, AppSettings::fromJson(Json::object())));
}

}  // namespace
}  // namespace corvel

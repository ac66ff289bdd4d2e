// The rules behind the sale dialogs, without widgets: margin, direct-price entry, points and rewards, customers.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QLabel>
#include <stdexcept>

#include "core/fmt.h"
#include "domain/pos/cart_totals.h"
#include "l10n/s.h"
#include "ui/screens/pos/customer_search.h"
#include "ui/screens/pos/loyalty_view.h"
#include "ui/screens/pos/open_price_entry.h"
#include "ui/screens/pos/order_margin.h"

namespace corvel::test {
namespace {

// Builds a computed line whose quantity, total and cost are all chosen by the caller. The total is
// written onto the line directly instead of being worked out, so it need not agree with the list
// price of 1.
ComputedLine computed(double qty, double totalExcluded, Json cost) {
    Json data{{"id", 1}, {"name", "Article"}, {"lst_price", 1.0}};
    // A null cost leaves the key out altogether, so Json() gives a product with no standard_price,
    // whereas 0 and "x" give one whose value cannot serve as a cost. The table needs both kinds.
    if (!cost.is_null()) {
        data["standard_price"] = cost;
    }
    ComputedLine line{CartLine(Product(data), qty)};
    line.totalExcluded = totalExcluded;
    return line;
}

// The margin is the sum of total minus quantity times cost over the lines that have a cost, and
// the percentage divides it by the totals of those same lines. Lines without a cost are only
// counted.
TEST(OrderMarginTest, Table) {
    struct Row {
        const char* what;
        std::vector<ComputedLine> lines;
        double margin;
        std::optional<double> percent;
        int withoutCost;
    };
    // Two at 10 with cost 6 give 20 - 12 = 8, which is 40 % of 20. The return then takes 10 off
    // the base and 4 off the margin: 4 of 10, still 40 %. The uncosted 50 stays out of the base,
    // so 6 is 60 % of 10. When the base comes back to zero there is no percentage, as there is
    // nothing to divide by. The last figure counts lines, not units: quantities 1, 3 and 1 give 3.
    const std::vector<Row> rows{
        {"two at 10, cost 6", {computed(2, 20, 6)}, 8, 40.0, 0},
        {"no cost anywhere", {computed(1, 10, Json()), computed(3, 9, 0), computed(1, 5, "x")}, 0, std::nullopt, 3},
        {"a return lowers base and margin", {computed(2, 20, 6), computed(-1, -10, 6)}, 4, 40.0, 0},
        {"costed and uncosted lines", {computed(1, 10, 4), computed(1, 50, Json())}, 6, 60.0, 1},
        {"sold at a loss", {computed(1, 5, 8)}, -3, -60.0, 0},
        {"base back to zero", {computed(1, 10, 4), computed(-1, -10, 4)}, 0, std::nullopt, 0},
    };
    for (const Row& row : rows) {
        CartTotals totals;
        totals.lines = row.lines;
        const OrderMargin margin = orderMargin(totals);
        EXPECT_NEAR(margin.margin, row.margin, 1e-9) << row.what;
        // This has to stop the test on a mismatch, because the next step dereferences the
        // percentage whenever the row expects one.
        ASSERT_EQ(margin.percent.has_value(), row.percent.has_value()) << row.what;
        if (row.percent) {
            EXPECT_NEAR(*margin.percent, *row.percent, 1e-9) << row.what;
        }
        EXPECT_EQ(margin.linesWithoutCost, row.withoutCost) << row.what;
    }
}

TEST(OrderMarginTest, TextInFrench) {
    CurrencyInfo euro;
    euro.symbol = QStringLiteral("€");
    euro.position = QStringLiteral("after");
    QLabel context;
    // The language is read from a dynamic property of the widget, so a bare label is context
    // enough and no till has to run.
    context.setProperty(S::languageProperty, QStringLiteral("fr"));
    const QString eight = Fmt::money(8, euro, QStringLiteral("fr"));
    // Amount and percentage each sit between directional isolates, which keep their signs and
    // digits in order inside right-to-left text. The percentage has its own pair, U+2066 and
    // U+2069, around the brackets as well.
    EXPECT_EQ(OrderMargin::text(&context, {8, 40.0, 1}, euro),
              QStringLiteral("Marge ") + Fmt::isolated(eight) + QLatin1Char(' ') +
                  QChar(0x2066) + QStringLiteral("(40,0 %)") + QChar(0x2069) +
                  QStringLiteral(" · 1 article(s) sans coût"));
    // With no percentage and no uncosted line, both optional parts disappear together with their
    // separators, and only the amount remains.
    EXPECT_EQ(OrderMargin::text(&context, {0, std::nullopt, 0}, euro),
              QStringLiteral("Marge ") + Fmt::isolated(Fmt::money(0, euro, QStringLiteral("fr"))));
}

// Price and quantity are treated differently when they cannot be read: a bad price refuses the
// whole line, while an empty or unreadable quantity counts as 1.
TEST(OpenPriceEntryTest, ParseTable) {
    struct Row {
        const char* price;
        const char* qty;
        std::optional<double> wantPrice;
        double wantQty;
    };
    // Comma and point are both decimal separators, but only one may appear, so "1,2,3" is refused.
    // Zero and negative prices are accepted, and so is a negative quantity. A quantity of zero
    // refuses the line however it is written. In refused rows the expected quantity of 0 is never
    // compared.
    const std::vector<Row> rows{
        {"12,5", "1", 12.5, 1},
        {" 12.5 ", "", 12.5, 1},
        {"0", "1", 0, 1},
        {"-4,20", "1", -4.2, 1},
        {"3", "-2", 3, -2},
        {"3", "abc", 3, 1},
        {"", "1", std::nullopt, 0},
        {"-", "1", std::nullopt, 0},
        {"1,2,3", "1", std::nullopt, 0},
        {"5", "0", std::nullopt, 0},
        {"5", "0,0", std::nullopt, 0},
    };
    for (const Row& row : rows) {
        const auto line = OpenPriceEntry::parse(QString::fromUtf8(row.price), QString::fromUtf8(row.qty));
        ASSERT_EQ(line.has_value(), row.wantPrice.has_value()) << row.price << " x " << row.qty;
        if (line) {
            EXPECT_DOUBLE_EQ(line->price, *row.wantPrice) << row.price;
            EXPECT_DOUBLE_EQ(line->qty, row.wantQty) << row.qty;
        }
    }
    // A name made only of spaces falls back to the default. Any other name comes back untouched,
    // outer spaces included.
    EXPECT_EQ(OpenPriceEntry::lineName(QStringLiteral("   "), QStringLiteral("Direct price")),
              QStringLiteral("Direct price"));
    EXPECT_EQ(OpenPriceEntry::lineName(QStringLiteral(" Cadeau "), QStringLiteral("Direct price")),
              QStringLiteral(" Cadeau "))
        << "the controller trims";
}

// One entry is carried through the whole test, so each step depends on the text, the target field
// and the error left by the steps before it.
TEST(OpenPriceEntryTest, KeypadFollowsTheLastFocusedFieldAndErrorsClearOnKeys) {
    OpenPriceEntry entry;
    entry.setPrice(QStringLiteral("12,5"));
    EXPECT_EQ(entry.keypadText(), QStringLiteral("12.5")) << "the keypad shows a point";
    entry.focused(OpenPriceEntry::Field::quantity);
    // The keypad hands over the field's whole new text, not a single key. That is why "-" further
    // down leaves a lone minus in a price that held "12,5".
    entry.keypad(QStringLiteral("3"));
    EXPECT_EQ(entry.qty(), QStringLiteral("3"));
    entry.toggleSign();
    EXPECT_EQ(entry.qty(), QStringLiteral("-3"));
    entry.toggleSign();
    EXPECT_EQ(entry.qty(), QStringLiteral("3"));
    EXPECT_EQ(entry.keypadTarget(), OpenPriceEntry::Field::quantity) << "stays on quantity until price is focused";
    entry.focused(OpenPriceEntry::Field::price);
    entry.keypad(QStringLiteral("-"));
    EXPECT_FALSE(entry.submit()) << "a lone minus";
    EXPECT_EQ(entry.errorKey(), QStringLiteral("pos.open_price_invalid"));
    // The price can be read again from here on, yet the error stays until the sign key is used,
    // which also turns -1 into 1.
    entry.setPrice(QStringLiteral("-1"));
    EXPECT_TRUE(entry.errorKey()) << "typing does not clear the error";
    entry.toggleSign();
    EXPECT_FALSE(entry.errorKey()) << "a keypad action does";
    // The price is the 1 left by the sign key, and the quantity is still the 3 entered before the
    // focus went back to the price.
    const auto line = entry.submit();
    ASSERT_TRUE(line);
    EXPECT_DOUBLE_EQ(line->price, 1);
    EXPECT_DOUBLE_EQ(line->qty, 3);
}

TEST(LoyaltyViewTest, PointsAndRequestIndexes) {
    struct Row {
        double value;
        const char* en;
        const char* fr;
    };
    // Points show at most two decimals, without trailing zeros, and halves round away from zero.
    // -2.005 is the hard case: the nearest double lies slightly closer to zero than the half, so
    // plain two-decimal formatting would give -2.00 where -2.01 is wanted.
    for (const Row& row : std::vector<Row>{{12.346, "12.35", "12,35"},
                                           {10.5, "10.5", "10,5"},
                                           {10, "10", "10"},
                                           {12.345, "12.35", "12,35"},
                                           {-2.005, "-2.01", "-2,01"},
                                           {0.004, "0", "0"}}) {
        EXPECT_EQ(LoyaltyView::fmtPoints(QStringLiteral("en"), row.value), QString::fromUtf8(row.en)) << row.value;
        EXPECT_EQ(LoyaltyView::fmtPoints(QStringLiteral("fr"), row.value), QString::fromUtf8(row.fr)) << row.value;
    }
    // The number after the dash counts from one and the index from zero, so "R12-2" gives 1. An id
    // without a readable number there gives -1.
    EXPECT_EQ(LoyaltyView::requestIndex("R12-2"), 1);
    EXPECT_EQ(LoyaltyView::requestIndex("R12-1"), 0);
    EXPECT_EQ(LoyaltyView::requestIndex("R12-x"), -1);
    EXPECT_EQ(LoyaltyView::requestIndex("R12"), -1);
    // The argument is a zero-based index, so 8 is the ninth reward and carries the last
    // single-digit key.
    EXPECT_EQ(LoyaltyView::badge(8), QStringLiteral("9"));
    EXPECT_EQ(LoyaltyView::badge(9), QString()) << "the tenth reward has no key";
}

// The button needs a known balance, no returned points, and enough left after earlier rewards for
// the 100-point reward. 150 - 60 leaves 90, which is too few. With 500 points and 1 returned, 499
// would be plenty, but the return alone disables it. The rounding tolerance lies between 0.0005,
// which passes, and 0.01, which does not.
TEST(LoyaltyViewTest, RewardsButtonRule) {
    LoyaltySummary summary;
    LoyaltyRewardDef cheap;
    cheap.requiredPoints = 100;
    summary.program.rewards = {cheap};
    struct Row {
        const char* what;
        std::optional<double> balance;
        double spent;
        double returned;
        bool enabled;
    };
    for (const Row& row : std::vector<Row>{{"balance unknown", std::nullopt, 0, 0, false},
                                           {"exactly enough", 100, 0, 0, true},
                                           {"within rounding", 99.9995, 0, 0, true},
                                           {"one hundredth short", 99.99, 0, 0, false},
                                           {"spent by an earlier reward", 150, 60, 0, false},
                                           {"points returned", 500, 0, 1, false}}) {
        // One summary serves all the rows, so each row sets all three values; otherwise a figure
        // from the previous row would carry over.
        summary.balance = row.balance;
        summary.spent = row.spent;
        summary.returned = row.returned;
        EXPECT_EQ(LoyaltyView::rewardsButtonEnabled(summary), row.enabled) << row.what;
    }
}

TEST(LoyaltyViewTest, StripText) {
    QLabel context;
    context.setProperty(S::languageProperty, QStringLiteral("en"));
    LoyaltySummary summary;
    summary.program.pointName = "pts";
    summary.earned = 12.346;
    // The isolation marks around the figures are checked with the other composed texts.
    const auto shown = [&] {
        // The summary is captured by reference, so each call shows the values as they are at that
        // moment, including those changed between the two checks.
        QString text = LoyaltyView::stripText(&context, summary);
        text.remove(QRegularExpression(QStringLiteral("[\u2066-\u2069]")));
        return text;
    };
    EXPECT_EQ(shown(), QStringLiteral("+12.35 pts on this sale (balance unavailable offline)"));
    summary.balance = 200;
    summary.spent = 100;
    summary.returned = 5;
    // 200 + 12.346 - 100 - 5 = 107.346, shown as 107.35. The figure after the minus joins the
    // spent and the returned points: 100 + 5.
    EXPECT_EQ(shown(), QStringLiteral("Balance 200 → 107.35 pts (+12.35 / -105)"));
}

// The extra keys are merged over the defaults, so a test can replace the id or the name as well as
// add fields.
Partner partner(Json extra = Json::object()) {
    Json data{{"id", 7}, {"name", "Nadia"}};
    data.update(extra);
    return Partner(data);
}

TEST(CustomerSearchTest, OnlyTheLatestAnswerIsAppliedAndFailuresKeepTheList) {
    QList<Partner> many;
    for (int i = 0; i < 30; ++i) {
        many << partner({{"id", i + 1}});
    }
    CustomerSearch search(many);
    EXPECT_EQ(search.list().size(), 25) << "the first 25 on opening";
    // Each begin returns a number that its answer must bring back. Only the number of the latest
    // search is accepted, whatever order the answers arrive in.
    const uint64_t typed = search.begin(QStringLiteral("Na"));
    const uint64_t entered = search.begin(QStringLiteral("Nad"));
    EXPECT_TRUE(search.finish(entered, {partner({{"id", 2}})}));
    EXPECT_FALSE(search.finish(typed, many)) << "an older, slower answer";
    ASSERT_EQ(search.list().size(), 1);
    EXPECT_EQ(search.list()[0].id(), 2);
    // The search is over once the latest answer is in; the late one neither reopens it nor touches
    // the list.
    EXPECT_FALSE(search.busy());
    const uint64_t failing = search.begin(QStringLiteral("Nadi"));
    EXPECT_TRUE(search.busy());
    EXPECT_TRUE(search.fail(failing, std::make_exception_ptr(std::runtime_error("refused"))));
    EXPECT_TRUE(search.error());
    EXPECT_EQ(search.list().size(), 1) << "the previous list stays";
    search.begin(QStringLiteral("Nadia"));
    EXPECT_FALSE(search.error()) << "a new search clears the error";
}

// A keyboard-first till: "Fassi" gives six customers; Down goes into the list, the arrows move the highlight, Up
// from the first row goes back to the field, and Enter picks the highlighted customer. Enter in the field picks it
// too while the list answers the text there; a text changed since, or still being searched, is searched again.
TEST(CustomerSearchTest, TheKeysMoveIntoTheListAndEnterPicksWhatIsHighlighted) {
    QList<Partner> fassi;
    // Ids run from 20 to 25 in row order, so id 23 is row 3 and "Fassi 3".
    for (int i = 0; i < 6; ++i) {
        fassi << partner({{"id", 20 + i}, {"name", "Fassi " + std::to_string(i)}});
    }
    CustomerSearch search({partner({{"id", 7}}), partner({{"id", 8}})});
    using Enter = CustomerSearch::Enter;
    EXPECT_EQ(search.highlighted(), std::nullopt) << "no current customer";
    EXPECT_EQ(search.enter(QString()), Enter::search) << "nothing highlighted";
    // The leading space is deliberate: "Fassi " with a trailing one matches this search below,
    // because outer spaces do not count in the comparison.
    ASSERT_TRUE(search.finish(search.begin(QStringLiteral(" Fassi")), fassi));
    EXPECT_EQ(search.highlighted(), std::nullopt);
    EXPECT_EQ(search.enter(QStringLiteral("Fassi")), Enter::search) << "nothing highlighted yet";

    // The starting position is passed in, with no value standing for the field; the result is the
    // row to go to, or no value for the field.
    EXPECT_EQ(search.moved(std::nullopt, -1), std::nullopt) << "Up in the field stays there";
    EXPECT_EQ(search.moved(std::nullopt, 1), 0) << "Down enters the list at its first row";
    EXPECT_EQ(search.moved(0, 1), 1);
    EXPECT_EQ(search.moved(5, 1), 5) << "the last row stays";
    EXPECT_EQ(search.moved(0, -1), std::nullopt) << "Up from the first row goes back to the field";
    search.highlight(2);
    EXPECT_EQ(search.moved(std::nullopt, 1), 2) << "back into the list where the highlight is";
    EXPECT_EQ(search.enter(QStringLiteral("Fassi ")), Enter::pick) << "the list answers the text";
    EXPECT_EQ(search.enter(QStringLiteral("Fassi A")), Enter::search) << "a text typed since";
    // Six rows make 0 to 5 the valid range. An index outside it clears the highlight instead of
    // being moved to the nearest row.
    search.highlight(6);
    EXPECT_EQ(search.highlighted(), std::nullopt) << "out of the list";
    search.highlight(-1);
    EXPECT_EQ(search.highlighted(), std::nullopt);

    search.highlight(1);
    // The list on view still answers "Fassi" while this search runs, so Enter must not pick from
    // it.
    const uint64_t more = search.begin(QStringLiteral("Fassi A"));
    EXPECT_EQ(search.enter(QStringLiteral("Fassi A")), Enter::search) << "still being searched";
    ASSERT_TRUE(search.finish(more, {}));
    EXPECT_EQ(search.highlighted(), std::nullopt) << "a new list";
    EXPECT_EQ(search.moved(std::nullopt, 1), std::nullopt) << "an empty list keeps the keys in the field";
    EXPECT_EQ(search.enter(QStringLiteral("Fassi A")), Enter::search);

    // The current customer is highlighted wherever a list holds them: Enter keeps them.
    CustomerSearch current(fassi, 23);
    EXPECT_EQ(current.highlighted(), 3);
    EXPECT_EQ(current.enter(QString()), Enter::pick);
    EXPECT_EQ(current.moved(std::nullopt, 1), 3);
    // The highlight is worked out afresh for each answer: customer 23 is row 0 in a list of one,
    // and a list without them has no highlight.
    ASSERT_TRUE(current.finish(current.begin(QStringLiteral("Fassi 3")), {fassi[3]}));
    EXPECT_EQ(current.highlighted(), 0);
    ASSERT_TRUE(current.finish(current.begin(QStringLiteral("Fassi 5")), {fassi[5]}));
    EXPECT_EQ(current.highlighted(), std::nullopt);
}

TEST(CustomerSearchTest, RowDetailsAndNewCustomerValues) {
    QLabel context;
    context.setProperty(S::languageProperty, QStringLiteral("en"));
    EXPECT_EQ(CustomerSearch::detailLine(&context, partner()), QString());
    EXPECT_EQ(CustomerSearch::detailLine(&context, partner({{"vat", "MA123"}})),
              QStringLiteral("Tax ID: \u2068MA123\u2069"));
    // Phone, email and city are joined in that order, each in its own isolate (U+2068 to U+2069)
    // with the dots outside. A field holding false counts as empty, so no tax part appears.
    EXPECT_EQ(CustomerSearch::detailLine(
                  &context, partner({{"phone", "0600"}, {"email", "n@x.ma"}, {"city", "Rabat"}, {"vat", false}})),
              QStringLiteral("\u20680600\u2069 · \u2068n@x.ma\u2069 · \u2068Rabat\u2069"));
    // Values are trimmed, and a field left blank is dropped rather than sent as an empty string.
    // The second argument becomes company_type.
    const Json values = CustomerSearch::newCustomerValues({{QStringLiteral("name"), QStringLiteral("  Salma  ")},
                                                           {QStringLiteral("email"), QStringLiteral("   ")},
                                                           {QStringLiteral("zip"), QStringLiteral(" 20000 ")}},
                                                          QStringLiteral("company"));
    EXPECT_EQ(values, (Json{{"name", "Salma"}, {"zip", "20000"}, {"company_type", "company"}}));
}

}  // namespace
}  // namespace corvel::test

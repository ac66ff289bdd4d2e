/*
 * Runs TaxEngine over tables of taxes, prices and quantities and compares the totals and the base
 * and amount of each tax. An engine is built from tax definitions, resolve() turns ids into
 * definitions, and computeTaxDetails() expands groups, orders the taxes and computes them. The
 * first table draws on one shared fixture, while the second gives every row its own taxes, so its
 * ids have meaning only within a row. Separate tests cover resolving and ordering, and the
 * adjustment of a tax-included price when one set of taxes replaces another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/pricing/tax_engine.h"

using namespace corvel;

namespace {

// Absorbs floating-point noise only. It is far below the smallest rounding step used here, 0.01,
// so a result one cent off still fails.
constexpr double kEps = 1e-9;

// The flags keep the values TaxDef starts with. The default sequence of 1 makes taxes tie, and
// ties are ordered by id.
TaxDef ofType(int64_t id, const char* type, double amount, int64_t sequence = 1) {
    TaxDef t;
    t.id = id;
    t.amountType = type;
    t.amount = amount;
    t.sequence = sequence;
    return t;
}

TaxDef percent(int64_t id, double amount, int64_t sequence = 1) {
    return ofType(id, "percent", amount, sequence);
}

// Takes and returns the tax by value, as the next two helpers do, so they can be nested, as in
// inBase(included(percent(12, 10))).
TaxDef included(TaxDef t) {
    t.priceInclude = true;
    return t;
}

// The amount of such a tax is added to the base of later affected taxes: tax 9 takes 10 on 100,
// and tax 10 then takes 20% of 110, which is 22.
TaxDef inBase(TaxDef t) {
    t.includeBaseAmount = true;
    return t;
}

// Opts the tax out of that addition: tax 11 after tax 9 stays on 100 and gives 20.
TaxDef notAffected(TaxDef t) {
    t.isBaseAffected = false;
    return t;
}

// A group contributes no amount of its own. Its sequence places the children as a block among the
// other taxes, and their own sequences order them within it.
TaxDef group(int64_t id, std::vector<int64_t> children, int64_t sequence = 1) {
    TaxDef t = ofType(id, "group", 0, sequence);
    t.childrenTaxIds = std::move(children);
    return t;
}

// The case tables refer to these taxes by id, and the sequences are chosen for them. Taxes 10 and
// 11 have sequence 2 and so follow tax 9. Tax 22 has 3 and tax 21 has 5, so group 20 yields 22
// first although it lists 21 first. Group 23 contains group 24 to show that nesting is expanded
// one level only. The set is built once, on the first call.
const std::vector<TaxDef>& fixture() {
    static const std::vector<TaxDef> taxes = {
        percent(1, 15),
        included(percent(2, 20)),
        included(percent(3, 10)),
        ofType(4, "fixed", 2),
        ofType(5, "division", 10),
        included(ofType(6, "division", 10)),
        ofType(7, "division", 100),
        included(percent(8, -100)),
        inBase(percent(9, 10)),
        percent(10, 20, 2),
        notAffected(percent(11, 20, 2)),
        inBase(included(percent(12, 10))),
        included(percent(13, 10, 2)),
        group(20, {21, 22}),
        percent(21, 10, 5),
        percent(22, 5, 3),
        group(23, {24, 21}),
        group(24, {1}),
        percent(25, 7),
        inBase(ofType(26, "fixed", 1, 0)),
        included(ofType(28, "fixed", 1, 0)),
        inBase(percent(30, 5, 2)),
        notAffected(inBase(percent(31, 5, 2))),
        ofType(32, "division", 20),
        ofType(33, "unknown", 50),
    };
    return taxes;
}

// One line of the result, with the amount before the base. ServerCase further down keeps its pairs
// the other way round.
struct Expected {
    int64_t id;
    double amount;
    double base;
};

struct Case {
    const char* name;
    // Ids as a caller would pass them, in no particular order: {3, 2} still comes out as 2, 3.
    std::vector<int64_t> taxIds;
    double priceUnit;
    double quantity;
    // Rounding step for money: at 0.05, a base of 10.33 becomes 10.35 and the 7% tax on it becomes
    // 0.70.
    double step;
    // Chooses between "round_per_line" and "round_globally". For 15% on 1.05 the first gives 0.16
    // and the second keeps 0.1575.
    bool perLine;
    double totalExcluded;
    // In these rows it equals totalExcluded plus the amounts listed in taxes, a handy check when
    // adding one.
    double totalIncluded;
    std::vector<Expected> taxes;
};

const std::vector<Case> kCases = {
    {"no tax, per line rounds the base", {}, 10.005, 1, 0.01, true, 10.01, 10.01, {}},
    {"no tax, global keeps the base", {}, 10.005, 1, 0.01, false, 10.005, 10.005, {}},
    {"unknown kind computes nothing", {33}, 10, 1, 0.01, true, 10, 10, {}},
    {"excluded percent", {1}, 100, 1, 0.01, true, 100, 115, {{1, 15, 100}}},
    {"excluded percent on a return", {1}, 100, -2, 0.01, true, -200, -230, {{1, -30, -200}}},
    {"included percent", {2}, 120, 1, 0.01, true, 100, 120, {{2, 20, 100}}},
    {"two included percents share one batch", {3, 2}, 130, 1, 0.01, true, 100, 130, {{2, 20, 100}, {3, 10, 100}}},
    {"included half cent rounds up per line", {2}, 1.01, 3, 0.01, true, 2.52, 3.03, {{2, 0.51, 2.52}}},
    {"included half cent kept globally", {2}, 1.01, 3, 0.01, false, 2.525, 3.03, {{2, 0.505, 2.525}}},
    {"fixed on a negative price", {4}, -5, 3, 0.01, true, -15, -21, {{4, -6, -15}}},
    {"fixed on a negative quantity", {4}, 5, -3, 0.01, true, -15, -21, {{4, -6, -15}}},
    {"fixed on a negative price and quantity", {4}, -5, -3, 0.01, true, 15, 21, {{4, 6, 15}}},
    {"fixed included before an included percent", {28, 2}, 13, 1, 0.01, true, 10, 13, {{28, 1, 10}, {2, 2, 10}}},
    {"fixed in the base of a later percent", {26, 10}, 10, 2, 0.01, true, 20, 26.4, {{26, 2, 20}, {10, 4.4, 22}}},
    {"excluded division", {5}, 90, 1, 0.01, true, 90, 100, {{5, 10, 90}}},
    {"included division", {6}, 100, 1, 0.01, true, 90, 100, {{6, 10, 90}}},
    {"excluded divisions share one batch", {5, 32}, 70, 1, 0.01, true, 70, 100, {{5, 10, 70}, {32, 20, 70}}},
    {"100 percent division divides by 1", {7}, 50, 1, 0.01, true, 50, 100, {{7, 50, 50}}},
    {"included percents summing to -100 give 0", {8}, 50, 1, 0.01, true, 50, 50, {{8, 0, 50}}},
    {"group children sorted", {20}, 100, 1, 0.01, true, 100, 115, {{22, 5, 100}, {21, 10, 100}}},
    {"child listed again applies once", {20, 22}, 100, 1, 0.01, true, 100, 115, {{22, 5, 100}, {21, 10, 100}}},
    {"tax listed twice applies once", {1, 1}, 100, 1, 0.01, true, 100, 115, {{1, 15, 100}}},
    {"inner group computes nothing", {23}, 100, 1, 0.01, true, 100, 110, {{21, 10, 100}}},
    {"include base amount feeds an affected tax", {9, 10}, 100, 1, 0.01, true, 100, 132, {{9, 10, 100}, {10, 22, 110}}},
    {"include base amount skips an unaffected tax",
     {9, 11},
     100,
     1,
     0.01,
     true,
     100,
     130,
     {{9, 10, 100}, {11, 20, 100}}},
    {"affected tax after include base opens its own batch",
     {9, 30},
     100,
     1,
     0.01,
     true,
     100,
     115.5,
     {{9, 10, 100}, {30, 5.5, 110}}},
    {"unaffected tax shares the batch", {9, 31}, 100, 1, 0.01, true, 100, 115, {{9, 10, 100}, {31, 5, 100}}},
    {"included chain", {12, 13}, 121, 1, 0.01, true, 100, 121, {{12, 10, 100}, {13, 11, 110}}},
    {"rounded amount feeds the next base per line",
     {9, 10},
     1.05,
     1,
     0.01,
     true,
     1.05,
     1.39,
     {{9, 0.11, 1.05}, {10, 0.23, 1.16}}},
    {"unrounded amount feeds the next base globally",
     {9, 10},
     1.05,
     1,
     0.01,
     false,
     1.05,
     1.386,
     {{9, 0.105, 1.05}, {10, 0.231, 1.155}}},
    {"per line rounding", {1}, 1.05, 1, 0.01, true, 1.05, 1.21, {{1, 0.16, 1.05}}},
    {"global rounding", {1}, 1.05, 1, 0.01, false, 1.05, 1.2075, {{1, 0.1575, 1.05}}},
    {"step 0.05", {25}, 10.33, 1, 0.05, true, 10.35, 11.05, {{25, 0.70, 10.35}}},
    {"step 1.0", {25}, 10.33, 1, 1.0, true, 10, 11, {{25, 1, 10}}},
};

}  // namespace

TEST(TaxEngine, ComputesTaxDetails) {
    const TaxEngine engine(fixture());
    for (const Case& c : kCases) {
        // Adds the row's name to each failure below, which would otherwise show only numbers.
        SCOPED_TRACE(c.name);
        const TaxComputation r = engine.computeTaxDetails(
            engine.resolve(c.taxIds), c.perLine ? "round_per_line" : "round_globally", c.priceUnit, c.quantity, c.step);
        EXPECT_NEAR(r.totalExcluded, c.totalExcluded, kEps);
        EXPECT_NEAR(r.totalIncluded, c.totalIncluded, kEps);
        // Has to be fatal, because the loop indexes r.taxes by the expected count. A mismatch ends
        // the whole test, so later rows are not run.
        ASSERT_EQ(r.taxes.size(), c.taxes.size());
        for (size_t i = 0; i < c.taxes.size(); ++i) {
            // Compares position by position, so a wrong order fails even when the amounts are
            // right.
            EXPECT_EQ(r.taxes[i].tax.id, c.taxes[i].id) << i;
            EXPECT_NEAR(r.taxes[i].amount, c.taxes[i].amount, kEps) << i;
            EXPECT_NEAR(r.taxes[i].base, c.taxes[i].base, kEps) << i;
            EXPECT_EQ(r.taxes[i].priceInclude, r.taxes[i].tax.priceInclude);
        }
    }
}

TEST(TaxEngine, ResolvesAndOrders) {
    const TaxEngine engine({percent(1, 10), percent(2, 5), percent(1, 12)});
    // Id 9 is unknown and is dropped without an error, while the repeated 2 stays. Order and
    // duplicates are left as given, since flattenAndSort() deals with both.
    const std::vector<TaxDef> resolved = engine.resolve({2, 9, 1, 2});
    ASSERT_EQ(resolved.size(), 3u);
    EXPECT_EQ(resolved[0].id, 2);
    EXPECT_EQ(resolved[1].amount, 12);  // the later definition of an id wins
    EXPECT_EQ(resolved[2].id, 2);

    const TaxEngine withGroups(fixture());
    std::vector<int64_t> ids;
    // Id 21 is also passed directly, but its sequence of 5 puts it last, and by then group 20 has
    // already brought it in. Group 24 stays in the list as a child of 23 without being opened,
    // which is why it computes nothing.
    for (const TaxDef& t : withGroups.flattenAndSort(withGroups.resolve({21, 10, 23, 1, 20, 9}))) {
        ids.push_back(t.id);
    }
    // By sequence then id: 1, 9, 20 (-> 22, 21), 23 (-> 24, 21 taken), 10, 21 taken.
    EXPECT_EQ(ids, (std::vector<int64_t>{1, 9, 22, 21, 24, 10}));
}

TEST(TaxEngine, FixesTaxIncludedPrices) {
    const TaxEngine engine(fixture());
    // In the calls below the first set holds the taxes the price was entered with and the second
    // the taxes that replace them.
    const auto taxes = [&engine](std::vector<int64_t> ids) { return engine.resolve(ids); };
    // An included tax mapped to an excluded one is taken out of the price.
    EXPECT_NEAR(engine.fixTaxIncludedPrice(taxes({2}), taxes({1}), "round_per_line", 120, 0.01), 100, kEps);
    // Tax 3 is in both sets and stays in the price, so only the 20% comes out: 130 / 1.2 is
    // 108.33.
    EXPECT_NEAR(engine.fixTaxIncludedPrice(taxes({2, 3}), taxes({3}), "round_per_line", 130, 0.01), 108.33, kEps);
    // 1.01 / 1.2 is about 0.8417, and the price is rounded to the step even under global rounding.
    EXPECT_NEAR(engine.fixTaxIncludedPrice(taxes({2}), taxes({}), "round_globally", 1.01, 0.01), 0.84, kEps);
    // Nothing taken out: the price comes back as it was, unrounded; included taxes brought in add nothing.
    EXPECT_EQ(engine.fixTaxIncludedPrice(taxes({2}), taxes({2}), "round_per_line", 120.004, 0.01), 120.004);
    EXPECT_EQ(engine.fixTaxIncludedPrice(taxes({1}), taxes({3}), "round_per_line", 120.004, 0.01), 120.004);
}

namespace {

// Results the server publishes for its own tax computation, which ours must reproduce.
struct ServerCase {
    const char* name;
    std::vector<TaxDef> taxes;  // also the engine's taxes, for group children
    // Ids given to resolve(). The listed order does not decide the result: {4, 1} computes tax 1
    // first because group 4 has the higher sequence.
    std::vector<int64_t> applied;
    double priceUnit;
    double quantity;
    double step;
    bool perLine;
    double totalExcluded;
    double totalIncluded;
    // Base first, then amount, in the order of computation. No ids are compared here, so the order
    // of the pairs is the only link to the taxes.
    std::vector<std::pair<double, double>> baseAndAmount;
    // Raised to 1e-6 in rows whose expected values are written with at most six decimals, such as
    // 115.185185, where kEps would be too tight.
    double tolerance = kEps;
};

// Rows worth tracing before a change. Excluded 15 with included 5.5: 2300 / 1.055 leaves a tax of
// 119.91 and a base of 2180.09, and 15% of that is 327.01. Included 5 at step 0.05: the tax of
// 2.381 becomes 2.40, leaving 47.60. Fixed in the base of an included percent: the base is 99, the
// fixed 1 lifts it to 100 for the 21%, and 99 plus 21 is the price of 120. On a zero price an
// included fixed tax still counts as positive, so the base turns to -0.05.
const std::vector<ServerCase>& serverCases() {
    static const std::vector<ServerCase> cases = {
        {"ordering: division, then a group of fixed and percent",
         {ofType(1, "division", 10, 1), ofType(2, "fixed", 10, 2), percent(3, 10, 3), group(4, {2, 3}, 4)},
         {4, 1},
         200,
         1,
         0.01,
         true,
         200,
         252.22,
         {{200, 22.22}, {200, 10}, {200, 20}}},
        {"included 8 and 0 per line",
         {included(percent(1, 8)), included(percent(2, 0))},
         {1, 2},
         124.40,
         1,
         0.01,
         true,
         115.19,
         124.40,
         {{115.19, 9.21}, {115.19, 0}}},
        {"included 8 and 0 globally",
         {included(percent(1, 8)), included(percent(2, 0))},
         {1, 2},
         124.40,
         1,
         0.01,
         false,
         115.185185,
         124.40,
         {{115.185185, 9.214815}, {115.185185, 0}},
         1e-6},
        {"excluded 15 before included 5.5",
         {percent(1, 15), included(percent(2, 5.5))},
         {1, 2},
         2300,
         1,
         0.01,
         true,
         2180.09,
         2627.01,
         {{2180.09, 327.01}, {2180.09, 119.91}}},
        {"included 5 at step 0.05", {included(percent(1, 5))}, {1}, 50, 1, 0.05, true, 47.6, 50, {{47.6, 2.4}}},
        {"included 12 per line", {included(percent(1, 12))}, {1}, 52.5, 1, 0.01, true, 46.87, 52.5, {{46.87, 5.63}}},
        {"included 12 globally",
         {included(percent(1, 12))},
         {1},
         52.5,
         1,
         0.01,
         false,
         46.875,
         52.5,
         {{46.875, 5.625}}},
        {"withholding, then a tax in the base of the next",
         {percent(1, -20), inBase(percent(2, 4)), percent(3, 22)},
         {1, 2, 3},
         50,
         1,
         0.01,
         true,
         50,
         53.44,
         {{50, -10}, {50, 2}, {52, 11.44}}},
        {"included division of 100",
         {included(ofType(1, "division", 100))},
         {1},
         100,
         1,
         0.01,
         true,
         0,
         100,
         {{0, 100}}},
        {"included fixed in the base on a zero price",
         {inBase(included(ofType(1, "fixed", 0.05)))},
         {1},
         0,
         1,
         0.01,
         true,
         -0.05,
         0,
         {{-0.05, 0.05}}},
        {"two taxes in the base chain",
         {inBase(percent(1, 6)), percent(2, 6), percent(3, 3)},
         {1, 2, 3},
         100,
         1,
         0.01,
         false,
         100,
         115.54,
         {{100, 6}, {106, 6.36}, {106, 3.18}}},
        {"five excluded divisions",
         {ofType(1, "division", 5), ofType(2, "division", 3), ofType(3, "division", 0.65), ofType(4, "division", 9),
          ofType(5, "division", 15)},
         {1, 2, 3, 4, 5},
         32.33,
         1,
         0.01,
         false,
         32.33,
         48.00297,
         {{32.33, 2.400148}, {32.33, 1.440089}, {32.33, 0.312019}, {32.33, 4.320267}, {32.33, 7.200445}},
         1e-6},
        {"five included divisions",
         {included(ofType(1, "division", 5)), included(ofType(2, "division", 3)), included(ofType(3, "division", 0.65)),
          included(ofType(4, "division", 9)), included(ofType(5, "division", 15))},
         {1, 2, 3, 4, 5},
         48,
         1,
         0.01,
         false,
         32.328,
         48,
         {{32.328, 2.4}, {32.328, 1.44}, {32.328, 0.312}, {32.328, 4.32}, {32.328, 7.2}},
         1e-6},
        {"fixed, percent, fixed",
         {ofType(1, "fixed", 1), percent(2, 21), ofType(3, "fixed", 2)},
         {1, 2, 3},
         20,
         5,
         0.01,
         false,
         100,
         136,
         {{100, 5}, {100, 21}, {100, 10}}},
        {"fixed in the base of an included percent",
         {inBase(ofType(1, "fixed", 1)), included(percent(2, 21)), ofType(3, "fixed", 2)},
         {1, 2, 3},
         120,
         1,
         0.01,
         false,
         99,
         123,
         {{99, 1}, {100, 21}, {100, 2}}},
        {"included percent in the base of a fixed",
         {ofType(1, "fixed", 1), inBase(included(percent(2, 21))), ofType(3, "fixed", 2)},
         {1, 2, 3},
         121,
         1,
         0.01,
         false,
         100,
         124,
         {{100, 1}, {100, 21}, {121, 2}}},
    };
    return cases;
}

}  // namespace

TEST(TaxEngine, MatchesTheServersPublishedResults) {
    for (const ServerCase& c : serverCases()) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, since rows reuse the same ids for different taxes.
        const TaxEngine engine(c.taxes);
        const TaxComputation r =
            engine.computeTaxDetails(engine.resolve(c.applied), c.perLine ? "round_per_line" : "round_globally",
                                     c.priceUnit, c.quantity, c.step);
        EXPECT_NEAR(r.totalExcluded, c.totalExcluded, c.tolerance);
        EXPECT_NEAR(r.totalIncluded, c.totalIncluded, c.tolerance);
        // Guards the indexing of baseAndAmount in the loop, which runs over r.taxes.
        ASSERT_EQ(r.taxes.size(), c.baseAndAmount.size());
        for (size_t i = 0; i < r.taxes.size(); ++i) {
            EXPECT_NEAR(r.taxes[i].base, c.baseAndAmount[i].first, c.tolerance) << i;
            EXPECT_NEAR(r.taxes[i].amount, c.baseAndAmount[i].second, c.tolerance) << i;
        }
    }
}

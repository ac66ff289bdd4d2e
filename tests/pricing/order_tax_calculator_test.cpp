/*
 * Pins down how the taxes of an order are totalled, rounded and grouped, often with amounts where
 * another rounding rule would be off by a cent. The fixture resolves tax ids against one small
 * table, builds the lines and runs a new calculator for each computation. The cases go from plain
 * sums through included and excluded taxes, per-line and global rounding and group bases to cash
 * rounding, where the total is moved to a coarser step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/pricing/order_tax_calculator.h"

using namespace corvel;

namespace {

// Wide enough for binary noise, far too tight to let a cent through. Amounts compared with
// EXPECT_EQ instead have to match exactly.
constexpr double kEps = 1e-9;

// For a percent tax the amount is the percentage, for a fixed one a sum of money. Group id 0
// stands for no group and gets an empty name.
TaxDef tax(int64_t id, const char* type, double amount, bool priceInclude, int64_t groupId, int64_t groupSequence) {
    TaxDef t;
    t.id = id;
    t.amountType = type;
    t.amount = amount;
    t.priceInclude = priceInclude;
    t.taxGroupId = groupId;
    t.taxGroupName = groupId ? "G" + std::to_string(groupId) : "";
    t.taxGroupSequence = groupSequence;
    return t;
}

class OrderTaxes : public ::testing::Test {
protected:
    // The tests refer to these taxes by id, so changing a rate, group or sequence here shifts
    // expected totals further down.
    OrderTaxes()
        : m_engine({
              tax(1, "percent", 20, true, 1, 10),    // included
              tax(2, "percent", 10, false, 2, 5),    // excluded
              tax(3, "percent", 15, false, 2, 5),    // same group as 2
              tax(4, "percent", 20, false, 1, 10),   // excluded twin of 1
              tax(5, "percent", 20.2, false, 3, 1),  // makes 2.02 on 10
              tax(6, "fixed", 0.2, false, 0, 0),     // no group
              tax(7, "percent", 10, false, 7, 20),
              tax(8, "percent", 10, false, 6, 10),
              tax(9, "percent", 15, false, 2, 5),
          }) {}

    // The discount is a percentage. It comes last here but third in TaxLineInput.
    TaxLineInput line(double price, double quantity, std::vector<int64_t> taxIds, double discount = 0) const {
        return TaxLineInput{price, quantity, discount, m_engine.resolve(taxIds)};
    }

    OrderTaxResult compute(const std::vector<TaxLineInput>& lines, const char* method = "round_per_line",
                           std::optional<CashRoundingDef> cash = std::nullopt) const {
        // The 0.01 is the currency step that amounts are rounded to.
        return OrderTaxCalculator(m_engine, 0.01, method).compute(lines, cash);
    }

    TaxEngine m_engine;
};

// Method and strategy are both plain strings, so swapping them still compiles. The method says
// which way to round; the strategy says whether the difference is reported on its own or put into
// a tax group.
CashRoundingDef cash(double step, const char* method, const char* strategy) {
    return CashRoundingDef{step, method, strategy};
}

}  // namespace

TEST_F(OrderTaxes, SaleWithoutTaxes) {
    // The sum 3.007 is rounded once, to 3.01. Rounding each line first would give 1.00 + 2.00 =
    // 3.00.
    const OrderTaxResult r = compute({line(1.004, 1, {}), line(2.003, 1, {})}, "round_globally");
    EXPECT_NEAR(r.untaxed, 3.01, kEps);
    EXPECT_EQ(r.tax, 0.0);
    EXPECT_TRUE(r.groups.empty());
    // ASSERT ends the test on a wrong size, before the indexing below could run past the end.
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_NEAR(r.lines[0].rawExcluded, 1.004, kEps);
    EXPECT_NEAR(r.lines[0].totalExcluded, 1.0, kEps);
    EXPECT_NEAR(r.lines[0].totalIncluded, 1.0, kEps);
}

TEST_F(OrderTaxes, IncludedTaxKeepsThePriceAsTotal) {
    const OrderTaxResult r = compute({line(120, 1, {1})});
    EXPECT_NEAR(r.untaxed, 100, kEps);
    EXPECT_NEAR(r.tax, 20, kEps);
    ASSERT_EQ(r.groups.size(), 1u);
    EXPECT_EQ(r.groups[0].id, 1);
    EXPECT_EQ(r.groups[0].name, "G1");
    EXPECT_NEAR(r.groups[0].amount, 20, kEps);
    EXPECT_NEAR(r.groups[0].base, 100, kEps);

    // Globally rounded, 3 x 1.01 at 20 % included: the tax of 0.505 rounds up and the untaxed amount gives way,
    // where rounding the untaxed sum alone would give 2.53.
    const OrderTaxResult g = compute({line(1.01, 3, {1})}, "round_globally");
    EXPECT_NEAR(g.tax, 0.51, kEps);
    EXPECT_NEAR(g.untaxed, 2.52, kEps);
    EXPECT_NEAR(g.groups[0].base, 2.52, kEps);
    EXPECT_NEAR(g.lines[0].rawExcluded, 2.525, kEps);
    EXPECT_NEAR(g.lines[0].totalExcluded, 2.53, kEps);
    // Net and tax of a line are rounded separately, 2.53 + 0.51, which is a cent above the 3.03
    // charged. The order totals, 2.52 + 0.51, do add up to it.
    EXPECT_NEAR(g.lines[0].totalIncluded, 3.04, kEps);
}

TEST_F(OrderTaxes, ExcludedTaxThatRoundsToZeroKeepsTheIncludedMode) {
    // The 10 % on 0.04 rounds to 0, so the sale stays "included": untaxed = r(2.525 + 0.04 + 0.505 + 0.004) - 0.51.
    const OrderTaxResult r = compute({line(1.01, 3, {1}), line(0.04, 1, {2})}, "round_globally");
    EXPECT_NEAR(r.tax, 0.51, kEps);
    EXPECT_NEAR(r.untaxed, 2.56, kEps);
    // A visible excluded tax switches to the "excluded" mode: untaxed = r(sum of the lines' untaxed totals).
    const OrderTaxResult e = compute({line(1.01, 3, {1}), line(0.40, 1, {2})}, "round_globally");
    // The untaxed sum is 2.525 + 0.40 = 2.925, so 2.93. The included mode would give 3.47 - 0.55 =
    // 2.92, so this cent tells the two modes apart.
    EXPECT_NEAR(e.tax, 0.55, kEps);
    EXPECT_NEAR(e.untaxed, 2.93, kEps);
}

TEST_F(OrderTaxes, PerLineAgainstGlobalRounding) {
    // The tax on each line is 15 % of 1.05 = 0.1575. Rounded per line that is 3 x 0.16 = 0.48;
    // summed first, 0.4725 becomes 0.47.
    const std::vector<TaxLineInput> lines = {line(1.05, 1, {3}), line(1.05, 1, {3}), line(1.05, 1, {3})};
    const OrderTaxResult perLine = compute(lines, "round_per_line");
    EXPECT_NEAR(perLine.tax, 0.48, kEps);
    EXPECT_NEAR(perLine.untaxed, 3.15, kEps);
    EXPECT_NEAR(perLine.lines[0].taxes[0].amount, 0.16, kEps);
    const OrderTaxResult global = compute(lines, "round_globally");
    EXPECT_NEAR(global.tax, 0.47, kEps);
    EXPECT_NEAR(global.untaxed, 3.15, kEps);
    EXPECT_NEAR(global.lines[0].taxes[0].amount, 0.1575, kEps);
    EXPECT_NEAR(global.lines[0].totalIncluded, 1.21, kEps);  // per line, each tax rounded
    // The discount applies before the taxes.
    const OrderTaxResult discounted = compute({line(200, 1, {2}, 25)});
    // 25 % off 200 leaves 150, and 10 % of that is 15.
    EXPECT_NEAR(discounted.untaxed, 150, kEps);
    EXPECT_NEAR(discounted.tax, 15, kEps);
}

TEST_F(OrderTaxes, TaxGroupsAndTheirBases) {
    // An included tax and its excluded twin: two keys, one group; different bases add up.
    const OrderTaxResult twins = compute({line(120, 1, {1}), line(60, 1, {4})});
    // The first line is 100 net plus 20 tax, the second 60 net plus 12 tax.
    ASSERT_EQ(twins.groups.size(), 1u);
    EXPECT_NEAR(twins.groups[0].amount, 32, kEps);
    EXPECT_NEAR(twins.groups[0].base, 160, kEps);
    EXPECT_NEAR(twins.untaxed, 160, kEps);
    EXPECT_NEAR(twins.tax, 32, kEps);

    // Two taxes of one group on the same lines count their base once.
    const OrderTaxResult shared = compute({line(100, 1, {2, 3}), line(50, 2, {2, 3})});
    // The nets are 100 and 2 x 50, and the two taxes make 25 % of 200. Adding the base once per
    // tax would give 400.
    ASSERT_EQ(shared.groups.size(), 1u);
    EXPECT_NEAR(shared.groups[0].amount, 50, kEps);
    EXPECT_NEAR(shared.groups[0].base, 200, kEps);

    // On different lines they add up; groups come out by sequence, then id.
    const OrderTaxResult apart = compute({line(100, 1, {1}), line(100, 1, {2}), line(50, 1, {9}), line(10, 1, {6})});
    // The group sequences are 0, 5 and 10, which puts the ids in the order 0, 2, 1. Group 2
    // collects 10 on 100 from tax 2 and 7.5 on 50 from tax 9.
    ASSERT_EQ(apart.groups.size(), 3u);
    EXPECT_EQ(apart.groups[0].id, 0);
    EXPECT_EQ(apart.groups[0].name, "");
    EXPECT_EQ(apart.groups[1].id, 2);
    EXPECT_NEAR(apart.groups[1].amount, 17.5, kEps);
    EXPECT_NEAR(apart.groups[1].base, 150, kEps);
    EXPECT_EQ(apart.groups[2].id, 1);
    EXPECT_NEAR(apart.groups[2].base, 83.33, kEps);
}

TEST_F(OrderTaxes, SaleAndItsReturnCancelOut) {
    const OrderTaxResult r =
        compute({line(12, 2, {1}), line(5, 1, {2}), line(12, -2, {1}), line(5, -1, {2})}, "round_globally");
    // The zeros are compared exactly, so no binary residue may remain. Groups that cancel out
    // still stay in the list.
    EXPECT_EQ(r.untaxed, 0.0);
    EXPECT_EQ(r.tax, 0.0);
    ASSERT_EQ(r.groups.size(), 2u);
    for (const TaxGroupTotal& g : r.groups) {
        EXPECT_EQ(g.amount, 0.0);
        EXPECT_EQ(g.base, 0.0);
    }
    EXPECT_NEAR(r.lines[2].totalIncluded, -24, kEps);

    // When the unrounded sum is exactly 0, the rounded line totals are added instead.
    const OrderTaxResult rounded =
        compute({line(0.005, 1, {}), line(0.005, 1, {}), line(-0.01, 1, {})}, "round_globally");
    // Each 0.005 rounds to 0.01 and the return stays at -0.01, which leaves 0.01.
    EXPECT_NEAR(rounded.untaxed, 0.01, kEps);
}

TEST_F(OrderTaxes, CashRounding) {
    const std::vector<TaxLineInput> lines = {line(10, 1, {5})};
    const OrderTaxResult plain = compute(lines);
    EXPECT_NEAR(plain.untaxed, 10, kEps);
    EXPECT_NEAR(plain.tax, 2.02, kEps);
    EXPECT_EQ(plain.roundingDifference, 0.0);

    // The total of 12.02 goes to 12.00, the nearest multiple of 0.05, and the tax keeps its 2.02.
    const OrderTaxResult apart = compute(lines, "round_per_line", cash(0.05, "HALF-UP", "add_invoice_line"));
    EXPECT_NEAR(apart.roundingDifference, -0.02, kEps);
    EXPECT_NEAR(apart.tax, 2.02, kEps);
    EXPECT_NEAR(apart.groups[0].amount, 2.02, kEps);

    // Rounding up takes 12.02 to 12.05 instead.
    const OrderTaxResult up = compute(lines, "round_per_line", cash(0.05, "UP", "add_invoice_line"));
    EXPECT_NEAR(up.roundingDifference, 0.03, kEps);
    const OrderTaxResult whole = compute(lines, "round_per_line", cash(1.0, "HALF-UP", "add_invoice_line"));
    EXPECT_NEAR(whole.roundingDifference, -0.02, kEps);

    // The same -0.02 now goes into the tax group, so roundingDifference stays 0 and the difference
    // is not counted twice.
    const OrderTaxResult inside = compute(lines, "round_per_line", cash(0.05, "HALF-UP", "biggest_tax"));
    EXPECT_EQ(inside.roundingDifference, 0.0);
    EXPECT_NEAR(inside.tax, 2.00, kEps);
    EXPECT_NEAR(inside.groups[0].amount, 2.00, kEps);
    EXPECT_NEAR(inside.untaxed, 10, kEps);
}

TEST_F(OrderTaxes, CashRoundingEdges) {
    // 0.1 + 0.2 is not 0.3 in binary; a difference below the currency step is dropped entirely.
    const std::vector<TaxLineInput> noisy = {line(0.1, 1, {6})};
    const OrderTaxResult dropped = compute(noisy, "round_per_line", cash(0.01, "HALF-UP", "add_invoice_line"));
    EXPECT_EQ(dropped.roundingDifference, 0.0);
    const OrderTaxResult untouched = compute(noisy, "round_per_line", cash(0.01, "HALF-UP", "biggest_tax"));
    // Compared exactly, because adding even the residue of about 5e-17 would change 0.2.
    EXPECT_EQ(untouched.groups[0].amount, 0.2);
    EXPECT_EQ(untouched.tax, 0.2);

    // Without a tax group the difference goes nowhere under the in-group strategy.
    const std::vector<TaxLineInput> untaxed = {line(10.02, 1, {})};
    // The total would go from 10.02 to 10.00, but no group can carry the -0.02, so the sale keeps
    // its amount and reports no difference.
    const OrderTaxResult nowhere = compute(untaxed, "round_per_line", cash(0.05, "HALF-UP", "biggest_tax"));
    EXPECT_EQ(nowhere.roundingDifference, 0.0);
    EXPECT_EQ(nowhere.tax, 0.0);
    EXPECT_NEAR(nowhere.untaxed, 10.02, kEps);
    const OrderTaxResult reported = compute(untaxed, "round_per_line", cash(0.05, "HALF-UP", "add_invoice_line"));
    EXPECT_NEAR(reported.roundingDifference, -0.02, kEps);

    // Equal groups: the one created first takes the difference, even though it sorts last.
    const OrderTaxResult tie =
        compute({line(10.01, 1, {7}), line(10.01, 1, {8})}, "round_per_line", cash(0.05, "HALF-UP", "biggest_tax"));
    // Two nets of 10.01 and two taxes of 1.00 make 22.02, which rounds to 22.00. Group 7 comes
    // from the first line and drops to 0.98, while group 6 is listed ahead of it because its
    // sequence is 10 against 20.
    ASSERT_EQ(tie.groups.size(), 2u);
    EXPECT_EQ(tie.groups[0].id, 6);
    EXPECT_NEAR(tie.groups[0].amount, 1.00, kEps);
    EXPECT_EQ(tie.groups[1].id, 7);
    EXPECT_NEAR(tie.groups[1].amount, 0.98, kEps);
    EXPECT_NEAR(tie.tax, 1.98, kEps);
}

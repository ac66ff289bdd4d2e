/*
 * Pins down the loyalty arithmetic: reading programs from JSON, the points a sale earns or a
 * return takes back, and the lines that rewards add to a sale. Programs go through the JSON
 * reader, so its defaults apply, and sales are lists of base lines with totals with and without
 * taxes. Reward requests are worked in order, each seeing the points, free units and line amounts
 * that the earlier ones left. The result pairs the reward lines with the points spent, and a
 * refusal is a LoyaltyException known by its code.
 */
#include <gtest/gtest.h>

#include "core/json_type_error.h"
#include "domain/loyalty/loyalty_exception.h"
#include "domain/loyalty/loyalty_rules.h"

using namespace corvel;

namespace {

constexpr double kEps = 1e-9;

// The discount comes last here so that it can be left out, while the struct holds it before the
// two totals. The total with taxes comes before the one without.
LoyaltyBaseLine line(int64_t productId, double qty, double unitPrice, double incl, double excl,
                     std::string taxKey = "1", double discount = 0) {
    return LoyaltyBaseLine{productId, qty, unitPrice, discount, incl, excl, std::move(taxKey)};
}

LoyaltyProgramDef programWith(std::vector<Json> rules, std::vector<Json> rewards) {
    return LoyaltyProgramDef::fromJson({{"id", 1}, {"rules", rules}, {"rewards", rewards}});
}

LoyaltyProgramDef rewardsOnly(std::vector<Json> rewards) {
    return programWith({}, std::move(rewards));
}

// Gives the code of the refusal, or "granted" when nothing is thrown. An exception of another type
// is not caught and fails the test.
std::string refusal(const LoyaltyProgramDef& program, const std::vector<LoyaltyBaseLine>& lines,
                    std::vector<LoyaltyRewardRequest> requests, double balance) {
    try {
        loyaltyRewardLines(program, lines, requests, 2, balance, 0.01);
    } catch (const LoyaltyException& e) {
        return e.code();
    }
    return "granted";
}

}  // namespace

TEST(LoyaltyProgram, ReadsTheBootstrapWithDefaults) {
    const Json raw = Json::parse(R"({"loyalty": {"available": true, "programs": [
        {"id": 4, "name": "Club", "rules": [{"id": 1, "product_ids": [3, 3, 5]}],
         "rewards": [{"id": 8, "discount_product_ids": [9, 2], "reward_product_ids": [7, 6], "max_amount": 5,
                      "discount_line_product_id": 99, "all_discount_products": null}]},
        {"id": 5}]}})");
    const std::vector<LoyaltyProgramDef> programs = LoyaltyProgramDef::fromBootstrap(raw);
    ASSERT_EQ(programs.size(), 2u);
    const LoyaltyProgramDef& club = programs[0];
    // The program gives no point name, so this is the default; the rule's mode and tax mode below
    // are defaults too.
    EXPECT_EQ(club.pointName, "Points");
    const LoyaltyRuleDef& rule = club.rules.at(0);
    EXPECT_EQ(rule.mode, "order");
    EXPECT_EQ(rule.taxMode, "incl");
    // Naming products does not switch all_products on, and a product named twice counts once.
    EXPECT_FALSE(rule.allProducts);
    EXPECT_EQ(rule.productIds, (std::set<int64_t>{3, 5}));

    const Json reward = club.rewards.at(0).toJson();
    // The whole text is compared, so key order and number form count: 5 is written as 5.0.
    // Discount products come out sorted, [9,2] as [2,9], while reward products keep their order,
    // [7,6]. A null all_discount_products reads as its default, true.
    EXPECT_EQ(reward.dump(), R"({"id":8,"description":"","type":"discount","required_points":1.0,)"
                             R"("clear_wallet":false,"discount":0.0,"discount_mode":"percent",)"
                             R"("applicability":"order","max_amount":5.0,"all_discount_products":true,)"
                             R"("discount_product_ids":[2,9],"reward_product_ids":[7,6],)"
                             R"("reward_product_qty":1.0,"discount_line_product_id":99})");
    EXPECT_TRUE(programs[1].rules.empty());

    // A missing section, a list in its place and an "available" of 1 instead of true all mean that
    // loyalty is off: no programs, and no exception.
    for (const char* off :
         {R"({})", R"({"loyalty": []})", R"({"loyalty": {"available": 1, "programs": [{"id": 1}]}})"}) {
        EXPECT_TRUE(LoyaltyProgramDef::fromBootstrap(Json::parse(off)).empty()) << off;
    }
}

TEST(LoyaltyProgram, MalformedProgramsAreRefused) {
    // Each text has one fault: an id that is missing, text or a real number, an object or a single
    // value where a list belongs, or an amount that is text or a boolean.
    const char* bad[] = {
        R"({"name": "no id"})",
        R"({"id": "4"})",
        R"({"id": 4, "rules": {}})",
        R"({"id": 4, "rewards": [{"id": 1.5}]})",
        R"({"id": 4, "rules": [{"mode": "unit"}]})",
        R"({"id": 4, "rules": [{"id": 1, "amount": "2"}]})",
        R"({"id": 4, "rules": [{"id": 1, "product_ids": 3}]})",
        R"({"id": 4, "rewards": [{"id": 1, "discount_product_ids": false}]})",
        R"({"id": 4, "rewards": [{"id": 1, "required_points": true}]})",
    };
    for (const char* program : bad) {
        // "available" is true here, so the programs are read and not passed over.
        const Json raw = {{"loyalty", {{"available", true}, {"programs", Json::array({Json::parse(program)})}}}};
        EXPECT_THROW(LoyaltyProgramDef::fromBootstrap(raw), JsonTypeError) << program;
    }
    EXPECT_STREQ(LoyaltyException("NOT_ENOUGH_POINTS").what(), "LoyaltyException(NOT_ENOUGH_POINTS)");
}

TEST(LoyaltyPoints, EarnedByOrderMoneyAndUnitRules) {
    // Rules 4, 5 and 6 must earn nothing: product 99 is not in the sale, rule 5 names no products
    // and does not cover all, and "bonus" is no known mode. Each would add 100 points, so a wrong
    // match is plain to see.
    const LoyaltyProgramDef program = programWith(
        {
            {{"id", 1}, {"mode", "order"}, {"amount", 5}, {"all_products", true}},
            {{"id", 2}, {"mode", "money"}, {"amount", 0.333}, {"tax_mode", "excl"}, {"product_ids", {1}}},
            {{"id", 3}, {"mode", "unit"}, {"amount", 2}, {"product_ids", {2}}, {"minimum_qty", 3}},
            {{"id", 4}, {"mode", "order"}, {"amount", 100}, {"product_ids", {99}}},
            {{"id", 5}, {"mode", "order"}, {"amount", 100}},
            {{"id", 6}, {"mode", "bonus"}, {"amount", 100}, {"all_products", true}},
        },
        {});
    // money multiplies the tax-included sum even with tax_mode "excl": 0.333 x 12 = 3.996 -> 4.00
    EXPECT_NEAR(loyaltyEarned(program, {line(1, 1, 10, 12, 10), line(2, 3, 1, 3, 3)}, 0.01), 5 + 4.0 + 6, kEps);
    // Two units miss the minimum of 3, so the unit rule's points fall away; with three units it
    // gave 3 x 2 = 6.
    EXPECT_NEAR(loyaltyEarned(program, {line(1, 1, 10, 12, 10), line(2, 2, 1, 2, 2)}, 0.01), 5 + 4.0, kEps);
    // An empty sale earns nothing, not even from the order rule that covers all products.
    EXPECT_EQ(loyaltyEarned(program, {}, 0.01), 0);
}

TEST(LoyaltyPoints, MinimumAmountIsComparedAtTheCurrencyRounding) {
    const auto program = [](const char* taxMode) {
        // The mode is left out and defaults to "order", so the result is 10 points or none.
        return programWith(
            {{{"id", 1}, {"amount", 10}, {"all_products", true}, {"minimum_amount", 10}, {"tax_mode", taxMode}}}, {});
    };
    // 9.999 rounds to 10.00 and meets the minimum; 9.99 stays below it.
    EXPECT_EQ(loyaltyEarned(program("incl"), {line(1, 1, 9.999, 9.999, 8)}, 0.01), 10);
    EXPECT_EQ(loyaltyEarned(program("incl"), {line(1, 1, 9.99, 9.99, 8)}, 0.01), 0);
    // With "excl" the 9.99 without taxes is compared, although the total with taxes is 12.
    EXPECT_EQ(loyaltyEarned(program("excl"), {line(1, 1, 10, 12, 9.99)}, 0.01), 0);
    EXPECT_EQ(loyaltyEarned(program("excl"), {line(1, 1, 10, 12, 10)}, 0.01), 10);
}

TEST(LoyaltyPoints, ReturnedIgnoresOrderRulesAndMinimums) {
    // The minimums of 1000 and 50 are far above the returned lines, so points from rules 2 and 3
    // show that they are not applied.
    const LoyaltyProgramDef program = programWith(
        {
            {{"id", 1}, {"mode", "order"}, {"amount", 5}, {"all_products", true}},
            {{"id", 2}, {"mode", "money"}, {"amount", 0.5}, {"product_ids", {1}}, {"minimum_amount", 1000}},
            {{"id", 3}, {"mode", "unit"}, {"amount", 2}, {"product_ids", {2}}, {"minimum_qty", 50}},
        },
        {});
    // 12.01 x 0.5 = 6.005, rounded up to 6.01, plus 2 units x 2 points.
    EXPECT_NEAR(loyaltyReturned(program, {line(1, 1, 10, 12.01, 10), line(2, 2, 1, 2, 2)}), 6.01 + 4, kEps);
    // Only the order rule covers product 3, and order rules take nothing back.
    EXPECT_EQ(loyaltyReturned(program, {line(3, 1, 10, 12, 10)}), 0);
}

TEST(LoyaltyRewards, PercentOrderDiscountConvertedToThePriceBasis) {
    const LoyaltyProgramDef program =
        rewardsOnly({{{"id", 12}, {"discount", 10}, {"required_points", 100}, {"discount_mode", "percent"}}});
    const auto [lines, spent] =
        loyaltyRewardLines(program, {line(1, 2, 10, 23, 20), line(2, 1, 5, 5.75, 5)}, {{12}}, 2, 250, 0.01);
    ASSERT_EQ(lines.size(), 1u);
    // The key joins the reward's id and the place of its request, counted from 1.
    EXPECT_EQ(lines[0].key, "R12-1");
    EXPECT_EQ(lines[0].targetLines, (std::vector<int>{0, 1}));
    EXPECT_EQ(lines[0].qty, 1);
    // 10 % of 28.75 with taxes is 2.875. The unit prices are without taxes, so it is scaled by 25
    // / 28.75 to 2.50.
    EXPECT_NEAR(lines[0].unitPrice, -2.50, kEps);
    EXPECT_EQ(lines[0].pointsCost, 100);
    EXPECT_EQ(spent, 100);
}

TEST(LoyaltyRewards, DiscountIsSplitByTaxKeyAndTheLastGroupTakesTheRest) {
    // "per_order" makes the discount a fixed sum, 3.00 for the whole order.
    const LoyaltyProgramDef program =
        rewardsOnly({{{"id", 3}, {"discount", 3}, {"discount_mode", "per_order"}, {"required_points", 10}}});
    const auto [lines, spent] = loyaltyRewardLines(
        program, {line(1, 1, 10, 10, 10, "1"), line(2, 1, 20, 20, 20, "2"), line(3, 1, 5, 5, 5, "1")}, {{3}}, 2, 10,
        0.01);
    ASSERT_EQ(lines.size(), 2u);
    // group "1" holds lines 0 and 2 (base 15): 15 x 3 / 35 = 1.29; group "2" takes 3.00 - 1.29
    EXPECT_EQ(lines[0].targetLines, (std::vector<int>{0, 2}));
    EXPECT_NEAR(lines[0].unitPrice, -1.29, kEps);
    // Only the first group's line carries the cost, so adding up the lines does not charge the
    // reward twice.
    EXPECT_EQ(lines[0].pointsCost, 10);
    EXPECT_EQ(lines[1].targetLines, (std::vector<int>{1}));
    EXPECT_NEAR(lines[1].unitPrice, -1.71, kEps);
    EXPECT_EQ(lines[1].pointsCost, 0);
    // Both lines come from one request and share its key.
    EXPECT_EQ(lines[0].key, lines[1].key);
    EXPECT_EQ(spent, 10);
}

TEST(LoyaltyRewards, CostIsChargedOnceEvenWhenTheFirstGroupGetsNoLine) {
    const LoyaltyProgramDef program =
        rewardsOnly({{{"id", 3}, {"discount", 0.01}, {"discount_mode", "per_order"}, {"required_points", 10}}});
    // The first group's share of 0.01 rounds to 0.00; the second gets the whole cent but costs nothing itself.
    const auto [lines, spent] =
        loyaltyRewardLines(program, {line(1, 1, 1, 1, 1, "a"), line(2, 1, 3, 3, 3, "b")}, {{3}}, 2, 10, 0.01);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].targetLines, (std::vector<int>{1}));
    EXPECT_EQ(lines[0].pointsCost, 0);
    // The points spent can exceed the sum of the lines' pointsCost, which is 0 here.
    EXPECT_EQ(spent, 10);
}

TEST(LoyaltyRewards, CheapestAndSpecificTargets) {
    const LoyaltyProgramDef program = rewardsOnly({
        {{"id", 1}, {"applicability", "cheapest"}, {"discount", 50}},
        {{"id", 2},
         {"applicability", "specific"},
         {"discount", 10},
         {"all_discount_products", false},
         {"discount_product_ids", {3}}},
    });
    // With taxes, a unit of product 1 costs 24 / 2 = 12 and one of product 3 costs 12 / 3 = 4. The
    // line worth nothing is passed over when the cheapest is sought.
    const std::vector<LoyaltyBaseLine> sale = {line(1, 2, 10, 24, 20), line(2, 1, 0, 0, 0), line(3, 3, 4, 12, 12),
                                               line(4, 1, 4, 4, 4)};
    const auto [lines, spent] = loyaltyRewardLines(program, sale, {{1}, {2}}, 2, 5, 0.01);
    ASSERT_EQ(lines.size(), 2u);
    // lines 2 and 3 both cost 4.00 a unit with taxes: the first of them is the cheapest; one unit at half price
    EXPECT_EQ(lines[0].targetLines, (std::vector<int>{2}));
    EXPECT_NEAR(lines[0].unitPrice, -2.00, kEps);
    EXPECT_EQ(lines[1].targetLines, (std::vector<int>{2}));
    // 10 % of the line's full 12.00, not of the 10.00 left after the first reward.
    EXPECT_NEAR(lines[1].unitPrice, -1.20, kEps);
    EXPECT_EQ(lines[1].key, "R2-2");
    // Neither reward states its points, and the default cost is 1 each.
    EXPECT_EQ(spent, 2);

    // Lines without any amount leave no cheapest one to discount, whatever their unit price.
    EXPECT_EQ(refusal(program, {line(1, 1, 10, 0, 0), line(2, 2, 0, 0, 0)}, {{1}}, 5), "REWARD_NOT_APPLICABLE");
    // The sale does not hold product 3, the only one reward 2 applies to.
    EXPECT_EQ(refusal(program, {line(1, 1, 10, 12, 10)}, {{2}}, 5), "REWARD_NOT_APPLICABLE");
}

TEST(LoyaltyRewards, PerPointDiscountsAndCaps) {
    const LoyaltyProgramDef program = rewardsOnly({
        {{"id", 1}, {"discount_mode", "per_point"}, {"discount", 0.1}, {"required_points", 1}},
        {{"id", 2}, {"discount", 75}, {"max_amount", 5}},
        {{"id", 3}, {"discount", 75}, {"max_amount", 0}},
    });
    // Sells one line with equal totals, so no tax conversion enters the figures. A failed ASSERT
    // leaves only this lambda, and the later calls still run.
    const auto check = [&](int64_t reward, double orderTotal, double balance, double unitPrice, double cost) {
        const auto [lines, spent] =
            loyaltyRewardLines(program, {line(1, 1, orderTotal, orderTotal, orderTotal)}, {{reward}}, 2, balance, 0.01);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NEAR(lines[0].unitPrice, unitPrice, kEps) << reward << " on " << orderTotal;
        EXPECT_NEAR(spent, cost, kEps) << reward << " on " << orderTotal;
    };
    // All 30 points are used, at 0.10 each.
    check(1, 10, 30, -3.00, 30);
    // The order is worth only 2.00, so 20 points are enough and the other 10 are kept.
    check(1, 2, 30, -2.00, 20);
    // 75 % would be 7.50, and the cap holds it at 5.00.
    check(2, 10, 1, -5.00, 1);
    // A max_amount of 0 means no cap.
    check(3, 10, 1, -7.50, 1);
}

TEST(LoyaltyRewards, ProductRewardsUseFreeUnitsOnce) {
    const LoyaltyProgramDef program = rewardsOnly({
        {{"id", 1},
         {"type", "product"},
         {"reward_product_ids", {5, 6}},
         {"reward_product_qty", 1},
         {"required_points", 10}},
        {{"id", 2},
         {"type", "product"},
         {"reward_product_ids", {6}},
         {"reward_product_qty", 3},
         {"clear_wallet", true},
         {"required_points", 5}},
    });
    const std::vector<LoyaltyBaseLine> sale = {line(1, 1, 4, 4, 4), line(5, 1, 3.333, 4, 3.33, "1", 10),
                                               line(6, 2, 2.5, 5, 5)};
    // The first request uses up the only unit of product 5, so the second moves on to product 6,
    // the next in the reward's list.
    const auto [lines, spent] = loyaltyRewardLines(program, sale, {{1}, {1}, {2}}, 2, 50, 0.01);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].targetLines, (std::vector<int>{1}));
    EXPECT_NEAR(lines[0].unitPrice, -3.00, kEps);  // 3.333 less 10 %
    EXPECT_EQ(lines[1].targetLines, (std::vector<int>{2}));
    EXPECT_EQ(lines[1].qty, 1);
    // the wallet-clearing reward gets the one unit left and costs all that remains after 10 + 10
    EXPECT_EQ(lines[2].targetLines, (std::vector<int>{2}));
    // The reward offers 3 units but only one is still free, so it is granted for that one and not
    // refused.
    EXPECT_EQ(lines[2].qty, 1);
    EXPECT_EQ(lines[2].pointsCost, 30);
    EXPECT_EQ(lines[2].key, "R2-3");
    EXPECT_EQ(spent, 50);

    // One unit cannot serve two requests, and here product 6 is not in the sale to fall back on.
    EXPECT_EQ(refusal(program, {line(5, 1, 3, 3, 3)}, {{1}, {1}}, 50), "REWARD_PRODUCT_MISSING");
    EXPECT_EQ(refusal(program, {line(1, 1, 3, 3, 3)}, {{1}}, 50), "REWARD_PRODUCT_MISSING");
}

TEST(LoyaltyRewards, BalanceRunsAcrossRequestsAndRefusalsEndEverything) {
    const LoyaltyProgramDef program = rewardsOnly({
        {{"id", 1}, {"discount", 10}, {"required_points", 60}},
        {{"id", 2}, {"discount", 5}, {"required_points", 40.004}, {"clear_wallet", true}},
    });
    const std::vector<LoyaltyBaseLine> sale = {line(1, 1, 100, 100, 100)};
    // The first request leaves 40 points, too few for another 60.
    EXPECT_EQ(refusal(program, sale, {{1}, {1}}, 100), "NOT_ENOUGH_POINTS");
    // The first request could be granted, but the unknown id 9 throws and no lines come back at
    // all.
    EXPECT_EQ(refusal(program, sale, {{1}, {9}}, 100), "REWARD_UNAVAILABLE");
    // 40.00 left meets 40.004 at two decimals; the wallet-clearing reward then takes the 40 left
    const auto [lines, spent] = loyaltyRewardLines(program, sale, {{1}, {2}}, 2, 100, 0.01);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].pointsCost, 40);
    EXPECT_EQ(spent, 100);
    // The comparison at two decimals still tells 59.99 from 60.
    EXPECT_EQ(refusal(program, sale, {{1}}, 59.99), "NOT_ENOUGH_POINTS");
}

TEST(LoyaltyRewards, PriceDigitsSetTheUnitPriceStep) {
    const LoyaltyProgramDef program = rewardsOnly({{{"id", 1}, {"discount", 12.5}}});
    const auto lines0 = loyaltyRewardLines(program, {line(1, 1, 10, 10, 10)}, {{1}}, 0, 1, 0.01).first;
    // 12.5 % of 10 is 1.25, which zero price digits round to 1.
    EXPECT_EQ(lines0.at(0).unitPrice, -1);
    const auto lines3 = loyaltyRewardLines(program, {line(1, 1, 10, 10, 10)}, {{1}}, 3, 1, 0.01).first;
    EXPECT_NEAR(lines3.at(0).unitPrice, -1.25, kEps);
}

// Stacked rewards share what is left of the lines: the sale never goes below zero, and a reward that would take
// nothing more is refused (and not offered).
TEST(LoyaltyRewards, StackedRewardsNeverGoBelowZero) {
    const LoyaltyProgramDef program = rewardsOnly({
        {{"id", 1}, {"discount", 100}, {"required_points", 1}},
        {{"id", 2}, {"discount_mode", "per_order"}, {"discount", 8}, {"required_points", 1}},
        {{"id", 3}, {"type", "product"}, {"reward_product_ids", {1}}, {"required_points", 1}},
    });
    // One sale, the rewards asked for in order, and the unit prices of all the reward lines in the
    // order they come back.
    struct Case {
        std::vector<LoyaltyBaseLine> sale;
        std::vector<LoyaltyRewardRequest> requests;
        std::vector<double> unitPrices;  // empty: refused as giving nothing
    };
    // After 8.00 off 9.57 only 1.57 is left, and that caps both a second discount and a free unit.
    // In the sale with two tax keys 8.00 splits into 4 and 4, which leaves 1 and 1 for the next
    // reward.
    const std::vector<Case> cases = {
        {{line(1, 1, 100, 100, 100)}, {{1}}, {-100}},
        {{line(1, 1, 100, 100, 100)}, {{1}, {1}}, {}},
        {{line(1, 1, 9.57, 9.57, 9.57)}, {{2}, {2}}, {-8, -1.57}},
        {{line(1, 1, 9.57, 9.57, 9.57)}, {{2}, {2}, {2}}, {}},
        {{line(1, 1, 5, 5, 5), line(2, 1, 5, 5, 5, "2")}, {{2}, {2}}, {-4, -4, -1, -1}},
        {{line(1, 1, 9.57, 9.57, 9.57)}, {{2}, {3}}, {-8, -1.57}},
        {{line(1, 1, 9.57, 9.57, 9.57)}, {{1}, {3}}, {}},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        // The last request is set apart because loyaltyRewardGives asks whether one more reward
        // would still take something after those before it. With a single request, the list before
        // it is empty.
        const LoyaltyRewardRequest last = c.requests.back();
        std::vector<LoyaltyRewardRequest> before(c.requests.begin(), c.requests.end() - 1);
        // The offer must agree with the outcome: it is true exactly when the case expects lines.
        EXPECT_EQ(loyaltyRewardGives(program, c.sale, before, last.rewardId, 2, 0.01), !c.unitPrices.empty()) << n;
        if (c.unitPrices.empty()) {
            // The balance of 10 covers three requests at 1 point each, so the refusal comes from
            // the amounts and not from the points.
            EXPECT_EQ(refusal(program, c.sale, c.requests, 10), "REWARD_NOT_APPLICABLE") << n;
            continue;
        }
        const auto [lines, spent] = loyaltyRewardLines(program, c.sale, c.requests, 2, 10, 0.01);
        ASSERT_EQ(lines.size(), c.unitPrices.size()) << n;
        double total = 0;
        for (const LoyaltyBaseLine& l : c.sale) {
            total += l.totalIncluded;
        }
        for (size_t k = 0; k < lines.size(); ++k) {
            EXPECT_NEAR(lines[k].unitPrice, c.unitPrices[k], kEps) << n << " line " << k;
            // Reward prices are negative, so adding them brings the sale's total down.
            total += lines[k].unitPrice * lines[k].qty;
        }
        EXPECT_GE(total, -kEps) << n;
    }
}

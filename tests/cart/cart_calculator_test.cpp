/*
 * Checks how CartCalculator turns a Cart into CartTotals: prices, taxes, cash rounding and loyalty
 * rewards. Boot data from shopBoot() passes through calculator(), where a test may alter the Json,
 * into the PosBootstrap the calculator is built from; the test then fills a Cart, calls compute
 * and reads lines, tax groups, dues and reward lines. Loyalty appears in the totals when a program
 * is set through setProgram, the cart has a customer and it holds at least one line. LoyaltyCarts
 * prepares all three, while the eco-tax tests replace the shop's taxes and rewards to check
 * amounts across tax mixes.
 */
#include <gtest/gtest.h>

#include "cart_fixture.h"
#include "core/float_round.h"
#include "domain/loyalty/loyalty_program_def.h"
#include "domain/pos/cart_calculator.h"

using namespace corvel;
using corvel::test::customer;
using corvel::test::product;
using corvel::test::shopBoot;

namespace {

// Tolerance for comparing doubles, far smaller than a cent: a result that misses by 0.01 fails,
// and only binary rounding noise passes.
constexpr double kCent = 1e-9;

// Keeps the order of the taxes, so comparing with an expected list also checks which tax comes
// first.
std::vector<int64_t> taxIds(const std::vector<TaxDef>& taxes) {
    std::vector<int64_t> ids;
    for (const TaxDef& t : taxes) {
        ids.push_back(t.id);
    }
    return ids;
}

// Each call starts from a fresh shopBoot(), and change edits that Json before PosBootstrap is
// built from it, so settings made for one calculator don't reach another. Without an argument the
// std::function is empty and has to be tested first, since calling an empty one throws
// std::bad_function_call.
CartCalculator calculator(const std::function<void(Json&)>& change = {}) {
    Json boot = shopBoot();
    if (change) {
        change(boot);
    }
    return CartCalculator(PosBootstrap(std::move(boot)));
}

// One point per unit of money spent taxes included, and one reward of every kind.
Json loyaltyMember() {
    // Reward 10 names no applicability and reward 12 no discount_mode, yet the tests expect a
    // discount on the whole order and a percentage, so the defaults used in parsing matter here.
    return Json::parse(R"({"available": true, "programs": [{"id": 4, "name": "Club", "point_name": "Stars",
        "rules": [{"id": 1, "mode": "money", "amount": 1, "all_products": true}],
        "rewards": [
          {"id": 10, "type": "discount", "discount": 10, "discount_mode": "percent", "required_points": 100},
          {"id": 11, "type": "product", "reward_product_ids": [5], "required_points": 50},
          {"id": 12, "applicability": "cheapest", "discount": 50, "required_points": 30},
          {"id": 13, "applicability": "specific", "all_discount_products": false, "discount_product_ids": [1],
           "discount_mode": "per_order", "discount": 5, "required_points": 20},
          {"id": 14, "discount_mode": "per_point", "discount": 0.1, "required_points": 1}]}]})");
}

// Starts from a member holding 250 points and a cart worth 140.00 taxes included. GoogleTest
// builds a new fixture object for every test, so a test may change lines, points, partner or
// program without affecting the next one.
class LoyaltyCarts : public ::testing::Test {
protected:
    LoyaltyCarts() : m_calc(calculator([](Json& b) { b["loyalty"] = loyaltyMember(); })) {
        // The program is read back from the boot data the calculator already holds, so the loyalty
        // key has to be added in the initializer, before this line runs.
        m_calc.setProgram(LoyaltyProgramDef::fromBootstrap(m_calc.boot().raw()).at(0));
        m_cart.partner = customer();
        m_cart.loyaltyPoints = 250;
        m_cart.add(product(1, 100, {1}), false);    // 100 + 20 % = 120.00
        m_cart.add(product(5, 10, {2}), false, 2);  // 10 % included: 20.00
    }

    // Replaces earlier requests, so calls within a test don't add up, but other changes made to
    // the cart stay in force. Ids are kept as given, duplicates included: {11, 11, 11} asks for
    // the same reward three times.
    CartTotals withRequests(std::vector<int64_t> rewardIds) {
        m_cart.rewardRequests.clear();
        for (int64_t id : rewardIds) {
            m_cart.rewardRequests.push_back({id});
        }
        return m_calc.compute(m_cart);
    }

    CartCalculator m_calc;
    Cart m_cart;
};

}  // namespace

// The 10 % discount lowers the base before tax: 100 becomes 90, and 20 % on it gives 18 of tax and
// 108 in total. unitPrice still shows 100, the price before the discount. discountTotal is the
// difference with taxes, 120 - 108 = 12, not the 10 taken off the untaxed price.
TEST(CartCalculator, LineDiscountCountsTaxesIncluded) {
    const CartCalculator calc = calculator();
    Cart cart;
    cart.add(product(1, 100, {1}), false).discount = 10;
    const CartTotals totals = calc.compute(cart);
    ASSERT_EQ(totals.lines.size(), 1u);
    EXPECT_EQ(totals.lines[0].unitPrice, 100);
    EXPECT_NEAR(totals.lines[0].totalExcluded, 90, kCent);
    EXPECT_NEAR(totals.lines[0].totalIncluded, 108, kCent);
    EXPECT_NEAR(totals.untaxed, 90, kCent);
    EXPECT_NEAR(totals.tax, 18, kCent);
    EXPECT_NEAR(totals.total, 108, kCent);
    EXPECT_NEAR(totals.discountTotal, 12, kCent);
    EXPECT_FALSE(totals.loyalty.has_value());
    ASSERT_EQ(totals.taxGroups.size(), 1u);
    EXPECT_EQ(totals.taxGroups[0].name, "VAT 20");
}

TEST(CartCalculator, PricelistsFiscalPositionsAndManualPrices) {
    const CartCalculator calc = calculator();
    // The arguments are pricelist 1 and fiscal position 6. Product 3 shows both at work: 110 less
    // 10 % is 99, taking out the included tax gives 99 / 1.1 = 90, and the mapped tax adds 9, so
    // the line ends at 99 again.
    Cart cart(1, 6);
    cart.add(product(2, 50, {1}), false);                    // pricelist: 45, VAT 20 kept
    cart.add(product(3, 110, {2}), false);                   // included 10 % becomes added 10 %: 100 + 10
    cart.add(product(3, 110, {2}), false).manualPrice = 30;  // kept as typed, taxed with the mapped tax
    const CartTotals totals = calc.compute(cart);
    EXPECT_NEAR(totals.lines[0].unitPrice, 45, kCent);
    EXPECT_NEAR(totals.lines[0].totalIncluded, 54, kCent);
    EXPECT_NEAR(totals.lines[1].unitPrice, 90, kCent) << "pricelist 99 less the included 10 %";
    EXPECT_EQ(taxIds(totals.lines[1].taxes), (std::vector<int64_t>{4}));
    EXPECT_NEAR(totals.lines[1].totalIncluded, 99, kCent);
    // A typed price skips both the pricelist and the removal of the included tax: 30 stays 30, and
    // the mapped 10 % added on top gives 33.
    EXPECT_EQ(totals.lines[2].unitPrice, 30);
    EXPECT_NEAR(totals.lines[2].totalIncluded, 33, kCent);
    EXPECT_NEAR(totals.total, 54 + 99 + 33, kCent);

    // The same cart is computed again. Unit prices don't move, because the included 10 % is taken
    // out of product 3 under this position too, but the exempt rate adds nothing: 45 + 90 + 30 =
    // 165.
    cart.fiscalPositionId = 5;  // exports: every VAT becomes the exempt rate
    const CartTotals exported = calc.compute(cart);
    EXPECT_NEAR(exported.lines[0].unitPrice, 45, kCent);
    EXPECT_NEAR(exported.lines[1].unitPrice, 90, kCent);
    EXPECT_EQ(exported.lines[2].unitPrice, 30);
    EXPECT_NEAR(exported.total, 45 + 90 + 30, kCent);
    EXPECT_EQ(exported.tax, 0);

    // taxesFor gives a pair: the product's own taxes, then the list after mapping. Position 6 maps
    // tax 2 alone, so {2, 1} becomes {4, 1}, with the order kept and tax 1 passed through.
    const auto [own, mapped] = calc.taxesFor(product(3, 110, {2, 1}), 6);
    EXPECT_EQ(taxIds(own), (std::vector<int64_t>{2, 1}));
    EXPECT_EQ(taxIds(mapped), (std::vector<int64_t>{4, 1}));
    // The boot data has no fiscal position 77; an unknown id maps nothing and raises no error.
    EXPECT_EQ(taxIds(calc.taxesFor(product(3, 110, {2}), 77).second), (std::vector<int64_t>{2}));
    // Without a mapping the included 10 % stays inside the price: 110 less 10 % is 99, where the
    // mapped lines above show 90.
    EXPECT_EQ(calc.unitPrice(product(3, 110, {2}), std::nullopt, 1, 1), 99);
    EXPECT_EQ(calc._roundingMethod(), "round_per_line");

    // Turning use_pricelist off overrides the pricelist asked for: product 2 stays at its list
    // price of 50, both in a direct unitPrice call and for the cart, which still holds pricelist
    // 1.
    const CartCalculator listPrices = calculator([](Json& b) { b["config"]["use_pricelist"] = false; });
    EXPECT_EQ(listPrices.unitPrice(product(2, 50, {1}), std::nullopt, 1, 1), 50);
    EXPECT_NEAR(listPrices.compute(cart).lines[0].unitPrice, 50, kCent);
}

// A negative quantity flips the sign of base and tax alike: -2 x 10 is -20, and -24 with the 20 %.
// The 10.00 sold on the other line brings the total to -14, and the cash due stays negative
// instead of stopping at zero.
TEST(CartCalculator, ReturnedGoodsGiveNegativeTotals) {
    const CartCalculator calc = calculator();
    Cart cart;
    cart.add(product(1, 10, {1}), false, -2);
    cart.add(product(5, 10, {2}), false, 1);
    const CartTotals totals = calc.compute(cart);
    EXPECT_NEAR(totals.lines[0].totalExcluded, -20, kCent);
    EXPECT_NEAR(totals.lines[0].totalIncluded, -24, kCent);
    EXPECT_NEAR(totals.total, -14, kCent);
    EXPECT_NEAR(totals.dueCash, -14, kCent);
}

// The shop rounds half up in steps of 0.05: 10.03 is 200.6 steps, which becomes 201 steps or
// 10.05. The settings decide where this shows: nowhere, in dueCash alone, or in the total and both
// dues. The product has no tax, so the total before rounding is exactly its price.
TEST(CartCalculator, CashRounding) {
    Cart cart;
    cart.add(product(6, 10.03), false);

    const CartCalculator off = calculator();
    const CartTotals plain = off.compute(cart);
    EXPECT_NEAR(plain.dueCash, 10.03, kCent);
    EXPECT_NEAR(plain.dueOther, 10.03, kCent);

    const CartCalculator cashOnly = calculator([](Json& b) {
        b["config"]["cash_rounding"] = true;
        b["config"]["only_round_cash_method"] = true;
    });
    // With cash alone rounded, the rounding stays out of the total and roundingDifference remains
    // 0; the 0.02 is visible just as the gap between dueCash and dueOther.
    const CartTotals onlyCash = cashOnly.compute(cart);
    EXPECT_NEAR(onlyCash.total, 10.03, kCent);
    EXPECT_NEAR(onlyCash.dueOther, 10.03, kCent);
    EXPECT_NEAR(onlyCash.dueCash, 10.05, kCent);
    EXPECT_EQ(onlyCash.roundingDifference, 0);

    const CartCalculator everyMethod = calculator([](Json& b) { b["config"]["cash_rounding"] = true; });
    // Once rounding applies to all methods, the 0.02 becomes part of the total itself, so the
    // total and both dues agree.
    const CartTotals always = everyMethod.compute(cart);
    EXPECT_NEAR(always.roundingDifference, 0.02, kCent);
    EXPECT_NEAR(always.total, 10.05, kCent);
    EXPECT_NEAR(always.dueCash, 10.05, kCent);
    EXPECT_NEAR(always.dueOther, 10.05, kCent);
    // Rounding can also go down: 10.01 is 200.2 steps, hence 200 steps or 10.00.
    EXPECT_NEAR(everyMethod.roundedDue(false, 10.01), 10.0, kCent);

    // The switch inside config and the definition at the top level share the name cash_rounding.
    // Here the switch is on but the definition is gone, and the amount due must stay unrounded
    // instead of the calculation failing.
    const CartCalculator noDefinition = calculator([](Json& b) {
        b["config"]["cash_rounding"] = true;
        b.erase("cash_rounding");
    });
    EXPECT_NEAR(noDefinition.compute(cart).dueCash, 10.03, kCent);
}

// Program, customer, points and a request are all present, so the missing lines alone decide: no
// reward is priced and loyalty stays empty, without even an error code for the request. Code
// reading loyalty has to check has_value() first.
TEST(CartCalculator, EmptyCartGivesZeroTotalsWhateverIsRequested) {
    CartCalculator calc = calculator([](Json& b) { b["loyalty"] = loyaltyMember(); });
    calc.setProgram(LoyaltyProgramDef::fromBootstrap(calc.boot().raw()).at(0));
    Cart cart;
    cart.partner = customer();
    cart.loyaltyPoints = 500;
    cart.rewardRequests = {{10}};
    const CartTotals totals = calc.compute(cart);
    EXPECT_TRUE(totals.lines.empty());
    EXPECT_TRUE(totals.rewardLines.empty());
    EXPECT_FALSE(totals.loyalty.has_value());
    EXPECT_EQ(totals.total, 0);
    EXPECT_EQ(totals.dueCash, 0);
}

TEST_F(LoyaltyCarts, PointsNeedAProgramAndACustomer) {
    const CartTotals totals = withRequests({});
    ASSERT_TRUE(totals.loyalty.has_value());
    EXPECT_EQ(totals.loyalty->program.pointName, "Stars");
    // balance is what the customer held before this sale; the 140 points earned at one per unit of
    // money are reported apart and not added to it.
    EXPECT_EQ(totals.loyalty->balance, 250);
    EXPECT_NEAR(totals.loyalty->earned, 140, kCent);
    EXPECT_EQ(totals.loyalty->spent, 0);
    EXPECT_FALSE(totals.loyalty->errorCode.has_value());
    EXPECT_NEAR(totals.total, 140, kCent);

    // Taking away either the customer or the program drops the whole loyalty part, and the request
    // for reward 10 is then not reported as an error. The customer is put back before the program
    // goes, so each condition is tested alone.
    m_cart.partner.reset();
    EXPECT_FALSE(withRequests({10}).loyalty.has_value());
    m_cart.partner = customer();
    m_calc.setProgram(std::nullopt);
    EXPECT_FALSE(withRequests({10}).loyalty.has_value());
}

TEST_F(LoyaltyCarts, EveryRewardKindBecomesDiscountLines) {
    struct Case {
        int64_t reward;
        size_t lines;
        double discount;  // taxes included
        double spent;
    };
    // Rewards 10 to 13 spend their required_points once. Reward 14 spends the whole balance
    // although it asks for 1 point, since 250 x 0.10 = 25.00 still fits in the 140.00 due. Rewards
    // 10 and 14 cover both cart lines, whose taxes differ, and so need two reward lines; the
    // others touch one product.
    const std::vector<Case> cases = {
        {10, 2, 14.00, 100},  // 10 % of 140, split between the 20 % and the included 10 % lines
        {11, 1, 10.00, 50},   // one unit of product 5 free
        {12, 1, 5.00, 30},    // half of the cheapest unit (product 5 at 10.00)
        {13, 1, 5.00, 20},    // 5.00 off product 1 only
        {14, 2, 25.00, 250},  // 0.10 a point: 250 points buy 25.00
    };
    for (const Case& c : cases) {
        const CartTotals totals = withRequests({c.reward});
        ASSERT_TRUE(totals.loyalty.has_value());
        EXPECT_FALSE(totals.loyalty->errorCode.has_value()) << c.reward;
        EXPECT_EQ(totals.rewardLines.size(), c.lines) << c.reward;
        EXPECT_NEAR(totals.discountTotal, c.discount, kCent) << c.reward;
        EXPECT_NEAR(totals.total, 140 - c.discount, kCent) << c.reward;
        EXPECT_NEAR(totals.loyalty->spent, c.spent, kCent) << c.reward;
        // Points are earned on the goods before rewards: a discount of 25.00 still leaves 140
        // earned, not 115.
        EXPECT_NEAR(totals.loyalty->earned, 140, kCent) << c.reward;
    }

    // A reward line is taxed like the first line it covers.
    const CartTotals order = withRequests({10});
    EXPECT_EQ(order.rewardLines[0].reward.key, "R10-1");
    EXPECT_EQ(taxIds(order.rewardLines[0].taxes), (std::vector<int64_t>{1}));
    // The product at 100 loses 10 % of its untaxed price, which is 10, and the 2 of tax on it, 12
    // in all. The other reward line takes 2.00 off 20.00 with the tax already inside.
    EXPECT_NEAR(order.rewardLines[0].totalExcluded, -10, kCent);
    EXPECT_NEAR(order.rewardLines[0].totalIncluded, -12, kCent);
    EXPECT_EQ(taxIds(order.rewardLines[1].taxes), (std::vector<int64_t>{2}));
    EXPECT_NEAR(order.rewardLines[1].totalIncluded, -2, kCent);
    // Tax on the goods is 20 and 20 - 20 / 1.1 = 1.82. The reward lines give back 2 on the first
    // and 2 - 2 / 1.1 = 0.18 on the second.
    EXPECT_NEAR(order.tax, 20 + 1.82 - 2 - 0.18, kCent);
}

TEST_F(LoyaltyCarts, TwoRequestsShareOneBalance) {
    m_cart.loyaltyPoints = 150;
    // The costs, 100 + 50, use up a balance of exactly 150, which is still enough. The discounts
    // add up to 14 + 10 = 24, so the percentage is taken on the full 140 and the free unit is
    // still worth its full 10.00.
    const CartTotals both = withRequests({10, 11});
    EXPECT_FALSE(both.loyalty->errorCode.has_value());
    EXPECT_EQ(both.rewardLines.size(), 3u);
    // Reward 10 already produced two lines, so this is the third line, yet its key ends in 2: the
    // suffix matches the place of the request in the list, not a count of lines.
    EXPECT_EQ(both.rewardLines[2].reward.key, "R11-2");
    EXPECT_NEAR(both.loyalty->spent, 150, kCent);
    EXPECT_NEAR(both.discountTotal, 24, kCent);

    // Being 0.01 point short refuses both requests, though 149.99 would pay for reward 10 alone:
    // requests are granted together or not at all, and a refusal spends nothing.
    m_cart.loyaltyPoints = 149.99;
    const CartTotals refused = withRequests({10, 11});
    EXPECT_EQ(refused.loyalty->errorCode, "NOT_ENOUGH_POINTS");
    EXPECT_TRUE(refused.rewardLines.empty());
    EXPECT_EQ(refused.loyalty->spent, 0);
    EXPECT_NEAR(refused.total, 140, kCent);
}

TEST_F(LoyaltyCarts, RefusedRewardsLeaveTheTotalsUntouched) {
    // Computes the cart without requests on each call, so the comparison follows the points and
    // lines changed between calls. Returning "granted" when there is no error code makes an
    // unexpected grant readable in the failure message.
    const auto refusedWith = [&](std::vector<int64_t> rewards) -> std::string {
        const CartTotals plain = withRequests({});
        const CartTotals totals = withRequests(std::move(rewards));
        EXPECT_TRUE(totals.rewardLines.empty());
        EXPECT_NEAR(totals.total, plain.total, kCent);
        EXPECT_NEAR(totals.discountTotal, plain.discountTotal, kCent);
        EXPECT_NEAR(totals.loyalty->earned, plain.loyalty->earned, kCent);
        return totals.loyalty->errorCode.value_or("granted");
    };
    EXPECT_EQ(refusedWith({99}), "REWARD_UNAVAILABLE");
    // Points are not the obstacle here: 3 x 50 is 150 out of 250. The cart holds two units of
    // product 5, so the third request finds no unit left, and the two that would fit are refused
    // with it.
    EXPECT_EQ(refusedWith({11, 11, 11}), "REWARD_PRODUCT_MISSING");

    m_cart.loyaltyPoints.reset();  // never fetched: counts as no points
    EXPECT_EQ(refusedWith({13}), "NOT_ENOUGH_POINTS");
    // An unset balance is reported as unset and not as 0, so unknown points can be told from none.
    EXPECT_FALSE(withRequests({13}).loyalty->balance.has_value());

    m_cart.loyaltyPoints = 250;
    // Reward 13 is limited to product 1. With that line gone, its 20 points are affordable but no
    // line qualifies.
    m_cart.remove(m_cart.lines[0].uuid);  // no product 1 left for the specific discount
    EXPECT_EQ(refusedWith({13}), "REWARD_NOT_APPLICABLE");
}

TEST_F(LoyaltyCarts, ASaleThatReturnsGoodsEarnsAndReturnsButGetsNoReward) {
    m_cart.setQty(m_cart.lines[1].uuid, -1);  // product 5 comes back: 10.00
    const CartTotals totals = withRequests({10});
    EXPECT_TRUE(totals.rewardLines.empty());
    // Goods sold and goods returned are counted apart: 120 points for the 120.00 sold and 10 taken
    // back for the 10.00 returned, not 110 net.
    EXPECT_NEAR(totals.loyalty->earned, 120, kCent);
    EXPECT_NEAR(totals.loyalty->returned, 10, kCent);
    EXPECT_EQ(totals.loyalty->spent, 0);
    // The request is refused, not kept unshown: kept, it would go out with the sale and the server would price it.
    EXPECT_EQ(totals.loyalty->errorCode, std::optional<std::string>("REWARD_ON_RETURN"));
    EXPECT_FALSE(withRequests({}).loyalty->errorCode.has_value());

    // Points taken back never exceed what the customer has plus what this sale earns.
    m_cart.loyaltyPoints = -115;
    // A balance of -115 plus 120 earned leaves 5 points, so 5 of the 10 are taken back.
    EXPECT_NEAR(withRequests({}).loyalty->returned, 5, kCent);
    m_cart.loyaltyPoints = -500;
    // -500 + 120 is still below zero; the limit stops at 0, so returned does not turn negative and
    // give points away.
    EXPECT_EQ(withRequests({}).loyalty->returned, 0);
    m_cart.loyaltyPoints.reset();
    // With no known balance the full 10 are taken back.
    EXPECT_NEAR(withRequests({}).loyalty->returned, 10, kCent);
}

// targetLines holds zero-based positions in the cart's lines. The cart has positions 0 and 1, so 2
// must throw instead of being skipped. _compute takes reward lines that are already worked out,
// and called directly like this it leaves loyalty empty although program and customer are set.
TEST_F(LoyaltyCarts, ARewardLineMustTargetACartLine) {
    RewardLineCalc stray;
    stray.key = "R10-1";
    stray.targetLines = {2};
    stray.qty = 1;
    stray.unitPrice = -1;
    EXPECT_THROW(m_calc._compute(m_cart, {stray}), std::out_of_range);
    // Position 1 is product 5, whose tax 2 the reward line takes over. That tax is included in
    // prices, so a unit price of -1 takes off exactly 1.00 with taxes.
    stray.targetLines = {1};
    const CartTotals totals = m_calc._compute(m_cart, {stray});
    EXPECT_EQ(taxIds(totals.rewardLines.at(0).taxes), (std::vector<int64_t>{2}));
    EXPECT_NEAR(totals.discountTotal, 1, kCent);
    EXPECT_FALSE(totals.loyalty.has_value());
}

namespace {

// The demonstration shop's taxes: VAT 20 % included in prices (1), 10 % (2) and 5.5 % (3) added, an eco-tax of 0.50
// a unit that the VAT is also taken on (4), VAT 20 % added (5), the eco-tax and that VAT as one group (6), a 7 %
// stamp duty computed on the price with it (8). Fiscal position 2 turns the included VAT into the added one.
// Rewards: 10.00 and 5.00 off the order, 5 % of it.
CartCalculator ecoShop() {
    // Taxes, fiscal positions and loyalty are replaced as a whole, so ids don't mean the same as
    // in shopBoot(): tax 1 is included in prices here and added there. Currency and rounding
    // method remain those of the basic shop.
    return calculator([](Json& b) {
        b["taxes"] = Json::parse(R"([
          {"id": 1, "name": "TVA 20% TTC", "amount_type": "percent", "amount": 20, "price_include": true,
           "sequence": 10, "tax_group_id": 1, "tax_group_name": "TVA 20%", "tax_group_sequence": 1},
          {"id": 2, "name": "TVA 10%", "amount_type": "percent", "amount": 10, "sequence": 10,
           "tax_group_id": 2, "tax_group_name": "TVA 10%", "tax_group_sequence": 2},
          {"id": 3, "name": "TVA 5,5%", "amount_type": "percent", "amount": 5.5, "sequence": 10,
           "tax_group_id": 3, "tax_group_name": "TVA 5,5%", "tax_group_sequence": 3},
          {"id": 4, "name": "Écotaxe", "amount_type": "fixed", "amount": 0.5, "include_base_amount": true,
           "sequence": 5, "tax_group_id": 4, "tax_group_name": "Écotaxe", "tax_group_sequence": 4},
          {"id": 5, "name": "TVA 20%", "amount_type": "percent", "amount": 20, "sequence": 10,
           "tax_group_id": 1, "tax_group_name": "TVA 20%", "tax_group_sequence": 1},
          {"id": 6, "name": "Écotaxe + TVA 20%", "amount_type": "group", "amount": 0, "sequence": 10,
           "children_tax_ids": [4, 5]},
          {"id": 8, "name": "Timbre 7%", "amount_type": "division", "amount": 7, "sequence": 20,
           "tax_group_id": 6, "tax_group_name": "Timbre", "tax_group_sequence": 6}])");
        b["fiscal_positions"] = Json::parse(R"([{"id": 2, "name": "Pro", "tax_map": {"1": [5]}}])");
        b["loyalty"] = Json::parse(R"({"available": true, "programs": [{"id": 1, "rules": [],
          "rewards": [{"id": 1, "discount_mode": "per_order", "discount": 10, "required_points": 100},
                      {"id": 2, "discount_mode": "per_order", "discount": 5, "required_points": 100},
                      {"id": 3, "discount_mode": "percent", "discount": 5, "required_points": 100}]}]})");
    });
}

// Gives 0 when no group has that name, so carts with and without the eco-tax can be compared in
// the same way.
double ecoTax(const CartTotals& totals) {
    double amount = 0;
    for (const TaxGroupTotal& group : totals.taxGroups) {
        amount += group.name == "Écotaxe" ? group.amount : 0;
    }
    return amount;
}

// Reward lines have negative totals; subtracting them gives the amount taken as a positive number,
// or 0 when there are no reward lines.
double rewardsTaken(const CartTotals& totals) {
    double taken = 0;
    for (const ComputedRewardLine& line : totals.rewardLines) {
        taken -= line.totalIncluded;
    }
    return taken;
}

}  // namespace

// One chocolate at 12.00 with its eco-tax and a reward of 10.00: the reward takes 10.00, not the eco-tax with it.
TEST(EcoTaxedRewards, AFixedRewardTakesItsAmountAndLeavesTheEcoTax) {
    CartCalculator calc = ecoShop();
    calc.setProgram(LoyaltyProgramDef::fromBootstrap(calc.boot().raw()).at(0));
    Cart cart;
    cart.partner = customer();
    cart.loyaltyPoints = 500;
    cart.add(product(1, 12, {1, 4}), false);
    cart.rewardRequests = {{1}};
    const CartTotals totals = calc.compute(cart);
    ASSERT_FALSE(totals.loyalty->errorCode.has_value());
    ASSERT_EQ(totals.rewardLines.size(), 1u);
    // The goods cost 12.00 with the VAT inside plus 0.50 of eco-tax, 12.50 in all, and 10.00 off
    // leaves 2.50. For the eco-tax to stay whole, the reward line takes over tax 1 and drops tax
    // 4.
    EXPECT_EQ(taxIds(totals.rewardLines[0].taxes), (std::vector<int64_t>{1}));
    EXPECT_NEAR(totals.rewardLines[0].totalIncluded, -10, kCent);
    EXPECT_NEAR(totals.discountTotal, 10, kCent);
    EXPECT_NEAR(totals.total, 2.50, kCent);
    EXPECT_NEAR(ecoTax(totals), 0.50, kCent);
}

// Every tax mix of the shop alone and all together, with and without the fiscal position, under each reward: the
// reward lines take exactly the rounded reward, the total drops by it, no line carries the eco-tax, and the eco-tax
// stays what the goods owe.
TEST(EcoTaxedRewards, EveryTaxMixGivesTheRewardToTheCent) {
    CartCalculator calc = ecoShop();
    calc.setProgram(LoyaltyProgramDef::fromBootstrap(calc.boot().raw()).at(0));
    // Each entry is the tax list of one product; {6} is the group and {} means no tax. With the
    // combined cart this makes 8 carts, each run with 2 fiscal settings and 3 rewards: 48 cases.
    const std::vector<std::vector<int64_t>> mixes = {{1}, {2}, {3}, {1, 4}, {6}, {8}, {}};
    std::vector<std::pair<std::string, Cart>> carts;
    Cart everything;
    for (size_t m = 0; m < mixes.size(); ++m) {
        Cart one;
        // Each product goes into its own cart and into the combined one. Prices rise by 1.17 and
        // quantities cycle through 1, 2 and 3, so m = 4 gives 2 units at 9.03.
        for (Cart* cart : {&one, &everything}) {
            cart->add(product(static_cast<int64_t>(m + 1), 4.35 + 1.17 * static_cast<double>(m), mixes[m]), false,
                      1 + static_cast<double>(m % 3));
        }
        carts.emplace_back("mix " + std::to_string(m), std::move(one));
    }
    carts.emplace_back("every mix", std::move(everything));
    for (auto& [name, cart] : carts) {
        for (const std::optional<int64_t> fiscal : {std::optional<int64_t>{}, std::optional<int64_t>{2}}) {
            for (const int64_t reward : {1, 2, 3}) {
                const std::string where =
                    name + (fiscal ? ", fiscal position" : "") + ", reward " + std::to_string(reward);
                cart.fiscalPositionId = fiscal;
                cart.partner = customer();
                cart.loyaltyPoints = 500;
                // The cart still holds the request of the previous round. It must be cleared
                // first, or plain would already contain a reward and every comparison below would
                // be off.
                cart.rewardRequests.clear();
                const CartTotals plain = calc.compute(cart);
                cart.rewardRequests = {{reward}};
                const CartTotals totals = calc.compute(cart);
                ASSERT_FALSE(totals.loyalty->errorCode.has_value()) << where;
                double goods = 0;
                for (const ComputedLine& line : plain.lines) {
                    goods += line.totalIncluded;
                }
                // A fixed reward is capped at the value of the goods: the first cart is worth 4.35
                // without the fiscal position, so rewards of 10.00 and 5.00 both take 4.35. The
                // percentage is rounded to the cent: 5 % of 4.35 is 0.2175, taken as 0.22.
                const double amount =
                    floatRound(reward == 3 ? goods * 0.05 : std::min(goods, reward == 1 ? 10.0 : 5.0), 0.01);
                EXPECT_NEAR(rewardsTaken(totals), amount, kCent) << where;
                EXPECT_NEAR(totals.discountTotal, amount, kCent) << where;
                EXPECT_NEAR(totals.total, plain.total - amount, kCent) << where;
                EXPECT_NEAR(ecoTax(totals), ecoTax(plain), kCent) << where;
                for (const ComputedRewardLine& line : totals.rewardLines) {
                    EXPECT_LT(line.reward.unitPrice, 0) << where;
                    for (const TaxDef& tax : line.taxes) {
                        // The group is ruled out along with the fixed tax, because its children
                        // include the eco-tax and would bring it back onto the reward line.
                        EXPECT_NE(tax.amountType, "fixed") << where;
                        EXPECT_NE(tax.amountType, "group") << where;
                    }
                }
            }
        }
    }
}

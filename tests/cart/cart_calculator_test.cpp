#include <gtest/gtest.h>

#include "cart_fixture.h"
#include "domain/pos/cart_calculator.h"

using namespace corvel;
using corvel::test::customer;
using corvel::test::product;
using corvel::test::shopBoot;

namespace {

constexpr double kCent = 1e-9;

std::vector<int64_t> taxIds(const std::vector<TaxDef>& taxes) {
    std::vector<int64_t> ids;
    for (const TaxDef& t : taxes) {
        ids.push_back(t.id);
    }
    return ids;
}

CartCalculator calculator(const std::function<void(Json&)>& change = {}) {
    Json boot = shopBoot();
    if (change) {
        change(boot);
    }
    return CartCalculator(PosBootstrap(std::move(boot)));
}

// One point per unit of money spent taxes included, and one reward of every kind.
Json loyaltyMember() {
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

class LoyaltyCarts : public ::testing::Test {
protected:
    LoyaltyCarts() : m_calc(calculator([](Json& b) { b["loyalty"] = loyaltyMember(); })) {
        m_calc.setProgram(LoyaltyProgramDef::fromBootstrap(m_calc.boot().raw()).at(0));
        m_cart.partner = customer();
        m_cart.loyaltyPoints = 250;
        m_cart.add(product(1, 100, {1}), false);    // 100 + 20 % = 120.00
        m_cart.add(product(5, 10, {2}), false, 2);  // 10 % included: 20.00
    }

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
    EXPECT_EQ(totals.lines[2].unitPrice, 30);
    EXPECT_NEAR(totals.lines[2].totalIncluded, 33, kCent);
    EXPECT_NEAR(totals.total, 54 + 99 + 33, kCent);

    cart.fiscalPositionId = 5;  // exports: every VAT becomes the exempt rate
    const CartTotals exported = calc.compute(cart);
    EXPECT_NEAR(exported.lines[0].unitPrice, 45, kCent);
    EXPECT_NEAR(exported.lines[1].unitPrice, 90, kCent);
    EXPECT_EQ(exported.lines[2].unitPrice, 30);
    EXPECT_NEAR(exported.total, 45 + 90 + 30, kCent);
    EXPECT_EQ(exported.tax, 0);

    const auto [own, mapped] = calc.taxesFor(product(3, 110, {2, 1}), 6);
    EXPECT_EQ(taxIds(own), (std::vector<int64_t>{2, 1}));
    EXPECT_EQ(taxIds(mapped), (std::vector<int64_t>{4, 1}));
    EXPECT_EQ(taxIds(calc.taxesFor(product(3, 110, {2}), 77).second), (std::vector<int64_t>{2}));
    EXPECT_EQ(calc.unitPrice(product(3, 110, {2}), std::nullopt, 1, 1), 99);
    EXPECT_EQ(calc._roundingMethod(), "round_per_line");

    const CartCalculator listPrices = calculator([](Json& b) { b["config"]["use_pricelist"] = false; });
    EXPECT_EQ(listPrices.unitPrice(product(2, 50, {1}), std::nullopt, 1, 1), 50);
    EXPECT_NEAR(listPrices.compute(cart).lines[0].unitPrice, 50, kCent);
}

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
    const CartTotals onlyCash = cashOnly.compute(cart);
    EXPECT_NEAR(onlyCash.total, 10.03, kCent);
    EXPECT_NEAR(onlyCash.dueOther, 10.03, kCent);
    EXPECT_NEAR(onlyCash.dueCash, 10.05, kCent);
    EXPECT_EQ(onlyCash.roundingDifference, 0);

    const CartCalculator everyMethod = calculator([](Json& b) { b["config"]["cash_rounding"] = true; });
    const CartTotals always = everyMethod.compute(cart);
    EXPECT_NEAR(always.roundingDifference, 0.02, kCent);
    EXPECT_NEAR(always.total, 10.05, kCent);
    EXPECT_NEAR(always.dueCash, 10.05, kCent);
    EXPECT_NEAR(always.dueOther, 10.05, kCent);
    EXPECT_NEAR(everyMethod.roundedDue(false, 10.01), 10.0, kCent);

    const CartCalculator noDefinition = calculator([](Json& b) {
        b["config"]["cash_rounding"] = true;
        b.erase("cash_rounding");
    });
    EXPECT_NEAR(noDefinition.compute(cart).dueCash, 10.03, kCent);
}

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
    EXPECT_EQ(totals.loyalty->balance, 250);
    EXPECT_NEAR(totals.loyalty->earned, 140, kCent);
    EXPECT_EQ(totals.loyalty->spent, 0);
    EXPECT_FALSE(totals.loyalty->errorCode.has_value());
    EXPECT_NEAR(totals.total, 140, kCent);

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
        EXPECT_NEAR(totals.loyalty->earned, 140, kCent) << c.reward;
    }

    // A reward line is taxed like the first line it covers.
    const CartTotals order = withRequests({10});
    EXPECT_EQ(order.rewardLines[0].reward.key, "R10-1");
    EXPECT_EQ(taxIds(order.rewardLines[0].taxes), (std::vector<int64_t>{1}));
    EXPECT_NEAR(order.rewardLines[0].totalExcluded, -10, kCent);
    EXPECT_NEAR(order.rewardLines[0].totalIncluded, -12, kCent);
    EXPECT_EQ(taxIds(order.rewardLines[1].taxes), (std::vector<int64_t>{2}));
    EXPECT_NEAR(order.rewardLines[1].totalIncluded, -2, kCent);
    EXPECT_NEAR(order.tax, 20 + 1.82 - 2 - 0.18, kCent);
}

TEST_F(LoyaltyCarts, TwoRequestsShareOneBalance) {
    m_cart.loyaltyPoints = 150;
    const CartTotals both = withRequests({10, 11});
    EXPECT_FALSE(both.loyalty->errorCode.has_value());
    EXPECT_EQ(both.rewardLines.size(), 3u);
    EXPECT_EQ(both.rewardLines[2].reward.key, "R11-2");
    EXPECT_NEAR(both.loyalty->spent, 150, kCent);
    EXPECT_NEAR(both.discountTotal, 24, kCent);

    m_cart.loyaltyPoints = 149.99;
    const CartTotals refused = withRequests({10, 11});
    EXPECT_EQ(refused.loyalty->errorCode, "NOT_ENOUGH_POINTS");
    EXPECT_TRUE(refused.rewardLines.empty());
    EXPECT_EQ(refused.loyalty->spent, 0);
    EXPECT_NEAR(refused.total, 140, kCent);
}

TEST_F(LoyaltyCarts, RefusedRewardsLeaveTheTotalsUntouched) {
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
    EXPECT_EQ(refusedWith({11, 11, 11}), "REWARD_PRODUCT_MISSING");

    m_cart.loyaltyPoints.reset();  // never fetched: counts as no points
    EXPECT_EQ(refusedWith({13}), "NOT_ENOUGH_POINTS");
    EXPECT_FALSE(withRequests({13}).loyalty->balance.has_value());

    m_cart.loyaltyPoints = 250;
    m_cart.remove(m_cart.lines[0].uuid);  // no product 1 left for the specific discount
    EXPECT_EQ(refusedWith({13}), "REWARD_NOT_APPLICABLE");
}

TEST_F(LoyaltyCarts, ASaleThatReturnsGoodsEarnsAndReturnsButGetsNoReward) {
    m_cart.setQty(m_cart.lines[1].uuid, -1);  // product 5 comes back: 10.00
    const CartTotals totals = withRequests({10});
    EXPECT_TRUE(totals.rewardLines.empty());
    EXPECT_NEAR(totals.loyalty->earned, 120, kCent);
    EXPECT_NEAR(totals.loyalty->returned, 10, kCent);
    EXPECT_EQ(totals.loyalty->spent, 0);
    EXPECT_FALSE(totals.loyalty->errorCode.has_value());

    // Points taken back never exceed what the customer has plus what this sale earns.
    m_cart.loyaltyPoints = -115;
    EXPECT_NEAR(withRequests({}).loyalty->returned, 5, kCent);
    m_cart.loyaltyPoints = -500;
    EXPECT_EQ(withRequests({}).loyalty->returned, 0);
    m_cart.loyaltyPoints.reset();
    EXPECT_NEAR(withRequests({}).loyalty->returned, 10, kCent);
}

TEST_F(LoyaltyCarts, ARewardLineMustTargetACartLine) {
    RewardLineCalc stray;
    stray.key = "R10-1";
    stray.targetLines = {2};
    stray.qty = 1;
    stray.unitPrice = -1;
    EXPECT_THROW(m_calc._compute(m_cart, {stray}), std::out_of_range);
    stray.targetLines = {1};
    const CartTotals totals = m_calc._compute(m_cart, {stray});
    EXPECT_EQ(taxIds(totals.rewardLines.at(0).taxes), (std::vector<int64_t>{2}));
    EXPECT_NEAR(totals.discountTotal, 1, kCent);
    EXPECT_FALSE(totals.loyalty.has_value());
}

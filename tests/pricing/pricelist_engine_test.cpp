/*
 * Prices four products through PricelistEngine and compares the results with known figures.
 * makeEngine() parses one JSON rule set, and kCases pairs a pricelist, product, quantity and
 * moment with the price that must come out of it. Rules, products and category paths are tied
 * together only by ids, so changing an id or reordering the rules can shift the expected price of
 * cases that look unrelated. Two further tests cover the constructor that takes QString paths and
 * the depth argument that ends a loop of pricelists based on each other.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "domain/pricing/pricelist_engine.h"

using namespace corvel;

namespace {

// T is 2026-03-01 12:00:00 UTC.
const QDateTime kT(QDate(2026, 3, 1), QTime(12, 0, 0), Qt::UTC);

// The position of a rule within its pricelist matters, because the first applicable one sets the
// price. Pricelist 1 lists a global rule at 30 before a product rule at 20, and kP must get 30.
// Where a case has to show that a rule was passed over, a global rule with a different price
// follows it, such as 99 after the category rules.
PricelistEngine makeEngine() {
    const Json items = Json::parse(R"([
      {"id": 1, "pricelist_id": 1, "applied_on": "3_global", "compute_price": "fixed", "fixed_price": 30},
      {"id": 2, "pricelist_id": 1, "applied_on": "1_product", "product_tmpl_id": 10,
       "compute_price": "fixed", "fixed_price": 20},

      {"id": 3, "pricelist_id": 2, "applied_on": "0_product_variant", "product_id": 100, "min_quantity": 5,
       "compute_price": "fixed", "fixed_price": 40},
      {"id": 4, "pricelist_id": 2, "applied_on": "3_global", "compute_price": "percentage", "percent_price": 10},

      {"id": 5, "pricelist_id": 3, "applied_on": "3_global", "date_start": "2026-03-01 12:00:00",
       "compute_price": "fixed", "fixed_price": 11},
      {"id": 6, "pricelist_id": 3, "applied_on": "3_global", "compute_price": "fixed", "fixed_price": 13},
      {"id": 7, "pricelist_id": 4, "applied_on": "3_global", "date_end": "2026-03-01 12:00:00",
       "compute_price": "fixed", "fixed_price": 12},
      {"id": 8, "pricelist_id": 4, "applied_on": "3_global", "date_start": false,
       "compute_price": "fixed", "fixed_price": 13},

      {"id": 9, "pricelist_id": 5, "applied_on": "2_product_category", "categ_id": 2,
       "compute_price": "fixed", "fixed_price": 5},
      {"id": 10, "pricelist_id": 5, "applied_on": "3_global", "compute_price": "fixed", "fixed_price": 99},
      {"id": 11, "pricelist_id": 6, "applied_on": "2_product_category", "categ_id": 30,
       "compute_price": "fixed", "fixed_price": 6},
      {"id": 12, "pricelist_id": 6, "applied_on": "3_global", "compute_price": "fixed", "fixed_price": 99},
      {"id": 13, "pricelist_id": 7, "applied_on": "2_product_category", "categ_id": false,
       "compute_price": "fixed", "fixed_price": 7},
      {"id": 14, "pricelist_id": 7, "applied_on": "3_global", "compute_price": "fixed", "fixed_price": 99},

      {"id": 15, "pricelist_id": 8, "applied_on": "3_global", "compute_price": "percentage", "percent_price": 10},
      {"id": 16, "pricelist_id": 9, "applied_on": "3_global", "compute_price": "formula", "price_discount": 10,
       "price_round": 1, "price_surcharge": -0.01},
      {"id": 17, "pricelist_id": 10, "applied_on": "3_global", "compute_price": "formula", "base": "standard_price",
       "price_markup": 30, "price_discount": 50},
      {"id": 18, "pricelist_id": 11, "applied_on": "3_global", "compute_price": "formula", "base": "standard_price",
       "price_markup": 30, "price_min_margin": 5},
      {"id": 19, "pricelist_id": 12, "applied_on": "3_global", "compute_price": "formula", "price_discount": -50,
       "price_max_margin": 10},
      {"id": 20, "pricelist_id": 13, "applied_on": "3_global", "compute_price": "formula", "base": "pricelist",
       "base_pricelist_id": 8, "price_discount": 10},
      {"id": 21, "pricelist_id": 14, "applied_on": "3_global", "compute_price": "formula", "base": "pricelist",
       "base_pricelist_id": 15, "price_surcharge": 1},
      {"id": 22, "pricelist_id": 15, "applied_on": "3_global", "compute_price": "formula", "base": "pricelist",
       "base_pricelist_id": 14, "price_surcharge": 1},
      {"id": 23, "pricelist_id": 16, "applied_on": "3_global", "compute_price": "formula", "base": "pricelist",
       "price_surcharge": 1},
      {"id": 24, "pricelist_id": 17, "applied_on": "3_global", "compute_price": "fixed", "base": "standard_price",
       "fixed_price": 17},
      {"id": 25, "pricelist_id": 18, "applied_on": "3_global", "compute_price": "percentage", "base": "pricelist",
       "base_pricelist_id": 999, "percent_price": 50},

      {"id": 26, "pricelist_id": 19, "applied_on": "1_product", "product_tmpl_id": 11,
       "compute_price": "fixed", "fixed_price": 1},
      {"id": 27, "pricelist_id": 19, "applied_on": "0_product_variant", "product_id": 100,
       "compute_price": "fixed", "fixed_price": 2},
      {"id": 28, "pricelist_id": 19, "applied_on": "0_product_variant", "compute_price": "fixed", "fixed_price": 3},
      {"id": 29, "pricelist_id": 19, "applied_on": "1_product", "compute_price": "fixed", "fixed_price": 3},
      {"id": 30, "pricelist_id": 19, "applied_on": "3_global", "compute_price": "fixed", "fixed_price": 4}
    ])");
    std::vector<PricelistItemDef> rules;
    for (const Json& item : items) {
        rules.push_back(PricelistItemDef::fromJson(item));
    }
    // Category 30 is left out of the paths on purpose: rule 11 and kS use it to test a category
    // that can match only by its own id. The closing slash of a path matters too, since "1/2"
    // without it would also be a prefix of "1/20/".
    return PricelistEngine(std::move(rules),
                           std::map<int64_t, std::string>{{1, "1/"}, {2, "1/2/"}, {7, "1/2/7/"}, {20, "1/20/"}});
}

// P in category 1/2/7/, Q in 1/20/, R without category, S in a category without a known path.
const PricingProduct kP{100, 10, 7, 50, 10};
// Its variant, 101, has no rule of its own, so under pricelist 19 it gets its price from the rule
// for template 11.
const PricingProduct kQ{101, 11, 20, 50, 10};
// Neither variant 102 nor template 12 is named by a rule, which leaves kR to the global rules and
// to rule 13, whose categ_id is false.
const PricingProduct kR{102, 12, std::nullopt, 40, 8};
const PricingProduct kS{103, 13, 30, 40, 8};

struct Case {
    const char* name;
    std::optional<int64_t> pricelist;
    // Refers to one of the product constants above without copying it. An entry built from a
    // temporary product would be left dangling once kCases is initialised.
    const PricingProduct& product;
    double quantity;
    qint64 offsetMs;  // from T
    // Price of one unit, not of the line: quantity 5 under pricelist 2 expects 40, not 200.
    double expected;
};

// The formula rows work out as follows. Pricelist 9: 50 less 10% is 45, rounded to 1 stays 45, and
// the surcharge of -0.01 comes last, giving 44.99. Pricelist 11: cost 10 plus 30% is 13, raised to
// cost plus 5, so 15. Pricelist 12: a discount of -50 makes 75, capped at 50 plus 10, so 60.
// Pricelist 13: the 45 of pricelist 8 less 10% is 40.5. Both date limits are inclusive.
const std::vector<Case> kCases = {
    {"no pricelist gives the list price", std::nullopt, kP, 1, 0, 50},
    {"pricelist without rules", 77, kP, 1, 0, 50},
    {"first listed rule wins, global before product", 1, kP, 1, 0, 30},
    {"below the minimum quantity", 2, kP, 4.99, 0, 45},
    {"at the minimum quantity", 2, kP, 5, 0, 40},
    {"a return fails a positive minimum", 2, kP, -5, 0, 45},
    {"before the start time", 3, kP, 1, -1000, 13},
    {"at the start time", 3, kP, 1, 0, 11},
    {"at the end time", 4, kP, 1, 0, 12},
    {"after the end time", 4, kP, 1, 1000, 13},
    {"category path below the rule's", 5, kP, 1, 0, 5},
    {"category path only sharing a prefix of digits", 5, kQ, 1, 0, 99},
    {"product without category under a category rule", 5, kR, 1, 0, 99},
    {"category without path matches itself", 6, kS, 1, 0, 6},
    {"category without path matches nothing else", 6, kR, 1, 0, 99},
    {"rule without category matches products without one", 7, kR, 1, 0, 7},
    {"rule without category matches no path", 7, kP, 1, 0, 99},
    {"percentage", 8, kP, 1, 0, 45},
    {"formula: discount, rounding, surcharge", 9, kP, 1, 0, 44.99},
    {"formula on cost uses the markup, not the discount", 10, kP, 1, 0, 13},
    {"formula minimum margin", 11, kP, 1, 0, 15},
    {"formula maximum margin", 12, kP, 1, 0, 60},
    {"based on another pricelist", 13, kP, 1, 0, 40.5},
    {"based on each other stops at the depth limit", 14, kP, 1, 0, 59},
    {"based on a pricelist without naming one", 16, kP, 1, 0, 51},
    {"fixed ignores its base", 17, kP, 1, 0, 17},
    {"based on an unknown pricelist", 18, kP, 1, 0, 25},
    {"template rule", 19, kQ, 1, 0, 1},
    {"variant rule", 19, kP, 1, 0, 2},
    {"rules without template or variant apply to nothing", 19, kR, 1, 0, 4},
};

}  // namespace

TEST(PricelistEngine, PricesByTheFirstApplicableRule) {
    const PricelistEngine engine = makeEngine();
    for (const Case& c : kCases) {
        EXPECT_NEAR(engine.price(c.pricelist, c.product, kT.addMSecs(c.offsetMs), c.quantity), c.expected, 1e-9)
            << c.name;
    }
}

TEST(PricelistEngine, TakesTheBootstrapPaths) {
    // Category 20 has no path here, so kQ can match only a rule for category 20 itself and falls
    // through to 99, while kP still reaches category 2 through "1/2/7/".
    const PricelistEngine engine(makeEngine().items(), std::map<int64_t, QString>{{2, "1/2/"}, {7, "1/2/7/"}});
    EXPECT_NEAR(engine.price(5, kP, kT, 1), 5, 1e-9);
    EXPECT_NEAR(engine.price(5, kQ, kT, 1), 99, 1e-9);
}

TEST(PricelistEngine, DepthIsCountedFromTheCaller) {
    const PricelistEngine engine = makeEngine();
    // Each level of the loop adds 1 until depth 8; past it the list price stands.
    EXPECT_NEAR(engine.price(14, kP, kT, 1, 8), 51, 1e-9);
    // A start at depth 0 runs through depths 0 to 8, nine surcharges of 1, which is the 59 in
    // kCases. Starting at 9 leaves no level to add one.
    EXPECT_NEAR(engine.price(14, kP, kT, 1, 9), 50, 1e-9);
    // Pricelist 8 gives 45 at depth 0 and refers to no other pricelist, so the limit is shown to
    // hold for the call itself and not just for a chain.
    EXPECT_NEAR(engine.price(8, kP, kT, 1, PricelistEngine::maxDepth + 1), 50, 1e-9);
}

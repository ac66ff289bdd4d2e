// Recomputes a 200-line cart the way the sale screen does after every change: pricelist prices under a fiscal
// position, discounted lines priced a second time, the order taxes, and a loyalty program with two rewards, which
// computes the order once more with the reward lines.
#include <benchmark/benchmark.h>

#include <string>

#include "domain/loyalty/loyalty_program_def.h"
#include "domain/pos/cart_calculator.h"

using namespace corvel;

namespace {

// Product i below also becomes line i, so this is both the number of products and the number of
// lines.
constexpr int kLines = 200;

// The group number also serves as the group's sequence. Taxes 1 and 4 are both given group 1, so a
// tax swapped by the fiscal position stays in its group.
Json tax(int64_t id, double amount, bool included, int64_t group) {
    return Json{{"id", id},
                {"name", "Tax " + std::to_string(id)},
                {"amount_type", "percent"},
                {"amount", amount},
                {"price_include", included},
                {"tax_group_id", group},
                {"tax_group_name", "Group " + std::to_string(group)},
                {"tax_group_sequence", group}};
}

// Builds the bootstrap by hand, so the run needs no server. Ids have to agree across sections: the
// rules, tax map and loyalty products refer to ids that product() and the tax list create.
Json boot() {
    Json items = Json::array();
    // One rule for every fifth product: ids 1000, 1005, up to 1195. With min_quantity 2, a line of
    // quantity 1 falls short of its rule: product 1005 is sold by 3 and reaches it, product 1015
    // is sold by 1 and does not.
    for (int i = 0; i < 40; ++i) {
        items.push_back({{"id", 100 + i},
                         {"pricelist_id", 1},
                         {"applied_on", "0_product_variant"},
                         {"product_id", 1000 + i * 5},
                         {"product_tmpl_id", 5000 + i * 5},
                         {"min_quantity", 2},
                         {"compute_price", "percentage"},
                         {"percent_price", 5}});
    }
    // The global rule names no product, so it can price the lines that have no rule of their own.
    items.push_back({{"id", 99},
                     {"pricelist_id", 1},
                     {"applied_on", "3_global"},
                     {"compute_price", "formula"},
                     {"base", "list_price"},
                     {"price_discount", 3},
                     {"price_round", 0.05}});
    // Fiscal position 5 replaces tax 1, 20% included in the price, by tax 4, 20% on top.
    return Json{
        {"company", {{"id", 1}, {"name", "Shop"}, {"tax_calculation_rounding_method", "round_per_line"}}},
        {"currency", {{"id", 1}, {"name", "EUR"}, {"rounding", 0.01}, {"decimal_places", 2}}},
        {"config", {{"id", 1}, {"use_pricelist", true}, {"cash_rounding", true}, {"only_round_cash_method", false}}},
        {"user", {{"id", 2}, {"name", "Admin"}}},
        {"pricelist_items", items},
        {"fiscal_positions", Json::array({{{"id", 5}, {"name", "Zone"}, {"tax_map", {{"1", {4}}}}}})},
        {"taxes",
         Json::array({tax(1, 20, true, 1), tax(2, 5.5, false, 2), tax(3, 10, false, 3), tax(4, 20, false, 1)})},
        {"product_categories", Json::array({{{"id", 1}, {"parent_path", "1/"}}})},
        {"cash_rounding", {{"rounding", 0.05}, {"rounding_method", "HALF-UP"}, {"strategy", "add_invoice_line"}}},
        {"loyalty",
         {{"available", true},
          {"programs",
           Json::array(
               {{{"id", 1},
                 {"rules",
                  Json::array({{{"id", 1}, {"mode", "money"}, {"amount", 1}, {"all_products", true}},
                               {{"id", 2}, {"mode", "unit"}, {"amount", 2}, {"product_ids", {1000, 1010, 1020}}}})},
                 {"rewards",
                  Json::array(
                      {{{"id", 1}, {"discount", 10}, {"required_points", 100}},
                       {{"id", 2}, {"applicability", "cheapest"}, {"discount", 50}, {"required_points", 50}}})}}})}}}};
}

Product product(int i) {
    // Row i % 4 gives the product's taxes, and 0 in the second column means there is no second
    // tax. Product 6 takes row 2 and gets taxes 1 and 3; product 7 takes row 3 and gets tax 3
    // alone.
    const int64_t taxes[][2] = {{1, 0}, {2, 0}, {1, 3}, {3, 0}};
    Json taxIds = Json::array({taxes[i % 4][0]});
    if (taxes[i % 4][1]) {
        taxIds.push_back(taxes[i % 4][1]);
    }
    return Product(Json{{"id", 1000 + i},
                        {"display_name", "Product " + std::to_string(i)},
                        {"product_tmpl_id", 5000 + i},
                        {"lst_price", 1.25 + (i % 37) * 0.85},
                        {"categ_id", 1},
                        {"taxes_id", taxIds}});
}

void BM_CartCalculatorCompute(benchmark::State& state) {
    // Everything up to the loop is set-up and stays out of the measured time.
    CartCalculator calc{PosBootstrap(boot())};
    calc.setProgram(LoyaltyProgramDef::fromBootstrap(calc.boot().raw()).at(0));
    Cart cart(1, 5);
    cart.partner = Partner(Json{{"id", 7}, {"name", "Nadia"}});
    // Enough for both rewards requested below, which need 100 + 50 points.
    cart.loyaltyPoints = 1000;
    cart.rewardRequests = {{1}, {2}};
    for (int i = 0; i < kLines; ++i) {
        CartLine& line = cart.add(product(i), false, 1 + i % 3);
        // The 40 discounted lines are the same ones that have a product rule in the pricelist.
        if (i % 5 == 0) {
            line.discount = 10;
        }
    }
    for (auto _ : state) {
        CartTotals totals = calc.compute(cart);
        benchmark::DoNotOptimize(totals);
    }
    // Computed once more, untimed, to prove the loop did the full work. If the rewards were
    // refused, the second computation could drop out and the figure would look better than it is.
    // The reward lines are tested first, so loyalty is not read when there are none.
    const CartTotals check = calc.compute(cart);
    if (check.rewardLines.empty() || check.loyalty->errorCode) {
        state.SkipWithError("the rewards were not granted");
    }
}
BENCHMARK(BM_CartCalculatorCompute)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

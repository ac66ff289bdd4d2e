// Prices a 200-line cart the way the sale screen does on every key: pricelist price per line, then the order's
// taxes with groups and cash rounding.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "domain/pricing/order_tax_calculator.h"
#include "domain/pricing/pricelist_engine.h"

using namespace corvel;

namespace {

// Measures the pricing of a generated cart three ways: pricelist and taxes together, the pricelist
// alone, and the taxes alone. The taxes, the rules and the cart are built from fixed numbers
// before the timed loops, so the runs work on the same data. In the full run the price from the
// pricelist goes with the resolved taxes into the order calculator, while the taxes-only run
// starts from the list price. The builders depend on each other: the tax, product and category ids
// of the cart must match those in the taxes and rules.
constexpr int kLines = 200;

// Sets only what differs between the taxes here; sequence, includeBaseAmount and the child ids
// keep their defaults unless taxes() changes them.
TaxDef makeTax(int64_t id, const char* type, double amount, bool included, int64_t group) {
    TaxDef t;
    t.id = id;
    t.name = "Tax " + std::to_string(id);
    t.amountType = type;
    t.amount = amount;
    t.priceInclude = included;
    t.taxGroupId = group;
    t.taxGroupName = "Group " + std::to_string(group);
    t.taxGroupSequence = static_cast<int64_t>(group);
    t.invoiceLabel = t.name;
    return t;
}

std::vector<TaxDef> taxes() {
    TaxDef eco = makeTax(3, "fixed", 0.5, false, 3);
    // On one unit at 10.00 with taxes 3 and 7, the 0.50 makes the base of the 20 % tax 10.50, so
    // that tax is 2.10.
    eco.includeBaseAmount = true;
    eco.sequence = 0;
    TaxDef group = makeTax(4, "group", 0, false, 0);
    // The group has no amount of its own. Taxes 5 and 6 must be in the list below for it to stand
    // for 9 % and 7 %.
    group.childrenTaxIds = {5, 6};
    return {
        makeTax(1, "percent", 20, true, 1),    // included VAT
        makeTax(2, "percent", 5.5, false, 2),  // excluded VAT
        eco,                                   // fixed, in the base of the VAT after it
        group,                                 // a group of two
        makeTax(5, "percent", 9, false, 5),
        makeTax(6, "percent", 7, false, 6),
        makeTax(7, "percent", 20, false, 1),
    };
}

// Rules for a few products, a category rule and a global formula last, in two pricelists, one based on the other.
PricelistEngine pricelists() {
    std::vector<PricelistItemDef> items;
    for (int i = 0; i < 40; ++i) {
        PricelistItemDef r;
        r.pricelistId = 1;
        r.appliedOn = "0_product_variant";
        // Products 1000, 1005 and so on up to 1195: every fifth product of the cart, whose ids run
        // from 1000 to 1199.
        r.productId = 1000 + i * 5;
        r.minQuantity = 3;
        r.computePrice = "percentage";
        r.percentPrice = 5;
        items.push_back(r);
    }
    PricelistItemDef category;
    category.pricelistId = 1;
    category.appliedOn = "2_product_category";
    // The paths given to the engine at the end place category 3 (1/2/3/) below category 2 (1/2/),
    // while 1 and 4 lie outside it.
    category.categId = 2;
    category.computePrice = "formula";
    category.base = "pricelist";
    // Starts from the price in pricelist 2, which is the cost plus 60 %: a cost of 10.00 gives
    // 16.00, then 14.40 after the 10 % discount, already a multiple of 0.05.
    category.basePricelistId = 2;
    category.priceDiscount = 10;
    category.priceRound = 0.05;
    items.push_back(category);
    PricelistItemDef global;
    global.pricelistId = 1;
    global.appliedOn = "3_global";
    global.computePrice = "formula";
    global.priceDiscount = 3;
    // Applied after the discount: 10.00 less 3 % is 9.70, less one cent 9.69.
    global.priceSurcharge = -0.01;
    items.push_back(global);
    PricelistItemDef base;
    base.pricelistId = 2;
    base.appliedOn = "3_global";
    base.computePrice = "formula";
    base.base = "standard_price";
    base.priceMarkup = 60;
    items.push_back(base);
    return PricelistEngine(std::move(items),
                           std::map<int64_t, std::string>{{1, "1/"}, {2, "1/2/"}, {3, "1/2/3/"}, {4, "1/4/"}});
}

// A cart line before pricing: the tax ids still have to be resolved by the TaxEngine, and the
// quantity may be negative.
struct CartLine {
    PricingProduct product;
    double quantity;
    double discount;
    std::vector<int64_t> taxIds;
};

std::vector<CartLine> cart() {
    const std::vector<std::vector<int64_t>> taxSets = {{1}, {2}, {3, 7}, {4}, {1, 3}, {}};
    std::vector<CartLine> lines;
    for (int i = 0; i < kLines; ++i) {
        // Index 5, for example, gives product 1005 in category 2 with 1.99 + 5 * 0.73 = 5.64 and
        // 1.1 + 5 = 6.1, a quantity of 2, no discount and the empty tax set.
        PricingProduct p{1000 + i, 500 + i, static_cast<int64_t>(1 + i % 4), 1.99 + (i % 37) * 0.73, 1.1 + (i % 11)};
        // Indexes 0, 23, 46 and so on get a quantity of -1, so negative lines are priced too.
        const double quantity = (i % 23 == 0) ? -1 : 1 + i % 4;
        lines.push_back(CartLine{p, quantity, (i % 9 == 0) ? 10.0 : 0.0, taxSets[i % taxSets.size()]});
    }
    return lines;
}

// A fixed instant instead of the clock, so prices are asked for the same moment in each run.
const QDateTime kNow(QDate(2026, 3, 1), QTime(12, 0, 0), Qt::UTC);

void BM_PriceCart(benchmark::State& state) {
    const TaxEngine engine(taxes());
    const PricelistEngine pricelist = pricelists();
    const std::vector<CartLine> lines = cart();
    const CashRoundingDef cash{0.05, "HALF-UP", state.range(0) ? "add_invoice_line" : "biggest_tax"};
    const std::string method = state.range(1) ? "round_per_line" : "round_globally";
    for (auto _ : state) {
        std::vector<TaxLineInput> inputs;
        inputs.reserve(lines.size());
        for (const CartLine& line : lines) {
            const double price = pricelist.price(1, line.product, kNow, line.quantity);
            inputs.push_back(TaxLineInput{price, line.quantity, line.discount, engine.resolve(line.taxIds)});
        }
        // The calculator is built and the taxes are resolved inside the timed loop here;
        // BM_OrderTaxesOnly does both beforehand and passes no cash rounding, so the figures do
        // not simply add up.
        const OrderTaxResult result = OrderTaxCalculator(engine, 0.01, method).compute(inputs, cash);
        benchmark::DoNotOptimize(result.tax);
    }
    // Counts cart lines as items, so the reported rate is lines per second.
    state.SetItemsProcessed(state.iterations() * kLines);
}
// Crosses the two flags into four runs: apart puts the cash rounding on a line of its own instead
// of the biggest tax, perLine rounds taxes line by line instead of over the whole order.
BENCHMARK(BM_PriceCart)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"apart", "perLine"})->Unit(benchmark::kMicrosecond);

void BM_PricelistOnly(benchmark::State& state) {
    const PricelistEngine pricelist = pricelists();
    const std::vector<CartLine> lines = cart();
    for (auto _ : state) {
        double sum = 0;
        for (const CartLine& line : lines) {
            sum += pricelist.price(1, line.product, kNow, line.quantity);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_PricelistOnly)->Unit(benchmark::kMicrosecond);

void BM_OrderTaxesOnly(benchmark::State& state) {
    const TaxEngine engine(taxes());
    std::vector<TaxLineInput> inputs;
    for (const CartLine& line : cart()) {
        inputs.push_back(
            TaxLineInput{line.product.listPrice, line.quantity, line.discount, engine.resolve(line.taxIds)});
    }
    const OrderTaxCalculator calculator(engine, 0.01, "round_per_line");
    for (auto _ : state) {
        const OrderTaxResult result = calculator.compute(inputs);
        benchmark::DoNotOptimize(result.tax);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_OrderTaxesOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

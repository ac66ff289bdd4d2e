// Adding one product to a 200-line cart through the sale controller: the merge, the whole recompute (pricelist,
// fiscal position, taxes, loyalty), the new state published to a listener and the cart save scheduled.
//
//   bench_sale

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdlib>
#include <ctime>

#include "support/app/sale_till.h"

using namespace corvel;
using namespace corvel::test;

namespace {

// Times one addProduct call on a cart that already holds a line for each of the shop's 200
// products. The timed product is one of them, so each call should merge into its line and leave
// the cart at the same length. A listener attached after the cart is filled counts the published
// states, and a check after the loop reports an error when the outcome is not the expected one.
constexpr int kLines = 200;

void AddProductToA200LineCart(benchmark::State& state) {
    SaleTillOptions options;
    options.products.clear();
    for (int i = 1; i <= kLines; ++i) {
        options.products.push_back(SaleShop::product(1000 + i, "Article " + std::to_string(i), 1.0 + i * 0.37,
                                                     {i % 3 == 0 ? int64_t(2) : int64_t(1)}));
    }
    SaleTill till(options);
    till.start();
    PosController& pos = till.pos();
    for (int i = 1; i <= kLines; ++i) {
        pos.addProduct(till.productById(1000 + i));
    }
    pos.setPartner(till.partner(7));
    pos._cart().loyaltyPoints = 500;
    int published = 0;
    QObject listener;
    pos.listen(&listener, [&published](const PosState*, const PosState&) { ++published; });
    // Product 1100, from the middle of the cart.
    const Product product = till.productById(1000 + kLines / 2);

    for (auto _ : state) {
        pos.addProduct(product);
    }
    // At least one published state per iteration is required, and totals must cover all 200 lines.
    if (till.cart().lines.size() != kLines || !pos.cartSaveWaiting() || published < state.iterations() ||
        till.state().totals().lines.size() != kLines) {
        state.SkipWithError("the cart did not behave as expected");
    }
    state.counters["lines"] = static_cast<double>(till.cart().lines.size());
    pos.cartSaveTick();
}
BENCHMARK(AddProductToA200LineCart)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("TZ")) {
        setenv("TZ", "Europe/Paris", 1);
    }
    // Makes the C library take up the zone chosen above.
    tzset();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

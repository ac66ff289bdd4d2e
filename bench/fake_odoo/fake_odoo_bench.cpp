/*
 * Times the fake Odoo server's own work without a network: generating its data set, and answering
 * a product page by a direct call to the module. The page benchmark keeps one static data set of
 * 100,000 products for all its runs, while the store and the module are made anew in a temporary
 * directory before each timed loop.
 */
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "fake_data_set.h"
#include "fake_module.h"
#include "fake_state_store.h"

using namespace corvel::fake;

namespace {

void BM_GenerateDataSet(benchmark::State& state) {
    for (auto _ : state) {
        FakeDataSet data(1, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(data.productCount());
    }
}
BENCHMARK(BM_GenerateDataSet)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One full product page as the module answers it, serialised to the text that goes on the wire.
void BM_ProductPage(benchmark::State& state) {
    static FakeDataSet data(1, 100000);
    QTemporaryDir dir;
    FakeStateStore store(dir.filePath("state.json"));
    FakeModule module(data, store, "corvel");
    module.initialise(true);
    const corvel::Json args = {"corvel",
                               2,
                               "admin",
                               "corvel.pos.api",
                               "load_products",
                               {1},
                               {{"offset", state.range(0)},
                                {"limit", 500},
                                {"since", state.range(1) ? corvel::Json("2026-06-01 00:00:00") : corvel::Json(false)}}};
    for (auto _ : state) {
        const RpcAnswer answer = module.call("object", "execute_kw", args);
        benchmark::DoNotOptimize(answer.result.dump().size());
    }
}
// The arguments are the offset and whether a since date is sent: the first page, the last full one
// (99,500 + 500 = 100,000), and the first page again with a date.
BENCHMARK(BM_ProductPage)->Args({0, 0})->Args({99500, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

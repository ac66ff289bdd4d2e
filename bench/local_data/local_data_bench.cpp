// Timed run: a point of sale cached with 100,000 products, 20,000 customers and the stock of every product is
// loaded from the local database into the application state (bootstrap, catalogue index, customers, stock,
// journal counts), as at every choice of a point of sale and every offline start. Prints each run, the best and
// the median, then the time of an offline customer search over the loaded customers.
//
//   bench_local_data [--products N] [--partners N] [--runs N]

#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/app/catalog_fixtures.h"
#include "support/app/test_app.h"
#include "support/run_task.h"

using namespace corvel;
using namespace corvel::test;

namespace {

// Fills the local store with generated products, customers and stock, then times reading it back,
// first as one load through the controller and then piece by piece. The store is written once,
// before the runs, and each run restarts the application so that a new controller loads the same
// data. The separate parts and the customer search come after the loop and use the application as
// the last run left it. The stock is put under id 1 and the loads ask for id 1, so these have to
// change together.
Json product(int64_t id) {
    // The price cycles with the id between 1.25 and 97.25: id 100 gives 100 % 97 = 3, hence 4.25.
    Json p = productJson(id, "Produit " + std::to_string(id) + " Thé à la menthe", 1.25 + static_cast<double>(id % 97));
    p["display_name"] = "[REF" + std::to_string(id) + "] Produit " + std::to_string(id) + " Thé à la menthe";
    p["standard_price"] = 0.75;
    p["taxes_id"] = Json::array({1});
    // Spreads the products over categories 1 to 40: id 39 gives 40, id 40 gives 1 again.
    p["pos_categ_ids"] = Json::array({id % 40 + 1});
    p["to_weight"] = false;
    p["packagings"] = Json::array();
    p["image_stamp"] = "2026-03-01 09:30:00";
    return p;
}

// Builds the lists in memory, then moves them into the store: products and customers in one call,
// stock in a second. The counts must not be negative, as the casts to size_t would turn them into
// huge sizes.
void cache(TestApp& app, int products, int partners) {
    std::vector<Json> productMaps;
    productMaps.reserve(static_cast<size_t>(products));
    for (int id = 1; id <= products; ++id) {
        productMaps.push_back(product(id));
    }
    std::vector<Json> partnerMaps;
    partnerMaps.reserve(static_cast<size_t>(partners));
    for (int id = 1; id <= partners; ++id) {
        // Adding the id to 10,000,000 keeps the phone number at ten digits: customer 1999 gets
        // 0610001999.
        partnerMaps.push_back(partnerJson(id, "Client " + std::to_string(id) + " Benali",
                                          "06" + std::to_string(10'000'000 + id),
                                          "client" + std::to_string(id) + "@example.ma"));
    }
    app.folder.cachePointOfSale(bootstrapJson(), app.clock.nowUtc(), std::move(productMaps), std::move(partnerMaps));
    std::vector<StockInfo> stock;
    stock.reserve(static_cast<size_t>(products));
    for (int id = 1; id <= products; ++id) {
        stock.emplace_back(id, id % 50, id % 50, id % 50, app.clock.nowUtc());
    }
    // Blocks until the write is done, so the runs find the stock and the printed caching time
    // includes it.
    app.folder.store().putStock(1, std::move(stock)).waitForFinished();
}

// The processor time of every thread of this process so far.
double cpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // A timeval holds whole seconds plus microseconds: 2 s and 500,000 µs give 2000 + 500 = 2500
    // ms.
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Takes the number after the first argument equal to name. The loop stops one short of the end, so
// a name in last place has no value to read and gives the fallback. Text that is not a number
// counts as 0, not as the fallback.
int option(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return std::atoi(argv[i + 1]);
        }
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication qt(argc, argv);
    const int products = option(argc, argv, "--products", 100'000);
    const int partners = option(argc, argv, "--partners", 20'000);
    const int runs = option(argc, argv, "--runs", 5);

    TestApp app;
    QElapsedTimer timer;
    timer.start();
    cache(app, products, partners);
    std::printf("cached %d products, %d customers and their stock in %.0f ms\n", products, partners,
                static_cast<double>(timer.elapsed()));

    std::vector<double> times;
    std::vector<double> cpu;
    for (int run = 0; run < runs; ++run) {
        app.restart();  // a fresh controller each time, as at a start
        // getrusage counts from the start of the process, so the run's share is a difference. With
        // several threads at work it can exceed the elapsed time.
        const double cpuBefore = cpuMilliseconds();
        timer.restart();
        runTask(app.controller()._loadLocal(1));
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        cpu.push_back(cpuMilliseconds() - cpuBefore);
        const AppState& state = app.controller().state();
        std::printf("run %d: %.0f ms, %.0f CPU-ms (catalogue %zu, customers %lld, stock %lld)\n", run + 1, times.back(),
                    cpu.back(), state.catalog()->length(), static_cast<long long>(state.partners().size()),
                    static_cast<long long>(state.stock().size()));
    }
    // Once sorted, the first element is the best and index size / 2 the median: the third of 5
    // runs, the upper middle one of an even count. The two lists are sorted apart, so both medians
    // may come from different runs.
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    // Stays at -1 where the system gives no load average; only the first, over one minute, is
    // printed.
    double load[3] = {-1, -1, -1};
    getloadavg(load, 3);
    std::printf("_loadLocal: best %.0f ms, median %.0f ms (target: under 1500 ms), median %.0f CPU-ms; load %.1f\n",
                times.front(), times[times.size() / 2], cpu[cpu.size() / 2], load[0]);

    // Where the time goes.
    timer.restart();
    std::vector<Product> cachedProducts = runTask(app.services().syncService().cachedProducts(1));
    const double productsMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    // result() waits for the future to finish, so the time covers the whole read.
    const QList<Json> partnerMaps = app.folder.store().loadPartners(1).result();
    const double partnersMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    const StockTable stock = app.folder.store().loadStock(1).result();
    const double stockMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    const Catalog catalog(cachedProducts);
    const double catalogMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    std::printf("parts: products read %.0f ms, customers read %.0f ms, stock read %.0f ms, catalogue index %.0f ms\n",
                productsMs, partnersMs, stockMs, catalogMs);

    timer.restart();
    // With 20,000 customers, eleven names contain this text apart from the capital: 1999 and 19990
    // to 19999.
    const QList<Partner> found = runTask(app.controller().searchPartners(QStringLiteral("client 1999")));
    std::printf("offline customer search over %d customers: %.1f ms (%lld found)\n", partners,
                static_cast<double>(timer.nsecsElapsed()) / 1e6, static_cast<long long>(found.size()));
    return 0;
}

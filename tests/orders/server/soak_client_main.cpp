// A till that sells until its journal holds the number of sales asked for, then sends what is left. The soak test
// kills it in the middle of a submission and starts it again on the same database.
//
//   orders_soak_client <database> <sales>
//
// Prints "sold <n> <state>" after each sale and "done" once nothing is left unsynced.

#include <qcoro/qcorotimer.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>

#include "order_fixture.h"

using namespace corvel;
using namespace corvel::test;
using namespace std::chrono_literals;

namespace {

QCoro::Task<std::shared_ptr<CorvelApi>> connectWhenUp(Logger& log) {
    for (int attempt = 0;; ++attempt) {
        try {
            CorvelConnection connection = co_await CorvelApi::connect(
                clientFor(log),
                OdooCredentials(QUrl("https://localhost"), FakeOdoo::db, FakeOdoo::login, FakeOdoo::password));
            co_return connection.api;
        } catch (const AppException& error) {
            if (!error.retryable() || attempt > 300)
                throw;
        }
        co_await QCoro::sleepFor(100ms);
    }
}

QCoro::Task<int> run(QString dbPath, int64_t total) {
    NullLogger log;
    SystemClock clock;
    auto store = co_await SqliteStore::open(dbPath);
    auto api = co_await connectWhenUp(log);
    Json raw = co_await api->loadBootstrap(1);
    raw["config"]["corvel_offline_max_pending"] = 0;  // the test's outage lasts longer than the shop's limit
    const Till till(api, raw);
    OrderService service(*store, log, clock);
    service.setApi(api);

    // As the application does once a point of sale is selected: what an earlier run left is sent first.
    co_await service.flushPending(1);

    int64_t sold = (co_await store->listOrders(1, {}, 100000)).size();
    while (sold < total) {
        const SaleOutcome outcome = co_await service.checkout(till.sale(1 + sold % 5, static_cast<int>(sold)), true);
        ++sold;
        std::printf("sold %lld %s\n", static_cast<long long>(sold), qPrintable(toString(outcome.state)));
        std::fflush(stdout);
    }
    for (int round = 0; round < 600; ++round) {
        co_await service.flushPending(1);
        if (co_await store->countUnsynced(1) == 0) {
            std::printf("done\n");
            std::fflush(stdout);
            co_return 0;
        }
        co_await QCoro::sleepFor(100ms);
    }
    co_return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: orders_soak_client <database> <sales>\n");
        return 64;
    }
    try {
        return runTask(run(QString::fromLocal8Bit(argv[1]), std::atoll(argv[2])));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "soak client: %s\n", qPrintable(errorText(error)));
        return 1;
    }
}

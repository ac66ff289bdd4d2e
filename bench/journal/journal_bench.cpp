// Timed run of the sale journal against the fake Odoo server over TLS on loopback:
//  1. online checkouts of a 5-line cart: the time from `checkout` to its outcome, and the journal write alone;
//  2. sales journaled offline, then sent by one `flushPending`: the total, and the share of the submissions'
//     round trips (server and loopback) as the JSON-RPC client measured them.
// Needs port 443 (run it alone, as root or in a private network namespace).
//
//   bench_journal [--online N] [--offline N]

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "core/domain_policy.h"
#include "core/logger.h"
#include "core/uuid.h"
#include "data/orders/order_service.h"
#include "data/rpc/corvel_api.h"
#include "data/rpc/odoo_credentials.h"
#include "data/rpc/odoo_rpc_client.h"
#include "data/rpc/rpc_client_options.h"
#include "data/store/sqlite_store.h"
#include "domain/pos/cart_calculator.h"
#include "fake_odoo_fixture.h"
#include "support/run_task.h"

using namespace corvel;

namespace {

// Adds up the round trips of "submit_order" that the JSON-RPC client logs ("... ok in <ms> ms").
class RoundTripLogger final : public Logger {
public:
    // The figures depend on the wording of the client's log line: if it changed, the round trips
    // would read 0 without any error. A line ending in "submit_order ok in 12 ms" adds 12 to the
    // sum and 1 to the count.
    void debug(const QString& message) override {
        static const QRegularExpression pattern(QStringLiteral("submit_order ok in (\\d+) ms"));
        const auto match = pattern.match(message);
        if (match.hasMatch()) {
            submitMs += match.captured(1).toDouble();
            ++submits;
        }
    }
    void info(const QString&) override {}
    // Problems go to stderr, so they do not mix with the figures on stdout.
    void warning(const QString& message) override { std::fprintf(stderr, "warning: %s\n", qPrintable(message)); }
    void error(const QString& message, const QString& error, const QString&) override {
        std::fprintf(stderr, "error: %s | %s\n", qPrintable(message), qPrintable(error));
    }
    double submitMs = 0;
    int submits = 0;
};

struct Stats {
    double median = 0;
    double p99 = 0;
};

// Takes a copy, since sorting would disturb the caller's order. 1000 samples give entries 500 and
// 990 of the sorted list; no samples give zeros, which is what a run with 0 sales prints.
Stats statsOf(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty())
        return {};
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, static_cast<size_t>(static_cast<double>(ms.size()) * 0.99))]};
}

double elapsedMs(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Times are in milliseconds. checkoutRoundTripMs is a mean per submission, while flushRoundTripMs
// is the sum over the whole flush.
struct Figures {
    Stats checkout;
    double checkoutRoundTripMs = 0;
    Stats journalWrite;
    Stats offlineCheckout;
    int confirmed = 0;
    double flushMs = 0;
    double flushRoundTripMs = 0;
    int64_t flushed = 0;
};

// dbPath is a reference held across suspensions, so the caller's string must live until the task
// ends. In main the temporary lasts for the whole runTask expression.
QCoro::Task<Figures> runBench(const QString& dbPath, int onlineSales, int offlineSales) {
    // The clock and logger are declared first so that they are destroyed last, after the client,
    // store and service that were given them.
    SystemClock clock;
    RoundTripLogger logger;
    RpcClientOptions options;
    // The fake server's certificate authority is added to the client's, so that the TLS connection
    // to it is accepted.
    options.extraCaCertificates = RpcClientOptions::loadCaFile(test::FakeOdoo::caFile(), logger);
    const QUrl url(QStringLiteral("https://localhost"));
    auto client = std::make_shared<OdooRpcClient>(url, DomainPolicy(), logger, options);
    const CorvelConnection connection =
        co_await CorvelApi::connect(client, OdooCredentials(url, QString::fromLatin1(test::FakeOdoo::db),
                                                            QString::fromLatin1(test::FakeOdoo::login),
                                                            QString::fromLatin1(test::FakeOdoo::password)));
    const auto api = connection.api;
    Json raw = co_await api->loadBootstrap(1);
    // Changed in the raw answer before boot is built from it, because boot goes into every
    // checkout request.
    raw["config"]["corvel_offline_max_pending"] = 0;
    const PosBootstrap boot(raw);
    const SessionInfo session = *boot.session();
    const int64_t login = co_await api->sessionLogin(1, session.id());
    std::vector<Product> products;
    const Json page = co_await api->loadProducts(1, 0, std::nullopt);
    for (const Json& record : page["records"]) {
        // Keeps plain products with tax 1 alone, so that all sales cost about the same to compute.
        // At least one must remain, as sale() takes an index modulo the list's size.
        if (record["taxes_id"] == Json::array({1}) && record["is_combo"] != true && record["to_weight"] != true)
            products.emplace_back(record);
    }
    const CartCalculator calculator(boot);
    // Builds sale n from five consecutive products, wrapping at the end of the list: sale 3 takes
    // products 3 to 7 with quantities 1, 2, 3, 1, 2. One payment covers the exact total. The order
    // matters: totals are computed before the cart is moved away, and the payment reads the total
    // before totals is moved.
    auto sale = [&](int n) {
        Cart cart(boot.config().pricelistId());
        for (int i = 0; i < 5; ++i)
            cart.add(products[static_cast<size_t>(n + i) % products.size()], false, 1 + i % 3);
        CartTotals totals = calculator.compute(cart);
        std::vector<PaymentLine> payments{PaymentLine(boot.paymentMethods()[1], totals.total)};
        return CheckoutRequest{boot, session, login,  std::move(cart), std::move(totals), std::move(payments),
                               0.0,  "Bench", "Till", std::nullopt};
    };

    std::unique_ptr<SqliteStore> store = co_await SqliteStore::open(dbPath, &clock);
    OrderService service(*store, logger, clock);
    // The service needs the API before the first online checkout.
    service.setApi(api);
    Figures figures;

    std::vector<double> checkoutMs;
    std::optional<PendingOrder> sample;
    QElapsedTimer timer;
    for (int i = 0; i < onlineSales; ++i) {
        // Built before the timer starts, so pricing the cart is not counted as checkout time.
        CheckoutRequest request = sale(i);
        timer.start();
        const SaleOutcome outcome = co_await service.checkout(std::move(request), true);
        checkoutMs.push_back(elapsedMs(timer));
        figures.confirmed += outcome.state == SaleState::confirmed;
        // The last order is kept as the model for the journal writes below.
        sample = outcome.order;
    }
    figures.checkout = statsOf(checkoutMs);
    // Taken now, because the logger's counters are set back to zero before the flush.
    figures.checkoutRoundTripMs = logger.submits ? logger.submitMs / logger.submits : 0;

    // The same rows written again under new uuids, each write flushed to disk before the next.
    std::vector<double> writeMs;
    std::vector<PendingOrder> written;
    // With no online sale there is no model row, so nothing is written and the figures stay at
    // zero.
    for (int i = 0; i < onlineSales && sample; ++i) {
        PendingOrder row = *sample;
        row.uuid = newUuid();
        // The model comes from a finished checkout, so its status is set back to what a fresh sale
        // has.
        row.status = QString::fromLatin1(PendingOrder::kPending);
        // Copied before the row is moved into the store, because its uuid is needed again to mark
        // it as sent.
        written.push_back(row);
        timer.start();
        co_await store->saveOrder(std::move(row));
        writeMs.push_back(elapsedMs(timer));
    }
    figures.journalWrite = statsOf(writeMs);
    // Those rows were only written to be timed: marked sent, so the flush below sends the offline sales alone.
    for (PendingOrder& row : written) {
        row.status = QString::fromLatin1(PendingOrder::kSynced);
        co_await store->saveOrder(std::move(row));
    }

    // Sales journaled offline, then sent together.
    std::vector<double> offlineMs;
    for (int i = 0; i < offlineSales; ++i) {
        CheckoutRequest request = sale(i);
        timer.start();
        // The same carts as the online sales, but with false for online, so they wait in the
        // journal.
        co_await service.checkout(std::move(request), false);
        offlineMs.push_back(elapsedMs(timer));
    }
    figures.offlineCheckout = statsOf(offlineMs);
    // Drops what the online checkouts added, so that the sum read after the flush covers the flush
    // alone.
    logger.submitMs = 0;
    logger.submits = 0;
    timer.start();
    figures.flushed = co_await service.flushPending(1);
    figures.flushMs = elapsedMs(timer);
    figures.flushRoundTripMs = logger.submitMs;
    co_return figures;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int online = 1000;
    int offline = 500;
    const QStringList args = app.arguments();
    // Stops one short of the end, so a flag without a value is ignored and the default stays. Text
    // that is not a number becomes 0.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--online"))
            online = args[i + 1].toInt();
        if (args[i] == QLatin1String("--offline"))
            offline = args[i + 1].toInt();
    }
    // Set before runBench creates its DomainPolicy and connects to localhost.
    qputenv("CORVEL_ALLOWED_DOMAIN", "localhost");
    // Both are declared outside the try block so that they outlive the task. The server goes first
    // on exit, then the directory with the database.
    QTemporaryDir dir;
    test::FakeOdoo odoo;
    std::optional<Figures> figures;
    // A failure to start the server or in an awaited call ends here with exit code 1, so figures
    // is filled whenever the printing below is reached.
    try {
        odoo.start();
        figures = test::runTask(runBench(dir.filePath(QStringLiteral("corvel_pos.db")), online, offline));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_journal failed: %s\n", e.what());
        return 1;
    }
    std::printf("online checkouts:        %d (%d confirmed), 5 lines each\n", online, figures->confirmed);
    // The targets are only printed for comparison; missing one does not change the exit code.
    std::printf("checkout to outcome:     median %7.2f ms, p99 %7.2f ms  (target: median < 25 ms)\n",
                figures->checkout.median, figures->checkout.p99);
    std::printf("  submission round trip: mean %7.2f ms (server and loopback, as the client measured them)\n",
                figures->checkoutRoundTripMs);
    std::printf("journal write alone:     median %7.2f ms, p99 %7.2f ms  (target: median < 5 ms, flushed to disk)\n",
                figures->journalWrite.median, figures->journalWrite.p99);
    std::printf("offline checkout:        median %7.2f ms, p99 %7.2f ms  (sequence, receipt and journal, no network)\n",
                figures->offlineCheckout.median, figures->offlineCheckout.p99);
    std::printf("flush of %d offline:    %8.1f ms for %lld accepted  (target < 5000 ms)\n", offline, figures->flushMs,
                static_cast<long long>(figures->flushed));
    std::printf("  of which round trips:  %8.1f ms (server and loopback, in the client's whole milliseconds)\n",
                figures->flushRoundTripMs);
    // Each round trip is logged in whole milliseconds, so over 500 submissions the rounding can
    // shift this remainder by up to about 500 ms.
    std::printf("  journal and the rest:  %8.1f ms\n", figures->flushMs - figures->flushRoundTripMs);
    double load[3] = {-1, -1, -1};
    // Printed only when all three averages are available. A busy machine slows the timings, so the
    // load helps to judge them.
    if (getloadavg(load, 3) == 3) {
        std::printf("load average:            %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    }
    return 0;
}

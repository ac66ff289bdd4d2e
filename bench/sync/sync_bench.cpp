// Timed run: synchronises a catalogue of 100,000 products from the fake Odoo server over TLS on loopback into a
// fresh database as the program does once a point of sale is chosen (bootstrap, products, images, stock,
// customers), loads what the cashier screen then uses (the catalogue indexed, customers, stock), and pulls again
// after 50 products changed on the server. Prints the time of each step and the peak memory of this process.
// Needs port 443 (run it alone, as root or with the capability).
//
//   bench_sync [--size N] [--changes N]

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/domain_policy.h"
#include "core/heap_settings.h"
#include "core/logger.h"
#include "data/rpc/corvel_api.h"
#include "data/rpc/odoo_credentials.h"
#include "data/rpc/odoo_rpc_client.h"
#include "data/rpc/rpc_client_options.h"
#include "data/store/sqlite_store.h"
#include "data/sync/sync_service.h"
#include "domain/pos/catalog.h"
#include "fake_odoo_fixture.h"

using namespace corvel;

namespace {

constexpr int64_t kCfg = 1;

double cpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A line of this process's status file in megabytes ("VmHWM", "VmRSS"); -1 when it cannot be read.
double statusMegabytes(const char* name) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return -1;
}

// Starts a new peak from the current resident memory, so each step's own peak can be told apart.
void restartPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

struct Figures {
    double fullProductsMs = 0;
    double fullStockMs = 0;
    double fullImagesMs = 0;
    double fullPartnersMs = 0;
    double fullOtherMs = 0;  // bootstrap, removals, marks
    double wholeSyncMs = 0;  // from the start of the synchronisation to the catalogue loaded
    double wholePeakMb = 0;
    double wholeCpuMs = 0;  // this process's CPU over the same span, every thread
    bool catalogueKept = false;
    double catalogLoadMs = 0;
    size_t catalogSize = 0;
    double fullPeakMb = 0;
    double syncPeakMb = 0;     // the synchronisation
    double catalogHeldMb = 0;  // resident once the catalogue is built, its products still held
    double incrementalProductsMs = 0;
    double incrementalStockMs = 0;
    double imageScanMs = 0;
    double smallCallMs = 0;
    double pullPeakMb = 0;
    double pageCallMs = 0;
    double imageCallMs = 0;
    size_t imageBatchBytes = 0;
    int64_t stored = 0;
};

QCoro::Task<Figures> runBench(test::FakeOdoo& odoo, const QString& dbPath, int changes) {
    SystemClock clock;
    NullLogger logger;
    RpcClientOptions options;
    options.extraCaCertificates = RpcClientOptions::loadCaFile(test::FakeOdoo::caFile(), logger);
    const QUrl url(odoo.baseUrl());
    auto client = std::make_shared<OdooRpcClient>(url, DomainPolicy(), logger, options);
    OdooCredentials credentials(url, QString::fromLatin1(test::FakeOdoo::db),
                                QString::fromLatin1(test::FakeOdoo::login),
                                QString::fromLatin1(test::FakeOdoo::password));
    const CorvelConnection connection = co_await CorvelApi::connect(client, std::move(credentials));
    std::unique_ptr<SqliteStore> store = co_await SqliteStore::open(dbPath, &clock);
    SyncService sync(*store, logger, clock);

    Figures figures;
    QElapsedTimer timer;
    // The cost of one round trip with a tiny answer, and of one full product page alone.
    timer.start();
    std::optional<std::vector<int64_t>> oneProduct(std::in_place, 1, int64_t{5});
    for (int i = 0; i < 10; ++i) {
        co_await connection.api->loadStock(kCfg, 0, oneProduct);
    }
    figures.smallCallMs = static_cast<double>(timer.nsecsElapsed()) / 1e6 / 10;
    timer.restart();
    for (int i = 0; i < 10; ++i) {
        const std::optional<QString> noSince;
        co_await connection.api->loadProducts(kCfg, 500 * i, noSince);
    }
    figures.pageCallMs = static_cast<double>(timer.nsecsElapsed()) / 1e6 / 10;
    // One batch of 100 images alone (products 1 to 100: two in three have a picture, as in the whole catalogue).
    const int imageCalls = 10;
    std::vector<int64_t> imageIds;
    for (int64_t id = 1; id <= 100; ++id) {
        imageIds.push_back(id);
    }
    timer.restart();
    for (int i = 0; i < imageCalls; ++i) {
        const std::vector<Json> images = co_await connection.api->loadImages(kCfg, imageIds);
        figures.imageBatchBytes = 0;
        for (const Json& image : images) {
            if (const auto found = image.find("image"); found != image.end() && found->is_string()) {
                figures.imageBatchBytes += found->get_ref<const std::string&>().size();
            }
        }
    }
    figures.imageCallMs = static_cast<double>(timer.nsecsElapsed()) / 1e6 / imageCalls;
    // The first synchronisation as the program runs it once a point of sale is chosen (bootstrap, products, images,
    // stock, customers), then the till's load of what it stored: the catalogue indexed, the customers and the stock
    // read. Each step is timed from the progress events.
    restartPeak();
    QElapsedTimer whole;
    whole.start();
    const double cpuAtStart = cpuMilliseconds();
    QString phase = QStringLiteral("bootstrap");
    double phaseStart = 0;
    const auto close = [&](const QString& ended, double at) {
        const double spent = at - phaseStart;
        if (ended == u"products") {
            figures.fullProductsMs += spent;
        } else if (ended == u"images") {
            figures.fullImagesMs += spent;
        } else if (ended == u"stock") {
            figures.fullStockMs += spent;
        } else if (ended == u"partners") {
            figures.fullPartnersMs += spent;
        } else {
            figures.fullOtherMs += spent;
        }
        phaseStart = at;
    };
    SyncProgressCallback progress = [&](const SyncProgress& event) {
        if (event.phase() != phase) {
            close(phase, static_cast<double>(whole.nsecsElapsed()) / 1e6);
            phase = event.phase();
        }
    };
    SyncService::Outcome outcome = co_await sync.synchronizeKeepingCatalogue(connection.api, kCfg, progress);
    close(phase, static_cast<double>(whole.nsecsElapsed()) / 1e6);
    figures.catalogueKept = outcome.products.has_value();
    figures.syncPeakMb = statusMegabytes("VmHWM");
    timer.restart();
    {
        std::vector<Product> products;
        if (outcome.products) {
            products = std::move(*outcome.products);
            outcome.products.reset();
        } else {
            products = co_await sync.cachedProducts(kCfg);
        }
        QFuture<QList<Json>> partnersRead = store->loadPartners(kCfg);
        QFuture<StockTable> stockRead = store->loadStock(kCfg);
        const Catalog catalog(products);
        products.clear();
        products.shrink_to_fit();
        const QList<Json> partners = co_await partnersRead;
        const StockTable stock = co_await stockRead;
        figures.catalogSize = catalog.length();
        figures.wholeSyncMs = static_cast<double>(whole.nsecsElapsed()) / 1e6;
        figures.wholeCpuMs = cpuMilliseconds() - cpuAtStart;
        figures.catalogLoadMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        figures.catalogHeldMb = statusMegabytes("VmRSS");
        Q_UNUSED(partners);
        Q_UNUSED(stock);
    }
    figures.wholePeakMb = statusMegabytes("VmHWM");
    figures.fullPeakMb = peakMegabytes();

    for (int i = 0; i < changes; ++i) {
        Json values = Json::object();
        values["name"] = "Article " + std::to_string(i);
        values["lst_price"] = 1;
        co_await connection.api->createProduct(kCfg, std::move(values), QString());
    }
    timer.restart();
    co_await sync.syncProducts(connection.api, kCfg);
    figures.incrementalProductsMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    co_await sync.syncStock(connection.api, kCfg);
    figures.incrementalStockMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;

    figures.pullPeakMb = peakMegabytes();
    // What every synchronisation pays to find the images to fetch: each product's flag and stamp, and the stored
    // stamps.
    timer.restart();
    const auto states = co_await store->productImageStates(kCfg);
    const auto stamps = co_await store->imageStamps(kCfg);
    figures.stored = static_cast<int64_t>(states.size());
    Q_UNUSED(stamps);
    figures.imageScanMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    client->close();
    co_return figures;
}

}  // namespace

int main(int argc, char** argv) {
    // As the program sets it.
    HeapSettings::keepMidSizedBlocks();
    QCoreApplication app(argc, argv);
    int size = 100000;
    int changes = 50;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--size") {
            size = args[i + 1].toInt();
        } else if (args[i] == "--changes") {
            changes = args[i + 1].toInt();
        }
    }
    qputenv("CORVEL_ALLOWED_DOMAIN", "localhost");

    test::FakeOdooOptions options;
    options.size = size;
    test::FakeOdoo odoo(options);
    odoo.start();
    QTemporaryDir dir;
    const double before = peakMegabytes();
    std::optional<Figures> figures;
    std::exception_ptr failure;
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        try {
            figures = co_await runBench(odoo, dir.filePath("corvel_pos.db"), changes);
        } catch (...) {
            failure = std::current_exception();
        }
    }());
    odoo.stop();
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_sync failed: %s\n", e.what());
        }
        return 1;
    }
    std::printf("catalogue: %d products, %d changed before the second pull, %lld stored at the end\n", size, changes,
                static_cast<long long>(figures->stored));
    std::printf("one small call:           %9.1f ms\n", figures->smallCallMs);
    std::printf("one product page call:    %9.1f ms\n", figures->pageCallMs);
    std::printf("one image batch call:     %9.1f ms  (100 products, %.0f KB of base64)\n", figures->imageCallMs,
                static_cast<double>(figures->imageBatchBytes) / 1024.0);
    std::printf(
        "first synchronisation:    %9.1f ms  (start of the synchronisation to the catalogue loaded; target < 5000 "
        "ms)\n",
        figures->wholeSyncMs);
    std::printf("  CPU of this process:    %9.1f ms  (every thread; the server's apart)\n", figures->wholeCpuMs);
    std::printf("  products:               %9.1f ms\n", figures->fullProductsMs);
    std::printf("  images:                 %9.1f ms\n", figures->fullImagesMs);
    std::printf("  stock:                  %9.1f ms\n", figures->fullStockMs);
    std::printf("  customers:              %9.1f ms\n", figures->fullPartnersMs);
    std::printf("  bootstrap and marks:    %9.1f ms\n", figures->fullOtherMs);
    std::printf("  load:                   %9.1f ms  (%zu sellable products, %s)\n", figures->catalogLoadMs,
                figures->catalogSize,
                figures->catalogueKept ? "the catalogue the synchronisation kept" : "read back from the database");
    std::printf(
        "peak memory of it:        %9.1f MB  (target < 250 MB; %.1f MB by the end of the pulls, %.1f MB held "
        "with the catalogue built)\n",
        figures->wholePeakMb, figures->syncPeakMb, figures->catalogHeldMb);
    double load[3] = {-1, -1, -1};
    if (getloadavg(load, 3) == 3) {
        std::printf("load average:             %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    }
    std::printf("incremental product pull: %9.1f ms  (target < 1000 ms)\n", figures->incrementalProductsMs);
    std::printf("stock pull again:         %9.1f ms\n", figures->incrementalStockMs);
    std::printf("image check:              %9.1f ms\n", figures->imageScanMs);
    std::printf("peak memory of the pulls: %9.1f MB  (target < 400 MB)\n", figures->pullPeakMb);
    std::printf("peak memory:              %9.1f MB  (with the image check; before the runs %.1f MB)\n",
                peakMegabytes(), before);
    return 0;
}

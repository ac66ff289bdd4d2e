// Writing a catalogue of 100,000 products into the local database in pages of 500 (one transaction each, as
// synchronisation writes them) and reading it back; writing the images of two thirds of them in batches of 100.
// Each page or batch is awaited before the next is written.
#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ctime>
#include <string>
#include <vector>

#include "data/store/sqlite_store.h"

using namespace corvel;

namespace {

constexpr int kProducts = 100'000;
constexpr int kPage = 500;

std::vector<std::vector<Json>> pages() {
    std::vector<std::vector<Json>> out;
    for (int first = 1; first <= kProducts; first += kPage) {
        std::vector<Json> page;
        page.reserve(kPage);
        for (int id = first; id < first + kPage; ++id) {
            page.push_back(Json{{"id", id},
                                {"display_name", "[REF" + std::to_string(id) + "] Produit " + std::to_string(id)},
                                {"name", "Produit " + std::to_string(id)},
                                {"default_code", "REF" + std::to_string(id)},
                                {"barcode", std::to_string(3'000'000'000'000LL + id)},
                                {"lst_price", 1.25 + id % 97},
                                {"standard_price", 0.75},
                                {"taxes_id", Json::array({1})},
                                {"pos_categ_ids", Json::array({id % 40 + 1})},
                                {"uom_id", Json::array({1, "Units"})},
                                {"to_weight", false},
                                {"available_in_pos", true},
                                {"packagings", Json::array()},
                                {"image_stamp", "2026-03-01 09:30:00"}});
        }
        out.push_back(std::move(page));
    }
    return out;
}

std::unique_ptr<SqliteStore> openStore(const QString& path) {
    auto task = SqliteStore::open(path);
    // The store's futures can be waited on without an event loop; open is a task, so drive it by hand.
    std::unique_ptr<SqliteStore> store;
    auto runner = [](QCoro::Task<std::unique_ptr<SqliteStore>> t,
                     std::unique_ptr<SqliteStore>* out) -> QCoro::Task<void> { *out = co_await std::move(t); };
    QCoro::waitFor(runner(std::move(task), &store));
    return store;
}

// CPU time of the store's worker thread, read on that thread: a figure that other load on the machine barely moves.
double workerCpuMs(SqliteStore& store) {
    return store.database()
        .post([](SqliteConnection&) {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
        })
        .result();
}

// Hands every batch to the store, each awaited before the next as synchronisation does; the copy that is handed
// over is made outside the timing.
template <typename Batch, typename Put>
void timeWrites(benchmark::State& state, const std::vector<Batch>& data, Put put) {
    double workerCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto store = openStore(dir.filePath("corvel_pos.db"));
        auto handedOver = data;
        const double cpuBefore = workerCpuMs(*store);
        state.ResumeTiming();
        for (auto& batch : handedOver) {
            put(*store, std::move(batch)).waitForFinished();
        }
        state.PauseTiming();
        workerCpu += workerCpuMs(*store) - cpuBefore;
        store.reset();
        state.ResumeTiming();
    }
    state.counters["worker_cpu_ms"] = workerCpu / static_cast<double>(state.iterations());
}

void BM_WriteCatalogue(benchmark::State& state) {
    timeWrites(state, pages(), [](SqliteStore& store, auto page) { return store.upsertProducts(1, std::move(page)); });
    state.counters["products"] = kProducts;
}

// Rows as synchronisation stores them: two products in three with a picture of about 1.5 KB, the rest without.
std::vector<std::vector<StoredImage>> imageBatches() {
    std::vector<std::vector<StoredImage>> out;
    const QByteArray picture(1536, 'p');
    for (int first = 1; first <= kProducts; first += 100) {
        std::vector<StoredImage> batch;
        for (int id = first; id < first + 100; ++id) {
            batch.push_back(StoredImage{id, QStringLiteral("2026-03-01 09:30:00"),
                                        id % 3 != 0 ? std::optional<QByteArray>(picture) : std::nullopt});
        }
        out.push_back(std::move(batch));
    }
    return out;
}

void BM_WriteImages(benchmark::State& state) {
    const auto data = imageBatches();
    timeWrites(state, data, [](SqliteStore& store, auto batch) { return store.putImages(1, std::move(batch)); });
    state.counters["batches"] = static_cast<double>(data.size());
}

void BM_ReadCatalogue(benchmark::State& state) {
    QTemporaryDir dir;
    auto store = openStore(dir.filePath("corvel_pos.db"));
    for (const auto& page : pages()) {
        store->upsertProducts(1, page).waitForFinished();
    }
    double workerCpu = 0;
    for (auto _ : state) {
        const double cpuBefore = workerCpuMs(*store);
        auto products = store->loadProducts(1).result();
        workerCpu += workerCpuMs(*store) - cpuBefore;
        if (products.size() != kProducts) {
            state.SkipWithError("wrong product count");
        }
        benchmark::DoNotOptimize(products);
    }
    state.counters["worker_cpu_ms"] = workerCpu / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_WriteCatalogue)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadCatalogue)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteImages)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The search field and the scanner through the sale controller over a 100,000-product catalogue, each from the
// call to the published state: Enter on a two-word text (the barcode rules, the code index, the one-hit search,
// then the grid search), and a weight barcode (the barcode rules, the base code, a new line, the whole recompute).
//
//   bench_sale_search

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>

#include "domain/pos/ean_code.h"
#include "support/app/sale_till.h"
#include "support/app/scan_fixtures.h"

using namespace corvel;
using namespace corvel::test;

namespace {

constexpr int kProducts = 100'000;

const std::vector<std::string> kNouns = {
    "Pain", "Croissant", "Brioche", "Fromage", "Café",  "Thé",    "Beurre", "Lait", "Jus", "Pomme", "Poire", "Miel",
    "Riz",  "Pâtes",     "Huile",   "Yaourt",  "Savon", "Bougie", "خبز",    "حليب", "جبن", "قهوة",  "شاي",   "تمر"};
const std::vector<std::string> kQualifiers = {"bio",   "frais", "entier", "allégé", "nature",  "maison",
                                              "extra", "épicé", "طازج",   "عضوي",   "كامل",    "ممتاز",
                                              "1 kg",  "500 g", "x6",     "1 L",    "premium", "familial"};

QString ean13(const QString& twelve) {
    return EanCode::sanitizeEan(twelve + QLatin1Char('0'));
}

// One till for every benchmark: the catalogue is cached, loaded and indexed once. Ended before the application.
std::unique_ptr<SaleTill> shop;

SaleTill& till() {
    if (shop) {
        return *shop;
    }
    shop = [] {
        std::mt19937 random(20261214);
        const auto pick = [&](const std::vector<std::string>& words) { return words[random() % words.size()]; };
        SaleTillOptions options;
        options.changeBoot = [](Json& boot) { boot["barcode_nomenclature"] = shopNomenclature(); };
        options.products.clear();
        options.products.reserve(kProducts);
        for (int i = 10; i < 10 + kProducts; ++i) {
            const bool weighed = i % 50 == 0;
            Json p = SaleShop::product(i, pick(kNouns) + " " + pick(kQualifiers) + " " + std::to_string(i),
                                       1.0 + (i % 300) * 0.1, {1}, false, weighed);
            const QString twelve =
                weighed ? QStringLiteral("21%1").arg(i % 100000, 5, 10, QLatin1Char('0')) + QStringLiteral("00000")
                        : QStringLiteral("3%1").arg(i, 11, 10, QLatin1Char('0'));
            p["barcode"] = ean13(twelve).toStdString();
            p["default_code"] = "REF-" + std::to_string(i);
            options.products.push_back(std::move(p));
        }
        auto made = std::make_unique<SaleTill>(options);
        made->start();
        return made;
    }();
    return *shop;
}

void SubmitSearchTwoWords(benchmark::State& state) {
    SaleTill& shop = till();
    PosController& pos = shop.pos();
    int published = 0;
    QObject listener;
    pos.listen(&listener, [&published](const PosState*, const PosState&) { ++published; });
    const QString text = QStringLiteral("fromage bio");
    bool consumed = true;
    for (auto _ : state) {
        consumed = pos.submitSearch(text);
    }
    if (consumed || pos.state().query() != text || published < state.iterations() ||
        shop.app.controller().state().catalog()->length() != static_cast<size_t>(kProducts)) {
        state.SkipWithError("the search did not behave as expected");
    }
    state.counters["hits"] = static_cast<double>(pos.visibleProducts().size());
    pos.setQuery(QString());
}
BENCHMARK(SubmitSearchTwoWords)->Unit(benchmark::kMicrosecond);

// The grid's list for the same text, as the screen reads it after the published state.
void SubmitSearchAndVisibleProducts(benchmark::State& state) {
    PosController& pos = till().pos();
    const QString text = QStringLiteral("fromage bio");
    size_t shown = 0;
    for (auto _ : state) {
        pos.submitSearch(text);
        shown = pos.visibleProducts().size();
    }
    state.counters["shown"] = static_cast<double>(shown);
    pos.setQuery(QString());
}
BENCHMARK(SubmitSearchAndVisibleProducts)->Unit(benchmark::kMicrosecond);

// A weight barcode scanned into a 10-line cart; the new line is taken out again outside the timing.
void ScanWeightBarcode(benchmark::State& state) {
    SaleTill& shop = till();
    PosController& pos = shop.pos();
    pos.clearCart();
    for (int i = 0; i < 10; ++i) {
        pos.addProduct(shop.productById(101 + i));
    }
    const QString code = ean13(QStringLiteral("2100100") + QStringLiteral("01250"));
    bool scanned = true;
    for (auto _ : state) {
        scanned = pos.scan(code, 1) && scanned;
        state.PauseTiming();
        pos._cart().lines.pop_back();
        state.ResumeTiming();
    }
    if (!scanned || pos.state().totals().lines.size() != 11) {
        state.SkipWithError("the scan did not behave as expected");
    }
    pos.clearCart();
    pos.cartSaveTick();
}
BENCHMARK(ScanWeightBarcode)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("TZ")) {
        setenv("TZ", "Europe/Paris", 1);
    }
    tzset();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shop.reset();
    return 0;
}

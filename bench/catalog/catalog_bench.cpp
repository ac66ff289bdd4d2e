// The catalogue of a large shop: 100,000 products, half with French names, half with Arabic ones.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "domain/pos/catalog.h"
#include "domain/pos/ean_code.h"

using namespace corvel;

namespace {

constexpr int kProducts = 100'000;

// With 40 nouns, 20 qualifiers and 50,000 French products, a given noun and qualifier meet about
// 62 times.
const std::vector<std::string> kFrenchNouns = {
    "Pain",  "Croissant",  "Éclair", "Brioche", "Baguette", "Fromage", "Café",   "Thé",     "Crème",     "Beurre",
    "Lait",  "Confiture",  "Jus",    "Pomme",   "Poire",    "Orange",  "Citron", "Miel",    "Sucre",     "Farine",
    "Riz",   "Pâtes",      "Huile",  "Yaourt",  "Chocolat", "Biscuit", "Gâteau", "Tarte",   "Quiche",    "Salade",
    "Savon", "Shampooing", "Éponge", "Bougie",  "Cahier",   "Stylo",   "Pile",   "Ampoule", "Serviette", "Verre"};
const std::vector<std::string> kFrenchQualifiers = {
    "au chocolat", "aux amandes", "bio",          "frais",       "entier",       "allégé",    "sucré",
    "salé",        "nature",      "à l'ancienne", "de campagne", "aux fruits",   "extra fin", "premium",
    "familial",    "maison",      "au beurre",    "sans gluten", "à la vanille", "épicé"};
// Some words carry vowel marks or a stretched letter, as in حَلِيب and عـسل. The Arabic query is
// typed without marks, so it finds the first only if the index folds them.
const std::vector<std::string> kArabicNouns = {
    "خبز",   "حَلِيب",  "جبن",    "قهوة", "شاي",  "زيت زيتون", "تمر",    "عـسل",  "سكر", "أرز",
    "طحين",  "ماء",   "عصير",   "لبن",  "زبدة", "بيض",       "دجاج",   "لحم",   "سمك", "معكرونة",
    "صابون", "شامبو", "مناديل", "شمعة", "دفتر", "قلم",       "بطارية", "مصباح", "كوب", "صحن"};
const std::vector<std::string> kArabicQualifiers = {"طازج",       "عضوي", "كامل الدسم", "قليل الدسم", "بالشوكولاتة",
                                                    "باللوز",     "أصلي", "مستورد",     "محلي",       "ممتاز",
                                                    "بالفانيليا", "حار",  "عائلي",      "صغير",       "كبير"};
const std::vector<std::string> kSizes = {"250 g", "500 g", "1 kg", "1 L", "75 cl", "x6", "x12", "2 kg"};

// Pads n to 11 digits after a leading 2, then puts a 0 in the thirteenth place, which EAN-13 keeps
// for the check digit. For 54321 the string handed to sanitizeEan is 2000000543210.
std::string ean13(int n) {
    QString code = QStringLiteral("2%1").arg(n, 11, 10, QChar(u'0')) + u'0';
    return EanCode::sanitizeEan(code).toStdString();
}

std::vector<Product> makeProducts() {
    // The fixed seed keeps the names the same from one run of a build to the next, so timings can
    // be compared. Each product takes four draws, three words and one category; an added draw
    // would change every product after it.
    std::mt19937 random(20261214);
    const auto pick = [&](const std::vector<std::string>& words) { return words[random() % words.size()]; };
    std::vector<Product> products;
    products.reserve(kProducts);
    for (int i = 1; i <= kProducts; ++i) {
        // Even ids are Arabic and odd ids French, so product 54321, looked up by the code
        // benchmarks, is a French one.
        const bool arabic = i % 2 == 0;
        const std::string name = arabic ? pick(kArabicNouns) + " " + pick(kArabicQualifiers) + " " + pick(kSizes)
                                        : pick(kFrenchNouns) + " " + pick(kFrenchQualifiers) + " " + pick(kSizes);
        Json map = Json::object();
        map["id"] = i;
        map["product_tmpl_id"] = i;
        map["display_name"] = name;
        map["name"] = name;
        map["default_code"] = "REF-" + std::to_string(i);
        map["barcode"] = ean13(i);
        map["lst_price"] = 1.5 + (i % 500);
        map["standard_price"] = 1.0;
        map["categ_id"] = 1 + i % 20;
        map["taxes_id"] = Json::array({1});
        map["pos_categ_ids"] = Json::array({1 + static_cast<int>(random() % 50)});
        map["is_storable"] = true;
        map["to_weight"] = false;
        map["is_combo"] = i % 1000 == 0;
        map["has_image"] = false;
        map["uom_name"] = "Unité";
        // Every tenth product also has a pack of 6. Its barcode is numbered from kProducts + i,
        // above all the products' own numbers, so the two ranges cannot collide.
        map["packagings"] =
            i % 10 == 0 ? Json::array({Json{{"barcode", ean13(kProducts + i)}, {"qty", 6}}}) : Json::array();
        products.emplace_back(std::move(map));
    }
    return products;
}

// Generated on the first call and kept for the process, so the benchmarks share one list. Callers
// fetch it before their loop, which keeps the generation out of the timing.
const std::vector<Product>& products() {
    static const std::vector<Product> all = makeProducts();
    return all;
}

// The search and match benchmarks share this one index and only read it.
const Catalog& catalog() {
    static const Catalog built(products());
    return built;
}

void BM_BuildIndex(benchmark::State& state) {
    const std::vector<Product>& all = products();
    for (auto _ : state) {
        // Held by pointer so that the catalogue can be destroyed at a chosen moment, while the
        // timer is paused.
        auto built = std::make_unique<Catalog>(all);
        benchmark::DoNotOptimize(built->length());
        // Dropping the previous catalogue is not part of building the next one.
        state.PauseTiming();
        built.reset();
        state.ResumeTiming();
    }
}
// Reports wall-clock time, so work done on other threads would count too.
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs one query without a category filter. The hit count is reported beside the time, because a
// query that suddenly finds nothing would otherwise just look fast.
void search(benchmark::State& state, const QString& query) {
    const Catalog& index = catalog();
    size_t found = 0;
    for (auto _ : state) {
        found = index.search(query, std::nullopt, 400).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
}

void BM_SearchTwoTokensFrench(benchmark::State& state) {
    // The tokens are in the reverse order of "Pain au chocolat" and one is cut short, so a hit
    // needs partial matching in any order.
    search(state, QStringLiteral("choc pain"));
}
BENCHMARK(BM_SearchTwoTokensFrench)->Unit(benchmark::kMicrosecond);

void BM_SearchTwoTokensArabic(benchmark::State& state) {
    search(state, QStringLiteral("حليب طازج"));
}
BENCHMARK(BM_SearchTwoTokensArabic)->Unit(benchmark::kMicrosecond);

void BM_SearchTwoTokensFew(benchmark::State& state) {
    // Both tokens are common, their pair is rare: the whole catalogue is walked.
    search(state, QStringLiteral("premium éponge"));
}
BENCHMARK(BM_SearchTwoTokensFew)->Unit(benchmark::kMicrosecond);

void BM_SearchMiss(benchmark::State& state) {
    // This word is in none of the lists above, so the expected count is 0.
    search(state, QStringLiteral("introuvable"));
}
BENCHMARK(BM_SearchMiss)->Unit(benchmark::kMicrosecond);

void BM_SearchCategory(benchmark::State& state) {
    const Catalog& index = catalog();
    // Either kind of category leaves far more than 400 products: categ_id 7 and 8 cover 10,000 of
    // them, pos_categ_ids about 4,000.
    const std::optional<std::unordered_set<int64_t>> categories = std::unordered_set<int64_t>{7, 8};
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.search(QString(), categories, 400).size());
    }
}
BENCHMARK(BM_SearchCategory)->Unit(benchmark::kMicrosecond);

void BM_MatchBarcode(benchmark::State& state) {
    const Catalog& index = catalog();
    const QString code = QString::fromStdString(ean13(54321));
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.matchCode(code));
    }
}
BENCHMARK(BM_MatchBarcode)->Unit(benchmark::kNanosecond);

void BM_MatchReference(benchmark::State& state) {
    const Catalog& index = catalog();
    // The stored reference is "REF-54321", so a hit also depends on letter case being ignored.
    const QString code = QStringLiteral("ref-54321");
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.matchCode(code));
    }
}
BENCHMARK(BM_MatchReference)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();

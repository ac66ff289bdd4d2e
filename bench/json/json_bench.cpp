// Parse and dump of the answers that stress the JSON value type: one object of 100,000 members (a hostile or merely
// large map, about 1.5 MB) and a page of 500 products as the module sends it. Each is timed with Json and with
// nlohmann::ordered_json, the type Json was before objects got their hash index (its parse of the large object is
// quadratic: expect tens of seconds for that one run).

#include <benchmark/benchmark.h>

#include <string>

#include "core/json.h"
#include "fake_data_set.h"

using namespace corvel;

namespace {

constexpr int kMembers = 100'000;

std::string wideObjectText() {
    // Written as text: building it through a value type would time that type's insertion, not its parser.
    std::string text = "{";
    for (int i = 0; i < kMembers; ++i) {
        text += (i ? ",\"product_" : "\"product_") + std::to_string(i) + "\":" + std::to_string(i);
    }
    return text + "}";
}

std::string productPageText() {
    const fake::FakeDataSet data(42, 500);
    Json records = Json::array();
    for (const auto& product : data.products()) {
        records.push_back(fake::FakeDataSet::productRecord(product));
    }
    const Json page{
        {"records", std::move(records)}, {"total", 5000}, {"next_offset", 500}, {"server_time", "2026-03-01 09:30:00"}};
    return page.dump();
}

const std::string& wideObject() {
    static const std::string text = wideObjectText();
    return text;
}

const std::string& productPage() {
    static const std::string text = productPageText();
    return text;
}

template <class J>
void parseText(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        J value = J::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

template <class J>
void dumpValue(benchmark::State& state, const J& value) {
    for (auto _ : state) {
        std::string out = value.dump();
        benchmark::DoNotOptimize(out);
    }
}

// The old type's large object made without its quadratic parser, by appending members in order.
nlohmann::ordered_json orderedWideObject() {
    nlohmann::ordered_json value = nlohmann::ordered_json::object();
    auto& members = value.get_ref<nlohmann::ordered_json::object_t&>();
    members.reserve(kMembers);
    for (int i = 0; i < kMembers; ++i) {
        members.emplace_back("product_" + std::to_string(i), i);
    }
    return value;
}

void BM_ParseWideObject(benchmark::State& state) {
    parseText<Json>(state, wideObject());
}
void BM_DumpWideObject(benchmark::State& state) {
    dumpValue(state, Json::parse(wideObject()));
}
void BM_ParseProductPage(benchmark::State& state) {
    parseText<Json>(state, productPage());
}
void BM_DumpProductPage(benchmark::State& state) {
    dumpValue(state, Json::parse(productPage()));
}

void BM_OrderedJson_ParseWideObject(benchmark::State& state) {
    parseText<nlohmann::ordered_json>(state, wideObject());
}
void BM_OrderedJson_DumpWideObject(benchmark::State& state) {
    dumpValue(state, orderedWideObject());
}
void BM_OrderedJson_ParseProductPage(benchmark::State& state) {
    parseText<nlohmann::ordered_json>(state, productPage());
}
void BM_OrderedJson_DumpProductPage(benchmark::State& state) {
    dumpValue(state, nlohmann::ordered_json::parse(productPage()));
}

}  // namespace

BENCHMARK(BM_ParseWideObject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpWideObject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseProductPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpProductPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderedJson_ParseWideObject)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OrderedJson_DumpWideObject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderedJson_ParseProductPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderedJson_DumpProductPage)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

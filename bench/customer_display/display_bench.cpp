// From the point of sale writing a new state to the customer display having painted it, both ends in one process
// over loopback TCP (offscreen). The link's 60 ms debounce comes on top by design and is not measured here.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include "customer_display/customer_display_app.h"
#include "customer_display/display_screen.h"
#include "display_test_support.h"

using namespace corvel;

namespace {

DisplayState cartOf(int lines) {
    DisplayState state;
    state.active = true;
    for (int i = 0; i < lines; ++i) {
        state.lines.push_back({QStringLiteral("Article numéro %1 avec un nom assez long").arg(i + 1), 1.0 + i % 3, 2.35,
                               2.35 * (1.0 + i % 3), i % 4 == 0 ? 10.0 : 0.0});
        state.total += state.lines.back().total;
    }
    state.discount = 1.5;
    state.customer = QStringLiteral("Léa Martin");
    return state;
}

void cartChangeToRepaint(benchmark::State& run) {
    const QString token = QStringLiteral("bench");
    test::FakePointOfSale pos;
    CustomerDisplayApp display(DisplayLaunchArgs{pos.port(), token, {}});
    display.resize(1920, 1080);
    display.show();
    if (!pos.accept()) {
        run.SkipWithError("the display did not connect");
        return;
    }
    DisplayConfig config;
    config.currencySymbol = QStringLiteral("€");
    config.companyName = QStringLiteral("Épicerie du Marché");
    pos.send(config.toJson());
    bool painted = false;
    QObject::connect(display.screen(), &DisplayScreen::repainted, [&] { painted = true; });
    int lines = 0;
    for (auto _ : run) {
        lines = lines % static_cast<int>(run.range(0)) + 1;
        const DisplayState state = cartOf(lines);
        painted = false;
        QElapsedTimer clock;
        clock.start();
        pos.send(state.toJson());
        test::waitUntil([&] { return painted && display.state().lines.size() == state.lines.size(); }, 2000);
        run.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
}

}  // namespace

BENCHMARK(cartChangeToRepaint)->Arg(10)->Arg(60)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

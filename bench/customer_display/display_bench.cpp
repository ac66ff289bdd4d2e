// From a cart change to the customer display having painted it (offscreen, loopback TCP):
// - cartChangeToRepaint: the state written by hand, both ends in this process, no debounce;
// - linkToDisplayProcess: through CustomerDisplayLink to a real display process, which stamps each repaint with
//   the system's monotonic clock; with the link's 60 ms debounce (as shipped) and without it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>

#include "core/logger.h"
#include "customer_display/customer_display_app.h"
#include "customer_display/customer_display_link.h"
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
    test::FakePointOfSale pos{token};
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

#ifdef CORVEL_DISPLAY_TRACE_CHILD
class BenchSource final : public DisplayLinkSource {
public:
    DisplayState state;
    DisplayLinkSettings linkSettings() const override { return {true, {}, {}}; }
    DisplayConfig displayConfig() const override { return {}; }
    DisplayState displayState() const override { return state; }
};

// The repaint stamp of the last picture in the trace with that many lines, or 0.
qint64 paintedAt(const QString& trace, int lines) {
    QFile file(trace);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> pictures = file.readAll().split('\n');
    for (auto it = pictures.rbegin(); it != pictures.rend(); ++it) {
        const QList<QByteArray> fields = it->split(' ');
        if (fields.size() == 5 && fields[1].toInt() == lines) {
            return fields[4].mid(1).toLongLong();
        }
    }
    return 0;
}

qint64 steadyNanos() {
    return std::chrono::steady_clock::now().time_since_epoch() / std::chrono::nanoseconds(1);
}

void linkToDisplayProcess(benchmark::State& run) {
    QTemporaryDir dir;
    const QString trace = dir.filePath(QStringLiteral("trace.txt"));
    qputenv("CORVEL_DISPLAY_TRACE", trace.toUtf8());
    BenchSource source;
    NullLogger logger;
    DisplayLinkOptions options;
    options.program = QStringLiteral(CORVEL_DISPLAY_TRACE_CHILD);
    options.stateDebounceMs = static_cast<int>(run.range(0));
    options.customerMonitor = [](const QString&, const QString&) { return std::optional<MonitorInfo>(MonitorInfo{}); };
    CustomerDisplayLink link(source, logger, options);
    link.attach();
    if (!test::waitUntil([&] { return link.status() == DisplayStatus::connected; }, 10000)) {
        run.SkipWithError("the display process did not connect");
        return;
    }
    int lines = 0;
    for (auto _ : run) {
        // A cashier's changes come one scan or key at a time: each one starts after the previous quiet window.
        test::waitUntil([] { return false; }, options.stateDebounceMs + 5);
        lines = lines % 40 + 1;
        source.state = cartOf(lines);
        const qint64 changed = steadyNanos();
        link.stateChanged();
        qint64 painted = 0;
        test::waitUntil(
            [&] {
                painted = paintedAt(trace, lines);
                return painted > changed;
            },
            5000);
        run.SetIterationTime(static_cast<double>(painted - changed) / 1e9);
    }
    qunsetenv("CORVEL_DISPLAY_TRACE");
}
#endif

}  // namespace

BENCHMARK(cartChangeToRepaint)->Arg(10)->Arg(60)->UseManualTime()->Unit(benchmark::kMillisecond);
#ifdef CORVEL_DISPLAY_TRACE_CHILD
BENCHMARK(linkToDisplayProcess)->Arg(60)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
#endif

int main(int argc, char** argv) {
    // No window system is needed to time the link and the painting.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

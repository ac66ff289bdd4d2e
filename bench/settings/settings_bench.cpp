// Opening the settings screen over a loaded point of sale (nine tabs), offscreen: from the page pushed to its
// first frame painted. Target: 120 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QVBoxLayout>

#include "l10n/s_delegate.h"
#include "support/app/sale_till.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/theme/theme_applier.h"
#include "ui/theme/theme_builder.h"

using namespace corvel;

namespace {

// Times pushing a settings page onto a navigator and painting it, over a till started once and
// reused by every iteration. main builds the application, theme and French texts first, then one
// Bench, which the benchmark reaches through g_bench. Each iteration removes its page again with
// the clock stopped.
struct Bench {
    // Declared before the window, so it is destroyed after it: pages still in the window never
    // outlive the context they were given.
    test::SaleTill till{test::SaleTillOptions{}};
    QWidget window;
    Navigator* nav = nullptr;

    Bench() {
        till.start();
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(&window);
        layout->addWidget(nav);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.resize(1280, 800);
        window.show();
        nav->show(new Route(Route::Kind::Page, new QWidget()));
    }
};

Bench* g_bench = nullptr;

void BM_OpenSettings(benchmark::State& state) {
    Bench& b = *g_bench;
    for (auto _ : state) {
        auto* screen = new SettingsScreen(b.till.app.context());
        Route* route = new Route(Route::Kind::Page, screen);
        b.nav->show(route);
        QApplication::processEvents();
        // grab() renders the window into a pixmap at once, so the painting falls inside the
        // measured time.
        benchmark::DoNotOptimize(b.window.grab());
        state.PauseTiming();
        route->cancel();
        // Events queued by the cancel run here, untimed, instead of in the next iteration's
        // processEvents().
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenSettings)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ThemeApplier::apply(app, std::make_shared<const Theme>(buildTheme({})));
    SDelegate::install(&app, QLocale(QStringLiteral("fr")));
    benchmark::Initialize(&argc, argv);
    // Declared after app, so its widgets are destroyed while the QApplication still exists.
    Bench shop;
    g_bench = &shop;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

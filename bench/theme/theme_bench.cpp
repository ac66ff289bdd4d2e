// A settings change rebuilds the theme (scheme, style sheet, fonts) and re-polishes the window: target under
// 30 ms for a window of 300 widgets.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/controls/buttons.h"
#include "ui/controls/status_chip.h"
#include "ui/theme/theme_applier.h"
#include "ui/theme/theme_builder.h"

using namespace corvel;

namespace {

// 300 widgets of the kinds a sale screen holds: buttons, labels in cards, fields, chips.
std::unique_ptr<QWidget> window300() {
    auto window = std::make_unique<QWidget>();
    auto* grid = new QGridLayout(window.get());
    int count = 0;
    for (int i = 0; count < 300; ++i) {
        QWidget* widget = nullptr;
        switch (i % 6) {
            case 0:
                widget = Buttons::filled(QStringLiteral("Paiement"));
                break;
            case 1:
                widget = Buttons::outlined(QStringLiteral("Attente"));
                break;
            case 2: {
                auto* card = new QFrame();
                card->setProperty("card", true);
                auto* title = new QLabel(QStringLiteral("Café noir"), card);
                title->setProperty("role", QStringLiteral("title"));
                ++count;
                widget = card;
                break;
            }
            case 3:
                widget = new QLineEdit(QStringLiteral("12,50"));
                break;
            case 4:
                widget = new StatusChip(QStringLiteral("hors ligne"), StatusColors::warning());
                count += 2;  // the chip holds two labels
                break;
            default:
                widget = new QLabel(QStringLiteral("Total 125,00 MAD"));
                break;
        }
        grid->addWidget(widget, i / 10, i % 10);
        ++count;
    }
    window->resize(1280, 800);
    window->show();
    QApplication::processEvents();
    return window;
}

ThemeInputs inputsFor(int64_t step) {
    ThemeInputs in;
    static const char* styles[] = {"modern", "classic", "contrast"};
    in.style = QString::fromLatin1(styles[step % 3]);
    in.dark = step % 2 == 1;
    in.seed = step % 4 < 2 ? 0xFF00695Cu : 0xFF3949ABu;
    in.scale = step % 5 == 0 ? 1.25 : 1.0;
    return in;
}

void BM_BuildTheme(benchmark::State& state) {
    int64_t step = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(buildTheme(inputsFor(step++)));
    }
}

// Build, install and re-polish: every widget gets its new style, palette and font, layouts take the new sizes.
void changeSettings(QWidget& window, int64_t step) {
    ThemeApplier::apply(*qApp, std::make_shared<const Theme>(buildTheme(inputsFor(step))));
    window.ensurePolished();
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void BM_SettingsChangeWith300Widgets(benchmark::State& state) {
    const auto window = window300();
    int64_t step = 0;
    for (auto _ : state) {
        changeSettings(*window, step++);
    }
}

// The same, and the window painted once in its new look (offscreen raster).
void BM_SettingsChangeAndPaint(benchmark::State& state) {
    const auto window = window300();
    int64_t step = 0;
    for (auto _ : state) {
        changeSettings(*window, step++);
        window->repaint();
    }
}

}  // namespace

BENCHMARK(BM_BuildTheme)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsChangeWith300Widgets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsChangeAndPaint)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

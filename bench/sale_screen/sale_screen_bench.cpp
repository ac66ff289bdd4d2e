// The sale screen with a 100,000-product catalogue and a 200-line cart, offscreen, keys with explicit time
// stamps. Targets: a scanner burst to the repainted screen within one frame (16 ms); a search letter to the
// repainted grid within 50 ms once the debounce has fired.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWindow>

#include "l10n/s_delegate.h"
#include "support/app/sale_till.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/pos/pos_screen.h"
#include "ui/theme/theme_applier.h"
#include "ui/theme/theme_builder.h"

using namespace corvel;

namespace {

// Sends key events to a sale screen and times the work up to the repaint, then the recompute, the
// paint and a search letter on their own. One Bench, made at first use, serves all the benchmarks,
// so the window, the catalogue and the cart carry over from one to the next. Time between keys is
// simulated: nowMs is moved forward by hand and stamped on each key, with no real waiting. The
// scans use barcodes of products that are already in the cart.
constexpr int kProducts = 100'000;
constexpr int kCartLines = 200;

// Adding the id to a 13-digit number keeps the length at 13 digits: product 7 gets 2000000000007.
std::string barcodeOf(int id) {
    return std::to_string(2'000'000'000'000LL + id);
}

test::SaleTillOptions bigShop() {
    test::SaleTillOptions options;
    options.products.clear();
    options.products.reserve(kProducts);
    static const char* words[] = {"Café", "Thé", "Savon", "Huile", "Riz", "Sucre", "شاي", "قهوة", "زيت", "صابون"};
    for (int id = 1; id <= kProducts; ++id) {
        // The last digit of the id picks the first word and the tens digit the second: 123 becomes
        // "Huile Savon 123". The number keeps names distinct.
        std::string name = std::string(words[id % 10]) + " " + words[(id / 10) % 10] + " " + std::to_string(id);
        Json product = test::SaleShop::product(id, name, 1.0 + id % 50, {1}, id % 3 == 0);
        product["barcode"] = barcodeOf(id);
        options.products.push_back(std::move(product));
    }
    return options;
}

// The till is declared first because the constructor starts it and fills its cart before building
// the screen on its context.
struct Bench {
    test::SaleTill till{bigShop()};
    std::unique_ptr<QWidget> window;
    PosScreen* screen = nullptr;
    int64_t nowMs = 10'000'000;

    Bench() {
        till.start();
        for (int id = 1; id <= kCartLines; ++id) {
            // Products 7, 14 and so on up to 1400. The scan benchmarks use the same factor of 7 to
            // find barcodes that are in the cart.
            till.pos().addProduct(till.productById(id * 7));
        }
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* nav = new Navigator(window.get());
        layout->addWidget(nav);
        screen = new PosScreen(till.app.context());
        nav->show(new Route(Route::Kind::Page, screen));
        window->resize(1280, 800);
        window->show();
        window->activateWindow();
        // Handling events can post new ones, so several passes let the layout and first paint
        // settle before anything is timed.
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents();
        }
    }

    // Sends the key to the QWindow, so that Qt passes it on to the widget with the focus as it
    // does for real input. The window must have been shown first, since windowHandle() is null
    // until then.
    void key(int code, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        press.setTimestamp(static_cast<quint64>(nowMs));
        QCoreApplication::sendEvent(window->windowHandle(), &press);
    }
    // Types the code with 10 ms between keys and ends with Return, so 13 digits move nowMs on by
    // 140 ms. The key code is an offset from the digit 0, so the code must hold digits only.
    void burst(const QString& code) {
        for (const QChar c : code) {
            nowMs += 10;
            key(Qt::Key_0 + (c.unicode() - u'0'), QString(c));
        }
        nowMs += 10;
        key(Qt::Key_Return, QStringLiteral("\r"));
    }
};

Bench& bench() {
    // Built at the first call, after main has created the application that widgets need. The
    // benchmarks call it before their loops, which keeps the set-up out of the times.
    static Bench* shared = new Bench();
    return *shared;
}

void BM_ScanBurstToRepaint(benchmark::State& state) {
    Bench& b = bench();
    int n = 0;
    for (auto _ : state) {
        b.nowMs += 2000;
        // n counts from 0, so 100 iterations scan products 7 to 700, one after the other.
        b.burst(QString::fromStdString(barcodeOf(7 * (1 + n++ % kCartLines))));
        // The frame: what the edit marked for repainting is painted.
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    state.counters["cart_lines"] = static_cast<double>(b.till.cart().lines.size());
}
BENCHMARK(BM_ScanBurstToRepaint)->Unit(benchmark::kMillisecond)->Iterations(100);

// Leaves out the event processing that BM_ScanBurstToRepaint does after each scan, so the
// difference between them is the cost of the frame.
void BM_ScanBurstOnly(benchmark::State& state) {
    Bench& b = bench();
    int n = 0;
    for (auto _ : state) {
        b.nowMs += 2000;
        b.burst(QString::fromStdString(barcodeOf(7 * (1 + n++ % kCartLines))));
    }
}
BENCHMARK(BM_ScanBurstOnly)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_RecomputeOnly(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        b.till.pos()._recompute();
    }
}
BENCHMARK(BM_RecomputeOnly)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_RepaintOnly(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        // repaint() paints before it returns, unlike update(), so no event processing is needed
        // here.
        b.window->repaint();
    }
}
BENCHMARK(BM_RepaintOnly)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_SearchLetterToRepaintedGrid(benchmark::State& state) {
    Bench& b = bench();
    const QString letters = QStringLiteral("cafe");
    int n = 0;
    for (auto _ : state) {
        // Emptying the field is not timed; each iteration then starts from a cleared search and
        // types a single letter.
        state.PauseTiming();
        b.screen->clearSearch();
        b.nowMs += 2000;
        state.ResumeTiming();
        // One letter typed by hand, then what the debounce does when it fires, then the frame.
        const QChar letter = letters.at(n++ % letters.size());
        b.nowMs += 200;
        // For the letters a to z, Qt's key code equals the code of the capital: c gives 0x43,
        // which is Qt::Key_C.
        b.key(letter.toUpper().unicode(), QString(letter));
        // Calling this directly with the field's text keeps the debounce delay out of the measured
        // time.
        b.till.pos().setQuery(b.screen->searchField()->text());
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_SearchLetterToRepaintedGrid)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
    // Only a default, so a platform set by the caller is kept; it must come before the
    // QApplication, which reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ThemeApplier::apply(app, std::make_shared<const Theme>(buildTheme({})));
    SDelegate::install(&app, QLocale(QStringLiteral("fr")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

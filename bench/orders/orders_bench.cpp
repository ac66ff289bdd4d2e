// The orders screen over a journal of 300 sales and 100 orders on the server, offscreen: from the page pushed to
// both lists loaded, laid out and painted, and the same for a refresh and for a search (on the first tab, and on
// the server's tab where a cashier searches). Target: 150 ms each.

#include <benchmark/benchmark.h>

#include <optional>

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include "support/app/backoffice_shop.h"
#include "support/app/sale_till.h"
#include "support/run_task.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/backoffice/backoffice_context.h"
#include "ui/screens/backoffice/orders_screen.h"

using namespace corvel;

namespace {

constexpr int kJournal = 300;
constexpr int kServer = 100;

std::vector<Json> serverOrders() {
    const std::vector<Json> samples = test::BackofficeShop::serverRows();
    std::vector<Json> rows;
    for (int i = 0; i < kServer; ++i) {
        Json row = samples[size_t(i) % samples.size()];
        row["id"] = 1000 + i;
        row["name"] = "Shop/" + std::to_string(1000 + i);
        row["pos_reference"] = "Commande 00007-002-" + std::to_string(1000 + i);
        rows.push_back(std::move(row));
    }
    return rows;
}

struct Bench {
    test::SaleTill till{options()};
    QWidget window;
    Navigator* nav = nullptr;
    std::shared_ptr<BackofficeContext> office;

    static test::SaleTillOptions options() {
        test::SaleTillOptions options;
        options.changeBoot = [](Json& boot) { test::BackofficeShop::extendBoot(boot); };
        return options;
    }

    Bench() {
        till.start();
        till.app.module->clear("connect");
        test::runTask(till.app.controller().beat());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const std::vector<PendingOrder> samples = test::BackofficeShop::journalRows(now);
        for (int i = 0; i < kJournal; ++i) {
            PendingOrder row = samples[size_t(i) % samples.size()];
            row.uuid = QStringLiteral("00000000-0000-4000-8000-%1").arg(i + 100, 12, 10, QLatin1Char('0'));
            row.reference = QStringLiteral("Commande 00007-003-%1").arg(i + 1, 4, 10, QLatin1Char('0'));
            row.createdAt = now.addSecs(-60 * i);
            QFuture<void> saved = till.app.services().store().saveOrder(std::move(row));
            saved.waitForFinished();
        }
        till.app.module->answer("list_orders", Json(serverOrders()));
        office = std::make_shared<BackofficeContext>(till.app.context());
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(&window);
        layout->addWidget(nav);
        window.resize(1280, 900);
        window.show();
        nav->show(new Route(Route::Kind::Page, new QWidget()));
    }

    ~Bench() {
        nav->closeAll();
        QTest::qWaitFor([&] { return office->runningTasks() == 0; }, 10000);
    }

    // Waits for the loads to end, then lays out and paints the page as the next frame would.
    static void settle(OrdersScreen* screen) {
        QTest::qWaitFor([&] { return !screen->loading(); }, 10000);
        QApplication::processEvents();
        benchmark::DoNotOptimize(screen->window()->grab());
    }
};

// Made by main, after the application and before the runs.
Bench* g_bench = nullptr;

Bench& bench() {
    return *g_bench;
}

void BM_OpenOrders(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        Route* route = OrdersScreen::open(*b.nav, b.office);
        Bench::settle(static_cast<OrdersScreen*>(route->content()));
        state.PauseTiming();
        route->cancel();
        QTest::qWaitFor([&] { return b.office->runningTasks() == 0; }, 10000);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenOrders)->Unit(benchmark::kMillisecond)->Iterations(10);

// Refreshes and searches in turn on one tab of the orders screen (the scripted server answers both with the same
// list): that tab's list is the one laid out and painted.
void reloadRounds(benchmark::State& state, std::optional<int> tab) {
    Bench& b = bench();
    Route* route = OrdersScreen::open(*b.nav, b.office);
    auto* screen = static_cast<OrdersScreen*>(route->content());
    Bench::settle(screen);
    if (tab) {
        screen->findChild<QTabWidget*>(QStringLiteral("ordersTabs"))->setCurrentIndex(*tab);
        Bench::settle(screen);
    }
    auto* search = screen->findChild<QLineEdit*>(QStringLiteral("orderSearch"));
    int round = 0;
    for (auto _ : state) {
        search->setText(round++ % 2 ? QStringLiteral("Shop/10") : QString());
        test::runTask(screen->_reload());
        Bench::settle(screen);
    }
    route->cancel();
    QTest::qWaitFor([&] { return b.office->runningTasks() == 0; }, 10000);
}

void BM_RefreshAndSearch(benchmark::State& state) {
    reloadRounds(state, std::nullopt);
}
BENCHMARK(BM_RefreshAndSearch)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same on the server's tab, where a cashier searches.
void BM_SearchOnTheServerTab(benchmark::State& state) {
    reloadRounds(state, 2);
}
BENCHMARK(BM_SearchOnTheServerTab)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Bench shop;
    g_bench = &shop;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

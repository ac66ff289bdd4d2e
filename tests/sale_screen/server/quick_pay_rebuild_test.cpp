// One-key cash sales (F9) against the fake Odoo server over TLS while the sale screen is replaced under them (the
// window's root replaces its page and deletes the old one later) or a setting changes: every sale reaches the
// server once, its receipt screen still opens on the window, and nothing freed is touched (an address-sanitizer
// build says so). A payment screen closed during its checkout finishes its sale the same way.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "fake_odoo_fixture.h"
#include "state/app_controller.h"
#include "state/pos_controller.h"
#include "state/settings_controller.h"
#include "support/app/test_app.h"
#include "support/run_task.h"
#include "support/server/fake_server_app.h"
#include "support/wait_until.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/payment/payment_screen.h"
#include "ui/screens/payment/receipt_screen.h"
#include "ui/screens/pos/pos_screen.h"
#include "ui/screens/pos/quick_methods.h"

namespace corvel::test {
namespace {

TestAppOptions serverOptions() {
    // The receipt screen after each sale: the visible sign that the sale was finished.
    return fakeServerAppOptions(AppSettings().copyWith({.askDocTypeAfterSale = true}));
}

class QuickPayRebuild : public ::testing::Test {
protected:
    void SetUp() override {
        FakeOdooOptions options;
        options.size = 20;
        odoo = std::make_unique<FakeOdoo>(options);
        odoo->start();
        connectToFakeServer(app, *odoo);
        ASSERT_EQ(app.controller().state().phase(), AppPhase::cashier);
        ASSERT_TRUE(signInEmployee(app, 2, QStringLiteral("0000")));
        ASSERT_TRUE(app.controller().state().canSell());

        // The root's shape: a page in the navigator whose sale screen is replaced, the old one deleted later.
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        layout->addWidget(nav);
        page = new QWidget;
        stack = new QStackedLayout(page);
        nav->show(new Route(Route::Kind::Page, page));
        rebuild();
        window->resize(1366, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
    }
    void TearDown() override {
        window.reset();
        app.settle();
    }

    void rebuild() {
        auto* next = new PosScreen(app.context(), page);
        stack->addWidget(next);
        stack->setCurrentWidget(next);
        if (screen) {
            stack->removeWidget(screen);
            screen->deleteLater();
        }
        screen = next;
        next->searchField()->setFocus();
    }

    void key(int code) {
        nowMs += 1000;
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
        press.setTimestamp(static_cast<quint64>(nowMs));
        QCoreApplication::sendEvent(window->windowHandle(), &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier);
        release.setTimestamp(static_cast<quint64>(nowMs));
        QCoreApplication::sendEvent(window->windowHandle(), &release);
    }

    ReceiptScreen* receipt() const {
        for (ReceiptScreen* each : nav->findChildren<ReceiptScreen*>()) {
            if (each->isVisible()) {
                return each;
            }
        }
        return nullptr;
    }

    size_t submitted() { return odoo->requests("submit_order").size(); }

    PosController& pos() { return app.context().posController(); }

    std::unique_ptr<FakeOdoo> odoo;
    TestApp app{serverOptions()};
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    QWidget* page = nullptr;
    QStackedLayout* stack = nullptr;
    QPointer<PosScreen> screen;
    int64_t nowMs = 7'000'000;
};

TEST_F(QuickPayRebuild, F9SalesFinishWhileTheSaleScreenIsRebuilt) {
    // The server answers each sale late, so what happens to the screen happens while the sale is on its way.
    odoo->setFault({{"method", "submit_order"}, {"kind", "delay"}, {"delay_ms", 400}});
    const Product product = app.controller().state().catalog()->products()[0];
    const auto settingsChange = [this](int round) {
        const AppSettings& now = app.settings().state();
        AppSettings::Changes changes;
        switch (round % 3) {
            case 0:
                changes.darkMode = !now.darkMode();
                break;
            case 1:
                changes.uiScale = now.uiScale() > 1.0 ? 1.0 : 1.1;
                break;
            default:
                changes.language = now.language() == QLatin1String("ar") ? QStringLiteral("fr") : QStringLiteral("ar");
                break;
        }
        EXPECT_TRUE(runTask(app.settings().save(now.copyWith(changes))));
    };
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const size_t before = submitted();
        pos().addProduct(product);
        ASSERT_TRUE(waitUntil([&] { return nav->depth() == 1 && screen && screen->isVisible(); }));
        key(Qt::Key_F9);
        ASSERT_TRUE(waitUntil([&] { return pos().state().busy(); }));
        // Rebuilt under the suspended sale every other round; a setting changed under it in the others.
        if (round % 2 == 0) {
            const QPointer<PosScreen> replaced = screen;
            rebuild();
            ASSERT_TRUE(waitUntil([&] { return replaced.isNull(); }));
            ASSERT_TRUE(pos().state().busy());
        } else {
            settingsChange(round);
        }
        ReceiptScreen* shown = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (shown = receipt()) != nullptr; }));
        EXPECT_EQ(submitted(), before + 1);
        EXPECT_TRUE(pos().state().cart().isEmpty());
        QPointer<ReceiptScreen> guard = shown;
        ASSERT_TRUE(waitUntil([&] { return guard && guard->newSaleButton()->isEnabled(); }));
        QTest::mouseClick(guard->newSaleButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return receipt() == nullptr; }));
        // The next sale on a screen made afresh.
        rebuild();
    }
    EXPECT_TRUE(waitUntil([&] { return !pos().state().busy(); }));
}

TEST_F(QuickPayRebuild, APaymentScreenClosedWhileTheServerTakesTheSaleStillFinishesIt) {
    odoo->setFault({{"method", "submit_order"}, {"kind", "delay"}, {"delay_ms", 400}});
    pos().addProduct(app.controller().state().catalog()->products()[0]);
    key(Qt::Key_F12);
    PaymentScreen* payment = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (payment = nav->findChild<PaymentScreen*>()) && payment->isVisible(); }));
    const std::optional<PaymentMethodInfo> cash = QuickMethods::cashMethodOf(*app.controller().state().boot());
    ASSERT_TRUE(cash);
    auto* method = payment->findChild<QPushButton*>(QStringLiteral("method_%1").arg(cash->id()));
    auto* validate = payment->findChild<QPushButton*>(QStringLiteral("paymentValidate"));
    ASSERT_TRUE(method && validate);
    QTest::mouseClick(method, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return validate->isEnabled(); }));
    QTest::mouseClick(validate, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pos().state().busy(); }));
    // Closed under the suspended checkout, as a phase change closes every route.
    QPointer<PaymentScreen> closing = payment;
    Route::of(payment)->cancel();
    ASSERT_TRUE(waitUntil([&] { return closing.isNull(); }));
    ASSERT_TRUE(waitUntil([&] { return receipt() != nullptr; }));
    EXPECT_EQ(submitted(), 1u);
    EXPECT_TRUE(pos().state().cart().isEmpty());
}

}  // namespace
}  // namespace corvel::test

// The sale screen's actions driven as a cashier would, offscreen, against the fake Odoo server over TLS: held
// sales through F4 and F5, the line dialogs, a removal that asks a manager, the main menu online and offline.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "../../ui/shots.h"
#include "../sale_window.h"
#include "core/spawn.h"
#include "fake_odoo_fixture.h"
#include "l10n/s.h"
#include "state/pos_controller.h"
#include "state/settings_controller.h"
#include "support/app/test_app.h"
#include "support/run_task.h"
#include "support/server/fake_server_app.h"
#include "support/wait_until.h"
#include "ui/controls/navigator.h"
#include "ui/controls/numeric_keypad.h"
#include "ui/controls/route.h"
#include "ui/screens/backoffice/orders_screen.h"
#include "ui/screens/pos/held_orders_dialog.h"
#include "ui/screens/pos/main_menu.h"
#include "ui/screens/pos/pos_screen.h"
#include "ui/screens/pos/sale_cart_panel.h"

namespace corvel::test {
namespace {

void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

TestAppOptions serverOptions() {
    // A basic cashier may change prices here but not remove lines: a manager validates that.
    return fakeServerAppOptions(AppSettings().copyWith(
        {.permissions = PermissionTable().set(Perm::price, false, true).set(Perm::removeLine, false, false)}));
}

class SaleScreenAgainstServer : public ::testing::Test {
protected:
    void SetUp() override {
        odoo = startedFakeServer();
        connectToFakeServer(app, *odoo);
        ASSERT_EQ(app.controller().state().phase(), AppPhase::cashier);
        // Karim, a basic cashier.
        ASSERT_TRUE(signInEmployee(app, 2, QStringLiteral("0000")));
        ASSERT_TRUE(app.controller().state().canSell());
        ASSERT_FALSE(app.controller().state().isManager());

        ASSERT_TRUE(ui.open(app.context()));
        nav = ui.nav;
        screen = ui.screen;
    }
    void TearDown() override {
        ui.window.reset();
        app.settle();
    }

    PosController& pos() { return app.context().posController(); }
    const Cart& cart() { return pos().state().cart(); }
    Product product(size_t index) { return app.controller().state().catalog()->products()[index]; }

    void key(int code, const QString& text = {}) { ui.key(code, text); }
    // The open number dialog: digits on its keypad, then OK (or Cancel when digits is empty).
    void numberDialog(const QString& digits) {
        QPushButton* ok = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (ok = ui.shown<QPushButton>(QStringLiteral("okButton"))) != nullptr; }));
        if (digits.isEmpty()) {
            click(ui.shown<QPushButton>(QStringLiteral("cancelButton")));
            return;
        }
        auto* keypad = ok->window()->findChild<NumericKeypad*>();
        for (NumericKeypad* each : nav->findChildren<NumericKeypad*>()) {
            if (each->isVisible()) {
                keypad = each;
            }
        }
        ASSERT_NE(keypad, nullptr);
        for (const QChar c : digits) {
            click(keypad->keyButton(QString(c)));
        }
        click(ok);
    }
    bool dialogOpen() { return nav->depth() > 1; }

    std::unique_ptr<FakeOdoo> odoo;
    TestApp app{serverOptions()};
    SaleWindow ui;
    Navigator* nav = nullptr;
    PosScreen* screen = nullptr;
};

TEST_F(SaleScreenAgainstServer, HeldSalesLineDialogsManagerRemovalAndMenu) {
    // F4 twice parks two sales; a third is in the cart when the dialog opens.
    pos().addProduct(product(0));
    key(Qt::Key_F4);
    pos().addProduct(product(1));
    key(Qt::Key_F4);
    ASSERT_EQ(pos().state().held().size(), 2u);
    const QString firstHeld = pos().state().held()[0].id();
    pos().addProduct(product(2));
    key(Qt::Key_F5);
    HeldOrdersDialog* held = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (held = ui.shown<HeldOrdersDialog>(QStringLiteral("heldOrdersDialog"))) != nullptr; }));
    EXPECT_EQ(held->rowCount(), 2);
    saveShot(ui.window.get(), QStringLiteral("flow_held_dialog"));
    // Key 1 resumes the first; the current sale is parked, so the list keeps its length.
    key(Qt::Key_1, QStringLiteral("1"));
    ASSERT_TRUE(waitUntil([&] { return !dialogOpen(); }));
    ASSERT_EQ(cart().lines.size(), 1u);
    EXPECT_EQ(cart().lines[0].product.id(), product(0).id());
    ASSERT_EQ(pos().state().held().size(), 2u);
    EXPECT_NE(pos().state().held()[0].id(), firstHeld);
    EXPECT_EQ(pos().state().held()[1].lines()[0].value("product_id", Json()), Json(product(2).id()))
        << "the sale that was in the cart is parked last";

    // Price: 4 typed; then Cancel gives the computed price back.
    const QString uuid = cart().lines[0].uuid;
    pos().selectLine(uuid);
    key(Qt::Key_F7);
    numberDialog(QStringLiteral("4"));
    ASSERT_TRUE(waitUntil([&] { return cart().lines[0].manualPrice == 4.0; }));
    EXPECT_EQ(screen->cartPanel()->totalsRows().last(), QStringLiteral("total"));
    key(Qt::Key_F7);
    numberDialog(QString());
    ASSERT_TRUE(waitUntil([&] { return !cart().lines[0].manualPrice.has_value(); }));
    // Discount 15; quantity 3 through the line actions' button.
    key(Qt::Key_F6);
    numberDialog(QStringLiteral("15"));
    ASSERT_TRUE(waitUntil([&] { return cart().lines[0].discount == 15.0; }));
    click(screen->cartPanel()->findChild<QPushButton*>(QStringLiteral("lineAction1")));
    numberDialog(QStringLiteral("3"));
    ASSERT_TRUE(waitUntil([&] { return cart().lines[0].qty == 3.0; }));
    saveShot(ui.window.get(), QStringLiteral("flow_line_edited"));

    // Delete as a basic cashier: a manager validates with her PIN, and only then the line goes.
    key(Qt::Key_Delete);
    QWidget* validation = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (validation = ui.shown(QStringLiteral("managerValidation"))) != nullptr; }));
    EXPECT_EQ(cart().lines.size(), 1u) << "nothing removed before the validation";
    auto* pin = validation->findChild<QLineEdit*>(QStringLiteral("secretField"));
    ASSERT_NE(pin, nullptr);
    QTest::keyClicks(pin, QStringLiteral("1234"));
    click(validation->findChild<QPushButton*>(QStringLiteral("validateButton")));
    ASSERT_TRUE(waitUntil([&] { return cart().lines.empty(); }));
    EXPECT_TRUE(app.logger.texts(LogLevel::info)
                    .contains(QStringLiteral("Action \"remove_line\" validated by Yasmine Benali")));

    // The main menu online, then offline: synchronisation, cash moves and closing need the server.
    const auto menuState = [&] {
        MainMenu* menu = screen->mainMenu();
        menu->menu()->popup(menu->mapToGlobal(QPoint(0, menu->height())));
        QStringList shown;
        for (QAction* action : menu->menu()->actions()) {
            if (!action->isSeparator()) {
                shown << action->objectName() + (action->isEnabled() ? "" : "-");
            }
        }
        menu->menu()->hide();
        return shown.join(QLatin1Char(' '));
    };
    EXPECT_EQ(menuState(), QStringLiteral("orders held sync report cash close settings diag cashier lock fullscreen "
                                          "logout"));
    odoo->stop();
    runTask(app.controller().beat());
    ASSERT_FALSE(app.controller().state().online());
    EXPECT_EQ(menuState(), QStringLiteral("orders held sync- report cash- close- settings diag cashier lock "
                                          "fullscreen logout"));
    // "Orders and reprint" pushes the orders screen over the sale.
    runTask(screen->mainMenu()->choose(QStringLiteral("orders")));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<OrdersScreen*>(nav->current()->content()) != nullptr; }));
}

// Each guarded action a basic cashier asks for: a manager's PIN lets it go on to its next step, or it is refused
// before any PIN is asked, when the rule wants a manager at the till (the server judges the working cashier, so a
// validation could not help). A validation is never accepted and then refused.
TEST_F(SaleScreenAgainstServer, GuardedActionsGoOnOnceValidatedOrAreRefusedBeforeThePin) {
    PermissionTable table = app.settings().state().permissions();
    for (Perm perm :
         {Perm::price, Perm::discount, Perm::clearCart, Perm::cashInOut, Perm::closeSession, Perm::sessionReport}) {
        table = table.set(perm, false, false);
    }
    runTask(app.settings().update(app.settings().state().copyWith({.permissions = table})));
    pos().addProduct(product(0));
    pos().selectLine(cart().lines[0].uuid);
    const auto menu = [&](const char* id) {
        return [this, id] {
            spawn(screen->mainMenu()->choose(QString::fromLatin1(id)), QStringLiteral("menu"), app.logger);
        };
    };
    struct Case {
        const char* what;
        std::function<void()> start;
        // Validated: the widget of the next step. Empty: refused before the PIN with the text of refusal.
        const char* next;
        const char* refusal;
    };
    const std::vector<Case> cases{
        {"price", [&] { key(Qt::Key_F7); }, "okButton", nullptr},
        {"discount", [&] { key(Qt::Key_F6); }, "okButton", nullptr},
        {"clear cart", [&] { ui.key(Qt::Key_Delete, {}, Qt::ControlModifier); }, "confirmButton", nullptr},
        {"cash move", menu("cash"), "cashMoveDialog", nullptr},
        {"session report", menu("report"), "pdfDialog", nullptr},
        // The point of sale wants a manager to close, and the server checks the working cashier.
        {"close session", menu("close"), nullptr, "err.api.MANAGER_REQUIRED"},
    };
    const S fr(QStringLiteral("fr"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(nav->depth(), 1);
        c.start();
        if (c.refusal != nullptr) {
            QLabel* message = nullptr;
            ASSERT_TRUE(
                waitUntil([&] { return (message = ui.shown<QLabel>(QStringLiteral("dialogMessage"))) != nullptr; }));
            EXPECT_EQ(message->text(), fr.t(QString::fromLatin1(c.refusal)));
            EXPECT_EQ(ui.shown(QStringLiteral("managerValidation")), nullptr) << "no PIN asked";
        } else {
            QWidget* validation = nullptr;
            ASSERT_TRUE(
                waitUntil([&] { return (validation = ui.shown(QStringLiteral("managerValidation"))) != nullptr; }));
            QTest::keyClicks(validation->findChild<QLineEdit*>(QStringLiteral("secretField")), QStringLiteral("1234"));
            click(validation->findChild<QPushButton*>(QStringLiteral("validateButton")));
            ASSERT_TRUE(waitUntil([&] { return ui.shown(QString::fromLatin1(c.next)) != nullptr; }));
            EXPECT_EQ(ui.shown(QStringLiteral("managerValidation")), nullptr);
        }
        nav->dismissTop();
        ASSERT_TRUE(waitUntil([&] { return nav->depth() == 1; }));
    }
    EXPECT_EQ(cart().lines.size(), 1u) << "nothing was done beyond opening each next step";
}

}  // namespace
}  // namespace corvel::test

// The back-office dialogs and the orders screen over a till with a scripted server: the gates before a dialog
// opens, a refused close, overlapping loads of the orders screen and its long lists.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include "core/app_exception.h"
#include "l10n/s.h"
#include "printing/records/receipt_data.h"
#include "support/app/backoffice_shop.h"
#include "support/app/sale_till.h"
#include "support/run_task.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/controls/toast_host.h"
#include "ui/screens/backoffice/backoffice_context.h"
#include "ui/screens/backoffice/cash_move_dialog.h"
#include "ui/screens/backoffice/orders_screen.h"
#include "ui/screens/backoffice/product_create_dialog.h"
#include "ui/screens/backoffice/session_closing_dialog.h"
#include "ui/screens/backoffice/tile_list.h"

namespace corvel::test {
namespace {

// Drives real dialogs and the orders screen in a hidden window and compares what they show with
// what they send to the scripted server. A test calls open() to build the till, the shared
// BackofficeContext and a Navigator with one plain page, scripts answers by method name on
// till->app.module, then starts a dialog's task through office->start() or opens OrdersScreen.
// Dialogs and answers arrive through the event loop, so the tests poll with qWaitFor, often with a
// predicate that also stores the widget it finds. TearDown closes the routes and waits for the
// context's tasks, unless a test has given up nav or office.
class BackofficeFlows : public ::testing::Test {
protected:
    // Switches product creation on and runs changeBoot after extendBoot, so that what a test sets
    // in the boot data wins over the back-office defaults.
    static SaleTillOptions options(std::function<void(Json&)> changeBoot = {}) {
        SaleTillOptions options;
        options.settings = AppSettings().copyWith({.productCreate = true});
        // Captured by value: the lambda lives on in the returned options after the parameter of
        // this call is gone.
        options.changeBoot = [changeBoot](Json& boot) {
            BackofficeShop::extendBoot(boot);
            if (changeBoot) {
                changeBoot(boot);
            }
        };
        return options;
    }

    // Builds the parts in the order they depend on each other: till, connection, context, window.
    // ASSERT_TRUE returns from open() alone and then leaves office and nav null, which TearDown
    // allows for.
    void open(std::function<void(Json&)> changeBoot = {}, bool online = true) {
        till = std::make_unique<SaleTill>(options(std::move(changeBoot)));
        till->start();
        // beat() is run to its end here, so the online state is settled before a dialog's gate
        // reads it. With online false the till stays as start() left it.
        if (online) {
            till->app.module->clear("connect");
            runTask(till->app.controller().beat());
            ASSERT_TRUE(till->app.controller().state().online());
        }
        // A shared pointer because OrdersScreen::open() takes a share of it: the page may hold the
        // context longer than the test does.
        office = std::make_shared<BackofficeContext>(till->app.context());
        // The window is laid out and its widgets count as visible without appearing on a screen.
        // The checks on isVisible(), positions and focus need the show() below all the same.
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The window owns the Navigator as its Qt parent, so nav is a plain pointer and is not
        // deleted here.
        nav = new Navigator(&window);
        layout->addWidget(nav);
        // A fixed size keeps the layout the same from run to run; the long list's test depends on
        // it, since the height of the view decides how many rows are made.
        window.resize(1280, 900);
        window.show();
        // The dialogs are started from this widget. Its route makes nav->depth() 1, the value to
        // expect when no dialog is open.
        page = new QWidget();
        nav->show(new Route(Route::Kind::Page, page));
    }

    // The routes are closed before the wait, because a task that waits for an answer from an open
    // dialog would not end by itself. Waiting until the context has no running task keeps one from
    // resuming while the members are destroyed.
    void TearDown() override {
        if (nav != nullptr && office) {
            nav->closeAll();
            EXPECT_TRUE(QTest::qWaitFor([&] { return office->runningTasks() == 0; }, 10000));
        }
    }

    // Looks the key up in French, so a check names the message it expects without copying its
    // wording.
    QString t(const char* key) { return S(QStringLiteral("fr")).t(QString::fromLatin1(key)); }
    // The text of the message dialog on top, empty when there is none.
    QString dialogMessage() {
        // The dialog may come some turns of the event loop after start(), so the search begins
        // again from the current top route at each poll. After 5 s the label is still null and the
        // empty result fails the caller's comparison instead of crashing.
        QLabel* label = nullptr;
        [[maybe_unused]] const bool shown = QTest::qWaitFor(
            [&] {
                Route* top = nav->current();
                label = top ? top->content()->findChild<QLabel*>(QStringLiteral("dialogMessage")) : nullptr;
                return label != nullptr;
            },
            5000);
        return label ? label->text() : QString();
    }

    // Members are destroyed in reverse order: the window with its widgets first, then the context,
    // then the till they work on.
    std::unique_ptr<SaleTill> till;
    std::shared_ptr<BackofficeContext> office;
    QWidget window;
    Navigator* nav = nullptr;
    QWidget* page = nullptr;
};

// A refused gate tells the cashier and opens nothing. Cash moves and closing use a message dialog,
// which has to be dismissed before the next step; product creation uses a toast.
TEST_F(BackofficeFlows, GatesBeforeTheDialogs) {
    // The server user lacks the cash-move right; a cashier who is no manager cannot close (an absent
    // "corvel_close_requires_manager" counts as required).
    open([](Json& boot) {
        // The key is erased and not set to false, to show that an absent right refuses too.
        boot["user"].erase("can_cash_move");
        boot["user"]["is_pos_manager"] = false;
    });
    office->start(showCashMoveDialog(page, *office), QStringLiteral("cash"));
    EXPECT_EQ(dialogMessage(), t("err.api.CASH_MOVE_FORBIDDEN"));
    nav->dismissTop();
    office->start(showCloseSessionDialog(page, *office), QStringLiteral("close"));
    EXPECT_EQ(dialogMessage(), t("err.api.MANAGER_REQUIRED"));
    nav->dismissTop();
    // The manager's gate comes before the closing figures are fetched, so the server has seen no
    // request.
    EXPECT_EQ(till->app.module->count("get_closing_data"), 0);

    // Product creation: refused while the setting is off, then offline.
    runTask(till->app.settings().update(till->app.settings().state().copyWith({.productCreate = false})));
    office->start(showCreateProductDialog(page, *office), QStringLiteral("product"));
    // Read without waiting: the gate has to answer within start() itself.
    EXPECT_EQ(nav->toasts().text(), t("product.create_disabled"));
    runTask(till->app.settings().update(till->app.settings().state().copyWith({.productCreate = true})));
    // The setting is on again, so the lost connection is the one thing left to refuse the dialog.
    till->app.controller()._setOnline(false);
    nav->toasts().hide();  // read: the next message shows at once
    office->start(showCreateProductDialog(page, *office), QStringLiteral("product"));
    EXPECT_EQ(nav->toasts().text(), t("product.create_offline"));
    // The plain page alone is left: neither attempt pushed a dialog.
    EXPECT_EQ(nav->depth(), 1);
}

// The error of the cash-move dialog appears in room kept for it: the field and buttons under the finger stay put.
TEST_F(BackofficeFlows, TheCashMoveErrorMovesNothing) {
    open();
    office->start(showCashMoveDialog(page, *office), QStringLiteral("cash"));
    QWidget* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (dialog = nav->findChild<QWidget*>(QStringLiteral("cashMoveDialog"))) != nullptr; }, 5000));
    // Writes the four widgets as name@x,y in one string, so a single comparison covers them and a
    // failure shows which one moved.
    const auto places = [&] {
        QStringList all;
        for (const char* name : {"amount", "reason", "confirmButton", "cancelButton"}) {
            auto* widget = dialog->findChild<QWidget*>(QString::fromLatin1(name));
            // Mapped to the window and not to the parent, so that a shift of a container between
            // the two shows as well.
            const QPoint at = widget->mapTo(&window, QPoint(0, 0));
            all << QStringLiteral("%1@%2,%3").arg(QString::fromLatin1(name)).arg(at.x()).arg(at.y());
        }
        return all.join(QLatin1Char(' '));
    };
    // Layout work still pending is finished before the first measure; otherwise it would look like
    // a move caused by the error.
    QCoreApplication::processEvents();
    const QString before = places();
    // The form is confirmed untouched, with no amount and no reason, so it is refused.
    dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
    auto* banner = dialog->findChild<ErrorBanner*>(QStringLiteral("cashError"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner->isVisible(); }, 5000));
    EXPECT_EQ(banner->text(), t("cash.err_invalid"));
    // Showing the banner may post layout requests. They are delivered before the second measure,
    // or a late shift would be missed.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(places(), before);
}

// Two refusals in one dialog: first the form's own check, then the server's. The single
// close_session call counted at the end proves that the unreadable bank count was never sent.
TEST_F(BackofficeFlows, ARefusedCloseKeepsTheDialogWithTheServerMessage) {
    open([](Json& boot) { boot["config"]["cash_control"] = false; });
    till->app.module->answer("get_closing_data", BackofficeShop::closingData());
    till->app.module->answer("close_session",
                             Json{{"successful", false}, {"message", "Deux brouillons à valider dans Odoo"}});
    office->start(showCloseSessionDialog(page, *office), QStringLiteral("close"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return nav->findChild<QWidget*>(QStringLiteral("closingDialog")); }, 5000));
    EXPECT_EQ(nav->findChild<QLineEdit*>(QStringLiteral("countedCash")), nullptr) << "no cash control, no count";
    // The field's name ends with the id of its payment method, here 2.
    nav->findChild<QLineEdit*>(QStringLiteral("bank_2"))->setText(QStringLiteral("douze"));
    nav->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
    auto* banner = nav->findChild<ErrorBanner*>(QStringLiteral("closingError"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner->isVisible(); }, 5000));
    EXPECT_EQ(banner->text(), t("close.err_counted")) << "an unreadable bank count is refused";

    nav->findChild<QLineEdit*>(QStringLiteral("bank_2"))->setText(QString());
    nav->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
    // A form that reads well leads to a confirmation, whose button is polled for because it need
    // not exist yet when click() returns.
    QPushButton* confirm = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (confirm = nav->findChild<QPushButton*>(QStringLiteral("confirmButton"))) != nullptr; }, 5000));
    confirm->click();
    // The banner was already shown for the first error, so its visibility would prove nothing
    // here; the wait is on the server's text.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return banner->text() == QStringLiteral("Deux brouillons à valider dans Odoo"); }, 5000));
    EXPECT_TRUE(nav->findChild<QPushButton*>(QStringLiteral("closeButton"))->isEnabled()) << "can be sent again";
    // In the arguments, index 2 holds the bank differences by method id and index 3 the counted
    // cash, or false when none was counted.
    const auto calls = till->app.module->callsOf("close_session");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[2], Json::object()) << "an emptied bank field counts as expected";
    EXPECT_EQ(calls[0].args[3], false) << "no counted cash without cash control";
    // A refused close leaves the till in its selling phase.
    EXPECT_EQ(till->app.controller().state().phase(), AppPhase::pos);
}

// Cash rounding took 0,02 from two sales: the dialog's payments come to 100,00 for 100,02 of orders, and its
// "Cash rounding" row, as on the X and Z reports, makes them add up. An unreadable count gives the keyboard to
// its field.
TEST_F(BackofficeFlows, TheClosingFiguresAddUpWithTheCashRounding) {
    open([](Json& boot) {
        boot["config"]["cash_rounding"] = true;
        boot["cash_rounding"] = Json{{"rounding", 0.05}, {"rounding_method", "HALF-UP"}};
    });
    // The order count matters as well as the amounts: a gap is named as rounding only when that
    // many orders could have made it, and 0.02 is well within three orders at a step of 0.05.
    till->app.module->answer("get_closing_data", Json::parse(R"({
        "orders_details": {"quantity": 3, "amount": 100.02}, "draft_order_count": 0,
        "default_cash_details": {"name": "Espèces", "opening": 0, "payment_amount": 50.0, "moves": [], "amount": 50.0},
        "non_cash_payment_methods": [{"id": 2, "name": "Carte bancaire", "number": 1, "amount": 50.0,
                                      "type": "bank"}]})"));
    office->start(showCloseSessionDialog(page, *office), QStringLiteral("close"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return nav->findChild<QWidget*>(QStringLiteral("closingDialog")); }, 5000));
    auto* rounding = nav->findChild<QLabel*>(QStringLiteral("cashRounding"));
    ASSERT_NE(rounding, nullptr);
    EXPECT_TRUE(rounding->text().contains(QStringLiteral("-0,02"))) << rounding->text().toStdString();
    // The caption is searched by its text among the labels, which ties the dialog to the key the
    // reports use.
    bool named = false;
    for (const QLabel* label : nav->findChildren<QLabel*>()) {
        named = named || label->text() == t("report.rounding_total");
    }
    EXPECT_TRUE(named);

    QLineEdit* counted = nav->findChild<QLineEdit*>(QStringLiteral("countedCash"));
    ASSERT_NE(counted, nullptr);
    counted->setText(QStringLiteral("cinquante"));
    nav->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
    // focusWidget() of the window names the child that holds the focus within it even when the
    // window is not the active one, which a hidden window may never be.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.focusWidget() == counted; }, 5000));
    nav->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
}

// A successful close changes the phase, and the listener then closes the dialog while its task
// still has a report to fetch and print. What follows the close must therefore not depend on the
// dialog's widgets.
TEST_F(BackofficeFlows, TheReportOfAClosedSessionPrintsAfterTheRootClosedTheDialog) {
    open();
    till->app.printerBackend.printers = {{QStringLiteral("Ticket"), true, true}};
    till->app.module->answer("get_closing_data", BackofficeShop::closingData())
        .answer("close_session",
                Json{{"successful", true}, {"session", Json{{"id", 7}, {"name", "POS/00007"}, {"state", "closed"}}}})
        .answer("session_report", Json{{"session_name", "POS/00007"},
                                       {"currency", BackofficeShop::serverOrder()["currency"]},
                                       {"orders", Json::array()}});
    // As the root does: a new phase closes every route, the closing dialog with them.
    till->app.controller().listen(&window, [&](const AppState* previous, const AppState& next) {
        // A null previous state is no change of phase, and neither is an update that keeps the
        // phase; closing the routes on those would end the dialog too early.
        if (previous != nullptr && previous->phase() != next.phase()) {
            nav->closeAll();
        }
    });
    office->start(showCloseSessionDialog(page, *office), QStringLiteral("close"));
    QPushButton* button = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (button = nav->findChild<QPushButton*>(QStringLiteral("closeButton"))) != nullptr; }, 5000));
    button->click();
    QPushButton* confirm = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (confirm = nav->findChild<QPushButton*>(QStringLiteral("confirmButton"))) != nullptr; }, 5000));
    confirm->click();
    // The wait is on the print job, since the dialog is gone by then. On a timeout the last log
    // record is shown as a hint to the cause.
    ASSERT_TRUE(QTest::qWaitFor([&] { return till->app.printerBackend.calls.size() == 1; }, 5000))
        << till->app.logger.records().back().text.toStdString();
    EXPECT_TRUE(till->app.printerBackend.calls[0].jobName.contains(QStringLiteral("(report)")));
    // 7 is the session id from the close_session answer, so the report is asked for by that id.
    EXPECT_EQ(till->app.module->callsOf("session_report")[0].args, Json::array({1, 7, false}))
        << "the summary of the session that was closed";
    EXPECT_EQ(till->app.controller().state().phase(), AppPhase::session);
    EXPECT_EQ(nav->depth(), 0);
    nav = nullptr;  // nothing left to close
}

// A document that only reached the queue (printer away) is never announced as printed: each of the back office's
// prints says what became of it, in its message and in the log.
TEST_F(BackofficeFlows, EveryPrintSaysWhetherItPrintedOrWasQueued) {
    open();
    till->app.module->answer("session_report", Json{{"session_name", "POS/00007"},
                                                    {"currency", BackofficeShop::serverOrder()["currency"]},
                                                    {"orders", Json::array()}});
    const ReceiptData refund =
        ReceiptData::fromServer(BackofficeShop::serverOrder(), QString::fromLatin1(ReceiptData::kSale), false);
    const QString docType = till->app.settings().state().defaultDocType();
    // A printer state with the toast key and the log line it must lead to. Printing succeeds in
    // both states, so these texts are what tells a printed document from a queued one.
    struct Case {
        bool printerAvailable;
        const char* toast;
        const char* reportLog;
    };
    for (const Case& c : {Case{true, "print.sent", "Session report POS/00007 printed"},
                          Case{false, "print.queued", "Session report POS/00007 queued"}}) {
        const std::string what = c.printerAvailable ? "printer available" : "printer away";
        // The third member says whether the printer is available.
        till->app.printerBackend.printers = {{QStringLiteral("Ticket"), true, c.printerAvailable}};
        // Log and toast are emptied at each turn, or texts left by the turn before could satisfy
        // the checks.
        till->app.logger.clear();
        nav->toasts().hide();
        // The task gives true for a queued report as well.
        EXPECT_TRUE(runTask(office->sessionReportPrinter(page)(false, std::nullopt))) << what;
        EXPECT_TRUE(nav->toasts().isShowing()) << what;
        EXPECT_EQ(nav->toasts().text(), t(c.toast)) << "report, " << what;
        EXPECT_TRUE(till->app.logger.texts(LogLevel::info).contains(QString::fromLatin1(c.reportLog))) << what;
        // The receipt's toast has the same text as the report's, so the first must be gone for the
        // second check to mean anything.
        nav->toasts().hide();
        EXPECT_TRUE(runTask(office->printReceipt(page, refund, docType))) << what;
        EXPECT_TRUE(nav->toasts().isShowing()) << what;
        EXPECT_EQ(nav->toasts().text(), t(c.toast)) << "refund receipt, " << what;
    }
    // A report that could not be made says it was not printed.
    till->app.module->clear("session_report");
    // The answer scripted earlier is cleared first, so the next request meets this failure.
    till->app.module->fail("session_report",
                           AppException(QStringLiteral("CORVEL:SESSION_NOT_FOUND"), QStringLiteral("gone")));
    nav->toasts().hide();
    EXPECT_FALSE(runTask(office->sessionReportPrinter(page)(false, std::nullopt)));
    // The message may go on with a cause, so its beginning alone is compared.
    EXPECT_TRUE(nav->toasts().text().startsWith(t("report.print_failed"))) << nav->toasts().text().toStdString();
}

TEST_F(BackofficeFlows, OnlyTheLatestLoadOfTheOrdersPublishes) {
    open();
    Json older = Json::array({BackofficeShop::serverRows()[1]});
    // This row has id 41, which is how the last check tells the two answers apart.
    Json newer = Json::array({BackofficeShop::serverRows()[0]});
    // The first load (at creation) answers slowly, the refresh at once: the slow answer must not replace it.
    till->app.module->answer("list_orders", older, 400).answer("list_orders", newer);
    Route* route = OrdersScreen::open(*nav, office);
    auto* screen = static_cast<OrdersScreen*>(route->content());
    // The answers go to the requests in the order they reach the server: the refresh must be the second to ask, not
    // only the second to start (on a busy machine the first load may still be on its way to the server).
    ASSERT_TRUE(QTest::qWaitFor([&] { return till->app.module->count("list_orders") == 1; }, 5000));
    screen->findChild<QPushButton*>(QStringLiteral("refreshButton"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->loading(); }, 5000));
    ASSERT_EQ(till->app.module->count("list_orders"), 2);
    ASSERT_EQ(screen->model().serverOrders().size(), 1u);
    EXPECT_EQ(screen->model().serverOrders()[0]["id"], 41);
}

// The sale screen that opened the orders page is made again on a new look while the page stays open: the page
// shares the back-office context, loads with it, and lets it go only when it closes.
TEST_F(BackofficeFlows, TheOrdersPageKeepsTheContextOfASaleScreenMadeAgain) {
    open();
    till->app.module->answer("list_orders", Json(BackofficeShop::serverRows()), 300);
    Route* route = OrdersScreen::open(*nav, office);
    auto* screen = static_cast<OrdersScreen*>(route->content());
    // A weak pointer watches the context without keeping it alive, so expired() tells whether the
    // page still holds a share.
    const std::weak_ptr<BackofficeContext> shared = office;
    // From here the page's side alone keeps the context alive, while the list's answer is delayed
    // by 300 ms. With office empty TearDown does nothing, so the test closes the route itself.
    office.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->loading() && !screen->model().serverOrders().empty(); }, 5000));
    EXPECT_FALSE(shared.expired());
    route->cancel();
    // Awaited and not checked at once, as the page may let go on a later turn of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shared.expired(); }, 5000));
}

TEST_F(BackofficeFlows, ALongListOfOrdersIsMadeAsItScrollsAndKeepsItsPlaceOnARefresh) {
    open();
    constexpr int kOrders = 120;
    std::vector<Json> orders;
    // Two sample rows alternate, but ids and names count up from 1000, so the row at position i
    // must read Shop/ followed by 1000 + i.
    for (int i = 0; i < kOrders; ++i) {
        Json row = BackofficeShop::serverRows()[size_t(i % 2)];
        row["id"] = 1000 + i;
        row["name"] = "Shop/" + std::to_string(1000 + i);
        orders.push_back(std::move(row));
    }
    till->app.module->answer("list_orders", Json(orders));
    Route* route = OrdersScreen::open(*nav, office);
    auto* screen = static_cast<OrdersScreen*>(route->content());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !screen->loading() && screen->model().serverOrders().size() == 120u; }, 5000));
    // Rows are made around the visible part, so the list's tab has to be shown before any are
    // counted.
    screen->findChild<QTabWidget*>(QStringLiteral("ordersTabs"))->setCurrentIndex(2);
    auto* list = screen->findChild<TileList*>(QStringLiteral("serverList"));
    ASSERT_NE(list, nullptr);
    QScrollBar* bar = list->verticalScrollBar();
    // A short run of the event loop lets the list lay itself out and make its first rows.
    QTest::qWait(10);
    // The order names of the rows made so far, in the order of the list's children (a search for the first row
    // finds the top one), each with the row itself.
    const auto made = [&] {
        std::vector<std::pair<QString, QPushButton*>> rows;
        for (QPushButton* row :
             list->content()->findChildren<QPushButton*>(QStringLiteral("serverOrder"), Qt::FindDirectChildrenOnly)) {
            for (const QLabel* label : row->findChildren<QLabel*>()) {
                if (label->text().startsWith(QStringLiteral("Shop/"))) {
                    // The name is the part before the dash: "Shop/1000 — Commande 00007-002-0004"
                    // gives "Shop/1000".
                    rows.emplace_back(label->text().section(QStringLiteral(" — "), 0, 0), row);
                }
            }
        }
        return rows;
    };
    // Compares position i with the name for 1000 + i, so it also holds for a partly made list,
    // provided its rows are the first ones, without a gap or a duplicate.
    const auto inOrder = [&] {
        const auto rows = made();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].first != QStringLiteral("Shop/%1").arg(1000 + int(i))) {
                return false;
            }
        }
        return true;
    };
    EXPECT_GT(made().size(), 3u);
    EXPECT_LT(made().size(), 40u) << "only the rows near the visible part are made";
    EXPECT_TRUE(inOrder());

    // Going to the end makes the list add rows, which moves the end further down, so the jump is
    // repeated. The limit of 60 turns makes a list that stops growing fail instead of looping for
    // ever.
    for (int turn = 0; turn < 60 && made().size() < size_t(kOrders); ++turn) {
        bar->setValue(bar->maximum());
        QTest::qWait(5);
    }
    ASSERT_EQ(made().size(), size_t(kOrders)) << "scrolling reaches the oldest order";
    EXPECT_TRUE(inOrder());

    // Halfway down, a refresh: the same order stays at the top of the view.
    bar->setValue(bar->maximum() / 2);
    QTest::qWait(5);
    const int kept = bar->value();
    // Finds the row that covers the pixel just under the top edge of the view: the bar's value is
    // the height scrolled past. The row's own centre serves as x, so height alone decides.
    const auto topRow = [&] {
        for (const auto& [name, row] : made()) {
            if (row->geometry().contains(row->geometry().center().x(), bar->value() + 1)) {
                return name;
            }
        }
        return QString();
    };
    const QString top = topRow();
    ASSERT_FALSE(top.isEmpty());
    // The load counter shows that a new load took place; loading() alone could be false because
    // the refresh had not begun.
    const uint64_t loads = screen->model().loads();
    screen->findChild<QPushButton*>(QStringLiteral("refreshButton"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->model().loads() > loads && !screen->loading(); }, 5000));
    QTest::qWait(10);
    EXPECT_EQ(bar->value(), kept);
    EXPECT_EQ(topRow(), top);
    EXPECT_TRUE(inOrder());
}

// Modifying a paid order refunds it on the server, prints the refund's receipt and puts the sale
// back in the cart. The refund answer is delayed by 300 ms so that the page can close in between.
TEST_F(BackofficeFlows, ARefundAnsweredAfterThePageClosedStillPrintsAndReopens) {
    open();
    till->app.printerBackend.printers = {{QStringLiteral("Ticket"), true, true}};
    Json refund = BackofficeShop::serverOrder();
    refund["id"] = 42;
    refund["name"] = "Shop/0042";
    refund["amount_total"] = -13.5;
    till->app.module->answer("list_orders", Json(BackofficeShop::serverRows()))
        .answer("get_order", BackofficeShop::serverOrder())
        .answer("refund_order", refund, 300);
    Route* route = OrdersScreen::open(*nav, office);
    auto* screen = static_cast<OrdersScreen*>(route->content());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->model().serverOrders().empty(); }, 5000));
    screen->findChild<QPushButton*>(QStringLiteral("serverOrder"))->click();
    // Searches the top route alone and again at each poll, because one choice leads to the next
    // dialog. It returns false after 5 s, so the caller's ASSERT stops the test there.
    const auto clickOnTop = [&](const char* name) {
        QPushButton* button = nullptr;
        const bool found = QTest::qWaitFor(
            [&] {
                Route* top = nav->current();
                button = top ? top->content()->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
                return button != nullptr;
            },
            5000);
        if (found) {
            button->click();
        }
        return found;
    };
    ASSERT_TRUE(clickOnTop("option_modify"));
    // The first refund method offered, cash with id 1, which the last check finds among the
    // refund's arguments.
    ASSERT_TRUE(clickOnTop("option_0"));
    // The page closes while the server refunds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return till->app.module->count("refund_order") == 1; }, 5000));
    route->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return till->app.printerBackend.calls.size() == 1; }, 5000))
        << "the refund's receipt is printed";
    EXPECT_EQ(till->cart().lines.size(), 2u) << "the sale is reopened without its reward and returned lines";
    EXPECT_EQ(till->app.module->callsOf("refund_order")[0].args[3], 1) << "cash first";
}

}  // namespace
}  // namespace corvel::test

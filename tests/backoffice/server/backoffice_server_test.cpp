// The back-office screens driven as a manager would, through the real clients against the fake Odoo server over
// TLS: each operation sends exactly one request.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <set>

#include "core/float_round.h"
#include "core/fmt.h"
#include "core/spawn.h"
#include "data/orders/cash_move_service.h"
#include "data/orders/order_service.h"
#include "data/orders/refund_service.h"
#include "domain/pos/cart_calculator.h"
#include "fake_odoo_fixture.h"
#include "l10n/s.h"
#include "printing/document_service.h"
#include "printing/records/receipt_data.h"
#include "state/pos_controller.h"
#include "support/app/test_app.h"
#include "support/app/till_checkout.h"
#include "support/run_task.h"
#include "support/server/fake_server_app.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/controls/toast_host.h"
#include "ui/screens/backoffice/backoffice_context.h"
#include "ui/screens/backoffice/cash_move_dialog.h"
#include "ui/screens/backoffice/orders_screen.h"
#include "ui/screens/backoffice/product_create_dialog.h"
#include "ui/screens/backoffice/return_model.h"
#include "ui/screens/backoffice/sale_order_flow.h"
#include "ui/screens/backoffice/server_order_actions.h"
#include "ui/screens/backoffice/session_closing_dialog.h"
#include "ui/screens/payment/receipt_flow.h"
#include "ui/screens/payment/receipt_printing.h"

namespace corvel::test {
namespace {

class BackofficeAgainstServer : public ::testing::Test {
protected:
    void SetUp() override {
        odoo = startedFakeServer();
        app.printerBackend.printers = {{QStringLiteral("Ticket"), true, true}};
        connectToFakeServer(app, *odoo);
        runTask(app.controller().checkSession());
        const EmployeeInfo manager = app.controller().state().boot()->employees().front();
        ASSERT_FALSE(runTask(app.controller().employeeLogin(manager, QStringLiteral("1234"))));
        ASSERT_TRUE(app.controller().state().canSell());

        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(&window);
        layout->addWidget(nav);
        window.resize(1280, 900);
        window.show();
        salePage = new QWidget();
        nav->show(new Route(Route::Kind::Page, salePage));
        odoo->clearLog();
    }

    // Work the screens started without waiting (stock refreshes, receipts) ends before the application goes.
    void TearDown() override {
        nav->closeAll();
        EXPECT_TRUE(waitFor([&] { return office->runningTasks() == 0; }));
        app.settle();
    }

    const AppState& state() { return app.controller().state(); }

    // The visible widget of that name in the route on top (dialogs reuse button names).
    template <typename T = QWidget>
    T* find(const char* name) {
        T* found = nullptr;
        [[maybe_unused]] const bool shown = QTest::qWaitFor(
            [&] {
                Route* top = nav->current();
                if (top == nullptr || top->content() == nullptr) {
                    return false;
                }
                QList<T*> candidates = top->content()->findChildren<T*>(QString::fromLatin1(name));
                if (auto* self = qobject_cast<T*>(top->content()); self && self->objectName() == QLatin1String(name)) {
                    candidates.prepend(self);
                }
                for (T* widget : candidates) {
                    if (widget->isVisible()) {
                        found = widget;
                        return true;
                    }
                }
                return false;
            },
            15000);
        return found;
    }
    bool gone(const char* name) {
        return QTest::qWaitFor(
            [&] {
                for (QWidget* widget : nav->findChildren<QWidget*>(QString::fromLatin1(name))) {
                    if (widget->isVisible()) {
                        return false;
                    }
                }
                return true;
            },
            15000);
    }
    void click(const char* name) {
        QPushButton* button = find<QPushButton>(name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }, 15000)) << name;
        button->click();
    }
    void type(const char* name, const QString& text) {
        QLineEdit* field = find<QLineEdit>(name);
        ASSERT_NE(field, nullptr) << name;
        field->setText(text);
    }
    bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 15000); }
    size_t requests(const char* method) { return odoo->requests(method).size(); }
    int printed(const QString& jobPart) {
        int count = 0;
        for (const auto& call : app.printerBackend.calls) {
            count += call.jobName.contains(jobPart) ? 1 : 0;
        }
        return count;
    }

    // The cart paid so through the journal by the employee signed in, with that change given back.
    SaleOutcome pay(Cart cart, CartTotals totals, std::vector<PaymentLine> payments, double change = 0,
                    bool online = true) {
        CheckoutRequest request =
            tillCheckout(state(), std::move(cart), std::move(totals), std::move(payments), state().employee()->id());
        request.change = change;
        return runTask(app.services().orderService().checkout(std::move(request), online));
    }
    // The cart paid in cash through the journal.
    SaleOutcome checkout(Cart cart, bool online) {
        const PosBootstrap& boot = *state().boot();
        CartTotals totals = CartCalculator(boot).compute(cart);
        std::vector<PaymentLine> payments{PaymentLine(boot.paymentMethods()[0], totals.total)};
        return pay(std::move(cart), std::move(totals), std::move(payments), 0, online);
    }

    // A paid sale of the first products, recorded by the server; its server record.
    Json sell(int lineCount, bool online = true) {
        const PosBootstrap& boot = *state().boot();
        Cart cart(boot.config().pricelistId());
        int added = 0;
        for (const Product& product : state().catalog()->products()) {
            if (product.data().value("to_weight", false) != true && product.data().value("is_combo", false) != true &&
                product.lstPrice() > 0 && added < lineCount) {
                cart.add(product, false, 3);
                ++added;
            }
        }
        const SaleOutcome sale = checkout(std::move(cart), online);
        EXPECT_EQ(sale.state, online ? SaleState::confirmed : SaleState::pendingOffline);
        return sale.order.result.value_or(Json::object());
    }

    // A paid sale of three products (three units each) for a loyalty customer, with the rewards asked.
    Json sellWithRewards(std::vector<int64_t> rewardIds, int lineCount = 3, double lineAmount = 0) {
        const PosBootstrap& boot = *state().boot();
        Cart cart(boot.config().pricelistId());
        for (const Partner& partner : state().partners()) {
            if ((partner.id() * 37) % 400 >= 300) {
                cart.partner = partner;
                cart.loyaltyPoints = static_cast<double>((partner.id() * 37) % 400);
                break;
            }
        }
        EXPECT_TRUE(cart.partner.has_value());
        cart.loyaltyProgramId = 1;
        int added = 0;
        for (const Product& product : state().catalog()->products()) {
            if (product.data().value("to_weight", false) != true && product.data().value("is_combo", false) != true &&
                product.lstPrice() > 0 && product.lstPrice() <= std::max(lineAmount, 1e9 * (lineAmount == 0)) &&
                added < lineCount) {
                // Three units, or about lineAmount before taxes.
                cart.add(product, false,
                         lineAmount > 0 ? std::floor(lineAmount / product.lstPrice() * 1000) / 1000 : 3.0);
                ++added;
            }
        }
        EXPECT_EQ(added, lineCount);
        for (const int64_t id : rewardIds) {
            cart.rewardRequests.push_back(LoyaltyRewardRequest{id});
        }
        CartCalculator calculator(*state().boot());
        calculator.setProgram(LoyaltyProgramDef::fromBootstrap(boot.raw()).front());
        const CartTotals totals = calculator.compute(cart);
        EXPECT_FALSE(totals.loyalty && totals.loyalty->errorCode);
        std::vector<PaymentLine> payments{PaymentLine(boot.paymentMethods()[0], totals.total)};
        const SaleOutcome sale = pay(cart, totals, std::move(payments));
        EXPECT_EQ(sale.state, SaleState::confirmed)
            << (sale.error ? (sale.error->code() + QStringLiteral(" ") + sale.error->details()).toStdString() : "");
        const Json record = sale.order.result.value_or(Json::object());
        EXPECT_NEAR(record.value("amount_total", 0.0), totals.total, 0.001) << "the till and the server agree";
        return record;
    }

    std::unique_ptr<FakeOdoo> odoo;
    TestApp app{
        fakeServerAppOptions(AppSettings().copyWith({.saleOrders = true, .proforma = true, .productCreate = true}))};
    std::shared_ptr<BackofficeContext> office = std::make_shared<BackofficeContext>(app.context());
    QWidget window;
    Navigator* nav = nullptr;
    QWidget* salePage = nullptr;
};

TEST_F(BackofficeAgainstServer, CloseWithCountedCashAndABankDifferenceThenPrintTheZReport) {
    sell(1);
    odoo->clearLog();
    office->start(showCloseSessionDialog(salePage, *office), QStringLiteral("close"));
    QLineEdit* counted = find<QLineEdit>("countedCash");
    ASSERT_NE(counted, nullptr);
    const double expected = Fmt::parseNumber(counted->text()).value();
    counted->setText(QString::number(expected - 2.5));
    type("bank_2", QStringLiteral("12,40"));
    find<QPlainTextEdit>("notes")->setPlainText(QStringLiteral("Fin de journée"));

    // Declining the confirmation sends nothing and keeps the counts.
    click("closeButton");
    click("cancelButton");
    ASSERT_TRUE(waitFor([&] { return nav->depth() == 2; }));
    EXPECT_EQ(requests("close_session"), 0u);
    EXPECT_EQ(find<QLineEdit>("bank_2")->text(), QStringLiteral("12,40"));

    click("closeButton");
    click("confirmButton");
    ASSERT_TRUE(waitFor([&] { return printed(QStringLiteral("(report)")) == 1; })) << "the Z report is printed";
    EXPECT_EQ(state().phase(), AppPhase::session);
    ASSERT_EQ(requests("close_session"), 1u);
    const FakeJson close = odoo->requests("close_session")[0];
    EXPECT_EQ(close["kwargs"]["counted_cash"], expected - 2.5);
    EXPECT_EQ(close["kwargs"]["bank_differences"], FakeJson({{"2", 12.4}}));
    EXPECT_EQ(close["kwargs"]["notes"], "Fin de journée");
    EXPECT_EQ(close["kwargs"]["confirm"], true);
    EXPECT_EQ(requests("session_report"), 1u);
    EXPECT_EQ(requests("get_closing_data"), 1u);
    EXPECT_TRUE(app.logger.contains(LogLevel::info, QStringLiteral("Session closed")));
}

TEST_F(BackofficeAgainstServer, CashInThenOut) {
    for (const auto& [direction, amount] : std::vector<std::pair<const char*, double>>{{"in", 50}, {"out", 12.5}}) {
        office->start(showCashMoveDialog(salePage, *office), QStringLiteral("cash"));
        if (std::string(direction) == "out") {
            click("directionOut");
        }
        type("amount", QStringLiteral("0"));
        type("reason", QStringLiteral("Fond"));
        click("confirmButton");
        EXPECT_TRUE(find<QWidget>("cashError")) << "0 is refused before anything is sent";
        type("amount", std::string(direction) == "in" ? QStringLiteral("50") : QStringLiteral("12,5"));
        type("reason", QStringLiteral("  Monnaie  "));
        click("confirmButton");
        ASSERT_TRUE(gone("cashMoveDialog"));
        EXPECT_EQ(nav->toasts().text(), S(QStringLiteral("fr")).t(QStringLiteral("cash.done")));
    }
    const FakeJson moves = odoo->requests("cash_in_out");
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0]["args"][2], "in");
    EXPECT_EQ(moves[0]["args"][3], 50.0);
    EXPECT_EQ(moves[1]["args"][2], "out");
    EXPECT_EQ(moves[1]["args"][3], 12.5);
    EXPECT_EQ(moves[1]["args"][4], "Monnaie");
    EXPECT_EQ(moves[1]["kwargs"]["employee_id"], state().employee()->id());
}

// A sale the server refused is in the drawer but in none of the server's figures: the close lists it, and its
// confirmation says so, before anything is closed.
TEST_F(BackofficeAgainstServer, ACloseListsTheSessionsRefusedSalesBeforeClosing) {
    sell(1);
    sell(2, false);
    odoo->setFault({{"method", "submit_order"}, {"kind", "refusal"}, {"code", "TOTAL_MISMATCH"}});
    runTask(app.services().orderService().flushPending(1));
    odoo->clearFaults();
    const QList<PendingOrder> refused = runTask(app.controller().refusedSalesOfSession());
    ASSERT_EQ(refused.size(), 1);
    odoo->clearLog();
    office->start(showCloseSessionDialog(salePage, *office), QStringLiteral("close"));
    ASSERT_NE(find<QWidget>("refusedChip"), nullptr);
    QLabel* listed = find<QLabel>("refusedSale");
    ASSERT_NE(listed, nullptr);
    EXPECT_TRUE(listed->text().contains(refused.front().reference)) << listed->text().toStdString();
    EXPECT_TRUE(listed->text().contains(QStringLiteral("TOTAL_MISMATCH")) ||
                listed->text().contains(refused.front().lastError.value_or(QStringLiteral("?"))))
        << listed->text().toStdString();

    click("closeButton");
    const QString warning =
        S(QStringLiteral("fr"))
            .t(QStringLiteral("close.confirm_refused"), {{QStringLiteral("count"), QVariant::fromValue<qlonglong>(1)}});
    ASSERT_TRUE(waitFor([&] {
        Route* top = nav->current();
        if (top == nullptr || top->content() == nullptr) {
            return false;
        }
        for (QLabel* label : top->content()->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text().contains(warning)) {
                return true;
            }
        }
        return false;
    })) << "the confirmation names the refused sales";
    EXPECT_EQ(requests("close_session"), 0u);
    click("cancelButton");
    ASSERT_TRUE(waitFor([&] { return nav->depth() == 2; }));
    click("cancelButton");
    EXPECT_TRUE(gone("closingDialog"));
    EXPECT_EQ(requests("close_session"), 0u);
}

TEST_F(BackofficeAgainstServer, FindASaleReturnTwoOfItsLinesRefundAndPrint) {
    const Json sale = sell(3);
    const std::string reference = sale.value("pos_reference", "");
    odoo->clearLog();
    Route* route = OrdersScreen::open(*nav, office);
    auto* screen = static_cast<OrdersScreen*>(route->content());
    ASSERT_TRUE(waitFor([&] { return !screen->loading(); }));
    screen->findChild<QTabWidget*>(QStringLiteral("ordersTabs"))->setCurrentIndex(2);
    type("orderSearch", QString::fromStdString(reference));
    find<QLineEdit>("orderSearch")->returnPressed();
    ASSERT_TRUE(waitFor([&] { return !screen->loading() && screen->model().serverOrders().size() == 1; }));
    EXPECT_EQ(odoo->requests("list_orders").back()["kwargs"]["query"], reference);

    click("serverOrder");
    click("option_return");
    QWidget* dialog = find<QWidget>("returnDialog");
    ASSERT_NE(dialog, nullptr) << nav->toasts().text().toStdString();
    const auto lineIds = [&] {
        std::vector<int64_t> ids;
        for (const Json& line : sale["lines"]) {
            ids.push_back(line["id"].get<int64_t>());
        }
        return ids;
    }();
    ASSERT_EQ(lineIds.size(), 3u);
    for (const int64_t id : {lineIds[0], lineIds[2]}) {
        QWidget* line = dialog->findChild<QWidget*>(QStringLiteral("returnLine_%1").arg(id));
        ASSERT_NE(line, nullptr);
        line->findChild<QPushButton*>(QStringLiteral("plus"))->click();
        line->findChild<QPushButton*>(QStringLiteral("plus"))->click();
    }
    click("confirmButton");
    ASSERT_TRUE(waitFor([&] { return requests("refund_order") == 1 && printed(QString()) >= 1; }));
    const FakeJson refund = odoo->requests("refund_order")[0];
    EXPECT_EQ(refund["kwargs"]["lines"],
              FakeJson({{std::to_string(lineIds[0]), 2.0}, {std::to_string(lineIds[2]), 2.0}}));
    EXPECT_EQ(refund["kwargs"]["payment_method_id"], 1) << "cash first";
    EXPECT_EQ(requests("get_order"), 1u);
    ASSERT_TRUE(waitFor([&] { return requests("list_orders") == 3; })) << "the list reloads after the return";
}

// The cashier scrolled down to an older sale and returned it: the confirmation and the receipt's outcome are
// both shown, neither replacing the other, and the new refund's row comes into view rather than staying above the
// visible top.
TEST_F(BackofficeAgainstServer, AReturnFromFarDownTheListIsConfirmedThenPrintedAndItsRowIsInView) {
    const Json first = sell(1);
    for (int i = 0; i < 17; ++i) {
        sell(1);
    }
    Route* route = OrdersScreen::open(*nav, office);
    auto* screen = static_cast<OrdersScreen*>(route->content());
    ASSERT_TRUE(waitFor([&] { return !screen->loading() && screen->model().serverOrders().size() >= 18; }));
    auto* tabs = screen->findChild<QTabWidget*>(QStringLiteral("ordersTabs"));
    tabs->setCurrentIndex(2);
    auto* list = screen->findChild<QScrollArea*>(QStringLiteral("serverList"));
    ASSERT_NE(list, nullptr);
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_TRUE(waitFor([&] {
        bar->setValue(bar->maximum());
        return bar->maximum() > 0 && bar->value() == bar->maximum();
    }));
    QStringList messages;
    QObject::connect(&nav->toasts(), &ToastHost::shown, nav, [&messages](const QString& text) { messages << text; });

    office->start(screen->_returnItems(first), QStringLiteral("return"));
    QWidget* dialog = find<QWidget>("returnDialog");
    ASSERT_NE(dialog, nullptr) << nav->toasts().text().toStdString();
    dialog->findChild<QPushButton*>(QStringLiteral("plus"))->click();
    click("confirmButton");
    ASSERT_TRUE(waitFor([&] { return requests("refund_order") == 1 && requests("list_orders") >= 2; }));
    ASSERT_TRUE(waitFor([&] { return !screen->loading() && screen->model().serverOrders().size() >= 19; }));
    const S texts(QStringLiteral("fr"));
    const Json& refund = screen->model().serverOrders().front();
    EXPECT_NE(refund["id"], first["id"]);
    const QString done = texts.t(QStringLiteral("orders.return_done"),
                                 {{QStringLiteral("name"), QString::fromStdString(refund["name"].get<std::string>())}});
    ASSERT_TRUE(waitFor([&] { return messages.size() >= 2; })) << messages.join(QLatin1Char('|')).toStdString();
    // Both are shown, one after the other (the receipt may print before the refund is confirmed).
    messages.sort();
    QStringList expected{done, texts.t(QStringLiteral("print.sent"))};
    expected.sort();
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(printed(QString()), 1);

    QPushButton* tile = nullptr;
    for (QObject* child : list->widget()->children()) {
        auto* button = qobject_cast<QPushButton*>(child);
        if (button && button->objectName() == QLatin1String("serverOrder") && button->isVisible()) {
            tile = button;
            break;
        }
    }
    ASSERT_NE(tile, nullptr);
    bool named = false;
    for (const QLabel* label : tile->findChildren<QLabel*>()) {
        named = named || label->text().contains(QString::fromStdString(refund["name"].get<std::string>()));
    }
    EXPECT_TRUE(named) << "the first row is the refund";
    const QRect inView(tile->mapTo(list->viewport(), QPoint(0, 0)), tile->size());
    EXPECT_TRUE(list->viewport()->rect().contains(inView)) << "the refund's row is in view";
}

TEST_F(BackofficeAgainstServer, CorrectARefusedSaleBackIntoTheCart) {
    // A sale kept offline, then refused by the server when the queue sent it: a conflict in the journal.
    sell(2, false);
    odoo->setFault({{"method", "submit_order"}, {"kind", "refusal"}, {"code", "TOTAL_MISMATCH"}});
    runTask(app.services().orderService().flushPending(1));
    odoo->clearFaults();
    odoo->clearLog();
    Route* route = OrdersScreen::open(*nav, office);
    auto* screen = static_cast<OrdersScreen*>(route->content());
    ASSERT_TRUE(waitFor([&] { return !screen->loading() && screen->model().pendingRows().size() == 1; }));
    const PendingOrder row = screen->model().pendingRows().front();
    EXPECT_EQ(row.status, QStringLiteral("conflict"));

    click("correctButton");
    click("confirmButton");
    ASSERT_TRUE(waitFor([&] { return nav->depth() == 1; })) << "back to the sale screen";
    EXPECT_EQ(app.context().posController().state().cart().lines.size(), 2u);
    auto stored = app.services().store().getOrder(row.uuid);
    stored.waitForFinished();
    EXPECT_EQ(stored.result()->status, QStringLiteral("cancelled"));
    EXPECT_EQ(stored.result()->lastErrorCode, QStringLiteral("REOPENED"));
    EXPECT_EQ(requests("get_order_status"), 1u) << "the server is asked once whether it holds the sale";
    EXPECT_EQ(requests("submit_order"), 0u);
}

// The server goes away while the till still counts itself online: the orders page opened then lists the refused sale
// that waits (its count on the tab, its row), tells the server's failure, and never says every sale is synchronised,
// not even before the journal is read.
TEST_F(BackofficeAgainstServer, TheOrdersPageOpenedAsTheServerWentAwayListsTheSaleThatWaits) {
    sell(2, false);
    odoo->setFault({{"method", "submit_order"}, {"kind", "refusal"}, {"code", "TOTAL_MISMATCH"}});
    runTask(app.services().orderService().flushPending(1));
    odoo->clearFaults();
    odoo->kill();
    ASSERT_TRUE(state().online()) << "the till has not noticed yet";
    const S texts = S::of(salePage);
    Route* route = OrdersScreen::open(*nav, office);
    auto* screen = static_cast<OrdersScreen*>(route->content());
    auto* tabs = screen->findChild<QTabWidget*>(QStringLiteral("ordersTabs"));
    const auto emptyText = [&] {
        QLabel* empty = screen->findChild<QLabel*>(QStringLiteral("emptyText"));
        return empty && screen->findChild<QWidget*>(QStringLiteral("pendingList"))->isAncestorOf(empty)
                   ? empty->text()
                   : QString();
    };
    // Whether the journal was read by now or not, no count of nothing and no "all synchronised".
    const QString none = texts.t(QStringLiteral("orders.tab_pending"),
                                 {{QStringLiteral("count"), QVariant::fromValue<qlonglong>(0)}});
    EXPECT_NE(tabs->tabText(0), none);
    EXPECT_NE(emptyText(), texts.t(QStringLiteral("orders.none_pending")));
    ASSERT_TRUE(waitFor([&] { return !screen->loading(); }));
    ASSERT_EQ(screen->model().pendingRows().size(), 1);
    EXPECT_EQ(screen->model().pendingRows().front().status, QStringLiteral("conflict"));
    EXPECT_EQ(tabs->tabText(0), texts.t(QStringLiteral("orders.tab_pending"),
                                        {{QStringLiteral("count"), QVariant::fromValue<qlonglong>(1)}}));
    EXPECT_NE(emptyText(), texts.t(QStringLiteral("orders.none_pending")));
    EXPECT_NE(screen->findChild<QPushButton*>(QStringLiteral("correctButton")), nullptr);
    EXPECT_TRUE(screen->findChild<ErrorBanner*>(QStringLiteral("loadError"))->isVisibleTo(screen))
        << "the server's failure is told";
}

// A refused sale paid by a card the terminal approved: corrected back into the cart, the approved payment comes back
// with it under its receipt number, and the sale recorded again uses it once.
TEST_F(BackofficeAgainstServer, ACorrectedCardSaleBringsItsApprovedPaymentBack) {
    const PosBootstrap& boot = *state().boot();
    const auto card = std::find_if(boot.paymentMethods().begin(), boot.paymentMethods().end(),
                                   [](const PaymentMethodInfo& m) { return m.isTerminal(); });
    ASSERT_NE(card, boot.paymentMethods().end());
    Cart cart(boot.config().pricelistId());
    for (const Product& product : state().catalog()->products()) {
        if (cart.lines.size() < 2 && product.data().value("to_weight", false) != true &&
            product.data().value("is_combo", false) != true && product.lstPrice() > 0) {
            cart.add(product, false, 1);
        }
    }
    const int64_t sessionId = state().session()->id();
    const int64_t login = *state().loginNumber();
    cart.reservedSessionId = sessionId;
    cart.reservedLoginNumber = login;
    cart.reservedSequence = runTask(app.services().orderService().reserveSequence(sessionId, login));
    const QString reference = OrderService::receiptRef(sessionId, login, *cart.reservedSequence);
    CartTotals totals = CartCalculator(boot).compute(cart);
    // The customer's card, approved at the terminal under the sale's receipt number.
    odoo->executeKw("terminal_payment_start", FakeJson::array({1, card->id(), totals.total, reference.toStdString()}));
    odoo->setTerminalOutcome(reference.toStdString(), "approved");
    FakeJson status = FakeJson::object();
    for (int poll = 0; poll < 3 && status.value("status", std::string()) != "approved"; ++poll) {
        status = odoo->executeKw("terminal_payment_status",
                                 FakeJson::array({1, card->id(), reference.toStdString()}))["result"];
    }
    ASSERT_EQ(status.value("status", std::string()), "approved") << status.dump();
    PaymentLine paid(*card, totals.total);
    paid.terminalRef = reference;
    paid.transactionId = QStringLiteral("T-42");
    paid.cardType = QStringLiteral("VISA");
    paid.approved = true;
    ASSERT_EQ(pay(cart, totals, {paid}, 0, false).state, SaleState::pendingOffline);
    odoo->setFault({{"method", "submit_order"}, {"kind", "refusal"}, {"code", "TOTAL_MISMATCH"}});
    runTask(app.services().orderService().flushPending(1));
    odoo->clearFaults();

    Route* route = OrdersScreen::open(*nav, office);
    auto* screen = static_cast<OrdersScreen*>(route->content());
    ASSERT_TRUE(waitFor([&] { return !screen->loading() && screen->model().pendingRows().size() == 1; }));
    click("correctButton");
    click("confirmButton");
    ASSERT_TRUE(waitFor([&] { return nav->depth() == 1; }));
    PosController& pos = app.context().posController();
    EXPECT_EQ(pos.state().cart().lines.size(), 2u);
    ASSERT_EQ(pos.state().cart().terminalPayments.size(), 1u) << "the approved card payment was lost";
    const PaymentLine kept = pos.state().cart().terminalPayments[0];
    EXPECT_TRUE(kept.approved);
    EXPECT_EQ(kept.terminalRef, reference);
    EXPECT_EQ(kept.transactionId, QStringLiteral("T-42"));
    EXPECT_EQ(pos.state().cart().reservedSequence, cart.reservedSequence);

    const SaleOutcome again = runTask(pos.checkout({kept}, 0));
    EXPECT_EQ(again.state, SaleState::confirmed)
        << (again.error ? again.error->code().toStdString() + " " + again.error->details().toStdString()
                        : std::string());
    EXPECT_EQ(again.order.reference, QStringLiteral("Order ") + reference);
    EXPECT_TRUE(pos.state().cart().isEmpty());
    const FakeJson submits = odoo->requests("submit_order");
    ASSERT_FALSE(submits.empty());
    EXPECT_NE(submits.back().dump().find("T-42"), std::string::npos);
}

// A card sale the server recorded, reset to draft from its sheet: the server takes its payments off the draft, yet
// the customer's card was charged. The approved card payment comes back with the correction and pays it; reopened
// without it, the correction was paid again (F9 in cash) and the card payment paid no sale.
TEST_F(BackofficeAgainstServer, ACardSaleResetToDraftBringsItsApprovedPaymentBack) {
    const PosBootstrap& boot = *state().boot();
    const auto card = std::find_if(boot.paymentMethods().begin(), boot.paymentMethods().end(),
                                   [](const PaymentMethodInfo& m) { return m.isTerminal(); });
    ASSERT_NE(card, boot.paymentMethods().end());
    Cart cart(boot.config().pricelistId());
    for (const Product& product : state().catalog()->products()) {
        if (cart.lines.size() < 2 && product.data().value("to_weight", false) != true &&
            product.data().value("is_combo", false) != true && product.lstPrice() > 0) {
            cart.add(product, false, 1);
        }
    }
    const int64_t sessionId = state().session()->id();
    const int64_t login = *state().loginNumber();
    cart.reservedSessionId = sessionId;
    cart.reservedLoginNumber = login;
    cart.reservedSequence = runTask(app.services().orderService().reserveSequence(sessionId, login));
    const QString reference = OrderService::receiptRef(sessionId, login, *cart.reservedSequence);
    CartTotals totals = CartCalculator(boot).compute(cart);
    odoo->executeKw("terminal_payment_start", FakeJson::array({1, card->id(), totals.total, reference.toStdString()}));
    odoo->setTerminalOutcome(reference.toStdString(), "approved");
    FakeJson status = FakeJson::object();
    for (int poll = 0; poll < 3 && status.value("status", std::string()) != "approved"; ++poll) {
        status = odoo->executeKw("terminal_payment_status",
                                 FakeJson::array({1, card->id(), reference.toStdString()}))["result"];
    }
    ASSERT_EQ(status.value("status", std::string()), "approved") << status.dump();
    PaymentLine paid(*card, totals.total);
    paid.terminalRef = reference;
    paid.transactionId = QStringLiteral("T-77");
    paid.cardType = QStringLiteral("VISA");
    paid.approved = true;
    const SaleOutcome sold = pay(cart, totals, {paid});
    ASSERT_EQ(sold.state, SaleState::confirmed);
    const std::string key = std::to_string(card->id()) + "|" + reference.toStdString();
    const auto usedBy = [&] {
        const FakeJson terminal = odoo->control({{"action", "state"}})["state"].value("terminal", FakeJson::object());
        return terminal.contains(key) ? terminal[key].value("used_by", FakeJson(nullptr)) : FakeJson(nullptr);
    };
    ASSERT_EQ(usedBy(), FakeJson(sold.order.uuid.toStdString()));

    Route* route = OrdersScreen::open(*nav, office);
    auto* screen = static_cast<OrdersScreen*>(route->content());
    ASSERT_TRUE(waitFor([&] { return !screen->loading(); }));
    screen->findChild<QTabWidget*>(QStringLiteral("ordersTabs"))->setCurrentIndex(2);
    type("orderSearch", QStringLiteral("Order ") + reference);
    find<QLineEdit>("orderSearch")->returnPressed();
    ASSERT_TRUE(waitFor([&] { return !screen->loading() && screen->model().serverOrders().size() == 1; }));
    click("serverOrder");
    click("option_draft");
    click("confirmButton");
    ASSERT_TRUE(waitFor([&] { return nav->depth() == 1; })) << nav->toasts().text().toStdString();
    EXPECT_EQ(usedBy(), FakeJson(nullptr)) << "the draft holds no payment";

    PosController& pos = app.context().posController();
    EXPECT_EQ(pos.state().cart().editUuid, sold.order.uuid);
    ASSERT_EQ(pos.state().cart().terminalPayments.size(), 1u) << "the approved card payment was left behind";
    const PaymentLine kept = pos.state().cart().terminalPayments[0];
    EXPECT_TRUE(kept.approved);
    EXPECT_EQ(kept.terminalRef, reference);
    // Paid in cash at once, the card payment would pay nothing: the cart keeps it.
    EXPECT_FALSE(runTask(pos.quickPay(boot.paymentMethods()[0], std::nullopt)).has_value());
    const SaleOutcome again = runTask(pos.checkout({kept}, 0));
    EXPECT_EQ(again.state, SaleState::confirmed)
        << (again.error ? again.error->code().toStdString() + " " + again.error->details().toStdString()
                        : std::string());
    EXPECT_EQ(again.order.uuid, sold.order.uuid);
    EXPECT_EQ(usedBy(), FakeJson(sold.order.uuid.toStdString())) << "the card payment pays no sale" ;
}

// A correction of a recorded sale (its order put back to draft), paid while the server was away and then refused by
// it: "Corriger" brings it back still editing that order. Validated again, it pays the draft order: one order on
// the server for the sale, never a second. While a copy of the correction is open, "Corriger" opens no other, and
// resuming the correction afterwards brings back the copy on screen.
TEST_F(BackofficeAgainstServer, ACorrectionCorrectedFromTheJournalStillEditsItsOrder) {
    const Json first = sell(1);
    const int64_t orderId = first["id"].get<int64_t>();
    const FakeJson draft = odoo->executeKw("reset_order_to_draft", FakeJson::array({1, orderId}))["result"];
    ASSERT_EQ(draft.value("state", ""), "draft") << draft.dump();
    const QString name = QString::fromStdString(draft["name"].get<std::string>());
    const QString uuid = QString::fromStdString(draft["uuid"].get<std::string>());
    const auto serverOrders = [&] {
        return odoo->executeKw("list_orders", FakeJson::array({1}), FakeJson{{"limit", 50}})["result"].size();
    };
    const size_t ordersBefore = serverOrders();

    // The correction (two units of the first product) paid offline, refused by the server when the queue sent it.
    const PosBootstrap& boot = *state().boot();
    Cart cart(boot.config().pricelistId());
    for (const Product& product : state().catalog()->products()) {
        if (cart.lines.empty() && product.data().value("to_weight", false) != true &&
            product.data().value("is_combo", false) != true && product.lstPrice() > 0) {
            cart.add(product, false, 2);
        }
    }
    cart.editUuid = uuid;
    cart.editName = name;
    const SaleOutcome kept = checkout(cart, false);
    ASSERT_EQ(kept.state, SaleState::pendingOffline);
    ASSERT_EQ(kept.order.uuid, uuid);
    odoo->setFault({{"method", "submit_order"}, {"kind", "refusal"}, {"code", "TOTAL_MISMATCH"}});
    runTask(app.services().orderService().flushPending(1));
    odoo->clearFaults();

    PosController& pos = app.context().posController();
    const Json reopen{{"lines", Json::array({Json{{"product_id", cart.lines[0].product.id()}, {"qty", 2}}})},
                      {"expected_total", 0}};
    QStringList messages;
    QObject::connect(&nav->toasts(), &ToastHost::shown, nav, [&messages](const QString& text) { messages << text; });
    const S texts(QStringLiteral("fr"));

    // A copy of it already open: "Corriger" opens no second one, and the refused sale stays in the journal.
    ASSERT_EQ(pos.reopenCorrection(reopen, name, uuid), PosController::CorrectionCopy::opened);
    Route* route = OrdersScreen::open(*nav, office);
    auto* screen = static_cast<OrdersScreen*>(route->content());
    ASSERT_TRUE(waitFor([&] { return !screen->loading() && screen->model().pendingRows().size() == 1; }));
    EXPECT_EQ(screen->model().pendingRows().front().status, QStringLiteral("conflict"));
    click("correctButton");
    click("confirmButton");
    const QString open =
        texts.t(QStringLiteral("pos.msg_correction_open"), {{QStringLiteral("name"), Fmt::isolated(name)}});
    ASSERT_TRUE(waitFor([&] { return messages.contains(open); })) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(pos.state().held().size(), 0u);
    EXPECT_EQ(requests("get_order_status"), 0u) << "nothing withdrawn";
    auto stillThere = app.services().store().getOrder(uuid);
    stillThere.waitForFinished();
    EXPECT_EQ(stillThere.result()->status, QStringLiteral("conflict"));
    pos.clearCart();

    // No copy open: corrected back into the cart, still editing the server's order.
    click("correctButton");
    click("confirmButton");
    ASSERT_TRUE(waitFor([&] { return nav->depth() == 1; })) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(pos.state().cart().editUuid, uuid) << "the correction lost its order";
    EXPECT_EQ(pos.state().cart().editName, name);
    ASSERT_EQ(pos.state().cart().lines.size(), 1u);
    auto withdrawn = app.services().store().getOrder(uuid);
    withdrawn.waitForFinished();
    EXPECT_EQ(withdrawn.result()->status, QStringLiteral("cancelled")) << "the server's draft is not the sale paid";
    EXPECT_EQ(withdrawn.result()->lastErrorCode, QStringLiteral("REOPENED"));
    // Resumed again: the copy on screen, not a second one.
    EXPECT_EQ(pos.reopenCorrection(reopen, name, uuid), PosController::CorrectionCopy::onScreen);
    EXPECT_EQ(pos.state().held().size(), 0u);

    // Paid again: the draft order is paid, and the server holds one order for the sale.
    const SaleOutcome paid =
        runTask(pos.checkout({PaymentLine(boot.paymentMethods()[0], pos.state().totals().total)}, 0));
    ASSERT_EQ(paid.state, SaleState::confirmed)
        << (paid.error ? paid.error->code().toStdString() + " " + paid.error->details().toStdString() : std::string());
    EXPECT_EQ(paid.order.uuid, uuid);
    EXPECT_EQ(paid.recordedBefore, RecordedBefore::no);
    const FakeJson order = odoo->executeKw("get_order", FakeJson::array({1, orderId}))["result"];
    EXPECT_NE(order.value("state", ""), "draft") << order.dump(1);
    EXPECT_EQ(order.value("payments", FakeJson::array()).size(), 1u) << order.dump(1);
    EXPECT_NEAR(order.value("amount_total", 0.0), paid.order.total, 0.001);
    EXPECT_EQ(serverOrders(), ordersBefore) << "a second order for one sale";
}

// The orders page follows the journal: a sale kept offline is listed to synchronise; once the queue sent it, the
// page moves it to the history by itself, as the server confirmed it.
TEST_F(BackofficeAgainstServer, TheOrdersPageFollowsTheJournal) {
    sell(2, false);
    Route* route = OrdersScreen::open(*nav, office);
    auto* screen = static_cast<OrdersScreen*>(route->content());
    ASSERT_TRUE(waitFor([&] { return !screen->loading() && screen->model().pendingRows().size() == 1; }));
    const QString uuid = screen->model().pendingRows().front().uuid;
    EXPECT_EQ(runTask(app.services().orderService().flushPending(1)), 1);
    ASSERT_TRUE(waitFor([&] { return screen->model().pendingRows().isEmpty(); })) << "the sent sale is still listed";
    const QList<PendingOrder> history = screen->model().historyRows();
    ASSERT_FALSE(history.isEmpty());
    EXPECT_EQ(history.front().uuid, uuid);
    EXPECT_EQ(history.front().status, QStringLiteral("synced"));
}

TEST_F(BackofficeAgainstServer, CreateAProductAndSellIt) {
    QStringList messages;
    QObject::connect(&nav->toasts(), &ToastHost::shown, nav, [&messages](const QString& text) { messages << text; });
    office->start(showCreateProductDialog(salePage, *office), QStringLiteral("product"));
    type("name", QStringLiteral("Pain aux olives"));
    // Without a price the error is said and the price field takes the keyboard; nothing is sent.
    click("createButton");
    auto* error = find<QLabel>("productError");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(
        waitFor([&] { return error->isVisible() && error->window()->focusWidget() == find<QLineEdit>("price"); }));
    EXPECT_EQ(requests("create_product"), 0u);
    type("price", QStringLiteral("12,5"));
    type("barcode", QStringLiteral(" 6111245590012 "));
    click("createButton");
    ASSERT_TRUE(gone("productDialog"));
    EXPECT_TRUE(waitFor([&] { return messages.size() == 1; }));
    EXPECT_EQ(messages.value(0),
              S(QStringLiteral("fr"))
                  .t(QStringLiteral("product.created"), {{QStringLiteral("name"), QStringLiteral("Pain aux olives")}}))
        << "sold at the price typed: nothing more to say";
    ASSERT_EQ(requests("create_product"), 1u);
    const FakeJson values = odoo->requests("create_product")[0]["args"][1];
    EXPECT_EQ(values["name"], "Pain aux olives");
    EXPECT_EQ(values["price"], 12.5);
    EXPECT_EQ(values["barcode"], "6111245590012");
    EXPECT_FALSE(values.contains("tax_ids"));
    const Cart& cart = app.context().posController().state().cart();
    ASSERT_EQ(cart.lines.size(), 1u);
    EXPECT_EQ(cart.lines[0].product.name(), QStringLiteral("Pain aux olives"));
    ASSERT_TRUE(state().catalog()->byId(cart.lines[0].product.id())) << "the catalogue holds the new product";
    const int64_t olivesId = cart.lines[0].product.id();

    // A second one, priced without its tax of 10 %, in a category.
    office->start(showCreateProductDialog(salePage, *office), QStringLiteral("product"));
    type("name", QStringLiteral("Huile d'argan 25 cl"));
    type("price", QStringLiteral("10"));
    click("priceExcl");
    auto* tax = find<QComboBox>("tax");
    ASSERT_NE(tax, nullptr);
    tax->setCurrentIndex(tax->findData(QVariant::fromValue<qlonglong>(2)));
    ASSERT_GE(tax->currentIndex(), 0);
    auto* category = find<QComboBox>("category");
    ASSERT_GT(category->count(), 1);
    category->setCurrentIndex(1);
    const int64_t categoryId = category->currentData().toLongLong();
    click("createButton");
    ASSERT_TRUE(gone("productDialog"));
    ASSERT_EQ(requests("create_product"), 2u);

    // A third, its price typed with a tax of 10 % that the prices do not include: Odoo keeps 45,45 before the tax,
    // and the product sells at 50,00, which the cashier is told.
    ASSERT_TRUE(waitFor([&] { return messages.size() == 2; }));
    office->start(showCreateProductDialog(salePage, *office), QStringLiteral("product"));
    type("name", QStringLiteral("Miel de thym 500 g"));
    type("price", QStringLiteral("49,99"));
    tax = find<QComboBox>("tax");
    tax->setCurrentIndex(tax->findData(QVariant::fromValue<qlonglong>(2)));
    find<QCheckBox>("addToCart")->setChecked(false);
    click("createButton");
    ASSERT_TRUE(gone("productDialog"));
    ASSERT_TRUE(waitFor([&] { return messages.size() == 3; }));
    EXPECT_TRUE(messages[2].contains(QStringLiteral("50,00")) && messages[2].contains(QStringLiteral("49,99")))
        << messages[2].toStdString();
    EXPECT_EQ(nav->toasts().kind(), ToastKind::Warning);

    // Back from a synchronisation at their prices, with their taxes and category.
    runTask(app.controller().syncNow(true));
    const std::optional<Product> olives = state().catalog()->byId(olivesId);
    ASSERT_TRUE(olives);
    EXPECT_DOUBLE_EQ(olives->lstPrice(), 12.5);
    EXPECT_EQ(olives->taxIds(), state().boot()->config().defaultSaleTaxIds());
    const Product* argan = nullptr;
    for (const Product& product : state().catalog()->products()) {
        argan = product.name() == QStringLiteral("Huile d'argan 25 cl") ? &product : argan;
    }
    ASSERT_NE(argan, nullptr);
    EXPECT_DOUBLE_EQ(argan->lstPrice(), 10.0);
    EXPECT_EQ(argan->taxIds(), std::vector<int64_t>{2});
    EXPECT_EQ(argan->data()["pos_categ_ids"], Json::array({categoryId}));

    // Sold at those prices: the server's lines read 12,50 and 11,00 with the tax.
    const Cart sold = app.context().posController().state().cart();
    ASSERT_EQ(sold.lines.size(), 2u);
    const SaleOutcome outcome = checkout(sold, true);
    EXPECT_EQ(outcome.state, SaleState::confirmed);
    EXPECT_EQ(requests("submit_order"), 1u);
    ASSERT_TRUE(outcome.order.result);
    const Json& lines = (*outcome.order.result)["lines"];
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[0]["price_subtotal_incl"].get<double>(), 12.5, 0.001) << lines.dump();
    EXPECT_NEAR(lines[1]["price_subtotal"].get<double>(), 10.0, 0.001) << lines.dump();
    EXPECT_NEAR(lines[1]["price_subtotal_incl"].get<double>(), 11.0, 0.001) << lines.dump();
}

// Odoo answers a product after a change of phase closed its dialog and the sale screen that opened it was made
// again (its context gone): the product is still made and put in the cart, and nothing of the dialog or of that
// context is touched (a use after free under the address sanitizer).
TEST_F(BackofficeAgainstServer, AProductAnsweredAfterItsDialogAndItsScreenWentIsStillAddedToTheCart) {
    // Not made with make_shared: the context's memory goes with its last owner, whoever still watches it.
    std::shared_ptr<BackofficeContext> screenOffice(new BackofficeContext(app.context()));
    const std::weak_ptr<BackofficeContext> watched = screenOffice;
    // The sale screen keeps its context for as long as a flow it started runs, and no longer.
    spawn(
        [](std::shared_ptr<BackofficeContext> keep, QWidget* page) -> QCoro::Task<void> {
            co_await showCreateProductDialog(page, *keep);
        }(screenOffice, salePage),
        QStringLiteral("product"), app.services().logger());
    odoo->setFault({{"method", "create_product"}, {"kind", "delay"}, {"hold", true}, {"times", 1}});
    type("name", QStringLiteral("Pain aux olives"));
    type("price", QStringLiteral("12,5"));
    click("createButton");
    ASSERT_TRUE(waitFor([&] { return !odoo->held().empty(); }));
    nav->closeAll();
    ASSERT_TRUE(gone("productDialog"));
    screenOffice.reset();
    ASSERT_TRUE(waitFor([&] { return watched.expired(); })) << "the flow ended with its dialog";
    EXPECT_EQ(odoo->release("create_product"), 1);
    const PosController& sale = app.context().posController();
    ASSERT_TRUE(waitFor([&] { return sale.state().cart().lines.size() == 1; }));
    EXPECT_EQ(sale.state().cart().lines[0].product.name(), QStringLiteral("Pain aux olives"));
    EXPECT_EQ(requests("create_product"), 1u);
}

TEST_F(BackofficeAgainstServer, SaleOrderAndProformaOfTheCart) {
    PosController& sale = app.context().posController();
    int added = 0;
    for (const Product& product : state().catalog()->products()) {
        if (product.lstPrice() > 0 && product.data().value("to_weight", false) != true &&
            product.data().value("is_combo", false) != true && added < 2) {
            sale.addProduct(product, 2);
            ++added;
        }
    }
    ASSERT_EQ(sale.state().cart().lines.size(), 2u);

    // The pro-forma prints the cart and sends nothing.
    runTask(printProforma(salePage, *office));
    EXPECT_EQ(app.printerBackend.calls.size(), 1);
    EXPECT_TRUE(odoo->requestLog().empty());
    EXPECT_EQ(sale.state().cart().lines.size(), 2u);

    // A confirmed order for the customer, printed; the cart is emptied.
    sale.setPartner(state().partners().front());
    office->start(createSaleOrderFlow(salePage, *office), QStringLiteral("sale order"));
    click("modeConfirmed");
    click("createButton");
    ASSERT_TRUE(waitFor([&] { return app.printerBackend.calls.size() == 2; }));
    const FakeJson orders = odoo->requests("create_sale_order");
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0]["kwargs"]["confirm"], true);
    EXPECT_EQ(orders[0]["args"][1]["lines"].size(), 2u);
    EXPECT_TRUE(sale.state().cart().isEmpty());

    // A quotation: Odoo answers with its Sales order, which has no point-of-sale reference. The message names the
    // order as Odoo does, and the printed quotation gives the till's reference.
    QStringList told;
    QObject::connect(&nav->toasts(), &ToastHost::shown, &window, [&told](const QString& text) { told << text; });
    for (const Product& product : state().catalog()->products()) {
        if (sale.state().cart().lines.empty() && product.lstPrice() > 0 &&
            product.data().value("to_weight", false) != true && product.data().value("is_combo", false) != true) {
            sale.addProduct(product, 1);
        }
    }
    sale.setPartner(state().partners().front());
    office->start(createSaleOrderFlow(salePage, *office), QStringLiteral("quotation"));
    click("modeDraft");
    click("createButton");
    ASSERT_TRUE(waitFor([&] { return app.printerBackend.calls.size() == 3; }));
    ASSERT_EQ(odoo->requests("create_sale_order").size(), 2u);
    const QRegularExpression named(QStringLiteral("^Devis \\x{2068}S\\d{5}\\x{2069} créé dans Odoo$"));
    // Told once the messages before it were read.
    const auto toldNamed = [&] {
        QStringList all = told;
        all << nav->toasts().text() << nav->toasts().waiting();
        return std::any_of(all.begin(), all.end(), [&](const QString& text) { return named.match(text).hasMatch(); });
    };
    EXPECT_TRUE(waitFor(toldNamed)) << told.join(QLatin1Char('|')).toStdString();
    // The quotation printed under the till's reference of the sale order.
    EXPECT_TRUE(app.printerBackend.calls.back().jobName.contains(QRegularExpression(QStringLiteral("^BC-\\d{6}-\\d{6} "))))
        << app.printerBackend.calls.back().jobName.toStdString();
}

}  // namespace
}  // namespace corvel::test

namespace corvel::test {
namespace {

// A sale paid with a reward: a partial return gives back the lines' discounted value, and the rest of the sale
// returned afterwards brings the refunds to exactly what was paid, never more.
TEST_F(BackofficeAgainstServer, ReturnsAfterARewardNeverRefundMoreThanWasPaid) {
    const Json sale = sellWithRewards({1});
    const int64_t cfg = state().boot()->config().id();
    const int64_t orderId = sale["id"].get<int64_t>();
    const double paid = sale["amount_total"].get<double>();
    std::shared_ptr<CorvelApi> api = app.controller().moduleClient();
    ASSERT_NE(api, nullptr);
    const PaymentMethodInfo cash = ServerOrderActions::refundMethods(*state().boot()).front();

    Json order = runTask(api->getOrder(cfg, orderId));
    const PosBootstrap& boot = *state().boot();
    ReturnModel one(ReturnModel::returnableLines(order, boot), {cash}, ReturnModel::rewardLines(order, boot));
    const ReturnModel::Line first = one.lines().front();
    one.step(first.id, 1);
    EXPECT_LT(one.rewardShare(), 0) << "the returned unit carried part of the reward";
    const Json partial =
        runTask(api->refundOrder(cfg, orderId, std::nullopt, cash.id(), "Till 1", one.chosenLines(), QString()));
    EXPECT_NEAR(-partial["amount_total"].get<double>(), one.total(), 0.001) << "the dialog shows what is refunded";
    EXPECT_LT(-partial["amount_total"].get<double>(), first.unitIncl);

    order = runTask(api->getOrder(cfg, orderId));
    ReturnModel rest(ReturnModel::returnableLines(order, boot), {cash}, ReturnModel::rewardLines(order, boot));
    rest.returnAll();
    const Json last =
        runTask(api->refundOrder(cfg, orderId, std::nullopt, cash.id(), "Till 1", rest.chosenLines(), QString()));
    EXPECT_NEAR(-(partial["amount_total"].get<double>() + last["amount_total"].get<double>()), paid, 0.001)
        << "everything returned gives back exactly what was paid";

    // A whole refund asked without lines gives back exactly what was paid too (the refunds above took back the
    // points the first sale earned: two rewards are still in reach).
    const Json other = sellWithRewards({1, 1});
    const Json whole = runTask(
        api->refundOrder(cfg, other["id"].get<int64_t>(), std::nullopt, cash.id(), "Till 1", std::nullopt, QString()));
    EXPECT_NEAR(-whole["amount_total"].get<double>(), other["amount_total"].get<double>(), 0.001);
}

// A reward line over eco-taxed goods carries their taxes without the eco-tax (a group split first): a partial
// return gives back what was paid for what comes back, the share of the reward lines over those goods taken off.
TEST_F(BackofficeAgainstServer, AReturnOfEcoTaxedGoodsTakesBackTheRewardOverThem) {
    const PosBootstrap& boot = *state().boot();
    std::optional<Partner> customer;
    for (const Partner& partner : state().partners()) {
        if ((partner.id() * 37) % 400 >= 300) {
            customer = partner;
            break;
        }
    }
    ASSERT_TRUE(customer);
    // One product of each tax set, dear enough for the sales to earn more points than their rewards spend.
    std::map<std::vector<int64_t>, Product> byTaxes;
    for (const Product& product : state().catalog()->products()) {
        if (product.data().value("to_weight", false) != true && product.data().value("is_combo", false) != true &&
            product.lstPrice() > 30) {
            byTaxes.emplace(product.taxIds(), product);
        }
    }
    const std::vector<int64_t> eco{1, 4}, ecoGroup{6}, included{1}, excluded{2}, reduced{3};
    for (const auto& taxes : {eco, ecoGroup, included, excluded, reduced}) {
        ASSERT_TRUE(byTaxes.count(taxes)) << taxes.size();
    }
    struct Case {
        const char* what;
        std::vector<std::pair<std::vector<int64_t>, double>> lines;  // a product's taxes, quantity
        std::optional<int64_t> fiscalPosition;
        int64_t reward;
        std::vector<std::pair<size_t, double>> returned;  // line index, quantity
    };
    const std::vector<Case> cases = {
        {"eco-taxed goods beside plain goods, all of them back", {{eco, 1}, {excluded, 1}}, {}, 1, {{0, 1}}},
        {"eco-taxed goods sharing a reward with plain goods", {{eco, 2}, {included, 1}}, {}, 1, {{0, 1}}},
        {"a group with an eco-tax", {{ecoGroup, 2}, {excluded, 1}}, {}, 1, {{0, 2}}},
        {"a percent reward, part of a group", {{ecoGroup, 3}, {eco, 1}, {reduced, 2}}, {}, 2, {{0, 1}, {1, 1}}},
        {"mapped to a rate without tax", {{eco, 2}, {reduced, 1}, {excluded, 1}}, 1, 1, {{0, 2}}},
        {"mapped to the group's own rate", {{eco, 1}, {ecoGroup, 1}, {excluded, 2}}, 2, 1, {{1, 1}, {2, 1}}},
    };
    CartCalculator calculator(boot);
    calculator.setProgram(LoyaltyProgramDef::fromBootstrap(boot.raw()).front());
    const PaymentMethodInfo cash = ServerOrderActions::refundMethods(boot).front();
    const int64_t cfg = boot.config().id();
    std::shared_ptr<CorvelApi> api = app.controller().moduleClient();
    ASSERT_NE(api, nullptr);
    for (const Case& c : cases) {
        Cart cart(boot.config().pricelistId(), c.fiscalPosition);
        cart.partner = customer;
        cart.loyaltyPoints = 100000;
        cart.loyaltyProgramId = 1;
        for (const auto& [taxes, qty] : c.lines) {
            cart.add(byTaxes.at(taxes), false, qty);
        }
        cart.rewardRequests.push_back(LoyaltyRewardRequest{c.reward});
        const CartTotals totals = calculator.compute(cart);
        ASSERT_TRUE(totals.loyalty && !totals.loyalty->errorCode && !totals.rewardLines.empty()) << c.what;
        std::vector<PaymentLine> payments{PaymentLine(boot.paymentMethods()[0], totals.total)};
        const SaleOutcome sale = pay(cart, totals, std::move(payments));
        ASSERT_EQ(sale.state, SaleState::confirmed) << c.what;
        const int64_t orderId = (*sale.order.result)["id"].get<int64_t>();

        // What was paid for what comes back: the goods, less each reward line's part in proportion to the goods
        // it was shared over.
        std::map<size_t, double> back(c.returned.begin(), c.returned.end());
        double paidFor = 0;
        for (const auto& [index, qty] : back) {
            paidFor += totals.lines[index].totalIncluded * qty / cart.lines[index].qty;
        }
        bool wholeGroups = true;
        for (const ComputedRewardLine& reward : totals.rewardLines) {
            double over = 0, returned = 0;
            for (const int index : reward.reward.targetLines) {
                const size_t i = static_cast<size_t>(index);
                over += totals.lines[i].totalIncluded;
                const double qty = back.count(i) ? back[i] : 0.0;
                returned += totals.lines[i].totalIncluded * qty / cart.lines[i].qty;
                wholeGroups = wholeGroups && (qty == 0 || qty == cart.lines[i].qty);
            }
            paidFor += reward.totalIncluded * returned / over;
        }

        const Json order = runTask(api->getOrder(cfg, orderId));
        ReturnModel model(ReturnModel::returnableLines(order, boot), {cash}, ReturnModel::rewardLines(order, boot));
        for (const auto& [index, qty] : c.returned) {
            model.step(model.lines()[index].id, qty);
        }
        const Json refund =
            runTask(api->refundOrder(cfg, orderId, std::nullopt, cash.id(), "Till 1", model.chosenLines(), QString()));
        EXPECT_NEAR(-refund["amount_total"].get<double>(), model.total(), 0.001) << c.what;
        // Before the cash rounding. Goods taken back whole with every other line of their reward's share give back
        // that reward line as it was charged; a part of a share is priced again by the server, to a cent.
        EXPECT_NEAR(-refund["amount_total"].get<double>(), floatRound(paidFor, 0.01), wholeGroups ? 0.001 : 0.011)
            << c.what;
    }
}

// Stacked rewards that would take a sale below zero are capped the same way by the till and the server.
TEST_F(BackofficeAgainstServer, StackedRewardsStopAtZeroOnBothSides) {
    // A line of about 14.00 before taxes, under 20.00 with them: the second "10 off" takes only what the first
    // left.
    const Json sale = sellWithRewards({1, 1}, 1, 14);
    EXPECT_EQ(sale.value("amount_total", -1.0), 0.0);
}

// Sales with rewards, cash rounding and every tax set of the shop: the till's line amounts, total, amount paid
// and change are the server's to the cent.
TEST_F(BackofficeAgainstServer, TillAndServerAgreeToTheCentOnRewardSales) {
    const PosBootstrap& boot = *state().boot();
    std::optional<Partner> customer;
    for (const Partner& partner : state().partners()) {
        if ((partner.id() * 37) % 400 >= 300) {
            customer = partner;
            break;
        }
    }
    ASSERT_TRUE(customer);
    // Left out: products with several taxes of their own (a fixed tax adding to the base of a price-included one),
    // where the till keeps its own base rule on purpose.
    std::vector<Product> products;
    for (const Product& product : state().catalog()->products()) {
        if (product.data().value("to_weight", false) != true && product.data().value("is_combo", false) != true &&
            product.lstPrice() > 0 && product.taxIds().size() <= 1) {
            products.push_back(product);
        }
    }
    ASSERT_GE(products.size(), 9u);
    struct Case {
        std::vector<std::pair<size_t, double>> lines;  // product index, quantity
        std::vector<int64_t> rewards;
        double given;  // cash given; 0 pays the exact amount due in cash
    };
    const std::vector<Case> cases = {
        {{{0, 1}, {1, 3}, {3, 2}}, {1}, 200},  {{{4, 1}, {5, 2}, {6, 1}}, {2}, 0}, {{{7, 3}, {8, 1}}, {1}, 500},
        {{{0, 7}, {4, 3}, {7, 1}}, {2}, 1000}, {{{1, 1}, {2, 1}, {6, 5}}, {1}, 0}, {{{3, 2}, {5, 1}, {8, 2}}, {}, 0},
    };
    const PaymentMethodInfo cash = boot.paymentMethods()[0];
    ASSERT_TRUE(cash.isCash());
    CartCalculator calculator(boot);
    calculator.setProgram(LoyaltyProgramDef::fromBootstrap(boot.raw()).front());
    std::vector<Json> recorded;
    for (size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        Cart cart(boot.config().pricelistId());
        cart.partner = customer;
        cart.loyaltyPoints = static_cast<double>((customer->id() * 37) % 400) + 100000;
        cart.loyaltyProgramId = 1;
        for (const auto& [index, qty] : c.lines) {
            cart.add(products[index], false, qty);
        }
        for (const int64_t id : c.rewards) {
            cart.rewardRequests.push_back(LoyaltyRewardRequest{id});
        }
        const CartTotals totals = calculator.compute(cart);
        ASSERT_TRUE(totals.loyalty && !totals.loyalty->errorCode) << n;
        const double given = c.given > 0 ? c.given : totals.dueCash;
        const double change = floatRound(given - totals.dueCash, 0.01);
        std::vector<PaymentLine> payments{PaymentLine(cash, given)};
        const SaleOutcome sale = pay(cart, totals, std::move(payments), change);
        ASSERT_EQ(sale.state, SaleState::confirmed)
            << n << " " << (sale.error ? sale.error->details().toStdString() : "");
        const Json record = *sale.order.result;
        std::vector<double> till;
        for (const ComputedLine& line : totals.lines) {
            till.push_back(line.totalIncluded);
        }
        for (const ComputedRewardLine& line : totals.rewardLines) {
            till.push_back(line.totalIncluded);
        }
        ASSERT_EQ(record["lines"].size(), till.size()) << n;
        for (size_t k = 0; k < till.size(); ++k) {
            EXPECT_NEAR(record["lines"][k]["price_subtotal_incl"].get<double>(), till[k], 0.001)
                << "sale " << n << " line " << k;
        }
        EXPECT_NEAR(record["amount_total"].get<double>(), totals.total, 0.001) << n;
        EXPECT_NEAR(record["amount_tax"].get<double>(), totals.tax, 0.001) << n;
        EXPECT_NEAR(record.value("amount_return", 0.0), change, 0.001) << n;
        // The customer paid the amount due in cash: what was given less the change.
        EXPECT_NEAR(given - change, totals.dueCash, 0.001) << n;
        // The points the strip showed are the ones recorded.
        EXPECT_NEAR(record["loyalty"]["won"].get<double>(), totals.loyalty->earned, 0.001) << n;
        EXPECT_NEAR(record["loyalty"]["spent"].get<double>(), totals.loyalty->spent, 0.001) << n;
        recorded.push_back(record);
    }
    // Brought back whole (after all sales, as refunds take back the points won), each sale gives back exactly what
    // was paid.
    for (const Json& sale : recorded) {
        const Json refund = runTask(app.controller().moduleClient()->refundOrder(
            boot.config().id(), sale["id"].get<int64_t>(), std::nullopt, cash.id(), "Till 1", std::nullopt, QString()));
        EXPECT_NEAR(refund["amount_total"].get<double>(), -sale["amount_total"].get<double>(), 0.001) << sale.dump();
    }
}

}  // namespace
}  // namespace corvel::test

namespace corvel::test {
namespace {

// The text of a printed PDF, without spaces of any kind (amounts carry narrow no-break spaces).
QString pdfWords(const QByteArray& pdf) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/ticket.pdf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
        return {};
    }
    file.close();
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0) {
        return {};
    }
    QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

QString compact(QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// A sale of 0,05-rounded cash, returned with a cash refund: the whole sale gives back what was paid for it, a part
// gives back its value rounded like the sale was, and the parts never add up to more than was paid. The return
// dialog, the server's refund and its payment, and the printed refund ticket show the same figures.
TEST_F(BackofficeAgainstServer, CashRefundsAreRoundedLikeTheSaleAndNeverGiveBackMoreThanWasPaid) {
    runTask(app.settings().update(app.settings().state().copyWith({.defaultDocType = QStringLiteral("a4")})));
    const PosBootstrap& boot = *state().boot();
    const CurrencyInfo& currency = boot.currency();
    const PaymentMethodInfo cash = boot.paymentMethods()[0];
    ASSERT_TRUE(cash.isCash());
    ASSERT_TRUE(boot.config().cashRoundingEnabled());

    // A cart whose total is off the 0,05 step, paid 100 in cash (or the next 100 above).
    const auto roundedSale = [&](int offset) {
        Cart cart(boot.config().pricelistId());
        int added = 0;
        for (const Product& product : state().catalog()->products()) {
            if (product.data().value("to_weight", false) == true || product.data().value("is_combo", false) == true ||
                !(product.lstPrice() > 0) || product.taxIds().size() > 1 || added++ < offset) {
                continue;
            }
            cart.add(product, false, 3);
            if (cart.lines.size() == 2) {
                const CartTotals totals = CartCalculator(boot).compute(cart);
                if (totals.dueCash != totals.total) {
                    break;
                }
                cart.lines.pop_back();
            }
        }
        const CartTotals totals = CartCalculator(boot).compute(cart);
        EXPECT_NE(totals.dueCash, totals.total);
        const double given = std::ceil(totals.dueCash / 100) * 100;
        std::vector<PaymentLine> payments{PaymentLine(cash, given)};
        const SaleOutcome sale = pay(cart, totals, std::move(payments), floatRound(given - totals.dueCash, 0.01));
        EXPECT_EQ(sale.state, SaleState::confirmed);
        return sale.order.result.value_or(Json::object());
    };
    const int64_t cfg = boot.config().id();
    std::shared_ptr<CorvelApi> api = app.controller().moduleClient();
    ASSERT_NE(api, nullptr);
    const QString fr = QStringLiteral("fr");

    // The whole sale through the return dialog: the refund is what was paid, rounding shown.
    {
        const Json sale = roundedSale(0);
        const double total = sale["amount_total"].get<double>();
        const double paid = sale["amount_paid"].get<double>();
        ASSERT_NE(floatRound(total - paid, 0.01), 0.0) << sale.dump();
        Route* route = OrdersScreen::open(*nav, office);
        auto* screen = static_cast<OrdersScreen*>(route->content());
        ASSERT_TRUE(waitFor([&] { return !screen->loading(); }));
        screen->findChild<QTabWidget*>(QStringLiteral("ordersTabs"))->setCurrentIndex(2);
        type("orderSearch", QString::fromStdString(sale.value("pos_reference", "")));
        find<QLineEdit>("orderSearch")->returnPressed();
        ASSERT_TRUE(waitFor([&] { return !screen->loading() && screen->model().serverOrders().size() == 1; }));
        click("serverOrder");
        click("option_return");
        ASSERT_NE(find<QWidget>("returnDialog"), nullptr);
        click("returnAll");
        const S texts(fr);
        const auto shown = [&](double amount) { return Fmt::isolated(Fmt::money(amount, currency, fr)); };
        EXPECT_EQ(find<QLabel>("returnTotal")->text(),
                  texts.t(QStringLiteral("orders.return_total"), {{QStringLiteral("amount"), shown(paid)}}));
        EXPECT_EQ(find<QLabel>("returnRounding")->text(),
                  texts.t(QStringLiteral("orders.return_rounding"),
                          {{QStringLiteral("amount"), shown(floatRound(paid - total, 0.01))}}));
        const int before = app.printerBackend.calls.size();
        click("confirmButton");
        ASSERT_TRUE(waitFor([&] { return requests("refund_order") == 1 && app.printerBackend.calls.size() > before; }));
        // The server's refund: the next order it recorded.
        const Json refund = runTask(api->getOrder(cfg, sale["id"].get<int64_t>() + 1));
        ASSERT_EQ(refund.value("refunded_order_id", Json()), sale["id"]) << refund.dump();
        EXPECT_NEAR(refund["amount_total"].get<double>(), -total, 0.001);
        EXPECT_NEAR(refund["amount_paid"].get<double>(), -paid, 0.001) << "the customer gets back what was paid";
        ASSERT_EQ(refund["payments"].size(), 1u);
        EXPECT_NEAR(refund["payments"][0]["amount"].get<double>(), -paid, 0.001);
        // The ticket, in the refund's signs: the total, the rounding that brings it to the refund, and the cash
        // paid back.
        const QString ticket = pdfWords(app.printerBackend.calls.back().bytes);
        EXPECT_TRUE(ticket.contains(compact(Fmt::money(-total, currency, fr)))) << ticket.toStdString();
        EXPECT_TRUE(ticket.contains(compact(texts.t(QStringLiteral("pos.rounding")) +
                                            Fmt::money(floatRound(total - paid, 0.01), currency, fr))))
            << ticket.toStdString();
        EXPECT_TRUE(ticket.contains(compact(Fmt::money(-paid, currency, fr)))) << ticket.toStdString();
        nav->closeAll();
    }

    // Part, then the rest: each part rounded like the sale, the two never more than what was paid.
    {
        const Json sale = roundedSale(2);
        const int64_t orderId = sale["id"].get<int64_t>();
        const double paid = sale["amount_paid"].get<double>();
        const auto refunding = [&](const Json& order) {
            return ReturnModel(ReturnModel::returnableLines(order, boot), {cash}, ReturnModel::rewardLines(order, boot),
                               0.01, ReturnModel::Refunding::of(order, boot));
        };
        Json order = runTask(api->getOrder(cfg, orderId));
        ReturnModel one = refunding(order);
        one.step(one.lines().front().id, 1);
        const Json first =
            runTask(api->refundOrder(cfg, orderId, std::nullopt, cash.id(), "Till 1", one.chosenLines(), QString()));
        EXPECT_NEAR(-first["amount_paid"].get<double>(), one.total(), 0.001) << "the dialog shows what is refunded";
        EXPECT_NEAR(floatRound(one.total(), 0.05), one.total(), 0.001) << "coins exist for it";
        EXPECT_NEAR(-first["amount_total"].get<double>(), one.value(), 0.001);

        order = runTask(api->getOrder(cfg, orderId));
        ReturnModel rest = refunding(order);
        rest.returnAll();
        const Json last =
            runTask(api->refundOrder(cfg, orderId, std::nullopt, cash.id(), "Till 1", rest.chosenLines(), QString()));
        EXPECT_NEAR(-last["amount_paid"].get<double>(), rest.total(), 0.001);
        EXPECT_NEAR(-(first["amount_paid"].get<double>() + last["amount_paid"].get<double>()), paid, 0.001)
            << "everything returned gives back exactly what was paid";
    }
}

// Returns in parts then the rest, over rewards, a fiscal position that takes the tax out of the price, cash and
// transfer: each refund pays back its own total (a cash refund differs from it only by a cash rounding), the
// return dialog promises what the server refunds and values it as the server does, and the session report's net
// and its cash roundings are its payments.
TEST_F(BackofficeAgainstServer, EveryRefundPaysItsOwnTotalAndTheReportBalances) {
    const PosBootstrap& boot = *state().boot();
    std::optional<Partner> customer;
    for (const Partner& partner : state().partners()) {
        if ((partner.id() * 37) % 400 >= 300) {
            customer = partner;
            break;
        }
    }
    ASSERT_TRUE(customer);
    std::map<std::vector<int64_t>, std::vector<Product>> byTaxes;
    for (const Product& product : state().catalog()->products()) {
        if (product.data().value("to_weight", false) != true && product.data().value("is_combo", false) != true &&
            product.lstPrice() > 30) {
            byTaxes[product.taxIds()].push_back(product);
        }
    }
    const std::vector<int64_t> eco{1, 4}, included{1}, excluded{2}, reduced{3};
    for (const auto& taxes : {eco, included, excluded, reduced}) {
        ASSERT_GE(byTaxes[taxes].size(), 2u) << taxes.size();
    }
    const std::optional<int64_t> none, professional = 2;
    const std::optional<int64_t> tenOff = 1, fivePercent = 2;
    using Returns = std::vector<std::vector<std::pair<size_t, double>>>;  // each part: line index, quantity
    struct Case {
        const char* what;
        std::vector<std::pair<std::vector<int64_t>, double>> lines;  // a product's taxes, quantity
        std::optional<int64_t> fiscalPosition;
        std::optional<int64_t> reward;
        size_t saleMethod;                                // index in the point of sale's methods: 0 cash, 1 transfer
        size_t refundMethod;                              // the same, for every refund of the sale
        Returns parts;                                    // then the rest
        std::optional<size_t> restMethod = std::nullopt;  // the rest's, when not the parts' method
    };
    const std::vector<Case> cases = {
        {"10 off, transfer, one item then the rest",
         {{included, 2}, {excluded, 1}, {reduced, 3}},
         none,
         tenOff,
         1,
         1,
         {{{0, 1}}}},
        {"5 % off under the tax-excluded position, one of two",
         {{included, 2}, {included, 1}},
         professional,
         fivePercent,
         1,
         1,
         {{{0, 1}}}},
        {"10 off in cash, three parts",
         {{included, 3}, {reduced, 2}, {excluded, 1}},
         none,
         tenOff,
         0,
         0,
         {{{0, 1}}, {{0, 1}, {1, 1}}}},
        {"5 % off in cash under the position, one by one",
         {{included, 1}, {eco, 2}, {excluded, 1}},
         professional,
         fivePercent,
         0,
         0,
         {{{1, 1}}, {{0, 1}}, {{1, 1}}}},
        {"no reward, transfer, lines back one at a time",
         {{excluded, 3}, {reduced, 1}},
         professional,
         none,
         1,
         1,
         {{{0, 1}}, {{1, 1}}, {{0, 1}}}},
        {"10 off, transfer, the rest at once", {{eco, 1}, {included, 1}}, none, tenOff, 1, 1, {}},
        // A sale whose cash rounding a transfer does not give back: the rest is its own total.
        {"10 off in cash, one item then the rest by transfer",
         {{included, 1}, {reduced, 2}, {excluded, 1}},
         none,
         tenOff,
         0,
         1,
         {{{1, 1}}}},
        {"in cash, one item in cash, the rest by transfer", {{eco, 1}, {excluded, 2}}, none, none, 0, 0, {{{1, 1}}}, 1},
        {"5 % off in cash under the position, all at once by transfer",
         {{reduced, 2}, {included, 1}},
         professional,
         fivePercent,
         0,
         1,
         {}},
    };
    CartCalculator calculator(boot);
    calculator.setProgram(LoyaltyProgramDef::fromBootstrap(boot.raw()).front());
    const std::vector<PaymentMethodInfo> methods = boot.paymentMethods();
    ASSERT_TRUE(methods[0].isCash());
    ASSERT_FALSE(methods[1].isCash());
    const int64_t cfg = boot.config().id();
    std::shared_ptr<CorvelApi> api = app.controller().moduleClient();
    ASSERT_NE(api, nullptr);
    double roundings = 0;  // what cash rounding took or gave, over the session
    std::set<std::string> rewardNames;
    for (const Case& c : cases) {
        Cart cart(boot.config().pricelistId(), c.fiscalPosition);
        cart.partner = customer;
        cart.loyaltyPoints = 100000;
        cart.loyaltyProgramId = 1;
        std::map<std::vector<int64_t>, size_t> used;
        for (const auto& [taxes, qty] : c.lines) {
            cart.add(byTaxes[taxes][used[taxes]++ % byTaxes[taxes].size()], false, qty);
        }
        if (c.reward) {
            cart.rewardRequests.push_back(LoyaltyRewardRequest{*c.reward});
        }
        const CartTotals totals = calculator.compute(cart);
        ASSERT_TRUE(totals.loyalty && !totals.loyalty->errorCode) << c.what;
        const PaymentMethodInfo& paidWith = methods[c.saleMethod];
        const double due = paidWith.isCash() ? totals.dueCash : totals.total;
        std::vector<PaymentLine> payments{PaymentLine(paidWith, due)};
        const SaleOutcome sale = pay(cart, totals, std::move(payments));
        ASSERT_EQ(sale.state, SaleState::confirmed) << c.what;
        const Json record = *sale.order.result;
        const int64_t orderId = record["id"].get<int64_t>();
        if (paidWith.isCash() &&
            (c.refundMethod != c.saleMethod || c.restMethod.value_or(c.saleMethod) != c.saleMethod)) {
            ASSERT_NE(totals.dueCash, totals.total) << c.what << ": a sale with a cash rounding";
        }
        roundings += record["amount_paid"].get<double>() - record["amount_total"].get<double>();
        for (const Json& line : record["lines"]) {
            if (line.value("is_reward_line", false) == true) {
                rewardNames.insert(line["name"].get<std::string>());
            }
        }

        double back = 0;
        bool sameMethod = true;
        bool rounded = false;  // a refund in a method that is rounded
        for (size_t part = 0; part <= c.parts.size(); ++part) {
            const std::string step = std::string(c.what) + ", refund " + std::to_string(part + 1);
            const Json order = runTask(api->getOrder(cfg, orderId));
            // The dialog's model, built as the orders screen builds it.
            ReturnModel model(ReturnModel::returnableLines(order, boot), ServerOrderActions::refundMethods(boot),
                              ReturnModel::rewardLines(order, boot), boot.currency().rounding,
                              ReturnModel::Refunding::of(order, boot));
            if (part < c.parts.size()) {
                for (const auto& [index, qty] : c.parts[part]) {
                    const int64_t lineId = record["lines"][index]["id"].get<int64_t>();
                    model.step(lineId, qty);
                }
            } else {
                model.returnAll();
            }
            const bool rest = part == c.parts.size();
            const PaymentMethodInfo& refundWith =
                methods[rest ? c.restMethod.value_or(c.refundMethod) : c.refundMethod];
            sameMethod = sameMethod && refundWith.id() == paidWith.id();
            rounded = rounded || refundWith.isCash();
            for (size_t m = 0; m < model.methods().size(); ++m) {
                if (model.methods()[m].id() == refundWith.id()) {
                    model.chooseMethod(m);
                }
            }
            ASSERT_EQ(model.method()->id(), refundWith.id()) << step;
            const Json refund = runTask(api->refundOrder(cfg, orderId, std::nullopt, refundWith.id(), "Till 1",
                                                         model.chosenLines(), QString()));
            const double total = -refund["amount_total"].get<double>();
            const double paid = -refund["amount_paid"].get<double>();
            EXPECT_NEAR(paid, model.total(), 0.001) << step << ": the dialog promises what the server refunds";
            EXPECT_NEAR(total, model.value(), 0.001) << step << ": the dialog's value is the refund's total";
            double lines = 0;
            for (const Json& line : refund["lines"]) {
                lines -= line["price_subtotal_incl"].get<double>();
            }
            EXPECT_NEAR(lines, total, 0.001) << step << ": the refund's lines, its reward's share too, make its total";
            if (refundWith.isCash()) {
                EXPECT_LT(std::fabs(paid - total), 0.05) << step << ": only a cash rounding";
                EXPECT_NEAR(floatRound(paid, 0.05), paid, 0.001) << step << ": coins exist for it";
            } else {
                EXPECT_NEAR(paid, total, 0.001) << step << ": a refund pays back its own total";
            }
            roundings += total - paid;  // the refund's amount_paid less its amount_total
            back += paid;
        }
        if (sameMethod) {
            EXPECT_NEAR(back, record["amount_paid"].get<double>(), 0.001) << c.what << ": all of it, in the end";
        } else if (!rounded) {
            // Given back the value it took: the sale's cash rounding stays in the session's roundings.
            EXPECT_NEAR(back, record["amount_total"].get<double>(), 0.001) << c.what << ": its value, in the end";
        }
        const Json after = runTask(api->getOrder(cfg, orderId));
        EXPECT_FALSE(after.value("refundable", true)) << c.what;
    }

    // The session's report: every sale came back whole, and its net and its cash roundings are its payments.
    const Json report = runTask(api->sessionReport(cfg, state().session()->id(), true));
    double payments = 0;
    for (const Json& p : report["payments"]) {
        payments += p["amount"].get<double>();
    }
    EXPECT_NEAR(report["net_total"].get<double>(), 0.0, 0.001) << "every sale came back whole";
    EXPECT_NEAR(report["rounding_total"].get<double>(), floatRound(roundings, 0.01), 0.001) << report.dump();
    EXPECT_NEAR(report["net_total"].get<double>() + report["rounding_total"].get<double>(), payments, 0.001)
        << report.dump();
    for (const char* table : {"products_sold", "products_returned"}) {
        ASSERT_TRUE(report.contains(table)) << table;
        for (const Json& row : report[table]) {
            EXPECT_FALSE(rewardNames.count(row["name"].get<std::string>())) << table << ": a reward is no article";
        }
    }
}

// A sale of 574,91 after a 10 DH reward, paid by transfer: one item back (162,58), then everything left (412,33);
// and a sale of 30,02 paid 30,00 in cash: one item back by transfer, then the rest by transfer, its own total. The
// return dialog, the printed refund ticket and the server's refund say the same, the transfer refunds print no
// rounding, and the X and Z reports' net and cash rounding make their payments.
TEST_F(BackofficeAgainstServer, TheRestOfAReturnAddsUpOnEveryPaper) {
    runTask(app.settings().update(app.settings().state().copyWith({.defaultDocType = QStringLiteral("a4")})));
    const PosBootstrap& boot = *state().boot();
    DocumentService documents = documentServiceOf(app.context());
    const CurrencyInfo& currency = boot.currency();
    const QString fr = QStringLiteral("fr");
    const S texts(fr);
    const std::vector<PaymentMethodInfo> methods = boot.paymentMethods();
    const PaymentMethodInfo& cash = methods[0];
    const PaymentMethodInfo& transfer = methods[1];
    ASSERT_TRUE(cash.isCash());
    ASSERT_FALSE(transfer.isCash());
    ASSERT_TRUE(boot.config().cashRoundingEnabled());
    const int64_t cfg = boot.config().id();
    std::shared_ptr<CorvelApi> api = app.controller().moduleClient();
    ASSERT_NE(api, nullptr);
    std::vector<Product> included;  // the price holds its 20 % tax
    for (const Product& product : state().catalog()->products()) {
        if (product.data().value("to_weight", false) != true && product.data().value("is_combo", false) != true &&
            product.taxIds() == std::vector<int64_t>{1}) {
            included.push_back(product);
        }
    }
    ASSERT_GE(included.size(), 2u);
    CartCalculator calculator(boot);
    calculator.setProgram(LoyaltyProgramDef::fromBootstrap(boot.raw()).front());
    // A sale of the prices given, with a reward or none, paid by transfer or in cash (the amount due in cash).
    const auto sell = [&](std::vector<double> prices, std::optional<int64_t> reward, const PaymentMethodInfo& with) {
        Cart cart(boot.config().pricelistId());
        for (const Partner& partner : state().partners()) {
            if ((partner.id() * 37) % 400 >= 300) {
                cart.partner = partner;
                break;
            }
        }
        cart.loyaltyPoints = 100000;
        cart.loyaltyProgramId = 1;
        for (size_t i = 0; i < prices.size(); ++i) {
            cart.add(included[i], false, 1).manualPrice = prices[i];
        }
        if (reward) {
            cart.rewardRequests.push_back(LoyaltyRewardRequest{*reward});
        }
        const CartTotals totals = calculator.compute(cart);
        EXPECT_TRUE(totals.loyalty && !totals.loyalty->errorCode);
        std::vector<PaymentLine> payments{PaymentLine(with, with.isCash() ? totals.dueCash : totals.total)};
        const SaleOutcome sale = pay(cart, totals, std::move(payments));
        EXPECT_EQ(sale.state, SaleState::confirmed);
        return sale.order.result.value_or(Json::object());
    };
    const auto shown = [&](double amount) { return Fmt::isolated(Fmt::money(amount, currency, fr)); };
    // Returns through the orders screen's dialog by transfer: one unit of the sale's first line, or everything left.
    // The dialog's amount, the printed ticket and the server's refund are the amount expected.
    int refunds = 0;
    const auto giveBack = [&](const Json& sale, bool everything, double expected, const std::string& step) {
        Route* route = OrdersScreen::open(*nav, office);
        auto* screen = static_cast<OrdersScreen*>(route->content());
        ASSERT_TRUE(waitFor([&] { return !screen->loading(); })) << step;
        screen->findChild<QTabWidget*>(QStringLiteral("ordersTabs"))->setCurrentIndex(2);
        type("orderSearch", QString::fromStdString(sale.value("pos_reference", "")));
        find<QLineEdit>("orderSearch")->returnPressed();
        ASSERT_TRUE(waitFor([&] { return !screen->loading() && screen->model().serverOrders().size() == 1; })) << step;
        click("serverOrder");
        click("option_return");
        QWidget* dialog = find<QWidget>("returnDialog");
        ASSERT_NE(dialog, nullptr) << step;
        if (everything) {
            click("returnAll");
        } else {
            const QString row = QStringLiteral("returnLine_%1").arg(sale["lines"][0]["id"].get<int64_t>());
            auto* plus = dialog->findChild<QWidget*>(row)->findChild<QPushButton*>(QStringLiteral("plus"));
            ASSERT_NE(plus, nullptr) << step;
            plus->click();
        }
        auto* method = find<QComboBox>("refundMethod");
        ASSERT_NE(method, nullptr) << step;
        method->setCurrentIndex(method->findText(transfer.name()));
        EXPECT_EQ(find<QLabel>("returnTotal")->text(),
                  texts.t(QStringLiteral("orders.return_total"), {{QStringLiteral("amount"), shown(expected)}}))
            << step;
        auto* rounding = dialog->findChild<QLabel*>(QStringLiteral("returnRounding"));
        ASSERT_NE(rounding, nullptr) << step;
        EXPECT_FALSE(rounding->isVisible()) << step << ": a transfer is not rounded";
        const int before = app.printerBackend.calls.size();
        click("confirmButton");
        ++refunds;
        ASSERT_TRUE(waitFor([&] {
            return requests("refund_order") == static_cast<size_t>(refunds) && app.printerBackend.calls.size() > before;
        })) << step;
        const Json refund = runTask(api->getOrder(cfg, sale["id"].get<int64_t>() + (everything ? 2 : 1)));
        ASSERT_EQ(refund.value("refunded_order_id", Json()), sale["id"]) << refund.dump();
        EXPECT_NEAR(refund["amount_total"].get<double>(), -expected, 0.001) << step;
        EXPECT_NEAR(refund["amount_paid"].get<double>(), -expected, 0.001) << step;
        // The printed page and the roll ticket of the refund: the total, paid back by transfer, with no rounding and
        // no other amount due.
        const PrintTemplate roll = runTask(documents.templateFor(cfg, QStringLiteral("thermal")));
        const QByteArray rollTicket = runTask(documents.render(ReceiptData::fromServer(refund), roll, boot, fr,
                                                               app.settings().state().showTaxes(), texts.translator()));
        for (const QString& ticket : {pdfWords(app.printerBackend.calls.back().bytes), pdfWords(rollTicket)}) {
            EXPECT_TRUE(
                ticket.contains(compact(texts.t(QStringLiteral("doc.total")) + Fmt::money(-expected, currency, fr))))
                << step << ": " << ticket.toStdString();
            EXPECT_TRUE(ticket.contains(compact(transfer.name() + Fmt::money(-expected, currency, fr))))
                << step << ": " << ticket.toStdString();
            EXPECT_FALSE(ticket.contains(compact(texts.t(QStringLiteral("pos.rounding")))))
                << step << ": " << ticket.toStdString();
            EXPECT_FALSE(ticket.contains(compact(texts.t(QStringLiteral("pay.due")))))
                << step << ": " << ticket.toStdString();
        }
        nav->closeAll();
    };

    const Json rewarded = sell({165.41, 419.50}, 1, transfer);
    ASSERT_NEAR(rewarded["amount_total"].get<double>(), 574.91, 0.001) << rewarded.dump();
    giveBack(rewarded, false, 162.58, "one item of the rewarded sale");
    giveBack(rewarded, true, 412.33, "the rest of the rewarded sale");

    const Json rounded = sell({10.02, 20.00}, std::nullopt, cash);
    ASSERT_NEAR(rounded["amount_total"].get<double>(), 30.02, 0.001) << rounded.dump();
    ASSERT_NEAR(rounded["amount_paid"].get<double>(), 30.00, 0.001) << rounded.dump();
    giveBack(rounded, false, 10.02, "one item of the sale rounded in cash");
    giveBack(rounded, true, 20.00, "the rest of the sale rounded in cash");
    // A sale that stays: 12,49 paid 12,50 in cash.
    const Json kept = sell({12.49}, std::nullopt, cash);
    ASSERT_NEAR(kept["amount_paid"].get<double>(), 12.50, 0.001) << kept.dump();

    // The X report, then the Z report of the closed session: net 12,49, the two cash roundings -0,02 and +0,01,
    // and the payments 12,48.
    const auto reportSays = [&](const QString& report, const std::string& which) {
        EXPECT_TRUE(
            report.contains(compact(texts.t(QStringLiteral("report.net_total")) + Fmt::money(12.49, currency, fr))))
            << which << report.toStdString();
        EXPECT_TRUE(report.contains(
            compact(texts.t(QStringLiteral("report.rounding_total")) + Fmt::money(-0.01, currency, fr))))
            << which << report.toStdString();
        EXPECT_TRUE(report.contains(
            compact(texts.t(QStringLiteral("report.payments_total")) + Fmt::money(12.48, currency, fr))))
            << which << report.toStdString();
    };
    // As the preview shows it and the printer gets it.
    const auto report = [&](bool details, std::optional<int64_t> sessionId) {
        const Json data = runTask(app.controller().sessionReport(details, sessionId));
        return pdfWords(runTask(
            documents.renderSessionReport(data, boot, fr, app.settings().state().showTaxes(), texts.translator())));
    };
    const QString x = report(true, std::nullopt);
    EXPECT_TRUE(x.contains(compact(texts.t(QStringLiteral("report.title_x"))))) << x.toStdString();
    reportSays(x, "X: ");

    const int64_t sessionId = state().session()->id();
    const Json closing = runTask(app.controller().closingData());
    const ServerAct closed =
        runTask(app.controller().closeSession(closing["default_cash_details"]["amount"].get<double>(), QString(), {}));
    ASSERT_EQ(closed.state, ServerAct::State::done);
    const QString z = report(false, sessionId);
    EXPECT_TRUE(z.contains(compact(texts.t(QStringLiteral("report.title_z"))))) << z.toStdString();
    reportSays(z, "Z: ");
}

// ---- refunds and closes whose answer is lost: told as done, or "maybe" and settled by asking the server ---------

class MaybeDone : public BackofficeAgainstServer {
protected:
    void SetUp() override {
        BackofficeAgainstServer::SetUp();
        watchToasts();
    }
    void watchToasts() {
        QObject::connect(&nav->toasts(), &ToastHost::shown, nav, [this](const QString& text) { told << text; });
    }
    bool toldThat(const QString& text) {
        return waitFor([&] { return told.contains(text); });
    }
    QString fr(const char* key, const TextParams& params = {}) { return S(QStringLiteral("fr")).t(key, params); }
    // The till killed and started again on the same data: a new application context, connected and signed in, and
    // the screens made anew.
    void restartTill() {
        nav->closeAll();
        ASSERT_TRUE(waitFor([&] { return office->runningTasks() == 0; }));
        office.reset();
        app.restart();
        connectToFakeServer(app, *odoo);
        const EmployeeInfo manager = app.controller().state().boot()->employees().front();
        ASSERT_FALSE(runTask(app.controller().employeeLogin(manager, QStringLiteral("1234"))));
        office = std::make_shared<BackofficeContext>(app.context());
        salePage = new QWidget();
        nav->show(new Route(Route::Kind::Page, salePage));
        told.clear();
    }
    OrdersScreen* openOrders() {
        Route* route = OrdersScreen::open(*nav, office);
        // The page may close itself as it loads (a modification settled meanwhile reopens its sale in the cart).
        const QPointer<OrdersScreen> screen = static_cast<OrdersScreen*>(route->content());
        EXPECT_TRUE(waitFor([&] { return !screen || !screen->loading(); }));
        return screen.data();
    }
    // Takes one unit of the order's first line back through the return dialog.
    void returnOne(OrdersScreen* screen, const Json& order) {
        office->start(screen->_returnItems(order), QStringLiteral("return"));
        QWidget* dialog = find<QWidget>("returnDialog");
        ASSERT_NE(dialog, nullptr) << nav->toasts().text().toStdString();
        dialog->findChild<QPushButton*>(QStringLiteral("plus"))->click();
        click("confirmButton");
    }
    double refundedQty(int64_t orderId) {
        const FakeJson order = odoo->executeKw("get_order", FakeJson::array({1, orderId}))["result"];
        return order["lines"][0]["refunded_qty"].get<double>();
    }
    Json fullOrder(const Json& sale) {
        return runTask(app.controller().moduleClient()->getOrder(1, sale["id"].get<int64_t>()));
    }

    QStringList told;
};

// The server refunded, then the connection was cut before its answer: the refund is asked about by its uuid, told
// as done, and its receipt prints; nothing is refunded twice.
TEST_F(MaybeDone, ARefundWhoseAnswerWasCutIsToldAsDone) {
    const Json sale = sell(1);
    OrdersScreen* screen = openOrders();
    odoo->setFault({{"method", "refund_order"}, {"kind", "close_after"}});
    returnOne(screen, fullOrder(sale));
    ASSERT_TRUE(waitFor([&] { return printed(QString()) >= 1; })) << told.join(QLatin1Char('|')).toStdString();
    const FakeJson refund = odoo->executeKw(
        "get_order_status", FakeJson::array({1, odoo->requests("refund_order")[0]["kwargs"]["uuid"]}))["result"];
    ASSERT_EQ(refund["exists"], true);
    EXPECT_TRUE(toldThat(fr("orders.return_done", {{QStringLiteral("name"), QString::fromStdString(refund["name"])}})))
        << told.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(refundedQty(sale["id"].get<int64_t>()), 1.0);
    EXPECT_EQ(requests("refund_order"), 1u);
}

// Cut before the server acted: "maybe", and a second return of the sale is refused while in doubt. The till is killed
// and started again; once the call cannot be running on the server any more, opening the orders asks about it and
// tells that nothing was refunded; the return then goes through once.
TEST_F(MaybeDone, ARefundCutBeforeTheServerActedIsMaybeThenNotDoneAfterARestart) {
    const Json sale = sell(1);
    const int64_t orderId = sale["id"].get<int64_t>();
    const QString name = QString::fromStdString(sale["name"].get<std::string>());
    OrdersScreen* screen = openOrders();
    odoo->setFault({{"method", "refund_order"}, {"kind", "close"}});
    returnOne(screen, fullOrder(sale));
    ASSERT_TRUE(toldThat(fr("orders.refund_maybe", {{QStringLiteral("order"), Fmt::isolated(name)}})))
        << told.join(QLatin1Char('|')).toStdString();
    odoo->clearFaults();
    EXPECT_EQ(printed(QString()), 0) << "no receipt for a refund in doubt";

    returnOne(screen, fullOrder(sale));
    ASSERT_TRUE(toldThat(fr("orders.refund_in_doubt", {{QStringLiteral("order"), Fmt::isolated(name)}})))
        << told.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(requests("refund_order"), 1u) << "no second refund while the first is in doubt";

    restartTill();
    app.clock.advanceMs(RefundService::kMayRunMs);
    app.controller().touch();
    screen = openOrders();
    ASSERT_TRUE(toldThat(fr("orders.refund_not_done", {{QStringLiteral("order"), Fmt::isolated(name)}})))
        << told.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(refundedQty(orderId), 0.0);

    returnOne(screen, fullOrder(sale));
    ASSERT_TRUE(waitFor([&] { return refundedQty(orderId) == 1.0 && printed(QString()) >= 1; }));
    EXPECT_EQ(requests("refund_order"), 2u);
}

// A modification whose refund answers with an amount no shop has: the server holds the refund, so the sale is
// reopened in the cart and the modification told as done.
TEST_F(MaybeDone, AModificationAnsweredOutOfBoundsIsDoneAndReopensTheSale) {
    const Json sale = sell(2);
    OrdersScreen* screen = openOrders();
    odoo->setFault({{"method", "refund_order"}, {"kind", "patch"}, {"result", {{"amount_total", 1e308}}}});
    office->start(screen->_modifyRecorded(fullOrder(sale)), QStringLiteral("modify"));
    click("option_0");
    ASSERT_TRUE(waitFor([&] { return nav->depth() == 1; })) << told.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(app.context().posController().state().cart().lines.size(), 2u);
    EXPECT_TRUE(waitFor([&] {
        return std::any_of(told.begin(), told.end(), [&](const QString& text) {
            return text.startsWith(fr("orders.modify_done", {{QStringLiteral("name"), QStringLiteral("@")}})
                                       .section(QLatin1Char('@'), 0, 0));
        });
    })) << told.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(refundedQty(sale["id"].get<int64_t>()), 3.0);
}

// A modification made on the server whose answer and the question about it were both cut: "maybe", and the sale is
// not reopened (it could be sold twice). Killed and started again, the till asks when the orders open: the refund
// is there, so the sale is reopened in the cart then, once.
TEST_F(MaybeDone, AModificationInDoubtReopensItsSaleOnceSettledAfterARestart) {
    const Json sale = sell(2);
    const QString name = QString::fromStdString(sale["name"].get<std::string>());
    OrdersScreen* screen = openOrders();
    odoo->setFault({{"method", "refund_order"}, {"kind", "close_after"}});
    odoo->setFault({{"method", "get_order_status"}, {"kind", "close"}});
    office->start(screen->_modifyRecorded(fullOrder(sale)), QStringLiteral("modify"));
    click("option_0");
    ASSERT_TRUE(toldThat(fr("orders.refund_maybe", {{QStringLiteral("order"), Fmt::isolated(name)}})))
        << told.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(app.context().posController().state().cart().lines.empty()) << "not reopened while in doubt";
    odoo->clearFaults();

    restartTill();
    EXPECT_TRUE(app.context().posController().state().cart().lines.empty());
    openOrders();
    ASSERT_TRUE(waitFor([&] { return nav->depth() == 1; })) << told.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(app.context().posController().state().cart().lines.size(), 2u);
    EXPECT_EQ(refundedQty(sale["id"].get<int64_t>()), 3.0);
    EXPECT_EQ(requests("refund_order"), 1u) << "settled by asking, never by refunding again";
    // Settled once: opening the orders again reopens nothing more.
    const size_t held = app.context().posController().state().held().size();
    openOrders();
    EXPECT_EQ(app.context().posController().state().held().size(), held);
}

// The server closed the session, then the connection was cut before its answer: the session's state says it is
// closed, so the close is told as done and the Z report prints.
// The server records the cash move, and its answer and the first question about it are cut: "maybe", the move kept
// as typed, and Confirm asks the server instead of sending. Asked, the server holds it: told as done, held once.
TEST_F(MaybeDone, ACashMoveWhoseAnswerWasLostIsAskedAboutNotSentAgain) {
    odoo->setFault({{"method", "cash_in_out"}, {"kind", "close_after"}});
    odoo->setFault({{"method", "cash_move_status"}, {"kind", "close"}, {"nth", 1}});
    office->start(showCashMoveDialog(salePage, *office), QStringLiteral("cash"));
    click("directionOut");
    type("amount", QStringLiteral("20"));
    type("reason", QStringLiteral("Timbres"));
    click("confirmButton");
    ASSERT_TRUE(waitFor([&] { return find<ErrorBanner>("cashError")->text() == fr("cash.maybe"); }));
    EXPECT_EQ(find<QPushButton>("confirmButton")->text(), fr("cash.check"));
    EXPECT_FALSE(find<QLineEdit>("amount")->isEnabled()) << "the move in doubt is kept as sent";
    odoo->clearFaults();

    click("confirmButton");
    ASSERT_TRUE(gone("cashMoveDialog"));
    EXPECT_TRUE(toldThat(fr("cash.earlier_done")));
    EXPECT_EQ(requests("cash_in_out"), 1u) << "asked about, not sent again";
    const FakeJson moves = odoo->control({{"action", "state"}})["state"]["cash_moves"];
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0]["amount"], -20.0);
    EXPECT_EQ(moves[0]["uuid"], odoo->requests("cash_in_out")[0]["kwargs"]["uuid"]);
}

// Cut before the server acted: "maybe", and the dialog closed; the close says the expected cash may be without it.
// Opened again (after a restart), the dialog shows the move in doubt and asks about it: absent while its send may still
// land, it stays in doubt and says from when the answer counts; past that, it is told not made and can be confirmed
// again, which records it once.
TEST_F(MaybeDone, ACashMoveCutBeforeTheServerActedIsConfirmedAgainOnlyOnceTheServerSaysItHasNone) {
    odoo->setFault({{"method", "cash_in_out"}, {"kind", "close"}});
    office->start(showCashMoveDialog(salePage, *office), QStringLiteral("cash"));
    type("amount", QStringLiteral("35,5"));
    type("reason", QStringLiteral("Fond"));
    click("confirmButton");
    ASSERT_TRUE(waitFor([&] {
        return find<ErrorBanner>("cashError")->text().startsWith(fr("cash.still_running").left(20));
    })) << find<ErrorBanner>("cashError")->text().toStdString();
    click("cancelButton");
    ASSERT_TRUE(gone("cashMoveDialog"));
    odoo->clearFaults();

    // The close asks about it first, and while it stays in doubt says the expected cash may be without it.
    office->start(showCloseSessionDialog(salePage, *office), QStringLiteral("close"));
    ASSERT_NE(find<QWidget>("cashMoveInDoubtChip"), nullptr);
    click("cancelButton");
    ASSERT_TRUE(gone("closingDialog"));

    restartTill();
    office->start(showCashMoveDialog(salePage, *office), QStringLiteral("cash"));
    ASSERT_TRUE(waitFor([&] { return find<QLineEdit>("reason") && find<QLineEdit>("reason")->text() == "Fond"; }));
    ASSERT_TRUE(waitFor([&] {
        return find<ErrorBanner>("cashError")->text().startsWith(fr("cash.still_running").left(20));
    })) << find<ErrorBanner>("cashError")->text().toStdString();
    EXPECT_EQ(requests("cash_in_out"), 1u);

    app.clock.advanceMs(CashMoveService::kMayRunMs);
    click("confirmButton");
    ASSERT_TRUE(waitFor([&] { return find<ErrorBanner>("cashError")->text() == fr("cash.not_done"); }));
    EXPECT_TRUE(find<QLineEdit>("amount")->isEnabled());
    EXPECT_EQ(find<QPushButton>("confirmButton")->text(), fr("common.confirm"));
    EXPECT_TRUE(odoo->control({{"action", "state"}})["state"]["cash_moves"].empty());

    click("confirmButton");
    ASSERT_TRUE(gone("cashMoveDialog"));
    EXPECT_TRUE(toldThat(fr("cash.done")));
    const FakeJson moves = odoo->control({{"action", "state"}})["state"]["cash_moves"];
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0]["amount"], 35.5);
    EXPECT_EQ(requests("cash_in_out"), 2u);
    EXPECT_NE(odoo->requests("cash_in_out")[0]["kwargs"]["uuid"], odoo->requests("cash_in_out")[1]["kwargs"]["uuid"]);
}

TEST_F(MaybeDone, ACloseWhoseAnswerWasCutIsToldAsDone) {
    sell(1);
    odoo->setFault({{"method", "close_session"}, {"kind", "close_after"}});
    office->start(showCloseSessionDialog(salePage, *office), QStringLiteral("close"));
    ASSERT_NE(find<QLineEdit>("countedCash"), nullptr);
    click("closeButton");
    click("confirmButton");
    ASSERT_TRUE(waitFor([&] { return printed(QStringLiteral("(report)")) == 1; })) << "the Z report is printed";
    EXPECT_EQ(state().phase(), AppPhase::session);
    EXPECT_EQ(requests("close_session"), 1u);
}

// A close made on the server whose answer and the question about it were both cut: the dialog says the session may
// be closed. The next sale, refused for want of an open session, is kept on the till and told so, and the till asks
// the server and goes to the session screen. Killed and started again, it is still there; once a new session opens
// the sale reaches the server, once.
TEST_F(MaybeDone, AfterACloseInDoubtTheNextSaleIsKeptAndTheTillLearnsTheSessionIsClosed) {
    sell(1);
    odoo->setFault({{"method", "close_session"}, {"kind", "close_after"}});
    odoo->setFault({{"method", "get_session_state"}, {"kind", "result"}, {"result", FakeJson::array()}});
    office->start(showCloseSessionDialog(salePage, *office), QStringLiteral("close"));
    ASSERT_NE(find<QLineEdit>("countedCash"), nullptr);
    click("closeButton");
    click("confirmButton");
    ErrorBanner* banner = find<ErrorBanner>("closingError");
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(waitFor([&] { return banner->text() == fr("close.maybe"); })) << banner->text().toStdString();
    EXPECT_EQ(state().phase(), AppPhase::pos);
    click("cancelButton");
    odoo->clearFaults();
    odoo->clearLog();

    PosController& pos = app.context().posController();
    const Product product = state().catalog()->products().front();
    ASSERT_TRUE(pos.addProduct(product, 1));
    PaymentMethodInfo cash = state().boot()->paymentMethods().front();
    const std::optional<SaleOutcome> sale = runTask(pos.quickPay(cash, std::nullopt));
    ASSERT_TRUE(sale);
    EXPECT_EQ(sale->state, SaleState::pendingOffline);
    ASSERT_TRUE(sale->error);
    EXPECT_EQ(sale->error->apiCode(), QStringLiteral("NO_OPEN_SESSION"));
    EXPECT_EQ(ReceiptFlow(*sale, ReceiptPort()).header().messageKey, QStringLiteral("sale.pending_no_session_msg"));
    EXPECT_TRUE(pos.state().cart().lines.empty()) << "the sale is kept in the journal, its cart ended";
    ASSERT_TRUE(waitFor([&] { return state().phase() == AppPhase::session; })) << "the till asked for the session";
    EXPECT_GE(requests("get_session_state"), 1u);
    // No sending every beat into a session the server does not have.
    runTask(app.controller().beat());
    EXPECT_EQ(requests("submit_order"), 1u);

    restartTill();
    EXPECT_EQ(state().phase(), AppPhase::session);
    runTask(app.controller().openSession(QStringLiteral("Fond"), 100));
    ASSERT_EQ(state().phase(), AppPhase::pos);
    runTask(app.controller().flushOrders());
    const FakeJson held =
        odoo->executeKw("get_order_status", FakeJson::array({1, sale->order.uuid.toStdString()}))["result"];
    ASSERT_EQ(held["exists"], true) << "the sale reached the server";
    EXPECT_EQ(held["session_id"], state().session()->id()) << "in the new session";
    EXPECT_EQ(app.controller().state().pendingCount(), 0);
}
}  // namespace
}  // namespace corvel::test

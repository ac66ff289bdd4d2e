// The sale dialogs driven as a cashier would, offscreen, against the fake Odoo server over TLS: the customer
// dialog with its search and new-customer form, the loyalty strip and rewards, the direct price and the margin chip.
// The dialogs are opened through their open functions, as the sale screen's keys (F2, Ctrl+L, Ctrl+D) do.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "../../ui/shots.h"
#include "core/fmt.h"
#include "core/text_limits.h"
#include "fake_odoo_fixture.h"
#include "screens/screen_shell.h"
#include "state/pos_controller.h"
#include "state/settings_controller.h"
#include "support/app/test_app.h"
#include "support/run_task.h"
#include "support/server/fake_server_app.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/numeric_keypad.h"
#include "ui/screens/pos/cost_reveal.h"
#include "ui/screens/pos/customer_dialog.h"
#include "ui/screens/pos/loyalty_strip.h"
#include "ui/screens/pos/loyalty_view.h"
#include "ui/screens/pos/new_customer_form.h"
#include "ui/screens/pos/open_price_dialog.h"
#include "ui/screens/pos/pos_screen.h"
#include "ui/screens/pos/rewards_dialog.h"
#include "ui/screens/pos/sale_dialog_actions.h"

namespace corvel::test {
namespace {

class SaleDialogsAgainstServer : public ::testing::Test {
protected:
    void SetUp() override {
        odoo = startedFakeServer();
        app.rememberConnection(odoo->baseUrl(), FakeOdoo::db, FakeOdoo::login, FakeOdoo::password);
    }
    void TearDown() override {
        shell.reset();
        app.settle();
    }

    AppController& controller() { return app.controller(); }
    PosController& pos() { return app.context().posController(); }

    // Signs in the basic cashier without a PIN and shows the sale's placeholder page.
    void startSelling() {
        pos();
        runTask(controller().init());
        ASSERT_EQ(controller().state().phase(), AppPhase::cashier);
        for (const EmployeeInfo& employee : controller().state().boot()->employees()) {
            if (employee.id() == 3) {
                ASSERT_FALSE(runTask(controller().employeeLogin(employee, QString())).has_value());
            }
        }
        ASSERT_TRUE(waitUntil([&] { return controller().state().phase() == AppPhase::pos; }));
        ASSERT_FALSE(controller().state().isManager());
        ASSERT_TRUE(waitUntil([&] { return controller().runningTasks() == 0 && pos().runningTasks() == 0; }));
        shell = std::make_unique<ScreenShell>(app.context());
    }
    QWidget* page() { return shell->page(); }
    // The real sale screen on top, its dialog commands served by the sale dialogs.
    PosScreen* showSaleScreen() {
        auto* screen = new PosScreen(app.context());
        screen->setActionRunner([this, screen](PosCommand command, QString) -> QCoro::Task<void> {
            return SaleDialogActions::run(screen, app.context(), command);
        });
        nav().show(new Route(Route::Kind::Page, screen));
        return screen;
    }
    void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        QCoreApplication::sendEvent(shell->window().windowHandle(), &press);
        QKeyEvent release(QEvent::KeyRelease, code, modifiers);
        QCoreApplication::sendEvent(shell->window().windowHandle(), &release);
    }
    Navigator& nav() { return shell->nav(); }
    template <typename T>
    T* dialog(const char* name) {
        T* found = nullptr;
        waitUntil([&] { return (found = findDialog<T>(nav(), QString::fromLatin1(name))) != nullptr; });
        return found;
    }

    std::unique_ptr<FakeOdoo> odoo;
    TestApp app{fakeServerAppOptions()};
    std::unique_ptr<ScreenShell> shell;
};

TEST_F(SaleDialogsAgainstServer, CustomerSearchLoyaltyRewardAndNewCustomer) {
    startSelling();
    const Catalog& catalog = *controller().state().catalog();
    ASSERT_TRUE(pos().addProduct(catalog.products().front(), 3));

    // F2: the first 25 customers, then part of a name typed; one search leaves after the pause.
    const Partner wanted = controller().state().partners().front();
    const QString part = wanted.name().section(QLatin1Char(' '), -1);  // the id that ends every fake name
    PosScreen* screen = showSaleScreen();
    key(Qt::Key_F2);
    auto* customers = dialog<CustomerDialog>("customerDialog");
    ASSERT_NE(customers, nullptr);
    EXPECT_EQ(customers->list()->count(), std::min<qsizetype>(25, controller().state().partners().size()));
    EXPECT_EQ(customers->removeButton(), nullptr) << "no current customer";
    EXPECT_TRUE(customers->createButton()->isVisible());
    EXPECT_EQ(customers->window()->focusWidget(), customers->searchField());
    ASSERT_TRUE(controller().state().online());
    const size_t searchesBefore = odoo->requests("search_partners").size();
    QTest::keyClicks(customers->searchField(), part);
    ASSERT_TRUE(waitUntil([&] { return customers->list()->count() == 1 && !customers->model().busy(); }));
    EXPECT_EQ(odoo->requests("search_partners").size(), searchesBefore + 1) << "one search for the whole word";
    saveShot(&shell->window(), QStringLiteral("sale_dialogs_customer_search"));
    QListWidget* list = customers->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    ASSERT_TRUE(waitUntil([&] { return pos().state().cart().partner.has_value(); }));
    EXPECT_EQ(pos().state().cart().partner->id(), wanted.id()) << "the sale takes the customer picked";

    // The strip shows the balance fetched from the server; a reward is taken with its digit key.
    LoyaltyStrip strip(pos(), {}, screen);
    ASSERT_TRUE(waitUntil([&] {
        const auto& loyalty = pos().state().totals().loyalty;
        return loyalty && loyalty->balance.has_value();
    }));
    const LoyaltySummary summary = *pos().state().totals().loyalty;
    EXPECT_FALSE(strip.isHidden());
    EXPECT_TRUE(strip.textLabel()->toolTip().startsWith(
        QStringLiteral("Solde ") + Fmt::isolated(LoyaltyView::fmtPoints(QStringLiteral("fr"), *summary.balance))))
        << strip.textLabel()->toolTip().toStdString();
    EXPECT_TRUE(strip.rewardsButton()->isEnabled());
    key(Qt::Key_L, Qt::ControlModifier);
    auto* rewards = dialog<RewardsDialog>("rewardsDialog");
    ASSERT_NE(rewards, nullptr);
    saveShot(&shell->window(), QStringLiteral("sale_dialogs_rewards"));
    QTest::keyClick(rewards->window()->focusWidget(), Qt::Key_1);
    ASSERT_TRUE(waitUntil([&] { return pos().state().cart().rewardRequests.size() == 1; }));
    EXPECT_EQ(pos().state().cart().rewardRequests[0].rewardId, summary.program.rewards.front().id);

    // A new customer, created online: an empty name first, then a name and a phone with blanks around.
    QCoro::Task<std::optional<CustomerChoice>> creating =
        showCustomerDialog(page(), app.context(), pos().state().cart().partner);
    customers = dialog<CustomerDialog>("customerDialog");
    ASSERT_NE(customers, nullptr);
    ASSERT_NE(customers->removeButton(), nullptr);
    click(customers->createButton());
    auto* form = dialog<NewCustomerForm>("newCustomerForm");
    ASSERT_NE(form, nullptr);
    click(form->saveButton());
    EXPECT_EQ(form->banner()->text(), QStringLiteral("Le nom est obligatoire."));
    EXPECT_TRUE(odoo->requests("create_partner").empty());
    // Every field takes a sensible length at most.
    for (const char* name : {"name", "phone", "email", "street", "zip", "city", "vat"}) {
        QLineEdit* field = form->field(QString::fromLatin1(name));
        field->setText(QString(5000, QLatin1Char('x')));
        EXPECT_EQ(field->text().size(), TextLimits::kCustomerField) << name;
        field->clear();
    }
    QTest::keyClicks(form->field(QStringLiteral("name")), QStringLiteral("  Salma Bennani "));
    QTest::keyClicks(form->field(QStringLiteral("phone")), QStringLiteral(" 0600112233"));
    click(form->companyButton());
    saveShot(&shell->window(), QStringLiteral("sale_dialogs_new_customer"));
    click(form->saveButton());
    ASSERT_TRUE(waitUntil([&] { return creating.isReady(); }));
    const std::optional<CustomerChoice> created = runTask(std::move(creating));
    ASSERT_TRUE(created && created->partner);
    EXPECT_EQ(created->partner->name(), QStringLiteral("Salma Bennani"));
    const Json sent = odoo->requests("create_partner").at(0)["args"];
    EXPECT_EQ(sent.dump().find("email"), std::string::npos) << "empty fields are not sent: " << sent.dump();
    EXPECT_NE(sent.dump().find("\"company_type\":\"company\""), std::string::npos) << sent.dump();
    EXPECT_EQ(controller().state().partners().back().id(), created->partner->id());

    // The server goes away while the form is open: the failure shows in the form, nothing is kept, and the
    // customer dialog no longer offers a new customer once the workstation knows it is offline.
    QCoro::Task<std::optional<CustomerChoice>> offline = showCustomerDialog(page(), app.context(), std::nullopt);
    customers = dialog<CustomerDialog>("customerDialog");
    click(customers->createButton());
    form = dialog<NewCustomerForm>("newCustomerForm");
    ASSERT_NE(form, nullptr);
    QTest::keyClicks(form->field(QStringLiteral("name")), QStringLiteral("Client hors ligne"));
    odoo->kill();
    const qsizetype partnersBefore = controller().state().partners().size();
    click(form->saveButton());
    ASSERT_TRUE(waitUntil([&] { return form->banner()->isVisible() && form->saveButton()->isEnabled(); }, 30000));
    EXPECT_FALSE(form->banner()->text().isEmpty());
    EXPECT_EQ(form->field(QStringLiteral("name"))->text(), QStringLiteral("Client hors ligne")) << "typed values kept";
    EXPECT_EQ(controller().state().partners().size(), partnersBefore);
    saveShot(&shell->window(), QStringLiteral("sale_dialogs_new_customer_offline"));
    click(form->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    ASSERT_TRUE(waitUntil([&] { return !controller().state().online(); }, 30000));
    EXPECT_FALSE(customers->createButton()->isVisible());
    EXPECT_TRUE(customers->findChild<QLabel*>(QStringLiteral("offlineLine"))->isVisible());
    click(customers->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    ASSERT_TRUE(waitUntil([&] { return offline.isReady(); }));
    EXPECT_FALSE(runTask(std::move(offline)).has_value()) << "cancelled";
}

// The server makes the customer and the answer is lost: the form says it may have been made, and saving again sends
// the same key, which finds the customer made the first time instead of making a second one.
TEST_F(SaleDialogsAgainstServer, ANewCustomerWhoseAnswerWasLostIsMadeOnce) {
    startSelling();
    QCoro::Task<std::optional<CustomerChoice>> creating = showCustomerDialog(page(), app.context(), std::nullopt);
    auto* customers = dialog<CustomerDialog>("customerDialog");
    ASSERT_NE(customers, nullptr);
    click(customers->createButton());
    auto* form = dialog<NewCustomerForm>("newCustomerForm");
    ASSERT_NE(form, nullptr);
    QTest::keyClicks(form->field(QStringLiteral("name")), QStringLiteral("Nadia Alaoui"));
    odoo->setFault({{"method", "create_partner"}, {"kind", "close_after"}});
    click(form->saveButton());
    ASSERT_TRUE(waitUntil([&] { return form->banner()->isVisible() && form->saveButton()->isEnabled(); }, 30000));
    EXPECT_EQ(form->banner()->text(), S(QStringLiteral("fr")).t(QStringLiteral("cust.maybe")));
    odoo->clearFaults();
    // The cut connection took the till offline; its next heartbeat finds the server again.
    runTask(controller().beat());
    ASSERT_TRUE(controller().state().online());

    click(form->saveButton());
    ASSERT_TRUE(waitUntil([&] { return creating.isReady(); }));
    const std::optional<CustomerChoice> created = runTask(std::move(creating));
    ASSERT_TRUE(created && created->partner);
    const FakeJson made = odoo->control({{"action", "state"}})["state"]["partners_created"];
    ASSERT_EQ(made.size(), 1u) << "one customer";
    EXPECT_EQ(made[0]["id"], created->partner->id());
    const FakeJson sent = odoo->requests("create_partner");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["kwargs"]["uuid"], sent[1]["kwargs"]["uuid"]) << "sent again under its key";
    EXPECT_EQ(controller().state().partners().back().id(), created->partner->id());
}

TEST_F(SaleDialogsAgainstServer, DirectPriceAndMarginChipForABasicCashier) {
    startSelling();
    runTask(app.context().settings().update(app.context().settings().state().copyWith({.showCost = true})));

    // Ctrl+D: one open-price product, so no product choice. A lone minus is refused; "12,5" then three on the
    // keypad after tapping the quantity adds 3 x 12.50 named after the dialog's default.
    QCoro::Task<void> pricing = showOpenPriceDialog(page(), app.context());
    auto* openPrice = dialog<OpenPriceDialog>("openPriceDialog");
    ASSERT_NE(openPrice, nullptr);
    EXPECT_EQ(openPrice->productBox(), nullptr);
    EXPECT_EQ(openPrice->window()->focusWidget(), openPrice->priceField());
    QTest::keyClicks(openPrice->priceField(), QStringLiteral("-"));
    QTest::keyClick(openPrice->priceField(), Qt::Key_Return);
    EXPECT_TRUE(openPrice->errorLabel()->isVisible());
    EXPECT_EQ(openPrice->errorLabel()->text(), QStringLiteral("Saisissez un prix valide."));
    openPrice->priceField()->clear();
    QTest::keyClicks(openPrice->priceField(), QStringLiteral("12,5abc"));
    EXPECT_EQ(openPrice->priceField()->text(), QStringLiteral("12,5")) << "letters are filtered out";
    EXPECT_TRUE(openPrice->errorLabel()->isVisible()) << "typing keeps the error";
    click(openPrice->qtyField());
    click(openPrice->keypad()->keyButton(QStringLiteral("C")));
    click(openPrice->keypad()->keyButton(QStringLiteral("3")));
    EXPECT_EQ(openPrice->qtyField()->text(), QStringLiteral("3"));
    EXPECT_FALSE(openPrice->errorLabel()->isVisible()) << "a keypad key clears the error";
    saveShot(&shell->window(), QStringLiteral("sale_dialogs_open_price"));
    QTest::keyClick(openPrice->qtyField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return pricing.isReady(); }));
    ASSERT_EQ(pos().state().cart().lines.size(), 1u);
    const CartLine& line = pos().state().cart().lines[0];
    EXPECT_EQ(line.displayName(), QStringLiteral("Prix libre"));
    EXPECT_DOUBLE_EQ(line.qty, 3);
    EXPECT_EQ(line.manualPrice, std::optional<double>(12.5));

    // A negative quantity is a return: the basic cashier is asked for a manager; cancelled, nothing is added.
    QCoro::Task<void> returning = showOpenPriceDialog(page(), app.context());
    openPrice = dialog<OpenPriceDialog>("openPriceDialog");
    ASSERT_NE(openPrice, nullptr);
    QTest::keyClicks(openPrice->priceField(), QStringLiteral("5"));
    openPrice->qtyField()->selectAll();
    QTest::keyClicks(openPrice->qtyField(), QStringLiteral("-1"));
    QTest::keyClick(openPrice->qtyField(), Qt::Key_Return);
    QWidget* validation = dialog<QWidget>("managerValidation");
    ASSERT_NE(validation, nullptr);
    click(validation->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    ASSERT_TRUE(waitUntil([&] { return findDialog(nav(), QStringLiteral("managerValidation")) == nullptr; }));
    EXPECT_EQ(pos().state().cart().lines.size(), 1u);
    EXPECT_FALSE(returning.isReady()) << "the dialog stays open";
    click(openPrice->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    ASSERT_TRUE(waitUntil([&] { return returning.isReady(); }));

    // The margin chip: the cashier may not see costs, so a manager validates; then it shows for 8 seconds.
    auto* margin = new MarginReveal(app.context(), page());
    margin->show();
    ASSERT_TRUE(waitUntil([&] { return margin->isVisible(); }));
    click(margin);
    validation = dialog<QWidget>("managerValidation");
    ASSERT_NE(validation, nullptr);
    EXPECT_FALSE(margin->revealed());
    auto* pinField = validation->findChild<QLineEdit*>(QStringLiteral("secretField"));
    QTest::keyClicks(pinField, QStringLiteral("1234"));
    QTest::keyClick(pinField, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return margin->revealed(); }));
    EXPECT_TRUE(margin->hideTimerActive());
    EXPECT_EQ(margin->window()->focusWidget() == margin, false) << "the chip never takes the focus";
    click(margin);
    EXPECT_FALSE(margin->revealed()) << "a tap hides it without asking";
    EXPECT_EQ(findDialog(nav(), QStringLiteral("managerValidation")), nullptr);
    runTask(app.context().settings().update(app.context().settings().state().copyWith({.showCost = false})));
    EXPECT_TRUE(margin->isHidden()) << "switching the setting off removes the chip";
}

}  // namespace
}  // namespace corvel::test

// The sale dialogs and chips on a till that sells offline: what only the widgets decide.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "screens/screen_shell.h"
#include "state/settings_controller.h"
#include "support/app/applied_theme.h"
#include "support/app/sale_till.h"
#include "support/run_task.h"
#include "ui/automation/sight_check.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/navigator.h"
#include "ui/controls/numeric_keypad.h"
#include "ui/controls/route.h"
#include "ui/screens/pos/cost_reveal.h"
#include "ui/screens/pos/new_customer_form.h"
#include "ui/screens/pos/open_price_dialog.h"
#include "ui/screens/pos/reward_line_tile.h"
#include "ui/screens/pos/rewards_dialog.h"

namespace corvel::test {
namespace {

// Runs a real till beside a window whose navigator holds a single page. The tests open dialogs
// over that page, so a depth of 1 means that none is open, and they read the outcome from the
// till's cart and messages.
class SaleDialogsTest : public ::testing::Test {
protected:
    // The till is built in the initializer list, before the body of a derived constructor runs, so
    // a change to its boot data has to come in as an argument.
    explicit SaleDialogsTest(std::function<void(Json&)> changeBoot = {}) : till(options(std::move(changeBoot))) {}

    // Static because it is called while the fixture is still being constructed. Costs are switched
    // on here, without which the margin chip would stay hidden.
    static SaleTillOptions options(std::function<void(Json&)> changeBoot) {
        SaleTillOptions options;
        options.changeBoot = std::move(changeBoot);
        options.settings = options.settings.copyWith({.showCost = true});
        return options;
    }
    void SetUp() override {
        till.start();
        // The window gets real layout, visibility and focus without appearing on the display. The
        // attribute has to be set before show().
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&window);
        nav = new Navigator(&window);
        layout->addWidget(nav);
        page = new QLabel();
        nav->show(new Route(Route::Kind::Page, page));
        window.resize(1024, 700);
        window.show();
    }
    // Runs before the members are destroyed, so the till settles while the window and its widgets
    // still exist.
    void TearDown() override { till.settle(); }
    // A customer and a known balance, as the server would have sent them.
    void withPoints(double points) {
        till.pos().setPartner(till.partner(7));
        // The points are written straight into the cart, past the controller's own methods, so the
        // recompute has to follow for the totals to take them in.
        till.pos()._cart().loyaltyPoints = points;
        till.pos()._recompute();
    }

    // Members are destroyed in reverse order: the window and its child widgets go first, while the
    // till they refer to is still alive.
    SaleTill till;
    QWidget window;
    Navigator* nav = nullptr;
    QWidget* page = nullptr;
};

TEST_F(SaleDialogsTest, RewardKeysOnlyPickWhatThePointsReach) {
    LoyaltySummary summary;
    summary.balance = 130;
    summary.spent = 30;  // 100 available
    // Eleven rewards give two rows beyond the nine number keys. All cost exactly the 100 points
    // available except the second, which asks for 100.01.
    for (int i = 0; i < 11; ++i) {
        LoyaltyRewardDef reward;
        reward.id = i + 1;
        reward.description = "Reward " + std::to_string(i + 1);
        reward.requiredPoints = i == 1 ? 100.01 : 100;
        summary.program.rewards.push_back(reward);
    }
    auto* dialog = new RewardsDialog(summary, nav);
    auto* route = new Route(Route::Kind::Dialog, dialog);
    route->setInitialFocus(dialog);
    // The task completes when the dialog closes, so it is kept in a variable and polled instead of
    // awaited, leaving the test free to press keys meanwhile.
    QCoro::Task<QVariant> open = nav->push(route);
    EXPECT_FALSE(dialog->rows()[1]->isEnabled()) << "0.01 over the points";
    EXPECT_TRUE(dialog->rows()[0]->isEnabled()) << "exactly the points";
    EXPECT_EQ(dialog->rows()[9]->findChild<QLabel*>(QStringLiteral("rewardBadge"))->text(), QString());
    EXPECT_EQ(dialog->rows()[8]->findChild<QLabel*>(QStringLiteral("rewardBadge"))->text(), QStringLiteral("9"));
    QTest::keyClick(dialog, Qt::Key_2);
    EXPECT_FALSE(*dialog->result) << "the second reward's key does nothing";
    QTest::keyClick(dialog, Qt::Key_0);
    EXPECT_FALSE(*dialog->result) << "no key beyond nine";
    // A shared copy taken before the click keeps the result readable after the dialog has closed.
    const std::shared_ptr<std::optional<int>> result = dialog->result;
    click(dialog->rows()[10]);
    ASSERT_TRUE(waitUntil([&] { return open.isReady(); }));
    // The result is the row's index counted from zero, so the eleventh reward is 10.
    EXPECT_EQ(*result, std::optional<int>(10)) << "the eleventh, by the pointer";

    // On an AZERTY keyboard the main row gives its digits with Shift.
    auto* azerty = new RewardsDialog(summary, nav);
    auto* second = new Route(Route::Kind::Dialog, azerty);
    second->setInitialFocus(azerty);
    QCoro::Task<QVariant> reopened = nav->push(second);
    const std::shared_ptr<std::optional<int>> picked = azerty->result;
    QTest::keyClick(azerty, Qt::Key_3, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return reopened.isReady(); }));
    EXPECT_EQ(*picked, std::optional<int>(2)) << "Shift+3 picks the third";
}

// At 160 % in a laptop's window the new customer form's body scrolls: "The name is required." was set below its
// fold, 4 px of it in view, and Save seemed to do nothing. The error comes whole into view and the name field takes
// the keyboard; what is typed next brings the field back into view.
TEST_F(SaleDialogsTest, TheNewCustomerFormShowsItsErrorAtTheLargestZoom) {
    // French lays the form out left to right and Arabic mirrors it, so the scrolling is checked in
    // both directions.
    for (const char* language : {"fr", "ar"}) {
        SCOPED_TRACE(language);
        applyTheme(QString::fromLatin1(language), 1.6, QString::fromLatin1(language) == QLatin1String("ar"));
        window.resize(1366, 768);
        QCoro::Task<std::optional<Partner>> open = NewCustomerForm::show(page, till.app.context());
        NewCustomerForm* form = nullptr;
        // The form is looked up again on each pass because it is opened by a task and may not be
        // in the navigator's tree yet.
        ASSERT_TRUE(waitUntil([&] { return (form = nav->findChild<NewCustomerForm*>()) != nullptr; }));
        auto* body = form->findChild<QScrollArea*>(QStringLiteral("dialogBody"));
        ASSERT_NE(body, nullptr);
        // The widget's rectangle is moved into the viewport's coordinates and must fit there
        // entirely; a banner with only a few pixels showing does not count.
        const auto inView = [&](const QWidget* widget) {
            const QRect placed(widget->mapTo(body->viewport(), QPoint(0, 0)), widget->size());
            return body->viewport()->rect().contains(placed);
        };
        // Without a scroll range everything would be in view anyway and the checks below would
        // prove nothing.
        ASSERT_TRUE(waitUntil([&] { return body->verticalScrollBar()->maximum() > 0; })) << "the body scrolls";
        // Saving with the name still empty is what raises the error.
        click(form->saveButton());
        ASSERT_TRUE(waitUntil([&] { return form->banner()->isVisible() && inView(form->banner()); }))
            << "the error shows " << body->viewport()->height() << " px of the body, the banner lies at "
            << form->banner()->mapTo(body->viewport(), QPoint(0, 0)).y();
        EXPECT_EQ(window.focusWidget(), form->field(QStringLiteral("name")));
        QStringList faults;
        // The faults are gathered first so that a failure names each widget concerned, not just
        // the first.
        for (const TextFit::Cut& fault : SightCheck::check(window)) {
            faults << fault.widget + QStringLiteral(": ") + fault.why;
        }
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
        QTest::keyClick(form->field(QStringLiteral("name")), Qt::Key_S, Qt::NoModifier);
        EXPECT_TRUE(waitUntil([&] { return inView(form->field(QStringLiteral("name"))); }));
        // Closing the form ends its task before the next language opens another one; a form left
        // open could be the one found on the next pass.
        click(form->findChild<QPushButton*>(QStringLiteral("cancelButton")));
        ASSERT_TRUE(waitUntil([&] { return open.isReady(); }));
    }
    // Puts back the normal scale and left-to-right French, so that the theme set in the loop does
    // not carry on after it.
    applyTheme(QStringLiteral("fr"), 1.0, false);
}

TEST_F(SaleDialogsTest, RewardsWithAnUnknownBalanceExplainInsteadAndTilesRemoveTheirRequest) {
    ASSERT_TRUE(till.pos().addProduct(till.productById(1), 40));
    // Choosing the customer alone leaves the balance unknown, and that is what the message
    // reports.
    till.pos().setPartner(till.partner(7));
    runTask(showRewardsDialog(page, till.app.context()));
    EXPECT_EQ(till.messageKey(), QStringLiteral("loyalty.msg_balance_unknown"));
    EXPECT_EQ(nav->depth(), 1) << "no dialog";

    withPoints(500);
    // A copy, so the rewards stay usable while applying them changes the cart.
    const LoyaltyProgramDef program = *till.pos().loyaltyProgram();
    ASSERT_TRUE(till.pos().applyReward(program.rewards[0]));
    ASSERT_TRUE(till.pos().applyReward(program.rewards[1]));
    const std::vector<ComputedRewardLine> lines = till.state().totals().rewardLines;
    ASSERT_EQ(lines.size(), 2u);
    auto* second = new RewardLineTile(
        till.pos(), lines[1], [](double amount) { return QString::number(amount); }, true, QStringLiteral("pts"), page);
    EXPECT_EQ(second->findChild<QLabel*>(QStringLiteral("rewardPoints"))->text(), QStringLiteral("-30 pts"));
    // The tile was made from the second line, so its button must withdraw the second request and
    // no other.
    click(second->removeButton());
    ASSERT_EQ(till.cart().rewardRequests.size(), 1u);
    EXPECT_EQ(till.cart().rewardRequests[0].rewardId, program.rewards[0].id) << "the first request stays";
}

TEST_F(SaleDialogsTest, TheMarginChipHidesOnATapAndEachRevealRestartsItsTimer) {
    auto* margin = new MarginReveal(till.app.context(), page);
    EXPECT_TRUE(margin->isHidden()) << "no line yet";
    // The product's data is copied and given a cost, since a margin needs at least one line that
    // has one.
    Json costly = till.productById(2).data();
    costly["standard_price"] = 1.0;
    ASSERT_TRUE(till.pos().addProduct(Product(costly), 2));
    EXPECT_FALSE(margin->isHidden());
    click(margin);
    // Revealing may take a turn of the event loop, so it is waited for, while hiding is expected
    // as soon as the click returns.
    ASSERT_TRUE(waitUntil([&] { return margin->revealed(); })) << "a manager sees it at once";
    EXPECT_TRUE(margin->hideTimerActive());
    click(margin);
    EXPECT_FALSE(margin->revealed());
    EXPECT_FALSE(margin->hideTimerActive());
    click(margin);
    ASSERT_TRUE(waitUntil([&] { return margin->revealed(); }));
    // The tap stopped the earlier timer, so this one was started by the new reveal and is not the
    // remainder of the first.
    EXPECT_TRUE(margin->hideTimerActive()) << "a full 8 seconds again";
    // Switching costs off hides the chip at once, even though it is revealed and its line is still
    // in the cart.
    runTask(till.app.context().settings().update(till.app.context().settings().state().copyWith({.showCost = false})));
    EXPECT_TRUE(margin->isHidden());
}

TEST_F(SaleDialogsTest, DirectPriceSignKeyMakesANegativePrice) {
    QCoro::Task<void> pricing = showOpenPriceDialog(page, till.app.context());
    OpenPriceDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = findDialog<OpenPriceDialog>(*nav, "openPriceDialog")) != nullptr; }));
    EXPECT_EQ(dialog->productBox(), nullptr) << "one product";
    // The sign key comes after the digit and still puts the minus in front: "7" becomes "-7".
    click(dialog->keypad()->keyButton(QStringLiteral("7")));
    click(dialog->findChild<QPushButton*>(QStringLiteral("signButton")));
    EXPECT_EQ(dialog->priceField()->text(), QStringLiteral("-7"));
    QTest::keyClicks(dialog->descriptionField(), QStringLiteral("Avoir"));
    click(dialog->findChild<QPushButton*>(QStringLiteral("addButton")));
    ASSERT_TRUE(waitUntil([&] { return pricing.isReady(); }));
    ASSERT_EQ(till.cart().lines.size(), 1u);
    EXPECT_EQ(till.cart().lines[0].manualPrice, std::optional<double>(-7));
    EXPECT_EQ(till.cart().lines[0].displayName(), QStringLiteral("Avoir"));
    // With no product box to choose from, the line takes the one direct-price product, id 4; the
    // typed description replaces its name on the line only through displayName.
    EXPECT_EQ(till.cart().lines[0].product.id(), 4);
}

// The same till, with the list of direct-price products erased from the boot configuration before
// it starts. The key is missing, which is not the same as an empty list.
class NoOpenPriceKey : public SaleDialogsTest {
protected:
    NoOpenPriceKey() : SaleDialogsTest([](Json& boot) { boot["config"].erase("corvel_open_price_product_ids"); }) {}
};

TEST_F(NoOpenPriceKey, AnOlderModuleIsNamedAndNoDialogOpens) {
    // The task can be run to its end here because no dialog opens and so nothing waits for the
    // cashier; the only outcome is the message.
    runTask(showOpenPriceDialog(page, till.app.context()));
    EXPECT_EQ(till.messageKey(), QStringLiteral("pos.open_price_module"));
    EXPECT_EQ(nav->depth(), 1);
}

}  // namespace
}  // namespace corvel::test

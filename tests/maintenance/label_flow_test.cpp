/*
 * Drives the label flow from the sale window to its end: the permission question, the label
 * dialog, the print call and the offer to remove the labelled lines from the cart. The fixture
 * fills a till with two lines, shows a navigator and spawns LabelPrinting::showDialog as a
 * coroutine. The tests then act as the user: they poll until the wanted dialog is the current
 * page, click its buttons and wait for flowDone before checking the outcome. One flow has to end
 * before the next starts, because flows share flowDone, asked and the navigator.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "core/spawn.h"
#include "settings/settings_fixture.h"
#include "state/pos_controller.h"
#include "support/app/sale_till.h"
#include "support/run_task.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/settings/label_print_dialog.h"
#include "ui/screens/settings/label_printing.h"

namespace corvel {

namespace {

using test::waitUntil;

// The sale screen's side of the label flow: a window with a navigator over a till selling two products.
class LabelFlow : public ::testing::Test {
protected:
    void SetUp() override {
        // The printer test at the end waits for this name in the dialog's list, so the two must
        // stay the same.
        till.app.printerBackend.printers = {{QStringLiteral("Zebra-GK420"), true, true}};
        till.start();
        till.pos().addProduct(till.productById(1), 2);
        till.pos().addProduct(till.productById(2), 1);
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        layout->addWidget(nav);
        screen = new QLabel(QStringLiteral("sale"));
        // This page stays at the bottom of the navigator, so a depth of 1 means that no dialog is
        // open.
        nav->show(new Route(Route::Kind::Page, screen));
        window->resize(1280, 900);
        window->show();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // window that did not appear.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        // Deleting the window also deletes its child nav. The till is still alive at this point,
        // which matters because the dialogs were given its context.
        window.reset();
        till.settle();
    }

    // Starts the flow with a guard that grants or refuses each action and records what was asked.
    void start(std::map<Perm, bool> answers) {
        // at() throws for a permission missing from the map, so a test must list each one its flow
        // will ask for. A flow that is cancelled in the dialog needs printLabels only.
        LabelPrinting::Guard guard = [this, answers](QWidget*, Perm perm) -> QCoro::Task<bool> {
            asked.push_back(perm);
            co_return answers.at(perm);
        };
        // Cleared before the spawn, since a refused flow may finish before spawnFlow returns and a
        // later reset would wipe its result. asked is not cleared and grows over several starts.
        flowDone = false;
        spawnFlow(guard);
    }
    void spawnFlow(LabelPrinting::Guard guard) {
        // The lambda captures nothing and takes its state as parameters. Parameters are kept in
        // the coroutine frame, whereas captures would be destroyed with the temporary lambda while
        // the flow is still suspended.
        spawn(
            [](LabelFlow* self, LabelPrinting::Guard guard) -> QCoro::Task<void> {
                co_await LabelPrinting::showDialog(self->screen, self->till.app.context(), guard);
                self->flowDone = true;
            }(this, std::move(guard)),
            QStringLiteral("Label flow"), till.app.logger);
    }
    // Searches the current page only and returns null when the wait times out, so callers assert
    // before they click a button that may not come.
    QPushButton* button(const char* name) {
        return waitUntil([&] { return nav->current() && nav->current()->content()->findChild<QPushButton*>(name); })
                   ? nav->current()->content()->findChild<QPushButton*>(name)
                   : nullptr;
    }

    test::SaleTill till;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    QLabel* screen = nullptr;
    std::vector<Perm> asked;
    bool flowDone = false;
};

TEST_F(LabelFlow, PrintedLabelsOfferTheRemovalWhichAsksAndIsLoggedAsDeletedLines) {
    start({{Perm::printLabels, true}, {Perm::removeLine, true}});
    auto* dialog = qobject_cast<LabelPrintDialog*>(
        waitUntil([&] { return nav->current() && qobject_cast<LabelPrintDialog*>(nav->current()->content()); })
            ? nav->current()->content()
            : nullptr);
    ASSERT_NE(dialog, nullptr);
    // 2 + 1 labels for two products; the working copy is stored when Print is pressed.
    EXPECT_TRUE(dialog->countText().startsWith(QStringLiteral("3 ")));
    dialog->edit([](LabelSettings& s) { s.width = 50; });
    dialog->printButton()->click();
    // The confirmation appears after the print, so waiting for it also makes the checks of the
    // settings and print calls below well timed.
    QPushButton* confirm = button("confirmButton");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(till.app.settings().state().labels().width, 50);
    ASSERT_EQ(till.app.printerBackend.calls.size(), 1);
    const auto* message = nav->current()->content()->findChild<QLabel*>(QStringLiteral("dialogMessage"));
    EXPECT_TRUE(message->text().startsWith(QStringLiteral("Les étiquettes sont imprimées.")));
    EXPECT_TRUE(message->text().contains(QStringLiteral("enregistrées comme lignes supprimées")));
    EXPECT_FALSE(message->text().contains(QStringLiteral("ne seront pas")));
    confirm->click();
    ASSERT_TRUE(waitUntil([&] { return flowDone; }));
    EXPECT_TRUE(till.cart().isEmpty());
    EXPECT_EQ(asked, (std::vector<Perm>{Perm::printLabels, Perm::removeLine}));
    till.pos().deletedLinesTick();
    size_t entries = 0;
    // Summing over the reports makes the check hold whether the two lines arrive in one report or
    // in two.
    for (const auto& report : till.deleted) {
        entries += report.size();
    }
    EXPECT_EQ(entries, 2u) << "both labelled lines are recorded";
}

TEST_F(LabelFlow, RefusedRemovalKeepsTheLinesAndACancelledDialogStoresNothing) {
    start({{Perm::printLabels, true}, {Perm::removeLine, false}});
    QPushButton* print = button("printButton");
    ASSERT_NE(print, nullptr);
    print->click();
    QPushButton* confirm = button("confirmButton");
    ASSERT_NE(confirm, nullptr);
    confirm->click();
    ASSERT_TRUE(waitUntil([&] { return flowDone; }));
    EXPECT_EQ(till.cart().lines.size(), 2u);

    const LabelSettings before = till.app.settings().state().labels();
    start({{Perm::printLabels, true}});
    auto* dialog = qobject_cast<LabelPrintDialog*>(
        waitUntil([&] { return nav->current() && qobject_cast<LabelPrintDialog*>(nav->current()->content()); })
            ? nav->current()->content()
            : nullptr);
    ASSERT_NE(dialog, nullptr);
    dialog->edit([](LabelSettings& s) { s.height = 40; });
    button("cancelButton")->click();
    ASSERT_TRUE(waitUntil([&] { return flowDone; }));
    EXPECT_EQ(till.app.settings().state().labels(), before);
    // The single call is the one from the first flow; the cancelled dialog added none.
    EXPECT_EQ(till.app.printerBackend.calls.size(), 1);

    // A refused label permission shows no dialog at all.
    start({{Perm::printLabels, false}});
    ASSERT_TRUE(waitUntil([&] { return flowDone; }));
    EXPECT_EQ(nav->depth(), 1);
}

// The dialog shows the printer the labels go to: a stored printer that is not listed (unplugged, removed from the
// system) shows as not connected, never as the default printer it would not print on.
TEST_F(LabelFlow, AStoredPrinterNotListedShowsAsNotConnectedRatherThanTheDefault) {
    LabelSettings labels = till.app.settings().state().labels();
    labels.printer = QStringLiteral("Brother-QL-800");
    test::runTask(till.app.settings().update(till.app.settings().state().copyWith({.labels = labels})));
    start({{Perm::printLabels, true}});
    QComboBox* printer = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        printer =
            nav->current() ? nav->current()->content()->findChild<QComboBox*>(QStringLiteral("printer")) : nullptr;
        // Waiting for the listed printer proves that the list has been read; before that, a
        // missing printer cannot be told from one not loaded yet.
        return printer && printer->findData(QStringLiteral("Zebra-GK420")) >= 0;
    }));
    // The item's data keeps the bare name and only its text carries the offline suffix.
    EXPECT_EQ(printer->currentData().toString(), QStringLiteral("Brother-QL-800"));
    EXPECT_EQ(printer->currentText(), QStringLiteral("Brother-QL-800 (hors ligne)"));
    // Ends the flow before TearDown, so no suspended coroutine is left pointing at the fixture.
    button("cancelButton")->click();
    ASSERT_TRUE(waitUntil([&] { return flowDone; }));
}

}  // namespace

}  // namespace corvel

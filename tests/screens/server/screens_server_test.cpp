// The screens before selling driven as a cashier would, offscreen, against the fake Odoo server over TLS: from
// the connection screen to the sale, the lock, the permission guard and the diagnostics.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "../../ui/shots.h"
#include "fake_odoo_fixture.h"
#include "screens/screen_shell.h"
#include "support/app/test_app.h"
#include "support/run_task.h"
#include "support/server/fake_server_app.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/numeric_keypad.h"
#include "ui/screens/common/permission_guard.h"
#include "ui/screens/common/screen_pages.h"
#include "ui/screens/common/tap_card.h"
#include "ui/screens/startup/diagnostics_screen.h"

namespace corvel::test {
namespace {

// Finds a card by its exact accessible name, so the tests do not depend on the order in which the
// server lists points of sale or cashiers. The first match wins, and the result is null when there
// is none.
TapCard* cardNamed(const std::vector<TapCard*>& cards, const QString& name) {
    for (TapCard* card : cards) {
        if (card->accessibleName() == name) {
            return card;
        }
    }
    return nullptr;
}

// Types a PIN on the open PIN dialog's keypad and presses OK.
void typePin(Navigator& nav, const QString& pin) {
    // The ASSERT macros return from the function they stand in, which therefore has to be void. A
    // failure here ends only this helper: it is recorded, and the calling test goes on.
    QWidget* dialog = findDialog(nav, QStringLiteral("pinDialog"));
    ASSERT_NE(dialog, nullptr);
    auto* keypad = dialog->findChild<NumericKeypad*>();
    ASSERT_NE(keypad, nullptr);
    for (const QChar digit : pin) {
        click(keypad->keyButton(QString(digit)));
    }
    click(dialog->findChild<QPushButton*>(QStringLiteral("okButton")));
}

// Reads what the PIN dialog shows of the typed digits. A closed dialog gives the text <closed>, so
// a test expecting an empty mask fails if the refusal closed the dialog instead of emptying it.
QString pinMask(Navigator& nav) {
    QWidget* dialog = findDialog(nav, QStringLiteral("pinDialog"));
    return dialog ? dialog->findChild<QLabel*>(QStringLiteral("pinMask"))->text() : QStringLiteral("<closed>");
}

// One reading of the synchronisation bar, kept because the screen is gone by the time the test
// checks what it showed.
struct BarStep {
    QString phase;
    int value;
    int maximum;
};

class ScreensAgainstServer : public ::testing::Test {
protected:
    // The server starts without an open session, so the cashier has to open one and type the
    // opening cash. The patch then changes the answer to list_configs: its path counts from zero,
    // so /1/ is the second point of sale, which becomes selectable beside the first.
    void SetUp() override {
        FakeOdooOptions options;
        options.size = 40;
        options.extraArgs = {QStringLiteral("--no-session")};
        odoo = std::make_unique<FakeOdoo>(options);
        odoo->start();
        // Both points of sale are open to workstations, so the choice is the user's.
        odoo->setFault(
            {{"method", "list_configs"}, {"kind", "patch"}, {"path", "/1/desktop_enabled"}, {"result", true}});
    }
    // Pending work is settled while the server object still exists, before the members are
    // destroyed.
    void TearDown() override { app.settle(); }

    AppController& controller() { return app.controller(); }
    AppPhase phase() { return app.controller().state().phase(); }

    // Declared before the application, and so destroyed after it: members go in reverse order, and
    // the client must not outlive the server it talks to.
    std::unique_ptr<FakeOdoo> odoo;
    TestApp app{fakeServerAppOptions()};
};

// One long pass instead of separate tests, as each stage needs the state that the one before it
// reached: a connection, a point of sale, a cashier, an open session. Most waits are ASSERTs,
// since nothing after a missed stage could be read sensibly.
TEST_F(ScreensAgainstServer, FromConnectionToSaleLockAndManagerValidation) {
    controller();
    ScreenShell shell(app.context());
    std::vector<BarStep> bar;
    // Set before init(), so that the synchronisation page is caught when it appears. The page is
    // also the context of the connection, which ends with it, so the captured pointer is not used
    // after the page is destroyed.
    shell.onPage = [&](QWidget* page) {
        if (auto* sync = qobject_cast<SyncScreen*>(page)) {
            // Read the bar after the screen drew each event.
            QObject::connect(&controller(), &AppController::stateChanged, sync, [sync, &bar] {
                // Qt calls the slots of a signal in the order they were connected. This one is
                // added once the page exists, so it runs after those connected while the page was
                // being built.
                bar.push_back({sync->view().phaseKey, sync->bar()->value(), sync->bar()->maximum()});
            });
        }
    };
    runTask(controller().init());
    ASSERT_EQ(phase(), AppPhase::connect);

    // Connection: address, database, login and password typed; the test button first.
    auto* connection = shell.pageAs<ConnectionScreen>();
    ASSERT_NE(connection, nullptr);
    EXPECT_FALSE(connection->connectButton()->isEnabled()) << "no address yet";
    QTest::keyClicks(connection->addressField(), QStringLiteral("localhost:8443"));
    // An address with a port is refused while it is typed, with a message and with the connect
    // button held back. Correcting it has to clear the message without any press.
    EXPECT_TRUE(connection->addressError()->isVisible());
    EXPECT_FALSE(connection->connectButton()->isEnabled());
    connection->addressField()->clear();
    QTest::keyClicks(connection->addressField(), QStringLiteral("localhost"));
    EXPECT_FALSE(connection->addressError()->isVisible());
    click(connection->testButton());
    // Both conditions are needed: testing() is false before a test begins as well as after it, and
    // the message shows that there is a result.
    ASSERT_TRUE(waitUntil([&] { return !connection->testing() && connection->testMessage()->isVisible(); }));
    EXPECT_EQ(connection->databaseField()->text(), QStringLiteral("corvel")) << "the only database fills the field";
    EXPECT_TRUE(connection->testMessage()->text().contains(QStringLiteral("18.0")))
        << connection->testMessage()->text().toStdString();
    QTest::keyClicks(connection->loginField(), QString::fromLatin1(FakeOdoo::login));
    click(connection->passwordButton());
    EXPECT_EQ(connection->authMethod(), QStringLiteral("password"));
    QTest::keyClicks(connection->secretField(), QStringLiteral("wrong"));
    click(connection->connectButton());
    // The banner alone is not enough. The next attempt is sent with Return just below, and it must
    // not meet a controller still busy with the refused one.
    ASSERT_TRUE(waitUntil([&] { return connection->errorBanner()->isVisible() && !controller().state().busy(); }));
    EXPECT_EQ(connection->secretField()->text(), QStringLiteral("wrong")) << "a failed login keeps the secret";
    connection->secretField()->clear();
    QTest::keyClicks(connection->secretField(), QString::fromLatin1(FakeOdoo::password));
    QTest::keyClick(connection->secretField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return phase() == AppPhase::selectConfig; }));
    saveShot(&shell.window(), QStringLiteral("flow_select_config"));

    // The choice: two cards, the first tapped; the synchronisation runs to its end.
    auto* choice = shell.pageAs<ConfigSelectScreen>();
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->cards().size(), 2u);
    click(cardNamed(choice->cards(), QStringLiteral("Caisse principale")));
    // A whole synchronisation against the server runs here, hence the limit of 30 seconds instead
    // of the default.
    ASSERT_TRUE(waitUntil([&] { return phase() == AppPhase::cashier; }, 30000));
    ASSERT_FALSE(bar.empty());
    // Searches the recorded steps, as the phases pass too quickly to be watched one by one. With
    // full set, the maximum must be above zero: a bar at 0 of 0 has equal numbers too, but has
    // filled nothing.
    const auto reached = [&](const char* key, bool full) {
        return std::any_of(bar.begin(), bar.end(), [&](const BarStep& step) {
            return step.phase == QLatin1String(key) && (!full || (step.maximum > 0 && step.value == step.maximum));
        });
    };
    EXPECT_TRUE(reached("sync.phase_bootstrap", false));
    EXPECT_TRUE(reached("sync.phase_products", true)) << "the product bar fills up";
    EXPECT_TRUE(reached("sync.phase_done", false));

    // Cashier: the manager, her PIN on the keypad.
    auto* cashiers = shell.pageAs<CashierScreen>();
    ASSERT_NE(cashiers, nullptr);
    EXPECT_EQ(cashiers->cards().size(), 4u);
    click(cardNamed(cashiers->cards(), QStringLiteral("Yasmine Benali")));
    ASSERT_TRUE(waitUntil([&] { return findDialog(shell.nav(), QStringLiteral("pinDialog")) != nullptr; }));
    saveShot(&shell.window(), QStringLiteral("flow_pin"));
    typePin(shell.nav(), QStringLiteral("1234"));
    ASSERT_TRUE(waitUntil([&] { return phase() == AppPhase::session; }));

    // Session: the opening cash as a cashier types it, confirmed.
    auto* session = shell.pageAs<SessionScreen>();
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->cashField()->isVisibleTo(session));
    // The amount is typed with a decimal comma, as in French. It has to reach the server as the
    // number 12.5, which is checked on the request itself below.
    QTest::keyClicks(session->cashField(), QStringLiteral("12,50"));
    click(session->openButton());
    ASSERT_TRUE(waitUntil([&] { return findDialog(shell.nav(), QStringLiteral("confirmButton")) != nullptr; }));
    click(findDialog(shell.nav(), QStringLiteral("confirmButton")));
    ASSERT_TRUE(waitUntil([&] { return phase() == AppPhase::pos; }));
    const FakeJson opened = odoo->requests("open_session");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]["kwargs"]["opening_cash"], 12.5);
    // The phase changes before the page does, so the sale's page is waited for on its own.
    // shell.page() is tested first because there may be none in between.
    ASSERT_TRUE(waitUntil([&] { return shell.page() && shell.page()->objectName() == "salePlaceholder"; }));

    // Lock: a wrong PIN shows the error and empties the mask; the right one unlocks.
    controller().lock();
    ASSERT_EQ(phase(), AppPhase::locked);
    ASSERT_NE(shell.lockScreen(), nullptr);
    EXPECT_TRUE(shell.nav().isCovered());
    // The lock has a navigator of its own, above the covered one of the shell. Its PIN dialog is
    // therefore looked for there; shell.nav() would not find it.
    Navigator& lockNav = shell.lockScreen()->nav();
    click(shell.lockScreen()->unlockAsButton());
    ASSERT_TRUE(waitUntil([&] { return findDialog(lockNav, QStringLiteral("pinDialog")) != nullptr; }));
    QWidget* pinDialog = findDialog(lockNav, QStringLiteral("pinDialog"));
    // Where each key sits in the window: the refusal must not move a key under the cashier's finger.
    const auto keyPlaces = [&] {
        // Writes the places of four keys spread over the pad as one text, such as 1@x,y, so that a
        // single comparison covers them and a failure shows which key moved. The coordinates are
        // those of the window, since a shift of the whole pad would not change a key's place
        // inside it.
        QStringList places;
        auto* keypad = pinDialog->findChild<NumericKeypad*>();
        for (const QString digit : QStringList{"1", "5", "9", "0"}) {
            QPushButton* button = keypad->keyButton(digit);
            const QPoint at = button->mapTo(button->window(), QPoint(0, 0));
            places << QStringLiteral("%1@%2,%3").arg(digit).arg(at.x()).arg(at.y());
        }
        return places.join(QLatin1Char(' '));
    };
    // Lets the pending layout finish, so that the places noted are final and not those of a dialog
    // still being arranged.
    QCoreApplication::processEvents();
    const QString before = keyPlaces();
    typePin(lockNav, QStringLiteral("9999"));
    ASSERT_TRUE(waitUntil([&] { return pinDialog->findChild<ErrorBanner*>()->isVisible(); }));
    // The banner's appearance posts layout requests. They are delivered before the keys are read
    // again, otherwise the old places would be compared with themselves and the check would prove
    // nothing.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(keyPlaces(), before) << "the keys stay where they were when the error shows";
    EXPECT_EQ(pinMask(lockNav), QString()) << "the PIN is emptied after a refusal";
    EXPECT_EQ(pinDialog->findChild<ErrorBanner*>()->text(), QStringLiteral("Code PIN incorrect."));
    EXPECT_FALSE(pinDialog->findChild<QPushButton*>(QStringLiteral("okButton"))->isEnabled());
    EXPECT_EQ(phase(), AppPhase::locked);
    saveShot(&shell.window(), QStringLiteral("flow_lock_wrong_pin"));
    typePin(lockNav, QStringLiteral("1234"));
    ASSERT_TRUE(waitUntil([&] { return phase() == AppPhase::pos && !shell.nav().isCovered(); }));

    // A basic cashier asks for a refund: the manager validates with her PIN, and it is logged.
    runTask(controller().switchCashier());
    ASSERT_TRUE(waitUntil([&] { return shell.pageAs<CashierScreen>() != nullptr; }));
    click(cardNamed(shell.pageAs<CashierScreen>()->cards(), QStringLiteral("Karim El Idrissi")));
    ASSERT_TRUE(waitUntil([&] { return findDialog(shell.nav(), QStringLiteral("pinDialog")) != nullptr; }));
    typePin(shell.nav(), QStringLiteral("0000"));
    ASSERT_TRUE(waitUntil(
        [&] { return phase() == AppPhase::pos && shell.page() && shell.page()->objectName() == "salePlaceholder"; }));
    ASSERT_FALSE(controller().state().isManager());
    // Empty until the guard has answered, which tells no answer yet from a refusal.
    std::optional<bool> allowed;
    // The coroutine takes all it needs as parameters, which are kept in its own frame while it is
    // suspended. The page, the context and the result behind the pointer have to live until it
    // ends, which the wait on allowed below ensures.
    auto ask = [](QWidget* page, AppContext& context, std::optional<bool>* out) -> QCoro::Task<void> {
        *out = co_await PermissionGuard::ensurePermission(page, context, Perm::refundOrder);
    };
    QCoro::Task<void> asking = ask(shell.page(), app.context(), &allowed);
    ASSERT_TRUE(waitUntil([&] { return findDialog(shell.nav(), QStringLiteral("managerValidation")) != nullptr; }));
    QWidget* validation = findDialog(shell.nav(), QStringLiteral("managerValidation"));
    auto* managers = validation->findChild<QComboBox*>(QStringLiteral("managers"));
    ASSERT_NE(managers, nullptr);
    EXPECT_EQ(managers->currentText(), QStringLiteral("Yasmine Benali")) << "the only manager is chosen";
    auto* pinField = validation->findChild<QLineEdit*>(QStringLiteral("secretField"));
    EXPECT_EQ(pinField->window()->focusWidget(), pinField) << "the field takes the focus";
    saveShot(&shell.window(), QStringLiteral("flow_manager_validation"));
    QTest::keyClicks(pinField, QStringLiteral("1111"));
    QTest::keyClick(pinField, Qt::Key_Return);
    auto* error = validation->findChild<QLabel*>(QStringLiteral("validationError"));
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
    // The field has to be empty before the next PIN is typed: otherwise the digits would add up to
    // 11111234 and the right PIN would be refused.
    EXPECT_EQ(pinField->text(), QString());
    QTest::keyClicks(pinField, QStringLiteral("1234"));
    // The wrong PIN was sent with Return and the right one with the button, so both ways of
    // validating are covered.
    click(validation->findChild<QPushButton*>(QStringLiteral("validateButton")));
    ASSERT_TRUE(waitUntil([&] { return allowed.has_value(); }));
    EXPECT_TRUE(*allowed);
    EXPECT_TRUE(app.logger.texts(LogLevel::info)
                    .contains(QStringLiteral("Action \"refund_order\" validated by Yasmine Benali")));

    // Diagnostics over the sale: against the server, then with the server stopped.
    ScreenPages::pushDiagnostics(app.context(), shell.nav());
    ASSERT_TRUE(
        waitUntil([&] { return qobject_cast<DiagnosticsScreen*>(shell.nav().current()->content()) != nullptr; }));
    auto* diagnostics = qobject_cast<DiagnosticsScreen*>(shell.nav().current()->content());
    // Before the first run there are no checks and nothing is running, so an idle screen alone
    // would not mean that the results are there.
    ASSERT_TRUE(waitUntil([&] { return !diagnostics->checks().empty() && !diagnostics->running(); }, 30000));
    // Reads the screen's checks anew at each call, so it also serves after the second run. It
    // returns a copy, or nothing when no row has that label.
    const auto row = [&](const QString& label) -> std::optional<DiagnosticCheck> {
        for (const DiagnosticCheck& check : diagnostics->checks()) {
            if (check.label == label) {
                return check;
            }
        }
        return std::nullopt;
    };
    ASSERT_TRUE(row(QStringLiteral("Serveur")));
    EXPECT_EQ(row(QStringLiteral("Serveur"))->ok, true);
    // Only the beginning and the end are compared, because the time measured before ms changes
    // from run to run.
    EXPECT_TRUE(row(QStringLiteral("Serveur"))->detail.startsWith(QStringLiteral("https://localhost · Odoo 18.0")));
    EXPECT_TRUE(row(QStringLiteral("Serveur"))->detail.endsWith(QStringLiteral(" ms")));
    ASSERT_TRUE(row(QStringLiteral("API Odoo (connecteur)")));
    EXPECT_EQ(row(QStringLiteral("API Odoo (connecteur)"))->ok, true);
    EXPECT_TRUE(row(QStringLiteral("API Odoo (connecteur)"))->detail.endsWith(QStringLiteral(" · db corvel")));
    EXPECT_EQ(row(QStringLiteral("Base locale"))->ok, true);
    EXPECT_TRUE(row(QStringLiteral("Base locale"))->detail.contains(QStringLiteral(" articles, ")))
        << row(QStringLiteral("Base locale"))->detail.toStdString();
    EXPECT_EQ(row(QStringLiteral("Synchronisation"))->ok, true);
    EXPECT_EQ(row(QStringLiteral("Ventes non synchronisées"))->ok, true);
    saveShot(&shell.window(), QStringLiteral("flow_diagnostics"));
    const QString report = diagnostics->copyReport();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), report);
    EXPECT_TRUE(report.startsWith(QStringLiteral("i Application: Corvel POS 1.17.0+4 · "))) << report.toStdString();
    // The line break in front makes sure that the row begins a line of the report.
    EXPECT_TRUE(report.contains(QStringLiteral("\nOK Serveur: https://localhost · Odoo 18.0")));

    odoo->kill();
    click(diagnostics->rerunButton());
    // The server's row disappears when the server cannot be reached. Its absence also proves that
    // the new results have replaced the old ones, since running() may still be false just after
    // the click.
    ASSERT_TRUE(waitUntil([&] { return !diagnostics->running() && !row(QStringLiteral("Serveur")); }, 30000));
    ASSERT_TRUE(row(QStringLiteral("API Odoo (connecteur)")));
    EXPECT_EQ(row(QStringLiteral("API Odoo (connecteur)"))->ok, false);
    EXPECT_EQ(row(QStringLiteral("Base locale"))->ok, true) << "a stopped server does not stop the other checks";
    const QString stopped = diagnostics->copyReport();
    EXPECT_TRUE(stopped.contains(QStringLiteral("\nKO API Odoo (connecteur): "))) << stopped.toStdString();
    saveShot(&shell.window(), QStringLiteral("flow_diagnostics_stopped"));
}

}  // namespace
}  // namespace corvel::test

// A damaged page of a table that holds no sale (the settings and saved values, the receipt templates), met by the
// real start-up and the real window against the fake server: the till offers its backup where the damage is met,
// and, the offer declined or with no backup at all, the journal's unsent sales reach the server once each, live at
// once and offline as soon as the server answers again.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/corvel_app.h"
#include "app/pos_startup.h"
#include "core/log_entry.h"
#include "core/secret_store.h"
#include "data/orders/order_service.h"
#include "data/store/receipt_reference.h"
#include "data/store/sqlite_connection.h"
#include "fake_odoo_fixture.h"
#include "l10n/s.h"
#include "printing/fake_printer_backend.h"
#include "recording_window_operations.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/app_state.h"
#include "state/pos_controller.h"
#include "state/pos_state.h"
#include "state/set_aside_notice.h"
#include "state/settings_controller.h"
#include "support/damaged_page.h"
#include "support/run_task.h"
#include "support/server/card_sale.h"
#include "support/server/workstation.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/settings/database_tab_model.h"

namespace corvel::test {
namespace {

using Till = Workstation;

// A day that sold once online, then twice while the server was away, and a backup exported when asked. Settings
// saved are read back by the next start, which meets the damage first; never saved, the start reads none, and the
// damage is met by what follows it. Gives the unsent sales' uuids.
std::vector<std::string> sellOfflineTwice(Till& till, FakeOdoo& odoo, bool backup, bool saveSettings) {
    till.remember(odoo);
    runTask(till.controller().init());
    till.settle();
    runTask(till.controller().checkSession());
    EXPECT_TRUE(till.state().canSell());
    EXPECT_EQ(till.sell().state, SaleState::confirmed);
    if (saveSettings) {
        SettingsController& settings = till.startup().context().settings();
        EXPECT_TRUE(runTask(settings.save(settings.state())));
    }
    odoo.kill();
    runTask(till.controller().beat());
    runTask(till.controller().beat());
    EXPECT_FALSE(till.state().online());
    std::vector<std::string> unsent;
    for (int i = 0; i < 2; ++i) {
        const SaleOutcome sale = till.sell();
        EXPECT_EQ(sale.state, SaleState::pendingOffline);
        unsent.push_back(sale.order.uuid.toStdString());
    }
    till.settle();
    if (backup) {
        till.backup();
    }
    return unsent;
}

// The dialog on top of the window's routes, null when there is none.
QWidget* topDialog(Till& till) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    Route* route = till.startup().window()->navigator().current();
    return route && route->kind() == Route::Kind::Dialog ? route->content() : nullptr;
}

QPushButton* buttonNamed(QWidget* dialog, const char* name) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->objectName() == QLatin1String(name)) {
            return button;
        }
    }
    return nullptr;
}

// The offer of the backup, answered as a cashier who keeps the file: its restore declined, or, with no backup, its
// message read. False when no offer came.
bool declineTheOffer(Till& till) {
    QWidget* offer = nullptr;
    // The offer follows the failure through the event loop: a few rounds of it, not a time.
    for (int round = 0; round < 50 && !offer; ++round) {
        offer = topDialog(till);
    }
    if (!offer) {
        return false;
    }
    QPushButton* answer = buttonNamed(offer, "cancelButton");
    if (!answer) {
        answer = buttonNamed(offer, "okButton");
    }
    EXPECT_NE(answer, nullptr);
    if (answer) {
        answer->click();
    }
    for (QDeadlineTimer deadline(30000); topDialog(till) == offer && !deadline.hasExpired();) {
    }
    return true;
}

// Waits until every one of the sales reached the server, or gives up after a while; the counts either way.
std::map<std::string, int> awaitSent(Till& till, const FakeOdoo& odoo, const std::vector<std::string>& uuids) {
    std::map<std::string, int> sent;
    for (QDeadlineTimer deadline(30000); !deadline.hasExpired();) {
        sent = submissions(odoo);
        const bool all =
            std::all_of(uuids.begin(), uuids.end(), [&sent](const std::string& u) { return sent.count(u); });
        if (all) {
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    till.settle();
    return submissions(odoo);
}

// A damaged page of a table that holds no sale, met with the server up and with the server away then back: the
// backup is offered where the settings' damage is met (with none, the damage is told), and once that is declined or
// read, the unsent sales go to the server, each once. Settings the start reads stop it, as the program's box offers
// the backup; declined there, the start goes on with the default settings and offers nothing again. A damaged
// template table asks nothing: it prints the default layout when a receipt is made.
TEST(DamagedSettings, TheUnsentSalesGoWhateverElseOfTheFileIsDamaged) {
    const struct Case {
        const char* name;
        const char* table;
        bool backup;
        bool savedSettings;
        bool offered;
    } cases[] = {
        {"settings, with a backup", "kv", true, false, true},
        {"settings, with no backup", "kv", false, false, true},
        {"saved settings read by the start, the offer declined", "kv", true, true, false},
        {"saved settings read by the start, no backup", "kv", false, true, false},
        {"receipt templates", "templates", true, false, false},
    };
    FakeOdooOptions serverOptions;
    serverOptions.size = 40;
    FakeOdoo odoo(serverOptions);
    for (const Case& c : cases) {
        for (const bool live : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (live ? ", live" : ", offline then the server back"));
            odoo.start();
            Till till;
            const std::vector<std::string> unsent = sellOfflineTwice(till, odoo, c.backup, c.savedSettings);
            till.stop();
            overwriteRootPage(till.databasePath(), c.table);
            if (live) {
                odoo.start();
            }

            if (c.savedSettings) {
                EXPECT_ANY_THROW(till.start());
                const std::optional<DatabaseStartFailure> failure = till.startup().databaseFailure();
                ASSERT_TRUE(failure);
                EXPECT_TRUE(failure->canGoOn());
                EXPECT_EQ(failure->newestBackup().has_value(), c.backup);
                ASSERT_NO_THROW(till.start(true));
                EXPECT_EQ(till.startup().context().settings().state().language(), QStringLiteral("fr"));
            } else {
                ASSERT_NO_THROW(till.start());
            }
            till.startup().showInterface();
            runTask(till.controller().init());
            till.settle();
            EXPECT_EQ(declineTheOffer(till), c.offered);
            till.settle();
            if (!live) {
                odoo.start();
                runTask(till.controller().beat());
            }
            const std::map<std::string, int> sent = awaitSent(till, odoo, unsent);
            for (const std::string& uuid : unsent) {
                EXPECT_EQ(sent.count(uuid) ? sent.at(uuid) : 0, 1) << uuid << " sent once";
            }
            // Another beat sends nothing again.
            runTask(till.controller().beat());
            till.settle();
            for (const auto& [uuid, times] : submissions(odoo)) {
                EXPECT_EQ(times, 1) << uuid;
            }
            if (std::string(c.table) == "kv" && live) {
                // Gone on past the damage, the till sells again, signed in anew where the damage had stopped the
                // sign-in: the saved values were made anew.
                till.open();
                EXPECT_TRUE(till.state().canSell());
                EXPECT_EQ(till.sell().state, SaleState::confirmed);
            }
            till.stop();
            odoo.kill();
        }
    }
}

// Whether the program's log holds a line with that text.
bool logged(Till& till, const QString& text) {
    const QList<LogEntry> entries = till.startup().logger()->recent();
    return std::any_of(entries.begin(), entries.end(),
                       [&text](const LogEntry& entry) { return entry.message().contains(text); });
}

// The settings' page damaged on a till that keeps no password, with the server away: the cashier goes on past the
// offer and signs in while the server is still away. The sign-in cannot open the point of sale, whose copy lay on
// the damaged page, but what was typed for the saved connection is kept: once the server answers, the unsent sales
// go and the sign-in goes on, with no second one. Meanwhile the log says what the sales wait for. A sign-in typed
// for another login keeps nothing. The held order of that file, lost with the page, is told when the point of sale
// opens.
TEST(DamagedSettings, WithNoSavedPasswordOneSignInWhileTheServerIsAwaySendsTheSalesOnceItAnswers) {
    FakeOdooOptions serverOptions;
    serverOptions.size = 40;
    FakeOdoo odoo(serverOptions);
    odoo.start();
    Till till;
    const std::vector<std::string> unsent = sellOfflineTwice(till, odoo, true, true);
    PosController& pos = till.startup().context().posController();
    ASSERT_TRUE(pos.addProduct(till.state().catalog()->products().front(), 2));
    ASSERT_TRUE(pos.holdCurrent());
    till.settle();
    // A cashier who never ticked "remember".
    SecretStore& secrets = till.startup().services().secretStore();
    runTask(secrets.write(QString::fromLatin1(AppController::keyRememberSecret), QStringLiteral("0")));
    runTask(secrets.remove(QString::fromLatin1(AppController::keySecret)));
    till.stop();
    overwriteRootPage(till.databasePath(), "kv");

    EXPECT_ANY_THROW(till.start());
    ASSERT_NO_THROW(till.start(true));
    till.startup().showInterface();
    runTask(till.controller().init());
    till.settle();
    EXPECT_EQ(till.state().phase(), AppPhase::connect);
    EXPECT_TRUE(logged(till, QStringLiteral("2 unsent sales of POS 1 wait for a sign-in")));

    const QString url = odoo.baseUrl();
    const QString database = QString::fromLatin1(FakeOdoo::db);
    const QString password = QString::fromLatin1(FakeOdoo::password);
    const QString method = QStringLiteral("password");
    EXPECT_ANY_THROW(
        runTask(till.controller().login(url, database, QStringLiteral("someone.else"), password, method, false)));
    EXPECT_FALSE(logged(till, QStringLiteral("wait for the server")));
    EXPECT_ANY_THROW(
        runTask(till.controller().login(url, database, QString::fromLatin1(FakeOdoo::login), password, method, false)));
    till.settle();
    EXPECT_TRUE(logged(till, QStringLiteral("2 unsent sales of POS 1 wait for the server")));

    odoo.start();
    runTask(till.controller().beat());
    const std::map<std::string, int> sent = awaitSent(till, odoo, unsent);
    for (const std::string& uuid : unsent) {
        EXPECT_EQ(sent.count(uuid) ? sent.at(uuid) : 0, 1) << uuid << " sent once";
    }
    // The sign-in went on by itself to the point of sale, and the lost held order is told there.
    for (QDeadlineTimer deadline(30000); till.state().phase() != AppPhase::cashier && !deadline.hasExpired();) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    till.settle();
    ASSERT_EQ(till.state().phase(), AppPhase::cashier) << "the point of sale open, at its cashiers";
    runTask(till.controller().checkSession());
    ASSERT_TRUE(till.state().canSell());
    const std::vector<SetAsideRow> told = till.state().setAside();
    EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](const SetAsideRow& row) {
        return row.kind == SetAsideRow::Kind::heldSales && row.configId == 1;
    }));
    EXPECT_TRUE(till.startup().context().posController().state().held().empty());
    EXPECT_EQ(till.sell().state, SaleState::confirmed);
    till.stop();
    odoo.kill();
}

// The saved values' page damaged together with their index, the server up: nothing says which values were lost,
// so the cashier of the point of sale is told that a cart with an approved card, held orders or refunds in doubt may
// have been, with what to check, and the damaged file is kept beside the database; the unsent sales go once each.
TEST(DamagedSettings, SavedValuesLostWithTheirIndexAreToldToTheCashier) {
    FakeOdooOptions serverOptions;
    serverOptions.size = 40;
    FakeOdoo odoo(serverOptions);
    odoo.start();
    Till till;
    const std::vector<std::string> unsent = sellOfflineTwice(till, odoo, false, true);
    PosController& pos = till.startup().context().posController();
    ASSERT_TRUE(pos.addProduct(till.state().catalog()->products().front(), 2));
    ASSERT_TRUE(pos.holdCurrent());
    till.settle();
    till.stop();
    overwriteRootPage(till.databasePath(), "kv");
    overwriteIndexRoot(till.databasePath(), "sqlite_autoindex_kv_1");
    odoo.start();

    EXPECT_ANY_THROW(till.start());
    ASSERT_NO_THROW(till.start(true));
    till.startup().showInterface();
    till.open();
    till.settle();
    ASSERT_TRUE(till.state().canSell()) << static_cast<int>(till.state().phase());
    // The sale screen tells it in a dialog.
    QString told;
    if (QWidget* dialog = till.topDialog()) {
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            told += label->text() + QLatin1Char('\n');
        }
    }
    EXPECT_TRUE(told.contains(QStringLiteral("paiement par carte accepté"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("remboursements"))) << told.toStdString();
    const std::map<std::string, int> sent = awaitSent(till, odoo, unsent);
    for (const std::string& uuid : unsent) {
        EXPECT_EQ(sent.count(uuid) ? sent.at(uuid) : 0, 1) << uuid << " sent once";
    }
    const QDir folder = QFileInfo(till.databasePath()).dir();
    EXPECT_FALSE(folder.entryList({QStringLiteral("corvel_pos.db.values-damaged-*")}, QDir::Files).isEmpty())
        << "the damaged file is kept for support";
    till.stop();
    odoo.kill();
}

// The uuids of the sales sent to the server with a payment under the terminal reference, over every run of it.
std::set<std::string> paidWith(const FakeOdoo& odoo, const QString& reference) {
    std::set<std::string> sales;
    for (const auto& request : odoo.requestLogFile()) {
        if (request.value("label", std::string()) != "submit_order") {
            continue;
        }
        for (const auto& payment : request["args"][1]["payments"]) {
            if (payment.value("terminal_ref", std::string()) == reference.toStdString()) {
                sales.insert(request["args"][1]["uuid"].get<std::string>());
            }
        }
    }
    return sales;
}

// The card payment the terminal approved for a sale on screen, kept in the saved cart, then the saved values' page
// damaged together with their index: after "Continuer" the till asks the server for the approved payments no order
// holds, tells what it found, and offers the payment again as a sale set aside with it; the next sale uses it once
// and the server holds one payment for it. The next start finds nothing more to take back.
TEST(DamagedSettings, AnApprovedCardPaymentTheDamagedValuesTookIsOfferedAgainAndUsedOnce) {
    FakeOdooOptions serverOptions;
    serverOptions.size = 40;
    FakeOdoo odoo(serverOptions);
    odoo.start();
    Till till;
    till.remember(odoo);
    till.open();
    till.settle();
    ASSERT_TRUE(till.state().canSell());
    SettingsController& settings = till.startup().context().settings();
    ASSERT_TRUE(runTask(settings.save(settings.state())));
    const auto& methods = till.state().boot()->paymentMethods();
    const auto terminal = std::find_if(methods.begin(), methods.end(), [](const auto& m) { return m.isTerminal(); });
    ASSERT_NE(terminal, methods.end());
    const PaymentMethodInfo card = *terminal;
    const Product product = till.state().catalog()->products().front();

    PosController* pos = &till.startup().context().posController();
    ASSERT_TRUE(pos->addProduct(product, 2));
    const double total = pos->state().totals().total;
    const QString reference = runTask(pos->terminalReference());
    const int64_t methodId = card.id();
    odoo.executeKw("terminal_payment_start", {1, methodId, total, reference.toStdString()});
    odoo.executeKw("terminal_payment_status", {1, methodId, reference.toStdString()});
    const FakeJson approval = odoo.executeKw("terminal_payment_status", {1, methodId, reference.toStdString()});
    ASSERT_EQ(approval["result"]["approved"], true) << approval.dump();
    PaymentLine approved(card, total);
    approved.terminalRef = reference;
    approved.approved = true;
    approved.transactionId = QString::fromStdString(approval["result"]["transaction_id"].get<std::string>());
    approved.cardType = QString::fromStdString(approval["result"]["card_type"].get<std::string>());
    pos->keepTerminalPayment(approved);
    till.settle();
    // Another workstation of the point of sale has a payment approved under a login number of its own, its sale
    // still on its screen: it is no payment this till lost.
    const std::optional<ReceiptReference> numbers = ReceiptReference::read(reference.toStdString());
    ASSERT_TRUE(numbers);
    const std::string others =
        OrderService::receiptRef(numbers->session, numbers->login + 50, numbers->sequence).toStdString();
    odoo.executeKw("terminal_payment_start", {1, methodId, 3.5, others});
    odoo.executeKw("terminal_payment_status", {1, methodId, others});
    ASSERT_EQ(odoo.executeKw("terminal_payment_status", {1, methodId, others})["result"]["approved"], true);
    till.stop();
    overwriteRootPage(till.databasePath(), "kv");
    overwriteIndexRoot(till.databasePath(), "sqlite_autoindex_kv_1");

    EXPECT_ANY_THROW(till.start());
    ASSERT_NO_THROW(till.start(true));
    till.startup().showInterface();
    pos = &till.startup().context().posController();
    std::vector<QString> said;
    QObject::connect(pos, &PosController::stateChanged, [&said](const PosState& before, const PosState& after) {
        if (after.message() && after.message() != before.message()) {
            said.push_back(after.message()->key);
        }
    });
    till.open();
    till.settle();
    ASSERT_TRUE(till.state().canSell()) << static_cast<int>(till.state().phase());
    // Offered again: on screen, the till being free, as a sale set aside with its approved payment.
    const auto onScreen = [&] {
        const auto& kept = pos->state().cart().terminalPayments;
        return std::any_of(kept.begin(), kept.end(), [&](const PaymentLine& line) {
            return line.terminalRef == reference && line.approved && line.method.id() == methodId;
        });
    };
    for (QDeadlineTimer deadline(30000); !onScreen() && !deadline.hasExpired();) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    till.settle();
    ASSERT_TRUE(onScreen()) << "the approved payment is offered again";
    EXPECT_NE(std::find(said.begin(), said.end(), QStringLiteral("pos.msg_lost_cards_found")), said.end());
    EXPECT_EQ(pos->state().cart().terminalPayments.size(), 1u) << "offered once";
    for (const HeldOrder& held : pos->state().held()) {
        EXPECT_TRUE(PosController::heldCardPayments(held).empty()) << "another workstation's payment is not taken";
    }
    QString told;
    if (QWidget* dialog = till.topDialog()) {
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            told += label->text() + QLatin1Char('\n');
        }
    }
    EXPECT_TRUE(told.contains(QStringLiteral("demande au serveur les paiements par carte"))) << told.toStdString();
    // Told while the server is away, the notice says it will be asked once it is back.
    const std::vector<SetAsideRow> lostValues{
        {SetAsideRow::Kind::lostValues, 1, QStringLiteral("kept"), QString(), QStringLiteral("damaged")}};
    const QString toldOffline = SetAsideNotice::text(lostValues, S(QStringLiteral("fr")).translator(), false);
    EXPECT_TRUE(toldOffline.contains(QStringLiteral("lui demandera les paiements par carte acceptés")))
        << toldOffline.toStdString();
    EXPECT_FALSE(toldOffline.contains(QStringLiteral("demande au serveur les paiements par carte")));

    // Used once, on the sale it pays.
    ASSERT_TRUE(pos->addProduct(product, 2));
    ASSERT_DOUBLE_EQ(pos->state().totals().total, total);
    const PaymentLine offered = pos->state().cart().terminalPayments.front();
    const SaleOutcome sold = runTask(pos->checkout({offered}, 0));
    EXPECT_EQ(sold.state, SaleState::confirmed);
    till.settle();
    EXPECT_EQ(paidWith(odoo, reference).size(), 1u) << "one sale holds the payment";
    const FakeJson unused = odoo.executeKw("terminal_payments_unused", {1})["result"];
    ASSERT_EQ(unused.size(), 1u) << unused.dump();
    EXPECT_EQ(unused[0]["reference"], others) << "only the other workstation's payment is left unused";

    // Started again while the damage is still told: the server holds none, and nothing is offered twice.
    till.stop();
    till.start();
    pos = &till.startup().context().posController();
    said.clear();
    QObject::connect(pos, &PosController::stateChanged, [&said](const PosState& before, const PosState& after) {
        if (after.message() && after.message() != before.message()) {
            said.push_back(after.message()->key);
        }
    });
    till.open();
    till.settle();
    for (QDeadlineTimer deadline(30000);
         std::find(said.begin(), said.end(), QStringLiteral("pos.msg_lost_cards_none")) == said.end() &&
         !deadline.hasExpired();) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_NE(std::find(said.begin(), said.end(), QStringLiteral("pos.msg_lost_cards_none")), said.end());
    EXPECT_TRUE(pos->state().cart().terminalPayments.empty());
    for (const HeldOrder& held : pos->state().held()) {
        EXPECT_TRUE(PosController::heldCardPayments(held).empty());
    }
    EXPECT_EQ(paidWith(odoo, reference).size(), 1u);
    till.stop();
    odoo.kill();
}

}  // namespace
}  // namespace corvel::test

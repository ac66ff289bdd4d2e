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
#include <string>
#include <vector>

#include "app/corvel_app.h"
#include "app/pos_startup.h"
#include "core/log_entry.h"
#include "core/secret_store.h"
#include "data/orders/order_service.h"
#include "data/store/sqlite_connection.h"
#include "fake_odoo_fixture.h"
#include "printing/fake_printer_backend.h"
#include "recording_window_operations.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/app_state.h"
#include "state/pos_controller.h"
#include "state/pos_state.h"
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

}  // namespace
}  // namespace corvel::test

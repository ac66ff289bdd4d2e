// A backup restored over a database that sold since it was taken, and damaged pages of the records of numbers given
// (journal, sequences, settings): through the real start-up and restore, offline and then with the fake server back.
// No sale is lost, none is on the server twice and no receipt number is given twice.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <map>
#include <set>
#include <string>

#include "app/corvel_app.h"
#include "data/orders/order_service.h"
#include "data/store/restore_carry_over.h"
#include "data/store/sqlite_connection.h"
#include "data/store/sqlite_store.h"
#include "fake_odoo_fixture.h"
#include "state/app_controller.h"
#include "state/app_state.h"
#include "support/damaged_page.h"
#include "support/run_task.h"
#include "support/server/workstation.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/settings/database_tab_model.h"

namespace corvel::test {
namespace {

// The server's sales: reference -> how many, and every uuid.
struct ServerSales {
    std::map<std::string, int> references;
    std::set<std::string> uuids;
    size_t count = 0;
};

ServerSales serverSales(FakeOdoo& odoo) {
    const FakeJson reply = odoo.executeKw("list_orders", FakeJson::array({1}), FakeJson{{"limit", 200}});
    ServerSales sales;
    for (const auto& order : reply["result"]) {
        ++sales.references[order.value("pos_reference", std::string())];
        sales.uuids.insert(order.value("uuid", std::string()));
        ++sales.count;
    }
    return sales;
}

// The day of the report: two sales sent, a backup, a third sent, two made while the server was away.
struct Day {
    QString backup;
    std::vector<QString> uuids;
    std::vector<QString> references;
};

Day sellTheDay(Workstation& till, FakeOdoo& odoo) {
    Day day;
    till.remember(odoo);
    till.open();
    EXPECT_TRUE(till.state().canSell());
    const auto sold = [&](const SaleOutcome& sale, SaleState expected) {
        EXPECT_EQ(sale.state, expected) << sale.order.reference.toStdString();
        day.uuids.push_back(sale.order.uuid);
        day.references.push_back(sale.order.reference);
    };
    sold(till.sell(), SaleState::confirmed);
    sold(till.sell(), SaleState::confirmed);
    till.settle();
    day.backup = till.backup();
    sold(till.sell(), SaleState::confirmed);
    odoo.kill();
    runTask(till.controller().beat());
    runTask(till.controller().beat());
    EXPECT_FALSE(till.state().online());
    sold(till.sell(), SaleState::pendingOffline);
    sold(till.sell(), SaleState::pendingOffline);
    till.settle();
    return day;
}

// The numbers of "Order 00001-001-0042".
std::pair<int, int> loginAndSequence(const QString& reference) {
    const QStringList parts = reference.section(QLatin1Char(' '), -1).split(QLatin1Char('-'));
    return {parts.value(1).toInt(), parts.value(2).toInt()};
}

TEST(RestoredNumbers, AnOlderBackupRestoredOfflineLosesNoSaleAndGivesNoNumberTwice) {
    FakeOdooOptions serverOptions;
    serverOptions.size = 40;
    FakeOdoo odoo(serverOptions);
    odoo.start();
    Workstation till;
    Day day = sellTheDay(till, odoo);

    // The backup restored through the checked restore, the server still away.
    runTask(till.tab().stageRestore(day.backup));
    till.restart();
    EXPECT_EQ(till.startup().startNotice(), QStringLiteral("notice.restore_carried"));
    till.open();
    ASSERT_FALSE(till.state().online());
    ASSERT_TRUE(till.state().canSell());
    EXPECT_EQ(till.state().pendingCount(), 2) << "the two unsent sales are back in the journal";
    std::set<QString> given(day.references.begin(), day.references.end());
    for (int i = 0; i < 2; ++i) {
        const SaleOutcome sale = till.sell();
        EXPECT_EQ(sale.state, SaleState::pendingOffline);
        EXPECT_TRUE(given.insert(sale.order.reference).second) << sale.order.reference.toStdString() << " twice";
        EXPECT_GT(loginAndSequence(sale.order.reference), loginAndSequence(day.references.back()));
        day.uuids.push_back(sale.order.uuid);
    }
    till.settle();

    // The server back: every sale once, no reference twice.
    odoo.start();
    till.restart();
    till.open();
    till.settle();
    ASSERT_TRUE(till.state().online());
    EXPECT_EQ(till.state().pendingCount(), 0);
    const ServerSales sales = serverSales(odoo);
    EXPECT_EQ(sales.count, 7u);
    for (const QString& uuid : day.uuids) {
        EXPECT_TRUE(sales.uuids.count(uuid.toStdString())) << uuid.toStdString() << " never reached the server";
    }
    for (const auto& [reference, times] : sales.references) {
        EXPECT_EQ(times, 1) << reference;
    }
    SqliteConnection live(till.databasePath().toStdString(), SqliteConnection::Mode::readOnly);
    EXPECT_EQ(live.query("SELECT COUNT(*) FROM orders").front().at(0).toInteger(), 7);
    EXPECT_EQ(live.query("SELECT COUNT(*) FROM orders WHERE status <> 'synced'").front().at(0).toInteger(), 0);
    till.settle();
    odoo.kill();
}

// The set-aside file read around its damage: with the journal's root page damaged, its rows are read from their
// pages and every number from the index of references, so every sale made since the backup is carried and sent
// once; a file that cannot be read at all gives none, and then no sale is numbered offline under the stored login
// number until the server gives a new one.
TEST(RestoredNumbers, WhatTheSetAsideFileCannotGiveIsToldAndNeverNumberedOver) {
    const struct Case {
        const char* name;
        bool wholeFile;  // garbage over the whole file, else over the journal's rows
        const char* notice;
    } cases[] = {
        {"the journal's root page damaged", false, "notice.restore_carried"},
        {"the whole file garbage", true, "notice.restore_unvouched"},
    };
    FakeOdooOptions serverOptions;
    serverOptions.size = 40;
    FakeOdoo odoo(serverOptions);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        odoo.start();
        Workstation till;
        Day day = sellTheDay(till, odoo);
        runTask(till.tab().stageRestore(day.backup));
        till.stop();
        if (c.wholeFile) {
            QFile::remove(till.databasePath() + QStringLiteral("-wal"));
            QFile::remove(till.databasePath() + QStringLiteral("-shm"));
            QFile damaged(till.databasePath());
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
            damaged.write(QByteArray(8192, 'x'));
        } else {
            overwriteRootPage(till.databasePath(), "orders");
        }
        till.start();
        EXPECT_EQ(till.startup().startNotice(), QString::fromLatin1(c.notice));
        till.open();
        ASSERT_FALSE(till.state().online());
        if (!c.wholeFile) {
            // Every number is known: selling goes on after them.
            ASSERT_TRUE(till.state().canSell());
            EXPECT_EQ(till.state().pendingCount(), 2) << "the two unsent sales were carried";
            const SaleOutcome sale = till.sell();
            EXPECT_EQ(sale.state, SaleState::pendingOffline);
            EXPECT_GT(loginAndSequence(sale.order.reference), loginAndSequence(day.references.back()));
            day.uuids.push_back(sale.order.uuid);
            till.settle();
            // The server back: every sale of the day once, no reference twice.
            odoo.start();
            till.restart();
            till.open();
            till.settle();
            ASSERT_TRUE(till.state().online());
            EXPECT_EQ(till.state().pendingCount(), 0);
            const ServerSales sales = serverSales(odoo);
            EXPECT_EQ(sales.count, day.uuids.size());
            for (const QString& uuid : day.uuids) {
                EXPECT_TRUE(sales.uuids.count(uuid.toStdString())) << uuid.toStdString() << " never reached the server";
            }
            for (const auto& [reference, times] : sales.references) {
                EXPECT_EQ(times, 1) << reference;
            }
            till.settle();
            odoo.kill();
            continue;
        }
        EXPECT_FALSE(till.state().canSell());
        EXPECT_EQ(till.state().phase(), AppPhase::session);
        EXPECT_EQ(till.state().notice(), QStringLiteral("notice.offline_restore_unvouched"));

        // With the server, a new login number: a range no restored file holds numbers of.
        odoo.start();
        till.restart();
        till.open();
        ASSERT_TRUE(till.state().online());
        ASSERT_TRUE(till.state().canSell());
        EXPECT_GT(*till.state().loginNumber(), loginAndSequence(day.references.back()).first);
        const SaleOutcome online = till.sell();
        EXPECT_EQ(online.state, SaleState::confirmed);
        // Then offline again, under that login number.
        odoo.kill();
        runTask(till.controller().beat());
        runTask(till.controller().beat());
        const SaleOutcome offline = till.sell();
        EXPECT_EQ(offline.state, SaleState::pendingOffline);
        till.settle();
        till.restart();
        till.open();
        EXPECT_TRUE(till.state().canSell()) << "vouched for by the new login number";
        odoo.start();
        till.restart();
        till.open();
        till.settle();
        const ServerSales sales = serverSales(odoo);
        for (const auto& [reference, times] : sales.references) {
            EXPECT_EQ(times, 1) << reference;
        }
        EXPECT_TRUE(sales.uuids.count(offline.order.uuid.toStdString()));
        till.settle();
        odoo.kill();
    }
}

// Lets the point of sale's check of owed receipts, started on its own when the till opened, end before the start
// that runs it goes: it reads the journal, and must not resume into a start that ended.
void letReceiptsCheckEnd(Workstation& till) {
    const QDir logs(QDir(till.startup().supportPath()).filePath(QStringLiteral("logs")));
    for (QDeadlineTimer deadline(30000); !deadline.hasExpired();) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (const QString& name : logs.entryList(QDir::Files)) {
            QFile log(logs.filePath(name));
            if (log.open(QIODevice::ReadOnly) && log.readAll().contains("Receipts owed")) {
                return;
            }
        }
    }
}

bool offersRestore(QWidget* dialog) {
    if (!dialog) {
        return false;
    }
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Restaurer et redémarrer")) {
            return true;
        }
    }
    return false;
}

// A damaged page of each record of the numbers given, met offline: the journal and the settings are offered their
// backup (at start, or wherever the damage is met, with its line in the log); the sequences are made anew from the
// journal and selling goes on after its highest number.
TEST(RestoredNumbers, ADamagedRecordOfNumbersOfflineIsOfferedItsBackupOrRebuilt) {
    FakeOdooOptions serverOptions;
    serverOptions.size = 40;
    FakeOdoo odoo(serverOptions);
    // The journal last: its point of sale's check of owed receipts, which meets the damage, may outlive the start.
    for (const char* table : {"kv", "sequences", "orders"}) {
        SCOPED_TRACE(table);
        odoo.start();
        Workstation till;
        Day day = sellTheDay(till, odoo);
        till.backup();
        till.stop();
        overwriteRootPage(till.databasePath(), table);
        try {
            till.start();
        } catch (const std::exception&) {
            // The start itself met the damage: its box offers the backup.
            ASSERT_TRUE(till.startup().databaseFailure().has_value()) << table;
            EXPECT_TRUE(till.startup().databaseFailure()->newestBackup().has_value());
            continue;
        }
        till.startup().showInterface();
        runTask(till.controller().init());
        till.settle();
        if (std::string(table) == "sequences") {
            runTask(till.controller().checkSession());
            ASSERT_TRUE(till.state().canSell());
            const SaleOutcome sale = till.sell();
            EXPECT_EQ(sale.state, SaleState::pendingOffline);
            EXPECT_EQ(loginAndSequence(sale.order.reference).second,
                      loginAndSequence(day.references.back()).second + 1);
            till.settle();
            letReceiptsCheckEnd(till);
            continue;
        }
        ASSERT_TRUE(till.state().error().has_value());
        QWidget* offer = till.topDialog();
        EXPECT_TRUE(offersRestore(offer));
        // Declined, so that nothing of the offer waits when the start goes.
        if (offer) {
            for (QPushButton* button : offer->findChildren<QPushButton*>()) {
                if (button->objectName() == QStringLiteral("cancelButton")) {
                    button->click();
                }
            }
            for (QDeadlineTimer deadline(30000); !deadline.hasExpired();) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                Route* route = till.startup().window()->navigator().current();
                if (!route || route->kind() != Route::Kind::Dialog) {
                    break;
                }
            }
        }
        till.settle();
        if (std::string(table) == "orders") {
            letReceiptsCheckEnd(till);
        }
    }
}

}  // namespace
}  // namespace corvel::test

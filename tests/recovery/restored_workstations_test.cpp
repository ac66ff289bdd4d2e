// Whose backup is restored, which page of the journal is damaged and what the stored last number says: through the
// real start-up and restore, two workstations of one point of sale against the fake server over TLS, offline and
// then with the server back. Every paid sale reaches the server once, no reference is given twice, and nothing the
// set-aside file still holds is left behind.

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

#include "data/orders/order_service.h"
#include "data/store/database_maintenance.h"
#include "data/store/database_pages.h"
#include "data/store/sqlite_connection.h"
#include "data/store/sqlite_store.h"
#include "data/store/workstation_identity.h"
#include "fake_odoo_fixture.h"
#include "l10n/s.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/app_state.h"
#include "support/damaged_page.h"
#include "support/run_task.h"
#include "support/server/workstation.h"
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
    const FakeJson reply = odoo.executeKw("list_orders", FakeJson::array({1}), FakeJson{{"limit", 500}});
    ServerSales sales;
    for (const auto& order : reply["result"]) {
        ++sales.references[order.value("pos_reference", std::string())];
        sales.uuids.insert(order.value("uuid", std::string()));
        ++sales.count;
    }
    return sales;
}

// Every sale of the list on the server once, and nothing else; no reference twice.
void expectEachOnceOnTheServer(FakeOdoo& odoo, const std::set<QString>& uuids) {
    const ServerSales sales = serverSales(odoo);
    EXPECT_EQ(sales.count, uuids.size());
    for (const QString& uuid : uuids) {
        EXPECT_TRUE(sales.uuids.count(uuid.toStdString())) << uuid.toStdString() << " never reached the server";
    }
    for (const auto& [reference, times] : sales.references) {
        EXPECT_EQ(times, 1) << reference << " given twice";
    }
}

void goOffline(Workstation& till) {
    runTask(till.controller().beat());
    runTask(till.controller().beat());
    EXPECT_FALSE(till.state().online());
}

// The server back: the till starts again, signs in and sends what waits; what a damaged page took stays counted.
void sendWhatWaits(Workstation& till, int64_t lost = 0) {
    till.restart();
    till.open();
    till.settle();
    EXPECT_TRUE(till.state().online());
    EXPECT_EQ(till.state().pendingCount(), lost);
}

// The numbers of "Order 00001-001-0042".
std::pair<int, int> loginAndSequence(const QString& reference) {
    const QStringList parts = reference.section(QLatin1Char(' '), -1).split(QLatin1Char('-'));
    return {parts.value(1).toInt(), parts.value(2).toInt()};
}

// The report: workstation B of the same point of sale signs in after A (login number 2), sells twice, and its
// backup is restored on A, which had sold under login number 1 and had two sales unsent. The restore is told as
// another's before anything is staged; A keeps its own login number and its own unsent sales, sells offline after
// its own numbers, and B goes on offline under its own: back online, the server holds each sale once.
TEST(RestoredWorkstations, AnotherWorkstationsBackupNeverGivesItsNumbersTwice) {
    FakeOdooOptions serverOptions;
    serverOptions.size = 40;
    FakeOdoo odoo(serverOptions);
    odoo.start();
    std::set<QString> sold;
    const auto sell = [&sold](Workstation& till, SaleState expected) {
        const SaleOutcome sale = till.sell();
        EXPECT_EQ(sale.state, expected) << sale.order.reference.toStdString();
        EXPECT_TRUE(sold.insert(sale.order.uuid).second);
        return sale;
    };

    Workstation a;
    a.remember(odoo);
    a.open();
    ASSERT_TRUE(a.state().canSell());
    const int64_t loginOfA = *a.state().loginNumber();
    sell(a, SaleState::confirmed);
    Workstation b;
    b.remember(odoo);
    b.open();
    ASSERT_TRUE(b.state().canSell());
    const int64_t loginOfB = *b.state().loginNumber();
    ASSERT_NE(loginOfA, loginOfB);
    sell(b, SaleState::confirmed);
    sell(b, SaleState::confirmed);
    b.settle();
    const QString backupOfB = b.backup();
    EXPECT_NE(a.startup().identity(), b.startup().identity());

    odoo.kill();
    goOffline(a);
    goOffline(b);
    std::set<std::pair<int, int>> givenByA;
    for (int i = 0; i < 2; ++i) {
        givenByA.insert(loginAndSequence(sell(a, SaleState::pendingOffline).order.reference));
    }
    a.settle();

    // The one check of the database page: the file is another workstation's.
    const RestoreCheck check = runTask(a.tab().prepareRestore(backupOfB));
    EXPECT_EQ(check.owner, RestoreCheck::Owner::another);
    a.tab().commitRestore();
    a.restart();
    EXPECT_EQ(a.startup().startNotice(), QStringLiteral("notice.restore_other"));
    a.open();
    ASSERT_FALSE(a.state().online());
    ASSERT_TRUE(a.state().canSell()) << "A has a login number of its own in the session";
    EXPECT_EQ(a.state().loginNumber(), loginOfA);
    EXPECT_EQ(a.state().pendingCount(), 2) << "A's own unsent sales were carried";
    for (int i = 0; i < 2; ++i) {
        const SaleOutcome sale = sell(a, SaleState::pendingOffline);
        EXPECT_EQ(loginAndSequence(sale.order.reference).first, loginOfA);
        EXPECT_GT(loginAndSequence(sale.order.reference), *givenByA.rbegin());
    }
    a.settle();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(loginAndSequence(sell(b, SaleState::pendingOffline).order.reference).first, loginOfB);
    }
    b.settle();

    odoo.start();
    sendWhatWaits(a);
    sendWhatWaits(b);
    expectEachOnceOnTheServer(odoo, sold);
    a.settle();
    b.settle();
    odoo.kill();
}

// A new machine that takes a failed one's backup keeps its own identity: the backup's unsent sales reach the server
// from it, once each, but it sells offline only once the server gave it a login number of its own. Until then the
// till says why it cannot; the cashier signs in online and sells.
TEST(RestoredWorkstations, ANewMachineRestoringAFailedOnesBackupSellsUnderItsOwnLoginNumber) {
    FakeOdooOptions serverOptions;
    serverOptions.size = 40;
    FakeOdoo odoo(serverOptions);
    odoo.start();
    std::set<QString> sold;
    QString backupOfFailed;
    {
        Workstation failed;
        failed.remember(odoo);
        failed.open();
        ASSERT_TRUE(failed.state().canSell());
        sold.insert(failed.sell().order.uuid);
        odoo.kill();
        goOffline(failed);
        for (int i = 0; i < 2; ++i) {
            const SaleOutcome sale = failed.sell();
            EXPECT_EQ(sale.state, SaleState::pendingOffline);
            sold.insert(sale.order.uuid);
        }
        failed.settle();
        backupOfFailed = failed.backup();
        const QString copy =
            QDir::temp().filePath(QStringLiteral("corvel-failed-%1.db").arg(QCoreApplication::applicationPid()));
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(backupOfFailed, copy));
        backupOfFailed = copy;
        failed.stop();
    }

    Workstation replacement;
    replacement.remember(odoo);
    // Set up for the same point of sale, never connected yet.
    runTask(replacement.startup().services().secretStore().write(QString::fromLatin1(AppController::keyConfigId),
                                                                 QStringLiteral("1")));
    const RestoreCheck check = runTask(replacement.tab().prepareRestore(backupOfFailed));
    EXPECT_EQ(check.owner, RestoreCheck::Owner::another);
    replacement.tab().commitRestore();
    QFile::remove(backupOfFailed);
    replacement.restart();
    EXPECT_EQ(replacement.startup().startNotice(), QStringLiteral("notice.restore_other"));
    replacement.open();
    ASSERT_FALSE(replacement.state().online());
    EXPECT_FALSE(replacement.state().canSell());
    EXPECT_EQ(replacement.state().phase(), AppPhase::session);
    EXPECT_EQ(replacement.state().notice(), QStringLiteral("notice.offline_login_others"));

    odoo.start();
    replacement.restart();
    replacement.open();
    replacement.settle();
    ASSERT_TRUE(replacement.state().online());
    ASSERT_TRUE(replacement.state().canSell());
    const SaleOutcome online = replacement.sell();
    EXPECT_EQ(online.state, SaleState::confirmed);
    sold.insert(online.order.uuid);
    // Then offline under the login number the server gave it.
    odoo.kill();
    goOffline(replacement);
    const SaleOutcome offline = replacement.sell();
    EXPECT_EQ(offline.state, SaleState::pendingOffline);
    sold.insert(offline.order.uuid);
    replacement.settle();
    odoo.start();
    sendWhatWaits(replacement);
    expectEachOnceOnTheServer(odoo, sold);
    replacement.settle();
    odoo.kill();
}

QPushButton* buttonOf(QWidget* dialog, const QString& name) {
    return dialog ? dialog->findChild<QPushButton*>(name) : nullptr;
}

// A damaged journal met while the till runs, with another workstation's backup the newest in the folder: the
// window's offer, taken, says whose the backup is before anything is staged. Declined there, nothing is staged;
// taken, it is, as the database page stages it.
TEST(RestoredWorkstations, TheWindowsOfferTellsAnotherWorkstationsBackupBeforeStagingIt) {
    FakeOdooOptions serverOptions;
    serverOptions.size = 40;
    FakeOdoo odoo(serverOptions);
    odoo.start();
    for (const bool anyway : {false, true}) {
        SCOPED_TRACE(anyway ? "restored anyway" : "declined");
        Workstation other;
        other.remember(odoo);
        other.open();
        other.settle();
        const QString backupOfOther = other.backup();
        Workstation till;
        till.remember(odoo);
        till.open();
        till.sell();
        odoo.kill();
        goOffline(till);
        till.sell();
        till.sell();
        till.settle();
        const QString folder = till.tab().ensureBackupDir();
        ASSERT_TRUE(
            QFile::copy(backupOfOther, QDir(folder).filePath(QStringLiteral("corvel_pos_2099-01-01_00-00.db"))));
        other.stop();
        till.stop();
        overwriteRootPage(till.databasePath(), "orders");
        till.start();
        till.startup().showInterface();
        runTask(till.controller().init());
        till.settle();
        ASSERT_TRUE(till.state().error().has_value()) << "the damage is met";
        QWidget* offer = till.topDialog();
        ASSERT_NE(buttonOf(offer, QStringLiteral("confirmButton")), nullptr);
        buttonOf(offer, QStringLiteral("confirmButton"))->click();
        QWidget* question = nullptr;
        for (QDeadlineTimer deadline(30000); !deadline.hasExpired() && (!question || question == offer);) {
            question = till.topDialog();
        }
        ASSERT_NE(question, nullptr);
        QStringList texts;
        for (const QLabel* label : question->findChildren<QLabel*>()) {
            texts << label->text();
        }
        EXPECT_TRUE(texts.join(QLatin1Char('\n')).contains(S().t(QStringLiteral("db.restore_other"))))
            << texts.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(till.tab().hasPending()) << "nothing staged before the answer";
        buttonOf(question, anyway ? QStringLiteral("confirmButton") : QStringLiteral("cancelButton"))->click();
        for (QDeadlineTimer deadline(30000); !deadline.hasExpired();) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (till.tab().hasPending() == anyway && (!anyway || till.topDialog() != question)) {
                break;
            }
        }
        EXPECT_EQ(till.tab().hasPending(), anyway);
        // The restart question, when the backup was staged, is left unanswered: the till is stopped below.
        if (anyway) {
            QWidget* restart = till.topDialog();
            ASSERT_NE(buttonOf(restart, QStringLiteral("cancelButton")), nullptr);
            buttonOf(restart, QStringLiteral("cancelButton"))->click();
        }
        till.settle();
        odoo.start();
    }
    odoo.kill();
}

// The journal damaged under the unsent sales of the set-aside file, at its root page or at a page in its middle
// among 55 sales: the backup restored over it, every sale whose row is whole on its page is carried and reaches the
// server once; only the sales written on the damaged page itself are lost, and the start says so.
TEST(RestoredWorkstations, EverySaleWholeOnAPageOfADamagedJournalIsCarriedAndSentOnce) {
    const struct Case {
        const char* name;
        int offline;
        bool root;
    } cases[] = {
        {"the root page, 12 sales since the backup", 12, true},
        {"a middle page among 55 sales, 45 since the backup", 45, false},
    };
    FakeOdooOptions serverOptions;
    serverOptions.size = 40;
    FakeOdoo odoo(serverOptions);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        odoo.start();
        const size_t before = serverSales(odoo).count;
        Workstation till;
        till.remember(odoo);
        till.open();
        ASSERT_TRUE(till.state().canSell());
        std::set<QString> sold{till.sell().order.uuid};
        till.settle();
        const QString backup = till.backup();
        for (int i = c.root ? 0 : 9; i > 0; --i) {
            sold.insert(till.sell().order.uuid);
        }
        odoo.kill();
        goOffline(till);
        for (int i = 0; i < c.offline; ++i) {
            sold.insert(till.sell().order.uuid);
        }
        till.settle();
        till.stop();

        if (c.root) {
            overwriteRootPage(till.databasePath(), "orders");
        } else {
            ASSERT_GT(overwriteMiddlePage(till.databasePath(), "orders"), 0);
        }
        // What the damaged file still holds, whole on its pages.
        std::set<QString> whole;
        for (const DatabasePages::Row& row :
             DatabasePages::tableRows(
                 till.databasePath().toStdString(),
                 [](const std::vector<DatabasePages::Kind>& columns) { return columns.size() == 15; })
                 .rows) {
            whole.insert(*row.values[0].toQString());
        }
        std::set<QString> lost;
        for (const QString& uuid : sold) {
            if (!whole.count(uuid)) {
                lost.insert(uuid);
            }
        }
        EXPECT_EQ(lost.empty(), c.root) << "the middle page held sales";
        DatabaseMaintenance::stageRestore(till.databasePath(), backup);
        till.start();
        EXPECT_EQ(till.startup().startNotice(), lost.empty() ? QStringLiteral("notice.restore_carried")
                                                             : QStringLiteral("notice.restore_sales_left"));
        till.open();
        ASSERT_FALSE(till.state().online());
        EXPECT_EQ(till.state().pendingCount(), c.offline) << "the sales left in the kept file are counted as owed";
        ASSERT_TRUE(till.state().canSell()) << "every number is known from the index of references";
        const SaleOutcome after = till.sell();
        EXPECT_EQ(after.state, SaleState::pendingOffline);
        sold.insert(after.order.uuid);
        till.settle();

        odoo.start();
        sendWhatWaits(till, static_cast<int64_t>(lost.size()));
        std::set<QString> expected;
        for (const QString& uuid : sold) {
            if (!lost.count(uuid)) {
                expected.insert(uuid);
            }
        }
        const ServerSales sales = serverSales(odoo);
        EXPECT_EQ(sales.count - before, expected.size());
        for (const QString& uuid : expected) {
            EXPECT_TRUE(sales.uuids.count(uuid.toStdString())) << uuid.toStdString() << " left behind";
        }
        for (const auto& [reference, times] : sales.references) {
            EXPECT_EQ(times, 1) << reference << " given twice";
        }
        till.settle();
        odoo.kill();
    }
}

// The report's stored last number, 2147483646 with five sales in the journal: offline, the next sale is numbered
// after the journal's highest and the damage is told; back online, each sale reaches the server once.
TEST(RestoredWorkstations, ALastNumberFarBeyondTheJournalIsToldAndOfflineSellingGoesOn) {
    FakeOdooOptions serverOptions;
    serverOptions.size = 40;
    FakeOdoo odoo(serverOptions);
    odoo.start();
    Workstation till;
    till.remember(odoo);
    till.open();
    ASSERT_TRUE(till.state().canSell());
    std::set<QString> sold;
    QString last;
    for (int i = 0; i < 5; ++i) {
        const SaleOutcome sale = till.sell();
        sold.insert(sale.order.uuid);
        last = sale.order.reference;
    }
    till.settle();
    till.stop();
    {
        SqliteConnection file(till.databasePath().toStdString(), SqliteConnection::Mode::readWrite);
        EXPECT_EQ(file.execute("UPDATE sequences SET last_seq = 2147483646"), 1);
    }
    odoo.kill();
    till.start();
    till.open();
    ASSERT_FALSE(till.state().online());
    ASSERT_TRUE(till.state().canSell());
    for (int i = 1; i <= 2; ++i) {
        const SaleOutcome sale = till.sell();
        ASSERT_EQ(sale.state, SaleState::pendingOffline) << (sale.error ? sale.error->details().toStdString() : "");
        EXPECT_EQ(loginAndSequence(sale.order.reference),
                  std::make_pair(loginAndSequence(last).first, loginAndSequence(last).second + i));
        sold.insert(sale.order.uuid);
    }
    till.controller().tellSetAsideNow();
    bool told = false;
    for (const SetAsideRow& row : till.state().setAside()) {
        told = told || (row.kind == SetAsideRow::Kind::sequence && row.reason.contains(QStringLiteral("far beyond")));
    }
    EXPECT_TRUE(told) << "the damaged number is told";
    till.settle();

    odoo.start();
    sendWhatWaits(till);
    expectEachOnceOnTheServer(odoo, sold);
    till.settle();
    odoo.kill();
}

}  // namespace
}  // namespace corvel::test

// A workstation's support folder copied whole, beside the original or onto another machine, through the real start
// against the fake server over TLS: the copy is told, takes an identity and a login number of its own, and never
// sells under the original's; the original's own restart is unaffected. Back online, the server holds each sale once
// and no reference twice.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <map>
#include <set>
#include <string>

#include "data/store/database_maintenance.h"
#include "data/store/login_ownership.h"
#include "data/store/sqlite_connection.h"
#include "fake_odoo_fixture.h"
#include "state/app_controller.h"
#include "state/app_state.h"
#include "support/run_task.h"
#include "support/server/workstation.h"

namespace corvel::test {
namespace {

void goOffline(Workstation& till) {
    runTask(till.controller().beat());
    runTask(till.controller().beat());
    EXPECT_FALSE(till.state().online());
}

int loginOf(const QString& reference) {
    return reference.section(QLatin1Char(' '), -1).section(QLatin1Char('-'), 1, 1).toInt();
}

TEST(CopiedWorkstation, ACopyOfTheFolderSellsOnlyUnderALoginNumberOfItsOwn) {
    const struct Case {
        const char* name;
        const char* machine;  // the copy's machine; none: the original's
        const char* notice;
    } cases[] = {
        {"beside the original", nullptr, "notice.workstation_other_folder"},
        {"on another machine", "5d41402abc4b2a76b9719d911017c592", "notice.workstation_other_machine"},
    };
    FakeOdooOptions serverOptions;
    serverOptions.size = 40;
    FakeOdoo odoo(serverOptions);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        odoo.start();
        std::set<QString> sold;
        const auto sell = [&sold](Workstation& till, SaleState expected) {
            const SaleOutcome sale = till.sell();
            EXPECT_EQ(sale.state, expected) << sale.order.reference.toStdString();
            EXPECT_TRUE(sold.insert(sale.order.uuid).second);
            return sale;
        };

        Workstation original;
        original.remember(odoo);
        original.open();
        ASSERT_TRUE(original.state().canSell());
        const int64_t loginOfOriginal = *original.state().loginNumber();
        const QString identity = original.startup().identity();
        sell(original, SaleState::confirmed);
        const QString ownBackup = original.backup();
        odoo.kill();
        goOffline(original);
        sell(original, SaleState::pendingOffline);
        original.stop();

        Workstation copy;
        if (c.machine) {
            copy.runOn(QString::fromLatin1(c.machine));
        }
        copy.startOnCopyOf(original);
        EXPECT_NE(copy.startup().identity(), identity);
        EXPECT_EQ(copy.startup().startNotice(), QString::fromLatin1(c.notice));
        copy.open();
        ASSERT_FALSE(copy.state().online());
        EXPECT_FALSE(copy.state().canSell()) << "offline, the copy has no login number of its own";
        EXPECT_EQ(copy.state().notice(), QStringLiteral("notice.offline_login_others"));
        EXPECT_EQ(copy.state().pendingCount(), 1) << "the folder's unsent sale is kept";

        // The original starts again as it was, and restores its own backup as its own.
        original.start();
        EXPECT_EQ(original.startup().identity(), identity);
        EXPECT_FALSE(original.startup().startNotice().has_value());
        original.open();
        ASSERT_TRUE(original.state().canSell());
        EXPECT_EQ(original.state().loginNumber(), loginOfOriginal);
        EXPECT_EQ(loginOf(sell(original, SaleState::pendingOffline).order.reference), loginOfOriginal);
        original.settle();
        const RestoreCheck check = runTask(original.tab().prepareRestore(ownBackup));
        EXPECT_EQ(check.owner, RestoreCheck::Owner::thisWorkstation);
        original.tab().commitRestore();
        original.restart();
        EXPECT_EQ(original.startup().identity(), identity);
        EXPECT_EQ(original.startup().startNotice(), QStringLiteral("notice.restore_carried"));
        original.open();
        ASSERT_TRUE(original.state().canSell());
        EXPECT_EQ(original.state().pendingCount(), 2);
        EXPECT_EQ(loginOf(sell(original, SaleState::pendingOffline).order.reference), loginOfOriginal);
        original.settle();

        // The server back, the copy is given a login number of its own and sells under it, online and offline.
        odoo.start();
        const QString identityOfCopy = copy.startup().identity();
        copy.restart();
        EXPECT_FALSE(copy.startup().startNotice().has_value()) << "told once";
        EXPECT_EQ(copy.startup().identity(), identityOfCopy);
        copy.open();
        copy.settle();
        ASSERT_TRUE(copy.state().online());
        ASSERT_TRUE(copy.state().canSell());
        const int64_t loginOfCopy = *copy.state().loginNumber();
        EXPECT_NE(loginOfCopy, loginOfOriginal);
        EXPECT_EQ(loginOf(sell(copy, SaleState::confirmed).order.reference), loginOfCopy);
        odoo.kill();
        goOffline(copy);
        EXPECT_EQ(loginOf(sell(copy, SaleState::pendingOffline).order.reference), loginOfCopy);
        copy.settle();

        odoo.start();
        for (Workstation* till : {&original, &copy}) {
            till->restart();
            till->open();
            till->settle();
            EXPECT_TRUE(till->state().online());
            EXPECT_EQ(till->state().pendingCount(), 0);
        }
        const FakeJson reply = odoo.executeKw("list_orders", FakeJson::array({1}), FakeJson{{"limit", 500}});
        std::map<std::string, int> references;
        std::set<std::string> uuids;
        for (const auto& order : reply["result"]) {
            ++references[order.value("pos_reference", std::string())];
            uuids.insert(order.value("uuid", std::string()));
        }
        for (const QString& uuid : sold) {
            EXPECT_TRUE(uuids.count(uuid.toStdString())) << uuid.toStdString() << " never reached the server";
        }
        for (const auto& [reference, times] : references) {
            EXPECT_EQ(times, 1) << reference << " given twice";
        }
        original.settle();
        copy.settle();
        odoo.kill();
    }
}

// The original's file lost the name of its workstation (a damaged page of saved values took it) before the folder
// was copied: the copy, which cannot tell that file from one of an earlier version, never takes its login numbers
// for its own, and offline sells nothing under them. The original, still in its place, keeps them.
TEST(CopiedWorkstation, ACopyOfAFileThatLostItsOwnersNameSellsNotUnderTheOriginalsLoginNumber) {
    FakeOdooOptions serverOptions;
    serverOptions.size = 40;
    FakeOdoo odoo(serverOptions);
    odoo.start();
    Workstation original;
    original.remember(odoo);
    original.open();
    ASSERT_TRUE(original.state().canSell());
    const int64_t loginOfOriginal = *original.state().loginNumber();
    EXPECT_EQ(original.sell().state, SaleState::confirmed);
    odoo.kill();
    goOffline(original);
    original.stop();
    {
        SqliteConnection file(original.databasePath().toStdString(), SqliteConnection::Mode::readWrite);
        file.execute("DELETE FROM kv WHERE key = ?", {std::string(LoginOwnership::kOwnerKey)});
    }

    Workstation copy;
    copy.runOn(QStringLiteral("5d41402abc4b2a76b9719d911017c592"));
    copy.startOnCopyOf(original);
    copy.open();
    ASSERT_FALSE(copy.state().online());
    EXPECT_FALSE(copy.state().canSell()) << "offline, the copy has no login number of its own";
    EXPECT_NE(copy.state().loginNumber(), std::optional<int64_t>(loginOfOriginal));

    original.start();
    original.open();
    ASSERT_TRUE(original.state().canSell());
    EXPECT_EQ(original.state().loginNumber(), loginOfOriginal);
    EXPECT_EQ(loginOf(original.sell().order.reference), loginOfOriginal);
    original.settle();
}

}  // namespace
}  // namespace corvel::test

// A damaged leaf in the middle of the journal under 50 unsent sales, met by the real start-up and the real window
// against the fake server, the journal kept (no backup, or the backup declined): every sale whole on a page reaches
// the server once, and the sales the page took are told to the cashier with their count and counted as owed.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPushButton>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/corvel_app.h"
#include "app/pos_startup.h"
#include "data/store/sqlite_connection.h"
#include "fake_odoo_fixture.h"
#include "l10n/s.h"
#include "state/app_controller.h"
#include "state/app_state.h"
#include "state/set_aside_notice.h"
#include "support/damaged_page.h"
#include "support/run_task.h"
#include "support/server/card_sale.h"
#include "support/server/workstation.h"

namespace corvel::test {
namespace {

constexpr int kSales = 50;

QPushButton* buttonNamed(QWidget* dialog, const char* name) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->objectName() == QLatin1String(name)) {
            return button;
        }
    }
    return nullptr;
}

// The offer of the backup answered as a cashier who keeps the file: its restore declined, or, with no backup, its
// message read.
void keepTheFile(Workstation& till) {
    QWidget* offer = till.topDialog();
    ASSERT_NE(offer, nullptr) << "the damage is offered its backup, or told";
    QPushButton* answer = buttonNamed(offer, "cancelButton");
    if (!answer) {
        answer = buttonNamed(offer, "okButton");
    }
    ASSERT_NE(answer, nullptr);
    answer->click();
    till.settle();
}

// The uuids of the sales whose rows lie on a page of the closed journal.
std::set<std::string> salesOn(const QString& path, int64_t page, const std::vector<std::string>& uuids) {
    const int64_t pageSize = tablePages(path, "orders").pageSize;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.seek((page - 1) * pageSize));
    const QByteArray bytes = file.read(pageSize);
    std::set<std::string> on;
    for (const std::string& uuid : uuids) {
        if (bytes.contains(QByteArray::fromStdString(uuid))) {
            on.insert(uuid);
        }
    }
    return on;
}

TEST(DamagedJournalPages, EverySaleOfADamagedLeafReachesTheServerOrIsToldAndCounted) {
    const struct Case {
        const char* name;
        bool headerOnly;          // the leaf's header is gone; else the whole page is garbage
        bool backup;              // a backup is there, and declined
        bool everyIndex = false;  // every index of the journal is lost with the leaf: nothing names its sales
    } cases[] = {
        {"a leaf whose header is gone, no backup", true, false},
        {"a leaf whose header is gone, the backup declined", true, true},
        {"a leaf lost whole, no backup", false, false},
        {"a leaf lost whole with every index, no backup", false, false, true},
    };
    FakeOdooOptions serverOptions;
    serverOptions.size = 40;
    FakeOdoo odoo(serverOptions);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        odoo.start();
        Workstation till;
        till.remember(odoo);
        runTask(till.controller().init());
        runTask(till.controller().checkSession());
        ASSERT_TRUE(till.state().canSell());
        odoo.kill();
        runTask(till.controller().beat());
        runTask(till.controller().beat());
        ASSERT_FALSE(till.state().online());
        std::vector<std::string> unsent;
        for (int i = 0; i < kSales; ++i) {
            const SaleOutcome sale = till.sell();
            ASSERT_EQ(sale.state, SaleState::pendingOffline);
            unsent.push_back(sale.order.uuid.toStdString());
        }
        till.settle();
        if (c.backup) {
            till.backup();
        }
        till.stop();

        const int64_t leaf = middlePage(till.databasePath(), "orders");
        const std::set<std::string> onLeaf = salesOn(till.databasePath(), leaf, unsent);
        ASSERT_FALSE(onLeaf.empty());
        if (c.headerOnly) {
            overwritePageHeader(till.databasePath(), leaf);
        } else {
            overwriteMiddlePage(till.databasePath(), "orders");
        }
        if (c.everyIndex) {
            for (const char* index : {"sqlite_autoindex_orders_1", "orders_status", "orders_session"}) {
                overwriteIndexRoot(till.databasePath(), index);
            }
        }
        const std::set<std::string> lost = c.headerOnly ? std::set<std::string>() : onLeaf;

        till.start();
        till.startup().showInterface();
        runTask(till.controller().init());
        till.settle();
        ASSERT_NO_FATAL_FAILURE(keepTheFile(till));
        // The journal made anew from the file, the damage is no longer the till's error, and the counts follow.
        const auto madeAnew = [&] {
            return !till.state().error().has_value() && till.state().pendingCount() == kSales &&
                   static_cast<int>(till.state().setAside().size()) >= static_cast<int>(lost.size());
        };
        for (QDeadlineTimer deadline(60000); !madeAnew() && !deadline.hasExpired();) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        till.settle();
        EXPECT_FALSE(till.state().error().has_value());
        EXPECT_EQ(till.state().pendingCount(), kSales) << "the header counts every sale owed";

        // Told, with their count and their references, as the window shows it.
        std::set<QString> toldReferences;
        int toldLost = 0;
        for (const SetAsideRow& row : till.state().setAside()) {
            if (row.kind == SetAsideRow::Kind::lostSale) {
                ++toldLost;
                toldReferences.insert(row.reference);
            }
        }
        EXPECT_EQ(toldLost, static_cast<int>(lost.size()));
        if (!lost.empty()) {
            const QString told =
                SetAsideNotice::text(till.state().setAside(), S(QStringLiteral("fr")).translator(), false);
            EXPECT_TRUE(told.contains(QString::number(lost.size()) + QStringLiteral(" vente(s)")))
                << told.toStdString();
            for (const QString& reference : toldReferences) {
                EXPECT_FALSE(reference.isEmpty());
                EXPECT_TRUE(told.contains(reference)) << told.toStdString();
            }
        }

        // The server back: every sale the file still holds goes, once.
        odoo.start();
        runTask(till.controller().beat());
        std::map<std::string, int> sent;
        for (QDeadlineTimer deadline(60000); !deadline.hasExpired();) {
            sent = submissions(odoo);
            if (std::all_of(unsent.begin(), unsent.end(),
                            [&](const std::string& uuid) { return sent.count(uuid) || lost.count(uuid); })) {
                break;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        till.settle();
        sent = submissions(odoo);
        for (const std::string& uuid : unsent) {
            EXPECT_EQ(sent.count(uuid) ? sent.at(uuid) : 0, lost.count(uuid) ? 0 : 1) << uuid;
        }
        runTask(till.controller().refreshCounts());
        EXPECT_EQ(till.state().pendingCount(), static_cast<int64_t>(lost.size()))
            << "the lost sales stay counted while their copy is kept";
        till.stop();
        odoo.kill();
    }
}

// Sales the server already holds, lost with a leaf of the journal and every index of it: the numbers given that no
// sale read holds are told by reference and counted as owed while the server is away; once it answers, each is
// asked by its reference, and those it holds are settled, no longer owed nor told.
TEST(DamagedJournalPages, LostSalesTheServerHoldsAreSettledByTheirReference) {
    FakeOdooOptions serverOptions;
    serverOptions.size = 40;
    FakeOdoo odoo(serverOptions);
    odoo.start();
    Workstation till;
    till.remember(odoo);
    runTask(till.controller().init());
    runTask(till.controller().checkSession());
    ASSERT_TRUE(till.state().canSell());
    std::vector<std::string> sold;
    for (int i = 0; i < kSales; ++i) {
        const SaleOutcome sale = till.sell();
        ASSERT_EQ(sale.state, SaleState::confirmed);
        sold.push_back(sale.order.uuid.toStdString());
    }
    till.settle();
    till.stop();
    odoo.kill();
    const int64_t leaf = middlePage(till.databasePath(), "orders");
    const std::set<std::string> lost = salesOn(till.databasePath(), leaf, sold);
    ASSERT_FALSE(lost.empty());
    overwriteMiddlePage(till.databasePath(), "orders");
    for (const char* index : {"sqlite_autoindex_orders_1", "orders_status", "orders_session"}) {
        overwriteIndexRoot(till.databasePath(), index);
    }

    till.start();
    till.startup().showInterface();
    runTask(till.controller().init());
    till.settle();
    ASSERT_NO_FATAL_FAILURE(keepTheFile(till));
    const auto toldLost = [&] {
        std::set<QString> references;
        for (const SetAsideRow& row : till.state().setAside()) {
            if (row.kind == SetAsideRow::Kind::lostSale) {
                references.insert(row.reference);
            }
        }
        return references;
    };
    for (QDeadlineTimer deadline(60000); toldLost().size() < lost.size() && !deadline.hasExpired();) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    till.settle();
    EXPECT_FALSE(till.state().online());
    EXPECT_EQ(toldLost().size(), lost.size()) << "each lost sale told by its reference";
    runTask(till.controller().refreshCounts());
    EXPECT_EQ(till.state().pendingCount(), static_cast<int64_t>(lost.size())) << "counted as owed meanwhile";

    odoo.start();
    runTask(till.controller().beat());
    for (QDeadlineTimer deadline(60000);
         (!toldLost().empty() || till.state().pendingCount() != 0) && !deadline.hasExpired();) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    till.settle();
    EXPECT_TRUE(toldLost().empty()) << "the server holds them";
    EXPECT_EQ(till.state().pendingCount(), 0);
    const std::map<std::string, int> sent = submissions(odoo);
    for (const std::string& uuid : sold) {
        EXPECT_EQ(sent.count(uuid) ? sent.at(uuid) : 0, 1) << uuid << " sent once, never again";
    }
    till.stop();
    odoo.kill();
}

}  // namespace
}  // namespace corvel::test

// Every kind of page of the tables that hold what the till owes, damaged in a real database file under 50 unsent
// sales and the saved values that record a card payment, a held sale, a refund in doubt, a receipt owed and deleted
// lines to report: once the start made the damaged tables anew, each sale and each value is back, or is told to the
// cashier with its count, kept in a copy of the damaged file, and still counted among the sales to send.

#include <QFile>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/deleted_lines_queue.h"
#include "data/orders/order_service.h"
#include "data/orders/refund_service.h"
#include "data/store/lost_owed.h"
#include "store_fixture.h"
#include "support/damaged_page.h"

using namespace corvel;
using corvel::test::await;

namespace {

constexpr int64_t kSession = 5;
constexpr int64_t kLogin = 1;
constexpr int kSales = 50;
// The sale whose payload goes on to two overflow pages; kMiddle lies halfway along it, on the first of them.
constexpr int kBigSale = 30;
constexpr const char* kMiddle = "the-middle-of-the-big-sale";
constexpr const char* kIdentity = "a1a1a1a1-0000-4000-8000-000000000001";

QString uuidOf(int n) {
    return QStringLiteral("uuid-%1").arg(n, 3, 10, QLatin1Char('0'));
}

QString referenceOf(int n) {
    return QStringLiteral("Order %1-%2-%3")
        .arg(kSession, 5, 10, QLatin1Char('0'))
        .arg(kLogin, 3, 10, QLatin1Char('0'))
        .arg(n, 4, 10, QLatin1Char('0'));
}

// An unsent sale as the journal holds it, large enough that two fill a page.
PendingOrder sale(int n) {
    PendingOrder o;
    o.uuid = uuidOf(n);
    o.configId = 1;
    o.sessionId = kSession;
    o.createdAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC).addSecs(n);
    o.payload = Json{
        {"uuid", o.uuid.toStdString()},
        {"session_id", kSession},
        {"login_number", kLogin},
        {"sequence_number", n},
        {"note", n == kBigSale ? std::string(5000, 'b') + kMiddle + std::string(5000, 'b') : std::string(1500, 'n')}};
    o.status = QStringLiteral("pending");
    o.total = 12.5;
    o.reference = referenceOf(n);
    o.offline = true;
    return o;
}

// The saved values that record what the till owes, each as the sale screen and the services write them.
std::map<std::string, std::string> owedValues() {
    return {
        {"cart.current.1", R"({"lines":[{"product_id":7,"qty":1}],"terminal_payments":[{"method_id":3,"amount":12.5,)"
                           R"("terminal_ref":"Order 00005-001-0051","approved":true}]})"},
        {"held.1", R"([{"name":"Table 4","lines":[{"product_id":8,"qty":2}]}])"},
        {RefundService::markKey(1, 42).toStdString(), R"({"uuid":"refund-42","order_id":42,"config_id":1})"},
        {OrderService::receiptOwedKey(1, uuidOf(49)).toStdString(), referenceOf(49).toStdString()},
        {DeletedLinesQueue::key(1).toStdString(), R"([{"client_uuid":"deleted-1"}])"},
    };
}

class OwedPagesTest : public corvel::test::StoreTest {
protected:
    // A closed database of this build: 50 unsent sales, their numbering, and the values of owedValues.
    QString makeTill(const QString& name) {
        const QString path = file(name);
        openStore(path).reset();
        SqliteConnection c(path.toStdString(), SqliteConnection::Mode::readWrite);
        c.transaction([&] {
            for (int n = 1; n <= kSales; ++n) {
                c.execute(std::string("INSERT INTO orders (") + PendingOrder::columnList() +
                              ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                          sale(n).toRow());
            }
            c.execute("INSERT INTO sequences VALUES (?, ?, ?)", {kSession, kLogin, int64_t(kSales)});
            c.execute("INSERT INTO kv VALUES ('workstation.id', ?)", {std::string(kIdentity)});
            for (const auto& [key, value] : owedValues()) {
                c.execute("INSERT INTO kv VALUES (?, ?)", {key, value});
            }
        });
        c.query("PRAGMA wal_checkpoint(TRUNCATE)");
        return path;
    }

    static std::set<std::string> journal(const QString& path) {
        std::set<std::string> uuids;
        SqliteConnection c(path.toStdString(), SqliteConnection::Mode::readOnly);
        for (const SqlRow& row : c.query("SELECT uuid FROM orders WHERE status = 'pending'")) {
            uuids.insert(*row.at(0).toText());
        }
        return uuids;
    }

    static std::map<std::string, std::string> owedLeft(const QString& path) {
        std::map<std::string, std::string> values;
        SqliteConnection c(path.toStdString(), SqliteConnection::Mode::readOnly);
        for (const auto& [key, expected] : owedValues()) {
            const SqlRows rows = c.query("SELECT value FROM kv WHERE key = ?", {key});
            if (!rows.empty()) {
                values[key] = *rows.front().at(0).toText();
            }
        }
        return values;
    }
};

using Kind = SetAsideRow::Kind;

// The sales whose rows lie on a page of a closed database file.
std::set<int> salesOn(const QString& path, int64_t page) {
    const int64_t pageSize = test::tablePages(path, "orders").pageSize;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.seek((page - 1) * pageSize));
    const QByteArray bytes = file.read(pageSize);
    std::set<int> on;
    for (int n = 1; n <= kSales; ++n) {
        if (bytes.contains(uuidOf(n).toUtf8())) {
            on.insert(n);
        }
    }
    EXPECT_FALSE(on.empty());
    return on;
}

TEST_F(OwedPagesTest, EveryDamagedPageOfWhatTheTillOwesIsReadOrToldAndCounted) {
    const auto all = [] {
        std::set<int> sales;
        for (int n = 1; n <= kSales; ++n) {
            sales.insert(n);
        }
        return sales;
    };
    const struct Case {
        const char* name;
        // The damage to the closed file; gives the sales (by number) it makes unreadable.
        std::function<std::set<int>(const QString&)> damage;
        // What the cashier is told of the saved values, by kind.
        std::multiset<Kind> toldValues;
        bool valuesBack;  // every owed value is back in the table
    } cases[] = {
        {"a journal leaf whose header is gone",
         [](const QString& path) {
             test::overwritePageHeader(path, test::middlePage(path, "orders"));
             return std::set<int>();
         },
         {},
         true},
        {"a journal leaf whose header and cell pointers are gone",
         [](const QString& path) {
             test::overwritePageHeader(path, test::middlePage(path, "orders"), 8 + 2 * 2);
             return std::set<int>();
         },
         {},
         true},
        {"the journal's interior root",
         [](const QString& path) {
             test::overwriteRootPage(path, "orders");
             return std::set<int>();
         },
         {},
         true},
        {"a journal leaf lost whole",
         [](const QString& path) {
             const std::set<int> on = salesOn(path, test::middlePage(path, "orders"));
             test::overwriteMiddlePage(path, "orders");
             return on;
         },
         {},
         true},
        {"a journal leaf lost whole with the index of its uuids",
         [](const QString& path) {
             const std::set<int> on = salesOn(path, test::middlePage(path, "orders"));
             test::overwriteMiddlePage(path, "orders");
             test::overwriteIndexRoot(path, "sqlite_autoindex_orders_1");
             return on;
         },
         {},
         true},
        // Nothing lists the rows any more: the numbers given that no sale read holds are the sales lost, each told
        // by its reference.
        {"a journal leaf lost whole with every index of the journal",
         [](const QString& path) {
             const std::set<int> on = salesOn(path, test::middlePage(path, "orders"));
             test::overwriteMiddlePage(path, "orders");
             test::overwriteIndexRoot(path, "sqlite_autoindex_orders_1");
             test::overwriteIndexRoot(path, "orders_status");
             test::overwriteIndexRoot(path, "orders_session");
             return on;
         },
         {},
         true},
        {"an overflow page of a sale",
         [](const QString& path) {
             EXPECT_EQ(test::overwritePagesHolding(path, kMiddle), 1);
             return std::set<int>{kBigSale};
         },
         {},
         true},
        {"every index of the journal",
         [](const QString& path) {
             test::overwriteIndexRoot(path, "sqlite_autoindex_orders_1");
             test::overwriteIndexRoot(path, "orders_status");
             test::overwriteIndexRoot(path, "orders_session");
             return std::set<int>();
         },
         {},
         true},
        {"the saved values' leaf whose header is gone, with their index",
         [](const QString& path) {
             test::overwritePageHeader(path, test::tablePages(path, "kv").root);
             test::overwriteIndexRoot(path, "sqlite_autoindex_kv_1");
             return std::set<int>();
         },
         // Every value is back, but with the index gone nothing says none was lost: the cashier is told.
         {Kind::lostValues},
         true},
        {"the saved values' page lost whole, their index whole",
         [](const QString& path) {
             test::overwriteRootPage(path, "kv");
             return std::set<int>();
         },
         {Kind::lostCart, Kind::heldSales, Kind::lostRefund, Kind::lostReceipt, Kind::lostValues},
         false},
        {"the saved values' page lost whole with their index",
         [](const QString& path) {
             test::overwriteRootPage(path, "kv");
             test::overwriteIndexRoot(path, "sqlite_autoindex_kv_1");
             return std::set<int>();
         },
         {Kind::lostValues},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = makeTill(QStringLiteral("till-%1.db").arg(&c - cases));
        const std::set<int> lost = c.damage(path);
        auto store = openStore(path);
        // As the start runs it once the cashier keeps the file.
        const ValuesSalvage::Result values = await(store->salvageValues());
        const JournalSalvage::Result journaled = await(store->salvageJournal(QString::fromLatin1(kIdentity)));

        // Every sale whole on a page is back in the journal; the others are named to the cashier with their count.
        std::set<std::string> expected;
        for (const int n : all()) {
            if (!lost.count(n)) {
                expected.insert(uuidOf(n).toStdString());
            }
        }
        EXPECT_EQ(journal(path), expected) << journaled.carried.problem.toStdString();
        EXPECT_EQ(journaled.carried.unread, static_cast<int64_t>(lost.size()));
        await(store->setAsideLost(1));
        std::set<QString> toldSales;
        std::multiset<Kind> toldValues;
        for (const SetAsideRow& row : store->setAside().takeUntold(1)) {
            if (row.kind == Kind::lostSale) {
                toldSales.insert(row.reference);
            } else {
                toldValues.insert(row.kind);
            }
        }
        std::set<QString> lostReferences;
        for (const int n : lost) {
            lostReferences.insert(referenceOf(n));
        }
        EXPECT_EQ(toldSales, lostReferences);
        EXPECT_EQ(toldValues, c.toldValues);

        // No counter shows fewer sales owed than the till owes: the header's count and the database page's.
        const int64_t header =
            await(store->countOrders(1, QStringLiteral("pending"))) + await(store->countUnknownStatus(1));
        EXPECT_EQ(header, kSales);
        EXPECT_EQ(await(store->countUnsynced(1)), kSales);
        // No number is given twice.
        EXPECT_GT(await(store->nextSequence(kSession, kLogin)), kSales);

        // What was lost is kept beside the database, as it was, for support.
        if (!lost.empty()) {
            EXPECT_TRUE(QFile::exists(journaled.keptAs));
        }
        if (!c.toldValues.empty()) {
            EXPECT_TRUE(QFile::exists(values.keptAs));
        }
        store.reset();
        if (c.valuesBack) {
            EXPECT_EQ(owedLeft(path), owedValues());
        }
        SqliteConnection check(path.toStdString(), SqliteConnection::Mode::readOnly);
        EXPECT_EQ(check.query("PRAGMA quick_check").front().at(0).toText(), std::optional<std::string>("ok"));
    }
}

// The marks of what was lost stay told at every start while the damaged copy is kept, and end with it.
TEST_F(OwedPagesTest, WhatWasLostIsToldAtEveryStartUntilSupportTakesTheCopyAway) {
    const QString path = makeTill(QStringLiteral("marks.db"));
    const int64_t lost = static_cast<int64_t>(salesOn(path, test::middlePage(path, "orders")).size());
    test::overwriteMiddlePage(path, "orders");
    QString kept;
    {
        auto store = openStore(path);
        kept = await(store->salvageJournal(QString::fromLatin1(kIdentity))).keptAs;
    }
    for (const bool copyThere : {true, true, false}) {
        SCOPED_TRACE(copyThere ? "the copy kept" : "the copy taken away");
        if (!copyThere) {
            ASSERT_TRUE(QFile::remove(kept));
        }
        auto store = openStore(path);
        await(store->setAsideLost(1));
        const std::vector<SetAsideRow> told = store->setAside().takeUntold(1);
        EXPECT_EQ(static_cast<int64_t>(told.size()), copyThere ? lost : 0);
        EXPECT_EQ(await(store->countUnsynced(1)), copyThere ? kSales : kSales - lost);
        await(store->setAsideLost(1));
        EXPECT_TRUE(store->setAside().takeUntold(1).empty()) << "told once a run";
    }
}

}  // namespace

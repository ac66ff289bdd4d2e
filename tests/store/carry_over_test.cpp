// What a restore carries from the database it set aside, read through damaged pages and its log, and whose login
// numbers the restored file keeps: the sales a file still holds are never left behind, and no workstation numbers
// under another's login number.

#include <QFile>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/deleted_lines_queue.h"
#include "data/orders/order_service.h"
#include "data/orders/refund_service.h"
#include "data/store/database_pages.h"
#include "data/store/journal_salvage.h"
#include "data/store/login_ownership.h"
#include "data/store/restore_carry_over.h"
#include "data/sync/sync_service.h"
#include "store_fixture.h"
#include "support/damaged_page.h"

using namespace corvel;
using corvel::test::await;

namespace {

constexpr const char* kThisOne = "a1a1a1a1-0000-4000-8000-000000000001";
constexpr const char* kOtherOne = "b2b2b2b2-0000-4000-8000-000000000002";
constexpr int64_t kSession = 5;

// One sale as the journal holds it, as large as a sale with a few lines and its receipt (about 3 KB), so that each
// fills most of a page.
PendingOrder sale(int64_t login, int64_t sequence, const QString& status) {
    PendingOrder o;
    o.uuid = QStringLiteral("uuid-%1-%2").arg(login).arg(sequence);
    o.configId = 1;
    o.sessionId = kSession;
    o.createdAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC).addSecs(login * 100000 + sequence);
    o.payload = Json{{"uuid", o.uuid.toStdString()},
                     {"session_id", kSession},
                     {"login_number", login},
                     {"sequence_number", sequence},
                     {"note", std::string(1500, 'n')}};
    o.status = status;
    o.total = 12.5;
    o.reference = QStringLiteral("Order %1-%2-%3")
                      .arg(kSession, 5, 10, QLatin1Char('0'))
                      .arg(login, 3, 10, QLatin1Char('0'))
                      .arg(sequence, 4, 10, QLatin1Char('0'));
    o.offline = status == QLatin1String("pending");
    o.receipt = Json{{"text", std::string(1200, 'r')}};
    if (status == QLatin1String("synced")) {
        o.syncedAt = o.createdAt.addSecs(1);
    }
    return o;
}

// What a file is made of: whose it is, the login number it saved for the session, and its sales.
struct FileContent {
    std::optional<std::string> owner;
    std::optional<int64_t> login;
    std::vector<PendingOrder> sales;
};

class CarryOverTest : public corvel::test::StoreTest {
protected:
    // A closed database of this build holding the content, its log folded in.
    QString makeFile(const QString& name, const FileContent& content) {
        const QString path = file(name);
        openStore(path).reset();
        SqliteConnection c(path.toStdString(), SqliteConnection::Mode::readWrite);
        c.transaction([&] {
            std::map<int64_t, int64_t> last;
            for (const PendingOrder& o : content.sales) {
                c.execute(std::string("INSERT INTO orders (") + PendingOrder::columnList() +
                              ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                          o.toRow());
                const int64_t login = o.payload["login_number"].get<int64_t>();
                last[login] = std::max(last[login], o.payload["sequence_number"].get<int64_t>());
            }
            for (const auto& [login, sequence] : last) {
                c.execute("INSERT INTO sequences VALUES (?, ?, ?)", {kSession, login, sequence});
            }
            if (content.login) {
                c.execute("INSERT INTO kv VALUES (?, ?)", {"login_number.5", std::to_string(*content.login)});
            }
            if (content.owner) {
                c.execute("INSERT INTO kv VALUES ('workstation.id', ?)", {*content.owner});
            }
        });
        c.query("PRAGMA wal_checkpoint(TRUNCATE)");
        return path;
    }

    static std::vector<PendingOrder> sales(int64_t login, int64_t from, int64_t to, int64_t pendingFrom) {
        std::vector<PendingOrder> list;
        for (int64_t n = from; n <= to; ++n) {
            list.push_back(sale(login, n, QString::fromLatin1(n >= pendingFrom ? "pending" : "synced")));
        }
        return list;
    }

    // uuid -> status of a file's journal.
    static std::map<std::string, std::string> journal(const QString& path) {
        std::map<std::string, std::string> rows;
        SqliteConnection c(path.toStdString(), SqliteConnection::Mode::readOnly);
        for (const SqlRow& row : c.query("SELECT uuid, status FROM orders")) {
            rows[*row.at(0).toText()] = *row.at(1).toText();
        }
        return rows;
    }

    static std::optional<std::string> value(const QString& path, const std::string& key) {
        SqliteConnection c(path.toStdString(), SqliteConnection::Mode::readOnly);
        const SqlRows rows = c.query("SELECT value FROM kv WHERE key = ?", {key});
        return rows.empty() ? std::nullopt : rows.front().at(0).toText();
    }

    static int64_t lastSequence(const QString& path, int64_t login) {
        return countRows(
            path, "SELECT last_seq FROM sequences WHERE session_id = 5 AND login_number = " + std::to_string(login));
    }
};

bool isSale(const std::vector<DatabasePages::Kind>& columns) {
    return columns.size() == 15;
}

// Every row of a table's leaf pages reads, also where its root no longer leads to them; the rows deleted since,
// whose pages went to the file's free list, do not.
TEST_F(CarryOverTest, ThePagesGiveEveryLiveRowPastADamagedRootAndNoDeletedOne) {
    const QString path = makeFile(QStringLiteral("pages.db"), {kThisOne, 1, sales(1, 1, 60, 61)});
    {
        SqliteConnection c(path.toStdString(), SqliteConnection::Mode::readWrite);
        c.execute(
            "DELETE FROM orders WHERE reference > 'Order 00005-001-0020' AND reference <= "
            "'Order 00005-001-0040'");
        c.query("PRAGMA wal_checkpoint(TRUNCATE)");
        ASSERT_GT(*c.query("PRAGMA freelist_count").front().at(0).toInteger(), 0) << "the deleted rows' pages are free";
    }
    test::overwriteRootPage(path, "orders");
    const DatabasePages::Scan scan = DatabasePages::tableRows(path.toStdString(), isSale);
    ASSERT_TRUE(scan.problem.empty()) << scan.problem;
    std::map<std::string, std::string> written;
    for (int n = 1; n <= 60; ++n) {
        if (n <= 20 || n > 40) {
            const PendingOrder o = sale(1, n, "synced");
            written[o.uuid.toStdString()] = *o.toRow()[4].toText();
        }
    }
    std::map<std::string, std::string> read;
    for (const DatabasePages::Row& row : scan.rows) {
        EXPECT_TRUE(read.emplace(*row.values[0].toText(), *row.values[4].toText()).second)
            << "one copy of each live row";
    }
    EXPECT_EQ(read, written) << "each row read whole, through its overflow pages where it has some";
}

// Pages of garbage that look like table leaves (their first byte says so, the rest is random): no row is made up of
// them and nothing is read past a page, whatever their cell pointers, sizes and overflow numbers say.
TEST_F(CarryOverTest, GarbageThatLooksLikeLeafPagesGivesNoRow) {
    const QString path = makeFile(QStringLiteral("garbage.db"), {kThisOne, 1, sales(1, 1, 30, 31)});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 pages = file.size() / 4096;
    uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<char>(state >> 16);
    };
    for (qint64 page = 2; page <= pages; ++page) {
        QByteArray bytes(4096, Qt::Uninitialized);
        for (char& byte : bytes) {
            byte = next();
        }
        bytes[0] = char(13);
        // Few cells, so that many of them point somewhere on the page.
        bytes[3] = 0;
        bytes[4] = char(1 + page % 40);
        ASSERT_TRUE(file.seek((page - 1) * 4096));
        ASSERT_EQ(file.write(bytes), 4096);
    }
    file.close();
    const DatabasePages::Scan scan =
        DatabasePages::tableRows(path.toStdString(), [](const std::vector<DatabasePages::Kind>&) { return true; });
    EXPECT_TRUE(scan.problem.empty());
    EXPECT_EQ(scan.pages, pages);
    for (const DatabasePages::Row& row : scan.rows) {
        EXPECT_EQ(row.page, 1) << "only the schema's own page holds rows";
    }
}

// The set-aside journal damaged where its tree starts, or in its middle above hundreds of sales: every sale whose
// row is whole on its page is carried, as it was (a sent sale stays sent, an unsent one goes), and numbering goes
// on after all of them. Through the tree alone, none under the damaged page was.
TEST_F(CarryOverTest, EverySaleWholeOnItsPageIsCarriedWhateverPageOfTheTreeIsDamaged) {
    const struct Case {
        const char* name;
        int64_t sales;
        bool root;  // the root page, else a page in the middle of the tree
    } cases[] = {
        {"the root page among 40 sales", 40, true},
        {"a middle page above the leaves of 1100 sales", 1100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t backedUp = 10;
        const QString name = QString::number(&c - cases);
        const QString restored =
            makeFile(name + QStringLiteral("-restored.db"), {kThisOne, 1, sales(1, 1, backedUp, backedUp + 1)});
        const QString aside =
            makeFile(name + QStringLiteral("-aside.db"), {kThisOne, 1, sales(1, 1, c.sales, c.sales - 9)});
        const std::map<std::string, std::string> before = journal(aside);
        if (c.root) {
            test::overwriteRootPage(aside, "orders");
        } else {
            ASSERT_GT(test::overwriteMiddlePage(aside, "orders"), 0);
        }

        const RestoreCarryOver::Result result = RestoreCarryOver::carry(restored, aside, QString::fromLatin1(kThisOne));
        EXPECT_EQ(result.unread, 0) << result.problem.toStdString();
        EXPECT_EQ(result.carried, c.sales - backedUp);
        EXPECT_GT(result.carriedFromPages, 0);
        EXPECT_TRUE(result.numbersKnown) << "the index of references is whole";
        EXPECT_EQ(journal(restored), before) << "every sale, in its state";
        EXPECT_GE(lastSequence(restored, 1), c.sales);
        EXPECT_FALSE(value(restored, RestoreCarryOver::kUnvouchedKey).has_value());
    }
}

// A log left beside the set-aside file: its committed sales are read with the file, also when the file's first
// page is damaged; the carry-over folds it in first, so that SQLite's reading sees them too.
TEST_F(CarryOverTest, TheLogBesideTheSetAsideFileIsReadWithIt) {
    const QString restored = makeFile(QStringLiteral("restored.db"), {kThisOne, 1, sales(1, 1, 3, 4)});
    const QString source = makeFile(QStringLiteral("source.db"), {kThisOne, 1, sales(1, 1, 3, 4)});
    const QString aside = file(QStringLiteral("aside.db"));
    const QString pagesOnly = file(QStringLiteral("pages.db"));
    {
        // The copies are taken while a connection holds the last sales in the log.
        SqliteConnection c(source.toStdString(), SqliteConnection::Mode::readWrite);
        c.query("PRAGMA journal_mode=WAL");
        c.query("PRAGMA wal_autocheckpoint=0");
        c.transaction([&] {
            for (const PendingOrder& o : sales(1, 4, 12, 4)) {
                c.execute(std::string("INSERT INTO orders (") + PendingOrder::columnList() +
                              ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                          o.toRow());
            }
        });
        for (const QString& copy : {aside, pagesOnly}) {
            ASSERT_TRUE(QFile::copy(source, copy));
            ASSERT_TRUE(QFile::copy(source + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
        }
    }
    for (const QString& copy : {aside, pagesOnly}) {
        QFile damaged(copy);
        ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
        damaged.write(QByteArray(4096, char(0xA5)));
    }
    const DatabasePages::Scan scan = DatabasePages::tableRows(pagesOnly.toStdString(), isSale);
    EXPECT_TRUE(scan.logRead);
    EXPECT_EQ(scan.rows.size(), 12u);

    const RestoreCarryOver::Result result = RestoreCarryOver::carry(restored, aside, QString::fromLatin1(kThisOne));
    EXPECT_EQ(result.carried, 9) << result.problem.toStdString();
    EXPECT_EQ(journal(restored).size(), 12u);
    EXPECT_TRUE(result.numbersKnown) << result.problem.toStdString();
    EXPECT_GE(lastSequence(restored, 1), 12);
}

// Whose login numbers the restored file keeps: this workstation's own, from its own files only. A backup of another
// workstation, or one that names none, keeps its sales, but its login numbers become others': the journal's highest
// login number never brings one of them back.
TEST_F(CarryOverTest, OnlyThisWorkstationsOwnLoginNumbersAreKept) {
    const struct Case {
        const char* name;
        std::optional<std::string> owner;  // of the restored backup
        int64_t backupLogin;
        int64_t login;  // the login number the restored file keeps
        std::set<int64_t> others;
    } cases[] = {
        {"its own older backup", std::string(kThisOne), 1, 3, {}},
        {"another workstation's, under a higher login number", std::string(kOtherOne), 4, 3, {4}},
        {"a backup that names none", std::nullopt, 4, 3, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::number(&c - cases);
        // The backup: its login number's sales, two of them unsent.
        const QString restored =
            makeFile(name + QStringLiteral("-restored.db"), {c.owner, c.backupLogin, sales(c.backupLogin, 1, 4, 3)});
        // This workstation's database: its sales under login 1 and then 3, the last two unsent.
        std::vector<PendingOrder> own = sales(1, 1, 2, 3);
        for (const PendingOrder& o : sales(3, 1, 4, 3)) {
            own.push_back(o);
        }
        const QString aside = makeFile(name + QStringLiteral("-aside.db"), {std::string(kThisOne), 3, own});

        const RestoreCarryOver::Result result = RestoreCarryOver::carry(restored, aside, QString::fromLatin1(kThisOne));
        EXPECT_EQ(result.fromOther, c.owner != std::string(kThisOne));
        EXPECT_TRUE(result.numbersKnown);
        EXPECT_EQ(value(restored, "login_number.5"), std::to_string(c.login));
        EXPECT_EQ(value(restored, "workstation.id"), std::string(kThisOne));
        const std::map<std::string, std::string> rows = journal(restored);
        for (const PendingOrder& o : own) {
            EXPECT_EQ(rows.count(o.uuid.toStdString()), 1u) << o.reference.toStdString();
        }
        EXPECT_EQ(rows.size(), own.size() + (c.backupLogin == 1 ? 2 : 4));

        auto store = openStore(restored);
        EXPECT_EQ(await(store->loginsOfOthers(kSession)), c.others);
        // The saved login number lost: the journal gives this workstation's own, never another's higher one.
        await(store->removeValue(QStringLiteral("login_number.5")));
        EXPECT_EQ(await(store->journaledLoginNumber(kSession)), std::optional<int64_t>(3));
        EXPECT_EQ(await(store->nextSequence(kSession, 3)), 5);
    }
}

// The live file at a start: one of an earlier version (naming none) is this workstation's; one that names another
// workstation keeps its sales, but its login numbers go to the others' list and its saved ones are removed.
TEST_F(CarryOverTest, ALiveFileIsClaimedAndAnothersLoginNumbersAreDisowned) {
    const QString earlier = makeFile(QStringLiteral("earlier.db"), {std::nullopt, 1, sales(1, 1, 3, 3)});
    const QString others = makeFile(QStringLiteral("others.db"), {std::string(kOtherOne), 2, sales(2, 1, 3, 3)});
    {
        auto store = openStore(earlier);
        EXPECT_EQ(await(store->claimWorkstation(QString::fromLatin1(kThisOne), true)), LoginOwnership::Claim::named);
        EXPECT_EQ(await(store->claimWorkstation(QString::fromLatin1(kThisOne), true)), LoginOwnership::Claim::ours);
        EXPECT_EQ(await(store->getValue(QStringLiteral("login_number.5"))), QStringLiteral("1"));
    }
    {
        auto store = openStore(others);
        EXPECT_EQ(await(store->claimWorkstation(QString::fromLatin1(kThisOne), true)), LoginOwnership::Claim::disowned);
        EXPECT_FALSE(await(store->getValue(QStringLiteral("login_number.5"))).has_value());
        EXPECT_EQ(await(store->loginsOfOthers(kSession)), (std::set<int64_t>{2}));
        EXPECT_EQ(await(store->journaledLoginNumber(kSession)), std::nullopt);
        EXPECT_EQ(await(store->countUnsynced(1)), 1) << "its sales stay, to be sent";
    }
}

// The cart in progress is the set-aside file's, never the backup's: the backup's is older than every sale made
// since, and a cash sale leaves nothing on it the journal could know it by. Even when the set-aside file's saved
// values cannot be read, the backup's cart does not come back.
TEST_F(CarryOverTest, TheBackupsCartInProgressNeverComesBack) {
    const struct Case {
        const char* name;
        std::optional<std::string> asideCart;
        bool asideValuesDamaged;
    } cases[] = {
        {"the set-aside file's own cart", std::string("{\"aside\":1}"), false},
        {"none on the set-aside file", std::nullopt, false},
        {"the set-aside file's values unreadable", std::string("{\"aside\":1}"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::number(&c - cases);
        const QString restored =
            makeFile(name + QStringLiteral("-restored.db"), {std::string(kThisOne), 1, sales(1, 1, 2, 3)});
        const QString aside =
            makeFile(name + QStringLiteral("-aside.db"), {std::string(kThisOne), 1, sales(1, 1, 4, 3)});
        {
            SqliteConnection file(restored.toStdString(), SqliteConnection::Mode::readWrite);
            file.execute("INSERT INTO kv VALUES ('cart.current.1', '{\"backup\":1}')");
            file.query("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        if (c.asideCart) {
            SqliteConnection file(aside.toStdString(), SqliteConnection::Mode::readWrite);
            file.execute("INSERT INTO kv VALUES ('cart.current.1', ?)", {*c.asideCart});
            file.query("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        if (c.asideValuesDamaged) {
            corvel::test::overwriteRootPage(aside, "kv");
        }
        RestoreCarryOver::carry(restored, aside, QString::fromLatin1(kThisOne));
        const std::optional<std::string> cart = value(restored, "cart.current.1");
        if (c.asideCart && !c.asideValuesDamaged) {
            EXPECT_EQ(cart, c.asideCart);
        } else {
            EXPECT_EQ(cart, std::nullopt);
        }
        EXPECT_EQ(journal(restored).size(), 4u) << "the sales are carried all the same";
    }
}

// A sale the server confirmed since the backup is the set-aside file's copy: sent since, or corrected since (reset to
// draft and paid again, which settles its row again under its uuid); the backup's copy would be sent again, or keep
// the lines and payments the server no longer holds. Any other later state stays the backup's, nothing surer known.
TEST_F(CarryOverTest, ASaleConfirmedSinceTheBackupIsTheSetAsideFilesCopy) {
    const std::vector<PendingOrder> before = sales(1, 1, 4, 3);
    std::vector<PendingOrder> after = before;
    after[0].payload["note"] = "corrected";
    after[0].total = 30.0;
    after[0].syncedAt = before[0].syncedAt->addSecs(600);
    after[2].status = QStringLiteral("synced");
    after[2].syncedAt = before[2].createdAt.addSecs(60);
    after[3].status = QStringLiteral("cancelled");
    after[3].syncedAt = before[3].createdAt.addSecs(60);
    const QString restored = makeFile(QStringLiteral("restored.db"), {std::string(kThisOne), 1, before});
    const QString aside = makeFile(QStringLiteral("aside.db"), {std::string(kThisOne), 1, after});
    RestoreCarryOver::carry(restored, aside, QString::fromLatin1(kThisOne));

    const std::map<std::string, std::string> rows = journal(restored);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.at("uuid-1-1"), "synced");
    EXPECT_EQ(rows.at("uuid-1-2"), "synced");
    EXPECT_EQ(rows.at("uuid-1-3"), "synced") << "sent since the backup";
    EXPECT_EQ(rows.at("uuid-1-4"), "pending") << "a cancel since is not the server's word";
    SqliteConnection c(restored.toStdString(), SqliteConnection::Mode::readOnly);
    const SqlRows corrected = c.query("SELECT total, payload FROM orders WHERE uuid = 'uuid-1-1'");
    ASSERT_EQ(corrected.size(), 1u);
    EXPECT_EQ(corrected[0].at(0).toReal(), 30.0) << "the correction paid since";
    EXPECT_NE(corrected[0].at(1).toText().value_or("").find("corrected"), std::string::npos);
    const SqlRows unchanged = c.query("SELECT total FROM orders WHERE uuid = 'uuid-1-2'");
    ASSERT_EQ(unchanged.size(), 1u);
    EXPECT_EQ(unchanged[0].at(0).toReal(), 12.5);
}

// Gone on past a damaged journal (no backup, or the backup declined), the till makes its journal anew from every
// sale the file still holds, each with its state, numbers on after the highest of them, and keeps the file as it was
// beside the database; a journal that reads whole is left as it is.
// The held sales are the set-aside file's too: one held since the backup, maybe with a card payment the terminal took
// that only the held list records, is never lost; one recalled and sold since never comes back to be sold again.
// When the set-aside file's saved values cannot be read, the backup's held sales stay: nothing better is known.
TEST_F(CarryOverTest, TheHeldSalesAreTheSetAsideFilesOwn) {
    const struct Case {
        const char* name;
        std::optional<std::string> asideHeld;
        bool asideValuesDamaged;
        std::optional<std::string> expected;
    } cases[] = {
        {"held since the backup", std::string("[{\"id\":\"since\"}]"), false, std::string("[{\"id\":\"since\"}]")},
        {"the backup's recalled and sold since", std::string("[]"), false, std::string("[]")},
        {"the set-aside file's values unreadable", std::string("[{\"id\":\"since\"}]"), true,
         std::string("[{\"id\":\"backup\"}]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("held-") + QString::number(&c - cases);
        const QString restored =
            makeFile(name + QStringLiteral("-restored.db"), {std::string(kThisOne), 1, sales(1, 1, 2, 3)});
        const QString aside =
            makeFile(name + QStringLiteral("-aside.db"), {std::string(kThisOne), 1, sales(1, 1, 4, 3)});
        {
            SqliteConnection file(restored.toStdString(), SqliteConnection::Mode::readWrite);
            file.execute("INSERT INTO kv VALUES ('held.1', '[{\"id\":\"backup\"}]')");
            file.query("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        if (c.asideHeld) {
            SqliteConnection file(aside.toStdString(), SqliteConnection::Mode::readWrite);
            file.execute("INSERT INTO kv VALUES ('held.1', ?)", {*c.asideHeld});
            file.query("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        if (c.asideValuesDamaged) {
            corvel::test::overwriteRootPage(aside, "kv");
        }
        RestoreCarryOver::carry(restored, aside, QString::fromLatin1(kThisOne));
        EXPECT_EQ(value(restored, "held.1"), c.expected);
    }
}

// Every saved value that says what the till still owes or what it was told last is the set-aside file's: the backup's
// older one would print a receipt twice or never, ask a refund in doubt again, lose or resend deleted lines, refuse a
// cashier's new PIN or password offline (or take the old one), open offline under a session closed since, leave a
// salvage undone, and vouch for numbers the set-aside file did not. A mark the set-aside file settled since does not
// come back. When its saved values cannot be read, the backup's stay: nothing newer is known.
TEST_F(CarryOverTest, WhatTheTillOwesIsTheSetAsideFilesOwn) {
    const std::string owedSince = OrderService::receiptOwedKey(1, QStringLiteral("uuid-1-4")).toStdString();
    const std::string printedSince = OrderService::receiptOwedKey(1, QStringLiteral("uuid-1-2")).toStdString();
    const std::string refundSince = RefundService::markKey(1, 70).toStdString();
    const std::string refundSettled = RefundService::markKey(1, 80).toStdString();
    const std::string deletedLines = DeletedLinesQueue::key(1).toStdString();
    const std::string boot = SyncService::bootKey(1).toStdString();
    using Value = std::optional<std::string>;
    const struct Case {
        const char* name;
        std::string key;
        Value backup;
        Value aside;
        Value expected;
        Value expectedWhenUnreadable;
    } cases[] = {
        {"a receipt owed since the backup", owedSince, std::nullopt, "Order 4", "Order 4", std::nullopt},
        {"a receipt printed since the backup", printedSince, "Order 2", std::nullopt, std::nullopt, "Order 2"},
        {"a refund in doubt since the backup", refundSince, std::nullopt, "{\"uuid\":\"r7\"}", "{\"uuid\":\"r7\"}",
         std::nullopt},
        {"a refund settled since the backup", refundSettled, "{\"uuid\":\"r8\"}", std::nullopt, std::nullopt,
         "{\"uuid\":\"r8\"}"},
        {"deleted lines sent and queued since", deletedLines, "[{\"client_uuid\":\"sent\"}]",
         "[{\"client_uuid\":\"since\"}]", "[{\"client_uuid\":\"since\"}]", "[{\"client_uuid\":\"sent\"}]"},
        {"a PIN changed since", "pin.1.3", "old", "new", "new", "old"},
        {"the PIN of a cashier added since", "pin.1.4", std::nullopt, "added", "added", std::nullopt},
        {"a PIN the set-aside file does not hold", "pin.2.3", "other", std::nullopt, "other", "other"},
        {"the password changed since", "offline.auth", "old", "new", "new", "old"},
        {"the session opened since", boot, "{\"session\":1}", "{\"session\":2}", "{\"session\":2}", "{\"session\":1}"},
        {"a salvage interrupted since", JournalSalvage::kPendingKey, std::nullopt, "kept-since.db", "kept-since.db",
         std::nullopt},
        {"a salvage of the restored file's own", JournalSalvage::kPendingKey, "kept-newest.db", "kept-older.db",
         "kept-newest.db", "kept-newest.db"},
        {"numbers unvouched since", RestoreCarryOver::kUnvouchedKey, std::nullopt, "since", "since", std::nullopt},
        {"numbers vouched since", RestoreCarryOver::kUnvouchedKey, "before", std::nullopt, std::nullopt, "before"},
    };
    for (const bool unreadable : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (unreadable ? ", the set-aside values unreadable" : ""));
            const QString name = QStringLiteral("owed-%1-%2").arg(unreadable).arg(&c - cases);
            const QString restored =
                makeFile(name + QStringLiteral("-restored.db"), {std::string(kThisOne), 1, sales(1, 1, 2, 3)});
            const QString aside =
                makeFile(name + QStringLiteral("-aside.db"), {std::string(kThisOne), 1, sales(1, 1, 4, 3)});
            for (const auto& [path, stored] : {std::pair(restored, c.backup), std::pair(aside, c.aside)}) {
                if (stored) {
                    SqliteConnection file(path.toStdString(), SqliteConnection::Mode::readWrite);
                    file.execute("INSERT INTO kv VALUES (?, ?)", {c.key, *stored});
                    file.query("PRAGMA wal_checkpoint(TRUNCATE)");
                }
            }
            if (unreadable) {
                corvel::test::overwriteRootPage(aside, "kv");
            }
            const RestoreCarryOver::Result result =
                RestoreCarryOver::carry(restored, aside, QString::fromLatin1(kThisOne));
            EXPECT_EQ(value(restored, c.key), unreadable ? c.expectedWhenUnreadable : c.expected);
            EXPECT_TRUE(result.numbersKnown) << "the journal was read whole";
        }
    }
}

TEST_F(CarryOverTest, ADamagedJournalIsMadeAnewWithEverySaleTheFileHolds) {
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "whole");
        const QString path = makeFile(damaged ? QStringLiteral("damaged.db") : QStringLiteral("whole.db"),
                                      {std::string(kThisOne), 1, sales(1, 1, 30, 27)});
        if (damaged) {
            test::overwriteRootPage(path, "orders");
        }
        auto store = openStore(path);
        const JournalSalvage::Result result = await(store->salvageJournal(QString::fromLatin1(kThisOne)));
        EXPECT_EQ(result.remade, damaged);
        EXPECT_EQ(result.carried.carried, damaged ? 30 : 0) << result.carried.problem.toStdString();
        EXPECT_EQ(await(store->countUnsynced(1)), 4) << "the unsent sales are still to be sent";
        EXPECT_EQ(await(store->nextSequence(kSession, 1)), 31);
        EXPECT_EQ(QFile::exists(result.keptAs), damaged);
        store.reset();
        const std::map<std::string, std::string> rows = journal(path);
        EXPECT_EQ(rows.size(), 30u);
        EXPECT_EQ(rows.at("uuid-1-27"), "pending");
        EXPECT_EQ(rows.at("uuid-1-26"), "synced");
        SqliteConnection c(path.toStdString(), SqliteConnection::Mode::readOnly);
        EXPECT_EQ(c.query("PRAGMA quick_check").front().at(0).toText(), std::optional<std::string>("ok"));
    }
}

// A salvage killed between emptying the journal and carrying the kept copy's sales back into it (here the carry fails
// as the kill would leave it) is ended by the next start: no sale is lost, none is doubled, and the numbering goes on
// above them. Damaged again before that, the next salvage carries both copies.
TEST_F(CarryOverTest, ASalvageInterruptedBeforeItsSalesAreBackIsEndedByTheNextStart) {
    for (const bool damagedAgain : {false, true}) {
        SCOPED_TRACE(damagedAgain ? "damaged again" : "the next start");
        const QString path = makeFile(damagedAgain ? QStringLiteral("again.db") : QStringLiteral("interrupted.db"),
                                      {std::string(kThisOne), 1, sales(1, 1, 30, 27)});
        {
            SqliteConnection c(path.toStdString(), SqliteConnection::Mode::readWrite);
            c.execute(
                "CREATE TRIGGER killed BEFORE INSERT ON kv WHEN NEW.key = 'workstation.id' "
                "BEGIN SELECT RAISE(ABORT, 'killed'); END");
            c.query("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        test::overwriteRootPage(path, "orders");
        auto store = openStore(path);
        EXPECT_ANY_THROW(await(store->salvageJournal(QString::fromLatin1(kThisOne))));
        store.reset();
        ASSERT_TRUE(journal(path).empty()) << "the kill's moment: the journal emptied, its sales not back yet";
        {
            SqliteConnection c(path.toStdString(), SqliteConnection::Mode::readWrite);
            c.execute("DROP TRIGGER killed");
            c.query("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        store = openStore(path);
        if (damagedAgain) {
            await(store->nextSequence(kSession, 1));  // a sale journaled meanwhile, then the damage
            store.reset();
            test::overwriteRootPage(path, "orders");
            store = openStore(path);
            const JournalSalvage::Result again = await(store->salvageJournal(QString::fromLatin1(kThisOne)));
            EXPECT_TRUE(again.remade);
            EXPECT_EQ(again.carried.carried, 30) << again.carried.problem.toStdString();
        } else {
            const JournalSalvage::Result resumed = await(store->resumeJournalSalvage(QString::fromLatin1(kThisOne)));
            EXPECT_TRUE(resumed.remade);
            EXPECT_EQ(resumed.carried.carried, 30) << resumed.carried.problem.toStdString();
        }
        EXPECT_FALSE(await(store->resumeJournalSalvage(QString::fromLatin1(kThisOne))).remade) << "ended once";
        EXPECT_EQ(await(store->countUnsynced(1)), 4);
        EXPECT_GE(await(store->nextSequence(kSession, 1)), 31);
        store.reset();
        EXPECT_EQ(journal(path).size(), 30u);
    }
}

// The numbering damaged with the journal: the salvage makes it anew too, or the carry could write no sale back and
// the next number would be the first, given already. It goes on above every number the kept copy shows.
TEST_F(CarryOverTest, TheNumberingDamagedWithTheJournalIsMadeAnewAboveEveryNumberGiven) {
    const QString path = makeFile(QStringLiteral("both.db"), {std::string(kThisOne), 1, sales(1, 1, 30, 27)});
    test::overwriteRootPage(path, "orders");
    test::overwriteRootPage(path, "sequences");
    auto store = openStore(path);
    const JournalSalvage::Result result = await(store->salvageJournal(QString::fromLatin1(kThisOne)));
    EXPECT_TRUE(result.remade);
    EXPECT_EQ(result.carried.carried, 30) << result.carried.problem.toStdString();
    EXPECT_EQ(await(store->countUnsynced(1)), 4);
    EXPECT_GE(await(store->nextSequence(kSession, 1)), 31);
    store.reset();
    EXPECT_EQ(journal(path).size(), 30u);
    SqliteConnection c(path.toStdString(), SqliteConnection::Mode::readOnly);
    EXPECT_EQ(c.query("PRAGMA quick_check").front().at(0).toText(), std::optional<std::string>("ok"));
}

}  // namespace

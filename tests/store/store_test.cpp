#include <QFile>
#include <QTimeZone>
#include <algorithm>
#include <functional>
#include <numeric>
#include <set>

#include "core/app_exception.h"
#include "core/db_error.h"
#include "core/format_error.h"
#include "core/json_type_error.h"
#include "data/store/local_store.h"
#include "data/store/restore_carry_over.h"
#include "data/store/store_time.h"
#include "l10n/s.h"
#include "store_fixture.h"
#include "support/damaged_page.h"

using namespace corvel;
using corvel::test::await;

namespace {

class SqliteStoreTest : public corvel::test::StoreTest {};

Json product(int64_t id, const std::string& name) {
    return Json{{"id", id}, {"display_name", name}, {"lst_price", 2.5}, {"taxes_id", Json::array({1, 2})}};
}

TEST_F(SqliteStoreTest, NewFileGetsTheSchemaTextVersionAndPragmas) {
    store();
    // The schema as written into a new file, object by object, text for text.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"kv", "CREATE TABLE kv (key TEXT PRIMARY KEY, value TEXT NOT NULL)"},
        {"products",
         "CREATE TABLE products (\n        config_id INTEGER NOT NULL, id INTEGER NOT NULL, data TEXT NOT NULL,\n"
         "        PRIMARY KEY (config_id, id))"},
        {"images",
         "CREATE TABLE images (\n        config_id INTEGER NOT NULL, product_id INTEGER NOT NULL, stamp TEXT NOT NULL, "
         "data BLOB,\n        PRIMARY KEY (config_id, product_id))"},
        {"stock",
         "CREATE TABLE stock (\n        config_id INTEGER NOT NULL, product_id INTEGER NOT NULL, qty_available REAL, "
         "virtual_available REAL,\n        free_qty REAL, updated_at TEXT, PRIMARY KEY (config_id, product_id))"},
        {"partners",
         "CREATE TABLE partners (\n        config_id INTEGER NOT NULL, id INTEGER NOT NULL, data TEXT NOT NULL, "
         "updated_at TEXT,\n        PRIMARY KEY (config_id, id))"},
        {"orders",
         "CREATE TABLE orders (\n        uuid TEXT PRIMARY KEY, config_id INTEGER NOT NULL, session_id INTEGER NOT "
         "NULL,\n        created_at TEXT NOT NULL, payload TEXT NOT NULL, status TEXT NOT NULL, total REAL NOT "
         "NULL,\n        reference TEXT NOT NULL, offline INTEGER NOT NULL DEFAULT 0, attempts INTEGER NOT NULL "
         "DEFAULT 0,\n        last_error_code TEXT, last_error TEXT, result TEXT, synced_at TEXT, receipt TEXT)"},
        {"orders_status", "CREATE INDEX orders_status ON orders (config_id, status)"},
        {"orders_session", "CREATE INDEX orders_session ON orders (session_id, reference)"},
        {"templates",
         "CREATE TABLE templates (\n        config_id INTEGER NOT NULL, doc_type TEXT NOT NULL, data TEXT NOT NULL,\n"
         "        PRIMARY KEY (config_id, doc_type))"},
        {"sequences",
         "CREATE TABLE sequences (\n        session_id INTEGER NOT NULL, login_number INTEGER NOT NULL, last_seq "
         "INTEGER NOT NULL,\n        PRIMARY KEY (session_id, login_number))"},
    };
    SqliteConnection reader(dbPath().toStdString(), SqliteConnection::Mode::readOnly);
    const auto rows = reader.query("SELECT name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid");
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]["name"].toText(), expected[i].first);
        EXPECT_EQ(rows[i]["sql"].toText(), expected[i].second);
    }
    EXPECT_EQ(reader.userVersion(), 1);
    EXPECT_EQ(reader.query("PRAGMA journal_mode").front().at(0).toText(), "wal");
    // Foreign keys are a property of the store's own connection.
    EXPECT_EQ(await(store().database().query("PRAGMA foreign_keys")).front().at(0).toInteger(), 1);
}

TEST_F(SqliteStoreTest, ExistingVersionOneFileGetsPragmasButNoSchemaStatement) {
    {
        SqliteConnection setup(dbPath().toStdString(), SqliteConnection::Mode::readWriteCreate);
        setup.execute("CREATE TABLE kv (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
        setup.execute("PRAGMA user_version = 1");
    }
    store();
    EXPECT_EQ(await(store().database().query("PRAGMA journal_mode")).front().at(0).toText(), "wal");
    EXPECT_EQ(await(store().database().query("PRAGMA foreign_keys")).front().at(0).toInteger(), 1);
    EXPECT_EQ(countRows(dbPath(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), 1);
}

// A file made before the journal's session index: still this program's (a backup of it restores), and opening it
// adds the index, which the numbering's read of the session's journal then uses alone.
TEST_F(SqliteStoreTest, AFileMadeBeforeTheSessionIndexGetsItWhenOpened) {
    store();
    closeStore();
    const auto hasIndex = [&] {
        return countRows(dbPath(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'orders_session'") == 1;
    };
    {
        SqliteConnection older(dbPath().toStdString(), SqliteConnection::Mode::readWriteCreate);
        older.execute("DROP INDEX orders_session");
    }
    ASSERT_FALSE(hasIndex());
    EXPECT_NO_THROW(await(SqliteStore::inspect(dbPath())));

    store();
    EXPECT_TRUE(hasIndex());
    const SqlRows plan = await(
        store().database().query("EXPLAIN QUERY PLAN SELECT rowid, reference FROM orders WHERE session_id = ?", {7}));
    ASSERT_FALSE(plan.empty());
    EXPECT_NE(plan.front().at(3).toText().value_or("").find("COVERING INDEX orders_session"), std::string::npos);
    closeStore();
    EXPECT_NO_THROW(await(SqliteStore::inspect(dbPath())));
}

TEST_F(SqliteStoreTest, FileOfAnotherSchemaVersionIsRefused) {
    {
        SqliteConnection setup(dbPath().toStdString(), SqliteConnection::Mode::readWriteCreate);
        setup.execute("PRAGMA user_version = 2");
    }
    EXPECT_THROW(openStore(dbPath()), DbError);
}

TEST_F(SqliteStoreTest, KeyValueAndJsonValues) {
    auto& s = store();
    LocalStore local(s);
    EXPECT_EQ(await(s.getValue("app.settings")), std::nullopt);
    EXPECT_EQ(await(local.getJson("boot.1")), std::nullopt);

    // Posted without waiting in between: they run in the order posted.
    s.setValue("login_number.5", "1");
    s.setValue("login_number.5", "2");
    EXPECT_EQ(await(s.getValue("login_number.5")), QStringLiteral("2"));
    EXPECT_EQ(countRows(dbPath(), "SELECT COUNT(*) FROM kv WHERE key = 'login_number.5'"), 1);

    const Json boot = Json::parse(R"({"zeta": 1, "alpha": 3.0, "name": "Café"})");
    await(local.setJson("boot.1", boot));
    const auto back = await(local.getJson("boot.1"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->dump(), boot.dump());

    await(s.setValue("boot.2", "not json"));
    EXPECT_THROW(await(local.getJson("boot.2")), FormatError);
    await(s.setValue("boot.2", QString(R"({"a":)") + QString(300, '[') + QString(300, ']') + "}"));
    EXPECT_THROW(await(local.getJson("boot.2")), FormatError);
    await(s.setValue("boot.3", "[1, 2]"));
    EXPECT_THROW(await(local.getJson("boot.3")), JsonTypeError);
}

TEST_F(SqliteStoreTest, ConcurrentSequenceNumbersHaveNoGapOrRepeat) {
    auto& s = store();
    std::vector<QFuture<int64_t>> pending;
    for (int i = 0; i < 500; ++i) {
        pending.push_back(s.nextSequence(7, 1));
    }
    std::vector<int64_t> numbers;
    for (auto& f : pending) {
        numbers.push_back(await(f));
    }
    std::vector<int64_t> expected(500);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(await(s.nextSequence(7, 2)), 1);
    EXPECT_EQ(await(s.nextSequence(8, 1)), 1);
    EXPECT_EQ(await(s.nextSequence(7, 1)), 501);
}

// The stored last number and the journal are two records of the numbers given. The next number is above both,
// whatever the row holds: a lost or stale row, an unreadable value or one past any receipt number would otherwise
// give the session's numbers twice (or overflow). A row that disagrees with the journal is set aside to be told;
// one that agrees, or is ahead of it (a number reserved for a card payment), is not.
TEST_F(SqliteStoreTest, TheNextSequenceIsAboveTheStoredNumberAndTheJournal) {
    auto& s = store();
    // A file whose table lost its NOT NULL, so that an empty last number can be stored too.
    await(s.database().execute("DROP TABLE sequences"));
    await(
        s.database().execute("CREATE TABLE sequences (session_id INTEGER NOT NULL, login_number INTEGER NOT NULL, "
                             "last_seq INTEGER, PRIMARY KEY (session_id, login_number))"));
    const struct {
        const char* name;
        const char* lastSeq;  // the SQL value of the row of login 1; none: no row
        int64_t next;
        bool told;
    } cases[] = {
        {"in step with the journal", "4", 5, false},
        {"ahead of the journal", "6", 7, false},
        {"ahead by as many numbers as may have been given up", "1003", 1004, false},
        {"far beyond any number a sale holds", "1005", 5, true},
        {"the value of the report", "2147483646", 5, true},
        {"row deleted", nullptr, 5, true},
        {"one behind the journal", "1", 5, true},
        {"the largest integer", "9223372036854775807", 5, true},
        {"past any receipt number", "2147483647", 5, true},
        {"negative", "-5", 5, true},
        {"text", "'abc'", 5, true},
        {"bytes", "X'00FF'", 5, true},
        {"empty", "NULL", 5, true},
        {"a fraction", "2.5", 5, true},
        {"huge real", "1e300", 5, true},
    };
    int64_t session = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++session;
        // Login 1 sold 1, 2 and 4 (the last one's payload damaged: its reference still names it); login 2 sold 9.
        const auto sale = [&](int64_t login, int64_t sequence) {
            const QString uuid = QStringLiteral("u%1-%2-%3").arg(session).arg(login).arg(sequence);
            PendingOrder o = order(uuid, 1, QStringLiteral("synced"), m_clock.nowUtc());
            o.sessionId = session;
            o.payload = Json{{"uuid", uuid.toStdString()}, {"login_number", login}, {"sequence_number", sequence}};
            o.reference = QStringLiteral("Order %1-%2-%3")
                              .arg(session, 5, 10, QLatin1Char('0'))
                              .arg(login, 3, 10, QLatin1Char('0'))
                              .arg(sequence, 4, 10, QLatin1Char('0'));
            await(s.saveOrder(o));
            return uuid;
        };
        sale(1, 1);
        sale(1, 2);
        const QString damaged = sale(1, 4);
        sale(2, 9);
        await(s.database().execute("UPDATE orders SET payload = '{damaged' WHERE uuid = ?", {damaged}));
        await(s.database().execute("INSERT INTO sequences VALUES (?, 2, 9)", {session}));
        if (c.lastSeq) {
            await(
                s.database().execute(std::string("INSERT INTO sequences VALUES (?, 1, ") + c.lastSeq + ")", {session}));
        }

        EXPECT_EQ(await(s.nextSequence(session, 1)), c.next);
        EXPECT_EQ(await(s.nextSequence(session, 1)), c.next + 1) << "numbering goes on from the number given";
        EXPECT_EQ(await(s.nextSequence(session, 2)), 10) << "another login's numbers are its own";
        const std::vector<SetAsideRow> told = s.setAside().takeUntold(1);
        ASSERT_EQ(told.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(told.front().kind, SetAsideRow::Kind::sequence);
            EXPECT_EQ(told.front().key, QStringLiteral("%1-1").arg(session));
            EXPECT_TRUE(told.front().reason.contains(QStringLiteral("after 4"))) << told.front().reason.toStdString();
        }
    }
}

// The range ends below 2^31-1, the largest integer the server keeps: that number is never given, whichever record
// holds the last one, and the end is told as such (a new login number goes on) rather than as damaged data.
TEST_F(SqliteStoreTest, NoNumberIsGivenAtOrPastTheEndOfTheRange) {
    auto& s = store();
    const auto usedUp = [&](int64_t session, int64_t login) {
        try {
            await(s.nextSequence(session, login));
        } catch (const AppException& error) {
            return error.code() == QLatin1String(ErrorCode::receiptNumbersUsedUp);
        }
        return false;
    };
    const auto journaled = [&](const QString& uuid, int64_t session, const QString& reference) {
        PendingOrder sale = order(uuid, 1, QStringLiteral("synced"), m_clock.nowUtc());
        sale.sessionId = session;
        sale.reference = reference;
        await(s.saveOrder(sale));
    };
    // Stored, with the journal's sale of that number: the number before the last is given, then none.
    journaled(QStringLiteral("u5"), 5, QStringLiteral("Order 00005-001-2147483645"));
    await(s.database().execute("INSERT INTO sequences VALUES (5, 1, 2147483645)"));
    EXPECT_EQ(await(s.nextSequence(5, 1)), 2147483646);
    EXPECT_TRUE(usedUp(5, 1));
    EXPECT_TRUE(usedUp(5, 1)) << "and it stays so";
    EXPECT_EQ(await(s.database().query("SELECT last_seq FROM sequences WHERE session_id = 5 AND login_number = 1"))
                  .front()
                  .at(0)
                  .toInteger(),
              2147483646);
    EXPECT_EQ(await(s.nextSequence(5, 2)), 1) << "a new login number starts a new range";
    EXPECT_TRUE(s.setAside().takeUntold(1).empty()) << "the end of the range is no damage";
    // The journal alone holds the last number.
    journaled(QStringLiteral("u7"), 7, QStringLiteral("Order 00007-001-2147483646"));
    EXPECT_TRUE(usedUp(7, 1));
    EXPECT_TRUE(await(s.database().query("SELECT 1 FROM sequences WHERE session_id = 7")).empty());
}

// The report's stored number, 2147483646 with five sales in the journal, is damage: told and set aside, and the
// till goes on numbering after the highest number a sale holds or may hold, the journal's or the one the cart in
// progress keeps for a card payment; never after a number nothing vouches for, never below one a sale may take.
TEST_F(SqliteStoreTest, AStoredNumberFarBeyondTheJournalIsToldAndNumberingGoesOnAfterTheSales) {
    auto& s = store();
    const struct Case {
        const char* name;
        std::optional<int64_t> reserved;  // the cart in progress keeps this number for a card payment
        std::optional<int64_t> stored;    // none: the row is gone
        int64_t next;
        bool told;
    } cases[] = {
        {"far beyond", std::nullopt, 2147483646, 6, true},
        {"far beyond, a number kept by the cart", 7, 2147483646, 8, true},
        {"the row gone, a number kept by the cart", 7, std::nullopt, 8, true},
        {"behind the number kept by the cart", 7, 5, 8, true},
        {"in step with the cart's number", 7, 7, 8, false},
        {"the cart's number is another login's", std::nullopt, 5, 6, false},
    };
    int64_t session = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++session;
        for (int n = 1; n <= 5; ++n) {
            PendingOrder sale =
                order(QStringLiteral("r%1-%2").arg(session).arg(n), 1, QStringLiteral("synced"), m_clock.nowUtc());
            sale.sessionId = session;
            sale.reference =
                QStringLiteral("Order %1-001-%2").arg(session, 5, 10, QLatin1Char('0')).arg(n, 4, 10, QLatin1Char('0'));
            await(s.saveOrder(sale));
        }
        const int64_t cartLogin = c.reserved ? 1 : 2;
        const Json cart{
            {"lines", Json::array()},
            {"checkout",
             {{"reserved",
               {{"sequence", c.reserved.value_or(9)}, {"session_id", session}, {"login_number", cartLogin}}},
              {"terminal_payments", Json::array()}}}};
        await(s.setValue(QStringLiteral("cart.current.1"), QString::fromStdString(cart.dump())));
        if (c.stored) {
            await(s.database().execute("INSERT INTO sequences VALUES (?, 1, ?)", {session, *c.stored}));
        }
        EXPECT_EQ(await(s.nextSequence(session, 1)), c.next);
        EXPECT_EQ(await(s.nextSequence(session, 1)), c.next + 1) << "told once: the number given is believed";
        const std::vector<SetAsideRow> told = s.setAside().takeUntold(1);
        ASSERT_EQ(told.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(told.front().kind, SetAsideRow::Kind::sequence);
            EXPECT_TRUE(told.front().reason.contains(QStringLiteral("after %1").arg(c.next - 1)))
                << told.front().reason.toStdString();
        }
    }
}

TEST_F(SqliteStoreTest, PageWithOneBadRowWritesNothing) {
    auto& s = store();
    await(s.upsertProducts(1, {product(7, "old")}));
    await(s.upsertPartners(1, {Json{{"id", 3}, {"name", "old"}}}));

    std::vector<Json> products;
    std::vector<Json> partners;
    for (int i = 1; i <= 500; ++i) {
        products.push_back(product(i, "new"));
        partners.push_back(Json{{"id", i}, {"name", "new"}});
    }
    products[299]["id"] = "300";  // a text id is not a product id
    partners[299].erase("id");
    EXPECT_THROW(await(s.upsertProducts(1, products)), DbError);
    EXPECT_THROW(await(s.upsertPartners(1, partners)), DbError);

    const auto storedProducts = await(s.loadProducts(1));
    ASSERT_EQ(storedProducts.size(), 1u);
    EXPECT_EQ(storedProducts[0]["display_name"], "old");
    const auto storedPartners = await(s.loadPartners(1));
    ASSERT_EQ(storedPartners.size(), 1u);
    EXPECT_EQ(storedPartners[0]["name"], "old");
    // The store stays usable after the rolled-back page.
    products[299]["id"] = 300;
    await(s.upsertProducts(1, products));
    EXPECT_EQ(await(s.loadProducts(1)).size(), 500u);
}

// A large catalogue is decoded on several threads: the rows come back in the table's order, each value whole,
// and a damaged row, wherever it falls among the threads' batches, is left out and set aside with its id.
TEST_F(SqliteStoreTest, LargeCatalogueReadsInOrderAndSetsItsDamagedRowsAside) {
    auto& s = store();
    std::vector<Json> products;
    for (int i = 1; i <= 20000; ++i) {
        Json p = product(i, "Article " + std::to_string(i));
        p["packaging_ids"] = Json::array({Json{{"id", i}, {"qty", 6.0}, {"barcode", std::to_string(i * 7)}}});
        products.push_back(std::move(p));
    }
    await(s.upsertProducts(1, products));
    const auto rows = await(s.database().query("SELECT data FROM products WHERE config_id = 1"));
    const auto loaded = await(s.loadProducts(1));
    ASSERT_EQ(loaded.size(), rows.size());
    ASSERT_EQ(loaded.size(), 20000u);
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(loaded[qsizetype(i)], Json::parse(*rows[i].at(0).textPtr())) << "row " << i;
    }

    // A text that is not JSON early in the table, a value that is not text near its end, one at a batch's edge.
    await(s.database().execute("UPDATE products SET data = '{\"id\": 3,' WHERE config_id = 1 AND id = 3"));
    await(s.database().execute("UPDATE products SET data = '' WHERE config_id = 1 AND id = 2049"));
    await(s.database().execute("UPDATE products SET data = X'7B7D' WHERE config_id = 1 AND id = 19990"));
    const auto sound = await(s.loadProducts(1));
    ASSERT_EQ(sound.size(), 19997);
    EXPECT_EQ(sound[2]["id"], 4);
    EXPECT_EQ(sound[19996]["id"], 20000);
    std::vector<std::pair<QString, QString>> aside;
    for (const SetAsideRow& row : s.setAside().all()) {
        EXPECT_EQ(row.kind, SetAsideRow::Kind::product);
        aside.emplace_back(row.key, row.reason);
    }
    EXPECT_EQ(aside,
              (std::vector<std::pair<QString, QString>>{{"3", "products.data is not JSON text"},
                                                        {"2049", "products.data is not JSON text"},
                                                        {"19990", "products.data holds a value that is not text"}}));
    // The rows stay in the file as they were; a sound copy written again is no longer set aside.
    EXPECT_EQ(countRows(dbPath(), "SELECT COUNT(*) FROM products WHERE config_id = 1"), 20000);
    await(s.upsertProducts(1, {product(3, "Article 3")}));
    EXPECT_EQ(s.setAside().all().size(), 2u);
}

// The catalogue the cashier screen indexes is read as records that keep their stored text: each must hold exactly
// its row's map, in the table's order, and a damaged table fails as the maps' reading does.
TEST_F(SqliteStoreTest, ProductRecordsHoldTheirRowsMaps) {
    auto& s = store();
    std::vector<Json> products;
    for (int i = 1; i <= 20000; ++i) {
        Json p = product(i, "Article é " + std::to_string(i));
        p["barcode"] = std::to_string(6110000000000 + i);
        products.push_back(std::move(p));
    }
    await(s.upsertProducts(1, products));
    const auto maps = await(s.loadProducts(1));
    const auto records = await(s.loadProductRecords(1));
    ASSERT_EQ(records.size(), maps.size());
    for (qsizetype i = 0; i < maps.size(); ++i) {
        ASSERT_EQ(records[i].indexFields().barcode, maps[i]["barcode"].get<std::string>()) << "row " << i;
        ASSERT_EQ(records[i].data(), maps[i]) << "row " << i;
    }

    await(s.database().execute("UPDATE products SET data = '{\"id\": 3,' WHERE config_id = 1 AND id = 3"));
    await(s.database().execute("UPDATE products SET data = X'7B7D' WHERE config_id = 1 AND id = 19990"));
    const auto sound = await(s.loadProductRecords(1));
    ASSERT_EQ(sound.size(), 19998);
    EXPECT_EQ(sound[2].id(), 4);
    EXPECT_TRUE(s.setAside().holds(SetAsideRow::Kind::product, 1));
    EXPECT_FALSE(s.setAside().holds(SetAsideRow::Kind::product, 2));
    EXPECT_EQ(s.setAside().all().size(), 2u);
}

// Past the first rows, the texts a catalogue keeps fill blocks of a fixed size, each batch ending where its block
// is full: a row larger than a block gets one of its own, and the rows on either side of it are read as before.
TEST_F(SqliteStoreTest, AProductLargerThanATextBlockIsReadWhole) {
    auto& s = store();
    std::vector<Json> products;
    for (int i = 1; i <= 6000; ++i) {
        products.push_back(product(i, "Article " + std::to_string(i)));
    }
    products[4000]["description"] = std::string(3 * 1024 * 1024, 'x');  // larger than a block of large pages
    await(s.upsertProducts(1, products));
    await(s.database().execute("UPDATE products SET data = 'not json' WHERE config_id = 1 AND id = 4002"));
    const auto records = await(s.loadProductRecords(1));
    ASSERT_EQ(records.size(), 5999);
    for (qsizetype i = 0; i < records.size(); ++i) {
        const int64_t id = i < 4001 ? i + 1 : i + 2;
        ASSERT_EQ(records[i].id(), id) << "row " << i;
        ASSERT_EQ(records[i].name().toStdString(), "Article " + std::to_string(id)) << "row " << i;
    }
    EXPECT_EQ(records[4000].data()["description"].get_ref<const std::string&>().size(), 3u * 1024 * 1024);
    EXPECT_EQ(records[4001].data(), products[4002]);
    EXPECT_TRUE(s.setAside().holds(SetAsideRow::Kind::product, 1));
}

TEST_F(SqliteStoreTest, CatalogueRowsByConfigurationAndPruning) {
    auto& s = store();
    const QDateTime at(QDate(2026, 3, 1), QTime(8, 0, 0, 250), Qt::UTC);
    for (int64_t config : {1, 2}) {
        await(s.upsertProducts(config, {product(10, "A"), product(11, "B"), product(12, "C")}));
        await(s.putImages(config, {{10, "s10", QByteArray("png10")}, {11, "", std::nullopt}, {12, "s12", "png12"}}));
        await(s.putStock(config, {{10, 1, 2, 3, at}, {11, 4, 5, 6, at}, {12, 7, 8, 9, at}}));
    }
    EXPECT_EQ(await(s.getImage(1, 10)), QByteArray("png10"));
    EXPECT_EQ(await(s.getImage(1, 11)), std::nullopt);  // stored NULL
    EXPECT_EQ(await(s.getImage(1, 99)), std::nullopt);  // no row
    const auto stamps = await(s.imageStamps(1));
    EXPECT_EQ(stamps, (QMap<int64_t, QString>{{10, "s10"}, {11, ""}, {12, "s12"}}));

    EXPECT_EQ(await(s.deleteProductsNotIn(1, {10, 11, 12})), 0);
    EXPECT_EQ(await(s.deleteProductsNotIn(1, {10, 12})), 1);
    EXPECT_EQ(await(s.loadProducts(1)).size(), 2u);
    EXPECT_EQ(await(s.imageStamps(1)).count(11), 0u);
    EXPECT_EQ(await(s.loadStock(1)).count(11), 0u);
    // The other configuration keeps its rows of the same product id.
    EXPECT_EQ(await(s.loadProducts(2)).size(), 3u);
    EXPECT_EQ(await(s.getImage(2, 10)), QByteArray("png10"));
    EXPECT_EQ(await(s.loadStock(2)).count(11), 1u);

    const auto stock = await(s.loadStock(1));
    ASSERT_EQ(stock.count(12), 1u);
    EXPECT_EQ(stock.find(12)->qtyAvailable(), 7);
    EXPECT_EQ(stock.find(12)->freeQty(), 9);
    EXPECT_EQ(stock.find(12)->updatedAt(), at);
    EXPECT_EQ(await(s.database().query("SELECT updated_at FROM stock WHERE product_id = 12")).front().at(0).toText(),
              "2026-03-01T08:00:00.250Z");

    await(s.database().execute("UPDATE stock SET qty_available = NULL, free_qty = NULL WHERE product_id = 10"));
    EXPECT_EQ(await(s.loadStock(1)).find(10)->qtyAvailable(), 0);
    await(s.database().execute("UPDATE stock SET updated_at = NULL WHERE config_id = 1 AND product_id = 10"));
    await(s.database().execute("UPDATE stock SET updated_at = 'garbage' WHERE config_id = 1 AND product_id = 12"));
    EXPECT_EQ(await(s.loadStock(1)).keys(), QList<int64_t>{}) << "both rows left out";
    std::vector<QString> keys;
    for (const SetAsideRow& row : s.setAside().takeUntold(1)) {
        EXPECT_EQ(row.kind, SetAsideRow::Kind::stock);
        keys.push_back(row.key);
    }
    EXPECT_EQ(keys, (std::vector<QString>{"10", "12"}));
    EXPECT_TRUE(s.setAside().takeUntold(1).empty()) << "told once";
    await(s.putStock(1, {{12, 1, 2, 3, at}}));
    EXPECT_EQ(s.setAside().all().size(), 1u) << "stock written again is sound";
}

// A quantity holding text or bytes is unknown, not 0 (a red "0" on the tile of a product in stock): its row is set
// aside and told like any unreadable row, until the server's next figures replace it.
TEST_F(SqliteStoreTest, AStockQuantityThatIsNoNumberIsSetAside) {
    auto& s = store();
    const QDateTime at(QDate(2026, 3, 1), QTime(8, 0, 0), Qt::UTC);
    await(s.putStock(1, {{10, 179, 179, 179, at}, {11, 5, 5, 5, at}, {12, 7, 8, 9, at}}));
    await(s.database().execute("UPDATE stock SET qty_available = '179,0' WHERE product_id = 10"));
    await(s.database().execute("UPDATE stock SET free_qty = X'00FF' WHERE product_id = 11"));

    EXPECT_EQ(await(s.loadStock(1)).keys(), QList<int64_t>{12});
    std::vector<QString> keys;
    for (const SetAsideRow& row : s.setAside().takeUntold(1)) {
        EXPECT_EQ(row.kind, SetAsideRow::Kind::stock);
        keys.push_back(row.key);
    }
    EXPECT_EQ(keys, (std::vector<QString>{"10", "11"}));
    await(s.putStock(1, {{10, 179, 179, 179, at}}));
    const StockTable stock = await(s.loadStock(1));
    ASSERT_EQ(stock.count(10), 1u);
    EXPECT_EQ(stock.find(10)->qtyAvailable(), 179);
}

TEST_F(SqliteStoreTest, ImageStatesReadTheFlagAndStampLikeTheProductRecord) {
    auto& s = store();
    await(s.upsertProducts(
        1, {Json{{"id", 1}, {"has_image", true}, {"image_stamp", "a"}},
            Json{{"id", 2}, {"has_image", 1}, {"image_stamp", false}},
            Json{{"id", 3}, {"has_image", "true"}, {"image_stamp", 5}}, Json{{"id", 4}, {"image_stamp", "d"}}}));
    const auto states = await(s.productImageStates(1));
    ASSERT_EQ(states.size(), 4);
    const std::vector<std::tuple<int64_t, bool, QString>> expected = {
        {1, true, "a"}, {2, false, ""}, {3, false, ""}, {4, false, "d"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& [id, hasImage, stamp] = expected[i];
        EXPECT_EQ(states[i].productId, id);
        EXPECT_EQ(states[i].hasImage, hasImage) << id;
        EXPECT_EQ(states[i].stamp, stamp) << id;
    }
    EXPECT_TRUE(await(s.productImageStates(2)).isEmpty());
}

TEST_F(SqliteStoreTest, PartnersOfOneCallShareTheirStampAndTemplatesRoundTrip) {
    auto& s = store();
    await(s.upsertPartners(1, {Json{{"id", 1}}, Json{{"id", 2}}}));
    m_clock.advanceMs(1500);
    await(s.upsertPartners(1, {Json{{"id", 3}}}));
    const auto rows = await(s.database().query("SELECT id, updated_at FROM partners ORDER BY id"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["updated_at"].toText(), "2026-03-01T09:30:00.000Z");
    EXPECT_EQ(rows[1]["updated_at"].toText(), "2026-03-01T09:30:00.000Z");
    EXPECT_EQ(rows[2]["updated_at"].toText(), "2026-03-01T09:30:01.500Z");

    EXPECT_EQ(await(s.getTemplate(1, "thermal")), std::nullopt);
    const Json thermal{{"paper", "80mm"}, {"show_logo", true}};
    await(s.saveTemplate(1, "thermal", thermal));
    await(s.saveTemplate(1, "thermal", Json{{"paper", "58mm"}}));
    EXPECT_EQ(await(s.getTemplate(1, "thermal"))->dump(), R"({"paper":"58mm"})");
    EXPECT_EQ(await(s.getTemplate(2, "thermal")), std::nullopt);
}

TEST_F(SqliteStoreTest, JournalRowsRoundTripFilterAndCount) {
    auto& s = store();
    const QDateTime t0(QDate(2026, 3, 1), QTime(9, 0, 0), Qt::UTC);
    PendingOrder full = order("u-full", 1, "synced", t0.addSecs(10), t0.addSecs(20));
    full.offline = true;
    full.attempts = 3;
    full.lastErrorCode = "NETWORK";
    full.lastError = "timeout";
    full.result = Json{{"id", 44}, {"name", "Shop/0001"}};
    full.receipt = Json{{"lines", Json::array()}};
    full.payload["corvel_kind"] = "sale_order";
    await(s.saveOrder(full));
    await(s.saveOrder(order("u-pending", 1, "pending", t0.addSecs(30))));
    await(s.saveOrder(order("u-conflict", 1, "conflict", t0.addSecs(40))));
    await(s.saveOrder(order("u-cancelled", 1, "cancelled", t0.addSecs(50))));
    await(s.saveOrder(order("u-other", 2, "pending", t0.addSecs(60))));

    const auto back = await(s.getOrder("u-full"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->configId, 1);
    EXPECT_EQ(back->sessionId, 5);
    EXPECT_EQ(back->createdAt, t0.addSecs(10));
    EXPECT_EQ(back->payload.dump(), full.payload.dump());
    EXPECT_EQ(back->status, "synced");
    EXPECT_EQ(back->total, 12.5);
    EXPECT_TRUE(back->offline);
    EXPECT_EQ(back->attempts, 3);
    EXPECT_EQ(back->lastErrorCode, "NETWORK");
    EXPECT_EQ(back->lastError, "timeout");
    EXPECT_EQ(back->result->dump(), full.result->dump());
    EXPECT_EQ(back->syncedAt, t0.addSecs(20));
    EXPECT_EQ(back->receipt->dump(), full.receipt->dump());
    EXPECT_TRUE(back->isSaleOrder());
    EXPECT_FALSE(back->isUnsynced());

    const auto plain = await(s.getOrder("u-pending"));
    EXPECT_FALSE(plain->offline);
    EXPECT_EQ(plain->lastErrorCode, std::nullopt);
    EXPECT_EQ(plain->result, std::nullopt);
    EXPECT_EQ(plain->syncedAt, std::nullopt);
    EXPECT_EQ(plain->receipt, std::nullopt);
    EXPECT_TRUE(plain->isUnsynced());
    EXPECT_EQ(await(s.getOrder("nope")), std::nullopt);

    auto uuids = [](const QList<PendingOrder>& orders) {
        std::vector<QString> out;
        for (const auto& o : orders) {
            out.push_back(o.uuid);
        }
        return out;
    };
    EXPECT_EQ(uuids(await(s.listOrders(1))),
              (std::vector<QString>{"u-cancelled", "u-conflict", "u-pending", "u-full"}));
    EXPECT_EQ(uuids(await(s.listOrders(1, {}))), uuids(await(s.listOrders(1))));
    EXPECT_EQ(uuids(await(s.listOrders(1, {"pending", "conflict"}))),
              (std::vector<QString>{"u-conflict", "u-pending"}));
    EXPECT_EQ(uuids(await(s.listOrders(1, {}, 2))), (std::vector<QString>{"u-cancelled", "u-conflict"}));
    EXPECT_EQ(await(s.countUnsynced(1)), 2);
    EXPECT_EQ(await(s.countUnsynced(2)), 1);
    EXPECT_EQ(await(s.countUnsynced(3)), 0);

    await(s.database().execute("UPDATE orders SET payload = '[]' WHERE uuid = 'u-other'"));
    EXPECT_THROW(await(s.getOrder("u-other")), JsonTypeError);

    // A list leaves out the sales it cannot read and names them by uuid and reference; the rows stay.
    await(s.database().execute("UPDATE orders SET payload = 'not json' WHERE uuid = 'u-pending'"));
    await(s.database().execute("UPDATE orders SET created_at = 'yesterday' WHERE uuid = 'u-conflict'"));
    EXPECT_EQ(uuids(await(s.listOrders(1))), (std::vector<QString>{"u-cancelled", "u-full"}));
    EXPECT_EQ(await(s.countUnsynced(1)), 2) << "counted by the database";
    const std::vector<SetAsideRow> aside = s.setAside().takeUntold(1);
    ASSERT_EQ(aside.size(), 2u);
    EXPECT_EQ(aside[0].key, "u-conflict");
    EXPECT_EQ(aside[1].key, "u-pending");
    EXPECT_EQ(
        aside[1].reference,
        await(s.database().query("SELECT reference FROM orders WHERE uuid = 'u-pending'")).front().at(0).toQString());
    // The check of every unsent sale finds the same, and the other point of sale's unreadable one.
    await(s.database().execute("UPDATE orders SET payload = '[' WHERE uuid = 'u-other'"));
    await(s.checkUnsent(2));
    EXPECT_EQ(s.setAside().takeUntold(2).size(), 1u);
}

// A sale the disk cannot hold is told as a full disk, with what to do, not as data that cannot be read.
TEST_F(SqliteStoreTest, ASaleOnAFullDiskSaysTheDiskIsFull) {
    auto& s = store();
    const QDateTime t0(QDate(2026, 3, 1), QTime(9, 0, 0), Qt::UTC);
    await(s.saveOrder(order("u-first", 1, "pending", t0)));
    // The file may not grow past the pages it has: SQLite answers as it does on a full disk.
    await(s.database().query("PRAGMA max_page_count = 1"));
    PendingOrder large = order("u-large", 1, "pending", t0.addSecs(1));
    large.payload["note"] = std::string(256 * 1024, 'x');
    std::exception_ptr failure;
    try {
        await(s.saveOrder(large));
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    const S fr(QStringLiteral("fr"));
    EXPECT_EQ(fr.error(failure), fr.t(QStringLiteral("err.disk_full")));
    EXPECT_TRUE(fr.error(failure).contains(QStringLiteral("Libérez de la place"))) << fr.error(failure).toStdString();
    EXPECT_EQ(await(s.getOrder("u-large")), std::nullopt);
    EXPECT_EQ(await(s.countUnsynced(1)), 1);
}

// A sale whose status is none this program writes may never have been sent: it is set aside, named and counted
// with those waiting, never dropped.
TEST_F(SqliteStoreTest, ASaleOfAnUnknownStatusIsSetAsideAndCountedAsWaiting) {
    auto& s = store();
    const QDateTime t0(QDate(2026, 3, 1), QTime(9, 0, 0), Qt::UTC);
    await(s.saveOrder(order("u-odd", 1, "pending", t0)));
    await(s.saveOrder(order("u-sent", 1, "synced", t0.addSecs(1))));
    await(s.database().execute("UPDATE orders SET status = 'Pending ' WHERE uuid = 'u-odd'"));
    EXPECT_EQ(await(s.countUnsynced(1)), 1);
    EXPECT_EQ(await(s.countUnknownStatus(1)), 1);
    EXPECT_EQ(await(s.countOrders(1, QStringLiteral("pending"))), 0);
    await(s.checkUnsent(1));
    const std::vector<SetAsideRow> aside = s.setAside().takeUntold(1);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0].key, "u-odd");
    EXPECT_TRUE(aside[0].reason.contains(QStringLiteral("status"))) << aside[0].reason.toStdString();
    EXPECT_EQ(await(s.listOrders(1)).size(), 1);
}

TEST(StoreTime, AlwaysThreeDecimalsInUtc) {
    const QDateTime paris(QDate(2026, 7, 1), QTime(11, 30, 0), QTimeZone("Europe/Paris"));
    EXPECT_EQ(StoreTime::format(paris), "2026-07-01T09:30:00.000Z");
    EXPECT_EQ(StoreTime::format(QDateTime(QDate(2026, 3, 1), QTime(9, 30, 0, 7), Qt::UTC)), "2026-03-01T09:30:00.007Z");
    EXPECT_EQ(StoreTime::parse("2026-03-01T09:30:00.007Z"), QDateTime(QDate(2026, 3, 1), QTime(9, 30, 0, 7), Qt::UTC));
    EXPECT_EQ(StoreTime::parse("2026-03-01T09:30:00.123456Z"),
              QDateTime(QDate(2026, 3, 1), QTime(9, 30, 0, 123), Qt::UTC));
    EXPECT_EQ(StoreTime::parse("2026-03-01T10:30:00.000+01:00"), QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC));
    for (const char* bad : {"", "2026-03-01", "2026-03-01T09:30:00.000", "yesterday"}) {
        EXPECT_EQ(StoreTime::parse(bad), std::nullopt) << bad;
    }
}

}  // namespace

namespace {

TEST_F(SqliteStoreTest, AJournalWriteNeverReplacesAnotherSalesRow) {
    // A unique index that the schema never makes, on a column that two sales share: writing the second sale must
    // not delete the first (as INSERT OR REPLACE would); it fails and the first stays.
    auto& s = store();
    {
        SqliteConnection other(dbPath().toStdString(), SqliteConnection::Mode::readWrite);
        other.execute("CREATE UNIQUE INDEX evil ON orders (status)");
    }
    await(s.saveOrder(order("u-first", 1, "pending", m_clock.nowUtc())));
    EXPECT_ANY_THROW(await(s.saveOrder(order("u-second", 1, "pending", m_clock.nowUtc()))));
    ASSERT_TRUE(await(s.getOrder("u-first")));

    // The sale's own row is rewritten in place by its uuid.
    PendingOrder again = order("u-first", 1, "pending", m_clock.nowUtc());
    again.attempts = 3;
    await(s.saveOrder(again));
    EXPECT_EQ(await(s.getOrder("u-first"))->attempts, 3);
    EXPECT_EQ(countRows(dbPath(), "SELECT COUNT(*) FROM orders"), 1);
}

}  // namespace

// A damaged page of each table in turn: a cache table is emptied (a sound file again, the others untouched, the
// marks of the pull forgotten, told once); the sequences are made anew from the journal; a table with no other copy is
// never dropped, and its error goes on.
TEST_F(SqliteStoreTest, ADamagedCacheTableIsEmptiedAndNoOtherTableEverIs) {
    // read: what the table gives to its own reader (a cache table found damaged by the read itself gives nothing).
    const struct Case {
        const char* table;
        bool refillable;
        std::function<int64_t(SqliteStore&)> read;
    } cases[] = {
        {"products", true, [](SqliteStore& s) { return await(s.loadProductRecords(1)).size(); }},
        {"images", true, [](SqliteStore& s) { return int64_t(await(s.getImage(1, 7)).has_value()); }},
        {"stock", true, [](SqliteStore& s) { return await(s.loadStock(1)).size(); }},
        {"partners", true, [](SqliteStore& s) { return await(s.loadPartners(1)).size(); }},
        {"orders", false, [](SqliteStore& s) { return await(s.listOrders(1)).size(); }},
        {"kv", false, [](SqliteStore& s) { return int64_t(await(s.getValue(QStringLiteral("boot.1"))).has_value()); }},
        {"templates", false, [](SqliteStore& s) { return int64_t(await(s.getTemplate(1, "thermal")).has_value()); }},
        {"sequences", false, [](SqliteStore& s) { return await(s.nextSequence(5, 1)); }},
    };
    const QDateTime now = m_clock.nowUtc();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const QString path = file(QString::fromLatin1(c.table) + QStringLiteral(".db"));
        const auto fillCaches = [&](SqliteStore& s) {
            await(s.upsertProducts(1, {product(7, "A")}));
            await(s.putImages(1, {StoredImage{7, "s", QByteArray("png")}}));
            await(s.putStock(1, {StockInfo{7, 3, 3, 3, now}}));
            await(s.upsertPartners(1, {Json{{"id", 9}}}));
        };
        {
            auto s = openStore(path);
            fillCaches(*s);
            await(s->saveOrder(order(QStringLiteral("u1"), 1, QStringLiteral("pending"), now)));
            await(s->saveTemplate(1, "thermal", Json{{"title", "T"}}));
            EXPECT_EQ(await(s->nextSequence(5, 1)), 2);  // after the journal's sale 1
            await(s->setValue(QStringLiteral("boot.1"), QStringLiteral("{}")));
            await(s->setValue(QStringLiteral("sync.1.last_success"), QStringLiteral("2026-03-01T09:00:00.000Z")));
            await(s->setValue(QStringLiteral("sync.1.products_since"), QStringLiteral("2026-03-01 09:00:00")));
        }
        const int64_t root = test::overwriteRootPage(path, c.table);
        // Found by the probe of every cache table, and, the same damage again, by a statement of the table's own.
        auto s = openStore(path);
        const std::vector<std::string> emptied = await(s->checkCacheTables(1));
        if (c.refillable) {
            fillCaches(*s);
            s.reset();
            test::overwriteRootPage(path, c.table);
            s = openStore(path);
            EXPECT_EQ(c.read(*s), 0);
            EXPECT_TRUE(await(s->checkCacheTables(1)).empty()) << "already emptied";
        }
        const auto rootNow = [&] {
            return await(s->database().query("SELECT rootpage FROM sqlite_master WHERE name = ?", {c.table}))
                .front()
                .at(0)
                .toInteger();
        };
        if (std::string(c.table) == "sequences") {
            // The one record the journal can give again: made anew, numbering goes on after the journal's sale 1,
            // and it is told.
            EXPECT_TRUE(emptied.empty());
            EXPECT_EQ(c.read(*s), 2);
            EXPECT_EQ(await(s->nextSequence(5, 1)), 3);
            EXPECT_EQ(await(s->database().query("PRAGMA quick_check")).front().at(0).toText(), "ok");
            EXPECT_EQ(await(s->countOrders(1, QStringLiteral("pending"))), 1);
            const std::vector<SetAsideRow> told = s->setAside().takeUntold(1);
            ASSERT_FALSE(told.empty());
            EXPECT_EQ(told.front().kind, SetAsideRow::Kind::sequence);
            EXPECT_TRUE(told.front().reason.contains(QStringLiteral("made anew"))) << told.front().reason.toStdString();
            continue;
        }
        if (!c.refillable) {
            EXPECT_TRUE(emptied.empty());
            EXPECT_THROW(c.read(*s), DbError);
            EXPECT_EQ(rootNow(), root) << "never dropped";
            EXPECT_TRUE(s->setAside().all().empty());
            continue;
        }
        EXPECT_EQ(emptied, std::vector<std::string>{c.table});
        EXPECT_EQ(await(s->database().query("PRAGMA quick_check")).front().at(0).toText(), "ok");
        EXPECT_EQ(await(s->database().query(std::string("SELECT COUNT(*) FROM ") + c.table)).front().at(0).toInteger(),
                  0);
        // The rest is as it was; the next pull is a whole one.
        EXPECT_EQ(await(s->countOrders(1, QStringLiteral("pending"))), 1);
        EXPECT_EQ(await(s->getTemplate(1, "thermal")), (Json{{"title", "T"}}));
        EXPECT_EQ(await(s->nextSequence(5, 1)), 3);
        EXPECT_EQ(await(s->getValue(QStringLiteral("boot.1"))), QStringLiteral("{}"));
        // The last synchronisation stays what it was; the point of sale owes a whole one.
        EXPECT_EQ(await(s->getValue(QStringLiteral("sync.1.last_success"))),
                  QStringLiteral("2026-03-01T09:00:00.000Z"));
        EXPECT_EQ(await(s->getValue(SqliteStore::refillOwedKey(1))), QStringLiteral("1"));
        EXPECT_EQ(await(s->getValue(QStringLiteral("sync.1.products_since"))).has_value(),
                  std::string(c.table) != "products");
        for (const char* other : {"products", "images", "stock", "partners"}) {
            if (std::string(other) != c.table) {
                EXPECT_EQ(
                    await(s->database().query(std::string("SELECT COUNT(*) FROM ") + other)).front().at(0).toInteger(),
                    1)
                    << other;
            }
        }
        const std::vector<SetAsideRow> told = s->setAside().takeUntold(1);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told.front().kind, SetAsideRow::Kind::emptiedTable);
        EXPECT_EQ(told.front().key, c.table);
        // The table made anew takes what the server sends.
        await(s->upsertProducts(1, {product(8, "B")}));
        await(s->upsertPartners(1, {Json{{"id", 10}}}));
        await(s->putStock(1, {StockInfo{8, 1, 1, 1, now}}));
        await(s->putImages(1, {StoredImage{8, "s", QByteArray("png")}}));
        EXPECT_EQ(await(s->database().query(std::string("SELECT COUNT(*) FROM ") + c.table)).front().at(0).toInteger(),
                  1);
        EXPECT_TRUE(await(s->checkCacheTables(1)).empty());
    }
}

// The check of the start: damaged numbering is made anew there and told, before a sale, holding the journal's
// numbers and the one a cart in progress keeps, so the next number comes after them and nothing more is told; a
// damaged journal is raised, its sequences left as they are.
TEST_F(SqliteStoreTest, TheStartCheckMakesDamagedNumberingAnewFromTheJournal) {
    const QDateTime now = m_clock.nowUtc();
    const struct Case {
        const char* damaged;
        std::optional<int64_t> reserved;  // the cart in progress keeps this number for a card payment
        int64_t next;
    } cases[] = {{"sequences", std::nullopt, 2}, {"sequences", 4, 5}, {"orders", std::nullopt, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.damaged) + (c.reserved ? " with a cart's number" : ""));
        const QString path = file(QString::fromLatin1(c.damaged) + QString::number(&c - cases) + QStringLiteral(".db"));
        {
            auto s = openStore(path);
            await(s->saveOrder(order(QStringLiteral("u1"), 1, QStringLiteral("pending"), now)));
            EXPECT_EQ(await(s->nextSequence(5, 1)), 2);
            if (c.reserved) {
                const Json cart{{"lines", Json::array()},
                                {"checkout",
                                 {{"reserved", {{"sequence", *c.reserved}, {"session_id", 5}, {"login_number", 1}}},
                                  {"terminal_payments", Json::array()}}}};
                await(s->setValue(QStringLiteral("cart.current.1"), QString::fromStdString(cart.dump())));
            }
        }
        ASSERT_GT(test::overwriteRootPage(path, c.damaged), 0);
        auto s = openStore(path);
        if (std::string(c.damaged) == "orders") {
            EXPECT_THROW(await(s->checkJournal(1)), DbError);
            EXPECT_TRUE(s->setAside().all().empty());
            continue;
        }
        await(s->checkJournal(1));
        EXPECT_EQ(await(s->database().query("PRAGMA quick_check")).front().at(0).toText(), "ok");
        const std::vector<SetAsideRow> told = s->setAside().takeUntold(1);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told.front().kind, SetAsideRow::Kind::sequence);
        EXPECT_TRUE(told.front().reason.contains(QStringLiteral("made anew"))) << told.front().reason.toStdString();
        EXPECT_EQ(await(s->nextSequence(5, 1)), c.next) << "after the journal's sale 1 and the cart's number";
        for (const SetAsideRow& row : s->setAside().takeUntold(1)) {
            ADD_FAILURE() << "told again after the table was made anew: " << row.reason.toStdString();
        }
        await(s->checkJournal(1));
        EXPECT_TRUE(s->setAside().takeUntold(1).empty()) << "a sound table is left as it is";
    }
}

namespace {

// Damage at a page in the middle of a cache table, which the start's probe of the first rows does not reach: the
// first statement that meets it, whichever, empties the table, keeps the time of the last synchronisation, marks
// the whole synchronisation owed and announces it; the synchronisation that ends without a new emptying settles
// the mark.
TEST_F(SqliteStoreTest, DamageAtAMiddlePageOfACacheTableIsMendedByWhicheverStatementMeetsIt) {
    const struct Case {
        const char* table;
        const char* reader;
        std::function<void(SqliteStore&)> read;
    } cases[] = {
        {"products", "the catalogue", [](SqliteStore& s) { await(s.loadProductRecords(1)); }},
        {"products", "the image states", [](SqliteStore& s) { await(s.productImageStates(1)); }},
        {"images", "each image as the grid asks",
         [](SqliteStore& s) {
             for (int64_t id = 1; id <= 60; ++id) {
                 await(s.getImage(1, id));
             }
         }},
        {"images", "the image stamps", [](SqliteStore& s) { await(s.imageStamps(1)); }},
        {"stock", "the stock", [](SqliteStore& s) { await(s.loadStock(1)); }},
        {"partners", "the customers", [](SqliteStore& s) { await(s.loadPartners(1)); }},
    };
    const QDateTime now = m_clock.nowUtc();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " read by " + c.reader);
        const QString path = file(QString::fromLatin1(c.table) + QStringLiteral("-") + QString::number(&c - cases) +
                                  QStringLiteral(".db"));
        {
            auto s = openStore(path);
            std::vector<Json> products;
            std::vector<StoredImage> images;
            std::vector<StockInfo> stock;
            std::vector<Json> partners;
            for (int64_t id = 1; id <= 400; ++id) {
                products.push_back(Json{{"id", id},
                                        {"name", "Produit " + std::to_string(id)},
                                        {"barcode", "3700000" + std::to_string(100000 + id)}});
                stock.push_back(StockInfo{id, 3, 3, 3, now});
                partners.push_back(Json{{"id", id}, {"name", "Client " + std::to_string(id)}});
                if (id <= 60) {
                    images.push_back(StoredImage{id, QStringLiteral("s"), QByteArray(1500, char('a' + id % 26))});
                }
            }
            await(s->upsertProducts(1, products));
            await(s->putImages(1, images));
            await(s->putStock(1, stock));
            await(s->upsertPartners(1, partners));
            await(s->setValue(QStringLiteral("boot.1"), QStringLiteral("{}")));
            await(s->setValue(QStringLiteral("sync.1.last_success"), QStringLiteral("2026-03-01T09:00:00.000Z")));
        }
        ASSERT_GT(test::overwriteMiddlePage(path, c.table), 0);
        auto s = openStore(path);
        std::atomic<int> announced{0};
        QObject::connect(
            &s->setAside().events(), &CacheEvents::tableEmptied, &s->setAside().events(),
            [&announced, &c](qint64 configId, const QString& table) {
                EXPECT_EQ(configId, 1);
                EXPECT_EQ(table, QString::fromLatin1(c.table));
                ++announced;
            },
            Qt::DirectConnection);
        EXPECT_TRUE(await(s->checkCacheTables(1)).empty()) << "the first rows read";
        EXPECT_EQ(announced.load(), 0);

        const uint64_t before = s->setAside().timesEmptied();
        EXPECT_NO_THROW(c.read(*s));
        EXPECT_EQ(announced.load(), 1);
        EXPECT_EQ(await(s->database().query("PRAGMA quick_check")).front().at(0).toText(), "ok");
        EXPECT_EQ(await(s->database().query(std::string("SELECT COUNT(*) FROM ") + c.table)).front().at(0).toInteger(),
                  0);
        EXPECT_EQ(await(s->getValue(QStringLiteral("sync.1.last_success"))),
                  QStringLiteral("2026-03-01T09:00:00.000Z"));
        EXPECT_EQ(await(s->getValue(SqliteStore::refillOwedKey(1))), QStringLiteral("1"));

        // A synchronisation that began before the emptying may not have filled the table: the mark stays.
        await(s->settleRefill(1, before));
        EXPECT_TRUE(await(s->getValue(SqliteStore::refillOwedKey(1))).has_value());
        await(s->settleRefill(1, s->setAside().timesEmptied()));
        EXPECT_FALSE(await(s->getValue(SqliteStore::refillOwedKey(1))).has_value());
    }
}

}  // namespace

namespace {

// A list of another workstation's login numbers lost with a damaged page of the saved values: no login number is
// vouched for any more (one of the others' could be taken for this workstation's), so the mark is set.
TEST_F(SqliteStoreTest, ALostListOfOthersLoginNumbersLeavesNoLoginNumberVouchedFor) {
    {
        auto s = openStore(dbPath());
        for (int i = 0; i < 300; ++i) {
            await(s->setValue(QStringLiteral("held.%1").arg(1000 + i), QString(40, QLatin1Char('h'))));
        }
        await(s->setValue(QStringLiteral("logins_of_others.5"), QStringLiteral("[2]")));
    }
    test::overwriteRootPage(dbPath(), "kv");
    // Its own page too: what lies whole on a page is read back page by page.
    EXPECT_GT(test::overwritePagesHolding(dbPath(), "logins_of_others.5"), 0);
    auto s = openStore(dbPath());
    const ValuesSalvage::Result salvaged = await(s->salvageValues());
    ASSERT_TRUE(salvaged.remade);
    EXPECT_TRUE(salvaged.unvouched);
    EXPECT_TRUE(await(s->getValue(QString::fromLatin1(RestoreCarryOver::kUnvouchedKey))).has_value());
}

// The saved values made anew past a damaged page: what can still be read is kept, whichever page failed, also
// where the table's tree no longer leads to it; every later read and write works; a restore's mark that its numbers
// are not vouched for, lost with the page, is set again rather than forgotten; held orders lost with their page are
// set aside to be told, and the damaged file is kept. A table that reads whole is left as it is.
TEST_F(SqliteStoreTest, TheSavedValuesAreMadeAnewFromWhatOfThemStillReads) {
    const std::string unvouched = RestoreCarryOver::kUnvouchedKey;
    const struct Case {
        const char* name;
        int damage;   // 0 none, 1 the root page, 2 a middle page
        bool marked;  // the restore's mark is among the values
        int values;   // how many values: 300 span many pages under an inner root, 3 fit on the root alone
    } cases[] = {
        {"a sound table", 0, true, 300},
        {"its root page, the mark among the values", 1, true, 300},
        {"its root page, no mark", 1, false, 300},
        {"a middle page", 2, true, 300},
        {"the one page of a small table", 1, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QStringLiteral("values-%1.db").arg(&c - cases));
        std::map<std::string, std::string> written;
        {
            auto s = openStore(path);
            for (int i = 0; i < c.values; ++i) {
                const std::string key = "held." + std::to_string(1000 + i);
                written[key] = std::string(40, char('a' + i % 26));
                await(s->setValue(QString::fromStdString(key), QString::fromStdString(written[key])));
            }
            if (c.marked) {
                written[unvouched] = "restored";
                await(s->setValue(QString::fromStdString(unvouched), QStringLiteral("restored")));
            }
        }
        if (c.damage == 1) {
            test::overwriteRootPage(path, "kv");
        } else if (c.damage == 2) {
            ASSERT_GT(test::overwriteMiddlePage(path, "kv"), 0);
        }
        auto s = openStore(path);
        const ValuesSalvage::Result salvaged = await(s->salvageValues());
        EXPECT_EQ(salvaged.remade, c.damage != 0);
        EXPECT_TRUE(salvaged.keysKnown) << "the key index is whole";
        EXPECT_EQ(await(s->database().query("PRAGMA quick_check")).front().at(0).toText(), "ok");
        int found = 0;
        for (const auto& [key, value] : written) {
            const std::optional<QString> read = await(s->getValue(QString::fromStdString(key)));
            const bool lost = std::find(salvaged.lost.begin(), salvaged.lost.end(), key) != salvaged.lost.end();
            if (key == unvouched) {
                EXPECT_TRUE(read.has_value()) << "the mark is kept or set again";
            } else if (lost) {
                EXPECT_FALSE(read.has_value()) << key;
            } else {
                EXPECT_EQ(read, QString::fromStdString(value)) << key;
                ++found;
            }
        }
        EXPECT_EQ(found + static_cast<int>(salvaged.lost.size()) - (salvaged.unvouched ? 1 : 0),
                  static_cast<int>(written.size()) - (c.marked ? 1 : 0));
        EXPECT_EQ(salvaged.unvouched,
                  c.damage != 0 && c.marked && salvaged.lost.size() > 0 &&
                      std::find(salvaged.lost.begin(), salvaged.lost.end(), unvouched) != salvaged.lost.end());
        if (c.damage == 1 && c.values > 3) {
            // The root only led to the leaves: every row lies whole on one, and is read there.
            EXPECT_EQ(found, c.values);
            EXPECT_EQ(salvaged.fromPages, static_cast<int>(written.size()));
            EXPECT_TRUE(salvaged.lost.empty());
        }
        if (c.damage == 1 && c.values == 3) {
            EXPECT_EQ(found, 0) << "every row lay on the root page";
        }
        if (c.damage == 2) {
            EXPECT_GT(found, 0);
            EXPECT_FALSE(salvaged.lost.empty());
        }
        // Each held list lost is set aside for its point of sale when it opens, and nothing else is; the file as it
        // was is kept for support.
        std::set<std::pair<int64_t, QString>> heldLost;
        for (const std::string& key : salvaged.lost) {
            if (key != unvouched) {
                heldLost.insert({std::stoll(key.substr(5)), QString::fromStdString(key)});
            }
        }
        for (const auto& [configId, key] : heldLost) {
            await(s->setAsideLost(configId));
        }
        std::set<std::pair<int64_t, QString>> heldAside;
        for (const SetAsideRow& row : s->setAside().all()) {
            EXPECT_EQ(row.kind, SetAsideRow::Kind::heldSales);
            heldAside.insert({row.configId, row.key});
        }
        EXPECT_EQ(heldAside, heldLost);
        EXPECT_EQ(QFile::exists(salvaged.keptAs), !salvaged.lost.empty());
        if (!c.marked) {
            EXPECT_FALSE(await(s->getValue(QString::fromStdString(unvouched))).has_value()) << "nothing to vouch for";
        }
        await(s->setValue(QStringLiteral("app.settings"), QStringLiteral("{}")));
        EXPECT_EQ(await(s->getValue(QStringLiteral("app.settings"))), QStringLiteral("{}"));
    }
}

}  // namespace

// One damaged row in a restored database: the real start-up applies the restore, the point of sale opens against
// the fake server, sells and sends what can be read, and tells the cashier what was set aside.

#include <gtest/gtest.h>

#include <qcoro/qcorofuture.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "app/corvel_app.h"
#include "core/db_error.h"
#include "data/orders/order_service.h"
#include "data/store/sqlite_connection.h"
#include "data/store/sqlite_store.h"
#include "data/sync/sync_service.h"
#include "domain/pos/cart_calculator.h"
#include "fake_odoo_fixture.h"
#include "l10n/s.h"
#include "state/app_controller.h"
#include "state/app_state.h"
#include "state/pos_controller.h"
#include "state/set_aside_notice.h"
#include "state/settings_controller.h"
#include "support/app/till_checkout.h"
#include "support/damaged_page.h"
#include "support/run_task.h"
#include "support/server/workstation.h"
#include "ui/screens/settings/database_tab_model.h"

namespace corvel::test {
namespace {

struct Seeded {
    QString backup;
    QString firstSale;  // uuid
    QString firstReference;
    QString secondSale;
    int64_t product = 0;
    int64_t stockProduct = 0;
    int64_t customer = 0;
};

// A shop that synchronised, sold twice while the server was away, and exported a backup with both sales unsent.
Seeded seed(Workstation& till, FakeOdoo& odoo) {
    till.remember(odoo);
    runTask(till.controller().init());
    runTask(till.controller().checkSession());
    EXPECT_TRUE(till.state().canSell());
    odoo.kill();
    runTask(till.controller().beat());
    runTask(till.controller().beat());
    EXPECT_FALSE(till.state().online());
    const SaleOutcome first = till.sell();
    const SaleOutcome second = till.sell();
    EXPECT_EQ(first.state, SaleState::pendingOffline);
    EXPECT_EQ(second.state, SaleState::pendingOffline);
    till.settle();
    Seeded seeded;
    seeded.backup = till.backup();
    seeded.firstSale = first.order.uuid;
    seeded.firstReference = first.order.reference;
    seeded.secondSale = second.order.uuid;
    SqliteConnection backup(seeded.backup.toStdString(), SqliteConnection::Mode::readOnly);
    seeded.product = *backup.query("SELECT MAX(id) FROM products WHERE config_id = 1").front().at(0).toInteger();
    seeded.stockProduct =
        *backup.query("SELECT MIN(product_id) FROM stock WHERE config_id = 1").front().at(0).toInteger();
    seeded.customer = *backup.query("SELECT MIN(id) FROM partners WHERE config_id = 1").front().at(0).toInteger();
    return seeded;
}

QStringList submitted(FakeOdoo& odoo) {
    QStringList uuids;
    for (const auto& request : odoo.requests("submit_order")) {
        uuids << QString::fromStdString(request["args"][1]["uuid"].get<std::string>());
    }
    return uuids;
}

TEST(DamagedRows, OneUnreadableRowIsSetAsideAndThePointOfSaleWorksOn) {
    struct Case {
        const char* name;
        SetAsideRow::Kind kind;
        // The damage, on the backup before it is restored; ? is the row's key.
        const char* damage;
        bool firstSaleReadable;
        const char* keptStatus = "pending";  // the first sale's status, kept as it was
    } cases[] = {
        {"unsent sale whose payload is not JSON", SetAsideRow::Kind::sale,
         "UPDATE orders SET payload = '{\"lines\": [' WHERE uuid = ?", false},
        {"unsent sale made 'yesterday'", SetAsideRow::Kind::sale,
         "UPDATE orders SET created_at = 'yesterday' WHERE uuid = ?", false},
        {"unsent sale of a status this program does not write", SetAsideRow::Kind::sale,
         "UPDATE orders SET status = 'sending' WHERE uuid = ?", false, "sending"},
        {"stock row of a 'garbage' time", SetAsideRow::Kind::stock,
         "UPDATE stock SET updated_at = 'garbage' WHERE config_id = 1 AND product_id = ?", true},
        {"cached product that is not JSON", SetAsideRow::Kind::product,
         "UPDATE products SET data = '{\"id\": 1, \"name\": ' WHERE config_id = 1 AND id = ?", true},
        {"cached customer that is not JSON", SetAsideRow::Kind::customer,
         "UPDATE partners SET data = 'not json' WHERE config_id = 1 AND id = ?", true},
    };
    FakeOdooOptions serverOptions;
    serverOptions.size = 40;
    FakeOdoo odoo(serverOptions);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        odoo.start();
        Workstation till;
        const Seeded seeded = seed(till, odoo);
        const QString key = c.kind == SetAsideRow::Kind::sale      ? seeded.firstSale
                            : c.kind == SetAsideRow::Kind::product ? QString::number(seeded.product)
                            : c.kind == SetAsideRow::Kind::stock   ? QString::number(seeded.stockProduct)
                                                                   : QString::number(seeded.customer);
        {
            SqliteConnection backup(seeded.backup.toStdString(), SqliteConnection::Mode::readWrite);
            ASSERT_EQ(backup.execute(c.damage, {key}), 1);
        }
        // The database page's checked restore, then a new start that applies it, with the server back.
        runTask(till.tab().stageRestore(seeded.backup));
        odoo.start();
        odoo.clearLog();
        till.restart();
        runTask(till.controller().init());
        till.settle();

        // The point of sale opened and sent every unsent sale it could read.
        ASSERT_EQ(till.state().phase(), AppPhase::cashier);
        ASSERT_TRUE(till.state().online());
        const QStringList sent = submitted(odoo);
        EXPECT_TRUE(sent.contains(seeded.secondSale));
        EXPECT_EQ(sent.contains(seeded.firstSale), c.firstSaleReadable);
        EXPECT_EQ(till.state().pendingCount(), c.firstSaleReadable ? 0 : 1) << "counted by the database";

        // The cashier is told, once, what was set aside and what it means.
        ASSERT_EQ(till.state().setAside().size(), 1u);
        const SetAsideRow& aside = till.state().setAside().front();
        EXPECT_EQ(aside.kind, c.kind);
        EXPECT_EQ(aside.key, key);
        const QString told = SetAsideNotice::text(till.state().setAside(), S(QStringLiteral("fr")).translator(), true);
        if (c.kind == SetAsideRow::Kind::sale) {
            EXPECT_EQ(aside.reference, seeded.firstReference);
            EXPECT_TRUE(told.contains(seeded.firstReference)) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("journal"))) << told.toStdString();
        } else {
            EXPECT_TRUE(told.contains(QStringLiteral("prochaine synchronisation"))) << told.toStdString();
        }
        till.controller().clearSetAside();
        runTask(till.controller().refreshCounts());
        EXPECT_TRUE(till.state().setAside().empty()) << "told once";

        // It sells.
        runTask(till.controller().checkSession());
        ASSERT_TRUE(till.state().canSell());
        const SaleOutcome sale = till.sell();
        EXPECT_EQ(sale.state, SaleState::confirmed);

        // The damaged row is still in the file as it was, until the server gives a sound copy.
        SqliteConnection live(till.databasePath().toStdString(), SqliteConnection::Mode::readOnly);
        if (c.kind == SetAsideRow::Kind::sale) {
            const SqlRows rows = live.query("SELECT status FROM orders WHERE uuid = ?", {seeded.firstSale});
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows.front().at(0).toText(), c.keptStatus);
        }
        if (c.kind == SetAsideRow::Kind::product) {
            EXPECT_FALSE(till.state().catalog()->byId(seeded.product).has_value());
            EXPECT_EQ(live.query("SELECT data FROM products WHERE config_id = 1 AND id = ?", {seeded.product})
                          .front()
                          .at(0)
                          .toText(),
                      "{\"id\": 1, \"name\": ");
            // The next synchronisation fetches it again.
            runTask(till.controller().syncNow());
            EXPECT_TRUE(till.state().catalog()->byId(seeded.product).has_value());
            EXPECT_FALSE(till.startup().store().setAside().holds(SetAsideRow::Kind::product, 1));
        }
        till.settle();
        odoo.kill();
    }
}

// A damaged product row beside unreadable synchronisation times, with the server up. The times send the login
// through a synchronisation that pulls only what changed, so the damaged row is still there when the images are
// compared; a value SQLite's JSON functions cannot parse must not fail that pass, nor send the till offline: it
// stays online, tells what it set aside, sends its unsent sales and sells.
TEST(DamagedRows, ADamagedProductAtALoginThatSynchronizesKeepsTheTillOnline) {
    struct Case {
        const char* name;
        const char* product;  // ? is the row's id
        const char* times;
        bool wholePull;  // the product mark is damaged too: the login's pull is a whole one and rewrites the row
    } cases[] = {
        {"bytes that are no text, times that are no time",
         "UPDATE products SET data = X'00FF' WHERE config_id = 1 AND id = ?",
         "UPDATE kv SET value = 'garbage' WHERE key LIKE 'sync.1.%' AND key <> 'sync.1.products_since'", false},
        {"text that is not JSON, times of 'yesterday'",
         "UPDATE products SET data = '{\"id\": 1, \"name\": ' WHERE config_id = 1 AND id = ?",
         "UPDATE kv SET value = 'yesterday' WHERE key LIKE 'sync.1.%' AND key <> 'sync.1.products_since'", false},
        {"bytes that are no text, every mark no time",
         "UPDATE products SET data = X'00FF' WHERE config_id = 1 AND id = ?",
         "UPDATE kv SET value = 'garbage' WHERE key LIKE 'sync.1.%'", true},
    };
    FakeOdooOptions serverOptions;
    serverOptions.size = 40;
    FakeOdoo odoo(serverOptions);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        odoo.start();
        Workstation till;
        const Seeded seeded = seed(till, odoo);
        till.stop();
        {
            SqliteConnection live(till.databasePath().toStdString(), SqliteConnection::Mode::readWrite);
            ASSERT_EQ(live.execute(c.product, {seeded.product}), 1);
            ASSERT_GE(live.execute(c.times), 2);
        }
        odoo.start();
        odoo.clearLog();
        till.start();
        runTask(till.controller().login(odoo.baseUrl(), QString::fromLatin1(FakeOdoo::db),
                                        QString::fromLatin1(FakeOdoo::login), QString::fromLatin1(FakeOdoo::password),
                                        QStringLiteral("password"), true));
        till.settle();

        ASSERT_EQ(till.state().phase(), AppPhase::cashier);
        EXPECT_TRUE(till.state().online());
        EXPECT_FALSE(till.state().error().has_value());
        EXPECT_FALSE(odoo.requests("load_products").empty()) << "the login synchronised";

        if (c.wholePull) {
            // A product mark that is no time asks for everything: the damaged row is written again at once.
            EXPECT_TRUE(till.state().setAside().empty());
            EXPECT_TRUE(till.state().catalog()->byId(seeded.product).has_value());
            EXPECT_EQ(odoo.requests("load_products").front()["kwargs"]["since"], FakeJson(false));
            EXPECT_EQ(till.state().pendingCount(), 0);
            till.settle();
            odoo.kill();
            continue;
        }
        // The damaged row is told as set aside, and the catalogue goes on without it.
        ASSERT_EQ(till.state().setAside().size(), 1u);
        EXPECT_EQ(till.state().setAside().front().kind, SetAsideRow::Kind::product);
        EXPECT_EQ(till.state().setAside().front().key, QString::number(seeded.product));
        const QString told = SetAsideNotice::text(till.state().setAside(), S(QStringLiteral("fr")).translator(), true);
        EXPECT_TRUE(told.contains(QStringLiteral("prochaine synchronisation"))) << told.toStdString();
        EXPECT_FALSE(till.state().catalog()->byId(seeded.product).has_value());

        const QStringList sent = submitted(odoo);
        EXPECT_TRUE(sent.contains(seeded.firstSale));
        EXPECT_TRUE(sent.contains(seeded.secondSale));
        EXPECT_EQ(till.state().pendingCount(), 0);
        runTask(till.controller().checkSession());
        ASSERT_TRUE(till.state().canSell());
        EXPECT_EQ(till.sell().state, SaleState::confirmed);

        // The next synchronisation fetches the product again.
        runTask(till.controller().syncNow());
        EXPECT_TRUE(till.state().catalog()->byId(seeded.product).has_value());
        till.settle();
        odoo.kill();
    }
}

QCoro::Task<std::optional<QByteArray>> awaitedImage(QFuture<std::optional<QByteArray>> reading) {
    co_return co_await reading;
}

// How many rows a table of the closed database file holds.
int64_t rowsOf(const QString& path, const char* table) {
    SqliteConnection file(path.toStdString(), SqliteConnection::Mode::readOnly);
    return *file.query(std::string("SELECT COUNT(*) FROM ") + table).front().at(0).toInteger();
}

// The first call of that label in this run of the server; none when there is none.
std::optional<int64_t> firstSeq(FakeOdoo& odoo, const std::string& label) {
    const FakeJson calls = odoo.requests(label);
    return calls.empty() ? std::nullopt : std::optional<int64_t>(calls.front()["seq"].get<int64_t>());
}

// The tables of this workstation's copy of the server's data: a damaged page in one costs only that table.
const char* const kCacheTables[] = {"products", "partners", "stock", "images"};

// The check of each cache table on a shop seeded afresh, the server up; catalogue says the table is the products'.
// The first fatal failure ends the run, as it would in the test's own body.
void forEachSeededCacheTable(
    FakeOdoo& odoo,
    const std::function<void(const char* table, bool catalogue, Workstation& till, const Seeded& seeded)>& check) {
    for (const char* table : kCacheTables) {
        SCOPED_TRACE(table);
        odoo.start();
        Workstation till;
        const Seeded seeded = seed(till, odoo);
        check(table, std::string(table) == "products", till, seeded);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

// A damaged page of a cache table, offline then with the server up: the till opens on the rest, says once what it
// emptied, and sells; with the server up it sends the unsent sales first, each once, then pulls the table whole.
TEST(DamagedRows, ADamagedCacheTableIsEmptiedAndPulledAgain) {
    FakeOdooOptions serverOptions;
    serverOptions.size = 40;
    FakeOdoo odoo(serverOptions);
    forEachSeededCacheTable(odoo, [&](const char* table, bool catalogue, Workstation& till, const Seeded& seeded) {
        till.stop();
        const int64_t rows = rowsOf(till.databasePath(), table);
        overwriteRootPage(till.databasePath(), table);
        const auto emptiedTold = [&] {
            const std::vector<SetAsideRow>& aside = till.state().setAside();
            EXPECT_EQ(aside.size(), 1u);
            if (aside.empty()) {
                return;
            }
            EXPECT_EQ(aside.front().kind, SetAsideRow::Kind::emptiedTable);
            EXPECT_EQ(aside.front().key, QString::fromLatin1(table));
            const QString told = SetAsideNotice::text(aside, S(QStringLiteral("fr")).translator(), true);
            EXPECT_TRUE(told.contains(QStringLiteral("endommag"))) << told.toStdString();
            till.controller().clearSetAside();
        };

        // Offline: the till opens on what it can read and sells, but for a catalogue it no longer has.
        till.start();
        runTask(till.controller().init());
        till.settle();
        ASSERT_EQ(till.state().phase(), AppPhase::cashier);
        EXPECT_FALSE(till.state().online());
        EXPECT_FALSE(till.state().error().has_value());
        emptiedTold();
        runTask(till.controller().checkSession());
        ASSERT_TRUE(till.state().canSell());
        std::vector<std::string> unsent = {seeded.firstSale.toStdString(), seeded.secondSale.toStdString()};
        if (catalogue) {
            EXPECT_FALSE(till.state().catalog()->byId(seeded.product).has_value());
        } else {
            const SaleOutcome offline = till.sell();
            EXPECT_EQ(offline.state, SaleState::pendingOffline);
            unsent.push_back(offline.order.uuid.toStdString());
        }
        till.stop();

        // Damaged again, and the server is back.
        overwriteRootPage(till.databasePath(), table);
        odoo.start();
        odoo.clearLog();
        till.start();
        runTask(till.controller().init());
        till.settle();
        ASSERT_EQ(till.state().phase(), AppPhase::cashier);
        ASSERT_TRUE(till.state().online());
        EXPECT_FALSE(till.state().error().has_value());
        const std::map<std::string, int> sent = submissions(odoo);
        for (const std::string& uuid : unsent) {
            EXPECT_EQ(sent.count(uuid) ? sent.at(uuid) : 0, 1) << uuid;
        }
        EXPECT_EQ(till.state().pendingCount(), 0);
        ASSERT_TRUE(firstSeq(odoo, "submit_order") && firstSeq(odoo, "load_products"));
        EXPECT_LT(*firstSeq(odoo, "submit_order"), *firstSeq(odoo, "load_products")) << "sent before the pull";
        EXPECT_EQ(odoo.requests("load_products").front()["kwargs"]["since"] == FakeJson(false), catalogue)
            << "a whole pull of the products only when they were emptied";
        EXPECT_EQ(rowsOf(till.databasePath(), table), rows);
        emptiedTold();
        EXPECT_TRUE(till.state().catalog()->byId(seeded.product).has_value());
        runTask(till.controller().checkSession());
        ASSERT_TRUE(till.state().canSell());
        EXPECT_EQ(till.sell().state, SaleState::confirmed);
        till.settle();
        odoo.kill();
    });
}

// Every image of the catalogue, as the product grid asks for them while it scrolls.
void readEveryImage(Workstation& till) {
    SqliteStore& store = till.startup().store();
    for (const Product& product : till.state().catalog()->products()) {
        runTask(awaitedImage(store.getImage(1, product.id())));
    }
}

// Damage at a page in the middle of each cache table, past the first rows the start reads: whichever read meets
// it empties the table. Offline the till opens on the rest, says the table will be fetched once the server answers,
// and still shows when it last synchronised; when the server answers, the unsent sales go first, then the point of
// sale is synchronised whole, with no automatic synchronisation set. The same damage met by a live start is pulled
// at once: the products scan and sell.
TEST(DamagedRows, DamageAtAMiddlePageOfACacheTableIsPulledAtOnce) {
    FakeOdoo odoo;
    forEachSeededCacheTable(odoo, [&](const char* table, bool catalogue, Workstation& till, const Seeded& seeded) {
        ASSERT_EQ(till.startup().context().settings().state().autoSyncMinutes(), 0);
        const QDateTime synchronised = *till.state().lastSync();
        // A product with a barcode, from the middle of the catalogue.
        const std::vector<Product>& products = till.state().catalog()->products();
        const auto withBarcode = std::find_if(products.begin() + static_cast<std::ptrdiff_t>(products.size() / 2),
                                              products.end(), [](const Product& p) { return !p.barcode().isEmpty(); });
        ASSERT_NE(withBarcode, products.end());
        const Product sold = *withBarcode;
        till.stop();
        const int64_t rows = rowsOf(till.databasePath(), table);
        const auto told = [&](bool online) {
            const std::vector<SetAsideRow> aside = till.state().setAside();
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(aside.front().kind, SetAsideRow::Kind::emptiedTable);
            EXPECT_EQ(aside.front().key, QString::fromLatin1(table));
            const QString text =
                SetAsideNotice::text(aside, S(QStringLiteral("fr")).translator(), till.state().online());
            EXPECT_EQ(text.contains(QStringLiteral("dès que celui-ci répondra")), !online) << text.toStdString();
            till.controller().clearSetAside();
        };
        // The start meets the damage (the grid, for the images) and opens on the rest.
        const auto startOnDamage = [&](bool online) {
            ASSERT_GT(overwriteMiddlePage(till.databasePath(), table), 0);
            till.start();
            runTask(till.controller().init());
            till.settle();
            ASSERT_EQ(till.state().phase(), AppPhase::cashier);
            ASSERT_EQ(till.state().online(), online);
            if (std::string(table) == "images") {
                readEveryImage(till);
                till.controller().tellSetAsideNow();
            }
        };

        // Offline: the till opens on the rest.
        ASSERT_NO_FATAL_FAILURE(startOnDamage(false));
        told(false);
        EXPECT_EQ(till.state().lastSync(), synchronised) << "not \"never synchronised\"";
        runTask(till.controller().checkSession());
        ASSERT_TRUE(till.state().canSell());
        std::vector<std::string> unsent = {seeded.firstSale.toStdString(), seeded.secondSale.toStdString()};
        if (catalogue) {
            EXPECT_FALSE(till.state().catalog()->matchCode(sold.barcode()).has_value());
        } else {
            const SaleOutcome offline = till.sell();
            EXPECT_EQ(offline.state, SaleState::pendingOffline);
            unsent.push_back(offline.order.uuid.toStdString());
        }

        // The server answers again: the sales go, then the table comes back whole, with no restart.
        odoo.start();
        odoo.clearLog();
        runTask(till.controller().beat());
        till.settle();
        ASSERT_TRUE(till.state().online());
        const std::map<std::string, int> sent = submissions(odoo);
        for (const std::string& uuid : unsent) {
            EXPECT_EQ(sent.count(uuid) ? sent.at(uuid) : 0, 1) << uuid;
        }
        ASSERT_TRUE(firstSeq(odoo, "submit_order") && firstSeq(odoo, "load_bootstrap"));
        EXPECT_LT(*firstSeq(odoo, "submit_order"), *firstSeq(odoo, "load_bootstrap")) << "sent before the pull";
        EXPECT_EQ(rowsOf(till.databasePath(), table), rows);
        ASSERT_TRUE(till.state().catalog()->matchCode(sold.barcode()).has_value());
        EXPECT_EQ(till.sell().state, SaleState::confirmed);
        till.stop();

        // Live: the same damage met by the start is pulled at once.
        odoo.clearLog();
        ASSERT_NO_FATAL_FAILURE(startOnDamage(true));
        told(true);
        till.settle();
        EXPECT_FALSE(odoo.requests("load_bootstrap").empty()) << "a whole synchronisation";
        EXPECT_EQ(rowsOf(till.databasePath(), table), rows);
        EXPECT_TRUE(till.state().lastSync().has_value());
        EXPECT_TRUE(till.state().catalog()->matchCode(sold.barcode()).has_value()) << "a scan finds the product";
        runTask(till.controller().checkSession());
        ASSERT_TRUE(till.state().canSell());
        EXPECT_EQ(till.sell().state, SaleState::confirmed);
        till.settle();
        odoo.kill();
    });
}

QString textOf(QWidget* dialog) {
    QStringList texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        texts << label->text();
    }
    return texts.join(QLatin1Char('\n'));
}

// Clicks the offer's restore, and waits for the dialog that asks for the restart.
void takeTheBackup(Workstation& till, QWidget* offer) {
    QPushButton* restore = nullptr;
    for (QPushButton* button : offer->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Restaurer et redémarrer")) {
            restore = button;
        }
    }
    ASSERT_NE(restore, nullptr);
    restore->click();
    QWidget* restart = nullptr;
    for (QDeadlineTimer deadline(30000); !deadline.hasExpired() && (!restart || restart == offer);) {
        restart = till.topDialog();
    }
    ASSERT_NE(restart, offer);
    ASSERT_TRUE(till.tab().hasPending());
}

// A damaged page of the journal, which has no other copy: nothing is emptied; the till says the file is damaged,
// names its newest backup and offers it through the checked restore, which the next start applies.
TEST(DamagedRows, ADamagedJournalIsNeverEmptiedAndIsOfferedItsNewestBackup) {
    FakeOdooOptions serverOptions;
    serverOptions.size = 40;
    FakeOdoo odoo(serverOptions);
    odoo.start();
    Workstation till;
    const Seeded seeded = seed(till, odoo);
    till.stop();
    overwriteRootPage(till.databasePath(), "orders");
    odoo.start();
    till.start();
    till.startup().showInterface();
    runTask(till.controller().init());
    ASSERT_TRUE(till.state().error().has_value());
    EXPECT_FALSE(till.startup().store().setAside().holds(SetAsideRow::Kind::emptiedTable, 1));

    QWidget* offer = till.topDialog();
    ASSERT_NE(offer, nullptr);
    const QString told = textOf(offer);
    EXPECT_TRUE(told.contains(QStringLiteral("endommagée"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QFileInfo(seeded.backup).fileName())) << told.toStdString();
    ASSERT_NO_FATAL_FAILURE(takeTheBackup(till, offer));
    {
        SqliteConnection live(till.databasePath().toStdString(), SqliteConnection::Mode::readOnly);
        EXPECT_FALSE(live.query("SELECT 1 FROM sqlite_master WHERE name = 'orders'").empty()) << "never dropped";
    }

    // The next start applies the backup, the damaged file kept aside: the two sales it holds reach the server.
    odoo.clearLog();
    till.restart();
    runTask(till.controller().init());
    till.settle();
    ASSERT_EQ(till.state().phase(), AppPhase::cashier);
    ASSERT_TRUE(till.state().online());
    const QStringList sent = submitted(odoo);
    EXPECT_TRUE(sent.contains(seeded.firstSale));
    EXPECT_TRUE(sent.contains(seeded.secondSale));
    runTask(till.controller().checkSession());
    ASSERT_TRUE(till.state().canSell());
    EXPECT_EQ(till.sell().state, SaleState::confirmed);
    till.settle();
    odoo.kill();
}

// Every day file of a workstation's log, in order.
QString logOf(const Workstation& till) {
    const QDir logs(QFileInfo(till.databasePath()).dir().filePath(QStringLiteral("logs")));
    QString text;
    for (const QString& name : logs.entryList(QDir::Files, QDir::Name)) {
        QFile file(logs.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            text += QString::fromUtf8(file.readAll());
        }
    }
    return text;
}

// Readies a database file that a running workstation holds open for damage written straight into it: another
// connection writes and empties the write-ahead log into the file, so that the workstation's connection drops the
// pages it keeps in memory at its next read and meets the damage there, as it would a failing sector.
void letGoOfPages(const QString& path) {
    SqliteConnection other(path.toStdString(), SqliteConnection::Mode::readWrite);
    other.execute("INSERT INTO kv (key, value) VALUES ('test.damage', '')");
    other.execute("DELETE FROM kv WHERE key = 'test.damage'");
    const SqlRows checkpoint = other.query("PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_EQ(checkpoint.front().at(0).toInteger(), 0) << "a reader held the log";
}

// Waits until the damage is no longer the till's error, or gives up; true when it is gone.
bool damageErrorCleared(Workstation& till) {
    for (QDeadlineTimer deadline(30000); !deadline.hasExpired() && till.state().error();) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return !till.state().error().has_value();
}

// A page of the journal under unsent sales damaged while the till runs: it meets the damage when the server is back
// and it sends them. The cashier is offered the backup once, however many beats meet it again, the sale screen
// stays, and the restore taken carries every sale the kept file still holds, each sent once; the rows of a leaf
// page the damage wiped out are told to the cashier as left there, and counted as owed.
TEST(DamagedRows, AJournalPageDamagedWhileRunningIsOfferedItsBackupOnce) {
    struct Case {
        const char* name;
        std::function<int64_t(const QString&)> damage;
        bool rowsWhole;  // the damaged page held no row
    } cases[] = {
        {"the root page", [](const QString& path) { return overwriteRootPage(path, "orders"); }, true},
        {"a leaf page of unsent sales", [](const QString& path) { return overwriteMiddlePage(path, "orders"); }, false},
    };
    FakeOdooOptions serverOptions;
    serverOptions.size = 40;
    FakeOdoo odoo(serverOptions);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        odoo.start();
        Workstation till;
        till.remember(odoo);
        till.startup().showInterface();
        runTask(till.controller().init());
        runTask(till.controller().checkSession());
        ASSERT_TRUE(till.state().canSell());
        till.settle();
        const AppPhase selling = till.state().phase();
        const QString backup = till.backup();
        odoo.kill();
        runTask(till.controller().beat());
        runTask(till.controller().beat());
        ASSERT_FALSE(till.state().online());
        // Enough sales for the journal to span several pages.
        QStringList sold;
        for (int sale = 0; sale < 30; ++sale) {
            const SaleOutcome outcome = till.sell();
            ASSERT_EQ(outcome.state, SaleState::pendingOffline);
            sold << outcome.order.uuid;
        }
        till.settle();
        letGoOfPages(till.databasePath());
        ASSERT_GT(c.damage(till.databasePath()), 0);

        odoo.start();
        runTask(till.controller().beat());
        till.settle();
        QWidget* offer = till.topDialog();
        ASSERT_NE(offer, nullptr) << logOf(till).right(3000).toStdString();
        const QString told = textOf(offer);
        EXPECT_TRUE(told.contains(QStringLiteral("endommagée"))) << told.toStdString();
        EXPECT_TRUE(told.contains(QFileInfo(backup).fileName())) << told.toStdString();
        EXPECT_EQ(till.state().phase(), selling) << "the sale screen stays";
        EXPECT_TRUE(till.state().online());

        // Every beat sends again and meets the damage again: no second offer, and the log says it once.
        for (int beat = 0; beat < 3; ++beat) {
            runTask(till.controller().beat());
            till.settle();
        }
        EXPECT_EQ(till.topDialog(), offer);
        const QString log = logOf(till);
        EXPECT_EQ(log.count(QStringLiteral("Database damaged while running")), 1) << log.right(3000).toStdString();
        EXPECT_EQ(log.count(QStringLiteral("Unhandled error")), 0) << log.right(3000).toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("Database damaged, met by flushOrders")))
            << log.right(3000).toStdString();

        ASSERT_TRUE(till.state().error().has_value());
        ASSERT_NO_FATAL_FAILURE(takeTheBackup(till, offer));
        if (c.rowsWhole) {
            // The restart put off: the till goes on with the file made anew, and the damage is no longer its error.
            QWidget* restart = till.topDialog();
            QPushButton* later = restart->findChild<QPushButton*>(QStringLiteral("cancelButton"));
            ASSERT_NE(later, nullptr);
            later->click();
            EXPECT_TRUE(damageErrorCleared(till)) << logOf(till).right(3000).toStdString();
        }

        // The next start applies the backup and carries over what the kept file holds, past its damaged page.
        till.restart();
        runTask(till.controller().init());
        till.settle();
        ASSERT_EQ(till.state().phase(), AppPhase::cashier);
        ASSERT_TRUE(till.state().online());
        const std::map<std::string, int> sent = submissions(odoo);
        int missing = 0;
        for (const QString& uuid : sold) {
            const auto found = sent.find(uuid.toStdString());
            const int times = found == sent.end() ? 0 : found->second;
            EXPECT_LE(times, 1) << uuid.toStdString();
            missing += times == 0 ? 1 : 0;
        }
        const QString restartLog = logOf(till);
        if (c.rowsWhole) {
            EXPECT_EQ(missing, 0) << restartLog.right(3000).toStdString();
        } else {
            // Only the rows of the wiped page, each told.
            EXPECT_GT(missing, 0);
            EXPECT_LT(missing, sold.size() / 2);
            EXPECT_TRUE(restartLog.contains(QStringLiteral("could not be read and stay there (%1)").arg(missing)))
                << restartLog.right(3000).toStdString();
        }
        // The sales left in the kept file are told to the cashier, each, and still counted as owed.
        EXPECT_EQ(till.state().pendingCount(), missing);
        const std::vector<SetAsideRow>& aside = till.state().setAside();
        EXPECT_EQ(std::count_if(aside.begin(), aside.end(),
                                [](const SetAsideRow& row) { return row.kind == SetAsideRow::Kind::lostSale; }),
                  missing);
        till.settle();
        odoo.kill();
    }
}

// The cart saved by the sale screen, as its file holds it; empty when there is none.
std::string savedCart(const QString& path) {
    SqliteConnection file(path.toStdString(), SqliteConnection::Mode::readOnly);
    const SqlRows rows = file.query("SELECT value FROM kv WHERE key GLOB 'cart.current.*'");
    return rows.empty() ? std::string() : rows.front().at(0).toText().value_or(std::string());
}

// Waits for the saved cart to say what the test needs, or gives up.
bool savedCartHolds(const QString& path, const QString& text) {
    for (QDeadlineTimer deadline(30000); !deadline.hasExpired();) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (QString::fromStdString(savedCart(path)).contains(text)) {
            return true;
        }
    }
    return false;
}

// Two simple catalogue products in the sale screen's cart, paid by a card the fake server's terminal approved under
// the cart's reserved reference; gives that card payment.
PaymentLine approvedCardOnScreen(Workstation& till, FakeOdoo& odoo) {
    PosController& pos = till.startup().context().posController();
    const AppState& state = till.state();
    int added = 0;
    for (const Product& product : state.catalog()->products()) {
        if (product.data().value("taxes_id", Json()) == Json::array({1}) &&
            product.data().value("to_weight", false) != true && product.data().value("is_combo", false) != true &&
            added < 2) {
            EXPECT_TRUE(pos.addProduct(product));
            ++added;
        }
    }
    const std::vector<PaymentMethodInfo>& methods = state.boot()->paymentMethods();
    const auto terminal =
        std::find_if(methods.begin(), methods.end(), [](const PaymentMethodInfo& m) { return m.isTerminal(); });
    EXPECT_NE(terminal, methods.end());
    PaymentLine card(*terminal, pos.state().totals().total);
    card.terminalRef = runTask(pos.terminalReference());
    // The terminal takes the card under that reference, and approves it at its second answer.
    const std::string reference = card.terminalRef->toStdString();
    const FakeJson where = FakeJson::array({state.boot()->config().id(), terminal->id()});
    const FakeJson started = odoo.executeKw("terminal_payment_start", {where[0], where[1], card.amount, reference});
    FakeJson answer = FakeJson::object();
    for (int asked = 0; asked < 5 && answer.value("done", false) != true; ++asked) {
        const FakeJson reply = odoo.executeKw("terminal_payment_status", {where[0], where[1], reference});
        answer = reply.contains("result") && reply["result"].is_object() ? reply["result"] : reply;
    }
    EXPECT_EQ(answer.value("approved", false), true) << started.dump() << answer.dump();
    card.transactionId = QString::fromStdString(answer.value("transaction_id", std::string()));
    card.cardType = QString::fromStdString(answer.value("card_type", std::string()));
    card.approved = true;
    pos.keepTerminalPayment(card);
    return card;
}

// Validates the cart with the card: true when the sale met damage to the file.
QCoro::Task<bool> meetsDamage(PosController& pos, PaymentLine card) {
    std::vector<PaymentLine> payments{std::move(card)};
    try {
        co_await pos.checkout(std::move(payments), 0);
    } catch (const DbError& error) {
        co_return error.isDamage();
    }
    co_return false;
}

// Every sale sent, a card the terminal approved on screen, and the root page of the journal damaged under the till:
// the validation is refused and the cashier is offered the backup. Declined, the journal is made anew from the file
// and the card is used by its one sale. Damaged again under another approved card and started again on the damaged
// file, the till offers the backup at once, though no read of its start needs a journal row; the restore taken
// brings the cart back with its card, which then ends in exactly one order.
TEST(DamagedRows, AnApprovedCardOverADamagedJournalStaysWithItsCartAcrossTheOfferedRestore) {
    FakeOdooOptions serverOptions;
    serverOptions.size = 40;
    FakeOdoo odoo(serverOptions);
    odoo.start();
    Workstation till;
    till.remember(odoo);
    till.startup().showInterface();
    runTask(till.controller().init());
    runTask(till.controller().checkSession());
    ASSERT_TRUE(till.state().canSell());
    till.settle();
    ASSERT_EQ(till.sell().state, SaleState::confirmed);
    till.settle();
    const QString backup = till.backup();

    const PaymentLine card = approvedCardOnScreen(till, odoo);
    ASSERT_TRUE(card.terminalRef);
    ASSERT_TRUE(savedCartHolds(till.databasePath(), *card.terminalRef));
    letGoOfPages(till.databasePath());
    ASSERT_GT(overwriteRootPage(till.databasePath(), "orders"), 0);

    // Validated: refused, told as damage with the backup offered.
    PosController& pos = till.startup().context().posController();
    EXPECT_TRUE(runTask(meetsDamage(pos, card))) << "the sale meets the damaged page";
    QWidget* offer = till.topDialog();
    ASSERT_NE(offer, nullptr) << logOf(till).right(3000).toStdString();
    const QString told = textOf(offer);
    EXPECT_TRUE(told.contains(QStringLiteral("endommagée"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QFileInfo(backup).fileName())) << told.toStdString();
    ASSERT_EQ(pos.state().cart().terminalPayments.size(), 1u) << "the approved card stays with its cart";
    EXPECT_TRUE(QString::fromStdString(savedCart(till.databasePath())).contains(*card.terminalRef));
    ASSERT_TRUE(till.state().error().has_value());

    // Declined, the journal is made anew from every sale the file holds: the card is used by its one sale.
    QPushButton* decline = offer->findChild<QPushButton*>(QStringLiteral("cancelButton"));
    ASSERT_NE(decline, nullptr);
    decline->click();
    for (QDeadlineTimer deadline(30000); !deadline.hasExpired() && till.topDialog() == offer;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    till.settle();
    ASSERT_EQ(till.topDialog(), nullptr);
    for (QDeadlineTimer deadline(30000);
         !deadline.hasExpired() && !logOf(till).contains(QStringLiteral("Journal made anew"));) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The one sale lay on the root page itself: it stays in the kept file, and it is on the server already.
    ASSERT_TRUE(
        logOf(till).contains(QStringLiteral("Journal made anew: 0 sales kept (0 read past the damaged tree), 1 "
                                            "unread; the damaged file was kept as ")))
        << logOf(till).right(3000).toStdString();
    EXPECT_TRUE(damageErrorCleared(till)) << "the journal made anew, the damage is no longer the till's error";
    ASSERT_EQ(pos.state().cart().terminalPayments.size(), 1u);
    const SaleOutcome soldPast = runTask(pos.checkout({pos.state().cart().terminalPayments.front()}, 0));
    EXPECT_EQ(soldPast.state, SaleState::confirmed);
    till.settle();
    EXPECT_TRUE(pos.state().cart().isEmpty());
    const auto ordersOf = [&odoo](const PaymentLine& paid) {
        int carrying = 0;
        const FakeJson orders = odoo.executeKw("list_orders", FakeJson::array({1}), FakeJson{{"limit", 50}});
        for (const FakeJson& order : orders.value("result", FakeJson::array())) {
            carrying +=
                order.value("pos_reference", std::string()) == "Order " + paid.terminalRef->toStdString() ? 1 : 0;
        }
        return carrying;
    };
    EXPECT_EQ(ordersOf(card), 1);

    // Another card approved, and the journal damaged again under it.
    const PaymentLine second = approvedCardOnScreen(till, odoo);
    ASSERT_TRUE(second.terminalRef);
    ASSERT_TRUE(savedCartHolds(till.databasePath(), *second.terminalRef));
    letGoOfPages(till.databasePath());
    ASSERT_GT(overwriteRootPage(till.databasePath(), "orders"), 0);

    // Started again on the damaged file, before the offer was answered: the start offers it too.
    till.restart();
    till.startup().showInterface();
    runTask(till.controller().init());
    till.settle();
    QWidget* again = till.topDialog();
    ASSERT_NE(again, nullptr) << logOf(till).right(3000).toStdString();
    EXPECT_TRUE(textOf(again).contains(QStringLiteral("endommagée"))) << textOf(again).toStdString();
    ASSERT_NO_FATAL_FAILURE(takeTheBackup(till, again));

    // The restore brings the cart back with its card, validated once.
    till.restart();
    runTask(till.controller().init());
    till.settle();
    ASSERT_EQ(till.state().phase(), AppPhase::cashier) << logOf(till).right(3000).toStdString();
    runTask(till.controller().checkSession());
    ASSERT_TRUE(till.state().canSell());
    PosController& restored = till.startup().context().posController();
    for (QDeadlineTimer deadline(30000); !deadline.hasExpired() && restored.state().cart().terminalPayments.empty();) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(restored.state().cart().terminalPayments.size(), 1u) << logOf(till).right(3000).toStdString();
    const PaymentLine kept = restored.state().cart().terminalPayments.front();
    EXPECT_TRUE(kept.approved);
    EXPECT_EQ(kept.terminalRef, second.terminalRef);
    const SaleOutcome sold = runTask(restored.checkout({kept}, 0));
    EXPECT_EQ(sold.state, SaleState::confirmed);
    till.settle();
    EXPECT_EQ(ordersOf(second), 1);
    EXPECT_EQ(ordersOf(card), 1) << "the sale made past the damage is carried by the restore, not sold again";
    EXPECT_TRUE(restored.state().cart().isEmpty());
    odoo.kill();
}

// One sale of two simple catalogue products paid by bank transfer, whatever the place of that method in the list.
SaleOutcome sellByTransfer(Workstation& till, OrderService& orders) {
    const AppState& state = till.state();
    const PosBootstrap& boot = *state.boot();
    Cart cart(boot.config().pricelistId());
    int added = 0;
    for (const Product& product : state.catalog()->products()) {
        if (product.taxIds() == std::vector<int64_t>{1} && !product.data().value("to_weight", false) &&
            !product.data().value("is_combo", false) && added < 2) {
            cart.add(product, false);
            ++added;
        }
    }
    EXPECT_EQ(added, 2);
    CartTotals totals = CartCalculator(boot).compute(cart);
    const auto transfer = std::find_if(boot.paymentMethods().begin(), boot.paymentMethods().end(),
                                       [](const PaymentMethodInfo& method) { return method.id() == 2; });
    EXPECT_NE(transfer, boot.paymentMethods().end());
    std::vector<PaymentLine> payments{PaymentLine(*transfer, totals.total)};
    return runTask(
        orders.checkout(tillCheckout(state, std::move(cart), std::move(totals), std::move(payments)), state.online()));
}

// Rewrites the saved point of sale 1 of a database file.
void damageSavedPointOfSale(const QString& file, const std::function<void(Json&)>& damage, const char* raw) {
    SqliteConnection db(file.toStdString(), SqliteConnection::Mode::readWrite);
    const SqlArgs key{SyncService::bootKey(1)};
    std::string text = raw ? std::string(raw) : std::string();
    if (!raw) {
        const SqlRows rows = db.query("SELECT value FROM kv WHERE key = ?", key);
        ASSERT_EQ(rows.size(), 1u);
        Json boot = Json::parse(*rows.front().at(0).toText());
        damage(boot);
        text = boot.dump();
    }
    ASSERT_EQ(db.execute("UPDATE kv SET value = ? WHERE key = ?", {text, SyncService::bootKey(1)}), 1);
}

// One damaged entry of the saved point of sale, with the server down (in the live database and in a restored
// backup) and with the server up: the till sells, leaving out only what it cannot sell with and saying so, or says
// in plain words why it cannot sell.
TEST(DamagedRows, ADamagedEntryOfTheSavedPointOfSaleCostsOnlyItselfOrIsTold) {
    struct Case {
        const char* name;
        std::function<void(Json&)> damage;
        const char* raw;                        // the whole value, when it replaces it
        std::optional<SetAsideRow::Kind> kind;  // what is set aside when the till sells
        const char* refusal;                    // the code when the till cannot sell offline
    } cases[] = {
        {"a payment method", [](Json& b) { b["payment_methods"][3]["id"] = "pay later"; }, nullptr,
         SetAsideRow::Kind::paymentMethod, nullptr},
        {"a tax", [](Json& b) { b["taxes"][1].erase("amount"); }, nullptr, SetAsideRow::Kind::tax, nullptr},
        {"a category", [](Json& b) { b["pos_categories"][0]["id"] = Json::array(); }, nullptr,
         SetAsideRow::Kind::category, nullptr},
        {"a fiscal position", [](Json& b) { b["fiscal_positions"][0]["tax_map"] = "1 -> 7"; }, nullptr,
         SetAsideRow::Kind::fiscalPosition, nullptr},
        {"every payment method",
         [](Json& b) {
             for (Json& method : b["payment_methods"]) {
                 method["id"] = nullptr;
             }
         },
         nullptr, std::nullopt, "NO_PAYMENT_METHOD"},
        {"the whole value, not JSON", {}, "{\"company\": {\"name\": ", std::nullopt, "CONFIG_UNREADABLE"},
    };
    FakeOdooOptions serverOptions;
    serverOptions.size = 40;
    FakeOdoo odoo(serverOptions);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        odoo.start();
        Workstation till;
        const Seeded seeded = seed(till, odoo);
        damageSavedPointOfSale(seeded.backup, c.damage, c.raw);

        // With the server down, the automatic offline start either sells or says why it cannot.
        const auto offlineStart = [&](const char* where) {
            SCOPED_TRACE(where);
            runTask(till.controller().init());
            till.settle();
            if (c.refusal) {
                EXPECT_EQ(till.state().phase(), AppPhase::connect);
                const std::optional<AppException> told = till.state().appError();
                ASSERT_TRUE(told.has_value());
                EXPECT_EQ(told->code(), QString::fromLatin1(c.refusal));
                const QString text = S(QStringLiteral("fr")).error(*told);
                EXPECT_TRUE(text.contains(QStringLiteral("Connectez-vous avec le serveur joignable")))
                    << text.toStdString();
                // The connection screen asks the same: no offline button, the reason instead.
                EXPECT_FALSE(runTask(till.controller().hasOfflineData()));
                EXPECT_EQ(runTask(till.controller().offlineProblem()), QString::fromLatin1(c.refusal));
                return;
            }
            ASSERT_EQ(till.state().phase(), AppPhase::cashier);
            EXPECT_FALSE(till.state().online());
            EXPECT_TRUE(runTask(till.controller().hasOfflineData()));
            ASSERT_EQ(till.state().setAside().size(), 1u);
            EXPECT_EQ(till.state().setAside().front().kind, *c.kind);
            const QString told =
                SetAsideNotice::text(till.state().setAside(), S(QStringLiteral("fr")).translator(), true);
            EXPECT_TRUE(told.contains(QStringLiteral("prochaine synchronisation"))) << told.toStdString();
            if (c.kind == SetAsideRow::Kind::tax) {
                // The products of the tax that could not be read are not sold at a price without it.
                for (const Product& product : till.state().catalog()->products()) {
                    EXPECT_TRUE(till.state().boot()->sellsWithTaxes(product.taxIds())) << product.id();
                }
            }
            runTask(till.controller().checkSession());
            ASSERT_TRUE(till.state().canSell());
            EXPECT_EQ(sellByTransfer(till, till.startup().services().orderService()).state, SaleState::pendingOffline);
        };
        till.stop();
        damageSavedPointOfSale(till.databasePath(), c.damage, c.raw);
        till.start();
        offlineStart("live database");

        runTask(till.tab().stageRestore(seeded.backup));
        till.restart();
        offlineStart("restored backup");

        // With the server up, a damaged copy is fetched again: nothing is left out.
        odoo.start();
        till.restart();
        runTask(till.controller().init());
        till.settle();
        ASSERT_EQ(till.state().phase(), AppPhase::cashier);
        ASSERT_TRUE(till.state().online());
        EXPECT_TRUE(till.state().setAside().empty());
        EXPECT_TRUE(till.state().boot()->setAside().empty());
        runTask(till.controller().checkSession());
        ASSERT_TRUE(till.state().canSell());
        EXPECT_EQ(sellByTransfer(till, till.startup().services().orderService()).state, SaleState::confirmed);
        till.settle();
        odoo.kill();
    }
}

}  // namespace
}  // namespace corvel::test

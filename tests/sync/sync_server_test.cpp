// The synchronisation against the fake Odoo server over TLS, through the real JSON-RPC and module clients.

#include <gtest/gtest.h>

#include <QUrl>
#include <algorithm>
#include <set>

#include "core/app_exception.h"
#include "core/domain_policy.h"
#include "data/rpc/corvel_api.h"
#include "data/rpc/odoo_credentials.h"
#include "data/rpc/odoo_rpc_client.h"
#include "data/rpc/rpc_client_options.h"
#include "data/store/set_aside_rows.h"
#include "fake_data_set.h"
#include "fake_odoo_fixture.h"
#include "sync_test_support.h"

namespace corvel::test {
namespace {

// The point of sale all these tests synchronise. The SQL texts and log messages below spell it out
// as 1, so they change together with it.
constexpr int64_t kCfg = 1;

// What the generated data set holds, counted the way the server answers.
struct Expected {
    int64_t products = 0;
    int64_t withImage = 0;
    int64_t storable = 0;
    int64_t partners = 0;
};

// Generates the data set again in the test's own process, so the expected counts follow the
// generator instead of being fixed here. The size has to be the one given to startServer, or the
// counts describe another shop.
Expected expectedFor(int size) {
    const fake::FakeDataSet data(1, size);
    Expected e;
    e.products = data.productCount();
    for (const auto& p : data.products()) {
        e.withImage += p.hasImage ? 1 : 0;
        e.storable += p.isStorable ? 1 : 0;
    }
    // Partners are counted up to 500: a set of 620 is expected as 500, one of 80 as 80.
    e.partners = std::min<int64_t>(static_cast<int64_t>(data.partners().size()), 500);
    return e;
}

class SyncAgainstServer : public ::testing::Test {
protected:
    // Set once, before the first test of the suite and so before startServer makes a DomainPolicy.
    // The variable belongs to the whole process and stays set afterwards.
    static void SetUpTestSuite() { qputenv("CORVEL_ALLOWED_DOMAIN", "localhost"); }

    // The server must be running before its address is read. The client is then built with the
    // fake authority's certificate and signed in, which leaves api ready for a synchronisation.
    void startServer(int size = 200) {
        FakeOdooOptions options;
        options.size = size;
        odoo = std::make_unique<FakeOdoo>(options);
        odoo->start();
        RpcClientOptions rpcOptions;
        rpcOptions.extraCaCertificates = RpcClientOptions::loadCaFile(FakeOdoo::caFile(), rpcLog);
        const QUrl url(odoo->baseUrl());
        client = std::make_shared<OdooRpcClient>(url, DomainPolicy(), rpcLog, rpcOptions);
        api =
            runTask(CorvelApi::connect(client, OdooCredentials(url, FakeOdoo::db, FakeOdoo::login, FakeOdoo::password)))
                .api;
        // Drops the calls made while signing in, so that a test counts its own.
        odoo->clearLog();
    }

    FakeJson calls(const std::string& method) { return odoo->requests(method); }

    SyncBench bench;
    // Members are destroyed from the last to the first: api and client let go before the server
    // stops and before the log they were built with goes.
    CaptureLogger rpcLog;
    std::unique_ptr<FakeOdoo> odoo;
    std::shared_ptr<OdooRpcClient> client;
    std::shared_ptr<CorvelApi> api;
};

TEST_F(SyncAgainstServer, FirstFullSynchronisation) {
    startServer();
    const Expected expected = expectedFor(200);
    // The server's times carry whole seconds.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-999);
    const PosBootstrap boot = runTask(bench.service->synchronize(api, kCfg, bench.recorder()));
    const QDateTime after = QDateTime::currentDateTimeUtc();

    std::vector<std::string> events = {"bootstrap 0/0", "products 200/200"};
    // One event per hundred images and a last one for the full count. With 130 images the loop
    // adds 100/130 and the line after it 130/130; with exactly 200 the loop stops at 100/200, so
    // 200/200 is not listed twice.
    for (int64_t done = 100; done < expected.withImage; done += 100) {
        events.push_back("images " + std::to_string(done) + "/" + std::to_string(expected.withImage));
    }
    events.push_back("images " + std::to_string(expected.withImage) + "/" + std::to_string(expected.withImage));
    // Stock tells how many rows came but no total, hence the 0 after the slash.
    events.push_back("stock " + std::to_string(expected.storable) + "/0");
    events.push_back("partners 0/0");
    events.push_back("done 0/0");
    EXPECT_EQ(bench.eventTexts(), events);

    EXPECT_EQ(bench.count("SELECT COUNT(*) FROM products WHERE config_id = 1"), expected.products);
    EXPECT_EQ(bench.count("SELECT COUNT(*) FROM images WHERE config_id = 1 AND data IS NOT NULL"), expected.withImage);
    // With the count above, this shows that the image rows are exactly the products with a
    // picture, none of them without its data.
    EXPECT_EQ(bench.count("SELECT COUNT(*) FROM images WHERE config_id = 1 AND data IS NULL"), 0);
    EXPECT_EQ(bench.count("SELECT COUNT(*) FROM stock WHERE config_id = 1"), expected.storable);
    EXPECT_EQ(bench.count("SELECT COUNT(*) FROM partners WHERE config_id = 1"), expected.partners);

    // The first product page was asked from the start; its server time is the next pull's "since".
    const FakeJson productCalls = calls("load_products");
    ASSERT_EQ(productCalls.size(), 1u);
    // The configuration travels as the one positional argument and the paging as named ones; since
    // is false when there is no earlier pull to start from. All 200 products fit in the page of
    // 500, so one call is enough.
    EXPECT_EQ(productCalls[0]["args"], FakeJson::array({kCfg}));
    EXPECT_EQ(productCalls[0]["kwargs"], (FakeJson{{"offset", 0}, {"limit", 500}, {"since", false}}));
    const auto since = bench.value(SyncService::productsSinceKey(kCfg));
    ASSERT_TRUE(since.has_value());
    EXPECT_TRUE(SyncService::parseServerTime(since->toStdString()).has_value()) << since->toStdString();
    // These two marks come from the bench's clock, which stands still until advanceMs moves it, so
    // they can be compared exactly. The products mark above is the server's own time and can just
    // be checked for its form.
    EXPECT_EQ(bench.value(SyncService::lastSyncKey(kCfg)), QString("2027-01-15T08:00:00.000Z"));
    EXPECT_EQ(bench.value(SyncService::stockAtKey(kCfg)), QString("2027-01-15T08:00:00.000Z"));

    // Categories arrive without images; the ones the server has are merged into the stored bootstrap.
    ASSERT_EQ(calls("pos.category.search_read").size(), 1u);
    const auto cached = runTask(bench.service->cachedBootstrap(kCfg));
    ASSERT_TRUE(cached.has_value());
    // What synchronize returned and what was stored must be the same, category images included;
    // otherwise a start from the cache would show another shop than the pull did.
    EXPECT_EQ(cached->raw(), boot.raw());
    int withImage = 0;
    for (const auto& category : boot.raw()["pos_categories"]) {
        // The fake server has pictures for odd category ids: category 3 gets image_128, category 4
        // must not have the key at all.
        const bool odd = category["id"].get<int64_t>() % 2 == 1;
        EXPECT_EQ(category.contains("image_128"), odd) << category["id"];
        withImage += odd ? 1 : 0;
    }
    // Without this, a bootstrap with no categories, or with even ids alone, would pass the loop
    // unnoticed.
    EXPECT_GT(withImage, 0);

    // Stock rows carry the server's time of the page.
    const auto stock = settle(bench.store->loadStock(kCfg));
    ASSERT_FALSE(stock.empty());
    // The 999 ms taken off at the start make room for the cut to whole seconds: a pull begun at
    // 10:00:05.700 may be stamped 10:00:05.000, which is still after 10:00:04.701.
    EXPECT_GE(stock.begin()->updatedAt(), before);
    EXPECT_LE(stock.begin()->updatedAt(), after);

    EXPECT_EQ(runTask(bench.service->cachedProducts(kCfg)).size(), static_cast<size_t>(expected.products));
    EXPECT_TRUE(bench.logger.texts(LogLevel::info)
                    .contains(QString("Products synchronized for POS 1: 200 changed, 200 total")));
    EXPECT_TRUE(bench.logger.texts(LogLevel::info).contains("Synchronization of POS 1 completed"));
}

TEST_F(SyncAgainstServer, SecondSynchronisationAsksOnlyForChanges) {
    startServer();
    runTask(bench.service->synchronize(api, kCfg, {}));
    const auto since = bench.value(SyncService::productsSinceKey(kCfg));
    ASSERT_TRUE(since.has_value());

    const Json created =
        runTask(api->createProduct(kCfg, Json{{"name", "Thé à la menthe"}, {"lst_price", 12.5}}, QString()));
    const int64_t createdId = created["id"].get<int64_t>();
    // The creation went through the same server and client; clearing here leaves the second pull's
    // calls alone in the log.
    odoo->clearLog();
    // One hour, which moves the bench's clock from 08:00 to 09:00, the time expected as the last
    // synchronisation below.
    bench.clock.advanceMs(3600 * 1000);
    runTask(bench.service->synchronize(api, kCfg, bench.recorder()));

    const FakeJson productCalls = calls("load_products");
    ASSERT_EQ(productCalls.size(), 1u);
    EXPECT_EQ(productCalls[0]["kwargs"]["since"], since->toStdString());
    // Event 0 is the bootstrap, so index 1 is the product page: one changed record out of one
    // sent, while the log line gives the whole catalogue, 200 + 1.
    EXPECT_EQ(bench.eventTexts()[1], "products 1/1");
    EXPECT_TRUE(
        bench.logger.texts(LogLevel::info).contains(QString("Products synchronized for POS 1: 1 changed, 201 total")));
    const auto products = runTask(bench.service->cachedProducts(kCfg));
    EXPECT_EQ(products.size(), 201u);
    EXPECT_TRUE(std::any_of(products.begin(), products.end(), [&](const Product& p) {
        return p.id() == createdId && p.name() == QString("Thé à la menthe");
    }));
    // No stamp changed: no image is fetched again.
    EXPECT_TRUE(calls("load_images").empty());
    // Server times carry whole seconds, so both pulls may get the same one; the test asks that a
    // mark is there, not that it moved.
    EXPECT_NE(bench.value(SyncService::productsSinceKey(kCfg)), std::nullopt);
    EXPECT_EQ(bench.value(SyncService::lastSyncKey(kCfg)), QString("2027-01-15T09:00:00.000Z"));
}

TEST_F(SyncAgainstServer, ProductsGoneFromTheServerArePrunedWithImagesAndStock) {
    startServer();
    runTask(bench.service->synchronize(api, kCfg, {}));
    const fake::FakeDataSet data(1, 200);
    // Two products with an image and stock leave the catalogue.
    std::set<int64_t> gone;
    // Takes the first two products that have both a picture and stock, so that each of the three
    // tables has a row to lose.
    for (const auto& p : data.products()) {
        if (p.hasImage && p.isStorable && gone.size() < 2) {
            gone.insert(p.id);
        }
    }
    ASSERT_EQ(gone.size(), 2u);
    FakeJson kept = FakeJson::array();
    for (const auto& p : data.products()) {
        if (!gone.contains(p.id)) {
            kept.push_back(p.id);
        }
    }
    for (int64_t id : gone) {
        // Shows the picture was stored to begin with; the zero counted after the pull then means
        // it was deleted.
        EXPECT_EQ(bench.count("SELECT COUNT(*) FROM images WHERE config_id = 1 AND product_id = " + std::to_string(id)),
                  1);
    }
    // The id listing now answers with the 198 kept ids, while load_products works as before and
    // has no change to send. The removal can therefore come from the listing alone.
    odoo->setFault({{"method", "load_product_ids"}, {"kind", "result"}, {"result", kept}});
    // The product pull alone: this fake server would send the stock of the removed products again.
    runTask(bench.service->syncProducts(api, kCfg));

    for (int64_t id : gone) {
        const std::string where = " WHERE config_id = 1 AND ";
        EXPECT_EQ(bench.count("SELECT COUNT(*) FROM products" + where + "id = " + std::to_string(id)), 0);
        EXPECT_EQ(bench.count("SELECT COUNT(*) FROM images" + where + "product_id = " + std::to_string(id)), 0);
        EXPECT_EQ(bench.count("SELECT COUNT(*) FROM stock" + where + "product_id = " + std::to_string(id)), 0);
    }
    // Exactly the two are gone: 200 - 2. A pruning that went too far would show here, not in the
    // loop above.
    EXPECT_EQ(bench.count("SELECT COUNT(*) FROM products WHERE config_id = 1"), 198);
    EXPECT_TRUE(
        bench.logger.texts(LogLevel::info).contains(QString("Products synchronized for POS 1: 0 changed, 198 total")));
}

TEST_F(SyncAgainstServer, ConnectionClosedOnTheSecondPageKeepsTheMarks) {
    // 1200 products make pages of 500, 500 and 200, so there is a second page to lose.
    startServer(1200);
    runTask(bench.service->synchronize(api, kCfg, {}));
    const auto since = bench.value(SyncService::productsSinceKey(kCfg));
    const auto last = bench.value(SyncService::lastSyncKey(kCfg));
    ASSERT_TRUE(since && last);
    bench.clock.advanceMs(3600 * 1000);
    odoo->clearLog();

    // Once the first page is stored, every later product call loses its connection (Qt sends a request again once
    // when a kept-alive connection closes under it, so a single closed call would go unnoticed).
    SyncProgressCallback recordAndBreak = [&](const SyncProgress& p) {
        bench.events.push_back(p);
        // The first event of this phase comes once page one is stored, so the fault is in place
        // before page two is asked for. The event is recorded first, to be found in the list
        // checked below.
        if (p.phase() == "products") {
            odoo->setFault({{"method", "load_products"}, {"kind", "close"}});
        }
    };
    try {
        // The last argument forces a full pull. A pull since the last mark would find nothing
        // changed and end with one short page, and the second page would not be asked for.
        runTask(bench.service->synchronize(api, kCfg, recordAndBreak, true));
        FAIL() << "the closed connection went unnoticed";
    } catch (const AppException& e) {
        EXPECT_EQ(e.code(), ErrorCode::network);
        EXPECT_TRUE(e.retryable());
    }
    // The failure is told twice: as a last event carrying the error, and as the exception caught
    // above. No event for images, stock or partners follows it.
    EXPECT_EQ(bench.eventTexts(),
              (std::vector<std::string>{"bootstrap 0/0", "products 500/1200", "error 0/0 NETWORK"}));
    EXPECT_EQ(bench.events.back().error()->code(), ErrorCode::network);
    // Had this mark moved, the next pull would ask for changes after it, and products on the pages
    // that did not arrive would be passed over.
    EXPECT_EQ(bench.value(SyncService::productsSinceKey(kCfg)), since);
    EXPECT_EQ(bench.value(SyncService::lastSyncKey(kCfg)), last);
    EXPECT_TRUE(bench.logger.texts(LogLevel::warning).contains("Synchronization of POS 1 failed: NETWORK"));
    const FakeJson productCalls = calls("load_products");
    // At least two, not exactly two, as the second request may be sent again when its connection
    // closes.
    ASSERT_GE(productCalls.size(), 2u);
    EXPECT_EQ(productCalls[0]["kwargs"]["since"], false);  // forced full pull
    // The pull stops before the id listing, so nothing is pruned on the strength of half a
    // catalogue.
    EXPECT_TRUE(calls("load_product_ids").empty());
}

// The server just signed in to answers a page of the synchronisation with HTML: the fault is in that answer, and it
// is told as such, not as "no Odoo server at this address".
TEST_F(SyncAgainstServer, AnAnswerThatCannotBeReadIsToldAsABadAnswer) {
    startServer();
    // Stock comes after the products and images, so those phases succeed and the error belongs to
    // this one answer.
    odoo->setFault({{"method", "load_stock"}, {"kind", "body"}, {"body", "html"}});
    try {
        runTask(bench.service->synchronize(api, kCfg, bench.recorder()));
        FAIL() << "the page of HTML went unnoticed";
    } catch (const AppException& e) {
        EXPECT_EQ(e.code(), ErrorCode::badAnswer);
        // The details name the server method whose answer could not be read, which tells a bad
        // page from a bad address.
        EXPECT_EQ(e.details(), "corvel.pos.api.load_stock: invalid JSON");
        // Unlike the closed connection in the test before, this failure is not offered for another
        // try.
        EXPECT_FALSE(e.retryable());
    }
    EXPECT_EQ(bench.events.back().error()->code(), ErrorCode::badAnswer);
}

// Figures a server sends that no shop can use, each in one record of a whole pull: that record is left out, set
// aside to be told and logged, the copy the till held before stays as it was, and the rest of the synchronisation
// goes on. Figures a shop may well have (a large price, a price below 0 for a deposit given back, a negative stock
// after selling more than was counted) are kept as they come.
TEST_F(SyncAgainstServer, AFigureNoShopCanUseLeavesItsRecordOutAndTheRestGoesOn) {
    startServer();
    const Expected expected = expectedFor(200);
    // Fetched directly, before a fault is set, to learn which id stands at each index of the
    // answer. The patches below address records by that same index.
    const Json products = runTask(api->loadProducts(kCfg, 0, std::nullopt))["records"];
    const Json stock = runTask(api->loadStock(kCfg, 0, std::nullopt))["records"];
    size_t packaged = 0;
    // The bound is tested before the element is read; when no product has a packaging the loop
    // ends at size() and the assertion below stops the test.
    while (packaged < products.size() && products[packaged]["packagings"].empty()) {
        ++packaged;
    }
    ASSERT_LT(packaged, products.size()) << "the data set has a product with a packaging";
    // A path into the answer: if the product at index 7 is the first with a packaging, this is
    // /records/7/packagings/0/qty.
    const std::string packagingQty = "/records/" + std::to_string(packaged) + "/packagings/0/qty";
    // One altered figure: the method whose answer is patched, the path of the figure in it, the
    // value put there, and whether the record must be stored with that value or left out.
    const struct Case {
        const char* name;
        const char* method;
        std::string path;
        FakeJson value;
        bool kept;
    } cases[] = {
        {"price 1e308", "load_products", "/records/0/lst_price", 1e308, false},
        {"price -1e308", "load_products", "/records/0/lst_price", -1e308, false},
        {"price of 10^13", "load_products", "/records/0/lst_price", 1e13, false},
        {"price as the text NaN", "load_products", "/records/0/lst_price", "NaN", false},
        {"price as the text 1e999", "load_products", "/records/0/lst_price", "1e999", false},
        {"no price", "load_products", "/records/0/lst_price", false, false},
        {"cost as the text Infinity", "load_products", "/records/0/standard_price", "Infinity", false},
        {"a packaging of 0 units", "load_products", packagingQty, 0, false},
        {"a packaging of 1e308 units", "load_products", packagingQty, 1e308, false},
        {"a large price", "load_products", "/records/0/lst_price", 9999999.99, true},
        {"a price below 0", "load_products", "/records/0/lst_price", -0.25, true},
        {"stock 1e308", "load_stock", "/records/0/qty_available", 1e308, false},
        {"forecast -1e308", "load_stock", "/records/0/virtual_available", -1e308, false},
        {"free quantity as the text NaN", "load_stock", "/records/0/free_qty", "NaN", false},
        {"no stock", "load_stock", "/records/0/qty_available", nullptr, false},
        {"a negative stock", "load_stock", "/records/0/qty_available", -12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The patch of the case before would otherwise spoil this case's first pull, which has to
        // store an unaltered copy.
        odoo->clearFaults();
        // A bench of its own gives each case an empty store and log and a clock back at 08:00, so
        // counts and warnings do not add up over the cases.
        SyncBench local;
        runTask(local.service->synchronize(api, kCfg, {}));
        const bool product = std::string(c.method) == "load_products";
        const FakeJson& records = product ? products : stock;
        const size_t index = c.path == packagingQty ? packaged : 0;
        const int64_t id = records[index]["id"].get<int64_t>();
        const std::string where =
            std::string(" WHERE config_id = 1 AND ") + (product ? "id = " : "product_id = ") + std::to_string(id);
        // A product is compared by its whole stored JSON, a stock row by its three quantities
        // joined with slashes, so a change to any of them shows.
        const std::string column = product ? "data" : "qty_available || '/' || virtual_available || '/' || free_qty";
        // Runs the query anew on each call: once for the copy before the bad pull, again for what
        // is there after it.
        const auto stored = [&] {
            return settle(local.store->database().query("SELECT " + column + " FROM " +
                                                        (product ? "products" : "stock") + where))
                .at(0)
                .at(0)
                .toText()
                .value_or("");
        };
        const std::string before = stored();

        odoo->setFault({{"method", c.method}, {"kind", "patch"}, {"path", c.path}, {"result", c.value}});
        local.clock.advanceMs(3600 * 1000);
        // Forced to be full: a pull for changes alone would send no unchanged product, and the
        // patch would have no record to alter. A bad figure must not make the synchronisation
        // throw.
        ASSERT_NO_THROW(runTask(local.service->synchronize(api, kCfg, local.recorder(), true)));
        EXPECT_EQ(local.eventTexts().back(), "done 0/0");

        const SetAsideRow::Kind kind = product ? SetAsideRow::Kind::serverProduct : SetAsideRow::Kind::serverStock;
        const std::vector<SetAsideRow> aside = local.store->setAside().all();
        // The entry is looked for by kind, point of sale and record id together, so a row set
        // aside for something else does not count.
        const bool setAside = std::any_of(aside.begin(), aside.end(), [&](const SetAsideRow& row) {
            return row.kind == kind && row.configId == kCfg && row.key == QString::number(id);
        });
        EXPECT_EQ(setAside, !c.kept);
        // Exactly one warning for the one altered record; a second would mean that a neighbour was
        // left out too.
        EXPECT_EQ(local.logger.texts(LogLevel::warning)
                      .filter(QStringLiteral("Server record left out, the copy held before kept: "))
                      .size(),
                  c.kept ? 0 : 1);
        if (c.kept) {
            // Cutting the first 11 characters turns /records/0/lst_price into lst_price. This
            // works because the kept product cases alter a plain field of record 0. For stock,
            // stod stops at the first slash, so -12.0/5/5 reads as -12, the available quantity.
            const FakeJson now = product ? FakeJson::parse(stored())[c.path.substr(std::string("/records/0/").size())]
                                         : FakeJson(std::stod(stored()));
            EXPECT_EQ(now, c.value);
        } else {
            EXPECT_EQ(stored(), before) << "the copy held before";
        }
        // Everything else came in.
        EXPECT_EQ(local.count("SELECT COUNT(*) FROM products WHERE config_id = 1"), expected.products);
        // The count includes the altered record, whose earlier row is still there.
        EXPECT_EQ(local.count("SELECT COUNT(*) FROM stock WHERE config_id = 1"), expected.storable);
        // The mark moves on to 09:00 even when a record was left out: the synchronisation counts
        // as completed.
        EXPECT_EQ(local.value(SyncService::lastSyncKey(kCfg)), QString("2027-01-15T09:00:00.000Z"));
    }
}

TEST_F(SyncAgainstServer, ImagesAreFetchedOnlyWhenTheirStampChanged) {
    startServer();
    runTask(bench.service->synchronize(api, kCfg, {}));
    const auto firstImages = calls("load_images");
    ASSERT_FALSE(firstImages.empty());
    for (const auto& call : firstImages) {
        EXPECT_EQ(call["kwargs"], (FakeJson{{"size", 128}}));
        // The second argument is the list of ids; a call asks for 100 pictures at most, the same
        // step the progress events advance by.
        EXPECT_LE(call["args"][1].size(), 100u);
    }

    // The server now sends two changed products: one with a new picture, one that lost its picture.
    const auto stored = runTask(bench.service->cachedProducts(kCfg));
    // Copies of the stored records serve as templates, so the altered ones differ from what the
    // till holds in a single field each.
    std::vector<Json> withImage;
    for (const auto& p : stored) {
        if (p.hasImage()) {
            withImage.push_back(p.data());
        }
    }
    ASSERT_GE(withImage.size(), 2u);
    Json repainted = withImage[0];
    repainted["image_stamp"] = "2026-12-01 10:00:00";
    Json unpainted = withImage[1];
    // The stamp is left as it was; has_image alone says that the picture is gone.
    unpainted["has_image"] = false;
    const int64_t repaintedId = repainted["id"].get<int64_t>();
    const int64_t unpaintedId = unpainted["id"].get<int64_t>();
    const QString oldStamp = settle(bench.store->imageStamps(kCfg)).value(unpaintedId);
    odoo->setFault({{"method", "load_products"},
                    {"kind", "result"},
                    {"result",
                     {{"records", FakeJson::array({repainted, unpainted})},
                      {"total", 2},
                      {"next_offset", false},
                      {"server_time", "2026-12-14 12:00:00"}}}});
    // Drops the first pull's image calls, so the count of one below is the second pull's.
    odoo->clearLog();
    runTask(bench.service->synchronize(api, kCfg, bench.recorder()));

    const auto images = calls("load_images");
    ASSERT_EQ(images.size(), 1u);
    // One call with one id: the new stamp brings its product in, and the product without a picture
    // is not asked for.
    EXPECT_EQ(images[0]["args"], FakeJson::array({kCfg, FakeJson::array({repaintedId})}));
    const auto events = bench.eventTexts();
    EXPECT_NE(std::find(events.begin(), events.end(), "images 1/1"), events.end());
    const auto stamps = settle(bench.store->imageStamps(kCfg));
    EXPECT_EQ(stamps.value(repaintedId), "2026-12-01 10:00:00");
    EXPECT_TRUE(settle(bench.store->getImage(kCfg, repaintedId)).has_value());
    // The stamp survives while the picture itself reads as absent, so the two have to be checked
    // separately.
    EXPECT_EQ(stamps.value(unpaintedId), oldStamp);
    EXPECT_EQ(settle(bench.store->getImage(kCfg, unpaintedId)), std::nullopt);
    // The mark is the time given in the altered answer, word for word, and not the bench's clock,
    // which stands in January 2027.
    EXPECT_EQ(bench.value(SyncService::productsSinceKey(kCfg)), QString("2026-12-14 12:00:00"));
}

}  // namespace
}  // namespace corvel::test

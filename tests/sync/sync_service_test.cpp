// The synchronisation's rules against a scripted module client and a real database file: paging and marks,
// images by stamp, stock time stamps, category images and the failure paths.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/app_exception.h"
#include "core/db_error.h"
#include "core/format_error.h"
#include "core/json_type_error.h"
#include "data/store/set_aside_rows.h"
#include "scripted_api.h"
#include "sync_test_support.h"

namespace corvel::test {
namespace {

constexpr int64_t kCfg = 3;

Json product(int64_t id, bool hasImage = false, Json stamp = false) {
    return Json{{"id", id},
                {"display_name", "P" + std::to_string(id)},
                {"lst_price", 1.5},
                {"product_tmpl_id", id},
                {"has_image", hasImage},
                {"image_stamp", std::move(stamp)},
                {"packagings", Json::array()}};
}

Json page(Json records, Json total, Json next, Json serverTime) {
    return Json{{"records", std::move(records)},
                {"total", std::move(total)},
                {"next_offset", std::move(next)},
                {"server_time", std::move(serverTime)}};
}

Json minimalBootstrap() {
    std::ifstream in(std::string(CORVEL_TEST_DATA_DIR) + "/records/fixtures/bootstrap_full.json");
    return Json::parse(in);
}

TEST(SyncProducts, PagesMarkAndPrune) {
    SyncBench bench;
    auto api = std::make_shared<ScriptedApi>();
    // A first page without a time and a second one with: the mark is the second page's time.
    api->products = [](int64_t offset, const auto&) {
        if (offset == 0) {
            return page(Json::array({product(1), product(2)}), 3, 2, nullptr);
        }
        return page(Json::array({product(3)}), 3, false, "2026-03-01 09:30:00");
    };
    api->productIds = [] { return std::vector<int64_t>{1, 2, 3}; };
    runTask(bench.service->syncProducts(api, kCfg, false, bench.recorder()));
    EXPECT_EQ(bench.eventTexts(), (std::vector<std::string>{"products 2/3", "products 3/3"}));
    EXPECT_EQ(bench.value(SyncService::productsSinceKey(kCfg)), QString("2026-03-01 09:30:00"));
    EXPECT_EQ(api->callsOf("load_products").at(0).args, Json::array({kCfg, 0, false}));
    EXPECT_EQ(api->callsOf("load_products").at(1).args, Json::array({kCfg, 2, false}));
    EXPECT_TRUE(bench.logger.texts(LogLevel::info).contains("Products synchronized for POS 3: 3 changed, 3 total"));

    // The next pull asks from the mark; a product no longer listed goes with its image and stock.
    settle(bench.store->putStock(kCfg, {StockInfo(2, 1, 1, 1, bench.clock.nowUtc())}));
    settle(bench.store->putImages(kCfg, {StoredImage{2, "s", QByteArray("x")}}));
    api->products = [](int64_t, const auto&) {
        return page(Json::array({product(1)}), 1, false, "2026-03-02 10:00:00");
    };
    api->productIds = [] { return std::vector<int64_t>{1, 3}; };
    api->calls.clear();
    runTask(bench.service->syncProducts(api, kCfg));
    EXPECT_EQ(api->callsOf("load_products").at(0).args, Json::array({kCfg, 0, "2026-03-01 09:30:00"}));
    EXPECT_EQ(bench.count("SELECT COUNT(*) FROM products WHERE config_id = 3"), 2);
    EXPECT_EQ(bench.count("SELECT COUNT(*) FROM products WHERE id = 2"), 0);
    EXPECT_EQ(bench.count("SELECT COUNT(*) FROM images WHERE product_id = 2"), 0);
    EXPECT_EQ(bench.count("SELECT COUNT(*) FROM stock WHERE product_id = 2"), 0);
    EXPECT_EQ(bench.value(SyncService::productsSinceKey(kCfg)), QString("2026-03-02 10:00:00"));

    // forceFull asks from the start even with a mark stored.
    api->calls.clear();
    runTask(bench.service->syncProducts(api, kCfg, true));
    EXPECT_EQ(api->callsOf("load_products").at(0).args, Json::array({kCfg, 0, false}));
}

TEST(SyncProducts, FailureInPruneKeepsMark) {
    SyncBench bench;
    settle(bench.store->setValue(SyncService::productsSinceKey(kCfg), "2026-01-01 00:00:00"));
    auto api = std::make_shared<ScriptedApi>();
    api->products = [](int64_t, const auto&) {
        return page(Json::array({product(7)}), 1, false, "2026-03-01 09:30:00");
    };
    api->productIds = []() -> std::vector<int64_t> { throw AppException(ErrorCode::timeout, {}, true); };
    EXPECT_THROW(runTask(bench.service->syncProducts(api, kCfg)), AppException);
    EXPECT_EQ(bench.value(SyncService::productsSinceKey(kCfg)), QString("2026-01-01 00:00:00"));
    EXPECT_EQ(bench.count("SELECT COUNT(*) FROM products WHERE id = 7"), 1);  // the page stays stored
}

// The next page travels while the one before is stored: a page that cannot be read, or a next page that fails
// to come, still fails the run, keeps the mark, and leaves stored exactly the pages stored before it.
TEST(SyncProducts, APageThatFailsWhileTheNextTravelsFailsTheRunAndKeepsTheMark) {
    SyncBench bench;
    settle(bench.store->setValue(SyncService::productsSinceKey(kCfg), "2026-01-01 00:00:00"));
    auto api = std::make_shared<ScriptedApi>();
    api->products = [](int64_t offset, const auto&) {
        if (offset == 0) {
            return page(Json::array({product(1), product(2)}), 5, 2, "2026-03-01 09:30:00");
        }
        if (offset == 2) {
            Json refused = product(3);
            refused["id"] = "3";  // not a product id: the server's bad answer, never handed to the database
            return page(Json::array({refused}), 5, 3, nullptr);
        }
        return page(Json::array({product(4), product(5)}), 5, false, nullptr);
    };
    api->productIds = [] { return std::vector<int64_t>{1, 2, 3, 4, 5}; };
    try {
        runTask(bench.service->syncProducts(api, kCfg, false, bench.recorder()));
        ADD_FAILURE() << "no error";
    } catch (const AppException& e) {
        EXPECT_EQ(e.code(), "BAD_ANSWER");
    }
    EXPECT_EQ(bench.eventTexts(), (std::vector<std::string>{"products 2/5"}));
    EXPECT_EQ(bench.count("SELECT COUNT(*) FROM products WHERE config_id = 3"), 2);
    EXPECT_TRUE(api->callsOf("load_product_ids").empty());
    EXPECT_EQ(bench.value(SyncService::productsSinceKey(kCfg)), QString("2026-01-01 00:00:00"));

    SyncBench second;
    settle(second.store->setValue(SyncService::productsSinceKey(kCfg), "2026-01-01 00:00:00"));
    api->products = [](int64_t offset, const auto&) {
        if (offset == 0) {
            return page(Json::array({product(1), product(2)}), 5, 2, "2026-03-01 09:30:00");
        }
        throw AppException(ErrorCode::timeout, {}, true);
    };
    EXPECT_THROW(runTask(second.service->syncProducts(api, kCfg, false, second.recorder())), AppException);
    EXPECT_EQ(second.eventTexts(), (std::vector<std::string>{"products 2/5"}));
    EXPECT_EQ(second.count("SELECT COUNT(*) FROM products WHERE config_id = 3"), 2);
    EXPECT_EQ(second.value(SyncService::productsSinceKey(kCfg)), QString("2026-01-01 00:00:00"));
}

// While the server pages by a fixed step, the pages after the next are asked for ahead (up to the total it gives);
// one counts only when the page before names it as the next, and the pages the server never names are dropped
// unstored.
TEST(SyncProducts, APageAskedForAheadCountsOnlyWhenThePageBeforeNamesIt) {
    SyncBench bench;
    auto api = std::make_shared<ScriptedApi>();
    api->products = [](int64_t offset, const auto&) {
        switch (offset) {
            case 0:
                return page(Json::array({product(1), product(2)}), 9, 2, "2026-03-01 09:30:00");
            case 2:
                return page(Json::array({product(3), product(4)}), 9, 4, nullptr);
            case 4:  // asked for ahead and named: used
                return page(Json::array({product(5)}), 9, 5, nullptr);
            case 6:  // asked for ahead, never named
                return page(Json::array({product(90), product(91)}), 9, 8, nullptr);
            case 8:  // asked for ahead, never named
                return page(Json::array({product(92)}), 9, false, nullptr);
            default:
                return page(Json::array({product(6), product(7), product(8), product(9)}), 9, false, nullptr);
        }
    };
    api->productIds = [] { return std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}; };
    runTask(bench.service->syncProducts(api, kCfg, false, bench.recorder()));

    std::vector<int64_t> offsets;
    for (const auto& call : api->callsOf("load_products")) {
        offsets.push_back(call.args.at(1).get<int64_t>());
    }
    EXPECT_EQ(offsets, (std::vector<int64_t>{0, 2, 4, 6, 8, 5}));
    EXPECT_EQ(bench.eventTexts(),
              (std::vector<std::string>{"products 2/9", "products 4/9", "products 5/9", "products 9/9"}));
    EXPECT_EQ(bench.count("SELECT COUNT(*) FROM products WHERE config_id = 3"), 9);
    EXPECT_EQ(bench.count("SELECT COUNT(*) FROM products WHERE id >= 90"), 0);
    EXPECT_EQ(bench.value(SyncService::productsSinceKey(kCfg)), QString("2026-03-01 09:30:00"));
}

// A page that does not move forward would page forever; one whose next offset is not a whole number would end the
// pull early and move the mark past the rest of the catalogue. Both fail the run and keep the marks.
TEST(SyncPaging, ANextOffsetThatIsNotAForwardWholeNumberFailsAndKeepsTheMarks) {
    const std::vector<std::pair<const char*, Json>> cases = {
        {"the same offset", 0}, {"a real number", 500.0}, {"a text", "500"}, {"true", true}};
    for (const auto& [name, next] : cases) {
        SCOPED_TRACE(name);
        SyncBench bench;
        settle(bench.store->setValue(SyncService::productsSinceKey(kCfg), "2026-01-01 00:00:00"));
        auto api = std::make_shared<ScriptedApi>();
        api->products = [next = next](int64_t offset, const auto&) {
            return page(Json::array({product(offset + 1)}), 900, next, "2026-03-01 09:30:00");
        };
        api->productIds = [] { return std::vector<int64_t>{1}; };
        api->stock = [next = next](int64_t, const auto&) {
            return Json{{"records",
                         Json::array({{{"id", 1}, {"qty_available", 1}, {"virtual_available", 1}, {"free_qty", 1}}})},
                        {"next_offset", next},
                        {"server_time", "2026-03-01 09:30:00"}};
        };
        for (const char* operation : {"load_products", "load_stock"}) {
            SCOPED_TRACE(operation);
            try {
                if (std::string(operation) == "load_products") {
                    runTask(bench.service->syncProducts(api, kCfg));
                } else {
                    runTask(bench.service->syncStock(api, kCfg));
                }
                FAIL() << "expected the server's bad answer";
            } catch (const AppException& e) {
                EXPECT_EQ(e.code(), "BAD_ANSWER");
                EXPECT_TRUE(e.details().startsWith(QStringLiteral("corvel.pos.api.") + operation));
                EXPECT_FALSE(e.retryable());
            }
            EXPECT_EQ(api->callsOf(operation).size(), 1u);
        }
        EXPECT_EQ(bench.value(SyncService::productsSinceKey(kCfg)), QString("2026-01-01 00:00:00"));
        EXPECT_EQ(bench.value(SyncService::stockAtKey(kCfg)), std::nullopt);
    }
}

TEST(SyncImages, FetchedByStampInBatchesOfHundred) {
    SyncBench bench;
    std::vector<Json> products;
    for (int64_t id = 1; id <= 250; ++id) {
        products.push_back(product(id, true, "stamp-" + std::to_string(id)));
    }
    products.push_back(product(900, false, false));   // no image, no row: nothing to do
    products.push_back(product(901, false, "gone"));  // lost its image: keeps a row without data
    products.push_back(product(902, true, false));    // stamp false compares as empty text: up to date
    settle(bench.store->upsertProducts(kCfg, products));
    settle(bench.store->putImages(kCfg,
                                  {StoredImage{901, "old", QByteArray("png")}, StoredImage{902, "", QByteArray("png")},
                                   StoredImage{5, "stamp-5", QByteArray("png")}}));
    auto api = std::make_shared<ScriptedApi>();
    api->images = [](const std::vector<int64_t>& ids) {
        std::vector<Json> answer;
        for (int64_t id : ids) {
            if (id == 10) {
                continue;  // missing from the answer: stored without data
            }
            answer.push_back({{"id", id}, {"image", id == 11 ? Json(false) : Json("aGVsbG8=")}});
        }
        return answer;
    };
    runTask(bench.service->syncImages(api, kCfg, bench.recorder()));

    const auto calls = api->callsOf("load_images");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].args.size(), 100u);
    EXPECT_EQ(calls[1].args.size(), 100u);
    EXPECT_EQ(calls[2].args.size(), 49u);  // 249: product 5 is up to date
    EXPECT_EQ(bench.eventTexts(), (std::vector<std::string>{"images 100/249", "images 200/249", "images 249/249"}));
    EXPECT_EQ(settle(bench.store->getImage(kCfg, 1)), QByteArray("hello"));
    EXPECT_EQ(settle(bench.store->getImage(kCfg, 10)), std::nullopt);
    EXPECT_EQ(settle(bench.store->getImage(kCfg, 11)), std::nullopt);
    EXPECT_EQ(settle(bench.store->getImage(kCfg, 901)), std::nullopt);
    EXPECT_EQ(settle(bench.store->getImage(kCfg, 902)), QByteArray("png"));
    const auto stamps = settle(bench.store->imageStamps(kCfg));
    EXPECT_EQ(stamps.value(901), "gone");
    EXPECT_EQ(stamps.value(10), "stamp-10");
    EXPECT_FALSE(stamps.contains(900));

    // Nothing changed: no call and no event.
    bench.events.clear();
    api->calls.clear();
    runTask(bench.service->syncImages(api, kCfg, bench.recorder()));
    EXPECT_TRUE(api->calls.empty());
    EXPECT_TRUE(bench.events.empty());
}

TEST(SyncImages, InvalidBase64IsAnError) {
    SyncBench bench;
    settle(bench.store->upsertProducts(kCfg, {product(1, true, "a")}));
    auto api = std::make_shared<ScriptedApi>();
    api->images = [](const auto&) { return std::vector<Json>{{{"id", 1}, {"image", "not*base64"}}}; };
    try {
        runTask(bench.service->syncImages(api, kCfg));
        FAIL() << "no error";
    } catch (const AppException& e) {
        EXPECT_EQ(e.code(), "BAD_ANSWER");
        EXPECT_TRUE(e.details().startsWith("corvel.pos.api.load_images: ")) << e.details().toStdString();
    }
    EXPECT_TRUE(settle(bench.store->imageStamps(kCfg)).empty());
}

// 450 products with a picture each (five batches), and a picture per product that tells them apart.
std::vector<Json> picturedProducts() {
    std::vector<Json> products;
    for (int64_t id = 1; id <= 450; ++id) {
        products.push_back(product(id, true, "stamp-" + std::to_string(id)));
    }
    return products;
}

QByteArray pictureOf(int64_t id) {
    return QByteArray("picture-") + QByteArray::number(id);
}

std::vector<Json> pictures(const std::vector<int64_t>& ids) {
    std::vector<Json> answer;
    for (int64_t id : ids) {
        answer.push_back({{"id", id}, {"image", pictureOf(id).toBase64().toStdString()}});
    }
    return answer;
}

// Several batches travel at once and the later ones come back first: each is still stored whole, under its own
// products, and reported in its order.
TEST(SyncImages, BatchesTravelTogetherAndAreStoredInTheirOrder) {
    SyncBench bench;
    settle(bench.store->upsertProducts(kCfg, picturedProducts()));
    auto api = std::make_shared<ScriptedApi>();
    api->imageTravel = [](const std::vector<int64_t>& ids) {
        return std::chrono::milliseconds(5 * (5 - ids.front() / 100));  // 25 ms for the first batch, 5 for the last
    };
    std::vector<size_t> askedWhenAnswered;
    api->images = [&](const std::vector<int64_t>& ids) {
        askedWhenAnswered.push_back(api->callsOf("load_images").size());
        return pictures(ids);
    };
    runTask(bench.service->syncImages(api, kCfg, bench.recorder()));

    ASSERT_EQ(api->callsOf("load_images").size(), 5u);
    // The first answers came once the first batches had all been asked for.
    EXPECT_EQ(askedWhenAnswered.front(), SyncService::kImageBatchesInFlight);
    EXPECT_EQ(bench.eventTexts(), (std::vector<std::string>{"images 100/450", "images 200/450", "images 300/450",
                                                            "images 400/450", "images 450/450"}));
    for (int64_t id : {1, 100, 101, 250, 399, 401, 450}) {
        EXPECT_EQ(settle(bench.store->getImage(kCfg, id)), pictureOf(id)) << id;
    }
    EXPECT_EQ(bench.count("SELECT COUNT(*) FROM images WHERE data IS NOT NULL"), 450);
}

// A batch that fails while later ones travel fails the run: exactly the batches before it stay stored, every call
// of the run has been answered when it ends, and the next run fetches the rest.
TEST(SyncImages, AFailedBatchKeepsTheBatchesBeforeItAndTheNextRunFetchesTheRest) {
    const std::vector<std::pair<const char*, std::function<std::vector<Json>(const std::vector<int64_t>&)>>> failures =
        {{"the call fails",
          [](const std::vector<int64_t>&) -> std::vector<Json> { throw AppException(ErrorCode::timeout, {}, true); }},
         {"a picture is not base64", [](const std::vector<int64_t>& ids) {
              auto answer = pictures(ids);
              answer[7]["image"] = "not*base64";
              return answer;
          }}};
    for (const auto& [name, failing] : failures) {
        SCOPED_TRACE(name);
        SyncBench bench;
        settle(bench.store->upsertProducts(kCfg, picturedProducts()));
        auto api = std::make_shared<ScriptedApi>();
        // The third batch fails at once; the batches after it are still travelling then.
        api->imageTravel = [](const std::vector<int64_t>& ids) {
            return std::chrono::milliseconds(ids.front() == 201 ? 0 : 20);
        };
        size_t answered = 0;
        api->images = [&, failing = failing](const std::vector<int64_t>& ids) {
            ++answered;
            return ids.front() == 201 ? failing(ids) : pictures(ids);
        };
        try {
            runTask(bench.service->syncImages(api, kCfg, bench.recorder()));
            FAIL() << "the failed batch went unnoticed";
        } catch (const AppException& e) {
            EXPECT_EQ(e.code(),
                      std::string(name) == "a picture is not base64" ? ErrorCode::badAnswer : ErrorCode::timeout);
        }
        EXPECT_EQ(answered, api->callsOf("load_images").size());
        EXPECT_EQ(bench.eventTexts(), (std::vector<std::string>{"images 100/450", "images 200/450"}));
        const auto stamps = settle(bench.store->imageStamps(kCfg));
        EXPECT_EQ(stamps.size(), 200);
        EXPECT_EQ(stamps.firstKey(), 1);
        EXPECT_EQ(stamps.lastKey(), 200);

        bench.events.clear();
        api->calls.clear();
        api->imageTravel = nullptr;
        api->images = pictures;
        runTask(bench.service->syncImages(api, kCfg, bench.recorder()));
        const auto calls = api->callsOf("load_images");
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].args.front(), 201);
        EXPECT_EQ(bench.eventTexts(), (std::vector<std::string>{"images 100/250", "images 200/250", "images 250/250"}));
        EXPECT_EQ(settle(bench.store->getImage(kCfg, 208)), pictureOf(208));
        EXPECT_EQ(bench.count("SELECT COUNT(*) FROM images WHERE data IS NOT NULL"), 450);
    }
}

TEST(SyncStock, TimeStampsAndPaging) {
    SyncBench bench;
    auto api = std::make_shared<ScriptedApi>();
    api->stock = [](int64_t offset, const auto&) {
        Json records =
            Json::array({{{"id", 100 + offset}, {"qty_available", 5}, {"virtual_available", 4.5}, {"free_qty", -1}}});
        // The first page without a server time, the second with one.
        return offset == 0 ? Json{{"records", records}, {"next_offset", 1}}
                           : Json{{"records", records}, {"next_offset", false}, {"server_time", "2026-03-01 09:30:00"}};
    };
    runTask(bench.service->syncStock(api, kCfg, bench.recorder()));
    EXPECT_EQ(bench.eventTexts(), (std::vector<std::string>{"stock 1/0", "stock 2/0"}));
    const auto stock = settle(bench.store->loadStock(kCfg));
    EXPECT_EQ(stock.constFind(100)->updatedAt(), bench.clock.nowUtc());
    EXPECT_EQ(stock.constFind(101)->updatedAt(), QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC));
    EXPECT_DOUBLE_EQ(stock.constFind(100)->virtualAvailable(), 4.5);
    EXPECT_DOUBLE_EQ(stock.constFind(100)->freeQty(), -1);
    EXPECT_EQ(bench.value(SyncService::stockAtKey(kCfg)), QString("2027-01-15T08:00:00.000Z"));

    // A restricted refresh fetches exactly one page, whatever "next_offset" says.
    api->calls.clear();
    runTask(bench.service->syncStock(api, kCfg, {}, std::vector<int64_t>{100}));
    ASSERT_EQ(api->callsOf("load_stock").size(), 1u);
    EXPECT_EQ(api->callsOf("load_stock")[0].args, Json::array({kCfg, 0, Json::array({100})}));
}

// A quantity that is not a number is the server's bad answer for its record alone: that record is left out and
// told, the others of the page are stored, and the pull ends as usual.
TEST(SyncStock, QuantityThatIsNotANumberIsTheServersBadAnswerForItsRecord) {
    SyncBench bench;
    auto api = std::make_shared<ScriptedApi>();
    api->stock = [](int64_t, const auto&) {
        return Json{
            {"records", Json::array({{{"id", 1}, {"qty_available", "5"}, {"virtual_available", 0}, {"free_qty", 0}},
                                     {{"id", 2}, {"qty_available", 4}, {"virtual_available", 4}, {"free_qty", 4}}})},
            {"next_offset", false}};
    };
    runTask(bench.service->syncStock(api, kCfg));
    EXPECT_EQ(bench.count("SELECT COUNT(*) FROM stock WHERE product_id = 1"), 0);
    EXPECT_EQ(bench.count("SELECT COUNT(*) FROM stock WHERE product_id = 2"), 1);
    const std::vector<SetAsideRow> aside = bench.store->setAside().all();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0].kind, SetAsideRow::Kind::serverStock);
    EXPECT_EQ(aside[0].key, QStringLiteral("1"));
    EXPECT_EQ(aside[0].reason, QStringLiteral("corvel.pos.api.load_stock: /qty_available is string, not an amount"));
    EXPECT_NE(bench.value(SyncService::stockAtKey(kCfg)), std::nullopt);
}

TEST(ServerTime, Reading) {
    const auto t = [](Json v) { return SyncService::parseServerTime(v); };
    EXPECT_EQ(t("2026-03-01 09:30:00"), QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC));
    EXPECT_EQ(t("2026-03-01 09:30:00.250"), QDateTime(QDate(2026, 3, 1), QTime(9, 30, 0, 250), Qt::UTC));
    EXPECT_EQ(t(""), std::nullopt);
    EXPECT_EQ(t("yesterday"), std::nullopt);
    EXPECT_EQ(t(nullptr), std::nullopt);
    EXPECT_EQ(t(false), std::nullopt);
}

class Synchronize : public ::testing::Test {
protected:
    Synchronize() {
        bench.clock.setNowUtc(QDateTime(QDate(2027, 1, 15), QTime(8, 0), Qt::UTC));
        api->bootstrap = [] { return minimalBootstrap(); };
        api->products = [](int64_t, const auto&) {
            return page(Json::array({product(1, true, "s1"), product(2)}), 2, false, "2026-03-01 09:30:00");
        };
        api->productIds = [] { return std::vector<int64_t>{1, 2}; };
        api->images = [](const auto&) { return std::vector<Json>{{{"id", 1}, {"image", "aGVsbG8="}}}; };
        api->stock = [](int64_t, const auto&) {
            return Json{{"records",
                         Json::array({{{"id", 1}, {"qty_available", 5}, {"virtual_available", 5}, {"free_qty", 5}}})},
                        {"next_offset", false},
                        {"server_time", "2026-03-01 09:30:00"}};
        };
        api->partners = [] { return std::vector<Json>{{{"id", 8}, {"name", "Amal"}}}; };
    }

    SyncBench bench;
    std::shared_ptr<ScriptedApi> api = std::make_shared<ScriptedApi>();
};

TEST_F(Synchronize, WholeRunInOrder) {
    const PosBootstrap boot = runTask(bench.service->synchronize(api, kCfg, bench.recorder()));
    EXPECT_EQ(bench.eventTexts(), (std::vector<std::string>{"bootstrap 0/0", "products 2/2", "images 1/1", "stock 1/0",
                                                            "partners 0/0", "done 0/0"}));
    std::vector<std::string> order;
    for (const auto& call : api->calls) {
        order.push_back(call.method);
    }
    // Every category of this bootstrap carries its image: no category read.
    EXPECT_EQ(order, (std::vector<std::string>{"load_bootstrap", "load_products", "load_product_ids", "load_images",
                                               "load_stock", "load_partners"}));
    EXPECT_EQ(bench.value(SyncService::lastSyncKey(kCfg)), QString("2027-01-15T08:00:00.000Z"));
    EXPECT_EQ(runTask(bench.service->lastSuccess(kCfg)), bench.clock.nowUtc());
    EXPECT_TRUE(bench.logger.texts(LogLevel::info).contains("Synchronization of POS 3 completed"));

    const auto cached = runTask(bench.service->cachedBootstrap(kCfg));
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->raw(), boot.raw());
    EXPECT_EQ(runTask(bench.service->cachedProducts(kCfg)).size(), 2u);
    EXPECT_EQ(settle(bench.store->loadPartners(kCfg)).size(), 1u);
}

// A first synchronisation keeps the catalogue it stored, so the till does not read it back: exactly the rows the
// table holds, in its order, a product met twice as its last copy, none the server no longer lists. A later pull,
// which stores only what changed, keeps nothing, and neither does a whole pull that left rows it did not write.
TEST_F(Synchronize, TheFirstRunKeepsTheCatalogueItStored) {
    api->products = [](int64_t offset, const auto&) {
        Json renamed = product(2);
        renamed["display_name"] = "P2 again";
        if (offset == 0) {
            return page(Json::array({product(5), product(2), product(9)}), 5, 3, "2026-03-01 09:30:00");
        }
        return page(Json::array({renamed, product(1)}), 5, false, "2026-03-01 09:30:00");
    };
    api->productIds = [] { return std::vector<int64_t>{1, 2, 5}; };
    SyncService::Outcome outcome = runTask(bench.service->synchronizeKeepingCatalogue(api, kCfg, {}));
    ASSERT_TRUE(outcome.products.has_value());
    const std::vector<Product> stored = runTask(bench.service->cachedProducts(kCfg));
    ASSERT_EQ(outcome.products->size(), stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ((*outcome.products)[i].id(), stored[i].id());
        EXPECT_EQ((*outcome.products)[i].data(), stored[i].data());
        EXPECT_EQ((*outcome.products)[i].indexFields().name, stored[i].indexFields().name);
    }
    EXPECT_EQ((*outcome.products)[1].name(), "P2 again");

    // A later run pulls only what changed since the mark.
    EXPECT_FALSE(runTask(bench.service->synchronizeKeepingCatalogue(api, kCfg, {})).products.has_value());

    // A whole pull that missed a listed product already stored: the table, not the pull, is the catalogue.
    api->products = [](int64_t, const auto&) {
        return page(Json::array({product(1), product(2)}), 2, false, "2026-03-02 09:30:00");
    };
    EXPECT_FALSE(runTask(bench.service->synchronizeKeepingCatalogue(api, kCfg, {}, true)).products.has_value());
    EXPECT_EQ(runTask(bench.service->cachedProducts(kCfg)).size(), 3u);
}

TEST_F(Synchronize, CategoryImages) {
    api->bootstrap = [] {
        Json boot = minimalBootstrap();
        boot["pos_categories"] = Json::array({{{"id", 1}, {"name", "A"}},
                                              {{"id", 2}, {"name", "B"}, {"image_128", false}},
                                              {{"id", "x"}, {"name", "C"}},
                                              {{"id", 4}, {"name", "D"}}});
        return boot;
    };
    api->categoryImages = [](const auto&) { return std::map<int64_t, QString>{{4, "ZA=="}}; };
    const PosBootstrap boot = runTask(bench.service->synchronize(api, kCfg, {}));
    ASSERT_EQ(api->callsOf("pos.category.search_read").size(), 1u);
    EXPECT_EQ(api->callsOf("pos.category.search_read")[0].args, Json::array({1, 4}));
    const Json& categories = boot.raw()["pos_categories"];
    EXPECT_FALSE(categories[0].contains("image_128"));
    EXPECT_EQ(categories[1]["image_128"], false);
    EXPECT_EQ(categories[3]["image_128"], "ZA==");

    // A failing read leaves the categories as they came and the run goes on.
    api->categoryImages = [](const auto&) -> std::map<int64_t, QString> {
        throw AppException(ErrorCode::accessDenied, "no");
    };
    bench.events.clear();
    const PosBootstrap again = runTask(bench.service->synchronize(api, kCfg, bench.recorder()));
    EXPECT_FALSE(again.raw()["pos_categories"][3].contains("image_128"));
    EXPECT_EQ(bench.events.back().phase(), "done");
    const QStringList warnings = bench.logger.texts(LogLevel::warning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("Category images not loaded: ")) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains("ACCESS_DENIED"));

    // Every category carrying an image: no read at all.
    api->bootstrap = [] {
        Json boot = minimalBootstrap();
        boot["pos_categories"] = Json::array({{{"id", 1}, {"name", "A"}, {"image_128", "QQ=="}}});
        return boot;
    };
    api->calls.clear();
    runTask(bench.service->synchronize(api, kCfg, {}));
    EXPECT_TRUE(api->callsOf("pos.category.search_read").empty());
}

TEST_F(Synchronize, ServerFailureIsReportedAndKeepsTheMarks) {
    runTask(bench.service->synchronize(api, kCfg, {}));
    const auto since = bench.value(SyncService::productsSinceKey(kCfg));
    const auto last = bench.value(SyncService::lastSyncKey(kCfg));
    bench.clock.advanceMs(60000);

    api->products = [](int64_t offset, const auto&) {
        if (offset > 0) {
            throw AppException(ErrorCode::network, "closed", true);
        }
        return page(Json::array({product(1)}), 2, 1, "2026-04-01 00:00:00");
    };
    try {
        runTask(bench.service->synchronize(api, kCfg, bench.recorder()));
        FAIL() << "no error";
    } catch (const AppException& e) {
        EXPECT_EQ(e.code(), "NETWORK");
    }
    EXPECT_EQ(bench.eventTexts(), (std::vector<std::string>{"bootstrap 0/0", "products 1/2", "error 0/0 NETWORK"}));
    EXPECT_EQ(bench.events.back().error()->retryable(), true);
    EXPECT_EQ(bench.value(SyncService::productsSinceKey(kCfg)), since);
    EXPECT_EQ(bench.value(SyncService::lastSyncKey(kCfg)), last);
    EXPECT_TRUE(bench.logger.texts(LogLevel::warning).contains("Synchronization of POS 3 failed: NETWORK"));
}

TEST_F(Synchronize, APageOfTheWrongShapeIsTheServersBadAnswer) {
    api->products = [](int64_t, const auto&) { return Json{{"records", "nope"}}; };
    try {
        runTask(bench.service->synchronize(api, kCfg, bench.recorder()));
        FAIL() << "no error";
    } catch (const AppException& e) {
        EXPECT_EQ(e.code(), "BAD_ANSWER");
        EXPECT_TRUE(e.details().startsWith("corvel.pos.api.load_products: ")) << e.details().toStdString();
    }
    EXPECT_EQ(bench.eventTexts(), (std::vector<std::string>{"bootstrap 0/0", "error 0/0 BAD_ANSWER"}));
    EXPECT_EQ(runTask(bench.service->lastSuccess(kCfg)), std::nullopt);
}

TEST(SyncCache, EmptyAndUnreadable) {
    SyncBench bench;
    EXPECT_EQ(runTask(bench.service->cachedBootstrap(kCfg)), std::nullopt);
    EXPECT_TRUE(runTask(bench.service->cachedProducts(kCfg)).empty());
    settle(bench.store->setValue(SyncService::lastSyncKey(kCfg), "not a time"));
    EXPECT_EQ(runTask(bench.service->lastSuccess(kCfg)), std::nullopt);
    EXPECT_EQ(SyncService::bootKey(12), "boot.12");
    EXPECT_EQ(SyncService::lastSyncKey(12), "sync.12.last_success");
    EXPECT_EQ(SyncService::productsSinceKey(12), "sync.12.products_since");
    EXPECT_EQ(SyncService::stockAtKey(12), "sync.12.stock_at");
}

}  // namespace
}  // namespace corvel::test

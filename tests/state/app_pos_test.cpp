// The application controller's point of sale: choice, synchronisation, local data, journal counters, deleted
// lines, customers and products, against a scripted module client and a real database.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <climits>

#include "data/deleted_lines_queue.h"
#include "data/store/store_time.h"
#include "support/app/catalog_fixtures.h"
#include "support/app/controller_checks.h"
#include "support/app/test_app.h"
#include "support/run_task.h"

namespace corvel::test {
namespace {

// The code and message of the AppException a task raises; none when it succeeds.
template <typename T>
std::optional<std::pair<QString, QString>> failureOf(QCoro::Task<T>&& task) {
    // Only AppException is turned into a value. Any other exception passes through and fails the
    // test, so a case expecting a refusal cannot be satisfied by an unrelated error.
    try {
        runTask(std::move(task));
        return std::nullopt;
    } catch (const AppException& e) {
        return std::make_pair(e.code(), e.details());
    }
}

// What an action refused for being offline raises, code and details together. Where a scripted
// server failure is met instead, the tests compare the code alone, because both kinds carry
// NETWORK.
const std::pair<QString, QString> kOffline{QStringLiteral("NETWORK"), QStringLiteral("offline")};

// Session 7 is the id the rest of the tests build on: the login number is stored under
// "login_number.7" and the sales written to the journal carry sessionId 7.
Json openSession() {
    return Json{{"session", {{"id", 7}, {"name", "POS/00007"}, {"state", "opened"}}}};
}

// Keeps the order of the list, so a comparison checks the order of the customers as well as which
// ones are there.
std::vector<int64_t> idsOf(const QList<Partner>& partners) {
    std::vector<int64_t> ids;
    for (const Partner& partner : partners) {
        ids.push_back(partner.id());
    }
    return ids;
}

// Sets just the two settings that decide when a synchronisation runs; the others keep the defaults
// of AppSettings.
TestAppOptions syncSettings(bool syncOnLogin, int64_t autoSyncMinutes) {
    TestAppOptions options;
    options.settings = AppSettings().copyWith({.autoSyncMinutes = autoSyncMinutes, .syncOnLogin = syncOnLogin});
    return options;
}

// Every test builds its own TestApp, so no store, clock or script is shared between them. The
// helpers bring that application to the two usual starting points: selling online, then cut off
// from the server.
class PointOfSale : public ::testing::Test {
protected:
    // Signed in and selling on a cached point of sale.
    void startSelling(TestApp& a, const PosFixture& fixture = {}, std::vector<Json> products = {},
                      std::vector<Json> partners = {}) {
        // The cache must be in place before init(), which looks for it. Its last synchronisation
        // is dated one hour before the test clock, so a later one is recognisable by its time.
        a.folder.cachePointOfSale(bootstrapJson(fixture), a.clock.nowUtc().addSecs(-3600), std::move(products),
                                  std::move(partners));
        a.module->answer("list_configs", Json::array({configJson(fixture.configId, fixture.name)}));
        a.module->answer("get_session_state", openSession());
        a.module->answer("session_login", 4);
        a.module->answer("get_server_info", Json::object());
        // init() is given no credentials: it signs in with the connection remembered here, so this
        // has to come first.
        a.rememberConnection();
        runTask(a.controller().init());
        // Waits for the tasks the controller started on its own; otherwise their calls would mix
        // with those a test counts afterwards.
        settleStarted(a.controller());
        ASSERT_EQ(a.controller().state().phase(), AppPhase::pos);
    }
    void goOffline(TestApp& a) {
        // Scripted answers are served in the order they were added, so the earlier success is
        // dropped before the failure is put in its place.
        a.module->clear("get_server_info");
        a.module->fail("get_server_info", unreachableError());
        // The heartbeat is what notices the lost server; changing the script alone leaves the
        // state online.
        runTask(a.controller().beat());
        ASSERT_FALSE(a.controller().state().online());
    }
};

// Each case signs in once and checks where the application ends up. What varies is the cache,
// whether it was ever completed, the login setting and the way the synchronisation fails.
TEST_F(PointOfSale, TheChoiceUsesTheCacheOrSynchronises) {
    struct Case {
        const char* name;
        bool cached;
        // False removes the recorded time of the last success, which leaves a cache whose
        // synchronisation never came to its end.
        bool lastSync;
        bool syncOnLogin;
        // Raised by load_bootstrap, the first call of a synchronisation; null lets the whole run
        // succeed.
        std::exception_ptr syncFailure;
        // Expected:
        bool synchronised;
        AppPhase phase;
        bool online;
        const char* error;
        const char* notice;
        bool remembered;  // "conn.config_id" now names the chosen point of sale
        bool autoSync;
    };
    // The two failures lead to different ends. An unreachable server lets the till sell from its
    // cache with a notice, while a refusal returns to the choice even when a cache exists.
    const auto refusal = std::make_exception_ptr(AppException::module(QStringLiteral("FORBIDDEN")));
    const auto down = std::make_exception_ptr(unreachableError());
    const std::vector<Case> cases = {
        {"cache, no synchronisation on login", true, true, false, nullptr, false, AppPhase::pos, true, "", nullptr,
         true, true},
        {"cache, synchronisation on login", true, true, true, nullptr, true, AppPhase::pos, true, "", nullptr, true,
         true},
        {"cache never completed", true, false, false, nullptr, true, AppPhase::pos, true, "", nullptr, true, true},
        {"no cache", false, false, false, nullptr, true, AppPhase::pos, true, "", nullptr, true, true},
        {"unreachable with cache", true, true, true, down, true, AppPhase::pos, false, "", "notice.sync_failed_cache",
         false, false},
        {"unreachable without cache", false, false, false, down, true, AppPhase::selectConfig, true, "NETWORK", nullptr,
         false, false},
        {"refused with cache", true, true, true, refusal, true, AppPhase::selectConfig, true, "CORVEL:FORBIDDEN",
         nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp a(syncSettings(c.syncOnLogin, 15));
        const Json boot = bootstrapJson();
        if (c.cached) {
            // One product in the cache against two on the server: the length of the catalogue
            // later tells which of them was used.
            a.folder.cachePointOfSale(boot, a.clock.nowUtc().addDays(-1), {productJson(1, "Thé vert")});
            if (!c.lastSync) {
                // Without this row the cached data does not count as complete, and the application
                // synchronises although synchronisation on login is off.
                a.folder.store()
                    .database()
                    .execute("DELETE FROM kv WHERE key = 'sync.1.last_success'")
                    .waitForFinished();
            }
        }
        // The stored login number is 3 and the server hands out 4, so the number in the state
        // shows whether the server or the local store supplied it.
        a.folder.setValue(QStringLiteral("login_number.7"), QStringLiteral("3"));
        // A value no case would write: 9 still there at the end means the choice was not
        // remembered, 1 means it was.
        a.secrets.set(QStringLiteral("conn.config_id"), QStringLiteral("9"));
        a.module->answer("list_configs", Json::array({configJson(1, "Caisse 1")}));
        scriptSynchronisation(*a.module, boot, {productJson(1, "Thé vert"), productJson(2, "Café")});
        if (c.syncFailure) {
            // The success scripted just above has to go first, or load_bootstrap would serve it
            // before the failure.
            a.module->clear("load_bootstrap");
            a.module->failWith("load_bootstrap", c.syncFailure);
        }
        a.module->answer("get_session_state", openSession());
        a.module->answer("session_login", 4);

        // The server lists a single point of sale, and connect() goes on into it by itself: the
        // test makes no choice of its own.
        runTask(a.controller().connect(TestApp::url, TestApp::db, TestApp::user, TestApp::secret,
                                       QStringLiteral("password"), false));
        settleStarted(a.controller());
        const AppState& s = a.controller().state();
        // Counts the attempt, not the success: the cases where load_bootstrap fails also expect
        // one call.
        EXPECT_EQ(a.module->count("load_bootstrap"), c.synchronised ? 1 : 0);
        EXPECT_EQ(s.phase(), c.phase);
        EXPECT_EQ(s.online(), c.online);
        EXPECT_FALSE(s.busy());
        EXPECT_EQ(codeOf(s.error()), QString::fromLatin1(c.error));
        EXPECT_EQ(s.notice(), c.notice ? std::optional<QString>(QString::fromLatin1(c.notice)) : std::nullopt);
        EXPECT_EQ(a.secrets.value(QStringLiteral("conn.config_id")),
                  c.remembered ? QStringLiteral("1") : QStringLiteral("9"));
        EXPECT_EQ(a.controller().autoSyncActive(), c.autoSync);
        if (c.phase == AppPhase::pos) {
            ASSERT_TRUE(s.catalog());
            // Two products need a synchronisation that ran and succeeded. After an unreachable
            // server the cached catalogue of one product stays in use.
            EXPECT_EQ(s.catalog()->length(), c.synchronised && !c.syncFailure ? 2u : 1u);
            // A time is required just for the cases that began with a recorded one; for the others
            // this check asks nothing.
            EXPECT_TRUE(s.lastSync().has_value() || !c.lastSync);
            EXPECT_EQ(s.loginNumber(), c.online ? 4 : 3);
        }
        // The last phase does not tell whether a synchronisation was shown, since it is over by
        // then. The recorded states are searched for a passage through syncing instead.
        const bool wentThroughSyncing = std::any_of(a.states.begin(), a.states.end(),
                                                    [](const AppState& st) { return st.phase() == AppPhase::syncing; });
        EXPECT_EQ(wentThroughSyncing, c.synchronised);
    }
}

// A page the till cannot read is the server's bad answer: told on the choice, which stays usable.
TEST_F(PointOfSale, ABadAnswerOfTheSynchronisationLeavesTheChoiceUsable) {
    TestApp a;
    a.module->answer("list_configs", Json::array({configJson(1, "Caisse 1")}));
    // A complete synchronisation is scripted first and then load_products alone is replaced, so
    // the bootstrap is accepted and the failure comes in the middle of the run.
    scriptSynchronisation(*a.module, bootstrapJson(), {});
    a.module->clear("load_products");
    // The answer is well-formed JSON with a string where the list of records belongs, so it is
    // reading the page that fails and not the call.
    a.module->answer("load_products", Json{{"records", "not a list"}});
    runTask(a.controller().connect(TestApp::url, TestApp::db, TestApp::user, TestApp::secret,
                                   QStringLiteral("password"), false));
    EXPECT_EQ(a.controller().state().phase(), AppPhase::selectConfig);
    // A busy state left behind by the failure would block the choice that has to stay usable.
    EXPECT_FALSE(a.controller().state().busy());
    ASSERT_TRUE(a.controller().state().appError().has_value());
    EXPECT_EQ(a.controller().state().appError()->code(), QStringLiteral("BAD_ANSWER"));
}

// Products sold at an open price come with the bootstrap and are appended to the cached ones.
// Product 2 is in both lists and appears once, "junk" is passed over because it is no object, and
// 90 and 91 follow in their order.
TEST_F(PointOfSale, OpenPriceProductsJoinTheCatalogueOnce) {
    Json raw = bootstrapJson();
    raw["open_price_products"] = Json::array(
        {productJson(2, "Divers (cached)"), productJson(90, "Divers"), "junk", Json{{"id", 91}, {"name", "Service"}}});
    const PosBootstrap boot(raw);
    std::vector<Product> cached{Product(productJson(1, "Thé")), Product(productJson(2, "Divers"))};
    std::vector<int64_t> ids;
    for (const Product& product : AppController::_withOpenPriceProducts(cached, &boot)) {
        ids.push_back(product.id());
    }
    EXPECT_EQ(ids, (std::vector<int64_t>{1, 2, 90, 91}));
    // With no bootstrap at all, the cached products come back alone.
    EXPECT_EQ(AppController::_withOpenPriceProducts(cached, nullptr).size(), 2u);
    // Odoo writes false for an empty field, so false in place of the list has to mean that there
    // are no such products.
    raw["open_price_products"] = false;
    const PosBootstrap without(raw);
    EXPECT_EQ(AppController::_withOpenPriceProducts(cached, &without).size(), 2u);
}

// Zero and negative minutes mean no automatic synchronisation. The timer counts in milliseconds
// held in an int, so a very large setting has to be limited.
TEST_F(PointOfSale, AutomaticSynchronisationInterval) {
    struct Case {
        int64_t minutes;
        bool active;
        int intervalMs;
    };
    // INT_MAX / 60000 is 35791 whole minutes, so 2^40 minutes becomes 35791 * 60000 = 2147460000
    // ms. Multiplied without the limit, it would not fit an int.
    for (const Case& c : {Case{0, false, 0}, Case{-3, false, 0}, Case{15, true, 15 * 60000},
                          Case{int64_t{1} << 40, true, (INT_MAX / 60000) * 60000}}) {
        SCOPED_TRACE(c.minutes);
        TestApp a(syncSettings(false, c.minutes));
        // Started directly, without signing in: the interval depends on the settings alone.
        a.controller()._startAutoSync();
        EXPECT_EQ(a.controller().autoSyncActive(), c.active);
        // An inactive timer has no interval worth checking; the 0 in those cases is a filler.
        if (c.active) {
            EXPECT_EQ(a.controller().autoSyncIntervalMs(), c.intervalMs);
        }
    }
}

// The tick is called by hand, so the test does not wait for the timer. It goes through a normal
// run, the two situations in which a tick must do nothing, and a failure.
TEST_F(PointOfSale, AutomaticSynchronisationTick) {
    TestApp a(syncSettings(false, 15));
    startSelling(a, {}, {productJson(1, "Thé vert")});
    ASSERT_TRUE(a.controller().autoSyncActive());
    // The new product and its stock are scripted after selling began, so they can reach the state
    // through the tick alone.
    scriptSynchronisation(*a.module, bootstrapJson(), {productJson(1, "Thé vert"), productJson(2, "Café")},
                          {stockJson(2, 12)});
    // Moves the clock away from the sign-in, so that the time of the last synchronisation checked
    // below can come from this run only.
    a.clock.advanceMs(15 * 60000);
    a.module->clearCalls();
    runTask(a.controller().autoSyncTick());
    // The exact list matters: unlike a manual synchronisation, a tick loads neither the bootstrap
    // nor the customers.
    EXPECT_EQ(a.module->methods(), (std::vector<std::string>{"load_products", "load_product_ids", "load_stock"}));
    const AppState& s = a.controller().state();
    EXPECT_EQ(s.catalog()->length(), 2u);
    EXPECT_EQ(s.stock().find(2)->qtyAvailable(), 12);
    EXPECT_EQ(s.lastSync(), a.clock.nowUtc());
    // The time must reach the store as well as the state, because the next sign-in reads it to
    // decide whether the cache is complete.
    EXPECT_EQ(a.folder.value(QStringLiteral("sync.1.last_success")),
              QString::fromStdString(StoreTime::format(a.clock.nowUtc())));

    // Nothing beside a manual synchronisation (busy), nor offline.
    a.module->clear("load_bootstrap");
    // The delay of 30 holds the manual run at its first call, long enough for a tick to meet it.
    a.module->answer("load_bootstrap", bootstrapJson(), 30);
    // A QCoro task runs at once up to its first wait, so the state is already busy on the next
    // line, before runTask() is given the task.
    auto manual = a.controller().syncNow();
    ASSERT_TRUE(a.controller().state().busy());
    a.module->clearCalls();
    runTask(a.controller().autoSyncTick());
    EXPECT_TRUE(a.module->calls().empty());
    // The manual run has to end before the server is cut off; its remaining calls would otherwise
    // fall into the offline part.
    runTask(std::move(manual));
    goOffline(a);
    a.module->clearCalls();
    runTask(a.controller().autoSyncTick());
    EXPECT_TRUE(a.module->calls().empty());

    // An unreachable server switches to offline mode and is logged; the state keeps its data.
    a.module->clear("get_server_info");
    // Back online first: a tick made offline calls nothing, so it would never reach the failing
    // load_products.
    a.module->answer("get_server_info", Json::object());
    runTask(a.controller().beat());
    settleStarted(a.controller());
    a.module->clear("load_products");
    a.module->fail("load_products", unreachableError());
    // runTask() would pass an exception on, so this line also shows that a failed tick raises
    // nothing.
    runTask(a.controller().autoSyncTick());
    EXPECT_FALSE(a.controller().state().online());
    EXPECT_EQ(a.controller().state().catalog()->length(), 2u);
    EXPECT_TRUE(a.logger.contains(LogLevel::warning, QStringLiteral("Automatic synchronization failed: NETWORK")));
}

// Starts a manual run while an automatic one is held up, and reads from the order of the calls
// that the two did not overlap.
TEST_F(PointOfSale, AManualSynchronisationWaitsForARunningAutomaticOne) {
    TestApp a(syncSettings(false, 15));
    startSelling(a, {}, {productJson(1, "Thé vert")});
    scriptSynchronisation(*a.module, bootstrapJson(), {productJson(1, "Thé vert")});
    a.module->clear("load_products");
    // The delay of 50 keeps the automatic run waiting at its first call while the manual one is
    // asked for; next_offset false makes this the last page.
    a.module->answer("load_products",
                     Json{{"records", Json::array({productJson(1, "Thé vert")})}, {"next_offset", false}}, 50);
    a.module->clearCalls();
    auto automatic = a.controller().autoSyncTick();
    runTask(a.controller().syncNow());
    // Both tasks must be finished before the calls are compared. The first three belong to the
    // tick and the other five to the manual run, which begins with load_bootstrap.
    runTask(std::move(automatic));
    // One run on the store at a time: the manual run starts once the automatic one has ended.
    EXPECT_EQ(a.module->methods(),
              (std::vector<std::string>{"load_products", "load_product_ids", "load_stock", "load_bootstrap",
                                        "load_products", "load_product_ids", "load_stock", "load_partners"}));
    EXPECT_EQ(a.controller().state().notice(), QStringLiteral("notice.sync_done"));
}

// Follows the manual synchronisation through success, refusal, lost server and offline, checking
// each time what is raised and what the state shows.
TEST_F(PointOfSale, ManualSynchronisation) {
    TestApp a;
    startSelling(a, {}, {productJson(1, "Thé vert")});
    PosFixture noSession;
    // The bootstrap now comes without a session although the till is selling in one, which must
    // not take the open session away.
    noSession.session = nullptr;
    scriptSynchronisation(*a.module, bootstrapJson(noSession), {productJson(1, "Thé vert"), productJson(2, "Café")});
    // True asks for a full run: products are loaded whole and not just those changed since the
    // last time.
    runTask(a.controller().syncNow(true));
    const AppState& s = a.controller().state();
    EXPECT_FALSE(s.busy());
    EXPECT_EQ(s.notice(), QStringLiteral("notice.sync_done"));
    EXPECT_EQ(s.catalog()->length(), 2u);
    ASSERT_TRUE(s.session()) << "the session known before is kept";
    EXPECT_EQ(s.session()->id(), 7);
    EXPECT_EQ(a.module->callsOf("load_products").back().args[2], false) << "full: no 'since'";

    // A refusal is shown and raised; the workstation stays online.
    a.module->clear("load_bootstrap");
    // The server did answer here, so unlike the failure further down this one must not switch the
    // workstation to offline.
    a.module->fail("load_bootstrap", AppException(QStringLiteral("ACCESS_DENIED")));
    EXPECT_EQ(failureOf(a.controller().syncNow())->first, QStringLiteral("ACCESS_DENIED"));
    EXPECT_FALSE(a.controller().state().busy());
    EXPECT_EQ(codeOf(a.controller().state().error()), QStringLiteral("ACCESS_DENIED"));
    EXPECT_TRUE(a.controller().state().online());

    // An unreachable server: offline, and offline the synchronisation is refused before any call.
    a.module->clear("load_bootstrap");
    a.module->fail("load_bootstrap", unreachableError());
    EXPECT_EQ(failureOf(a.controller().syncNow())->first, QStringLiteral("NETWORK"));
    EXPECT_FALSE(a.controller().state().online());
    a.module->clearCalls();
    // Removes the error of the previous failure, so that one set by the refused call would be
    // seen.
    a.controller().clearError();
    EXPECT_EQ(failureOf(a.controller().syncNow()), kOffline);
    EXPECT_TRUE(a.module->calls().empty());
    EXPECT_FALSE(a.controller().state().busy());
    EXPECT_FALSE(a.controller().state().error().has_value()) << "refused before any change";
}

// A cashier told 500 while 600 wait may close the session early: every unsent sale is counted.
TEST_F(PointOfSale, CountsEveryUnsentSale) {
    TestApp a;
    startSelling(a);
    // Offline before the sales are written, so none of them is sent while the test fills the
    // journal.
    goOffline(a);
    for (int i = 0; i < 600; ++i) {
        PendingOrder order;
        order.uuid = QStringLiteral("uuid-%1").arg(i);
        order.configId = 1;
        order.sessionId = 7;
        order.createdAt = a.clock.nowUtc().addSecs(i);
        // Sales 0, 1 and 2 are in conflict and the other 597 pending; together they make the 600
        // of the journal.
        order.status = i < 3 ? QStringLiteral("conflict") : QStringLiteral("pending");
        order.payload = Json{{"uuid", order.uuid.toStdString()}, {"lines", Json::array()}};
        a.folder.store().saveOrder(order).waitForFinished();
    }
    // The sales went straight into the store, behind the controller's back, so its counters are
    // stale until they are read again.
    runTask(a.controller().refreshCounts());
    EXPECT_EQ(a.controller().state().pendingCount(), 597);
    EXPECT_EQ(a.controller().state().conflictCount(), 3);
    EXPECT_TRUE(a.controller().state().setAside().empty());
}

// The customers are chosen to be close to each other: the same two names in either order, an
// accented name, and values held in different fields.
TEST_F(PointOfSale, LocalCustomerSearch) {
    std::vector<Json> partners = {
        partnerJson(1, "Jean Dupont", "0612345678", "jean@example.ma"), partnerJson(2, "Dupont Jean", "0699999999"),
        partnerJson(3, "Éléonore Ménard", "", "", "MA123"), partnerJson(4, "Société Atlas", "", "contact@atlas.ma")};
    // Forty customers with the same word in their name, more than one search gives back.
    for (int64_t id = 100; id < 140; ++id) {
        partners.push_back(partnerJson(id, "Client " + std::to_string(id), "0522" + std::to_string(id)));
    }
    TestApp a;
    startSelling(a, {}, {}, partners);
    goOffline(a);
    struct Case {
        const char* query;
        std::vector<int64_t> found;
    };
    // Case, accents and extra spaces do not count, but the words must follow each other across the
    // fields. "dupont 0612" runs from the name into the phone number, while "dupont jean" leaves
    // out customer 1, whose name has the words the other way round.
    for (const Case& c :
         {Case{"jean dupont", {1}}, Case{"  JEAN   Dupont ", {1}}, Case{"dupont 0612", {1}}, Case{"dupont jean", {2}},
          Case{"jean dupont 0612", {1}}, Case{"eleonore", {3}}, Case{"ma123", {3}}, Case{"atlas.ma", {4}},
          Case{".ma", {1, 4}}, Case{"0699", {2}}, Case{"inconnu", {}}}) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(idsOf(runTask(a.controller().searchPartners(QString::fromUtf8(c.query)))), c.found);
    }
    // All forty match and 25 are returned.
    EXPECT_EQ(runTask(a.controller().searchPartners(QStringLiteral("client"))).size(), 25);
    EXPECT_TRUE(a.module->callsOf("search_partners").empty());
}

// Online the server answers the search. What it finds goes to the store for later, while the list
// held in the state stays as it was.
TEST_F(PointOfSale, OnlineCustomerSearchCachesWhatItFinds) {
    TestApp a;
    startSelling(a, {}, {}, {partnerJson(1, "Jean Dupont")});
    a.module->answer("search_partners", Json::array({partnerJson(50, "Nadia Berrada", "0611")}));
    EXPECT_EQ(idsOf(runTask(a.controller().searchPartners(QStringLiteral("nadia")))), std::vector<int64_t>{50});
    EXPECT_EQ(a.module->callsOf("search_partners").back().args, Json::array({1, "nadia"}));
    EXPECT_EQ(a.controller().state().partners().size(), 1) << "the state's list is not extended";
    // Customer 1 from the cache and customer 50 from the search.
    EXPECT_EQ(a.folder.store().loadPartners(1).result().size(), 2);

    // Unreachable: offline and answered from the state's customers.
    a.module->clear("search_partners");
    a.module->fail("search_partners", unreachableError());
    // The same call that meets the lost server still gives a result: it falls back to the state's
    // list, where "jean" finds customer 1.
    EXPECT_EQ(idsOf(runTask(a.controller().searchPartners(QStringLiteral("jean")))), std::vector<int64_t>{1});
    EXPECT_FALSE(a.controller().state().online());
}

// A new customer or product is usable at once: it joins the state without waiting for a
// synchronisation.
TEST_F(PointOfSale, CreatingCustomersAndProducts) {
    TestApp a;
    startSelling(a, {}, {productJson(1, "Thé vert")}, {partnerJson(1, "Jean Dupont")});
    a.module->answer("create_partner", partnerJson(60, "Nouveau Client", "0600"));
    const Partner partner =
        runTask(a.controller().createPartner(Json{{"name", "Nouveau Client"}}, QStringLiteral("c-1")));
    EXPECT_EQ(partner.id(), 60);
    // Unlike a customer found by a search, a created one is added to the state's list, after those
    // already there.
    EXPECT_EQ(idsOf(a.controller().state().partners()), (std::vector<int64_t>{1, 60}));
    EXPECT_EQ(a.folder.store().loadPartners(1).result().size(), 2);

    a.module->answer("create_product", productJson(70, "Menthe fraîche", 5));
    const Product product =
        runTask(a.controller().createProduct(Json{{"name", "Menthe fraîche"}}, QStringLiteral("p-1")));
    EXPECT_EQ(product.id(), 70);
    EXPECT_TRUE(a.controller().state().catalog()->byId(70).has_value());
    // Sent as the point of sale, the values, and the key given by the caller, unchanged.
    EXPECT_EQ(a.module->callsOf("create_product").back().args, Json::array({1, {{"name", "Menthe fraîche"}}, "p-1"}));

    // Offline: refused before any call.
    goOffline(a);
    // goOffline() itself calls the server through the heartbeat, so the calls are cleared after it
    // and not before.
    a.module->clearCalls();
    // The two refusals share the code and differ in the details: "online only" for a product,
    // "offline" for a customer.
    EXPECT_EQ(failureOf(a.controller().createProduct(Json{{"name", "X"}}, QString())),
              std::make_pair(QStringLiteral("NETWORK"), QStringLiteral("online only")));
    EXPECT_EQ(failureOf(a.controller().createPartner(Json{{"name", "X"}}, QString())), kOffline);
    EXPECT_TRUE(a.module->calls().empty());
}

// Deleted cart lines wait in a queue in the store while the server is away. Coming back online
// sends them, and each new one sent online goes out directly.
TEST_F(PointOfSale, DeletedLinesAreKeptOfflineAndSentOnline) {
    TestApp a;
    PosFixture fixture;
    // The journal of deleted lines is a feature of the point of sale, switched on here in its
    // bootstrap.
    fixture.deletedLines = true;
    startSelling(a, fixture);
    goOffline(a);
    const Json entry = Json{{"client_uuid", "d-1"}, {"product_id", 1}, {"qty", 1}};
    runTask(a.controller().logDeletedLines({entry}));
    EXPECT_TRUE(a.module->callsOf("log_deleted_lines").empty());
    EXPECT_EQ(runTask(DeletedLinesQueue(a.folder.store()).load(1)).size(), 1u);

    // One answer serves both sendings, so it names both uuids; the entries it confirms leave the
    // queue.
    a.module->answer("log_deleted_lines", Json::array({"d-1", "d-2"}));
    a.module->clear("get_server_info");
    a.module->answer("get_server_info", Json::object());
    runTask(a.controller().beat());  // back online: the flush sends them
    settleStarted(a.controller());
    runTask(a.controller().logDeletedLines({Json{{"client_uuid", "d-2"}, {"product_id", 2}, {"qty", 1}}}));
    // One call from the return online for d-1, one from logging d-2.
    EXPECT_EQ(a.module->count("log_deleted_lines"), 2);
    EXPECT_TRUE(runTask(DeletedLinesQueue(a.folder.store()).load(1)).empty());
    EXPECT_TRUE(a.logger.contains(LogLevel::info, QStringLiteral("1 deleted cart lines recorded in Odoo")));

    // A failure that is no server answer is logged, never raised.
    runTask(a.controller().logDeletedLines({Json{{"client_uuid", "d-3"}}}));
    a.module->clear("log_deleted_lines");
    // Deliberately no AppException: the flush runs in the background of a sale, and an error of
    // another kind must not come out of it either.
    a.module->failWith("log_deleted_lines", std::make_exception_ptr(std::runtime_error("disk")));
    EXPECT_NO_THROW(runTask(a.controller().flushDeletedLines()));
}

// Covers the stock refresh in its two forms, awaited and started in the background, then the
// return to the choice, first failing and then succeeding.
TEST_F(PointOfSale, StockRefreshAndTheWayBackToTheChoice) {
    TestApp a(syncSettings(false, 15));
    startSelling(a);
    a.module->answer("load_stock", Json{{"records", Json::array({stockJson(5, 3)})}, {"next_offset", false}});
    runTask(a.controller().refreshStock({5}));
    // The third argument limits the answer to the products asked for.
    EXPECT_EQ(a.module->callsOf("load_stock").back().args[2], Json::array({5}));
    EXPECT_EQ(a.controller().state().stock().find(5)->qtyAvailable(), 3);
    a.module->clear("load_stock");
    a.module->fail("load_stock", AppException(QStringLiteral("ACCESS_DENIED")));
    EXPECT_NO_THROW(runTask(a.controller().refreshStock({5})));

    // A sale starts one and goes on: it is among the controller's tasks, so the controller is not left behind it.
    a.module->clear("load_stock");
    // The delay of 20 keeps the refresh running, so that it can be counted before it ends.
    a.module->answer("load_stock", Json{{"records", Json::array({stockJson(5, 7)})}, {"next_offset", false}}, 20);
    a.controller().startStockRefresh({5});
    EXPECT_EQ(a.controller().runningTasks(), 1);
    settleStarted(a.controller());
    EXPECT_EQ(a.controller().state().stock().find(5)->qtyAvailable(), 7);

    // A failed return keeps the point of sale synchronised.
    a.module->clear("list_configs");
    a.module->fail("list_configs", unreachableError());
    // The list is fetched before anything is given up, so a failure leaves the till where it was,
    // its timer still running.
    EXPECT_EQ(failureOf(a.controller().backToConfigs())->first, QStringLiteral("NETWORK"));
    EXPECT_TRUE(a.controller().autoSyncActive());
    EXPECT_EQ(a.controller().state().phase(), AppPhase::pos);

    a.module->clear("list_configs");
    a.module->answer("list_configs", Json::array({configJson(1, "Caisse 1"), configJson(2, "Caisse 2")}));
    runTask(a.controller().backToConfigs());
    EXPECT_EQ(a.controller().state().phase(), AppPhase::selectConfig);
    EXPECT_EQ(a.controller().state().configs().size(), 2u);
    // Once the point of sale is left, no tick may go on synchronising it.
    EXPECT_FALSE(a.controller().autoSyncActive());

    runTask(a.controller().forgetPointOfSale());
    EXPECT_FALSE(a.secrets.value(QStringLiteral("conn.config_id")));
}

}  // namespace
}  // namespace corvel::test

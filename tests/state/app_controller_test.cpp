// The application controller's connection, offline mode and heartbeat against a scripted module client.

#include <gtest/gtest.h>

#include "core/db_error.h"
#include "core/format_error.h"
#include "core/pin_cache.h"
#include "l10n/s.h"
#include "state/state_watch.h"
#include "support/app/test_app.h"
#include "support/run_task.h"

namespace corvel::test {
namespace {

// Stands for a server that gives no answer. The code is NETWORK unless the caller passes another,
// such as TIMEOUT; with both, the controller can go on offline if the workstation has what it
// needs.
AppException unreachable(const char* code = ErrorCode::network) {
    return AppException(QString::fromLatin1(code), QStringLiteral("no route"), true);
}

// Stands for a server that did answer, but not as hoped. It carries a code alone, yet that does
// not rule out an offline login: notOdoo is built this way and still falls back in LoginFallback.
AppException refused(const char* code) {
    return AppException(QString::fromLatin1(code));
}

// Rethrows to get the type back. An AppException gives its code and another std::exception its
// what() text, so one column of a table can expect BAD_CREDENTIALS in one row and "disk gone" in
// the next. The pointer must not be null, as rethrow_exception() requires.
QString codeOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppException& e) {
        return e.code();
    } catch (const std::exception& e) {
        return QString::fromLatin1(e.what());
    }
}

// No error gives a null QString. Qt compares it equal to an empty one, so tables can write "" for
// a row that expects no error.
QString codeOf(const std::optional<AppError>& error) {
    return error ? codeOf(*error) : QString();
}

// Runs the task to its end and tells how it failed. Success is nullopt rather than an empty text,
// so an exception with an empty code cannot pass for success. The task is moved in and cannot be
// run again by the caller.
template <typename T>
std::optional<QString> failureCode(QCoro::Task<T>&& task) {
    try {
        runTask(std::move(task));
        return std::nullopt;
    } catch (...) {
        return codeOf(std::current_exception());
    }
}

// The id comes back in the key login_number.7, under which the controller keeps the login number
// of this session; changing it here breaks the tests that read that key.
Json sessionState(const char* state = "opened") {
    return Json{{"session", {{"id", 7}, {"name", "POS/00007"}, {"state", state}}}};
}

class AppControllerTest : public ::testing::Test {
protected:
    AppController& controller() { return app.controller(); }
    const AppState& state() { return app.controller().state(); }
    std::optional<QString> secret(const char* key) { return app.secrets.value(QString::fromLatin1(key)); }
    // A point of sale the module offers, cached locally, with an open session.
    void offerOnePointOfSale() {
        app.cachePointOfSale();
        // Réserve is disabled, which leaves one point of sale to choose. The controller then opens
        // it without asking, while both remain in the list it shows.
        app.module->answer("list_configs", Json::array({configJson(1, "Caisse 1"), configJson(2, "Réserve", false)}));
        app.module->answer("get_session_state", sessionState());
        app.module->answer("session_login", 4);
        app.module->answer("get_server_info", Json{{"api_version", "1.0.0"}, {"server_version", "18.0"}});
    }
    // count() on the list compares whole entries, so the text must be the complete log line.
    // logger.contains() also accepts a part of one, as the checks for "Server unreachable at login
    // (" show.
    int infoLines(const QString& text) { return static_cast<int>(app.logger.texts(LogLevel::info).count(text)); }

    // GoogleTest builds a new fixture for each test, so nothing saved in one test reaches the
    // next. Tests that loop over a table create a TestApp per row for the same reason.
    TestApp app;
};

TEST_F(AppControllerTest, InitWithoutARememberedSecretWaitsForTheUser) {
    struct Case {
        const char* name;
        const char* remember;
        bool secretSaved;
    };
    // A missing key and "0" both mean that the secret is not to be used. The second row asks for a
    // remembered secret that was never saved. None of the three gives the controller enough to
    // connect, so it stays on the connection screen with the address and login filled in.
    for (const Case& c : {Case{"nothing remembered", nullptr, false}, Case{"remembered without secret", "1", false},
                          Case{"secret not to be used", "0", true}}) {
        SCOPED_TRACE(c.name);
        TestApp fresh;
        fresh.secrets.set(QStringLiteral("conn.url"), QStringLiteral("https://shop.localhost"));
        fresh.secrets.set(QStringLiteral("conn.db"), QStringLiteral("corvel"));
        fresh.secrets.set(QStringLiteral("conn.login"), QStringLiteral("admin"));
        if (c.remember) {
            fresh.secrets.set(QStringLiteral("conn.remember_secret"), QString::fromLatin1(c.remember));
        }
        if (c.secretSaved) {
            fresh.secrets.set(QStringLiteral("conn.secret"), QStringLiteral("admin"));
        }
        runTask(fresh.controller().init());
        const AppState& s = fresh.controller().state();
        EXPECT_EQ(s.phase(), AppPhase::connect);
        EXPECT_EQ(s.serverUrl(), QStringLiteral("https://shop.localhost"));
        EXPECT_EQ(s.login(), QStringLiteral("admin"));
        EXPECT_EQ(s.authMethod(), QStringLiteral("api_key"));
        // A null remember stops at the first operand. The QByteArray makes this a comparison of
        // text; two char pointers would be compared by address.
        EXPECT_EQ(s.rememberSecret(), c.remember && QByteArray(c.remember) == "1");
        EXPECT_TRUE(fresh.module->calls().empty());
        // Fails only if the secret was read although remembering is off. The row with "1" may look
        // for it, since there the controller has to find out that it is missing.
        EXPECT_FALSE(fresh.secrets.log().contains(QStringLiteral("read conn.secret")) && !s.rememberSecret());
    }
}

TEST_F(AppControllerTest, ARememberedConnectionSelectsTheOnlyEnabledPointOfSale) {
    offerOnePointOfSale();
    app.rememberConnection();
    QObject watcher;
    std::vector<AppPhase> phaseChanges;
    // Set up before init(), so that the very first change, from starting to connect, is seen too.
    // The two lists could not be equal otherwise.
    watchPart(
        controller(), &watcher, [](const AppState& s) { return s.phase(); },
        [&](AppPhase phase) { phaseChanges.push_back(phase); });
    runTask(controller().init());
    // Changes such as busy or online publish a state without moving the phase, so there must be
    // more states than phase changes.
    EXPECT_GT(app.states.size(), phaseChanges.size()) << "every state is published, the phase watch sees changes";
    EXPECT_EQ(phaseChanges, app.phases());

    EXPECT_EQ(app.phases(), (std::vector<AppPhase>{AppPhase::connect, AppPhase::selectConfig, AppPhase::pos}));
    EXPECT_TRUE(state().online());
    EXPECT_FALSE(state().busy());
    EXPECT_TRUE(state().canSell());
    EXPECT_EQ(state().loginNumber(), 4);
    EXPECT_EQ(state().configs().size(), 2u);
    EXPECT_EQ(state().serverInfo()->at("server_version"), "18.0");
    // The whole list is compared, so an additional request would fail here as much as a missing
    // one. get_server_info has an answer ready but does not appear: the server version checked
    // above did not come from it.
    EXPECT_EQ(app.module->methods(),
              (std::vector<std::string>{"connect", "list_configs", "get_session_state", "session_login"}));
    EXPECT_EQ(infoLines(QStringLiteral("Connected to localhost db=corvel uid=2")), 1);

    EXPECT_EQ(secret("conn.config_id"), QStringLiteral("1"));
    EXPECT_EQ(secret("conn.remember_secret"), QStringLiteral("1"));
    EXPECT_EQ(secret("conn.secret"), QStringLiteral("admin"));
    // The 4 that session_login returned is kept on disk under the session's id 7, besides being in
    // the state.
    EXPECT_EQ(app.folder.value(QStringLiteral("login_number.7")), QStringLiteral("4"));
    const std::optional<QString> offlineHash = app.folder.value(QStringLiteral("offline.auth"));
    ASSERT_TRUE(offlineHash);
    // Database, login and secret are joined by line breaks before hashing. Login and secret are
    // both admin here, hence the repeated word. The offline login later checks what the user types
    // against this entry.
    EXPECT_TRUE(PinCache::verify(QStringLiteral("corvel\nadmin\nadmin"), *offlineHash));
}

TEST_F(AppControllerTest, BindingsNarrowTheConfigurations) {
    // Odoo sends false, not an empty text, for a name that is not set. Such a configuration must
    // neither upset the comparison of names nor match a binding that spells "false".
    const std::vector<Json> configs = {configJson(12, "Caisse A"), configJson(13, "Caisse B"),
                                       Json{{"id", 14}, {"name", false}}};
    struct Case {
        const char* binding;
        std::vector<int64_t> kept;
    };
    // An empty binding keeps all three. Otherwise the text has to equal an id or a complete name,
    // in upper or lower case: "caisse b" finds 13, but "Caisse" alone finds nothing although two
    // names begin with it.
    for (const Case& c : {Case{"", {12, 13, 14}}, Case{"12", {12}}, Case{"caisse b", {13}}, Case{"CAISSE A", {12}},
                          Case{"99", {}}, Case{"Caisse", {}}, Case{"false", {}}}) {
        SCOPED_TRACE(c.binding);
        std::vector<int64_t> kept;
        for (const Json& config : AppController::_boundConfigs(configs, QString::fromLatin1(c.binding))) {
            kept.push_back(config.at("id").get<int64_t>());
        }
        EXPECT_EQ(kept, c.kept);
    }
}

TEST_F(AppControllerTest, ThePointOfSaleToSelect) {
    struct Case {
        const char* name;
        std::vector<Json> configs;
        const char* binding;
        std::optional<int64_t> saved;
        std::optional<int64_t> selected;  // none: stays on the choice
        size_t offered;
    };
    // A binding narrows the list first, then a saved choice counts if it is enabled, then a sole
    // enabled entry is taken. With 2 saved but disabled, 1 is the only one left and is opened,
    // while both are still offered. With binding "12" the saved 13 is no longer in the list, so 12
    // is opened and one is offered. Two enabled and none saved leaves the choice to the user.
    const std::vector<Case> cases = {
        {"two enabled, none saved", {configJson(1, "Caisse 1"), configJson(2, "Caisse 2")}, "", {}, {}, 2},
        {"two enabled, one saved", {configJson(1, "Caisse 1"), configJson(2, "Caisse 2")}, "", 2, 2, 2},
        {"saved one disabled", {configJson(1, "Caisse 1"), configJson(2, "Caisse 2", false)}, "", 2, 1, 2},
        {"bound by id over the saved one", {configJson(12, "Caisse A"), configJson(13, "Caisse B")}, "12", 13, 12, 1},
        {"bound by name", {configJson(12, "Caisse A"), configJson(13, " Caisse B ")}, "  caisse b ", {}, 13, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp fresh;
        for (const Json& config : c.configs) {
            // Each configuration is cached under its own id, so that there is data for whichever
            // one the controller opens.
            PosFixture fixture;
            fixture.configId = config.at("id").get<int64_t>();
            fresh.cachePointOfSale(fixture);
        }
        fresh.module->answer("list_configs", Json(c.configs));
        fresh.module->answer("get_session_state", sessionState());
        fresh.module->answer("session_login", 1);
        // The binding has to be stored before connect(), which applies it to the list the server
        // returns.
        runTask(fresh.controller().setPosBinding(QString::fromLatin1(c.binding)));
        runTask(fresh.controller().connect(TestApp::url, TestApp::db, TestApp::user, TestApp::secret,
                                           QStringLiteral("password"), false, c.saved));
        EXPECT_EQ(fresh.controller().state().configs().size(), c.offered);
        EXPECT_EQ(fresh.controller().configId(), c.selected);
        EXPECT_EQ(fresh.controller().state().phase(), c.selected ? AppPhase::pos : AppPhase::selectConfig);
        EXPECT_FALSE(fresh.secrets.value(QStringLiteral("conn.secret"))) << "not remembered";
    }
}

TEST_F(AppControllerTest, BusyIsClearedOnEveryFailurePathOfConnect) {
    struct Case {
        const char* name;
        std::function<void(TestApp&)> arrange;
        QString address;
        QString expected;
    };
    const QString url = QString::fromLatin1(TestApp::url);
    // The rows break connect() at different points, from the check of the address to the opening
    // of the point of sale. The last column holds the code of an AppException or, for other
    // exceptions, their text.
    const std::vector<Case> cases = {
        {"address without https", [](TestApp&) {}, QStringLiteral("http://localhost"), QStringLiteral("INVALID_URL")},
        {"address outside the domain", [](TestApp&) {}, QStringLiteral("https://odoo.example.com"),
         QStringLiteral("INVALID_URL")},
        {"credentials refused", [](TestApp& a) { a.module->fail("connect", refused(ErrorCode::badCredentials)); }, url,
         QStringLiteral("BAD_CREDENTIALS")},
        {"server unreachable", [](TestApp& a) { a.module->fail("connect", unreachable()); }, url,
         QStringLiteral("NETWORK")},
        {"secret store cannot save", [](TestApp& a) { a.secrets.failSaves = true; }, url,
         QStringLiteral("secret store: disk full")},
        {"configurations refused", [](TestApp& a) { a.module->fail("list_configs", refused(ErrorCode::serverError)); },
         url, QStringLiteral("SERVER_ERROR")},
        {"binding matches nothing",
         [](TestApp& a) {
             a.module->answer("list_configs", Json::array({configJson(1, "Caisse 1")}));
             // Caisse 9 is not the name of the one configuration offered, so the bound list is
             // empty. That has to be an error; opening Caisse 1 instead would sell on the wrong
             // point of sale.
             a.secrets.set(QStringLiteral("conn.pos_binding"), QStringLiteral("Caisse 9"));
         },
         url, QStringLiteral("POS_NOT_FOUND")},
        {"point of sale step fails",
         [](TestApp& a) {
             a.cachePointOfSale();
             a.module->answer("list_configs", Json::array({configJson(1, "Caisse 1")}));
             // A plain runtime_error rather than an AppException: busy must be cleared for
             // failures the controller has no code for, and their text must arrive unchanged.
             a.module->failWith("get_session_state", std::make_exception_ptr(std::runtime_error("disk gone")));
         },
         url, QStringLiteral("disk gone")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp fresh;
        c.arrange(fresh);
        // The failure is checked in two places: thrown to the caller here, and kept in the state
        // below for the screen to show.
        const std::optional<QString> code = failureCode(fresh.controller().connect(
            c.address, TestApp::db, TestApp::user, TestApp::secret, QStringLiteral("password"), true));
        EXPECT_EQ(code, c.expected);
        const AppState& s = fresh.controller().state();
        EXPECT_FALSE(s.busy());
        EXPECT_EQ(codeOf(s.error()), c.expected);
        // Without this, a controller that never set busy would pass the check above. At least one
        // of the published states must have had it on.
        EXPECT_TRUE(
            std::any_of(fresh.states.begin(), fresh.states.end(), [](const AppState& st) { return st.busy(); }));
    }
    // The refusal's key travels as the message.
    TestApp fresh;
    try {
        runTask(fresh.controller().connect(QStringLiteral("https://odoo.example.com"), TestApp::db, TestApp::user,
                                           TestApp::secret, QStringLiteral("api_key"), false));
    } catch (const AppException& e) {
        EXPECT_EQ(e.details(), QStringLiteral("error.url_domain"));
    }
}

// A workstation that once connected as admin/s3cret to point of sale 1 (employee login on), then started again.
void preparePastConnection(TestApp& app) {
    PosFixture fixture;
    // With employee login on, an offline start ends at the cashier screen. Where it is off, as in
    // AutomaticConnectionFailures, the same start goes straight to pos.
    fixture.employeeLogin = true;
    app.cachePointOfSale(fixture);
    app.secrets.set(QStringLiteral("conn.config_id"), QStringLiteral("1"));
    app.secrets.set(QStringLiteral("conn.login"), QStringLiteral("admin"));
    // Only the hash is stored, neither the address nor the secret. init() therefore stays on the
    // connection screen, and login() has to compare what is typed with this hash when the server
    // is away.
    app.folder.setValue(QStringLiteral("offline.auth"),
                        PinCache::hash(AppController::_offlineAuthMaterial("corvel", "admin", "s3cret")));
    runTask(app.controller().init());
}

// Gives app the past connection before the test body runs. The table test prepares a fresh TestApp
// for each row by calling the same function itself.
class LoginFallback : public AppControllerTest {
protected:
    void SetUp() override { preparePastConnection(app); }
};

TEST_F(LoginFallback, OnlyAnUnreachableServerFallsBackToTheOfflineLogin) {
    struct Case {
        const char* name;
        // An exception_ptr keeps the real type, so AppException, DbError and FormatError fit in
        // one column and reach the controller as they would in use.
        std::exception_ptr failure;
        const char* database;
        const char* login;
        const char* secret;
        std::function<void(TestApp&)> arrange;
        const char* expected;  // the code raised; empty: logged in offline
    };
    const auto nothing = [](TestApp&) {};
    // Two questions are asked in turn. First, does the failure mean that no Odoo server was
    // reached? Network, time-out and notOdoo do; a refusal or a local error is raised as it is.
    // Then the typed values are checked against the stored hash: blanks around database and login
    // are dropped and the login ignores case, so " ADMIN " passes, while "Corvel" and "S3cret"
    // fail. A hash that cannot be read has its own code, so that it is not mistaken for a wrong
    // password.
    const std::vector<Case> cases = {
        {"refused credentials", std::make_exception_ptr(refused(ErrorCode::badCredentials)), "corvel", "admin",
         "s3cret", nothing, "BAD_CREDENTIALS"},
        {"not a point-of-sale user", std::make_exception_ptr(AppException::module(QStringLiteral("FORBIDDEN"))),
         "corvel", "admin", "s3cret", nothing, "CORVEL:FORBIDDEN"},
        {"network down", std::make_exception_ptr(unreachable()), "corvel", "admin", "s3cret", nothing, ""},
        {"time-out", std::make_exception_ptr(unreachable(ErrorCode::timeout)), "corvel", "admin", "s3cret", nothing,
         ""},
        {"not an Odoo answer", std::make_exception_ptr(refused(ErrorCode::notOdoo)), "corvel", "admin", "s3cret",
         nothing, ""},
        {"a local database error", std::make_exception_ptr(DbError("database disk image is malformed", 11)), "corvel",
         "admin", "s3cret", nothing, "database disk image is malformed"},
        {"a stored value that cannot be read", std::make_exception_ptr(FormatError("products.data is not text")),
         "corvel", "admin", "s3cret", nothing, "products.data is not text"},
        {"login in another case with blanks", std::make_exception_ptr(unreachable()), " corvel ", " ADMIN ", "s3cret",
         nothing, ""},
        {"another database", std::make_exception_ptr(unreachable()), "Corvel", "admin", "s3cret", nothing,
         "OFFLINE_BAD_CREDENTIALS"},
        {"another secret", std::make_exception_ptr(unreachable()), "corvel", "admin", "S3cret", nothing,
         "OFFLINE_BAD_CREDENTIALS"},
        {"no stored hash", std::make_exception_ptr(unreachable()), "corvel", "admin", "s3cret",
         [](TestApp& a) {
             // Waits for the deletion to finish; otherwise the login could still find the hash and
             // succeed.
             a.folder.store().database().execute("DELETE FROM kv WHERE key = 'offline.auth'").waitForFinished();
         },
         "OFFLINE_BAD_CREDENTIALS"},
        {"damaged stored hash", std::make_exception_ptr(unreachable()), "corvel", "admin", "s3cret",
         [](TestApp& a) { a.folder.setValue(QStringLiteral("offline.auth"), QStringLiteral("%%%$%%%")); },
         "OFFLINE_CHECK_UNREADABLE"},
        {"stored check that is no hash", std::make_exception_ptr(unreachable()), "corvel", "admin", "s3cret",
         [](TestApp& a) { a.folder.setValue(QStringLiteral("offline.auth"), QStringLiteral("garbage")); },
         "OFFLINE_CHECK_UNREADABLE"},
        {"no saved point of sale", std::make_exception_ptr(unreachable()), "corvel", "admin", "s3cret",
         [](TestApp& a) { runTask(a.secrets.remove(QStringLiteral("conn.config_id"))); }, "NETWORK"},
        {"bound to another point of sale", std::make_exception_ptr(unreachable()), "corvel", "admin", "s3cret",
         [](TestApp& a) { a.secrets.set(QStringLiteral("conn.pos_binding"), QStringLiteral("Caisse 2")); },
         "POS_NOT_FOUND"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp fresh;
        preparePastConnection(fresh);
        c.arrange(fresh);
        fresh.module->failWith("connect", c.failure);

        const std::optional<QString> code = failureCode(
            fresh.controller().login(TestApp::url, QString::fromUtf8(c.database), QString::fromUtf8(c.login),
                                     QString::fromUtf8(c.secret), QStringLiteral("password"), true));
        const AppState& s = fresh.controller().state();
        EXPECT_FALSE(s.busy());
        // Looks at the first character: an empty text ends the string at once and means that the
        // offline login is expected to succeed.
        if (*c.expected) {
            EXPECT_EQ(code, QString::fromLatin1(c.expected));
            EXPECT_EQ(s.phase(), AppPhase::connect);
            // Remembering was asked for, but a secret that was not accepted must not be saved.
            EXPECT_FALSE(fresh.secrets.value(QStringLiteral("conn.secret")));
            continue;
        }
        EXPECT_EQ(code, std::nullopt);
        EXPECT_EQ(s.phase(), AppPhase::cashier);
        EXPECT_FALSE(s.online());
        EXPECT_FALSE(s.error().has_value());
        EXPECT_EQ(s.notice(), QStringLiteral("notice.offline_start"));
        // The database loses its blanks but keeps its case, in contrast to the login, because its
        // case counts in the hash.
        EXPECT_EQ(s.database(), QString::fromUtf8(c.database).trimmed());
        // The login the server took at the last connection, whatever its case here: the reconnection uses it.
        EXPECT_EQ(s.login(), QStringLiteral("admin"));
        EXPECT_EQ(fresh.controller().configId(), 1);
        EXPECT_EQ(fresh.secrets.value(QStringLiteral("conn.remember_secret")), QStringLiteral("1"));
        // An offline login saves the secret as an online one does, so that the heartbeat can sign
        // in once the server is back.
        EXPECT_EQ(fresh.secrets.value(QStringLiteral("conn.secret")), QString::fromUtf8(c.secret));
        EXPECT_TRUE(fresh.logger.contains(LogLevel::info, QStringLiteral("Server unreachable at login (")));
        EXPECT_TRUE(fresh.logger.contains(LogLevel::info, QStringLiteral("Offline login")));
    }
}

TEST_F(LoginFallback, TheLogNamesWhatFailed) {
    // A local error is logged with its own text, and told as itself: no offline login.
    app.module->failWith("connect", std::make_exception_ptr(DbError("database disk image is malformed", 11)));
    EXPECT_EQ(failureCode(controller().login(TestApp::url, "corvel", "admin", "s3cret", "password", false)),
              QStringLiteral("database disk image is malformed"));
    EXPECT_EQ(controller().state().phase(), AppPhase::connect);
    EXPECT_TRUE(app.logger.contains(LogLevel::error, QStringLiteral("Login failed on a local error (DbError)")));
    EXPECT_TRUE(app.logger.contains(LogLevel::error, QStringLiteral("database disk image is malformed")));
    ASSERT_TRUE(controller().state().error().has_value());
    // The user is shown a general sentence, while the database's own words stay in the log checked
    // above.
    EXPECT_EQ(S(QStringLiteral("en")).error(*controller().state().error()),
              QStringLiteral("The data saved on this workstation could not be read. The details are in the log."));
    // Drops the scripted database error; the second login would otherwise meet it again instead of
    // the time-out.
    app.module->clear("connect");
    app.module->fail("connect", unreachable(ErrorCode::timeout));
    runTask(controller().login(TestApp::url, "corvel", "admin", "s3cret", "password", false));
    // The log still holds the lines of the first login. A single match therefore also shows that
    // the database error was not reported as an unreachable server.
    const QStringList lines = app.logger.texts(LogLevel::info).filter(QStringLiteral("Server unreachable at login"));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Server unreachable at login (TIMEOUT): offline login")}));
    EXPECT_FALSE(app.secrets.value(QStringLiteral("conn.secret"))) << "not remembered";
}

TEST_F(AppControllerTest, WorkOffline) {
    struct Case {
        const char* name;
        bool savedConfig;
        bool cached;
        bool remembered;
        bool offlineSales;
        const char* error;
        const char* notice;
    };
    // A saved point of sale, its cached data and a remembered secret are all needed to go on.
    // Offline sales being refused does not stop the start: the cashier screen still opens and only
    // the notice differs.
    for (const Case& c :
         {Case{"no saved point of sale", false, true, true, true, "OFFLINE_NO_CACHE", nullptr},
          Case{"no remembered secret", true, true, false, true, "OFFLINE_PASSWORD_REQUIRED", nullptr},
          Case{"nothing cached", true, false, true, true, "OFFLINE_NO_CACHE", nullptr},
          Case{"offline sales allowed", true, true, true, true, nullptr, "notice.offline_start"},
          Case{"offline sales refused", true, true, true, false, nullptr, "notice.offline_start_no_sales"}}) {
        SCOPED_TRACE(c.name);
        TestApp fresh;
        PosFixture fixture;
        fixture.employeeLogin = true;
        fixture.offlineSales = c.offlineSales;
        if (c.cached) {
            fresh.cachePointOfSale(fixture);
        }
        fresh.rememberConnection(TestApp::url, TestApp::db, TestApp::user, TestApp::secret,
                                 c.savedConfig ? std::optional<int64_t>(1) : std::nullopt);
        if (!c.remembered) {
            // Has to follow rememberConnection(), which turns remembering on.
            fresh.secrets.set(QStringLiteral("conn.remember_secret"), QStringLiteral("0"));
        }
        fresh.secrets.set(QStringLiteral("conn.url"), QString());  // stays on the connection screen
        runTask(fresh.controller().init());
        runTask(fresh.controller().workOffline());
        const AppState& s = fresh.controller().state();
        EXPECT_EQ(codeOf(s.error()), c.error ? QString::fromLatin1(c.error) : QString());
        EXPECT_EQ(s.phase(), c.error ? AppPhase::connect : AppPhase::cashier);
        EXPECT_EQ(s.notice(), c.notice ? std::optional<QString>(QString::fromLatin1(c.notice)) : std::nullopt);
        // Depends on the saved point of sale and the cache alone. The row without a remembered
        // secret has its data, and fails only because the password must be typed.
        EXPECT_EQ(runTask(fresh.controller().hasOfflineData()), c.savedConfig && c.cached);
        EXPECT_TRUE(fresh.module->calls().empty());
    }
}

TEST_F(AppControllerTest, HeartbeatTellsEachChangeOfReachabilityOnce) {
    PosFixture fixture;
    fixture.employeeLogin = true;
    app.cachePointOfSale(fixture);
    app.rememberConnection(TestApp::url, TestApp::db, TestApp::user, TestApp::secret, 1);
    // Scripted answers are used in order: init() gets the failure and the first beat gets the
    // success.
    app.module->fail("connect", unreachable()).answer("connect", Json{{"api_version", "1.0.1"}});
    runTask(controller().init());
    // Unreachable at start with a cache: offline with the saved secret, no module client yet.
    EXPECT_EQ(state().phase(), AppPhase::cashier);
    EXPECT_FALSE(state().online());
    EXPECT_EQ(controller().moduleClient(), nullptr);
    EXPECT_TRUE(controller().hasCredentials());

    // Without a module client there is nothing to ask, so this beat goes through connect. The next
    // one finds a client and asks get_server_info instead, which gives the counts below: two
    // connects, one from init(), and one get_server_info.
    runTask(controller().beat());  // signs in again
    EXPECT_TRUE(state().online());
    EXPECT_NE(controller().moduleClient(), nullptr);
    EXPECT_EQ(state().serverInfo()->at("api_version"), "1.0.1");
    app.module->answer("get_server_info", Json::object());
    runTask(controller().beat());
    EXPECT_EQ(app.module->count("connect"), 2);
    EXPECT_EQ(app.module->count("get_server_info"), 1);

    app.module->clear("get_server_info");
    app.module->fail("get_server_info", unreachable(ErrorCode::timeout));
    runTask(controller().beat());
    // The one scripted time-out serves both beats. The second finds the state already offline and
    // must add neither a change nor a log line.
    runTask(controller().beat());
    EXPECT_FALSE(state().online());
    EXPECT_NE(controller().moduleClient(), nullptr) << "kept while the server is away";

    app.module->clear("get_server_info");
    app.module->answer("get_server_info", Json::object());
    runTask(controller().beat());
    runTask(controller().beat());
    EXPECT_TRUE(state().online());
    // The sign-in gives the first true, the first time-out the false, and the first good beat
    // after it the last true. The offline start is no change, since the state was not online
    // before. That is also why the log has two lines for reachable and one for unreachable.
    EXPECT_EQ(app.onlineChanges(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(infoLines(QStringLiteral("Server reachable again")), 2);
    EXPECT_EQ(infoLines(QStringLiteral("Server unreachable: offline mode")), 1);

    // A refusal other than the credentials changes nothing.
    app.module->clear("get_server_info");
    app.module->fail("get_server_info", refused(ErrorCode::accessDenied));
    runTask(controller().beat());
    EXPECT_TRUE(state().online());
    EXPECT_FALSE(state().error().has_value());
}

TEST_F(AppControllerTest, RefusedCredentialsStopTheHeartbeatSigningIn) {
    offerOnePointOfSale();
    app.rememberConnection();
    runTask(controller().init());
    app.module->clear("get_server_info");
    app.module->fail("get_server_info", refused(ErrorCode::badCredentials));
    runTask(controller().beat());
    EXPECT_FALSE(state().online());
    EXPECT_EQ(codeOf(state().error()), QStringLiteral("BAD_CREDENTIALS"));
    EXPECT_TRUE(app.logger.contains(LogLevel::warning, QStringLiteral("Credentials refused by the server")));
    // Refused credentials turn online off too, but they must not be logged as a lost connection,
    // which would send the user looking for a network problem.
    EXPECT_EQ(infoLines(QStringLiteral("Server unreachable: offline mode")), 0);

    // Forgets the requests made so far, so that an empty list below means that the two beats asked
    // nothing.
    app.module->clearCalls();
    runTask(controller().beat());
    runTask(controller().beat());
    EXPECT_TRUE(app.module->calls().empty()) << "no new attempt with refused credentials";
    EXPECT_EQ(codeOf(state().error()), QStringLiteral("BAD_CREDENTIALS"));

    // A successful connection lets the heartbeat work again.
    app.module->clear("get_server_info");
    app.module->answer("get_server_info", Json::object());
    runTask(controller().connect(TestApp::url, TestApp::db, TestApp::user, QStringLiteral("new"),
                                 QStringLiteral("password"), true));
    runTask(controller().beat());
    // Counted since clearCalls(), so the one request is that of the beat just run.
    EXPECT_EQ(app.module->count("get_server_info"), 1);
}

TEST_F(AppControllerTest, AutomaticConnectionFailures) {
    struct Case {
        const char* name;
        std::exception_ptr failure;
        bool cached;
        AppPhase phase;
        const char* error;
        bool logged;
    };
    // Cached data opens the till only when the server cannot be reached. A refusal stays on the
    // connection screen even with a full cache. Only the failure that is neither a refusal nor a
    // lost connection is written to the log as an error.
    for (const Case& c :
         {Case{"refused", std::make_exception_ptr(refused(ErrorCode::badCredentials)), true, AppPhase::connect,
               "BAD_CREDENTIALS", false},
          Case{"unreachable without cache", std::make_exception_ptr(unreachable()), false, AppPhase::connect, "NETWORK",
               false},
          Case{"unreachable with cache", std::make_exception_ptr(unreachable()), true, AppPhase::pos, "", false},
          Case{"another error", std::make_exception_ptr(std::runtime_error("boom")), true, AppPhase::connect, "boom",
               true}}) {
        SCOPED_TRACE(c.name);
        TestApp fresh;
        if (c.cached) {
            fresh.cachePointOfSale();
            // No server can hand out a login number while offline, so one from an earlier
            // connection to session 7 is put in place.
            fresh.folder.setValue(QStringLiteral("login_number.7"), QStringLiteral("3"));
        }
        fresh.rememberConnection(TestApp::url, TestApp::db, TestApp::user, TestApp::secret, 1);
        fresh.module->failWith("connect", c.failure);
        runTask(fresh.controller().init());
        const AppState& s = fresh.controller().state();
        EXPECT_EQ(s.phase(), c.phase);
        EXPECT_EQ(codeOf(s.error()), QString::fromLatin1(c.error));
        EXPECT_FALSE(s.busy());
        EXPECT_EQ(fresh.logger.contains(LogLevel::error, QStringLiteral("Automatic connection failed")), c.logged);
    }
}

TEST_F(AppControllerTest, LogoutForgetsTheSecretAndTheNextStartStaysOffTheServer) {
    offerOnePointOfSale();
    app.rememberConnection();
    runTask(controller().init());
    ASSERT_EQ(state().phase(), AppPhase::pos);

    EXPECT_TRUE(controller().heartbeatActive());
    runTask(controller().logout());
    EXPECT_FALSE(controller().heartbeatActive());
    EXPECT_FALSE(secret("conn.secret"));
    EXPECT_EQ(secret("conn.remember_secret"), QStringLiteral("0"));
    // The address, database and login are kept, so that the connection form comes up filled in;
    // only the secret and the wish to use it are dropped.
    EXPECT_EQ(secret("conn.url"), QStringLiteral("https://localhost"));
    const AppState& s = state();
    EXPECT_EQ(s.phase(), AppPhase::connect);
    EXPECT_FALSE(s.online());
    EXPECT_FALSE(s.rememberSecret());
    EXPECT_EQ(s.serverUrl(), QStringLiteral("https://localhost"));
    EXPECT_EQ(s.database(), QStringLiteral("corvel"));
    EXPECT_EQ(s.authMethod(), QStringLiteral("password"));
    EXPECT_EQ(s.boot(), nullptr);
    EXPECT_TRUE(s.configs().empty());
    // True as soon as one of the six is still set, so a single leftover of the old session fails
    // the check.
    EXPECT_FALSE(s.session() || s.loginNumber() || s.serverInfo() || s.catalog() || s.notice() || s.error());
    EXPECT_EQ(controller().moduleClient(), nullptr);
    EXPECT_EQ(infoLines(QStringLiteral("Logged out")), 1);

    app.module->clearCalls();
    runTask(controller().beat());
    // What was saved survives the restart, as the login found below shows. With remembering at 0,
    // init() must still leave the server alone.
    app.restart();
    runTask(app.controller().init());
    EXPECT_TRUE(app.module->calls().empty());
    EXPECT_EQ(app.controller().state().phase(), AppPhase::connect);
    EXPECT_EQ(app.controller().state().login(), QStringLiteral("admin"));
}

TEST_F(AppControllerTest, ABeatThatOutlivesItsConnectionIsDropped) {
    offerOnePointOfSale();
    app.rememberConnection();
    runTask(controller().init());
    app.module->clear("get_server_info");
    // The 50 delays the failure, so that it arrives only after logout() has begun.
    app.module->fail("get_server_info", unreachable(), 50);
    // A QCoro task starts when it is called, so the beat has already sent its request before
    // logout() runs. The task is kept, as it has to be waited for later.
    auto beat = controller().beat();  // waits on the server
    runTask(controller().logout());
    // Lets the late failure arrive. Without this wait the checks below would run before the beat
    // had a chance to change anything.
    runTask(std::move(beat));
    EXPECT_FALSE(state().online());
    EXPECT_EQ(infoLines(QStringLiteral("Server unreachable: offline mode")), 0);
    EXPECT_EQ(state().phase(), AppPhase::connect);
}

TEST_F(AppControllerTest, InactivityLocksOnlyWhileSelling) {
    TestAppOptions options;
    options.settings = AppSettings().copyWith({.sessionTimeoutMinutes = 5});
    TestApp locking(options);
    locking.cachePointOfSale();
    locking.folder.setValue(QStringLiteral("login_number.7"), QStringLiteral("2"));
    locking.rememberConnection(TestApp::url, TestApp::db, TestApp::user, TestApp::secret, 1);
    locking.module->fail("connect", unreachable());
    AppController& c = locking.controller();
    // Ten minutes is twice the limit, so if the phase did not matter, the tick would lock here.
    locking.clock.advanceMs(10 * 60 * 1000);
    c.lockTick();
    c.lock();
    EXPECT_EQ(c.state().phase(), AppPhase::starting) << "nothing locks outside selling";
    runTask(c.init());
    ASSERT_EQ(c.state().phase(), AppPhase::pos);

    // Counts as activity now, so the ten minutes that passed before are left out of the idle time.
    c.touch();
    // 299 seconds, one short of the 5 minutes. The next step brings it to exactly 300, where the
    // lock must already close: the limit itself counts as reached.
    locking.clock.advanceMs((4 * 60 + 59) * 1000);
    c.lockTick();
    EXPECT_EQ(c.state().phase(), AppPhase::pos);
    locking.clock.advanceMs(1000);
    c.lockTick();
    EXPECT_EQ(c.state().phase(), AppPhase::locked);
    // Once locked, another tick or an explicit lock() must leave the phase as it is.
    c.lockTick();
    c.lock();
    EXPECT_EQ(c.state().phase(), AppPhase::locked);
    EXPECT_EQ(locking.phases().back(), AppPhase::locked);
}

TEST_F(AppControllerTest, PosBindingIsTrimmedAndRemovedWhenEmpty) {
    runTask(controller().setPosBinding(QStringLiteral("  Caisse 1 ")));
    EXPECT_EQ(secret("conn.pos_binding"), QStringLiteral("Caisse 1"));
    EXPECT_EQ(runTask(controller().posBinding()), QStringLiteral("Caisse 1"));
    // Trimming leaves nothing, so the entry is removed rather than saved as an empty text.
    // posBinding() then returns an empty text, which as a binding keeps the whole list.
    runTask(controller().setPosBinding(QStringLiteral("   ")));
    EXPECT_FALSE(secret("conn.pos_binding"));
    EXPECT_EQ(runTask(controller().posBinding()), QString());
}

}  // namespace
}  // namespace corvel::test

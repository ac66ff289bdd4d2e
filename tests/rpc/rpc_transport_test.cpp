/*
 * Runs the RPC client, and the module API built on it, against a fake Odoo server that can be told
 * to misbehave for a chosen method. A test sets a fault, makes a call through runTask or
 * failureOf, then compares the exception, the recorded log lines and the requests the server saw.
 * All tests share one server, whose faults and request log are cleared before each test, while the
 * log and the client belong to a single test. Together they fix which failures may be retried,
 * what gets logged, and that the client itself does not repeat a request.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include "data/rpc/corvel_rpc_api.h"
#include "data/rpc/odoo_credentials.h"
#include "rpc_test_support.h"

namespace corvel {
namespace {

using namespace std::chrono_literals;
using test::failureOf;
using test::FakeJson;
using test::FakeOdoo;
using test::runTask;

// The server is static because the suite-wide functions that start and destroy it are static.
// GoogleTest builds a new fixture object for each test, so the log starts empty, and as a member
// it outlives the clients created inside a test body.
class RpcTransport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = std::make_unique<FakeOdoo>();
        server->start();
    }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override {
        // ARefusedConnectionIsANetworkError leaves the server stopped; without this restart the
        // tests after it would find nothing to connect to.
        if (!server->isRunning())
            server->start();
        server->clearFaults();
        // Tests count requests from the start of the log, so entries of an earlier test must be
        // gone.
        server->clearLog();
    }

    // Uses the fake server's known user id, so a test can call module methods without signing in
    // first. The address has to stay the one clientFor connects to.
    std::shared_ptr<CorvelRpcApi> moduleClient(std::shared_ptr<OdooRpcClient> client) {
        return std::make_shared<CorvelRpcApi>(
            std::move(client),
            OdooCredentials(QUrl("https://localhost"), FakeOdoo::db, FakeOdoo::login, FakeOdoo::password),
            FakeOdoo::uid);
    }

    static inline std::unique_ptr<FakeOdoo> server;
    test::RecordingLogger log;
};

struct Row {
    const char* what;
    FakeJson fault;  // on get_server_info
    const char* code;
    // nullptr means the details are not compared, whereas "" would demand empty details.
    const char* details;
    bool retryable;
    const char* logged;  // a part of the expected warning, or "" for none
};

// One client goes through all the rows, so each failure must also leave it able to make the next
// call. Only 502, 503 and the closed connection are retryable; 500 and 501 are not, although they
// share the code SERVER_ERROR with them.
TEST_F(RpcTransport, EveryAnswerOfTheServerMapsToItsRow) {
    // 20 KB nested 10,000 deep: copying or printing such a value would overflow the stack.
    const std::string deep =
        R"({"jsonrpc":"2.0","id":1,"result":)" + std::string(10'000, '[') + std::string(10'000, ']') + "}";
    // Once signed in, an answer that is no JSON-RPC answer is the server's bad answer to that call.
    const std::vector<Row> rows = {
        {"404", {{"kind", "status"}, {"status", 404}}, "BAD_ANSWER", "corvel.pos.api.get_server_info: HTTP 404", false, ""},
        {"401", {{"kind", "status"}, {"status", 401}}, "BAD_ANSWER", "corvel.pos.api.get_server_info: HTTP 401", false, ""},
        // Statuses Qt files under protocol or proxy errors are still answers of the server, never retried.
        {"400", {{"kind", "status"}, {"status", 400}}, "BAD_ANSWER", "corvel.pos.api.get_server_info: HTTP 400", false, ""},
        {"407", {{"kind", "status"}, {"status", 407}}, "BAD_ANSWER", "corvel.pos.api.get_server_info: HTTP 407", false, ""},
        {"418", {{"kind", "status"}, {"status", 418}}, "BAD_ANSWER", "corvel.pos.api.get_server_info: HTTP 418", false, ""},
        {"500", {{"kind", "status"}, {"status", 500}}, "SERVER_ERROR", "HTTP 500", false, " HTTP 500"},
        {"501", {{"kind", "status"}, {"status", 501}}, "SERVER_ERROR", "HTTP 501", false, " HTTP 501"},
        {"502", {{"kind", "status"}, {"status", 502}}, "SERVER_ERROR", "HTTP 502", true, " HTTP 502"},
        {"503", {{"kind", "status"}, {"status", 503}}, "SERVER_ERROR", "HTTP 503", true, " HTTP 503"},
        {"html page", {{"kind", "body"}, {"body", "html"}}, "BAD_ANSWER", "corvel.pos.api.get_server_info: invalid JSON", false, ""},
        {"invalid UTF-8", {{"kind", "body"}, {"body", "invalid_utf8"}}, "BAD_ANSWER", "corvel.pos.api.get_server_info: invalid JSON", false, ""},
        {"empty body", {{"kind", "body"}, {"body", "empty"}}, "BAD_ANSWER", "corvel.pos.api.get_server_info: invalid JSON", false, ""},
        {"JSON array", {{"kind", "body"}, {"body", "json_array"}}, "BAD_ANSWER", "corvel.pos.api.get_server_info: invalid JSON-RPC", false, ""},
        {"nested too deep", {{"kind", "body"}, {"body", deep}}, "BAD_ANSWER", "corvel.pos.api.get_server_info: invalid JSON", false, ""},
        {"session expired",
         {{"kind", "rpc_error"}, {"error", "session_expired"}},
         "SESSION_EXPIRED",
         "Session expired",
         false,
         " failed in "},
        {"access denied",
         {{"kind", "rpc_error"}, {"error", "access_denied"}},
         "BAD_CREDENTIALS",
         "Access Denied",
         false,
         " failed in "},
        {"database not found",
         {{"kind", "rpc_error"}, {"error", "database_not_found"}},
         "DATABASE_NOT_FOUND",
         "connection to server failed: FATAL:  database \"corvel\" does not exist",
         false,
         " failed in "},
        {"access error",
         {{"kind", "rpc_error"}, {"error", "access_error"}},
         "ACCESS_DENIED",
         "You are not allowed to access 'Point of Sale Orders' (pos.order) records.",
         false,
         " failed in "},
        {"module missing",
         {{"kind", "rpc_error"}, {"error", "module_missing"}},
         "MODULE_MISSING",
         "Object corvel.pos.api doesn't exist",
         false,
         " failed in "},
        {"module outdated",
         {{"kind", "rpc_error"}, {"error", "module_outdated"}},
         "MODULE_OUTDATED",
         "The method 'corvel.pos.api.get_server_info' does not exist",
         false,
         " failed in "},
        {"validation error",
         {{"kind", "rpc_error"}, {"error", "validation_error"}},
         "SERVER_ERROR",
         "The operation cannot be completed:\n- the amount is negative\n- the date is in the past",
         false,
         " failed in "},
        {"user error",
         {{"kind", "rpc_error"}, {"error", "user_error"}},
         "SERVER_ERROR",
         "You cannot do that now.\nTry again later.",
         false,
         " failed in "},
        {"other server error",
         {{"kind", "rpc_error"}, {"error", "server_error"}},
         "SERVER_ERROR",
         "'product_id'",
         false,
         " failed in "},
        {"module refusal",
         {{"kind", "refusal"}, {"code", "PAYMENT_MISMATCH"}, {"text", "Paid 10\nDue 12\nCheck"}},
         "CORVEL:PAYMENT_MISMATCH",
         "Paid 10\nDue 12\nCheck",
         false,
         " failed in "},
        {"connection closed", {{"kind", "close"}}, "NETWORK", nullptr, true, " network error: "},
    };
    auto api = moduleClient(test::clientFor(log));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakeJson fault = row.fault;
        // Ties the fault to the one method this test calls; the rows leave the method out.
        fault["method"] = "get_server_info";
        server->setFault(fault);
        log.lines.clear();
        const AppException error = failureOf(api->getServerInfo());
        EXPECT_EQ(error.code(), row.code);
        // The closed connection has no fixed text here; its wording is checked in the next test.
        if (row.details) {
            EXPECT_EQ(error.details(), QString::fromUtf8(row.details));
        }
        EXPECT_EQ(error.retryable(), row.retryable);
        if (*row.logged) {
            // Must stop on failure, since the checks below read the first line.
            ASSERT_EQ(log.lines.size(), 1) << log.all().toStdString();
            EXPECT_TRUE(log.lines[0].startsWith("warning RPC corvel.pos.api.get_server_info"));
            EXPECT_TRUE(log.lines[0].contains(row.logged)) << log.lines[0].toStdString();
            // For an error object the line ends with the mapped code, not the server's text: the
            // access denied row ends with " ms: BAD_CREDENTIALS".
            if (QString(row.logged) == " failed in ") {
                EXPECT_TRUE(log.lines[0].endsWith(" ms: " + error.code()));
            }
        } else {
            // Only warnings are ruled out, so lines of other levels may be present.
            EXPECT_TRUE(log.lines.filter("warning").isEmpty()) << log.all().toStdString();
        }
    }
    // The password travels in every call above, so each failure path had a chance to log it.
    EXPECT_FALSE(log.all().contains(FakeOdoo::password));
}

// A dropped connection must never make the client send the same operation again: the server may have done it.
TEST_F(RpcTransport, AConnectionClosedWithoutAnAnswerIsSentOnceAndFailsAsNetwork) {
    auto api = moduleClient(test::clientFor(log));
    // The cash movement needs the id of an open session, so the test stops here if the server
    // reports none.
    const Json state = runTask(api->getSessionState(1));
    ASSERT_TRUE(state["session"].is_object());
    const int64_t sessionId = state["session"]["id"].get<int64_t>();
    for (const char* kind : {"close", "close_after"}) {
        SCOPED_TRACE(kind);
        // Restarts the request count, so that both rounds expect 1 and then 2.
        server->clearLog();
        // With "nth" set to 1 the fault hits only the first request, which lets the second call of
        // the round succeed.
        server->setFault({{"method", "cash_in_out"}, {"kind", kind}, {"nth", 1}});
        log.lines.clear();
        const AppException error =
            failureOf(api->cashInOut(1, sessionId, "in", 20.0, "Float", std::nullopt, QString()));
        EXPECT_EQ(error.code(), "NETWORK");
        EXPECT_TRUE(error.retryable());
        EXPECT_EQ(error.details(), "Connection closed");
        ASSERT_EQ(log.lines.size(), 1) << log.all().toStdString();
        EXPECT_EQ(log.lines[0], "warning RPC corvel.pos.api.cash_in_out network error: Connection closed");
        // A resend could arrive after the failure was reported, so the loop runs for another 300
        // ms before counting.
        test::settle(300);
        EXPECT_EQ(server->requests("cash_in_out").size(), 1u);

        // The client stays usable; a retry is the caller's decision and reaches the server as a new request.
        runTask(api->cashInOut(1, sessionId, "in", 20.0, "Float", std::nullopt, QString()));
        EXPECT_EQ(server->requests("cash_in_out").size(), 2u);
    }
}

TEST_F(RpcTransport, ATimeOutStopsWaitingAndTheClientGoesOn) {
    auto client = test::clientFor(log);
    // The server holds its answer far longer than the test runs: only the client's own time-out ends the call.
    server->setFault({{"method", "get_server_info"}, {"kind", "delay"}, {"delay_ms", 600'000}, {"nth", 1}});
    // The last argument is the time-out of this one call, 300 ms against an answer held back for
    // ten minutes. The {} before it stands for no keyword arguments.
    const AppException error =
        failureOf(client->executeKw(FakeOdoo::db, FakeOdoo::uid, FakeOdoo::password, "corvel.pos.api",
                                    "get_server_info", Json::array(), {}, 300ms));
    // Unlike a connection that times out, a late answer has its own code and a log line with the
    // time waited.
    EXPECT_EQ(error.code(), "TIMEOUT");
    EXPECT_EQ(error.details(), "");
    EXPECT_TRUE(error.retryable());
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].startsWith("warning RPC corvel.pos.api.get_server_info timeout after "));
    EXPECT_TRUE(log.lines[0].endsWith(" ms"));

    // The next call gets its own answer.
    const Json info = runTask(client->executeKw(FakeOdoo::db, FakeOdoo::uid, FakeOdoo::password, "corvel.pos.api",
                                                "get_server_info", Json::array()));
    EXPECT_TRUE(info.contains("api_version"));
}

// Each call has its own limit, and the cases lie on both sides of it. For get_server_info the
// limit is 8388608 bytes, which is 8 MiB: 7 MiB is read and 9 MiB is refused. For load_products it
// is 33554432 bytes, or 32 MiB: 20 MiB is read and 40 MiB is refused.
TEST_F(RpcTransport, AnAnswerPastItsCallsSizeFailsAsABadAnswerWithoutBeingReadToItsEnd) {
    struct Case {
        const char* what;
        FakeJson fault;
        bool read;  // the call gets its answer
    };
    constexpr int MiB = 1 << 20;
    const std::vector<Case> cases = {
        // A flood never ends: only a client that counts while it reads gives up before its time-out.
        {"server info, endless", {{"method", "get_server_info"}, {"kind", "flood"}, {"size", 9 * MiB}}, false},
        {"server info, whole", {{"method", "get_server_info"}, {"kind", "pad"}, {"size", 9 * MiB}}, false},
        {"server info under the default", {{"method", "get_server_info"}, {"kind", "pad"}, {"size", 7 * MiB}}, true},
        // A page of products may be longer than any small answer, up to its own limit.
        {"product page", {{"method", "load_products"}, {"kind", "pad"}, {"size", 20 * MiB}}, true},
        {"product page, endless", {{"method", "load_products"}, {"kind", "flood"}, {"size", 40 * MiB}}, false},
    };
    auto api = moduleClient(test::clientFor(log));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->setFault(c.fault);
        log.lines.clear();
        // The method named in the fault also decides which API call is made, so a case for another
        // method needs its own branch here.
        if (c.fault["method"] == "get_server_info") {
            if (c.read) {
                // The "padding" member shows that the enlarged answer was read and parsed to its
                // end. The continue then skips the warning check below, which holds for refused
                // answers only.
                EXPECT_TRUE(runTask(api->getServerInfo()).contains("padding"));
                continue;
            }
            const AppException error = failureOf(api->getServerInfo());
            EXPECT_EQ(error.code(), "BAD_ANSWER");
            EXPECT_EQ(error.details(), "corvel.pos.api.get_server_info: answer larger than 8388608 bytes");
            EXPECT_FALSE(error.retryable());
        } else {
            if (c.read) {
                EXPECT_TRUE(runTask(api->loadProducts(1, 0, std::nullopt)).contains("padding"));
                continue;
            }
            const AppException error = failureOf(api->loadProducts(1, 0, std::nullopt));
            EXPECT_EQ(error.code(), "BAD_ANSWER");
            EXPECT_EQ(error.details(), "corvel.pos.api.load_products: answer larger than 33554432 bytes");
        }
        // A refused size is logged as a warning, whereas the other BAD_ANSWER results in the table
        // above log none.
        ASSERT_EQ(log.lines.filter("warning").size(), 1) << log.all().toStdString();
        EXPECT_TRUE(log.lines.filter("warning")[0].contains(" refused: answer larger than "))
            << log.all().toStdString();
    }
    // The client goes on with the next call.
    server->clearFaults();
    EXPECT_TRUE(runTask(api->getServerInfo()).contains("api_version"));
}

TEST_F(RpcTransport, ARefusedConnectionIsANetworkError) {
    // Nothing is listening from here on; SetUp starts the server again for the next test.
    server->stop();
    auto client = test::clientFor(log);
    const AppException error = failureOf(client->version());
    EXPECT_EQ(error.code(), "NETWORK");
    EXPECT_TRUE(error.retryable());
    // Only the presence of a text is checked, because its wording comes from the network layer.
    EXPECT_FALSE(error.details().isEmpty());
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].startsWith("warning RPC common.version network error: "));
}

TEST_F(RpcTransport, AnUnknownCertificateIsRefusedBeforeAnyRequest) {
    auto client = test::clientFor(log, /*trustTestCa=*/false);
    // The call carries a password on purpose: the empty request log at the end shows that it did
    // not reach the server as a request.
    const AppException error = failureOf(client->authenticate(FakeOdoo::db, FakeOdoo::login, FakeOdoo::password));
    EXPECT_EQ(error.code(), "CERTIFICATE");
    EXPECT_FALSE(error.retryable());
    EXPECT_FALSE(error.details().isEmpty());
    ASSERT_EQ(log.lines.size(), 1);
    // A certificate failure is logged as an error, not a warning, so RecordingLogger puts the
    // details after " | ".
    EXPECT_TRUE(log.lines[0].startsWith("error RPC common.authenticate TLS failure | "));
    EXPECT_TRUE(server->requestLog().empty());
}

TEST_F(RpcTransport, RequestsCarryGrowingIdsAndAnAbsentResultIsNull) {
    auto client = test::clientFor(log);
    runTask(client->version());
    // The canned body has id 2 because this will be the client's second request; ids start at 1
    // for each client.
    server->setFault({{"method", "common.version"}, {"kind", "body"}, {"body", R"({"jsonrpc":"2.0","id":2})"}});
    // Uses call() because it hands back the raw result. version() insists on an object, as the
    // array case in the next test shows.
    const Json answer = runTask(client->call("common", "version", Json::array()));
    EXPECT_TRUE(answer.is_null());
    const FakeJson calls = server->requests("common.version");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0]["id"], 1);
    EXPECT_EQ(calls[1]["id"], 2);
    // The "ok" line shows that a missing result counts as a success with a null value, not as a
    // bad answer.
    EXPECT_TRUE(log.lines.last().startsWith("debug RPC common.version ok in "));
}

// Each standard service gives some failures a meaning of its own, so the same server answer can
// end in a different code than it does for a module method.
TEST_F(RpcTransport, StandardServicesAndTheirOwnRefusals) {
    auto client = test::clientFor(log);
    const Json version = runTask(client->version());
    EXPECT_EQ(version.value("server_serie", ""), "18.0");
    EXPECT_EQ(runTask(client->authenticate(FakeOdoo::db, FakeOdoo::login, FakeOdoo::password)), FakeOdoo::uid);
    EXPECT_TRUE(runTask(client->listDatabases()).contains(FakeOdoo::db));

    const AppException badPassword = failureOf(client->authenticate(FakeOdoo::db, FakeOdoo::login, "wrong"));
    EXPECT_EQ(badPassword.code(), "BAD_CREDENTIALS");
    EXPECT_EQ(badPassword.details(), "");
    EXPECT_FALSE(badPassword.retryable());

    // Only false refuses the login: a garbled answer is asked again, never taken as the password refused.
    for (const FakeJson& garbled : {FakeJson::object(), FakeJson::array(), FakeJson(0), FakeJson("2"),
                                    FakeJson{{"id", 7}, {"name", "Order"}}, FakeJson(nullptr)}) {
        server->setFault({{"method", "common.authenticate"}, {"kind", "result"}, {"result", garbled}});
        const AppException unread = failureOf(client->authenticate(FakeOdoo::db, FakeOdoo::login, FakeOdoo::password));
        EXPECT_EQ(unread.code(), "BAD_ANSWER") << garbled.dump();
        // This BAD_ANSWER may be retried, while the one for an unreadable module answer in the
        // table above may not.
        EXPECT_TRUE(unread.retryable()) << garbled.dump();
    }
    server->clearFaults();

    // An array is valid JSON-RPC but no version description, so the peer is judged not to be Odoo.
    server->setFault({{"method", "common.version"}, {"kind", "result"}, {"result", FakeJson::array({"18.0"})}});
    const AppException notObject = failureOf(client->version());
    EXPECT_EQ(notObject.code(), "NOT_ODOO");
    EXPECT_EQ(notObject.details(), "");

    // The same error gives BAD_CREDENTIALS for a module method. Listing databases sends no login,
    // so here it means that the list is switched off.
    server->setFault({{"method", "db.list"}, {"kind", "rpc_error"}, {"error", "access_denied"}});
    const AppException disabled = failureOf(client->listDatabases());
    EXPECT_EQ(disabled.code(), "DB_LIST_DISABLED");
    EXPECT_EQ(disabled.details(), "Access Denied");
    EXPECT_FALSE(disabled.retryable());

    // Only the access refusal is read as a disabled list; a 503 keeps its usual code and stays
    // retryable.
    server->setFault({{"method", "db.list"}, {"kind", "status"}, {"status", 503}});
    const AppException unavailable = failureOf(client->listDatabases());
    EXPECT_EQ(unavailable.code(), "SERVER_ERROR");
    EXPECT_TRUE(unavailable.retryable());

    // The password never reaches the log.
    EXPECT_FALSE(log.all().contains(FakeOdoo::password));
}

TEST_F(RpcTransport, CloseEndsTheCallsInFlightAndRefusesLaterOnes) {
    auto client = test::clientFor(log);
    // The answer is held for 1000 ms and close() comes after 100 ms, so the call is still waiting
    // when the client closes.
    server->setFault({{"method", "common.version"}, {"kind", "delay"}, {"delay_ms", 1000}});
    auto pending = client->version();
    // The timer fires while failureOf runs the event loop. Capturing client by reference works
    // because the test waits there until the pending call has ended.
    QTimer::singleShot(100, [&client] { client->close(); });
    const AppException inFlight = failureOf(std::move(pending));
    EXPECT_EQ(inFlight.code(), "NETWORK");
    EXPECT_TRUE(inFlight.retryable());
    const AppException later = failureOf(client->version());
    EXPECT_EQ(later.code(), "NETWORK");
    // The fixed text marks a call refused because the client was already closed.
    EXPECT_EQ(later.details(), "client closed");
}

}  // namespace
}  // namespace corvel

/*
 * Starts a fake_odoo process for each test, sets faults through the fixture's control requests,
 * and checks what a client then receives and what the server recorded. Raw post() calls are used
 * where the reply may be broken, because call() and executeKw() throw on a status other than 200
 * or on a body that is not JSON. Sales are told apart by a fresh uuid, and the server's own state
 * is the proof of whether it acted on a call. The servers listen on the fixture's default port, so
 * two of these tests cannot have theirs up at the same time.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>
#include <functional>

#include "fake_odoo_test_support.h"

using corvel::test::FakeJson;
using corvel::test::FakeOdoo;
using corvel::test::HttpReply;

namespace {

// The seven args are in the order executeKw() uses: database, uid, password, model, method,
// positional args, keyword args. The id is fixed at 5 so that a check can see the same id come
// back in an error reply.
QByteArray serverInfoCall() {
    const FakeJson body = {{"jsonrpc", "2.0"},
                           {"method", "call"},
                           {"id", 5},
                           {"params",
                            {{"service", "object"},
                             {"method", "execute_kw"},
                             {"args",
                              {FakeOdoo::db, FakeOdoo::uid, FakeOdoo::password, "corvel.pos.api", "get_server_info",
                               FakeJson::array(), FakeJson::object()}}}}};
    return QByteArray::fromStdString(body.dump());
}

// With exceptions turned off, a body that is not JSON gives a discarded value instead of a throw,
// so a test can assert is_discarded().
FakeJson jsonOf(const HttpReply& reply) {
    return FakeJson::parse(reply.body.toStdString(), nullptr, false);
}

bool isNormalAnswer(const HttpReply& reply) {
    const FakeJson body = jsonOf(reply);
    // The is_object() and contains() tests have to come first: operator[] on a const JSON value
    // needs an object that already holds the key.
    return reply.status == 200 && body.is_object() && body.contains("result") &&
           body["result"]["api_version"] == "1.2.0";
}

// One row of the fault table. The fault leaves out "method", which the loop adds, and check runs
// twice on each row, so it must not depend on being the first call.
struct FaultCase {
    const char* name;
    FakeJson fault;
    std::function<void(const HttpReply&)> check;
};

// All rows share one server that is never restarted, so each row also shows that the previous
// fault was fully cleared.
TEST(FakeOdooFaults, EachFaultSwitchesOnAndOffWhileTheServerRuns) {
    FakeOdoo odoo;
    odoo.start();
    const std::vector<FaultCase> cases = {
        {"status 503",
         {{"kind", "status"}, {"status", 503}},
         [](const HttpReply& r) {
             EXPECT_EQ(r.status, 503);
             EXPECT_TRUE(r.body.startsWith("<!DOCTYPE html>"));
         }},
        {"status 404", {{"kind", "status"}, {"status", 404}}, [](const HttpReply& r) { EXPECT_EQ(r.status, 404); }},
        {"html body",
         {{"kind", "body"}, {"body", "html"}},
         [](const HttpReply& r) {
             // The status stays 200 here, so a client that looks only at the status would take
             // this page for an answer.
             EXPECT_EQ(r.status, 200);
             EXPECT_TRUE(jsonOf(r).is_discarded());
         }},
        {"json array",
         {{"kind", "body"}, {"body", "json_array"}},
         [](const HttpReply& r) { EXPECT_TRUE(jsonOf(r).is_array()); }},
        {"invalid utf-8",
         {{"kind", "body"}, {"body", "invalid_utf8"}},
         [](const HttpReply& r) {
             EXPECT_EQ(r.status, 200);
             // The byte 0xff can never occur in valid UTF-8, wherever it stands.
             EXPECT_TRUE(r.body.contains('\xff'));
             EXPECT_TRUE(jsonOf(r).is_discarded());  // a strict parser refuses it
         }},
        {"session expired",
         {{"kind", "rpc_error"}, {"error", "session_expired"}},
         [](const HttpReply& r) {
             const FakeJson body = jsonOf(r);
             EXPECT_EQ(body["error"]["code"], 100);
             // The error still carries the id sent by serverInfoCall(), so a client can match it
             // to its request.
             EXPECT_EQ(body["id"], 5);
         }},
        {"custom error object",
         {{"kind", "rpc_error"}, {"error", {{"code", 42}, {"message", "boom"}}}},
         [](const HttpReply& r) { EXPECT_EQ(jsonOf(r)["error"]["message"], "boom"); }},
        {"refusal",
         {{"kind", "refusal"}, {"code", "NO_OPEN_SESSION"}, {"text", "No open session"}},
         [](const HttpReply& r) {
             const FakeJson body = jsonOf(r);
             EXPECT_EQ(body["error"]["code"], 200);
             EXPECT_EQ(body["error"]["message"], "Odoo Server Error");
             EXPECT_EQ(body["error"]["data"]["name"], "odoo.exceptions.UserError");
             // The code and the text of the fault are joined into one message: NO_OPEN_SESSION and
             // "No open session" become "[CORVEL:NO_OPEN_SESSION] No open session".
             EXPECT_EQ(body["error"]["data"]["message"], "[CORVEL:NO_OPEN_SESSION] No open session");
         }},
        {"result replaced",
         {{"kind", "result"}, {"result", {1, 2}}},
         [](const HttpReply& r) {
             EXPECT_EQ(jsonOf(r)["result"], FakeJson({1, 2}));
         }},
        {"false in a text field",
         {{"kind", "patch"}, {"result", {{"odoo_version", false}}}},
         [](const HttpReply& r) {
             const FakeJson body = jsonOf(r);
             // A patch changes only the fields it names, unlike the "result" kind above, which
             // replaces the whole result.
             EXPECT_EQ(body["result"]["odoo_version"], false);
             EXPECT_EQ(body["result"]["api_version"], "1.2.0");  // the rest is the real answer
         }},
        {"closed without answer",
         {{"kind", "close"}},
         [](const HttpReply& r) {
             EXPECT_FALSE(r.ok());
             // ok() is false for other failures too, such as a timeout; this flag pins the failure
             // down to a closed connection.
             EXPECT_TRUE(r.closedWithoutAnswer);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row is const, so the method name is added to a copy.
        FakeJson fault = c.fault;
        fault["method"] = "get_server_info";
        odoo.setFault(fault);
        c.check(odoo.post("/jsonrpc", serverInfoCall()));
        c.check(odoo.post("/jsonrpc", serverInfoCall()));  // stays on until cleared
        odoo.clearFault("get_server_info");
        // A normal answer from the same server proves that the clear took effect and that the
        // fault left no damage for the next row.
        EXPECT_TRUE(isNormalAnswer(odoo.post("/jsonrpc", serverInfoCall())));
    }
}

TEST(FakeOdooFaults, DelayHoldsTheAnswerWithoutBlockingOtherCalls) {
    FakeOdoo odoo;
    odoo.start();
    odoo.setFault({{"method", "get_server_info"}, {"kind", "delay"}, {"delay_ms", 300}});
    // The 300 ms delay is well within the default 30 s timeout of post(), so the answer arrives
    // late but unchanged.
    EXPECT_TRUE(isNormalAnswer(odoo.post("/jsonrpc", serverInfoCall())));
    // Held far longer than the test runs: the client gives up, and the server answers other calls meanwhile.
    odoo.setFault({{"method", "get_server_info"}, {"kind", "delay"}, {"delay_ms", 600'000}});
    // The client waits 300 ms against a delay of 600,000 ms, so this call can only end by timing
    // out.
    const HttpReply late = odoo.post("/jsonrpc", serverInfoCall(), {}, 300);
    EXPECT_FALSE(late.ok());
    EXPECT_EQ(odoo.call("common", "version", FakeJson::array())["result"]["server_serie"], "18.0");
    // Once cleared, the same call is answered: with the delay still on, it could not be within the test.
    odoo.clearFaults();
    // The default timeout of 30 s is far below the ten-minute delay, so a normal answer here can
    // only mean that the delay is gone.
    EXPECT_TRUE(isNormalAnswer(odoo.post("/jsonrpc", serverInfoCall())));
}

TEST(FakeOdooFaults, NthCallAndUuidSelectWhichCallsFail) {
    FakeOdoo odoo;
    odoo.start();
    // With nth 2 only the second matching call fails: the three calls below give 200, 502, 200.
    odoo.setFault({{"method", "get_server_info"}, {"kind", "status"}, {"status", 502}, {"nth", 2}});
    EXPECT_EQ(odoo.post("/jsonrpc", serverInfoCall()).status, 200);
    EXPECT_EQ(odoo.post("/jsonrpc", serverInfoCall()).status, 502);
    EXPECT_EQ(odoo.post("/jsonrpc", serverInfoCall()).status, 200);

    const std::string target = corvel::test::freshUuid();
    // The uuid limits the fault to one sale. Another sale sent through the same method is recorded
    // as usual, and only the target is refused.
    odoo.setFault({{"method", "submit_order"}, {"kind", "refusal"}, {"code", "TOTAL_MISMATCH"}, {"uuid", target}});
    const FakeJson other = odoo.executeKw("submit_order", {1, corvel::test::cashSale(corvel::test::freshUuid())});
    EXPECT_EQ(other["result"]["duplicate"], false);
    const FakeJson hit = odoo.executeKw("submit_order", {1, corvel::test::cashSale(target)});
    // The fault gives no "text", so the message ends right after the bracket and its space.
    EXPECT_EQ(corvel::test::refusalMessage(hit), "[CORVEL:TOTAL_MISMATCH] ");
}

TEST(FakeOdooFaults, FaultsGivenOnTheCommandLineApplyFromTheStart) {
    corvel::test::FakeOdooOptions options;
    // The part before the colon names the call, the part after it gives the kind and its value,
    // and "@1" limits the fault to the first call. So common.version fails once with 502 and then
    // answers.
    options.extraArgs = {"--fault=common.version:status=502@1", "--fault=db.list:rpc=access_denied"};
    FakeOdoo odoo(options);
    odoo.start();
    // Sent with post() because call() would throw on the 502 before the status could be compared.
    EXPECT_EQ(odoo.post("/jsonrpc", R"({"jsonrpc":"2.0","method":"call","id":1,"params":{"service":"common",)"
                                    R"("method":"version","args":[]}})")
                  .status,
              502);
    EXPECT_EQ(odoo.call("common", "version", FakeJson::array())["result"]["server_serie"], "18.0");
    EXPECT_EQ(odoo.call("db", "list", FakeJson::array())["error"]["data"]["name"], "odoo.exceptions.AccessDenied");
}

TEST(FakeOdooFaults, ExitOnReceiptEndsTheProcessBeforeAnswering) {
    FakeOdoo odoo;
    odoo.start();
    odoo.setFault({{"method", "load_bootstrap"}, {"kind", "exit"}});
    const HttpReply reply = odoo.post("/jsonrpc", corvel::test::moduleCallBody("load_bootstrap", {1}));
    EXPECT_FALSE(reply.ok());
    // waitForExit() also drops the ended process, which leaves the fixture ready for the start()
    // below.
    EXPECT_TRUE(odoo.waitForExit());
    // The call reached the log file before the process ended; faults do not survive a restart.
    const FakeJson log = odoo.requestLogFile();
    // The log is read from disk, so it is available while no server runs. The ASSERT stops the
    // test before back() is used on an empty list.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back()["label"], "load_bootstrap");
    odoo.start();
    // The restarted process answers normally although the fault was never cleared.
    EXPECT_TRUE(odoo.executeKw("load_bootstrap", {1})["result"].is_object());
}

TEST(FakeOdooFaults, ControlIsRefusedWithoutTheToken) {
    FakeOdoo odoo;
    odoo.start();
    const QByteArray setFault =
        R"({"action":"set_fault","fault":{"method":"get_server_info","kind":"status","status":500}})";
    // No token, a wrong token and an empty token are three separate cases, and each must give 403.
    EXPECT_EQ(odoo.post("/fake-odoo/control", setFault).status, 403);
    EXPECT_EQ(odoo.post("/fake-odoo/control", setFault, {{"X-Fake-Odoo-Token", "guess"}}).status, 403);
    EXPECT_EQ(odoo.post("/fake-odoo/control", setFault, {{"X-Fake-Odoo-Token", ""}}).status, 403);
    EXPECT_TRUE(isNormalAnswer(odoo.post("/jsonrpc", serverInfoCall())));  // nothing was changed
    EXPECT_EQ(odoo.post("/fake-odoo/control", setFault, {{"X-Fake-Odoo-Token", odoo.controlToken()}}).status, 200);
    // The same bytes that were refused three times now take effect, so the token was the only
    // thing in the way.
    EXPECT_EQ(odoo.post("/jsonrpc", serverInfoCall()).status, 500);
    // A valid token is not enough: an unknown kind is refused as well, and control() turns that
    // refusal into an exception.
    EXPECT_THROW(odoo.control({{"action", "set_fault"}, {"fault", {{"method", "x"}, {"kind", "nonsense"}}}}),
                 std::runtime_error);
}

TEST(FakeOdooFaults, RequestLogRecordsCallsWithoutSecrets) {
    FakeOdoo odoo;
    odoo.start();
    // Used as the password in both calls below, in the third position each time, then searched for
    // in the whole log.
    const std::string secret = "s3cret-value-never-logged";
    odoo.call("common", "authenticate", {FakeOdoo::db, FakeOdoo::login, secret, FakeJson::object()});
    odoo.call("object", "execute_kw",
              {FakeOdoo::db, FakeOdoo::uid, secret, "corvel.pos.api", "get_server_info", FakeJson::array(),
               FakeJson::object()});
    odoo.executeKw("load_products", {1}, {{"offset", 0}, {"limit", 500}, {"since", false}});
    const FakeJson log = odoo.requestLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0]["label"], "common.authenticate");
    EXPECT_EQ(log[0]["args"][1], FakeOdoo::login);
    EXPECT_EQ(log[1]["label"], "get_server_info");
    EXPECT_EQ(log[2]["label"], "load_products");
    // For an execute_kw call the log keeps the inner positional args, here [1], and not the outer
    // list that holds the password.
    EXPECT_EQ(log[2]["args"], FakeJson({1}));
    EXPECT_EQ(log[2]["kwargs"]["limit"], 500);
    EXPECT_TRUE(log[2]["time"].get<std::string>().ends_with("Z"));
    EXPECT_EQ(log.dump().find(secret), std::string::npos);
    // The file is searched as well as the answer of the log request, since the two are read by
    // different routes.
    EXPECT_EQ(odoo.requestLogFile().dump().find(secret), std::string::npos);
    // Of the three entries, since = 2 leaves one. The log request made above added no entry of its
    // own.
    EXPECT_EQ(odoo.requestLog(2).size(), 1u);
    odoo.clearLog();
    EXPECT_TRUE(odoo.requestLog().empty());
}

// Faults that come once the server acted: the sale is kept, the answer is of the wrong shape or names another sale; a
// delayed call whose caller left is handled all the same; the state the server holds is read through the control
// request, with the calls still held back.
TEST(FakeOdooFaults, AnswersAfterActingAndDetachedDelaysLeaveTheSaleRecorded) {
    FakeOdoo odoo;
    odoo.start();
    // Looks the uuid up in the server's own state, so the result does not depend on what the reply
    // to the sale said.
    const auto held = [&odoo](const std::string& uuid) {
        const FakeJson state = odoo.control({{"action", "state"}})["state"];
        for (const auto& order : state["orders"]) {
            if (order["uuid"] == uuid) {
                return true;
            }
        }
        return false;
    };

    const std::string shaped = corvel::test::freshUuid();
    // With "after" the sale is handled first and only the answer is replaced, so the client sees a
    // failure for a sale that exists.
    odoo.setFault({{"method", "submit_order"}, {"kind", "body"}, {"body", "html"}, {"after", true}});
    const HttpReply html =
        odoo.post("/jsonrpc", corvel::test::moduleCallBody("submit_order", {1, corvel::test::cashSale(shaped)}));
    EXPECT_EQ(html.status, 200);
    EXPECT_TRUE(jsonOf(html).is_discarded());
    EXPECT_TRUE(held(shaped)) << "the server acted before the page";

    const std::string other = corvel::test::freshUuid();
    // The "$" values are filled in for each call. "$arg/1/uuid" walks the call's args [1, sale]:
    // index 1 is the sale, then its uuid. "$new_uuid" gives one that differs from the uuid sent.
    odoo.setFault(
        {{"method", "submit_order"},
         {"kind", "result"},
         {"result", {{"pos_reference", "$order_reference"}, {"uuid", "$new_uuid"}, {"given", "$arg/1/uuid"}}}});
    const FakeJson named = odoo.executeKw("submit_order", {1, corvel::test::cashSale(other)})["result"];
    EXPECT_EQ(named["pos_reference"], "Order 00001-001-0007");
    EXPECT_NE(named["uuid"], other);
    EXPECT_EQ(named["given"], other);
    EXPECT_FALSE(held(other)) << "a result in place of the answer is given before acting";

    const std::string late = corvel::test::freshUuid();
    // The client leaves after 200 ms while the call waits 1500 ms, so the sale is still unhandled
    // when post() returns.
    odoo.setFault({{"method", "submit_order"}, {"kind", "delay"}, {"delay_ms", 1500}, {"detached", true}});
    const HttpReply gaveUp =
        odoo.post("/jsonrpc", corvel::test::moduleCallBody("submit_order", {1, corvel::test::cashSale(late)}), {}, 200);
    EXPECT_FALSE(gaveUp.ok());
    EXPECT_EQ(odoo.control({{"action", "ping"}})["delayed"], 1);
    // Polls for up to 100 rounds of 50 ms, at least 5 s in all. The sale must not be looked up
    // before the count is back to 0.
    for (int i = 0; i < 100 && odoo.control({{"action", "ping"}})["delayed"] != 0; ++i) {
        QThread::msleep(50);
    }
    EXPECT_TRUE(held(late)) << "handled once its delay ended, its caller gone";
}

// A held call waits for the test, however long; its connection cut meanwhile, the server still handles it once
// released, as a server goes on with a request whose client left.
TEST(FakeOdooFaults, AHeldCallIsHandledWhenReleasedEvenAfterItsConnectionWasCut) {
    FakeOdoo odoo;
    odoo.start();
    const auto recorded = [&odoo](const std::string& uuid) {
        const FakeJson state = odoo.control({{"action", "state"}})["state"];
        for (const auto& order : state["orders"]) {
            if (order["uuid"] == uuid) {
                return true;
            }
        }
        return false;
    };
    const std::string uuid = corvel::test::freshUuid();
    // "times" 1 uses the fault up on this call, so the same sale sent again at the end is not
    // held. The cut after 100 ms ends post() long before its own timeout.
    odoo.setFault({{"method", "submit_order"}, {"kind", "delay"}, {"hold", true}, {"cut_ms", 100}, {"times", 1}});
    const HttpReply cut =
        odoo.post("/jsonrpc", corvel::test::moduleCallBody("submit_order", {1, corvel::test::cashSale(uuid)}));
    EXPECT_FALSE(cut.ok());
    EXPECT_TRUE(cut.closedWithoutAnswer) << cut.error.toStdString();
    EXPECT_EQ(odoo.held(), std::vector<std::string>{"submit_order"});
    EXPECT_FALSE(recorded(uuid)) << "held, not handled";
    EXPECT_EQ(odoo.release("get_order"), 0) << "only the calls of the name given";
    EXPECT_EQ(odoo.release("submit_order"), 1);
    EXPECT_TRUE(odoo.held().empty());
    // Checked once, with no polling: this relies on release() returning only after the held call
    // was handled.
    EXPECT_TRUE(recorded(uuid)) << "handled once released, its caller gone";
    // Sent again under its uuid, the sale is the one recorded.
    const FakeJson again = odoo.executeKw("submit_order", {1, corvel::test::cashSale(uuid)})["result"];
    EXPECT_EQ(again["duplicate"], true);
}

TEST(FakeOdooFaults, AKillFaultEndsTheCallingProcessBeforeOrAfterActing) {
    FakeOdoo odoo;
    odoo.start();
    for (const bool after : {false, true}) {
        SCOPED_TRACE(after ? "after acting" : "before acting");
        // A separate process plays the caller to be killed, so the fault does not end the test
        // binary itself.
        QProcess sleeper;
        sleeper.start("sleep", {"60"});
        ASSERT_TRUE(sleeper.waitForStarted());
        const std::string uuid = corvel::test::freshUuid();
        odoo.setFault({{"method", "submit_order"}, {"kind", "kill"}, {"pid", sleeper.processId()}, {"after", after}});
        EXPECT_FALSE(
            odoo.post("/jsonrpc", corvel::test::moduleCallBody("submit_order", {1, corvel::test::cashSale(uuid)}))
                .ok());
        EXPECT_TRUE(sleeper.waitForFinished(10000));
        // CrashExit means a signal ended it. Left alone, the sleep would exit normally after 60 s,
        // well past the 10 s wait.
        EXPECT_EQ(sleeper.exitStatus(), QProcess::CrashExit);
        bool held = false;
        const FakeJson state = odoo.control({{"action", "state"}})["state"];
        for (const auto& order : state["orders"]) {
            held = held || order["uuid"] == uuid;
        }
        // Killed before acting, the sale must be absent; killed after acting, it must be present.
        EXPECT_EQ(held, after);
    }
    // Without a pid there is no process to end, so the fault is refused when it is set and not
    // when a call arrives.
    EXPECT_THROW(odoo.setFault({{"method", "submit_order"}, {"kind", "kill"}}), std::runtime_error);
}

}  // namespace

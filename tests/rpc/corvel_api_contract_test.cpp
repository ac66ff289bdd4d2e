/*
 * Runs CorvelApi against a FakeOdoo server and checks both directions of a call: the args and
 * kwargs the server logged, and the value or AppException the client gives back. One server serves
 * the whole suite, and its faults and request log are cleared before each test. A test connects
 * first, makes calls, then looks up the log by method label. Refusals and malformed answers are
 * produced by setting a fault on the server before the call. In the long test, ids from earlier
 * answers feed later calls, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/json_type_error.h"
#include "data/rpc/corvel_api.h"
#include "data/rpc/corvel_rpc_api.h"
#include "rpc_test_support.h"

namespace corvel {
namespace {

using test::failureOf;
using test::FakeJson;
using test::FakeOdoo;
using test::runTask;

// The server outlives the individual tests and is not restarted between them, so a new test should
// not assume that nobody has submitted orders or moved cash before it.
class CorvelApiContract : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = std::make_unique<FakeOdoo>();
        server->start();
    }
    static void TearDownTestSuite() { server.reset(); }
    // A fault left by the previous test would otherwise still answer here, and could make even the
    // initial connect fail.
    void SetUp() override {
        server->clearFaults();
        server->clearLog();
    }

    // Runs the connect task to its end. A refused connect leaves through runTask as an
    // AppException, so use this only where success is expected and failureOf where it is not.
    CorvelConnection connectAs(const char* login, const char* password) {
        return runTask(CorvelApi::connect(test::clientFor(log),
                                          OdooCredentials(QUrl("https://localhost"), FakeOdoo::db, login, password)));
    }

    // The positional and keyword arguments of the last call the server received under this label.
    std::pair<std::string, std::string> lastRequest(const std::string& label) {
        const FakeJson calls = server->requests(label);
        // Without this guard back() would be called on an empty list. The marker text makes the
        // caller's comparison fail with a readable reason.
        if (calls.empty())
            return {"<no call>", ""};
        // Comparisons are made on serialized text, so key order and number format both count: 20.0
        // and 20 are different answers.
        return {calls.back()["args"].dump(), calls.back()["kwargs"].dump()};
    }

    // Static because SetUpTestSuite runs without a fixture object. It also lets a lambda inside a
    // test use the server without capturing anything.
    static inline std::unique_ptr<FakeOdoo> server;
    // Not static, so each test starts with a fresh logger: gtest builds a new fixture object per
    // test.
    test::RecordingLogger log;
};

TEST_F(CorvelApiContract, ConnectChecksVersionCredentialsModuleAndUser) {
    const CorvelConnection connection = connectAs(FakeOdoo::login, FakeOdoo::password);
    ASSERT_TRUE(connection.api);
    EXPECT_EQ(connection.serverInfo["user"]["is_pos_user"], true);
    // Counted before the refused connects below, which may add entries of their own to the log.
    EXPECT_EQ(server->requests("get_server_info").size(), 1u);
    EXPECT_EQ(server->requests("get_server_info")[0]["uid"], FakeOdoo::uid);

    // The two refusals must stay distinguishable: another account with its own password is told
    // CORVEL:FORBIDDEN, while the usual login with a wrong password is told BAD_CREDENTIALS.
    EXPECT_EQ(failureOf(CorvelApi::connect(test::clientFor(log),
                                           OdooCredentials(QUrl("https://localhost"), FakeOdoo::db,
                                                           FakeOdoo::otherLogin, FakeOdoo::otherPassword)))
                  .code(),
              "CORVEL:FORBIDDEN");
    EXPECT_EQ(
        failureOf(CorvelApi::connect(test::clientFor(log), OdooCredentials(QUrl("https://localhost"), FakeOdoo::db,
                                                                           FakeOdoo::login, "wrong")))
            .code(),
        "BAD_CREDENTIALS");
}

TEST_F(CorvelApiContract, ConnectRefusals) {
    struct Case {
        const char* what;
        FakeJson fault;
        const char* code;
        // Compared exactly. For a version refusal it is the version that was read, such as 17.0 or
        // 0.9.12, so a user can be told what was found.
        const char* details;
    };
    // A null api_version counts as 0.0.0 and ends as MODULE_OUTDATED, not as a malformed answer.
    // For is_pos_user only the JSON boolean true will do: the text "true" and the number 1 are
    // both refused.
    const std::vector<Case> cases = {
        {"Odoo 17",
         {{"method", "common.version"}, {"kind", "result"}, {"result", {{"server_serie", "17.0"}}}},
         "UNSUPPORTED_VERSION",
         "17.0"},
        {"module too old",
         {{"method", "get_server_info"}, {"kind", "patch"}, {"result", {{"api_version", "0.9.12"}}}},
         "MODULE_OUTDATED",
         "0.9.12"},
        {"module version absent",
         {{"method", "get_server_info"}, {"kind", "patch"}, {"result", {{"api_version", nullptr}}}},
         "MODULE_OUTDATED",
         "0.0.0"},
        {"pos user as text",
         {{"method", "get_server_info"}, {"kind", "patch"}, {"result", {{"user", {{"is_pos_user", "true"}}}}}},
         "CORVEL:FORBIDDEN",
         ""},
        {"pos user as 1",
         {{"method", "get_server_info"}, {"kind", "patch"}, {"result", {{"user", {{"is_pos_user", 1}}}}}},
         "CORVEL:FORBIDDEN",
         ""},
    };
    for (const Case& c : cases) {
        // Names the row in any failure message, since the rows share the same assertions.
        SCOPED_TRACE(c.what);
        // Several rows alter get_server_info, so the fault of one row must be gone before the next
        // is set.
        server->clearFaults();
        server->clearLog();
        server->setFault(c.fault);
        const AppException error =
            failureOf(CorvelApi::connect(test::clientFor(log), OdooCredentials(QUrl("https://localhost"), FakeOdoo::db,
                                                                               FakeOdoo::login, FakeOdoo::password)));
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.details(), c.details);
        // Asking again would meet the same version or the same rights, so these refusals must not
        // invite an automatic retry.
        EXPECT_FALSE(error.retryable());
    }
    // An unsupported version is refused before the credentials leave the workstation.
    server->clearLog();
    // The log was just emptied because rows that reached get_server_info had already passed the
    // version check. Without that, the emptiness check below would see their traffic as well.
    server->setFault({{"method", "common.version"}, {"kind", "result"}, {"result", {{"server_serie", "17.0"}}}});
    // The returned error is ignored on purpose: the loop already checked it, and here only the
    // calls that were made matter.
    failureOf(CorvelApi::connect(test::clientFor(log), OdooCredentials(QUrl("https://localhost"), FakeOdoo::db,
                                                                       FakeOdoo::login, FakeOdoo::password)));
    EXPECT_TRUE(server->requests("common.authenticate").empty());

    // "server_version" stands in for a missing "server_serie".
    server->clearFaults();
    // The value also carries a suffix: "18.0+e" must still be accepted as a supported version.
    server->setFault({{"method", "common.version"}, {"kind", "result"}, {"result", {{"server_version", "18.0+e"}}}});
    EXPECT_TRUE(connectAs(FakeOdoo::login, FakeOdoo::password).api);
}

// Every module operation once: what the server receives, in order, and what the client hands back.
TEST_F(CorvelApiContract, EveryOperationSendsItsArgumentsInOrder) {
    const auto api = connectAs(FakeOdoo::login, FakeOdoo::password).api;
    // Sent as the first positional argument wherever a call takes it, which is why the expected
    // strings below start with "[1".
    const int64_t cfg = 1;

    const auto configs = runTask(api->listConfigs());
    ASSERT_FALSE(configs.empty());
    EXPECT_TRUE(configs[0].contains("desktop_enabled"));
    EXPECT_EQ(lastRequest("list_configs"), std::make_pair(std::string("[]"), std::string("{}")));

    const Json boot = runTask(api->loadBootstrap(cfg));
    EXPECT_TRUE(boot.contains("config"));
    EXPECT_EQ(lastRequest("load_bootstrap"), std::make_pair(std::string("[1]"), std::string("{}")));

    const Json products = runTask(api->loadProducts(cfg, 0, std::nullopt));
    ASSERT_FALSE(products["records"].empty());
    // An absent optional goes out as false, not null, the usual Odoo way of saying "no value". The
    // limit of 500 is not passed here; the client adds it.
    EXPECT_EQ(lastRequest("load_products").second, R"({"offset":0,"limit":500,"since":false})");
    // The offset is passed on untouched, so the caller does the paging: with a limit of 500, the
    // second page starts at 500.
    runTask(api->loadProducts(cfg, 500, QString("2026-01-01 00:00:00")));
    EXPECT_EQ(
        lastRequest("load_products"),
        std::make_pair(std::string("[1]"), std::string(R"({"offset":500,"limit":500,"since":"2026-01-01 00:00:00"})")));
    const int64_t productId = products["records"][0]["id"].get<int64_t>();

    const std::vector<int64_t> ids = runTask(api->loadProductIds(cfg));
    EXPECT_FALSE(ids.empty());
    EXPECT_EQ(lastRequest("load_product_ids"), std::make_pair(std::string("[1]"), std::string("{}")));

    runTask(api->loadImages(cfg, {productId, 2}));
    EXPECT_EQ(lastRequest("load_images"),
              std::make_pair("[1,[" + std::to_string(productId) + ",2]]", std::string(R"({"size":128})")));

    const Json stock = runTask(api->loadStock(cfg, 0, std::nullopt));
    EXPECT_TRUE(stock.contains("records"));
    EXPECT_EQ(lastRequest("load_stock").second, R"({"product_ids":false,"offset":0,"limit":1000})");
    // With ids given, the list replaces the false of the previous call, while offset and limit
    // keep their place in the request.
    runTask(api->loadStock(cfg, 0, std::vector<int64_t>{3, 4}));
    EXPECT_EQ(lastRequest("load_stock").second, R"({"product_ids":[3,4],"offset":0,"limit":1000})");

    const auto partners = runTask(api->loadPartners(cfg));
    ASSERT_FALSE(partners.empty());
    EXPECT_EQ(lastRequest("load_partners").second, R"({"partner_ids":false,"limit":500})");
    const int64_t partnerId = partners[0]["id"].get<int64_t>();

    const Json state = runTask(api->getSessionState(cfg));
    // Fatal on purpose: without an open session there is no id for the login, cash, order and
    // closing calls below.
    ASSERT_TRUE(state["session"].is_object());
    const int64_t sessionId = state["session"]["id"].get<int64_t>();
    EXPECT_EQ(lastRequest("get_session_state").first, "[1]");
    const std::string sessionArgs = "[1," + std::to_string(sessionId) + "]";

    EXPECT_GT(runTask(api->sessionLogin(cfg, sessionId)), 0);
    EXPECT_EQ(lastRequest("session_login"), std::make_pair(sessionArgs, std::string("{}")));

    runTask(api->employeeLogin(cfg, 1, "1234"));
    // The client fills in badge as false when a PIN is used, so the server receives both keys.
    EXPECT_EQ(lastRequest("employee_login"),
              std::make_pair(std::string("[1]"), std::string(R"({"employee_id":1,"pin":"1234","badge":false})")));

    const QString moveUuid = "5d1c0e6a-2b7e-4f0c-9a51-6c3e8f1b2d47";
    const Json moved = runTask(api->cashInOut(cfg, sessionId, "in", 20.0, "Float", 1, moveUuid));
    EXPECT_EQ(moved["uuid"], moveUuid.toStdString());
    EXPECT_EQ(moved["duplicate"], false);
    // Session, direction, amount and reason travel by position; the employee and the uuid travel
    // by keyword.
    EXPECT_EQ(lastRequest("cash_in_out"),
              std::make_pair("[1," + std::to_string(sessionId) + R"(,"in",20.0,"Float"])",
                             std::string(R"({"employee_id":1,"uuid":"5d1c0e6a-2b7e-4f0c-9a51-6c3e8f1b2d47"})")));
    // Sent again under its uuid, the move is the one the server holds.
    const Json again = runTask(api->cashInOut(cfg, sessionId, "in", 20.0, "Float", 1, moveUuid));
    EXPECT_EQ(again["id"], moved["id"]);
    EXPECT_EQ(again["duplicate"], true);
    const Json held = runTask(api->cashMoveStatus(cfg, moveUuid));
    EXPECT_EQ(held["exists"], true);
    EXPECT_EQ(held["id"], moved["id"]);
    EXPECT_EQ(lastRequest("cash_move_status").first, R"([1,"5d1c0e6a-2b7e-4f0c-9a51-6c3e8f1b2d47"])");
    // An unknown uuid is a normal answer with exists set to false, not an error, so a caller
    // unsure whether a move arrived can ask before sending it again.
    EXPECT_EQ(runTask(api->cashMoveStatus(cfg, "00000000-0000-4000-8000-000000000000"))["exists"], false);

    const QString uuid = "0b7f4a52-7c1e-4a44-9d55-2f7f3c1e9a10";
    // The amounts must agree: 2.0 units at 5.0 without discount make 10.0, which is both
    // expected_total and the single payment, leaving 0.0 to return. Change one and the others have
    // to follow.
    Json payload = {{"uuid", uuid.toStdString()},
                    {"session_id", sessionId},
                    {"login_number", 1},
                    {"sequence_number", 1},
                    {"employee_id", 1},
                    {"date_order", "2026-12-14 10:00:00"},
                    {"expected_total", 10.0},
                    {"note", "contract"},
                    {"terminal", "POS-1"},
                    {"lines", Json::array({{{"product_id", productId},
                                            {"qty", 2.0},
                                            {"price_unit", 5.0},
                                            {"discount", 0.0},
                                            {"tax_ids", Json::array()}}})},
                    {"partner_id", partnerId},
                    {"payments", Json::array({{{"payment_method_id", 1}, {"amount", 10.0}}})},
                    {"amount_return", 0.0}};
    const Json order = runTask(api->submitOrder(cfg, payload));
    EXPECT_TRUE(order.contains("name"));
    // The whole payload is one positional argument and must arrive unchanged, with no key added,
    // dropped or reordered.
    EXPECT_EQ(lastRequest("submit_order"), std::make_pair("[1," + payload.dump() + "]", std::string("{}")));
    const int64_t orderId = order["id"].get<int64_t>();
    const std::string orderArgs = "[1," + std::to_string(orderId) + "]";
    // The same payload carries the same uuid, so the server reports a duplicate. The order id used
    // below comes from the first submission.
    EXPECT_EQ(runTask(api->submitOrder(cfg, payload))["duplicate"], true);

    EXPECT_EQ(runTask(api->getOrderStatus(cfg, uuid))["exists"], true);
    EXPECT_EQ(lastRequest("get_order_status"), std::make_pair("[1,\"" + uuid.toStdString() + "\"]", std::string("{}")));

    const auto orders = runTask(api->listOrders(cfg, "", std::nullopt));
    EXPECT_FALSE(orders.empty());
    // Without a session the key is still sent, as false, and the empty query is sent too; neither
    // is left out.
    EXPECT_EQ(lastRequest("list_orders").second, R"({"session_id":false,"query":"","limit":100})");
    runTask(api->listOrders(cfg, "Caisse", sessionId));
    EXPECT_EQ(lastRequest("list_orders").second,
              R"({"session_id":)" + std::to_string(sessionId) + R"(,"query":"Caisse","limit":100})");

    const Json fetched = runTask(api->getOrder(cfg, orderId));
    ASSERT_TRUE(fetched["lines"].is_array());
    EXPECT_EQ(lastRequest("get_order"), std::make_pair(orderArgs, std::string("{}")));
    // Refunds address the server's own order lines, whose ids are known only after the order is
    // read back.
    const int64_t lineId = fetched["lines"][0]["id"].get<int64_t>();

    // Has to come before the PDF request, which expects this order to have an invoice.
    const Json invoiced = runTask(api->invoiceOrder(cfg, orderId, partnerId));
    EXPECT_TRUE(invoiced["invoice"].is_object());
    EXPECT_EQ(lastRequest("invoice_order"),
              std::make_pair(orderArgs, R"({"partner_id":)" + std::to_string(partnerId) + "}"));

    const Json pdf = runTask(api->getInvoicePdf(cfg, orderId));
    EXPECT_TRUE(pdf["pdf"].is_string());
    EXPECT_EQ(lastRequest("get_invoice_pdf"), std::make_pair(orderArgs, std::string("{}")));

    const QString refundUuid = "0b7c9a4e-2222-4c33-8d44-1e55f6a77b88";
    // Refunds one of the two units sold. JSON object keys are text, so a line id of 7 would be
    // sent as "7":1.0 inside lines.
    const Json refund =
        runTask(api->refundOrder(cfg, orderId, 1, 1, "", CorvelApi::RefundLines{{lineId, 1.0}}, refundUuid));
    EXPECT_TRUE(refund.contains("name"));
    EXPECT_EQ(refund["uuid"], refundUuid.toStdString()) << "the server keeps the refund under its uuid";
    EXPECT_EQ(lastRequest("refund_order"),
              std::make_pair(orderArgs, R"({"payment_method_id":1,"employee_id":1,"terminal":"","lines":{")" +
                                            std::to_string(lineId) + R"(":1.0},"uuid":")" + refundUuid.toStdString() +
                                            R"("})"));
    // Two kinds of absence: a missing employee is sent as false, while missing lines and a null
    // uuid leave their keys out altogether. Note that the employee comes before the payment method
    // in the C++ call but after it in the request. Only the request is checked, not the outcome.
    test::tryRun(api->refundOrder(cfg, orderId, std::nullopt, 1, "", std::nullopt, QString()));
    EXPECT_EQ(lastRequest("refund_order").second, R"({"payment_method_id":1,"employee_id":false,"terminal":""})");

    // The order is already invoiced and refunded by now, so what the server thinks of the reset is
    // not checked, only what it was sent.
    test::tryRun(api->resetOrderToDraft(cfg, orderId, std::nullopt));
    EXPECT_EQ(lastRequest("reset_order_to_draft"), std::make_pair(orderArgs, std::string(R"({"employee_id":false})")));

    const QString quoteUuid = "6c2d1f0e-1111-4b22-8c33-9d44e55f6a77";
    // Reuses the order's lines and partner under a uuid of its own, and without payments, since a
    // quotation has none.
    Json quote = payload;
    quote["uuid"] = quoteUuid.toStdString();
    quote.erase("payments");
    const Json saleOrder = runTask(api->createSaleOrder(cfg, quote, false));
    EXPECT_TRUE(saleOrder.contains("state"));
    EXPECT_EQ(lastRequest("create_sale_order"),
              std::make_pair("[1," + quote.dump() + "]", std::string(R"({"confirm":false})")));
    EXPECT_EQ(runTask(api->saleOrderStatus(cfg, quoteUuid))["exists"], true);
    EXPECT_EQ(lastRequest("sale_order_status").first, "[1,\"" + quoteUuid.toStdString() + "\"]");

    const auto found = runTask(api->searchPartners(cfg, "a"));
    (void)found;
    // Only the request is pinned, including the limit of 30 that the client adds; the matches
    // themselves are not checked.
    EXPECT_EQ(lastRequest("search_partners"),
              std::make_pair(std::string(R"([1,"a"])"), std::string(R"({"limit":30})")));

    const QString partnerUuid = "7a0e2c44-1f3b-4d8e-b6a2-93c5d0e4f118";
    const Json newPartner =
        runTask(api->createPartner(cfg, {{"name", "Client contrat"}, {"phone", "0600000000"}}, partnerUuid));
    EXPECT_TRUE(newPartner["id"].is_number_integer());
    EXPECT_EQ(lastRequest("create_partner"),
              std::make_pair(std::string(R"([1,{"name":"Client contrat","phone":"0600000000"}])"),
                             std::string(R"({"uuid":"7a0e2c44-1f3b-4d8e-b6a2-93c5d0e4f118"})")));
    // The second call omits the phone yet gets the same id: the uuid decides whether it is the
    // same partner, not the fields.
    EXPECT_EQ(runTask(api->createPartner(cfg, {{"name", "Client contrat"}}, partnerUuid))["id"], newPartner["id"]);

    const Json product = {{"name", "Article contrat"}, {"lst_price", 12.5}, {"barcode", "2990000000019"}};
    const Json newProduct = runTask(api->createProduct(cfg, product, QString()));
    EXPECT_TRUE(newProduct["id"].is_number_integer());
    // A null uuid leaves the keyword out, so kwargs are empty here, unlike for the partner above.
    EXPECT_EQ(lastRequest("create_product"), std::make_pair("[1," + product.dump() + "]", std::string("{}")));

    runTask(api->getLoyaltyBalance(cfg, partnerId));
    EXPECT_EQ(lastRequest("get_loyalty_balance").first, "[1," + std::to_string(partnerId) + "]");

    const Json entries = Json::array({{{"client_uuid", "d-1"}, {"product_id", productId}, {"qty", 1.0}}});
    runTask(api->logDeletedLines(cfg, entries));
    EXPECT_EQ(lastRequest("log_deleted_lines"), std::make_pair("[1," + entries.dump() + "]", std::string("{}")));

    // Start, status and cancel carry the same 3 and the same reference; only start puts the amount
    // between them.
    runTask(api->terminalPaymentStart(cfg, 3, 12.5, "Caisse-0001"));
    EXPECT_EQ(lastRequest("terminal_payment_start").first, R"([1,3,12.5,"Caisse-0001"])");
    runTask(api->terminalPaymentStatus(cfg, 3, "Caisse-0001"));
    EXPECT_EQ(lastRequest("terminal_payment_status").first, R"([1,3,"Caisse-0001"])");
    runTask(api->terminalPaymentCancel(cfg, 3, "Caisse-0001"));
    EXPECT_EQ(lastRequest("terminal_payment_cancel").first, R"([1,3,"Caisse-0001"])");

    std::vector<int64_t> categoryIds;
    for (const Json& category : boot["pos_categories"])
        categoryIds.push_back(category["id"].get<int64_t>());
    runTask(api->loadCategoryImages(categoryIds));
    // This call is logged under the model and method name because it reads pos.category directly
    // instead of going through the module's own API.
    const FakeJson read = server->requests("pos.category.search_read");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]["kwargs"].dump(), R"({"fields":["image_128"]})");
    // The first positional argument is an Odoo domain, a list of conditions of the form ["id",
    // "in", [...]]; the indexes pick the field and the operator of its first condition.
    EXPECT_EQ(read[0]["args"][0][0][0], "id");
    EXPECT_EQ(read[0]["args"][0][0][1], "in");
    EXPECT_TRUE(runTask(api->loadCategoryImages({})).empty());
    // Still one request: an empty id list is answered by the client itself without asking the
    // server.
    EXPECT_EQ(server->requests("pos.category.search_read").size(), 1u);

    const Json closing = runTask(api->getClosingData(cfg, sessionId));
    EXPECT_TRUE(closing.contains("default_cash_details"));
    EXPECT_EQ(lastRequest("get_closing_data").first, sessionArgs);

    const Json report = runTask(api->sessionReport(cfg, sessionId, true));
    EXPECT_TRUE(report.contains("session_name"));
    EXPECT_EQ(lastRequest("session_report"), std::make_pair(sessionArgs, std::string(R"({"details":true})")));

    // Kept after the other calls that need the session, as it closes it. The client adds confirm
    // as true; bank differences are keyed by text, here "2".
    const Json closed = runTask(api->closeSession(cfg, sessionId, {{"2", 0.0}}, 120.0, 1, "fin"));
    EXPECT_TRUE(closed.contains("successful"));
    EXPECT_EQ(
        lastRequest("close_session"),
        std::make_pair(sessionArgs, std::string(R"({"counted_cash":120.0,"notes":"fin",)"
                                                R"("bank_differences":{"2":0.0},"employee_id":1,"confirm":true})")));

    // Only the request counts here, so the test does not depend on whether the server agrees to
    // open a session at this point.
    test::tryRun(api->openSession(cfg, std::nullopt, "matin", 100.0));
    EXPECT_EQ(lastRequest("open_session"),
              std::make_pair(std::string("[1]"),
                             std::string(R"({"opening_cash":100.0,"notes":"matin","employee_id":false})")));
}

}  // namespace
}  // namespace corvel

namespace corvel {
namespace {

// Separates two cases: answers the client cannot use must become BAD_ANSWER, while some odd but
// harmless ones are reduced to a usable value or passed through.
TEST_F(CorvelApiContract, AnswersOfTheWrongShapeAreTheServersBadAnswer) {
    const auto api = connectAs(FakeOdoo::login, FakeOdoo::password).api;
    // Methods are scripted again below without clearing faults in between, so the test relies on
    // the latest fault for a method being the one that applies.
    auto script = [](const char* method, FakeJson result) {
        server->setFault({{"method", method}, {"kind", "result"}, {"result", std::move(result)}});
    };
    // Expects the task to fail, with details that start with the full method name, for example
    // "corvel.pos.api.list_configs: ". An exception of another type is not caught and fails the
    // test.
    const auto badAnswer = [](auto&& task, const char* call) {
        try {
            runTask(std::move(task));
            ADD_FAILURE() << call << ": no error";
        } catch (const AppException& e) {
            EXPECT_EQ(e.code(), "BAD_ANSWER") << call;
            EXPECT_TRUE(e.details().startsWith(QStringLiteral("corvel.pos.api.") + call + ": "))
                << e.details().toStdString();
        }
    };

    script("list_configs", FakeJson::object());
    badAnswer(api->listConfigs(), "list_configs");
    // The list itself is right this time, but its element is a number where an object is needed,
    // so elements are checked too.
    script("list_configs", FakeJson::array({1}));
    badAnswer(api->listConfigs(), "list_configs");
    script("load_bootstrap", FakeJson::array());
    badAnswer(api->loadBootstrap(1), "load_bootstrap");
    // One text id among numbers rejects the whole answer; it is neither converted nor skipped.
    script("load_product_ids", FakeJson::array({1, "2"}));
    badAnswer(api->loadProductIds(1), "load_product_ids");

    // A missing login number is an error rather than a default of 0.
    script("session_login", FakeJson::object());
    badAnswer(api->sessionLogin(1, 1), "session_login");
    // A fractional number is accepted and cut, not rounded: 7.9 gives 7.
    script("session_login", {{"login_number", 7.9}});
    EXPECT_EQ(runTask(api->sessionLogin(1, 1)), 7);

    // Anything that is not a list gives an empty result instead of an error.
    script("log_deleted_lines", false);
    EXPECT_TRUE(runTask(api->logDeletedLines(1, Json::array())).isEmpty());
    script("log_deleted_lines", FakeJson::object());
    EXPECT_TRUE(runTask(api->logDeletedLines(1, Json::array())).isEmpty());
    // Inside a list, numbers and text are kept as text, while null and false are dropped: four
    // entries give "1" and "a".
    script("log_deleted_lines", FakeJson::array({1, nullptr, "a", false}));
    EXPECT_EQ(runTask(api->logDeletedLines(1, Json::array())), QStringList({"1", "a"}));

    // This answer is handed back as it came, even a bare 42, so callers cannot assume they hold an
    // object.
    script("cash_in_out", 42);
    EXPECT_EQ(runTask(api->cashInOut(1, 1, "out", 5.0, "x", std::nullopt, QString())), Json(42));

    // Of the three records only the one with image data gets an entry, so a category missing from
    // the result simply has no picture.
    server->setFault({{"method", "pos.category.search_read"},
                      {"kind", "result"},
                      {"result", FakeJson::array({{{"id", 4}, {"image_128", "iVBOR"}},
                                                  {{"id", 5}, {"image_128", false}},
                                                  {{"id", 6}, {"image_128", ""}}})}});
    const auto images = runTask(api->loadCategoryImages({4, 5, 6}));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images.at(4), "iVBOR");
}

}  // namespace
}  // namespace corvel

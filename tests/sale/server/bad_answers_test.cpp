// Every call the till makes to sell, against the fake Odoo server over TLS, answered with what no Odoo would send:
// each answer is told as the server's bad answer naming its call; a journaled sale never stays a cart to sell again
// and reaches the server once with its own lines; no receipt reference is made from a number out of bounds.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <cmath>
#include <map>
#include <set>

#include "data/orders/order_service.h"
#include "data/sync/sync_service.h"
#include "fake_odoo_fixture.h"
#include "l10n/s.h"
#include "state/pos_controller.h"
#include "support/app/test_app.h"
#include "support/run_task.h"
#include "support/server/fake_server_app.h"
#include "support/server/sale_server_fixture.h"

namespace corvel::test {
namespace {

// What no Odoo answers, for any call: the result replaced.
struct Answer {
    const char* name;
    FakeJson fault;  // without its "method"
};

std::vector<Answer> shapesOfNothing() {
    return {
        {"{}", {{"kind", "result"}, {"result", FakeJson::object()}}},
        {"[]", {{"kind", "result"}, {"result", FakeJson::array()}}},
        {"null", {{"kind", "result"}, {"result", nullptr}}},
        {"a number", {{"kind", "result"}, {"result", 42}}},
        {"a string", {{"kind", "result"}, {"result", "ok"}}},
        {"an HTML page with status 200", {{"kind", "body"}, {"body", "html"}}},
    };
}

FakeJson withMethod(FakeJson fault, const char* method) {
    fault["method"] = method;
    return fault;
}

class BadAnswers : public SaleServerFixture {
protected:
    void SetUp() override {
        odoo = startedFakeServer();
        connectToFakeServer(app, *odoo);
        ASSERT_TRUE(signInEmployee(app, 1, QStringLiteral("1234")));
        ASSERT_TRUE(controller().state().canSell());
        settle();
    }

    int64_t journalSize() {
        auto rows = app.folder.store().listOrders(1, {}, 1000, SqliteStore::OrderAge::oldestFirst);
        rows.waitForFinished();
        return rows.result().size();
    }
    // The products a sale can carry, each sold once so that every sale's lines can be told apart on the server.
    std::vector<Product> products() {
        std::vector<Product> sellable;
        for (const Product& p : controller().state().catalog()->products()) {
            if (p.lstPrice() > 0 && !p.toWeight()) {
                sellable.push_back(p);
            }
        }
        return sellable;
    }
    // The server's error as the cashier reads it.
    static QString told(const AppException& error) { return S(QStringLiteral("en")).error(error); }
    static void expectBadAnswerOf(const AppException& error, const QString& call) {
        EXPECT_EQ(error.code(), QStringLiteral("BAD_ANSWER")) << error.toString().toStdString();
        EXPECT_TRUE(error.details().startsWith(QStringLiteral("corvel.pos.api.") + call + QStringLiteral(": ")))
            << error.details().toStdString();
        EXPECT_TRUE(
            told(error).startsWith(QStringLiteral("The Odoo server answered, but its answer could not be read.")))
            << told(error).toStdString();
    }
    // The server's orders by uuid, with the product ids of their lines.
    std::map<std::string, std::vector<int64_t>> serverOrders() {
        const FakeJson list = odoo->executeKw("list_orders", FakeJson::array({1}), FakeJson{{"limit", 500}})["result"];
        std::map<std::string, std::vector<int64_t>> orders;
        for (const FakeJson& summary : list) {
            const std::string uuid = summary["uuid"].get<std::string>();
            EXPECT_FALSE(orders.contains(uuid)) << uuid << " recorded twice";
            const FakeJson order = odoo->executeKw("get_order", FakeJson::array({1, summary["id"]}))["result"];
            std::vector<int64_t>& lines = orders[uuid];
            for (const FakeJson& line : order["lines"]) {
                lines.push_back(line["product_id"].get<int64_t>());
            }
        }
        return orders;
    }
};

// A one-key cash sale (F9) whose submission is answered with each bad answer. A sale the answer does not name stays
// unconfirmed, told as the server's; F9 again over its kept cart shows that sale and sells nothing; the next
// heartbeat sends it again, and F9 then ends its cart. An answer that names the sale but cannot make a receipt
// confirms it with the till's own receipt, with finite figures.
TEST_F(BadAnswers, SubmissionAnswersNeverSellACartTwice) {
    struct Case {
        const char* name;
        FakeJson fault;
        bool namesTheSale;
    };
    std::vector<Case> cases;
    for (const Answer& answer : shapesOfNothing()) {
        cases.push_back({answer.name, answer.fault, false});
    }
    const FakeJson otherUuid = "00000000-0000-4000-8000-000000000000";
    cases.insert(
        cases.end(),
        {
            // The server records the sale, then answers what names no sale.
            {"[] once recorded", {{"kind", "patch"}, {"result", FakeJson::array()}}, false},
            {"a string once recorded", {{"kind", "patch"}, {"result", "done"}}, false},
            // This sale's reference and name, another sale's uuid: not this sale.
            {"another sale's uuid with this reference", {{"kind", "patch"}, {"result", {{"uuid", otherUuid}}}}, false},
            {"a uuid of the wrong kind", {{"kind", "patch"}, {"result", {{"uuid", 5}}}}, false},
            // Names the sale; its receipt cannot be read.
            {"a map with wrong types", {{"kind", "patch"}, {"result", {{"lines", "x"}, {"amount_total", "y"}}}}, true},
            {"a huge amount", {{"kind", "patch"}, {"result", {{"amount_total", 1e308}}}}, true},
            {"a huge negative amount",
             {{"kind", "patch"}, {"result", {{"amount_total", -1e308}, {"amount_paid", -1e300}}}},
             true},
        });
    const std::vector<Product> sellable = products();
    ASSERT_GE(sellable.size(), cases.size());
    std::map<std::string, int64_t> sold;  // uuid -> its product
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pos().addProduct(sellable[i], 1));
        const int64_t journaled = journalSize();
        odoo->setFault(withMethod(c.fault, "submit_order"));
        const std::optional<SaleOutcome> outcome = runTask(pos().quickPay(cash(), std::nullopt));
        ASSERT_TRUE(outcome);
        const QString uuid = outcome->order.uuid;
        sold[uuid.toStdString()] = sellable[i].id();
        EXPECT_EQ(journalSize(), journaled + 1);
        if (c.namesTheSale) {
            EXPECT_EQ(outcome->state, SaleState::confirmed);
            EXPECT_TRUE(pos().state().cart().isEmpty());
            ASSERT_TRUE(outcome->receipt);
            EXPECT_TRUE(std::isfinite(outcome->receipt->total) && std::fabs(outcome->receipt->total) < 1e6);
            ASSERT_NE(pos().state().lastSale(), nullptr);
            EXPECT_TRUE(std::fabs(pos().state().lastSale()->figures.rounding) < 1);
            odoo->clearFaults();
            settle();
            continue;
        }
        EXPECT_EQ(outcome->state, SaleState::unconfirmed);
        ASSERT_TRUE(outcome->error);
        expectBadAnswerOf(*outcome->error, QStringLiteral("submit_order"));
        EXPECT_EQ(row(uuid).status, QStringLiteral("pending"));
        EXPECT_EQ(row(uuid).attempts, 1);

        // F9 again over the kept cart: the same sale, nothing journaled or sent.
        const size_t sent = odoo->requests("submit_order").size();
        const std::optional<SaleOutcome> again = runTask(pos().quickPay(cash(), std::nullopt));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->order.uuid, uuid);
        EXPECT_EQ(journalSize(), journaled + 1);
        EXPECT_EQ(odoo->requests("submit_order").size(), sent);

        // Online all along: the next heartbeat sends it again.
        odoo->clearFaults();
        settle();
        runTask(controller().beat());
        settle();
        EXPECT_EQ(row(uuid).status, QStringLiteral("synced"));
        EXPECT_EQ(controller().state().pendingCount(), 0);
        // The row ends the kept cart by itself: F9 has nothing left to sell.
        EXPECT_TRUE(pos().state().cart().isEmpty());
        ASSERT_NE(pos().state().lastSale(), nullptr);
        EXPECT_EQ(pos().state().lastSale()->uuid, uuid);
        EXPECT_EQ(pos().state().lastSale()->state, SaleState::confirmed);
        EXPECT_FALSE(runTask(pos().quickPay(cash(), std::nullopt)));
        settle();
    }

    const std::map<std::string, std::vector<int64_t>> orders = serverOrders();
    EXPECT_EQ(orders.size(), sold.size());
    for (const auto& [uuid, product] : sold) {
        SCOPED_TRACE(uuid);
        ASSERT_TRUE(orders.contains(uuid)) << "a sale never reached the server";
        EXPECT_EQ(orders.at(uuid), std::vector<int64_t>{product}) << "a sale with lines not its own";
    }
}

// Each synchronisation load answered with each bad answer, and with a map of wrong types: the server's bad answer
// naming the load, never this workstation's data, and the copy kept from the last good synchronisation stays. (A
// record that can be told by its id but whose figures cannot be used is left out alone: see the synchronisation's
// tests.)
TEST_F(BadAnswers, SynchronisationLoads) {
    const std::map<std::string, FakeJson> wrongTypes = {
        {"load_bootstrap", {{"kind", "patch"}, {"result", {{"company", 5}}}}},
        {"load_products", {{"kind", "patch"}, {"result", {{"records", FakeJson::array({{{"id", "x"}}})}}}}},
        {"load_product_ids", {{"kind", "result"}, {"result", FakeJson::array({1, "2"})}}},
        {"load_stock",
         {{"kind", "patch"},
          {"result",
           {{"records",
             FakeJson::array({{{"id", "1"}, {"qty_available", 5}, {"virtual_available", 0}, {"free_qty", 0}}})}}}}},
        {"load_partners", {{"kind", "result"}, {"result", FakeJson::array({{{"id", -3}, {"name", "X"}}})}}},
    };
    const std::shared_ptr<CorvelApi> api = controller().moduleClient();
    ASSERT_TRUE(api);
    SyncService& sync = app.services().syncService();
    for (const auto& [method, typed] : wrongTypes) {
        std::vector<Answer> answers = shapesOfNothing();
        // A list is what these loads answer: an empty one says there is nothing, which is no bad answer.
        if (method == "load_product_ids" || method == "load_partners") {
            std::erase_if(answers, [](const Answer& answer) { return std::string(answer.name) == "[]"; });
        }
        answers.push_back({"a map with wrong types", typed});
        for (const Answer& answer : answers) {
            SCOPED_TRACE(method + ": " + answer.name);
            const std::optional<PosBootstrap> before = runTask(sync.cachedBootstrap(1));
            ASSERT_TRUE(before);
            odoo->setFault(withMethod(answer.fault, method.c_str()));
            try {
                runTask(sync.synchronize(api, 1, {}));
                ADD_FAILURE() << "no error";
            } catch (const AppException& e) {
                expectBadAnswerOf(e, QString::fromStdString(method));
            }
            odoo->clearFaults();
            if (method == "load_bootstrap") {
                const std::optional<PosBootstrap> after = runTask(sync.cachedBootstrap(1));
                ASSERT_TRUE(after);
                EXPECT_TRUE(after->raw() == before->raw()) << "a bad bootstrap replaced the good one";
            }
        }
    }
    runTask(sync.synchronize(api, 1, {}));
}

// The session's state and this workstation's login number, answered badly: the cashier is told the server's bad
// answer, and no sale is numbered from it; the next good answer sells with a bounded reference.
TEST_F(BadAnswers, SessionStateAndLoginNumber) {
    const FakeJson opened = odoo->executeKw("get_session_state", FakeJson::array({1}))["result"]["session"];
    ASSERT_TRUE(opened.is_object());
    auto session = [&opened](FakeJson id) {
        FakeJson changed = opened;
        changed["id"] = std::move(id);
        return FakeJson{{"kind", "result"}, {"result", {{"session", changed}}}};
    };
    std::vector<std::pair<std::string, Answer>> cases;
    for (const Answer& answer : shapesOfNothing()) {
        cases.push_back({"get_session_state", answer});
        cases.push_back({"session_login", answer});
    }
    cases.insert(
        cases.end(),
        {
            {"get_session_state", {"a map with wrong types", session("7")}},
            {"get_session_state", {"a negative session id", session(-3)}},
            {"get_session_state", {"a huge session id", session(99999999999LL)}},
            {"session_login", {"a map with wrong types", {{"kind", "result"}, {"result", {{"login_number", "3"}}}}}},
            {"session_login", {"a negative number", {{"kind", "result"}, {"result", {{"login_number", -3}}}}}},
            {"session_login", {"zero", {{"kind", "result"}, {"result", {{"login_number", 0}}}}}},
            {"session_login", {"a huge number", {{"kind", "result"}, {"result", {{"login_number", 99999999999LL}}}}}},
            {"session_login", {"a huge real", {{"kind", "result"}, {"result", {{"login_number", 1e308}}}}}},
        });
    for (const auto& [method, answer] : cases) {
        SCOPED_TRACE(method + ": " + answer.name);
        odoo->setFault(withMethod(answer.fault, method.c_str()));
        runTask(controller().checkSession());
        odoo->clearFaults();
        EXPECT_EQ(controller().state().phase(), AppPhase::session);
        ASSERT_TRUE(controller().state().appError());
        expectBadAnswerOf(*controller().state().appError(), QString::fromStdString(method));
        EXPECT_FALSE(controller().state().canSell());
    }

    runTask(controller().checkSession());
    ASSERT_TRUE(controller().state().canSell());
    const std::vector<Product> sellable = products();
    ASSERT_TRUE(pos().addProduct(sellable.front(), 1));
    const std::optional<SaleOutcome> sale = runTask(pos().quickPay(cash(), std::nullopt));
    ASSERT_TRUE(sale);
    EXPECT_EQ(sale->state, SaleState::confirmed);
    static const QRegularExpression bounded(QStringLiteral("^Order \\d{5}-\\d{3,10}-\\d{4,10}$"));
    EXPECT_TRUE(bounded.match(sale->order.reference).hasMatch()) << sale->order.reference.toStdString();
    EXPECT_GE(*controller().state().loginNumber(), 1);
    EXPECT_LE(*controller().state().loginNumber(), 2147483647);
}

// A sale order (or quotation) whose answer is bad stays with its cart and its uuid, whatever prices the cart again
// meanwhile and whether or not the server recorded it: the queue's heartbeat sends it under that uuid, and the next
// attempt over the unchanged cart ends with it. Changed after a bad answer, the cart becomes a new order only once
// the server said it does not hold the first; while it holds it, nothing new goes. Every cart is one sale order on
// the server.
TEST_F(BadAnswers, SaleOrderAnswers) {
    const FakeJson partners = odoo->executeKw("load_partners", FakeJson::array({1}))["result"];
    ASSERT_FALSE(partners.empty());
    const Partner customer(Json::parse(partners[0].dump()));
    struct Case {
        const char* name;
        FakeJson fault;
    };
    std::vector<Case> cases;
    for (const Answer& answer : shapesOfNothing()) {
        cases.push_back({answer.name, answer.fault});
    }
    cases.insert(cases.end(), {
                                  {"[] once recorded", {{"kind", "patch"}, {"result", FakeJson::array()}}},
                                  {"a string once recorded", {{"kind", "patch"}, {"result", "done"}}},
                                  {"another sale order's uuid once recorded",
                                   {{"kind", "patch"}, {"result", {{"uuid", "00000000-0000-4000-8000-000000000000"}}}}},
                              });
    const std::vector<Product> sellable = products();
    ASSERT_GE(sellable.size(), cases.size() + 2);
    // The uuids each cart was sent under, and how many of them the server holds.
    const auto sentSince = [this](size_t since) {
        std::set<std::string> uuids;
        const FakeJson requests = odoo->requests("create_sale_order");
        for (size_t i = since; i < requests.size(); ++i) {
            uuids.insert(requests[i]["args"][1]["uuid"].get<std::string>());
        }
        return uuids;
    };
    const auto held = [this](const std::set<std::string>& uuids) {
        int count = 0;
        for (const std::string& uuid : uuids) {
            const FakeJson status = odoo->executeKw("sale_order_status", FakeJson::array({1, uuid}))["result"];
            count += status.value("exists", FakeJson(false)) == true ? 1 : 0;
        }
        return count;
    };
    const auto failed = [this](bool confirm) -> std::optional<AppException> {
        try {
            runTask(pos().createSaleOrder(confirm));
        } catch (const AppException& e) {
            return e;
        }
        return std::nullopt;
    };
    const auto newCart = [&](const Product& product) {
        ASSERT_TRUE(pos().state().cart().isEmpty());
        pos().setPartner(customer);
        ASSERT_TRUE(pos().addProduct(product, 1));
        settle();  // the customer's loyalty balance, which prices the cart again
    };

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const bool confirm = i % 2 == 0;
        const size_t since = odoo->requests("create_sale_order").size();
        newCart(sellable[i]);
        odoo->setFault(withMethod(c.fault, "create_sale_order"));
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::optional<AppException> error = failed(confirm);
            ASSERT_TRUE(error) << "no error";
            expectBadAnswerOf(*error, QStringLiteral("create_sale_order"));
            EXPECT_FALSE(pos().state().cart().isEmpty());
            // Priced again with nothing changed.
            pos()._recompute();
        }
        odoo->clearFaults();
        // Online all along: the heartbeat sends it from the queue.
        runTask(controller().beat());
        settle();
        EXPECT_EQ(controller().state().pendingCount(), 0);
        const std::optional<SaleOutcome> order = runTask(pos().createSaleOrder(confirm));
        ASSERT_TRUE(order);
        EXPECT_EQ(order->state, SaleState::confirmed);
        EXPECT_TRUE(pos().state().cart().isEmpty());
        const std::set<std::string> uuids = sentSince(since);
        EXPECT_EQ(uuids.size(), 1u) << "each attempt is the same sale order";
        EXPECT_EQ(held(uuids), 1);
        settle();
    }

    // Changed after an answer the server gave without recording: the first is withdrawn, the changed cart is one
    // new order.
    {
        SCOPED_TRACE("changed, not recorded");
        const size_t since = odoo->requests("create_sale_order").size();
        newCart(sellable[cases.size()]);
        odoo->setFault(withMethod(shapesOfNothing().back().fault, "create_sale_order"));
        ASSERT_TRUE(failed(true));
        odoo->clearFaults();
        pos().setNote(pos().state().cart().lines.front().uuid, QStringLiteral("emballé"));
        const std::optional<SaleOutcome> order = runTask(pos().createSaleOrder(true));
        ASSERT_TRUE(order);
        EXPECT_EQ(order->state, SaleState::confirmed);
        const std::set<std::string> uuids = sentSince(since);
        EXPECT_EQ(uuids.size(), 2u);
        EXPECT_EQ(held(uuids), 1);
        for (const std::string& uuid : uuids) {
            if (uuid != order->order.uuid.toStdString()) {
                EXPECT_EQ(row(QString::fromStdString(uuid)).status, QStringLiteral("cancelled"));
            }
        }
        runTask(controller().beat());
        settle();
        EXPECT_EQ(held(sentSince(since)), 1) << "the withdrawn order was sent by the queue";
    }
    // Changed after the server recorded it: refused, as a sale of the cart is; nothing new reaches the server.
    {
        SCOPED_TRACE("changed, recorded");
        const size_t since = odoo->requests("create_sale_order").size();
        newCart(sellable[cases.size() + 1]);
        odoo->setFault(withMethod(cases.back().fault, "create_sale_order"));
        ASSERT_TRUE(failed(true));
        odoo->clearFaults();
        pos().setNote(pos().state().cart().lines.front().uuid, QStringLiteral("emballé"));
        const std::optional<AppException> error = failed(true);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), QString::fromLatin1(OrderService::kSaleOrderRecorded));
        const size_t orders = odoo->requests("submit_order").size();
        EXPECT_THROW(runTask(pos().quickPay(cash(), std::nullopt)), AppException);
        EXPECT_EQ(odoo->requests("submit_order").size(), orders);
        EXPECT_FALSE(pos().state().cart().isEmpty());
        EXPECT_EQ(sentSince(since).size(), 1u);
        EXPECT_EQ(held(sentSince(since)), 1);
        pos().clearCart();
    }
}

// The answers whose amounts are shown and summed (the orders list, an order's details, the session's report and its
// closing data), answered with each bad shape and with figures no shop has (huge, huge and negative, beyond any
// double, given as text): each is the server's bad answer naming its call, never "inf" on screen or in a total; the
// good answer after it reads as it is.
TEST_F(BadAnswers, OrderListsAndSessionReport) {
    ASSERT_TRUE(pos().addProduct(products().front(), 1));
    const std::optional<SaleOutcome> sale = runTask(pos().quickPay(cash(), std::nullopt));
    ASSERT_TRUE(sale && sale->state == SaleState::confirmed);
    settle();
    const std::shared_ptr<CorvelApi> api = controller().moduleClient();
    ASSERT_TRUE(api);
    const FakeJson summaries = odoo->executeKw("list_orders", FakeJson::array({1}), FakeJson{{"limit", 1}})["result"];
    ASSERT_EQ(summaries.size(), 1u);
    const int64_t orderId = summaries[0]["id"].get<int64_t>();

    // A whole JSON-RPC answer as the server's bytes: a figure no double holds cannot be written otherwise.
    const auto raw = [](const std::string& result) {
        return FakeJson{{"kind", "body"}, {"body", R"({"jsonrpc":"2.0","id":1,"result":)" + result + "}"}};
    };
    const auto patch = [](FakeJson result) { return FakeJson{{"kind", "patch"}, {"result", std::move(result)}}; };
    const auto summary = [](FakeJson amount) {
        return FakeJson{
            {"kind", "result"},
            {"result", FakeJson::array({{{"id", 1}, {"name", "S/1"}, {"amount_total", std::move(amount)}}})}};
    };
    const std::map<std::string, std::vector<std::pair<std::string, FakeJson>>> figures = {
        {"list_orders",
         {{"a huge amount", summary(1e308)},
          {"a huge negative amount", summary(-1e308)},
          {"an amount as text", summary("12,00")},
          {"an amount beyond any double", raw(R"([{"id":1,"amount_total":1e999}])")}}},
        {"get_order",
         {{"a huge amount", patch({{"amount_total", 1e308}})},
          {"a huge negative amount", patch({{"amount_paid", -1e308}})},
          {"an amount as text", patch({{"amount_total", "x"}})},
          {"a huge line", patch({{"lines", FakeJson::array({{{"id", 1}, {"price_subtotal_incl", 1e20}}})}})},
          {"an amount beyond any double", raw(R"({"id":1,"amount_total":1e999})")}}},
        {"session_report",
         {{"a huge amount", patch({{"sales_total", 1e308}})},
          {"a huge negative amount", patch({{"net_total", -1e308}})},
          {"an amount as text", patch({{"sales_total", "x"}})},
          {"a huge payment", patch({{"payments", FakeJson::array({{{"name", "Espèces"}, {"amount", 1e20}}})}})},
          {"an amount beyond any double", raw(R"({"sales_total":-1e999})")}}},
        {"get_closing_data",
         {{"a huge amount", patch({{"default_cash_details", {{"amount", 1e308}}}})},
          {"a huge negative amount", patch({{"orders_details", {{"amount", -1e308}}}})},
          {"an amount as text", patch({{"default_cash_details", {{"opening", "x"}}}})},
          {"an amount beyond any double", raw(R"({"orders_details":{"amount":1e999}})")}}},
    };
    // Each call as the till makes it, with the figures it would show.
    const auto call = [&](const std::string& method) -> std::vector<double> {
        if (method == "list_orders") {
            std::vector<double> amounts;
            for (const Json& order : runTask(api->listOrders(1, QString(), std::nullopt))) {
                amounts.push_back(order.value("amount_total", 0.0));
            }
            return amounts;
        }
        if (method == "get_order") {
            return {runTask(api->getOrder(1, orderId)).value("amount_total", 0.0)};
        }
        if (method == "session_report") {
            return {runTask(controller().sessionReport(false, std::nullopt)).value("sales_total", 0.0)};
        }
        const Json closing = runTask(controller().closingData());
        return {closing.value("default_cash_details", Json::object()).value("amount", 0.0)};
    };
    for (const auto& [method, bad] : figures) {
        std::vector<std::pair<std::string, FakeJson>> answers;
        for (const Answer& answer : shapesOfNothing()) {
            // A list is what the orders list answers: an empty one says there is nothing, which is no bad answer.
            if (method != "list_orders" || std::string(answer.name) != "[]") {
                answers.emplace_back(answer.name, answer.fault);
            }
        }
        answers.insert(answers.end(), bad.begin(), bad.end());
        for (const auto& [name, fault] : answers) {
            SCOPED_TRACE(method + ": " + name);
            odoo->setFault(withMethod(fault, method.c_str()));
            try {
                call(method);
                ADD_FAILURE() << "no error";
            } catch (const AppException& e) {
                expectBadAnswerOf(e, QString::fromStdString(method));
            }
            odoo->clearFaults();
        }
        SCOPED_TRACE(method + ": the good answer");
        const std::vector<double> amounts = call(method);
        ASSERT_FALSE(amounts.empty());
        for (double amount : amounts) {
            EXPECT_TRUE(std::isfinite(amount) && std::fabs(amount) < 1e6) << amount;
        }
    }
    EXPECT_TRUE(controller().state().online()) << "a bad answer is no lost server";
}

}  // namespace
}  // namespace corvel::test

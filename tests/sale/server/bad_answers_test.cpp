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
        const std::optional<SaleOutcome> settled = runTask(pos().quickPay(cash(), std::nullopt));
        ASSERT_TRUE(settled);
        EXPECT_EQ(settled->state, SaleState::confirmed);
        EXPECT_EQ(settled->order.uuid, uuid);
        EXPECT_TRUE(pos().state().cart().isEmpty());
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
// naming the load, never this workstation's data, and the copy kept from the last good synchronisation stays.
TEST_F(BadAnswers, SynchronisationLoads) {
    const std::map<std::string, FakeJson> wrongTypes = {
        {"load_bootstrap", {{"kind", "patch"}, {"result", {{"company", 5}}}}},
        {"load_products", {{"kind", "patch"}, {"result", {{"records", FakeJson::array({{{"id", "x"}}})}}}}},
        {"load_product_ids", {{"kind", "result"}, {"result", FakeJson::array({1, "2"})}}},
        {"load_stock",
         {{"kind", "patch"},
          {"result",
           {{"records",
             FakeJson::array({{{"id", 1}, {"qty_available", "5"}, {"virtual_available", 0}, {"free_qty", 0}}})}}}}},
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

// A sale order (or quotation) whose answer is bad stays with its cart and its uuid: sent again, the server holds it
// once.
TEST_F(BadAnswers, SaleOrderAnswers) {
    const FakeJson partners = odoo->executeKw("load_partners", FakeJson::array({1}))["result"];
    ASSERT_FALSE(partners.empty());
    pos().setPartner(Partner(Json::parse(partners[0].dump())));
    ASSERT_TRUE(pos().addProduct(products().front(), 1));
    settle();  // the customer's loyalty balance, which prices the cart again
    for (const Answer& answer : shapesOfNothing()) {
        SCOPED_TRACE(answer.name);
        odoo->setFault(withMethod(answer.fault, "create_sale_order"));
        try {
            runTask(pos().createSaleOrder(true));
            ADD_FAILURE() << "no error";
        } catch (const AppException& e) {
            expectBadAnswerOf(e, QStringLiteral("create_sale_order"));
        }
        odoo->clearFaults();
        EXPECT_FALSE(pos().state().cart().isEmpty());
    }
    const std::optional<SaleOutcome> order = runTask(pos().createSaleOrder(true));
    ASSERT_TRUE(order);
    EXPECT_EQ(order->state, SaleState::confirmed);
    EXPECT_TRUE(pos().state().cart().isEmpty());
    const FakeJson status =
        odoo->executeKw("sale_order_status", FakeJson::array({1, order->order.uuid.toStdString()}))["result"];
    EXPECT_EQ(status.value("exists", FakeJson(false)), true);
    std::set<std::string> uuids;
    for (const FakeJson& request : odoo->requests("create_sale_order")) {
        uuids.insert(request["args"][1]["uuid"].get<std::string>());
    }
    EXPECT_EQ(uuids.size(), 1u) << "each attempt is the same sale order";
}

}  // namespace
}  // namespace corvel::test

// Every call that changes the server, against the fake server over TLS, through every kind of answer that leaves the
// workstation in doubt: refused, of the wrong shape before or after the server acted, cut before or after it acted,
// held past the time-out (by seconds, and by minutes on the till's clock) while the server still acts, and the server
// ending on the call. Each is settled the way the till settles it (asking the server for the call's key, or sending
// it again under the same key), and sent anew only once the server said it does not hold it: in every row the server
// ends with one record, and one the server made is never told as not done.

#include <functional>
#include <set>

#include "core/uuid.h"
#include "data/orders/cash_move_service.h"
#include "data/orders/recorded_order_calls.h"
#include "data/orders/refund_service.h"
#include "data/orders/server_writes.h"
#include "order_fixture.h"
#include "support/wait_until.h"

using namespace corvel;
using namespace corvel::test;

namespace {

// How an answer goes wrong, as the fake server's fault for the call's first send.
struct AnswerKind {
    const char* name;
    FakeJson fault;
    // The server acts on the call (before or without answering it).
    bool acts = false;
    enum class Wait { none, serverEnds, late, lateByMinutes } wait = Wait::none;
};

const std::vector<AnswerKind>& answerKinds() {
    using W = AnswerKind::Wait;
    static const std::vector<AnswerKind> kinds = {
        {"refused in the module's words", {{"kind", "refusal"}, {"code", "VALIDATION"}}, false},
        {"a wrong shape, nothing done", {{"kind", "result"}, {"result", FakeJson::array()}}, false},
        {"a wrong shape once done", {{"kind", "result"}, {"result", "OK"}, {"after", true}}, true},
        {"a page of HTML once done", {{"kind", "body"}, {"body", "html"}, {"after", true}}, true},
        {"a bad gateway once done", {{"kind", "status"}, {"status", 502}, {"after", true}}, true},
        {"cut before the server acted", {{"kind", "close"}}, false},
        {"cut after the server acted", {{"kind", "close_after"}}, true},
        {"late by seconds, the server still acting", {{"kind", "delay"}, {"detached", true}}, true, W::late},
        {"late by minutes, the server still acting", {{"kind", "delay"}, {"detached", true}}, true, W::lateByMinutes},
        {"the server ends on the call before acting", {{"kind", "exit"}}, false, W::serverEnds},
        {"the server ends on the call once done", {{"kind", "exit_after"}}, true, W::serverEnds},
    };
    return kinds;
}

// One write call as the till makes it: its first send, how a "maybe" of it is settled, and how many records of it
// the server holds.
struct Driver {
    std::function<ServerAct(std::shared_ptr<CorvelApi>)> act;
    std::function<ServerAct()> settle;
    std::function<int()> records;
};

class ServerWritesTest : public OrderServerTest {
protected:
    void SetUp() override {
        OrderServerTest::SetUp();
        // The call held past its time-out goes through a client that gives up sooner, so a row costs seconds.
        RpcClientOptions options;
        options.timeoutScale = 0.02;
        m_impatient = runTask(CorvelApi::connect(clientFor(m_log, true, options),
                                                 OdooCredentials(QUrl("https://localhost"), FakeOdoo::db,
                                                                 FakeOdoo::login, FakeOdoo::password)))
                          .api;
    }

    FakeJson state() { return m_odoo.control({{"action", "state"}})["state"]; }
    int delayed() { return m_odoo.control({{"action", "ping"}})["delayed"].get<int>(); }

    // A paid sale on the server; its record.
    Json soldOrder(int salt) {
        const SaleOutcome outcome = sell(m_till->sale(1, salt));
        EXPECT_EQ(outcome.state, SaleState::confirmed);
        return runTask(m_api->getOrder(1, (*outcome.order.result)["id"].get<int64_t>()));
    }

    static ServerAct sentAgain(const std::function<Json()>& call, const char* member) {
        try {
            const Json answer = call();
            if (answer.is_object() && answer.contains(member)) {
                return ServerAct::done(answer);
            }
            return ServerAct::maybe(std::nullopt);
        } catch (const AppException& error) {
            return ServerAct::provesNothingDone(error) ? ServerAct::notDone(error) : ServerAct::maybe(error);
        }
    }

    Driver driverFor(const QString& method, int row) {
        const int64_t sessionId = m_till->session().id();
        if (method == QLatin1String("cash_in_out")) {
            auto service = std::make_shared<CashMoveService>(*m_store, m_log, m_clock);
            const size_t before = state()["cash_moves"].size();
            return {[=](std::shared_ptr<CorvelApi> api) {
                        return runTask(service->move(api, {1, sessionId, "out", 7.5, "Timbres", std::nullopt})).act;
                    },
                    [=, this] { return runTask(service->settle(m_api, 1))->act; },
                    [=, this] { return static_cast<int>(state()["cash_moves"].size() - before); }};
        }
        if (method == QLatin1String("refund_order")) {
            auto service = std::make_shared<RefundService>(*m_store, m_log, m_clock);
            const Json sale = soldOrder(row);
            const int64_t orderId = sale["id"].get<int64_t>();
            RefundRequest request;
            request.configId = 1;
            request.orderId = orderId;
            request.orderName = QString::fromStdString(sale["name"].get<std::string>());
            request.paymentMethodId = 2;
            return {[=](std::shared_ptr<CorvelApi> api) { return runTask(service->refund(api, request)).act; },
                    [=, this] {
                        const std::vector<RefundOutcome> outcomes = runTask(service->settle(m_api, 1));
                        return outcomes.empty() ? ServerAct::maybe(std::nullopt) : outcomes.front().act;
                    },
                    [=, this] {
                        int refunds = 0;
                        const FakeJson now = state();
                        for (const FakeJson& order : now["orders"]) {
                            refunds += order.value("refunded_order_id", FakeJson()) == orderId ? 1 : 0;
                        }
                        return refunds;
                    }};
        }
        if (method == QLatin1String("invoice_order")) {
            const int64_t orderId = soldOrder(row)["id"].get<int64_t>();
            const int64_t partnerId = runTask(m_api->loadPartners(1)).front()["id"].get<int64_t>();
            const auto invoice = [=, this](std::shared_ptr<CorvelApi> api) {
                return runTask(RecordedOrderCalls::invoice(api, m_log, 1, orderId, partnerId));
            };
            return {invoice, [=, this] { return invoice(m_api); },
                    [=, this] { return runTask(m_api->getOrder(1, orderId)).value("is_invoiced", false) ? 1 : 0; }};
        }
        if (method == QLatin1String("reset_order_to_draft")) {
            const Json sale = soldOrder(row);
            const int64_t orderId = sale["id"].get<int64_t>();
            const auto inDraft = [=, this] {
                return runTask(m_api->getOrder(1, orderId)).value("state", "") == "draft";
            };
            return {[=, this](std::shared_ptr<CorvelApi> api) {
                        return runTask(RecordedOrderCalls::resetToDraft(api, m_log, 1, sale, std::nullopt));
                    },
                    // The orders page asks for the order: in draft, the correction can be resumed.
                    [=] { return inDraft() ? ServerAct::done(std::nullopt) : ServerAct::notDone(std::nullopt); },
                    [=] { return inDraft() ? 1 : 0; }};
        }
        if (method == QLatin1String("create_partner") || method == QLatin1String("create_product")) {
            const bool partner = method == QLatin1String("create_partner");
            const char* records = partner ? "partners_created" : "products_created";
            const size_t before = state()[records].size();
            const QString uuid = newUuid();
            const Json values = {{"name", "Écrit " + std::to_string(row)}, {"price", 3.5}};
            const auto create = [=](std::shared_ptr<CorvelApi> api) {
                return sentAgain(
                    [&] {
                        return partner ? runTask(api->createPartner(1, values, uuid))
                                       : runTask(api->createProduct(1, values, uuid));
                    },
                    "id");
            };
            return {create, [=, this] { return create(m_api); },
                    [=, this] { return static_cast<int>(state()[records].size() - before); }};
        }
        if (method == QLatin1String("log_deleted_lines")) {
            const QString uuid = newUuid();
            const Json entries = Json::array(
                {{{"client_uuid", uuid.toStdString()}, {"product_id", 1}, {"qty", 1}, {"session_id", sessionId}}});
            const auto send = [=](std::shared_ptr<CorvelApi> api) {
                try {
                    return runTask(api->logDeletedLines(1, entries)).contains(uuid) ? ServerAct::done(std::nullopt)
                                                                                    : ServerAct::maybe(std::nullopt);
                } catch (const AppException& error) {
                    return ServerAct::provesNothingDone(error) ? ServerAct::notDone(error) : ServerAct::maybe(error);
                }
            };
            return {send, [=, this] { return send(m_api); },
                    [=, this] {
                        int kept = 0;
                        const FakeJson now = state();
                        for (const FakeJson& known : now["deleted_lines"]) {
                            kept += known == uuid.toStdString() ? 1 : 0;
                        }
                        return kept;
                    }};
        }
        if (method == QLatin1String("terminal_payment_start")) {
            const QString reference = QStringLiteral("Order 00001-001-9%1").arg(row, 3, 10, QLatin1Char('0'));
            const std::string key = "3|" + reference.toStdString();
            return {[=](std::shared_ptr<CorvelApi> api) {
                        return sentAgain([&] { return runTask(api->terminalPaymentStart(1, 3, 12.0, reference)); },
                                         "status");
                    },
                    // The sale's line keeps the reference and asks the terminal's status by it.
                    [=, this] {
                        const Json status = runTask(m_api->terminalPaymentStatus(1, 3, reference));
                        return status.value("status", "unknown") == "unknown" ? ServerAct::notDone(std::nullopt)
                                                                              : ServerAct::done(status);
                    },
                    [=, this] { return state()["terminal"].contains(key) ? 1 : 0; }};
        }
        return {};
    }

    std::shared_ptr<CorvelApi> m_impatient;
};

// The calls of the registry this table drives through the data layer; the others are the application's own flows,
// each with its answers in doubt tested where it runs.
const std::set<QString> kDrivenElsewhere = {
    QStringLiteral("submit_order"),           QStringLiteral("create_sale_order"), QStringLiteral("close_session"),
    QStringLiteral("open_session"),           QStringLiteral("session_login"),     QStringLiteral("employee_login"),
    QStringLiteral("terminal_payment_cancel")};

TEST_F(ServerWritesTest, EveryWriteCallMakesOneRecordWhateverItsAnswer) {
    int row = 0;
    for (const ServerWrites::Write& write : ServerWrites::all()) {
        if (kDrivenElsewhere.count(write.method)) {
            continue;
        }
        for (const AnswerKind& kind : answerKinds()) {
            ++row;
            SCOPED_TRACE(write.method.toStdString() + ", " + kind.name);
            Driver driver = driverFor(write.method, row);
            ASSERT_TRUE(driver.act) << "no driver";
            FakeJson fault = kind.fault;
            fault["method"] = write.method.toStdString();
            fault["nth"] = 1;
            const bool late = kind.wait == AnswerKind::Wait::late || kind.wait == AnswerKind::Wait::lateByMinutes;
            if (late) {
                fault["delay_ms"] = 2500;
            }
            m_odoo.setFault(fault);
            ServerAct act = driver.act(late ? m_impatient : m_api);
            bool toldNotDone = act.state == ServerAct::State::notDone;
            if (kind.wait == AnswerKind::Wait::serverEnds) {
                ASSERT_TRUE(m_odoo.waitForExit());
                m_odoo.start();
            }
            if (late) {
                EXPECT_EQ(act.state, ServerAct::State::maybe) << "an answer that never came is no answer";
                if (kind.wait == AnswerKind::Wait::lateByMinutes) {
                    m_clock.advanceMs(120'000);
                }
                // Asked by its key while the server still works on it: absent, which proves nothing yet. (A call
                // settled by sending it again under its key, or by the state it leaves, cannot make a second record.)
                if (write.key == ServerWrites::Key::clientUuid && write.settledBy && delayed() > 0) {
                    const ServerAct early = driver.settle();
                    EXPECT_NE(early.state, ServerAct::State::notDone) << "a send may still land";
                    toldNotDone = toldNotDone || early.state == ServerAct::State::notDone;
                }
                ASSERT_TRUE(waitUntil([&] { return delayed() == 0; }, 20000));
            }
            m_odoo.clearFaults();
            for (int round = 0; act.state != ServerAct::State::done && round < 4; ++round) {
                if (act.state == ServerAct::State::maybe) {
                    // No send of it can still be running on the server any more.
                    m_clock.advanceMs(CashMoveService::kMayRunMs + 1000);
                    act = driver.settle();
                } else {
                    act = driver.act(m_api);
                }
                toldNotDone = toldNotDone || act.state == ServerAct::State::notDone;
            }
            EXPECT_EQ(act.state, ServerAct::State::done);
            EXPECT_EQ(driver.records(), 1) << "one record";
            if (kind.acts) {
                EXPECT_FALSE(toldNotDone) << "what the server did is never told as not done";
            }
        }
    }
}

// Every call of the module is either a read or listed with its key; a new call that changes the server cannot come
// in unlisted.
TEST_F(ServerWritesTest, EveryModuleCallIsAReadOrAListedWrite) {
    std::set<std::string> reads;
    for (const QString& read : ServerWrites::reads()) {
        reads.insert(read.toStdString());
    }
    // An unknown method is refused by name; a known one is answered or refused in the module's words.
    const FakeJson unknown = m_odoo.executeKw("no_such_call", FakeJson::array({1}));
    ASSERT_TRUE(unknown.contains("error"));
    std::set<std::string> writes;
    for (const ServerWrites::Write& write : ServerWrites::all()) {
        writes.insert(write.method.toStdString());
        EXPECT_EQ(reads.count(write.method.toStdString()), 0u) << write.method.toStdString();
        if (write.key != ServerWrites::Key::none) {
            EXPECT_FALSE(write.keyCarrier.isEmpty());
        }
        if (write.settledBy) {
            EXPECT_TRUE(reads.count(write.settledBy->toStdString())) << write.method.toStdString();
        }
    }
    // Every method the module knows (those the fake server answers other than "does not exist") is in one list.
    for (const std::string& method : {"get_server_info",
                                      "list_configs",
                                      "load_bootstrap",
                                      "load_products",
                                      "load_product_ids",
                                      "load_images",
                                      "load_stock",
                                      "load_partners",
                                      "session_login",
                                      "get_session_state",
                                      "open_session",
                                      "get_closing_data",
                                      "close_session",
                                      "session_report",
                                      "cash_in_out",
                                      "cash_move_status",
                                      "submit_order",
                                      "create_sale_order",
                                      "get_order_status",
                                      "sale_order_status",
                                      "list_orders",
                                      "get_order",
                                      "invoice_order",
                                      "reset_order_to_draft",
                                      "refund_order",
                                      "get_invoice_pdf",
                                      "employee_login",
                                      "search_partners",
                                      "create_partner",
                                      "create_product",
                                      "get_loyalty_balance",
                                      "log_deleted_lines",
                                      "terminal_payments_unused",
                                      "terminal_payment_start",
                                      "terminal_payment_status",
                                      "terminal_payment_cancel"}) {
        EXPECT_TRUE(reads.count(method) + writes.count(method) == 1) << method;
        const FakeJson answer = m_odoo.executeKw(method, FakeJson::array({1}));
        const std::string message = answer.contains("error") ? answer["error"].dump() : std::string();
        EXPECT_EQ(message.find("does not exist"), std::string::npos) << method << " is one the module knows";
    }
}

}  // namespace

// Every call that asks the server about a sale or changes what it keeps (whether it holds a sale or a sale order, the
// correction of a sale, a refund, an invoice, a reset to draft, a session's close), against the fake Odoo server
// over TLS, answered with each form an answer can take that is not the call's: nothing, a list, a number, text,
// HTML, a map of the wrong kinds, a record of another sale or session, figures out of bounds, a connection cut
// before or after the server acted, an answer that comes after the till gave up, the server down. For each, the
// outcome told is the server's truth or "maybe", never a type error; nothing is sold twice, lost, cancelled while
// the server holds it, or refunded twice; and "maybe" is settled by asking the server for that record.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <chrono>
#include <cmath>

#include "core/uuid.h"
#include "data/orders/order_service.h"
#include "data/orders/recorded_order_calls.h"
#include "data/orders/refund_service.h"
#include "data/rpc/server_answer.h"
#include "domain/pos/cart_calculator.h"
#include "fake_odoo_fixture.h"
#include "l10n/s.h"
#include "state/pos_controller.h"
#include "support/app/test_app.h"
#include "support/app/till_checkout.h"
#include "support/run_task.h"
#include "support/server/fake_server_app.h"

namespace corvel::test {
namespace {

using namespace std::chrono_literals;

// The till gives up on any call after this long; an answer held back longer comes after it gave up.
constexpr auto kCallCap = 4s;
constexpr int kPastTheCapMs = 9000;
const char* const kOtherUuid = "00000000-0000-4000-8000-000000000000";

// How a row's fault treats the call on the server.
enum class Acts {
    no,     // the server never carries it out
    yes,    // carried out before the till hears anything
    later,  // carried out after the till gave up waiting
};

struct Row {
    std::string name;
    FakeJson fault;  // without its "method"; null: the server is down
    Acts acts;
    // The till hears from the server (an answer, even one it cannot read): the server is done with the call.
    bool answered;
};

FakeJson result(FakeJson value) {
    return {{"kind", "result"}, {"result", std::move(value)}};
}
FakeJson patch(FakeJson value) {
    return {{"kind", "patch"}, {"result", std::move(value)}};
}

// The grammar for a call that changes something, with the call's own map of wrong kinds, its record of another
// thing, and its figures out of bounds.
std::vector<Row> grammar(FakeJson wrongKinds, FakeJson another, FakeJson huge, FakeJson absurd) {
    return {
        {"{}", result(FakeJson::object()), Acts::no, true},
        {"[]", result(FakeJson::array()), Acts::no, true},
        {"null", result(nullptr), Acts::no, true},
        {"a number", result(42), Acts::no, true},
        {"a string", result("ok"), Acts::no, true},
        {"HTML with status 200", {{"kind", "body"}, {"body", "html"}}, Acts::no, true},
        {"[] once done", patch(FakeJson::array()), Acts::yes, true},
        {"a map of wrong kinds once done", patch(std::move(wrongKinds)), Acts::yes, true},
        {"another's record once done", patch(std::move(another)), Acts::yes, true},
        {"huge figures once done", patch(std::move(huge)), Acts::yes, true},
        {"absurd figures once done", patch(std::move(absurd)), Acts::yes, true},
        {"cut before the server acted", {{"kind", "close"}}, Acts::no, false},
        {"cut after the server acted", {{"kind", "close_after"}}, Acts::yes, false},
        {"past the till's time-out", {{"kind", "delay"}, {"delay_ms", kPastTheCapMs}}, Acts::later, false},
        {"the server down", nullptr, Acts::no, false},
    };
}

// The answers to "does the server hold this?" that say neither yes nor no, with whether the till can reach the
// server at all.
struct StatusRow {
    std::string name;
    FakeJson fault;  // null: the server is down
    bool reached;
};

std::vector<StatusRow> statusGrammar(const std::string& reference) {
    return {
        {"{}", result(FakeJson::object()), true},
        {"[]", result(FakeJson::array()), true},
        {"null", result(nullptr), true},
        {"a number", result(42), true},
        {"a string", result("ok"), true},
        {"exists as text", result({{"exists", "yes"}}), true},
        {"exists as a number", result({{"exists", 1}}), true},
        {"HTML with status 200", {{"kind", "body"}, {"body", "html"}}, true},
        {"a record naming nothing", result({{"exists", true}, {"id", 7}}), true},
        {"another sale's record with this reference",
         result({{"exists", true}, {"id", 7}, {"uuid", kOtherUuid}, {"pos_reference", reference}, {"name", reference}}),
         true},
        {"another sale absent", result({{"exists", false}, {"uuid", kOtherUuid}}), true},
        {"this sale's reference without a uuid",
         result({{"exists", true}, {"id", 7}, {"pos_reference", reference}, {"name", reference}}), true},
        {"absent, naming a record's id", result({{"exists", false}, {"id", 7}}), true},
        {"absent, naming another reference", result({{"exists", false}, {"pos_reference", "Order 99999-999-9999"}}),
         true},
        {"cut", {{"kind", "close"}}, false},
        {"past the till's time-out", {{"kind", "delay"}, {"delay_ms", kPastTheCapMs}}, false},
        {"the server down", nullptr, false},
    };
}

TestAppOptions cappedOptions() {
    TestAppOptions options = fakeServerAppOptions();
    options.realServer->callTimeoutCap = std::chrono::duration_cast<std::chrono::milliseconds>(kCallCap);
    return options;
}

class AnswerGrammar : public ::testing::Test {
protected:
    void SetUp() override {
        odoo = startedFakeServer();
        connectToFakeServer(app, *odoo);
        ASSERT_TRUE(signInEmployee(app, 1, QStringLiteral("1234")));
        ASSERT_TRUE(state().canSell());
        settle();
    }
    void TearDown() override {
        if (!odoo->isRunning()) {
            odoo->start();
        }
        settle();
    }

    const AppState& state() { return app.controller().state(); }
    std::shared_ptr<CorvelApi> api() { return app.controller().moduleClient(); }
    OrderService& orders() { return app.services().orderService(); }
    int64_t cfg() { return state().boot()->config().id(); }
    void settle() {
        QDeadlineTimer deadline(20000);
        QCoreApplication::processEvents();
        while (app.controller().runningTasks() > 0 && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    PendingOrder row(const QString& uuid) {
        auto found = app.folder.store().getOrder(uuid);
        found.waitForFinished();
        return *found.result();
    }

    // Sets the row's fault on the call, or stops the server.
    void inject(const FakeJson& fault, const char* method) {
        if (fault.is_null()) {
            odoo->stop();
            return;
        }
        FakeJson named = fault;
        named["method"] = method;
        odoo->setFault(named);
    }
    void heal() {
        if (!odoo->isRunning()) {
            odoo->start();
        }
        odoo->clearFaults();
    }
    // Waits until the server carried out a call the till gave up on.
    bool serverSays(const std::function<bool()>& condition) {
        QDeadlineTimer deadline(30000);
        while (!condition()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        }
        return true;
    }

    // A sale of three units of one product, paid in cash through the journal; submitted with the fault when one is
    // given (a pending sale the server holds or not).
    SaleOutcome sell(std::optional<FakeJson> submitFault = std::nullopt, std::optional<Partner> customer = {}) {
        const PosBootstrap& boot = *state().boot();
        Cart cart(boot.config().pricelistId());
        cart.partner = customer;
        const std::vector<Product>& products = state().catalog()->products();
        for (size_t i = 0; i < products.size(); ++i) {
            const Product& p = products[(m_next + i) % products.size()];
            if (p.lstPrice() > 0 && !p.toWeight() && p.data().value("is_combo", false) != true) {
                cart.add(p, false, 3);
                m_next += i + 1;
                break;
            }
        }
        CartTotals totals = CartCalculator(boot).compute(cart);
        std::vector<PaymentLine> payments{PaymentLine(boot.paymentMethods()[0], totals.total)};
        if (submitFault) {
            inject(*submitFault, "submit_order");
        }
        CheckoutRequest request =
            tillCheckout(state(), std::move(cart), std::move(totals), std::move(payments), state().employee()->id());
        SaleOutcome outcome = runTask(orders().checkout(std::move(request), true));
        odoo->clearFaults();
        return outcome;
    }
    // The server's record of a sale, by its uuid; null when it holds none.
    FakeJson serverOrder(const QString& uuid) {
        const FakeJson status = odoo->executeKw("get_order_status", FakeJson::array({1, uuid.toStdString()}))["result"];
        if (status.value("exists", false) != true) {
            return nullptr;
        }
        return odoo->executeKw("get_order", FakeJson::array({1, status["id"]}))["result"];
    }
    // How many units of the sale's first line the server's refunds took back.
    double refunded(int64_t orderId) {
        const FakeJson order = odoo->executeKw("get_order", FakeJson::array({1, orderId}))["result"];
        return order["lines"][0]["refunded_qty"].get<double>();
    }

    std::unique_ptr<FakeOdoo> odoo;
    TestApp app{cappedOptions()};
    size_t m_next = 0;
};

// "Is this sale in Odoo?" for the receipt screen's checked cancellation and for a correction, about a sale the server
// holds and one it never got (both answered unreadably when sent): no answer but an explicit absent cancels or
// withdraws, no answer but one naming the sale confirms; the others change nothing and are told as such. Asked again
// once the server answers plainly, each ends as the server's truth, and the sale is on the server once.
TEST_F(AnswerGrammar, OrderStatusCancelsOrConfirmsOnlyOnAnAnswerNamingTheSale) {
    // A status naming this sale's uuid with another order's id: one of the two is not this sale's.
    const SaleOutcome other = sell();
    ASSERT_EQ(other.state, SaleState::confirmed);
    const FakeJson otherId = serverOrder(other.order.uuid)["id"];
    for (const bool held : {true, false}) {
        for (const bool correction : {false, true}) {
            const SaleOutcome sale =
                sell(held ? patch(FakeJson::array()) : result(FakeJson::array()));  // recorded or not, answered []
            ASSERT_EQ(sale.state, SaleState::unconfirmed);
            const QString uuid = sale.order.uuid;
            std::vector<StatusRow> rows = statusGrammar(sale.order.reference.toStdString());
            rows.push_back({"this sale's uuid with another order's id",
                            result({{"exists", true}, {"uuid", "$arg/1"}, {"id", otherId}}), true});
            for (const StatusRow& r : rows) {
                SCOPED_TRACE(std::string(held ? "held, " : "not held, ") + (correction ? "correction, " : "cancel, ") +
                             r.name);
                inject(r.fault, "get_order_status");
                std::optional<AppException> told;
                try {
                    if (correction) {
                        runTask(orders().withdrawForCorrection(uuid));
                    } else {
                        runTask(orders().cancelIfAbsent(uuid));
                    }
                    ADD_FAILURE() << "an answer that says nothing decided the sale";
                } catch (const AppException& e) {
                    told = e;
                }
                heal();
                ASSERT_TRUE(told);
                if (r.reached) {
                    EXPECT_EQ(told->code(), QStringLiteral("ORDER_STATUS_UNKNOWN")) << told->toString().toStdString();
                    EXPECT_FALSE(S(QStringLiteral("fr")).error(*told).contains(QStringLiteral("corvel.pos.api")))
                        << "told as such, not as the raw answer";
                } else {
                    EXPECT_TRUE(told->retryable()) << told->toString().toStdString();
                }
                EXPECT_EQ(row(uuid).status, QStringLiteral("pending")) << "nothing changed";
            }
            // An answer naming the sale with figures and an id no shop has: the server holds it, the figures and
            // the id are not kept.
            if (held) {
                inject(patch({{"amount_total", 1e308}, {"id", -3}}), "get_order_status");
                EXPECT_FALSE(runTask(orders().cancelIfAbsent(uuid)));
                heal();
                EXPECT_EQ(row(uuid).status, QStringLiteral("synced"));
                ASSERT_TRUE(row(uuid).result);
                EXPECT_LT(std::fabs(row(uuid).result->value("amount_total", 0.0)), 1e6);
                EXPECT_FALSE(row(uuid).result->contains("id"));
                continue;
            }
            // The plain answer settles it.
            if (correction) {
                EXPECT_EQ(runTask(orders().withdrawForCorrection(uuid)).status, QStringLiteral("cancelled"));
            } else {
                EXPECT_TRUE(runTask(orders().cancelIfAbsent(uuid)));
            }
            EXPECT_TRUE(serverOrder(uuid).is_null());
        }
    }
    // Every sale the server holds is there once; the queue has nothing left to send twice.
    runTask(orders().flushPending(cfg()));
    const FakeJson list = odoo->executeKw("list_orders", FakeJson::array({1}), FakeJson{{"limit", 500}})["result"];
    std::set<std::string> uuids;
    for (const FakeJson& order : list) {
        EXPECT_TRUE(uuids.insert(order["uuid"].get<std::string>()).second) << "a sale recorded twice";
    }
}

// A sale order whose cart changed is let go only once the server says, in so many words, it does not hold it: every
// other answer keeps it waiting (and the changed cart is neither sold nor made a second order).
TEST_F(AnswerGrammar, SaleOrderStatusLetsASaleOrderGoOnlyOnAnExplicitAbsent) {
    const FakeJson partners = odoo->executeKw("load_partners", FakeJson::array({1}))["result"];
    const Partner customer(Json::parse(partners[0].dump()));
    for (const bool held : {true, false}) {
        const PosBootstrap& boot = *state().boot();
        Cart cart(boot.config().pricelistId());
        cart.partner = customer;
        cart.add(state().catalog()->products().front(), false, 2);
        const CartTotals totals = CartCalculator(boot).compute(cart);
        Json payload{{"uuid", newUuid().toStdString()},
                     {"partner_id", customer.id()},
                     {"pricelist_id", false},
                     {"fiscal_position_id", false},
                     {"employee_id", false},
                     {"note", ""},
                     {"date_order", "2027-01-15 10:00:00"},
                     {"lines", OrderService::linesPayload(totals)}};
        const QString uuid = QString::fromStdString(payload["uuid"].get<std::string>());
        inject(held ? patch(FakeJson::array()) : result(FakeJson::array()), "create_sale_order");
        EXPECT_THROW(runTask(orders().createSaleOrder(boot, QStringLiteral("Caisse"), true, true, customer, payload, 0,
                                                      QString(), totals)),
                     AppException);
        heal();
        for (const StatusRow& r : statusGrammar(std::string())) {
            SCOPED_TRACE(std::string(held ? "held, " : "not held, ") + r.name);
            inject(r.fault, "sale_order_status");
            try {
                runTask(orders().letSaleOrderGo(uuid));
                ADD_FAILURE() << "let go on an answer that says nothing";
            } catch (const AppException& e) {
                EXPECT_EQ(e.code(), QString::fromLatin1(OrderService::kSaleOrderWaiting)) << e.toString().toStdString();
            }
            heal();
            EXPECT_EQ(row(uuid).status, QStringLiteral("pending"));
        }
        if (held) {
            try {
                runTask(orders().letSaleOrderGo(uuid));
                ADD_FAILURE() << "a sale order the server holds was let go";
            } catch (const AppException& e) {
                EXPECT_EQ(e.code(), QString::fromLatin1(OrderService::kSaleOrderRecorded));
            }
            EXPECT_EQ(row(uuid).status, QStringLiteral("synced"));
        } else {
            runTask(orders().letSaleOrderGo(uuid));
            EXPECT_EQ(row(uuid).status, QStringLiteral("cancelled"));
        }
    }
}

// A refund of one unit, answered with each form: done when the server did it, not done when the server answered
// without doing it, "maybe" when it may still be doing it (then settled by asking for the refund's uuid: a second
// refund is refused meanwhile). Never told as failed when done, never refunded twice.
TEST_F(AnswerGrammar, RefundsAreDoneNotDoneOrMaybeAndNeverMadeTwice) {
    RefundService& refunds = app.services().refundService();
    const std::vector<Row> rows =
        grammar({{"uuid", 5}, {"id", "x"}, {"amount_total", "12,00"}}, {{"uuid", kOtherUuid}, {"id", 1}},
                {{"amount_total", 1e308}}, {{"amount_total", -1e308}, {"id", -3}});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const SaleOutcome sale = sell();
        ASSERT_EQ(sale.state, SaleState::confirmed);
        const int64_t orderId = sale.order.result->at("id").get<int64_t>();
        const int64_t lineId = sale.order.result->at("lines")[0]["id"].get<int64_t>();
        RefundRequest request;
        request.configId = cfg();
        request.orderId = orderId;
        request.orderName = QStringLiteral("Vente %1").arg(orderId);
        request.paymentMethodId = state().boot()->paymentMethods()[0].id();
        request.lines = CorvelApi::RefundLines{{lineId, 1.0}};
        inject(r.fault, "refund_order");
        const RefundOutcome outcome = runTask(refunds.refund(api(), request));
        heal();
        EXPECT_FALSE(outcome.earlier);
        if (r.acts == Acts::yes) {
            EXPECT_EQ(outcome.act.state, ServerAct::State::done);
            ASSERT_TRUE(outcome.act.record) << "the refund is read from the server again";
            EXPECT_EQ(outcome.act.record->at("uuid"), outcome.uuid.toStdString());
            EXPECT_LT(std::fabs(outcome.act.record->at("amount_total").get<double>()), 1e6);
            EXPECT_EQ(refunded(orderId), 1.0);
            continue;
        }
        if (r.answered) {
            EXPECT_EQ(outcome.act.state, ServerAct::State::notDone) << "the server answered without refunding";
            EXPECT_EQ(refunded(orderId), 0.0);
            continue;
        }
        ASSERT_EQ(outcome.act.state, ServerAct::State::maybe);
        ASSERT_TRUE(outcome.act.failure);
        // While in doubt, another refund of the sale is not asked: the first is asked about instead.
        const size_t asked = odoo->requests("refund_order").size();
        if (r.acts == Acts::later) {
            ASSERT_TRUE(serverSays([&] { return refunded(orderId) == 1.0; }));
            const RefundOutcome again = runTask(refunds.refund(api(), request));
            EXPECT_TRUE(again.earlier);
            EXPECT_EQ(again.act.state, ServerAct::State::done);
            EXPECT_EQ(again.uuid, outcome.uuid);
        } else {
            const RefundOutcome again = runTask(refunds.refund(api(), request));
            EXPECT_TRUE(again.earlier);
            EXPECT_EQ(again.act.state, ServerAct::State::maybe) << "absent, but maybe still running there";
            EXPECT_EQ(odoo->requests("refund_order").size(), asked);
            // Once the call cannot be running any more, absent means it was not made.
            app.clock.advanceMs(RefundService::kMayRunMs);
            app.controller().touch();
            const std::vector<RefundOutcome> settled = runTask(refunds.settle(api(), cfg()));
            ASSERT_EQ(settled.size(), 1u);
            EXPECT_EQ(settled[0].act.state, ServerAct::State::notDone);
            EXPECT_EQ(refunded(orderId), 0.0);
        }
        EXPECT_EQ(odoo->requests("refund_order").size(), asked) << "nothing was refunded a second time";
        EXPECT_TRUE(runTask(refunds.settle(api(), cfg())).empty()) << "nothing left in doubt";
    }
}

// Invoicing a recorded sale, answered with each form: done when the server invoiced it, not done when it answered
// without invoicing, "maybe" while a call may still be running there; the invoice is made once, and asked again it
// is the same one.
TEST_F(AnswerGrammar, InvoicesAreDoneNotDoneOrMaybe) {
    const FakeJson partners = odoo->executeKw("load_partners", FakeJson::array({1}))["result"];
    const Partner customer(Json::parse(partners[0].dump()));
    const std::vector<Row> rows =
        grammar({{"invoice", 5}, {"id", "x"}}, {{"id", 1}, {"invoice", {{"name", "FAC/OTHER"}}}},
                {{"amount_total", 1e308}}, {{"amount_total", -1e308}, {"id", -3}});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const SaleOutcome sale = sell(std::nullopt, customer);
        ASSERT_EQ(sale.state, SaleState::confirmed);
        const int64_t orderId = sale.order.result->at("id").get<int64_t>();
        inject(r.fault, "invoice_order");
        const ServerAct act =
            runTask(RecordedOrderCalls::invoice(api(), app.logger, cfg(), orderId, std::optional<int64_t>()));
        heal();
        const FakeJson now = odoo->executeKw("get_order", FakeJson::array({1, orderId}))["result"];
        if (r.acts == Acts::yes) {
            EXPECT_EQ(act.state, ServerAct::State::done);
            ASSERT_TRUE(act.record);
            EXPECT_EQ(RecordedOrderCalls::invoiceName(*act.record).toStdString(), now["invoice"]["name"]);
            continue;
        }
        if (r.answered) {
            EXPECT_EQ(act.state, ServerAct::State::notDone);
            EXPECT_EQ(now["invoice"], false);
        } else {
            EXPECT_EQ(act.state, ServerAct::State::maybe);
            if (r.acts == Acts::later) {
                ASSERT_TRUE(serverSays([&] {
                    return odoo->executeKw("get_order", FakeJson::array({1, orderId}))["result"]["invoice"].is_object();
                }));
            }
        }
        // Asked again: one invoice.
        const ServerAct again =
            runTask(RecordedOrderCalls::invoice(api(), app.logger, cfg(), orderId, std::optional<int64_t>()));
        EXPECT_EQ(again.state, ServerAct::State::done);
        const FakeJson after = odoo->executeKw("get_order", FakeJson::array({1, orderId}))["result"];
        ASSERT_TRUE(again.record);
        EXPECT_EQ(RecordedOrderCalls::invoiceName(*again.record).toStdString(), after["invoice"]["name"]);
    }
}

// Putting a recorded sale back to draft for a correction, answered with each form: done only with this order's own
// record in draft (a record of another order is not the one to edit), settled by asking for the order; the cart it
// opens would edit this order's uuid.
TEST_F(AnswerGrammar, AResetToDraftEditsOnlyThisOrder) {
    const std::vector<Row> rows = grammar({{"state", 5}, {"id", "x"}}, {{"id", 1}, {"uuid", kOtherUuid}},
                                          {{"amount_total", 1e308}}, {{"amount_total", -1e308}, {"id", -3}});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const SaleOutcome sale = sell();
        ASSERT_EQ(sale.state, SaleState::confirmed);
        const Json order = runTask(api()->getOrder(cfg(), sale.order.result->at("id").get<int64_t>()));
        inject(r.fault, "reset_order_to_draft");
        const ServerAct act =
            runTask(RecordedOrderCalls::resetToDraft(api(), app.logger, cfg(), order, state().employee()->id()));
        heal();
        const FakeJson now = odoo->executeKw("get_order", FakeJson::array({1, order["id"]}))["result"];
        if (r.acts == Acts::yes) {
            ASSERT_EQ(act.state, ServerAct::State::done);
            ASSERT_TRUE(act.record);
            EXPECT_TRUE(RecordedOrderCalls::isOrder(*act.record, order["id"].get<int64_t>(),
                                                    QString::fromStdString(order["uuid"].get<std::string>())));
            EXPECT_EQ(now["state"], "draft");
        } else if (r.answered) {
            EXPECT_EQ(act.state, ServerAct::State::notDone);
            EXPECT_NE(now["state"], "draft");
        } else {
            EXPECT_EQ(act.state, ServerAct::State::maybe);
        }
    }
}

// Closing the session, answered with each form: closed when the server closed it (the till on the session screen,
// nothing cached as open), not closed when it answered without closing, "maybe" while a close may still be running;
// a "maybe" is settled by the server's session state at the next beat, and closing again is harmless.
TEST_F(AnswerGrammar, ClosesAreDoneNotDoneOrMaybe) {
    const FakeJson session = odoo->executeKw("get_session_state", FakeJson::array({1}))["result"]["session"];
    FakeJson another = session;
    another["id"] = session["id"].get<int64_t>() + 1000;
    const std::vector<Row> rows = grammar({{"successful", "yes"}}, {{"session", another}}, {{"cash_difference", 1e308}},
                                          {{"cash_difference", -1e308}, {"session", {{"id", -3}}}});
    const auto reopen = [&] {
        heal();
        settle();
        if (!state().online()) {
            runTask(app.controller().beat());
            settle();
        }
        if (state().phase() == AppPhase::session) {
            runTask(app.controller().openSession(QStringLiteral("Fond"), 100));
        }
        settle();
        ASSERT_EQ(state().phase(), AppPhase::pos);
        ASSERT_TRUE(state().canSell());
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const int64_t sessionId = state().session()->id();
        const auto closedThere = [&] {
            const FakeJson now = odoo->executeKw("get_session_state", FakeJson::array({1}))["result"]["session"];
            return !now.is_object() || now["id"] != sessionId;
        };
        inject(r.fault, "close_session");
        const ServerAct act = runTask(app.controller().closeSession(std::nullopt, QString(), {}));
        if (r.acts == Acts::yes) {
            EXPECT_EQ(act.state, ServerAct::State::done);
            EXPECT_EQ(state().phase(), AppPhase::session);
            EXPECT_TRUE(closedThere());
            reopen();
            continue;
        }
        if (r.answered) {
            EXPECT_EQ(act.state, ServerAct::State::notDone);
            ASSERT_TRUE(act.failure);
            EXPECT_EQ(state().phase(), AppPhase::pos);
            EXPECT_FALSE(closedThere());
            reopen();
            continue;
        }
        EXPECT_EQ(act.state, ServerAct::State::maybe);
        EXPECT_EQ(state().phase(), AppPhase::pos) << "nothing is known yet";
        heal();
        if (r.acts == Acts::later) {
            // Closed there meanwhile: closing again is refused as closed already, which is told as done.
            ASSERT_TRUE(serverSays(closedThere));
            const ServerAct again = runTask(app.controller().closeSession(std::nullopt, QString(), {}));
            EXPECT_EQ(again.state, ServerAct::State::done);
            EXPECT_EQ(state().phase(), AppPhase::session);
            reopen();
            continue;
        }
        // The next beat asks the server's session state.
        runTask(app.controller().beat());
        settle();
        runTask(app.controller().beat());
        settle();
        EXPECT_EQ(state().phase(), AppPhase::pos) << "the server shows the session open";
        reopen();
    }
}

}  // namespace
}  // namespace corvel::test

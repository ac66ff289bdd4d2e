// Loyalty and checkout through the sale controller over the real journal, with the scripted module when online:
// balances and rewards, quick payment, the last-sale card, refusals, sale orders, pro-forma and terminal references.

#include <gtest/gtest.h>

#include "core/app_exception.h"
#include "core/fmt.h"
#include "data/orders/order_service.h"
#include "data/store/sqlite_store.h"
#include "support/app/controller_checks.h"
#include "support/app/sale_till.h"
#include "support/run_task.h"

namespace corvel::test {
namespace {

SaleTillOptions shop(AppSettings settings = {}) {
    SaleTillOptions options;
    options.settings = std::move(settings);
    options.changeBoot = [](Json& boot) {
        boot["payment_methods"] = Json::parse(R"([
            {"id": 1, "name": "Espèces", "type": "cash", "is_cash_count": true},
            {"id": 2, "name": "Carte", "type": "bank", "is_cash_count": false}])");
        boot["config"]["cash_rounding"] = false;
        // A free product for 10 points.
        boot["loyalty"]["programs"][0]["rewards"].push_back(Json{{"id", 14},
                                                                 {"type", "product"},
                                                                 {"description", "Savon offert"},
                                                                 {"required_points", 10},
                                                                 {"reward_product_ids", {99, 5}},
                                                                 {"reward_product_qty", 1}});
    };
    return options;
}

// Online through the scripted module, on the cached point of sale.
void goOnline(SaleTill& till) {
    till.app.module->clear("connect");
    till.app.module->answer("list_configs", Json::array({configJson(1, "Caisse 1")}));
    till.app.module->answer("get_session_state",
                            Json{{"session", {{"id", 7}, {"name", "POS/00007"}, {"state", "opened"}}}});
    till.app.module->answer("session_login", 2);
}

Json balance(double points) {
    return Json::array({Json{{"program_id", 9}, {"points", 999}}, Json{{"program_id", 4}, {"points", points}}});
}

PaymentMethodInfo method(SaleTill& till, int64_t id) {
    for (const PaymentMethodInfo& m : till.app.controller().state().boot()->paymentMethods()) {
        if (m.id() == id) {
            return m;
        }
    }
    throw std::logic_error("no such method");
}

LoyaltyRewardDef reward(SaleTill& till, int64_t id) {
    const std::optional<LoyaltyProgramDef> program = till.pos().loyaltyProgram();
    for (const LoyaltyRewardDef& r : program->rewards) {
        if (r.id == id) {
            return r;
        }
    }
    throw std::logic_error("no such reward");
}

TEST(PosLoyalty, OnlyTheLatestBalanceForTheCurrentCustomerIsApplied) {
    SaleTill till(shop());
    goOnline(till);
    till.start();
    ASSERT_TRUE(till.app.controller().state().online());
    PosController& pos = till.pos();
    pos.addProduct(till.productById(2));

    // Nadia's balance is slow; meanwhile the cashier switches to Karim, whose answer comes first.
    till.app.module->answer("get_loyalty_balance", balance(500), 300).answer("get_loyalty_balance", balance(40));
    pos.setPartner(till.partner(7));
    pos.setPartner(till.partner(8));
    till.settle();
    EXPECT_EQ(till.app.module->count("get_loyalty_balance"), 2);
    EXPECT_EQ(till.cart().loyaltyPoints, 40) << "Nadia's late answer is dropped";

    // Two requests for the same customer: the older, slower one does not overwrite the newer.
    till.app.module->clear("get_loyalty_balance");
    till.app.module->answer("get_loyalty_balance", balance(70), 300).answer("get_loyalty_balance", balance(80));
    auto older = pos.refreshLoyalty();
    auto newer = pos.refreshLoyalty();
    runTask(std::move(newer));
    runTask(std::move(older));
    EXPECT_EQ(till.cart().loyaltyPoints, 80);

    // The customer removed while the balance is on its way: nothing is written.
    till.app.module->clear("get_loyalty_balance");
    till.app.module->answer("get_loyalty_balance", balance(5), 100);
    auto pending = pos.refreshLoyalty();
    pos.setPartner(std::nullopt);
    runTask(std::move(pending));
    EXPECT_FALSE(till.cart().loyaltyPoints);

    // A failed request leaves the balance as it was; a map without the program counts as 0 points.
    pos.setPartner(till.partner(7));
    till.settle();
    till.app.module->clear("get_loyalty_balance");
    till.app.module->fail("get_loyalty_balance", unreachableError());
    runTask(pos.refreshLoyalty());
    EXPECT_EQ(till.cart().loyaltyPoints, 5);
    till.app.module->clear("get_loyalty_balance");
    till.app.module->answer("get_loyalty_balance", Json::array({Json{{"program_id", 9}, {"points", 999}}}));
    runTask(pos.refreshLoyalty());
    EXPECT_EQ(till.cart().loyaltyPoints, 0);
}

TEST(PosLoyalty, ApplyingAndRemovingRewards) {
    SaleTill till(shop());
    till.start();  // offline: no balance can be fetched
    PosController& pos = till.pos();
    pos.addProduct(till.productById(2), 4);
    const LoyaltyRewardDef tenPercent = reward(till, 10);

    EXPECT_FALSE(pos.applyReward(tenPercent));
    EXPECT_EQ(till.messageKey(), QStringLiteral("loyalty.msg_no_customer"));
    pos.setPartner(till.partner(7));
    EXPECT_FALSE(pos.applyReward(tenPercent));
    EXPECT_EQ(till.messageKey(), QStringLiteral("loyalty.msg_balance_unknown")) << "offline";

    pos._cart().loyaltyPoints = 120;
    EXPECT_FALSE(pos.applyReward(reward(till, 10)) && pos.applyReward(reward(till, 12))) << "130 points asked of 120";
    EXPECT_EQ(till.messageKey(), QStringLiteral("loyalty.err.NOT_ENOUGH_POINTS"));
    ASSERT_EQ(till.cart().rewardRequests.size(), 1u) << "the first reward stays";

    EXPECT_TRUE(pos.applyReward(reward(till, 14)));
    EXPECT_EQ(till.messageKey(), QStringLiteral("loyalty.msg_applied"));
    EXPECT_EQ(till.state().message()->param(QStringLiteral("reward")).toString(),
              Fmt::isolated(QStringLiteral("Savon offert")));
    ASSERT_EQ(till.cart().lines.size(), 2u) << "the first reward product the catalogue knows was added";
    EXPECT_EQ(till.cart().lines[1].product.id(), 5);
    EXPECT_EQ(till.cart().rewardRequests.size(), 2u);

    pos.removeReward(5);
    pos.removeReward(-1);
    EXPECT_EQ(till.cart().rewardRequests.size(), 2u);
    pos.removeReward(0);
    ASSERT_EQ(till.cart().rewardRequests.size(), 1u);
    EXPECT_EQ(till.cart().rewardRequests[0].rewardId, 14);

    LoyaltyRewardDef missing = reward(till, 14);
    missing.rewardProductIds = {99};
    pos.removeLine(till.lineAt(1));
    EXPECT_FALSE(pos.applyReward(missing));
    EXPECT_EQ(till.messageKey(), QStringLiteral("loyalty.err.REWARD_PRODUCT_MISSING"));
}

TEST(PosCheckout, QuickPayOfflineAndTheTerminalReference) {
    SaleTill till(shop());
    till.start();
    PosController& pos = till.pos();
    pos.addProduct(till.productById(2), 3);  // 3 x 3.00 + 20 % = 10.80
    ASSERT_NEAR(till.state().totals().total, 10.8, 1e-9);

    // A card terminal asks twice for the same sale: one reserved number.
    const QString reference = runTask(pos.terminalReference());
    EXPECT_EQ(reference, QStringLiteral("00007-002-0001"));
    EXPECT_EQ(runTask(pos.terminalReference()), reference);

    // Refused by the payment rules: a notice and nothing journaled.
    EXPECT_FALSE(runTask(pos.quickPay(method(till, 1), 5.0)));
    EXPECT_EQ(till.messageKey(), QStringLiteral("pay.err_insufficient"));

    std::vector<bool> busy;
    pos.listen(&pos, [&](const PosState*, const PosState& next) { busy.push_back(next.busy()); });
    const std::optional<SaleOutcome> sale = runTask(pos.quickPay(method(till, 1), 20.0));
    ASSERT_TRUE(sale);
    EXPECT_EQ(sale->state, SaleState::pendingOffline);
    EXPECT_EQ(sale->order.reference, QStringLiteral("Order 00007-002-0001")) << "the number the terminal got";
    EXPECT_TRUE(till.cart().isEmpty());
    ASSERT_NE(till.state().lastSale(), nullptr);
    EXPECT_EQ(till.state().lastSale()->reference, QStringLiteral("Order 00007-002-0001"));
    EXPECT_NEAR(till.state().lastSale()->figures.change, 9.2, 1e-9);
    EXPECT_NEAR(till.state().lastSale()->figures.due(), 10.8, 1e-9);
    EXPECT_TRUE(busy.front());
    EXPECT_FALSE(till.state().busy());

    // A new cart reserves the next number; a product added removes the card.
    pos.addProduct(till.productById(5), 8);
    EXPECT_EQ(till.state().lastSale(), nullptr);
    EXPECT_EQ(runTask(pos.terminalReference()), QStringLiteral("00007-002-0002"));
    // Nothing due in cash: no payment line at all.
    pos.setQty(till.lineAt(0), 0);
    pos.addProduct(till.productById(2), 1);
    pos.addProduct(till.productById(2), -1);
    const std::optional<SaleOutcome> zero = runTask(pos.quickPay(method(till, 2), std::nullopt));
    ASSERT_TRUE(zero);
    EXPECT_TRUE(zero->order.payload["payments"].empty());
    EXPECT_EQ(zero->order.reference, QStringLiteral("Order 00007-002-0002"));

    // An empty cart: nothing for the quick payment, a refusal for checkout.
    EXPECT_FALSE(runTask(pos.quickPay(method(till, 1), std::nullopt)));
    try {
        runTask(pos.checkout({}, 0));
        ADD_FAILURE() << "an empty cart was journaled";
    } catch (const AppException& e) {
        EXPECT_EQ(e.apiCode(), std::optional<QString>(QStringLiteral("EMPTY_ORDER")));
    }
}

// A card payment sent to the terminal, or approved there, belongs to the sale on screen: the one-key payments (F9,
// a quick cash amount, another method's key) and a sale order never end that sale another way, or the customer
// could pay twice. Once the terminal said it ended without money, the sale is the cashier's again.
TEST(PosCheckout, AKeptCardPaymentStopsEveryOtherWayToEndTheSale) {
    SaleTill till(shop());
    till.start();
    PosController& pos = till.pos();
    pos.addProduct(till.productById(2), 3);
    pos.setPartner(till.partner(7));
    PaymentLine card(
        PaymentMethodInfo(Json::parse(R"({"id": 3, "name": "Carte", "type": "bank", "terminal": "corvel"})")), 10.8);
    card.terminalRef = QStringLiteral("00007-002-0001");
    for (const bool approved : {false, true}) {
        card.approved = approved;
        card.terminalSent = !approved;
        pos.keepTerminalPayment(card);
        for (const auto& [id, tendered] :
             std::vector<std::pair<int64_t, std::optional<double>>>{{1, std::nullopt}, {1, 20.0}, {2, std::nullopt}}) {
            EXPECT_FALSE(runTask(pos.quickPay(method(till, id), tendered))) << id;
            EXPECT_EQ(till.messageKey(), QStringLiteral("pos.msg_card_payment_kept"));
        }
        EXPECT_FALSE(runTask(pos.createSaleOrder(true)));
        EXPECT_EQ(till.cart().lines.size(), 1u) << approved;
        EXPECT_EQ(till.state().lastSale(), nullptr);
    }
    card.approved = false;
    card.terminalSent = false;
    pos.keepTerminalPayment(card);
    ASSERT_TRUE(runTask(pos.quickPay(method(till, 1), std::nullopt)));
    EXPECT_TRUE(till.cart().isEmpty());
}

TEST(PosCheckout, RefusalsKeepTheCart) {
    SaleTill till(shop());
    goOnline(till);
    till.start();
    PosController& pos = till.pos();
    pos.addProduct(till.productById(2));

    // The module refuses the sale: rejected, the cart stays, no card.
    till.app.module->fail("submit_order",
                          AppException(QStringLiteral("CORVEL:PRODUCT_UNAVAILABLE"), QStringLiteral("gone")));
    const std::optional<SaleOutcome> rejected = runTask(pos.quickPay(method(till, 2), std::nullopt));
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->state, SaleState::rejected);
    EXPECT_EQ(till.cart().lines.size(), 1u);
    EXPECT_EQ(till.state().lastSale(), nullptr);
    EXPECT_TRUE(till.app.controller().state().online());

    // The server cannot be reached: kept offline, the application goes offline.
    till.app.module->clear("submit_order");
    till.app.module->fail("submit_order", unreachableError());
    const std::optional<SaleOutcome> offline = runTask(pos.quickPay(method(till, 2), std::nullopt));
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->state, SaleState::pendingOffline);
    EXPECT_FALSE(till.app.controller().state().online());
    EXPECT_TRUE(till.cart().isEmpty());

    // Without a session nothing is journaled.
    SaleTill closed(shop());
    closed.pos();
    try {
        runTask(closed.pos().checkout({}, 0));
        ADD_FAILURE() << "sold without a session";
    } catch (const AppException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("NO_SESSION"));
    }
}

// The journal connected to the module, as a reconnection leaves it, and its queue sent once.
int64_t flushJournal(SaleTill& till) {
    OrderService& orders = till.app.services().orderService();
    orders.setApi(till.app.module);
    const int64_t accepted = runTask(orders.flushPending(1));
    till.settle();
    return accepted;
}

// Whatever the submission raises once the sale is journaled, the sale has its outcome: unconfirmed, its cart kept
// only to be settled. F9 again over that cart shows the same sale and sends nothing; once the queue has sent it, the
// journal row ends the cart by itself, and F9 has nothing left to sell.
TEST(PosCheckout, AnyErrorAfterTheJournalEndsInTheSalesOutcome) {
    SaleTill till(shop());
    goOnline(till);
    till.start();
    PosController& pos = till.pos();
    pos.addProduct(till.productById(2));
    till.app.module->failWith("submit_order", std::make_exception_ptr(std::runtime_error("not an AppException")));
    const std::optional<SaleOutcome> sale = runTask(pos.quickPay(method(till, 2), std::nullopt));
    ASSERT_TRUE(sale);
    EXPECT_EQ(sale->state, SaleState::unconfirmed);
    EXPECT_EQ(sale->order.status, QStringLiteral("pending"));
    ASSERT_TRUE(till.cart().saleUuid);
    EXPECT_EQ(*till.cart().saleUuid, sale->order.uuid);

    const int sent = till.app.module->count("submit_order");
    const std::optional<SaleOutcome> again = runTask(pos.quickPay(method(till, 2), std::nullopt));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->state, SaleState::unconfirmed);
    EXPECT_EQ(again->order.uuid, sale->order.uuid);
    EXPECT_EQ(till.app.module->count("submit_order"), sent) << "the cart was sold again";
    // Nor does it become a sale order as well.
    pos.setPartner(till.partner(7));
    till.settle();
    EXPECT_FALSE(runTask(pos.createSaleOrder(true)));
    EXPECT_EQ(till.messageKey(), QStringLiteral("so.msg_sale_waiting"));
    EXPECT_EQ(till.app.module->count("create_sale_order"), 0);

    till.app.module->clear("submit_order");
    till.app.module->answer("submit_order", Json{{"id", 41}, {"name", "Caisse 1/00001"}});
    EXPECT_EQ(flushJournal(till), 1);
    EXPECT_TRUE(till.cart().isEmpty());
    EXPECT_FALSE(till.cart().saleUuid);
    const LastSale* last = till.state().lastSale();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->uuid, sale->order.uuid);
    EXPECT_EQ(last->state, SaleState::confirmed);
    EXPECT_FALSE(runTask(pos.quickPay(method(till, 2), std::nullopt)));
    EXPECT_EQ(till.app.module->count("submit_order"), sent + 1);
}

TEST(PosLastSale, AKeptSaleTurnsConfirmedWhenTheQueueSendsIt) {
    SaleTill till(shop());
    till.start();
    PosController& pos = till.pos();
    pos.addProduct(till.productById(2), 3);
    const std::optional<SaleOutcome> sale = runTask(pos.quickPay(method(till, 1), 20.0));
    ASSERT_TRUE(sale);
    ASSERT_EQ(sale->state, SaleState::pendingOffline);
    const LastSale kept = *till.state().lastSale();
    EXPECT_EQ(kept.uuid, sale->order.uuid);

    // The journal changes while the sale is still waiting: the card stays as it is.
    till.app.module->fail("submit_order", unreachableError());
    EXPECT_EQ(flushJournal(till), 0);
    EXPECT_EQ(till.state().lastSale()->state, SaleState::pendingOffline);

    till.app.module->clear("submit_order");
    till.app.module->answer("submit_order", Json{{"id", 41}, {"name", "Caisse 1/00001"}});
    till.app.module->clearCalls();
    EXPECT_EQ(flushJournal(till), 1);
    const LastSale* confirmed = till.state().lastSale();
    ASSERT_NE(confirmed, nullptr);
    EXPECT_EQ(confirmed->state, SaleState::confirmed);
    EXPECT_EQ(confirmed->reference, QStringLiteral("Caisse 1/00001"));
    EXPECT_EQ(confirmed->uuid, kept.uuid);
    EXPECT_EQ(confirmed->figures, kept.figures);
    ASSERT_TRUE(confirmed->receipt);
    EXPECT_EQ(confirmed->receipt->reference, kept.receipt->reference);
    EXPECT_EQ(till.app.module->methods(), std::vector<std::string>{"submit_order"}) << "read from the journal";
    EXPECT_TRUE(till.cart().isEmpty());
}

TEST(PosLastSale, OnlyTheLastSalesOwnRowMovesTheCard) {
    SaleTill till(shop());
    till.start();
    PosController& pos = till.pos();
    const auto sell = [&](int64_t product) {
        pos.addProduct(till.productById(product));
        const std::optional<SaleOutcome> sale = runTask(pos.quickPay(method(till, 2), std::nullopt));
        EXPECT_TRUE(sale && sale->state == SaleState::pendingOffline);
        return sale ? sale->order : PendingOrder{};
    };
    sell(2);
    const PendingOrder newer = sell(5);

    // The older sale is accepted, then the server is gone: the card is the newer sale's, still waiting.
    till.app.module->answer("submit_order", Json{{"id", 41}, {"name", "Caisse 1/00001"}})
        .fail("submit_order", unreachableError());
    EXPECT_EQ(flushJournal(till), 1);
    ASSERT_NE(till.state().lastSale(), nullptr);
    EXPECT_EQ(till.state().lastSale()->state, SaleState::pendingOffline);
    EXPECT_EQ(till.state().lastSale()->reference, newer.reference);

    // The server refuses the newer one: the card says the sale is not recorded, under the till's reference.
    till.app.module->clear("submit_order");
    till.app.module->fail("submit_order",
                          AppException(QStringLiteral("CORVEL:PRODUCT_UNAVAILABLE"), QStringLiteral("gone")));
    EXPECT_EQ(flushJournal(till), 0);
    EXPECT_EQ(till.state().lastSale()->state, SaleState::rejected);
    EXPECT_EQ(till.state().lastSale()->reference, newer.reference);

    // A cart started after a kept sale: the sale's confirmation leaves the cart as it is and brings no card back.
    sell(2);
    pos.addProduct(till.productById(5), 2);
    till.app.module->clear("submit_order");
    till.app.module->answer("submit_order", Json{{"id", 43}, {"name", "Caisse 1/00003"}});
    // The refused sale's first send, never answered, may still land: the queue asks the server about it.
    till.app.module->answer("get_order_status", Json{{"exists", false}});
    EXPECT_EQ(flushJournal(till), 1);
    EXPECT_EQ(till.state().lastSale(), nullptr);
    ASSERT_EQ(till.cart().lines.size(), 1u);
    EXPECT_EQ(till.cart().lines[0].qty, 2);
}

// A sale order whose answer is not a confirmation keeps its cart and its uuid: pricing the cart again, a restart and
// the queue's own sending leave it the same order. Once the cart changes, a new order goes only after the server
// said it does not hold the first, which is then withdrawn; while the server holds it or cannot be asked, neither a
// new order nor a sale of the cart goes, and the cart cannot be parked.
TEST(PosCheckout, SaleOrdersKeepTheirUuidUntilTheCartChanges) {
    SaleTill till(shop());
    goOnline(till);
    till.start();
    PosController& pos = till.pos();
    pos.addProduct(till.productById(2), 2);
    EXPECT_FALSE(runTask(pos.createSaleOrder(true)));
    EXPECT_EQ(till.messageKey(), QStringLiteral("so.msg_customer"));
    pos.setPartner(till.partner(7));

    // The controller of the moment: a restart makes a new one.
    const auto attempt = [&till](bool confirm) -> QString {
        try {
            runTask(till.pos().createSaleOrder(confirm));
            ADD_FAILURE() << "no error";
        } catch (const AppException& e) {
            return e.code();
        }
        return QString();
    };
    const auto journaled = [&till](const QString& uuid) {
        auto row = till.app.folder.store().getOrder(uuid);
        row.waitForFinished();
        return row.result();
    };
    till.app.module->fail("create_sale_order", AppException(ErrorCode::serverError, QStringLiteral("boom")));
    EXPECT_EQ(attempt(false), QString::fromLatin1(ErrorCode::serverError));
    EXPECT_FALSE(till.state().busy());
    EXPECT_EQ(till.cart().lines.size(), 1u) << "the cart is kept";
    // Priced again with nothing changed, then the program restarted over its saved cart.
    pos._recompute();
    EXPECT_EQ(attempt(false), QString::fromLatin1(ErrorCode::serverError));
    till.settle();
    till.restart();
    goOnline(till);
    till.start();
    ASSERT_EQ(till.cart().lines.size(), 1u);
    EXPECT_EQ(attempt(false), QString::fromLatin1(ErrorCode::serverError));
    auto calls = till.app.module->callsOf("create_sale_order");
    ASSERT_GE(calls.size(), 3u);
    const Json first = calls[0].args[1];
    for (const auto& call : calls) {
        EXPECT_EQ(call.args[1]["uuid"], first["uuid"]) << "the unchanged cart is the same order";
    }
    EXPECT_EQ(first["partner_id"], 7);
    EXPECT_EQ(first["pricelist_id"], 1);
    EXPECT_EQ(first["employee_id"], false);
    EXPECT_EQ(first["lines"].size(), 1u);
    const QString firstUuid = QString::fromStdString(first["uuid"].get<std::string>());
    ASSERT_TRUE(journaled(firstUuid));
    EXPECT_EQ(journaled(firstUuid)->attempts, static_cast<int64_t>(calls.size())) << "journaled once, sent again";
    EXPECT_FALSE(till.pos().holdCurrent());
    EXPECT_EQ(till.messageKey(), QStringLiteral("pos.msg_hold_sale_order_waiting"));

    // Changed: the server says it does not hold the first, which is withdrawn before a new one goes.
    PosController& after = till.pos();
    after.setNote(till.lineAt(0), QStringLiteral("emballé"));
    till.app.module->answer("sale_order_status", Json{{"exists", false}});
    EXPECT_EQ(attempt(false), QString::fromLatin1(ErrorCode::serverError));
    calls = till.app.module->callsOf("create_sale_order");
    const QString second = QString::fromStdString(calls.back().args[1]["uuid"].get<std::string>());
    EXPECT_NE(second, firstUuid);
    EXPECT_EQ(journaled(firstUuid)->status, QStringLiteral("cancelled"));
    EXPECT_EQ(journaled(second)->status, QStringLiteral("pending"));

    // Changed again while the server cannot be asked, then while it holds the second: nothing new goes, and the
    // cart is not sold either.
    after.addProduct(till.productById(5));
    const size_t sent = calls.size();
    till.app.module->clear("sale_order_status");
    till.app.module->fail("sale_order_status", unreachableError());
    EXPECT_EQ(attempt(false), QString::fromLatin1(OrderService::kSaleOrderWaiting));
    till.app.module->clear("sale_order_status");
    till.app.module->answer(
        "sale_order_status",
        Json{{"exists", true}, {"id", 31}, {"uuid", second.toStdString()}, {"name", "S00031"}, {"state", "draft"}});
    EXPECT_EQ(attempt(true), QString::fromLatin1(OrderService::kSaleOrderRecorded));
    try {
        runTask(after.quickPay(method(till, 1), std::nullopt));
        ADD_FAILURE() << "the cart of a recorded sale order was sold";
    } catch (const AppException& e) {
        EXPECT_EQ(e.code(), QString::fromLatin1(OrderService::kSaleOrderRecorded));
    }
    EXPECT_EQ(till.app.module->callsOf("create_sale_order").size(), sent);
    EXPECT_EQ(till.app.module->count("submit_order"), 0);
    EXPECT_EQ(journaled(second)->status, QStringLiteral("synced"));
    EXPECT_EQ(till.cart().lines.size(), 2u);
    EXPECT_FALSE(till.state().busy());

    // A new cart is a new order.
    after.clearCart();
    after.addProduct(till.productById(2));
    after.setPartner(till.partner(7));
    till.app.module->clear("create_sale_order");
    till.app.module->answer("create_sale_order", Json{{"id", 32}, {"name", "S00032"}, {"state", "sale"}});
    const std::optional<SaleOutcome> order = runTask(after.createSaleOrder(true));
    ASSERT_TRUE(order);
    EXPECT_EQ(order->state, SaleState::confirmed);
    EXPECT_NE(order->order.uuid, second);
    EXPECT_TRUE(till.cart().isEmpty());
}

TEST(PosCheckout, ProformaReference) {
    EXPECT_EQ(PosController::proformaReference(QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3))),
              QStringLiteral("PF-260305-090703"));
    EXPECT_EQ(PosController::proformaReference(QDateTime(QDate(2105, 12, 31), QTime(23, 59, 59))),
              QStringLiteral("PF-51231-235959"));

    SaleTill till(shop());
    till.start();
    PosController& pos = till.pos();
    EXPECT_FALSE(pos.proformaReceipt()) << "empty cart";
    pos.addProduct(till.productById(2));
    const std::optional<ReceiptData> proforma = pos.proformaReceipt();
    ASSERT_TRUE(proforma);
    EXPECT_EQ(proforma->kind, QStringLiteral("proforma"));
    EXPECT_EQ(proforma->reference, PosController::proformaReference(till.app.clock.nowUtc().toLocalTime()));
    EXPECT_TRUE(proforma->payments.empty());
    EXPECT_EQ(till.cart().lines.size(), 1u);
}

}  // namespace
}  // namespace corvel::test

namespace corvel::test {
namespace {

// The reference given to the card terminal is the one the sale is recorded with, and no two sales of a session
// share one, whatever cashier logs in between.
TEST(PosCheckout, TheTerminalReferenceSurvivesALoginChange) {
    struct Case {
        const char* what;
        bool terminal;
        int64_t loginAtCheckout;
        const char* recorded;
        const char* next;
    };
    const std::vector<Case> cases = {
        {"same cashier", true, 2, "Order 00007-002-0001", "Order 00007-002-0002"},
        {"cashier switched after the terminal started", true, 3, "Order 00007-002-0001", "Order 00007-003-0001"},
        {"cashier switched, no terminal", false, 3, "Order 00007-003-0001", "Order 00007-003-0002"},
    };
    for (const Case& c : cases) {
        SaleTill till(shop());
        goOnline(till);
        till.start();
        PosController& pos = till.pos();
        pos.addProduct(till.productById(2), 3);
        std::optional<QString> given;
        if (c.terminal) {
            given = runTask(pos.terminalReference());
        }
        // Another cashier logs in: the server gives the till a new login number.
        till.app.module->clear("session_login");
        till.app.module->answer("session_login", c.loginAtCheckout);
        runTask(till.app.controller().checkSession());
        ASSERT_EQ(till.app.controller().state().loginNumber(), c.loginAtCheckout) << c.what;
        till.app.controller()._setOnline(false);
        const std::optional<SaleOutcome> sale = runTask(pos.quickPay(method(till, 1), 20.0));
        ASSERT_TRUE(sale) << c.what;
        EXPECT_EQ(sale->order.reference, QString::fromLatin1(c.recorded)) << c.what;
        if (given) {
            EXPECT_EQ(QStringLiteral("Order ") + *given, sale->order.reference) << c.what;
        }
        EXPECT_EQ(
            QStringLiteral("Order ") + OrderService::receiptRef(7, sale->order.payload["login_number"].get<int64_t>(),
                                                                sale->order.payload["sequence_number"].get<int64_t>()),
            sale->order.reference)
            << c.what << ": the server is told the same number";
        pos.addProduct(till.productById(2), 1);
        const std::optional<SaleOutcome> next = runTask(pos.quickPay(method(till, 1), 20.0));
        ASSERT_TRUE(next) << c.what;
        EXPECT_EQ(next->order.reference, QString::fromLatin1(c.next)) << c.what;
    }
}

// The last receipt number of a login (below 2^31-1, the largest integer the server keeps) is given once; online the
// next sale asks the server for a new login number and is numbered under it, offline it is refused in plain words
// with the cart kept, and nothing is journaled.
TEST(PosCheckout, AtTheEndOfTheNumbersANewLoginNumberGoesOnOrTheRefusalIsTold) {
    SaleTill till(shop());
    goOnline(till);
    till.start();
    ASSERT_EQ(till.app.controller().state().loginNumber(), 2);
    PosController& pos = till.pos();
    SqlDatabase& database = till.app.folder.store().database();
    // The journal holds the sale of each last number: a stored number it does not vouch for would be damage.
    const auto journaled = [&database](const char* reference) {
        database
            .execute(
                "INSERT INTO orders (uuid, config_id, session_id, created_at, payload, status, total, reference) "
                "VALUES (?, 1, 7, '2026-03-01T09:00:00.000Z', '{}', 'synced', 1, ?)",
                {std::string("end-") + reference, std::string(reference)})
            .waitForFinished();
    };
    journaled("Order 00007-002-2147483645");
    database.execute("INSERT OR REPLACE INTO sequences VALUES (7, 2, 2147483645)").waitForFinished();
    till.app.module->answer("submit_order", Json{{"id", 41}, {"name", "Caisse 1/00001"}});
    till.app.module->answer("submit_order", Json{{"id", 42}, {"name", "Caisse 1/00002"}});
    till.app.module->clear("session_login");
    till.app.module->answer("session_login", 3);

    pos.addProduct(till.productById(2), 1);
    const std::optional<SaleOutcome> last = runTask(pos.quickPay(method(till, 1), 20.0));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->order.reference, QStringLiteral("Order 00007-002-2147483646"));
    pos.addProduct(till.productById(2), 1);
    const std::optional<SaleOutcome> renewed = runTask(pos.quickPay(method(till, 1), 20.0));
    ASSERT_TRUE(renewed);
    EXPECT_EQ(renewed->order.reference, QStringLiteral("Order 00007-003-0001"));
    EXPECT_EQ(renewed->state, SaleState::confirmed);
    EXPECT_EQ(till.app.controller().state().loginNumber(), 3);
    EXPECT_EQ(till.stored(QStringLiteral("login_number.7")), QStringLiteral("3")) << "offline goes on under it";

    // Offline at the end of the new login's numbers: told, the cart kept, nothing journaled.
    journaled("Order 00007-003-2147483646");
    database.execute("UPDATE sequences SET last_seq = 2147483646 WHERE session_id = 7 AND login_number = 3")
        .waitForFinished();
    till.app.controller()._setOnline(false);
    pos.addProduct(till.productById(2), 1);
    const int64_t pending = till.app.folder.store().countOrders(1, QStringLiteral("pending")).result();
    try {
        runTask(pos.quickPay(method(till, 1), 20.0));
        ADD_FAILURE() << "a number past the end was given";
    } catch (const AppException& e) {
        EXPECT_EQ(e.code(), QString::fromLatin1(ErrorCode::receiptNumbersUsedUp));
    }
    EXPECT_EQ(till.cart().lines.size(), 1u);
    EXPECT_EQ(till.app.folder.store().countOrders(1, QStringLiteral("pending")).result(), pending);
}

// Rewards are not parked with a held sale: the held list shows the price without them and the recall says plainly
// that they must be applied again.
TEST(PosLoyalty, AHeldSaleShowsItsPriceWithoutRewardsAndTheRecallSaysSo) {
    SaleTill till(shop());
    till.start();
    PosController& pos = till.pos();
    pos.addProduct(till.productById(2), 4);
    pos.setPartner(till.partner(7));
    const double withoutRewards = till.state().totals().total;
    pos._cart().loyaltyPoints = 120;
    ASSERT_TRUE(pos.applyReward(reward(till, 10)));
    ASSERT_LT(till.state().totals().total, withoutRewards);

    ASSERT_TRUE(pos.holdCurrent());
    ASSERT_EQ(till.state().held().size(), 1u);
    EXPECT_NEAR(till.state().held()[0].total(), withoutRewards, 1e-9) << "the amount the recall will show";
    const QString label = till.state().held()[0].label();
    pos.recall(till.state().held()[0].id());
    EXPECT_EQ(till.messageKey(), QStringLiteral("pos.msg_recalled_rewards_removed"));
    EXPECT_EQ(till.state().message()->param(QStringLiteral("label")).toString(), label);
    EXPECT_NEAR(till.state().totals().total, withoutRewards, 1e-9);
}

// A sale that takes goods back gets no reward: one picked on it is refused at once, saying why, before anything
// changes (no reward product is added); one applied before the return came is withdrawn with the same reason; and
// the sale goes out with no reward request, so the server prices what the cart shows.
TEST(PosLoyalty, ASaleThatTakesGoodsBackRefusesRewardsAndRequestsNone) {
    SaleTill till(shop());
    goOnline(till);
    till.app.module->answer("get_loyalty_balance", balance(200));
    till.start();
    PosController& pos = till.pos();
    pos.addProduct(till.productById(2), 4);
    pos.addProduct(till.productById(1));
    pos.setPartner(till.partner(7));
    till.settle();
    ASSERT_EQ(till.cart().loyaltyPoints, 200);

    pos.toggleReturn(till.lineAt(1));
    for (const int64_t id : {10, 14}) {
        EXPECT_FALSE(pos.applyReward(reward(till, id))) << id;
        EXPECT_EQ(till.messageKey(), QStringLiteral("loyalty.err.REWARD_ON_RETURN")) << id;
        EXPECT_TRUE(till.cart().rewardRequests.empty()) << id;
        EXPECT_EQ(till.cart().lines.size(), 2u) << "a reward product was added for a refused reward";
    }

    pos.toggleReturn(till.lineAt(1));
    ASSERT_TRUE(pos.applyReward(reward(till, 10)));
    ASSERT_FALSE(till.state().totals().rewardLines.empty());
    pos.toggleReturn(till.lineAt(1));
    EXPECT_EQ(till.messageKey(), QStringLiteral("loyalty.err.REWARD_ON_RETURN"));
    EXPECT_TRUE(till.cart().rewardRequests.empty());
    EXPECT_TRUE(till.state().totals().rewardLines.empty());

    const double total = till.state().totals().total;
    till.app.module->answer("submit_order", Json{{"id", 45}, {"name", "Shop/0045"}});
    const std::optional<SaleOutcome> sale = runTask(pos.quickPay(method(till, 1), std::nullopt));
    ASSERT_TRUE(sale);
    EXPECT_EQ(sale->state, SaleState::confirmed);
    const Json sent = till.app.module->callsOf("submit_order").at(0).args.at(1);
    ASSERT_TRUE(sent.contains("loyalty")) << sent.dump();
    EXPECT_EQ(sent["loyalty"]["rewards"], Json::array());
    EXPECT_NEAR(sent["expected_total"].get<double>(), total, 1e-9);
}

// A correction updates its server order, which the server knows by its uuid and records once. Its first sending
// answered as already recorded means the order was paid before this copy reached it: the order is the server's, the
// cart ends, and the money this copy took is told as in no record, never as a recorded sale.
TEST(PosCheckout, ACorrectionTheServerHeldPaidBeforeIsNotToldAsRecorded) {
    SaleTill till(shop());
    goOnline(till);
    till.start();
    PosController& pos = till.pos();
    const Json order = Json::parse(R"({"lines": [{"product_id": 2, "qty": 1, "price_unit": 3.0}],
                                       "expected_total": 3.6})");
    for (const bool before : {false, true}) {
        const QString uuid = before ? QStringLiteral("uuid-42") : QStringLiteral("uuid-43");
        ASSERT_EQ(pos.reopenCorrection(order, QStringLiteral("Shop/0042"), uuid),
                  PosController::CorrectionCopy::opened);
        till.app.module->clear("submit_order");
        till.app.module->answer("submit_order", Json{{"id", 42}, {"name", "Shop/0042"}, {"duplicate", before}});
        const std::optional<SaleOutcome> sale = runTask(pos.quickPay(method(till, 1), std::nullopt));
        ASSERT_TRUE(sale) << before;
        EXPECT_EQ(sale->state, SaleState::confirmed) << before;
        EXPECT_EQ(sale->order.uuid, uuid) << before;
        EXPECT_EQ(sale->recordedBefore, before ? RecordedBefore::anotherCopy : RecordedBefore::no);
        EXPECT_TRUE(till.cart().isEmpty()) << "the order is the server's";
        const LastSale* last = till.state().lastSale();
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->paymentNotRecorded, before);
        EXPECT_EQ(last->receipt.has_value(), !before) << "the earlier copy's receipt offered as this sale's";
        EXPECT_NEAR(last->figures.total, 3.6, 1e-9) << before;
    }

    // A sale that is no correction, or a correction sent again (its first answer lost), is the generic case.
    pos.addProduct(till.productById(2));
    till.app.module->clear("submit_order");
    till.app.module->answer("submit_order", Json{{"id", 44}, {"name", "Shop/0044"}, {"duplicate", true}});
    const std::optional<SaleOutcome> plain = runTask(pos.quickPay(method(till, 1), std::nullopt));
    ASSERT_TRUE(plain);
    EXPECT_NE(plain->recordedBefore, RecordedBefore::anotherCopy);
}

// A correction paid here and not confirmed by the server is not opened again: a second copy would be paid again.
// Once the server holds it, the order may be put back to draft and corrected anew.
TEST(PosCheckout, ACorrectionPaidHereAndWaitingIsNotOpenedAgain) {
    SaleTill till(shop());
    goOnline(till);
    till.start();
    PosController& pos = till.pos();
    const Json order = Json::parse(R"({"lines": [{"product_id": 2, "qty": 1, "price_unit": 3.0}],
                                       "expected_total": 3.6})");
    EXPECT_FALSE(runTask(pos.correctionWaitingHere(QStringLiteral("uuid-42"))));
    pos.reopenCorrection(order, QStringLiteral("Shop/0042"), QStringLiteral("uuid-42"));
    till.app.module->fail("submit_order", unreachableError());
    const std::optional<SaleOutcome> kept = runTask(pos.quickPay(method(till, 1), std::nullopt));
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->state, SaleState::pendingOffline);
    EXPECT_TRUE(runTask(pos.correctionWaitingHere(QStringLiteral("uuid-42"))));

    till.app.module->clear("submit_order");
    till.app.module->answer("submit_order", Json{{"id", 42}, {"name", "Shop/0042"}});
    EXPECT_EQ(flushJournal(till), 1);
    EXPECT_FALSE(runTask(pos.correctionWaitingHere(QStringLiteral("uuid-42"))));
}

// With cash rounding the last-sale card shows what the customer was asked for, the amount the change was counted
// from: total and change always add up to what was given.
TEST(PosLastSale, TheCardAndTheChangeAgreeUnderCashRounding) {
    struct Case {
        double discount;
        double given;
        double total;
        double change;
    };
    // 3.00 + 20 % = 3.60 a unit; the discounts leave 3.564 (3.56) and 3.528 (3.53), due in cash 3.55.
    const std::vector<Case> cases = {{0, 5, 3.6, 1.4}, {1, 5, 3.55, 1.45}, {2, 10, 3.55, 6.45}};
    for (const Case& c : cases) {
        SaleTillOptions options = shop();
        const auto base = options.changeBoot;
        options.changeBoot = [base](Json& boot) {
            base(boot);
            boot["config"]["cash_rounding"] = true;
            boot["config"]["only_round_cash_method"] = true;
            boot["cash_rounding"] = Json{{"rounding", 0.05}, {"rounding_method", "HALF-UP"}};
        };
        SaleTill till(options);
        till.start();
        PosController& pos = till.pos();
        pos.addProduct(till.productById(2), 1);
        pos._cart().lines[0].discount = c.discount;
        pos._recompute();
        const std::optional<SaleOutcome> sale = runTask(pos.quickPay(method(till, 1), c.given));
        ASSERT_TRUE(sale) << c.discount;
        ASSERT_NE(till.state().lastSale(), nullptr);
        EXPECT_NEAR(till.state().lastSale()->figures.due(), c.total, 1e-9) << c.discount;
        EXPECT_NEAR(till.state().lastSale()->figures.change, c.change, 1e-9) << c.discount;
        EXPECT_NEAR(sale->order.payload["amount_return"].get<double>(), c.change, 1e-9) << c.discount;
    }
}

}  // namespace
}  // namespace corvel::test

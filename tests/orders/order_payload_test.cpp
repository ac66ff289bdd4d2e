/*
 * Checks what is sent for a sale, with no server involved: CartCalculator prices a cart, request()
 * packs it, and OrderService::buildPayload turns it into JSON. Tests that need rewards or an
 * employee edit the packed request before building. The JSON is largely compared as dumped text,
 * so key order and number format are part of the check. The remaining tests cover the reference
 * texts and the merging of local card data into a receipt from the server.
 */
#include <gtest/gtest.h>

#include "cart/cart_fixture.h"
#include "data/orders/order_payload.h"
#include "data/orders/order_service.h"
#include "domain/pos/cart_calculator.h"

using namespace corvel;

namespace {

CheckoutRequest request(Cart cart, std::vector<PaymentLine> payments) {
    const PosBootstrap boot(test::shopBoot());
    // Computed first, because the cart is moved into the request below. The 2.5 there comes out as
    // amount_return and does not follow from the payments.
    CartTotals totals = CartCalculator(boot).compute(cart);
    return CheckoutRequest{boot,     SessionInfo(Json{{"id", 12}, {"name", "POS/00012"}}),
                           1,        std::move(cart),
                           totals,   std::move(payments),
                           2.5,      "Nadia",
                           "Till 1", std::nullopt};
}

// The key is the reward id, then the request's place counted from 1: R12-2 is reward 12, asked for
// second. The other values are the same for each line made here.
ComputedRewardLine rewardLine(const std::string& key) {
    ComputedRewardLine line;
    line.reward.key = key;
    line.reward.targetLines = {0};
    line.reward.qty = 1;
    line.reward.unitPrice = -1;
    return line;
}

PaymentMethodInfo cardMethod() {
    return PaymentMethodInfo(Json{{"id", 7}, {"name", "Card"}, {"terminal", "Lane 1"}});
}

TEST(OrderPayloadTest, GoldenPayloads) {
    // Plain: no customer, no optional line or payment key.
    Cart plain(2);
    plain.add(test::product(1, 10.0, {1}), false, 2);
    const QDateTime when(QDate(2026, 3, 1), QTime(8, 30), Qt::UTC);
    // The uuid is not known in advance, so it is read from the cart and spliced into the expected
    // text.
    auto lineUuid = plain.lines[0].uuid.toStdString();
    Json payload = OrderService::buildPayload(request(plain, {PaymentLine(cardMethod(), 24)}), 7, "u-1", when, false);
    // A customer, fiscal position or employee that is not set is sent as false, but a missing
    // customer_note as null. expected_total is the calculator's 24.0, not 2 × 10.0, while
    // price_unit keeps the 10.0.
    EXPECT_EQ(payload.dump(),
              R"({"uuid":"u-1","session_id":12,"login_number":1,"sequence_number":7,)"
              R"("date_order":"2026-03-01 08:30:00","partner_id":false,"pricelist_id":2,"fiscal_position_id":false,)"
              R"("employee_id":false,"to_invoice":false,"note":"","offline":false,"terminal":"Till 1",)"
              R"("expected_total":24.0,"amount_return":2.5,"lines":[{"uuid":")" +
                  lineUuid +
                  R"(","product_id":1,"qty":2.0,"discount":0.0,"price_unit":10.0,"price_manual":false,)"
                  R"("customer_note":null}],"payments":[{"payment_method_id":7,"amount":24.0}]})");

    // Every optional key, and loyalty with a customer.
    Cart full(1, 6);
    full.partner = test::customer(7);
    full.toInvoice = true;
    full.note = "Gift";
    full.loyaltyProgramId = 3;
    full.rewardRequests = {{11}, {12}};
    auto& line = full.add(test::product(2, 5.5, {2}), false, -1);
    // Replaces the product's 5.5 in price_unit and turns price_manual true.
    line.manualPrice = 5.0;
    line.customerNote = "No bag";
    line.scannedBarcode = "3760001";
    line.discountBarcode = "DISC10";
    line.customName = "Box";
    PaymentLine card(cardMethod(), -5.0);
    card.terminalRef = "00012-001-0008";
    card.transactionId = "TX1";
    card.cardType = "visa";
    auto fullRequest = request(full, {card});
    fullRequest.employeeId = 4;
    // Set by hand so that both requests count as shown; without these lines the payload would
    // leave rewards 11 and 12 out.
    fullRequest.totals.rewardLines = {rewardLine("R11-1"), rewardLine("R12-2")};
    payload = OrderService::buildPayload(fullRequest, 8, "u-2", when, true);
    EXPECT_EQ(payload["lines"][0].dump(),
              R"({"uuid":")" + line.uuid.toStdString() +
                  R"(","product_id":2,"qty":-1.0,"discount":0.0,"price_unit":5.0,"price_manual":true,)"
                  R"("customer_note":"No bag","barcode":"3760001","discount_barcode":"DISC10","name":"Box"})");
    EXPECT_EQ(payload["payments"].dump(),
              R"([{"payment_method_id":7,"amount":-5.0,"terminal_ref":"00012-001-0008","transaction_id":"TX1",)"
              R"("card_type":"visa"}])");
    EXPECT_EQ(payload["loyalty"].dump(),
              R"({"enabled":true,"program_id":3,"rewards":[{"reward_id":11},{"reward_id":12}]})");
    EXPECT_EQ(payload["partner_id"], 7);
    EXPECT_EQ(payload["fiscal_position_id"], 6);
    EXPECT_EQ(payload["employee_id"], 4);
    EXPECT_EQ(payload["offline"], true);
    EXPECT_EQ(payload["to_invoice"], true);

    // A loyalty program without a customer sends no loyalty.
    full.partner.reset();
    // The missing customer is what removes the whole key: with a customer and no shown reward,
    // loyalty is still sent, with an empty list.
    EXPECT_FALSE(OrderService::buildPayload(request(full, {}), 9, "u-3", when, true).contains("loyalty"));
}

// The server prices every reward request it receives: one the cart shows no line for (refused, or never priced)
// would make the sale's total differ from the one the customer was told, and the sale be refused each time.
TEST(OrderPayloadTest, OnlyTheRewardsTheCartShowsAreRequested) {
    Cart cart(1);
    cart.partner = test::customer(7);
    cart.loyaltyProgramId = 3;
    cart.add(test::product(2, 5.5, {2}), false, 2);
    // Reward 11 is asked for twice, so the id alone cannot tell which request a line belongs to.
    cart.rewardRequests = {{11}, {12}, {11}};
    const QDateTime when(QDate(2026, 3, 1), QTime(8, 30), Qt::UTC);
    // shown holds keys whose place counts from 1; unshown holds indexes into rewardRequests, which
    // count from 0.
    struct Case {
        std::vector<std::string> shown;
        std::vector<size_t> unshown;
        const char* rewards;
    };
    // In the first case two R12-2 lines belong to one request, which is sent once. In the second
    // R12-2 is missing, so index 1 is unshown and reward 12 is not sent. In the fourth the
    // requests need R11-1, R12-2 or R11-3, and neither line has such a key.
    const Case cases[] = {
        {{"R11-1", "R12-2", "R12-2", "R11-3"}, {}, R"([{"reward_id":11},{"reward_id":12},{"reward_id":11}])"},
        {{"R11-1", "R11-3"}, {1}, R"([{"reward_id":11},{"reward_id":11}])"},
        // A line is its request's by reward and position: the first request's reward at another place is not it.
        {{"R11-3"}, {0, 1}, R"([{"reward_id":11}])"},
        {{"R12-1", "R11-2"}, {0, 1, 2}, "[]"},
        {{}, {0, 1, 2}, "[]"},
    };
    for (const Case& c : cases) {
        CheckoutRequest withLines = request(cart, {});
        for (const std::string& key : c.shown) {
            withLines.totals.rewardLines.push_back(rewardLine(key));
        }
        EXPECT_EQ(OrderPayload::unshownRewards(cart, withLines.totals), c.unshown) << c.rewards;
        const Json payload = OrderService::buildPayload(withLines, 1, "u-4", when, false);
        EXPECT_EQ(payload["loyalty"]["rewards"].dump(), c.rewards);
    }
}

TEST(OrderPayloadTest, References) {
    // The parts are padded to 5, 3 and 4 digits; a longer number is kept whole, as the next check
    // has it.
    EXPECT_EQ(OrderService::receiptRef(12, 1, 7), "00012-001-0007");
    EXPECT_EQ(OrderService::receiptRef(123456, 1, 12345), "123456-001-12345");
    // Local time (the tests run in Europe/Paris): 08:30 UTC is 09:30.
    EXPECT_EQ(OrderPayload::saleOrderReference(QDateTime(QDate(2026, 3, 1), QTime(8, 30), Qt::UTC)),
              "BC-260301-093000");
    for (const char* state : {"draft", "sent"})
        EXPECT_EQ(OrderService::saleOrderKind(Json{{"state", state}}), "quotation");
    EXPECT_EQ(OrderService::saleOrderKind(Json{{"state", "sale"}}), "sale_order");
    // An answer without a state counts as a sale order.
    EXPECT_EQ(OrderService::saleOrderKind(Json::object()), "sale_order");
    EXPECT_EQ(toString(SaleState::pendingOffline), "SaleState.pendingOffline");
}

TEST(OrderPayloadTest, LocalCardDataFillsTheServersPaymentsOneEach) {
    ReceiptData server;
    server.payments = {{"Card", 10, std::nullopt},
                       {"Card", 10, std::nullopt},
                       {"Card", 10, std::nullopt},
                       {"Cash", 5, std::nullopt},
                       {"Card", 3, CardData{{"from", "server"}}}};
    PaymentLine first(cardMethod(), 10.004), second(cardMethod(), 10), unapproved(cardMethod(), 10),
        other(cardMethod(), 3);
    for (auto* line : {&first, &second, &other}) {
        line->approved = true;
        line->cardType = "visa";
    }
    first.transactionId = "T1";
    second.transactionId = "T2";
    unapproved.transactionId = "T3";
    // An approved line goes to a server payment of the same name and amount that has no card data
    // yet, and is used once. The 10.004 still meets the first 10, the unapproved line is passed
    // over, the second line fills entry 1, and nothing is left for entry 2.
    const auto r = OrderService::_withLocalCards(server, {first, unapproved, second, other});
    EXPECT_EQ(r.payments[0].cardValue("transaction_id"), "T1");
    EXPECT_EQ(r.payments[1].cardValue("transaction_id"), "T2");
    // Card values are held as text, so the method id 7 reads back as "7".
    EXPECT_EQ(r.payments[1].cardValue("payment_method_id"), "7");
    EXPECT_EQ(r.payments[1].cardValue("terminal"), "Lane 1");
    EXPECT_FALSE(r.payments[2].card);  // an unapproved line gives no card data
    EXPECT_FALSE(r.payments[3].card);
    EXPECT_EQ(r.payments[4].card, (CardData{{"from", "server"}}));  // the server's own card data stays
}

}  // namespace

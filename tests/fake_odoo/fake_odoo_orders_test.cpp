/*
 * Checks how the fake server stores and refuses sales, refunds, sale orders and card payments, and
 * how the session and loyalty figures follow from them. The tests build a payload with cashSale,
 * change what matters and send it through submit or executeKw, reading a result or a refusal that
 * starts with a [CORVEL:...] code. The uuid in the payload is the thread through many of them: a
 * repeat must answer the stored record, also after the process was killed. Faults set beforehand
 * make the server drop a connection or exit at a chosen moment. Order of calls matters within a
 * test, since sessions, refunds and terminal payments keep their state between calls.
 */
#include <gtest/gtest.h>

#include "fake_odoo_test_support.h"

using corvel::test::cashSale;
using corvel::test::FakeJson;
using corvel::test::FakeOdoo;
using corvel::test::freshUuid;
using corvel::test::refusalMessage;

namespace {

// Returns the whole reply, so a caller can take "result" or hand it to refusalMessage. The point
// of sale is fixed to 1, and a test that needs another one calls executeKw itself.
FakeJson submit(FakeOdoo& odoo, const FakeJson& payload) {
    return odoo.executeKw("submit_order", {1, payload});
}

// Gives the raw request for odoo.post, used where the connection is meant to drop and the
// transport's outcome is checked instead of a JSON reply.
QByteArray submitBody(const FakeJson& payload) {
    return corvel::test::moduleCallBody("submit_order", {1, payload});
}

TEST(FakeOdooOrders, RepeatedUuidAnswersTheStoredOrderAlsoAfterKillAndRestart) {
    FakeOdoo odoo;
    odoo.start();
    const FakeJson payload = cashSale(freshUuid(), 12.5, 2);
    const FakeJson first = submit(odoo, payload)["result"];
    ASSERT_TRUE(first.is_object());
    EXPECT_EQ(first["duplicate"], false);
    // Two units at 12.5 each.
    EXPECT_EQ(first["amount_total"], 25.0);
    EXPECT_EQ(first["uuid"], payload["uuid"]);
    EXPECT_EQ(first["pos_reference"], "Order 00001-001-0007");

    // The same payload again must not make a second order: the id and name stay the same, and only
    // the flag tells the till that its sale was already there.
    const FakeJson again = submit(odoo, payload)["result"];
    EXPECT_EQ(again["duplicate"], true);
    EXPECT_EQ(again["id"], first["id"]);
    EXPECT_EQ(again["name"], first["name"]);

    // The process gets no chance to save on its way out, so the order must have reached the state
    // file by the time it was answered.
    odoo.kill();
    odoo.start();
    const FakeJson afterCrash = submit(odoo, payload)["result"];
    EXPECT_EQ(afterCrash["duplicate"], true);
    EXPECT_EQ(afterCrash["id"], first["id"]);
    // Comparing the lines as a whole covers their ids too, which later refunds refer to.
    EXPECT_EQ(afterCrash["lines"], first["lines"]);
    const FakeJson status = odoo.executeKw("get_order_status", {1, payload["uuid"]})["result"];
    EXPECT_EQ(status["exists"], true);
    EXPECT_EQ(status["id"], first["id"]);
    // An unknown uuid is an ordinary answer with exists false, not an error.
    EXPECT_EQ(odoo.executeKw("get_order_status", {1, freshUuid()})["result"]["exists"], false);
}

TEST(FakeOdooOrders, OrderStoredJustBeforeACrashIsADuplicateAfterRestart) {
    FakeOdoo odoo;
    odoo.start();
    const FakeJson payload = cashSale(freshUuid());
    // With exit_after the order is stored, then the process ends before answering. To the till
    // this looks the same as a sale that was lost.
    odoo.setFault({{"method", "submit_order"}, {"kind", "exit_after"}});
    const auto lost = odoo.post("/jsonrpc", submitBody(payload));
    EXPECT_FALSE(lost.ok());
    // The old process must be gone before start() is called again on the same server object.
    ASSERT_TRUE(odoo.waitForExit());
    odoo.start();
    const FakeJson retried = submit(odoo, payload)["result"];
    EXPECT_EQ(retried["duplicate"], true);
    // The log keeps its entries across the restart: one for the lost request and one for the
    // retry. Setting the fault adds none.
    EXPECT_EQ(odoo.requestLogFile().size(), 2u);
}

// Puts the two kinds of lost answer side by side. "close" drops the connection before the order is
// stored, so the retry is new, and "close_after" drops it afterwards, so the retry is a duplicate.
// The till sees closedWithoutAnswer in both cases.
TEST(FakeOdooOrders, OrderLostBeforeStoringIsNew) {
    FakeOdoo odoo;
    odoo.start();
    const FakeJson payload = cashSale(freshUuid());
    // nth 1 limits the fault to the first call, which lets the retry pass. The close_after fault
    // below has no such limit and must be cleared before its retry.
    odoo.setFault({{"method", "submit_order"}, {"kind", "close"}, {"nth", 1}});
    EXPECT_TRUE(odoo.post("/jsonrpc", submitBody(payload)).closedWithoutAnswer);
    EXPECT_EQ(submit(odoo, payload)["result"]["duplicate"], false);
    odoo.setFault({{"method", "submit_order"}, {"kind", "close_after"}});
    const FakeJson second = cashSale(freshUuid());
    EXPECT_TRUE(odoo.post("/jsonrpc", submitBody(second)).closedWithoutAnswer);
    odoo.clearFaults();
    EXPECT_EQ(submit(odoo, second)["result"]["duplicate"], true);
}

// A known uuid normally answers the stored order unchanged. Once the order is back in draft, the
// same uuid updates it instead, keeping its id and name, and after that a repeat is a duplicate
// again.
TEST(FakeOdooOrders, ResetToDraftThenResubmitUpdatesTheSameOrder) {
    FakeOdoo odoo;
    odoo.start();
    FakeJson payload = cashSale(freshUuid(), 10, 1);
    const FakeJson first = submit(odoo, payload)["result"];
    const FakeJson draft = odoo.executeKw("reset_order_to_draft", {1, first["id"]}, {{"employee_id", 1}})["result"];
    EXPECT_EQ(draft["state"], "draft");
    EXPECT_EQ(draft["uuid"], payload["uuid"]);
    // Employee 2 is not a manager, unlike employee 1 above. The refusal comes even though the
    // order is already a draft.
    EXPECT_EQ(refusalMessage(odoo.executeKw("reset_order_to_draft", {1, first["id"]}, {{"employee_id", 2}})),
              "[CORVEL:RESET_NOT_ALLOWED] Only a manager can put a sale back to draft.");

    // Same uuid, new quantity: 3 units at 10 give the 30.0 expected below.
    payload = cashSale(payload["uuid"], 10, 3);
    const FakeJson updated = submit(odoo, payload)["result"];
    EXPECT_EQ(updated["duplicate"], false);
    EXPECT_EQ(updated["id"], first["id"]);
    EXPECT_EQ(updated["name"], first["name"]);
    EXPECT_EQ(updated["amount_total"], 30.0);
    EXPECT_EQ(updated["reopened"], true);
    EXPECT_EQ(submit(odoo, payload)["result"]["duplicate"], true);
}

// Starts each case from a sale that would be accepted and spoils one thing, so the code in the
// refusal can be traced to that change.
TEST(FakeOdooOrders, RefusesSalesTheModuleWouldRefuse) {
    FakeOdoo odoo;
    odoo.start();
    FakeJson wrongPayment = cashSale(freshUuid());
    // The default sale comes to 20.0, so 5.0 leaves it short.
    wrongPayment["payments"][0]["amount"] = 5.0;
    EXPECT_EQ(refusalMessage(submit(odoo, wrongPayment)),
              "[CORVEL:PAYMENT_MISMATCH] Payments do not match the amount due.");
    FakeJson wrongTotal = cashSale(freshUuid());
    wrongTotal["expected_total"] = 99.0;
    EXPECT_TRUE(refusalMessage(submit(odoo, wrongTotal)).starts_with("[CORVEL:TOTAL_MISMATCH]"));
    FakeJson empty = cashSale(freshUuid());
    // The payment is left in place, so it no longer fits a sale without lines. The refusal must
    // still name the empty order and not the payment.
    empty["lines"] = FakeJson::array();
    EXPECT_TRUE(refusalMessage(submit(odoo, empty)).starts_with("[CORVEL:EMPTY_ORDER]"));
    FakeJson payLater = cashSale(freshUuid());
    // Method 4 is the pay later one, which needs a customer to owe the money. The default sale
    // names none.
    payLater["payments"][0]["payment_method_id"] = 4;
    EXPECT_TRUE(refusalMessage(submit(odoo, payLater)).starts_with("[CORVEL:PARTNER_REQUIRED]"));
    // Nothing of the refused sales was kept.
    EXPECT_EQ(odoo.executeKw("get_order_status", {1, wrongPayment["uuid"]})["result"]["exists"], false);
    // The other point of sale has the desktop option off.
    EXPECT_EQ(refusalMessage(odoo.executeKw("submit_order", {2, cashSale(freshUuid())})),
              "[CORVEL:DESKTOP_DISABLED] The desktop application is disabled for this point of sale.");
}

// Takes one session through its whole life: sale, cash movement, invoice, refunds, closing, report
// and reopening. The figures build on one another, so adding or moving a call changes the expected
// cash and order count further down.
TEST(FakeOdooOrders, SessionClosingRefundsAndInvoicesStayConsistent) {
    FakeOdoo odoo;
    odoo.start();
    const FakeJson sale = submit(odoo, cashSale(freshUuid(), 10, 2))["result"];
    // The amount is sent as a positive 5.0 and the direction "out" gives it its sign. These 5.0
    // are missing from the drawer at closing.
    EXPECT_EQ(
        odoo.executeKw("cash_in_out", {1, 1, "out", 5.0, "Achat timbres"}, {{"employee_id", 1}})["result"]["amount"],
        -5.0);

    // Invoice for a customer, then its PDF.
    const FakeJson invoiced = odoo.executeKw("invoice_order", {1, sale["id"]}, {{"partner_id", 1001}})["result"];
    EXPECT_EQ(invoiced["invoice"]["state"], "posted");
    const FakeJson pdf = odoo.executeKw("get_invoice_pdf", {1, sale["id"]})["result"];
    EXPECT_EQ(pdf["name"], invoiced["invoice"]["name"]);
    // The file travels as base64 text inside the JSON and is decoded before its signature is
    // checked.
    EXPECT_TRUE(QByteArray::fromBase64(QByteArray::fromStdString(pdf["pdf"])).startsWith("%PDF-"));

    // Refund one of the two units, then the rest; a third refund is refused.
    const int64_t lineId = sale["lines"][0]["id"];
    // "lines" maps a line id to the quantity taken back. The id is written as text because JSON
    // keys are strings. One unit of 10 gives an amount of -10.0.
    const FakeJson refund = odoo.executeKw("refund_order", {1, sale["id"]},
                                           {{"payment_method_id", 1},
                                            {"employee_id", 1},
                                            {"terminal", "Caisse 1"},
                                            {"lines", {{std::to_string(lineId), 1.0}}}})["result"];
    EXPECT_EQ(refund["amount_total"], -10.0);
    EXPECT_EQ(refund["lines"][0]["qty"], -1.0);
    EXPECT_EQ(odoo.executeKw("get_order", {1, sale["id"]})["result"]["lines"][0]["refunded_qty"], 1.0);
    // Without "lines" the call takes back whatever is left, here the second unit. The refusal of
    // the next refund shows that it did.
    odoo.executeKw("refund_order", {1, sale["id"]},
                   {{"payment_method_id", 1}, {"employee_id", 1}, {"terminal", "Caisse 1"}});
    EXPECT_TRUE(refusalMessage(odoo.executeKw("refund_order", {1, sale["id"]},
                                              {{"payment_method_id", 1}, {"employee_id", 1}, {"terminal", ""}}))
                    .starts_with("[CORVEL:ORDER_ALREADY_REFUNDED]"));

    const FakeJson closing = odoo.executeKw("get_closing_data", {1, 1})["result"];
    EXPECT_EQ(closing["default_cash_details"]["opening"], 500.0);
    EXPECT_EQ(closing["default_cash_details"]["payment_amount"], 0.0);  // 20 in, 20 back
    // 500 at opening, plus 0 from payments, minus the 5 taken out.
    EXPECT_EQ(closing["default_cash_details"]["amount"], 495.0);
    // The sale and its two refunds count as three orders.
    EXPECT_EQ(closing["orders_details"]["quantity"], 3);

    // The cash is right, but employee 2 is not a manager. The refusal must leave the session open,
    // or the next call could not close it.
    EXPECT_TRUE(refusalMessage(odoo.executeKw("close_session", {1, 1},
                                              {{"counted_cash", 495.0},
                                               {"notes", ""},
                                               {"bank_differences", FakeJson::object()},
                                               {"employee_id", 2},
                                               {"confirm", true}}))
                    .starts_with("[CORVEL:MANAGER_REQUIRED]"));
    // 490 counted against the 495 expected gives the difference of -5.0 in the report.
    const FakeJson closed = odoo.executeKw("close_session", {1, 1},
                                           {{"counted_cash", 490.0},
                                            {"notes", "fin"},
                                            {"bank_differences", FakeJson::object()},
                                            {"employee_id", 1},
                                            {"confirm", true}})["result"];
    EXPECT_EQ(closed["successful"], true);
    EXPECT_EQ(closed["session"]["state"], "closed");
    const FakeJson report = odoo.executeKw("session_report", {1, 1}, {{"details", true}})["result"];
    EXPECT_EQ(report["state"], "closed");
    EXPECT_EQ(report["cash"]["difference"], -5.0);
    EXPECT_EQ(report["currency"]["name"], "MAD");
    EXPECT_TRUE(report["products_sold"].is_array());

    EXPECT_EQ(refusalMessage(submit(odoo, cashSale(freshUuid()))), "[CORVEL:NO_OPEN_SESSION] No open session");
    EXPECT_EQ(odoo.executeKw("get_session_state", {1})["result"]["session"], false);
    // The new session opens with the 490 counted at closing.
    const FakeJson opened =
        odoo.executeKw("open_session", {1}, {{"opening_cash", 490.0}, {"notes", ""}, {"employee_id", 1}})["result"];
    EXPECT_EQ(opened["state"], "opened");
    // The login number goes up by one per call within a session, and starts at 1 for the new one.
    EXPECT_EQ(odoo.executeKw("session_login", {1, opened["id"]})["result"]["login_number"], 1);
    EXPECT_EQ(odoo.executeKw("session_login", {1, opened["id"]})["result"]["login_number"], 2);
    // The sale must carry the id of the new session, hence the fourth argument.
    EXPECT_EQ(submit(odoo, cashSale(freshUuid(), 10, 2, opened["id"]))["result"]["session_id"], opened["id"]);
}

// A refund the till names by a uuid is kept under it: asked for again (a till that lost the answer), it is the same
// refund, also after a crash, and the status call finds it by that uuid.
TEST(FakeOdooOrders, ARefundIsKeptByTheUuidItsTillGaveIt) {
    FakeOdoo odoo;
    odoo.start();
    // Three units are sold and one is refunded, so two could still be taken back. A repeat is
    // therefore stopped by the uuid and not by the quantity left.
    const FakeJson sale = submit(odoo, cashSale(freshUuid(), 10, 3))["result"];
    const std::string uuid = freshUuid();
    // The same arguments serve both calls, as a till repeating its request would send them.
    const FakeJson kwargs = {{"payment_method_id", 1},
                             {"employee_id", 1},
                             {"terminal", "Caisse 1"},
                             {"lines", {{std::to_string(sale["lines"][0]["id"].get<int64_t>()), 1.0}}},
                             {"uuid", uuid}};
    const FakeJson refund = odoo.executeKw("refund_order", {1, sale["id"]}, kwargs)["result"];
    EXPECT_EQ(refund["uuid"], uuid);
    odoo.restart();
    const FakeJson again = odoo.executeKw("refund_order", {1, sale["id"]}, kwargs)["result"];
    EXPECT_EQ(again["id"], refund["id"]);
    EXPECT_EQ(again["duplicate"], true);
    // Still 1.0 after the second call: no further unit was taken back.
    EXPECT_EQ(odoo.executeKw("get_order", {1, sale["id"]})["result"]["lines"][0]["refunded_qty"], 1.0);
    const FakeJson status = odoo.executeKw("get_order_status", {1, uuid})["result"];
    EXPECT_EQ(status["exists"], true);
    EXPECT_EQ(status["uuid"], uuid);
    EXPECT_EQ(status["id"], refund["id"]);
}

// Takes card payments through start, polling and the sale that uses them. The server accepts a
// terminal payment for a sale once it is approved, and for one sale only.
TEST(FakeOdooOrders, CardTerminalApprovesRefusesAndCancels) {
    FakeOdoo odoo;
    odoo.start();
    // Polling moves the payment on: the first call after a start answers not done, and the second
    // gives the outcome. The calls below whose result is ignored use up that first poll.
    auto status = [&](const std::string& ref) {
        return odoo.executeKw("terminal_payment_status", {1, 3, ref})["result"];
    };
    EXPECT_EQ(status("00001-001-0001")["status"], "unknown");
    odoo.executeKw("terminal_payment_start", {1, 3, 20.0, "00001-001-0001"});
    EXPECT_EQ(status("00001-001-0001")["done"], false);
    const FakeJson approved = status("00001-001-0001");
    EXPECT_EQ(approved["done"], true);
    EXPECT_EQ(approved["approved"], true);
    EXPECT_TRUE(approved["transaction_id"].is_string());

    FakeJson sale = cashSale(freshUuid());
    // Replaces the cash payment by one with method 3 that repeats the reference, transaction and
    // card type the terminal gave, for the full 20.0.
    sale["payments"] = {{{"payment_method_id", 3},
                         {"amount", 20.0},
                         {"terminal_ref", "00001-001-0001"},
                         {"transaction_id", approved["transaction_id"]},
                         {"card_type", approved["card_type"]}}};
    const FakeJson order = submit(odoo, sale)["result"];
    EXPECT_EQ(order["payments"][0]["card"]["transaction_id"], approved["transaction_id"]);
    // A fresh uuid is needed: with the old one the answer would be the stored order as a
    // duplicate, and the reuse of the terminal payment would not be reached.
    sale["uuid"] = freshUuid();
    EXPECT_TRUE(refusalMessage(submit(odoo, sale)).starts_with("[CORVEL:TERMINAL_ALREADY_USED]"));

    // The outcome is set for this reference before the payment starts. Other references keep the
    // default, approved.
    odoo.setTerminalOutcome("00001-001-0002", "refused");
    odoo.executeKw("terminal_payment_start", {1, 3, 20.0, "00001-001-0002"});
    status("00001-001-0002");
    const FakeJson refused = status("00001-001-0002");
    EXPECT_EQ(refused["done"], true);
    EXPECT_EQ(refused["approved"], false);
    // Refused and cancelled are both done and not approved, so a till needs this field to tell
    // them apart.
    EXPECT_EQ(refused["cancelled"], false);
    sale["uuid"] = freshUuid();
    // The transaction id is still that of the approved payment. The server must go by the
    // reference, whose payment was refused.
    sale["payments"][0]["terminal_ref"] = "00001-001-0002";
    EXPECT_TRUE(refusalMessage(submit(odoo, sale)).starts_with("[CORVEL:TERMINAL_NOT_CONFIRMED]"));

    // A pending payment stays open past the second poll, until the cancel call ends it.
    odoo.setTerminalOutcome("00001-001-0003", "pending");
    odoo.executeKw("terminal_payment_start", {1, 3, 20.0, "00001-001-0003"});
    status("00001-001-0003");
    EXPECT_EQ(status("00001-001-0003")["done"], false);
    odoo.executeKw("terminal_payment_cancel", {1, 3, "00001-001-0003"});
    const FakeJson cancelled = status("00001-001-0003");
    EXPECT_EQ(cancelled["done"], true);
    EXPECT_EQ(cancelled["cancelled"], true);
}

// The approved payments no order holds, for the till that lost the sale they were for: neither a refused, a
// cancelled or a pending one, nor one a sale took since.
TEST(FakeOdooOrders, TheTerminalPaymentsNoOrderHoldsAreListed) {
    FakeOdoo odoo;
    odoo.start();
    // Starts a payment with the given outcome and polls twice, since the first poll still answers
    // not done. Despite its name it also serves for refused and pending payments.
    const auto approve = [&](const std::string& ref, const char* outcome) {
        odoo.setTerminalOutcome(ref, outcome);
        odoo.executeKw("terminal_payment_start", {1, 3, 12.5, ref});
        odoo.executeKw("terminal_payment_status", {1, 3, ref});
        return odoo.executeKw("terminal_payment_status", {1, 3, ref})["result"];
    };
    const auto unused = [&] { return odoo.executeKw("terminal_payments_unused", {1})["result"]; };
    EXPECT_EQ(unused(), FakeJson::array());
    const FakeJson kept = approve("00001-001-0001", "approved");
    const FakeJson used = approve("00001-001-0002", "approved");
    approve("00001-001-0003", "refused");
    approve("00001-001-0004", "pending");
    odoo.executeKw("terminal_payment_cancel", {1, 3, "00001-001-0004"});
    approve("00001-001-0005", "pending");
    // The default quantity is 2, so 6.25 makes a total of 12.5, the amount of the terminal payment
    // it uses.
    FakeJson sale = cashSale(freshUuid(), 6.25);
    sale["payments"] = {{{"payment_method_id", 3},
                         {"amount", 12.5},
                         {"terminal_ref", "00001-001-0002"},
                         {"transaction_id", used["transaction_id"]},
                         {"card_type", used["card_type"]}}};
    const FakeJson order = submit(odoo, sale);
    ASSERT_TRUE(order.contains("result")) << order.dump();
    const FakeJson listed = unused();
    // Of the five payments the first remains: the second is held by the sale, the third was
    // refused, the fourth cancelled and the fifth is still pending.
    ASSERT_EQ(listed.size(), 1u) << listed.dump();
    EXPECT_EQ(listed[0]["reference"], "00001-001-0001");
    EXPECT_EQ(listed[0]["payment_method_id"], 3);
    EXPECT_EQ(listed[0]["amount"], 12.5);
    EXPECT_EQ(listed[0]["transaction_id"], kept["transaction_id"]);
    EXPECT_EQ(listed[0]["card_type"], kept["card_type"]);
}

// Odoo sends false for an empty text field, and this fault lets a test provoke that at a chosen
// place. The path is a JSON pointer into the result, and the price beside the patched name must
// stay untouched.
TEST(FakeOdooOrders, PatchPutsFalseIntoANestedTextField) {
    FakeOdoo odoo;
    odoo.start();
    odoo.setFault({{"method", "submit_order"}, {"kind", "patch"}, {"path", "/lines/0/name"}, {"result", false}});
    const FakeJson order = submit(odoo, cashSale(freshUuid()))["result"];
    EXPECT_EQ(order["lines"][0]["name"], false);
    EXPECT_TRUE(order["lines"][0]["price_unit"].is_number());
}

// Sale orders follow the uuid rule of point of sale orders: a repeat answers the stored one as a
// duplicate, and the status call finds it.
TEST(FakeOdooOrders, SaleOrdersAreKeptByUuidToo) {
    FakeOdoo odoo;
    odoo.start();
    FakeJson payload = cashSale(freshUuid());
    payload["partner_id"] = 1002;
    const FakeJson quotation = odoo.executeKw("create_sale_order", {1, payload}, {{"confirm", false}})["result"];
    EXPECT_EQ(quotation["state"], "draft");
    EXPECT_EQ(quotation["duplicate"], false);
    EXPECT_EQ(odoo.executeKw("create_sale_order", {1, payload}, {{"confirm", false}})["result"]["duplicate"], true);
    EXPECT_EQ(odoo.executeKw("sale_order_status", {1, payload["uuid"]})["result"]["exists"], true);
    // A new uuid again, so that the missing customer is judged and not answered with the stored
    // quotation.
    payload["uuid"] = freshUuid();
    payload["partner_id"] = false;
    EXPECT_TRUE(refusalMessage(odoo.executeKw("create_sale_order", {1, payload}, {{"confirm", true}}))
                    .starts_with("[CORVEL:PARTNER_REQUIRED]"));
}

}  // namespace

// Missing texts must come back as empty strings, not null, and a missing date is filled in by the
// server.
TEST(FakeOdooOrders, SaleWithoutOptionalTextsAnswersValidJson) {
    FakeOdoo odoo;
    odoo.start();
    FakeJson payload = cashSale(freshUuid());
    payload.erase("note");
    payload.erase("terminal");
    payload.erase("date_order");
    const FakeJson answer = submit(odoo, payload);
    ASSERT_TRUE(answer.contains("result")) << answer.dump();
    EXPECT_EQ(answer["result"]["general_note"], "");
    EXPECT_EQ(answer["result"]["terminal"], "");
    EXPECT_TRUE(answer["result"]["date_order"].is_string());
}

namespace {

// A reward on lines with a fixed-amount tax: the 10 DH off is shared over the three tax groups, each share carrying
// the taxes of its group that scale with the price (the 0,50 écotaxe stays with the goods), and takes 10,00 to the
// cent, as the workstation computes the same sale (288,54 - 10,00).
TEST(FakeOdooOrders, LoyaltyDiscountIsSharedOverTheTaxGroups) {
    FakeOdoo odoo;
    odoo.start();
    FakeJson payload = cashSale(freshUuid());
    // The lines are replaced below, so the total that cashSale worked out no longer applies.
    payload.erase("expected_total");
    payload["partner_id"] = 1003;
    payload["lines"] = FakeJson::array();
    // The first element spells out std::tuple, which fixes the type of the whole list. The bare
    // braces after it convert to that type.
    for (const auto& [product, qty, price] : {std::tuple{5, 1.0, 88.19}, {6, 1.0, 137.34}, {7, 1.25, 25.62}}) {
        payload["lines"].push_back({{"uuid", freshUuid()},
                                    {"product_id", product},
                                    {"qty", qty},
                                    {"discount", 0.0},
                                    {"price_unit", price},
                                    {"price_manual", false},
                                    {"customer_note", nullptr}});
    }
    // One cent above the 278,54 checked below, and the sale is accepted with it.
    payload["payments"] = {{{"payment_method_id", 1}, {"amount", 278.55}}};
    payload["loyalty"] = {{"enabled", true}, {"program_id", 1}, {"rewards", {{{"reward_id", 1}}}}};
    const FakeJson reply = submit(odoo, payload);
    const FakeJson order = reply["result"];
    ASSERT_TRUE(order.is_object()) << reply.dump();
    EXPECT_NEAR(order["amount_total"].get<double>(), 278.54, 0.005) << order.dump(1);
    // The stamp duty's share (1,21) is the total of no single price: its last cent is a line of its own.
    int rewardLines = 0;
    double taken = 0;
    for (const auto& line : order["lines"]) {
        if (line["is_reward_line"] == true) {
            ++rewardLines;
            // Reward lines are negative, so subtracting them adds up the discount as a positive
            // number.
            taken -= line["price_subtotal_incl"].get<double>();
            EXPECT_NE(line["tax_ids"], FakeJson::array({1, 4})) << "no eco-tax on a discount";
        }
    }
    // One line for each of the three tax groups, plus the one that carries the last cent.
    EXPECT_EQ(rewardLines, 4) << order["lines"].dump();
    // The tolerance covers floating-point noise only, so a discount one cent off fails.
    EXPECT_NEAR(taken, 10, 1e-9);
}

// The points Odoo 18 records, on the same sale: its point of sale counts a money rule on the lines that are not
// rewards, taxes included, before the reward (288,54 here, rounded to 0,01), and the server records them with the
// points the reward cost; a refund of the sale moves no points, neither the ones won nor the ones spent.
TEST(FakeOdooOrders, LoyaltyRecordsThePointsOdooRecords) {
    FakeOdoo odoo;
    odoo.start();
    // Read before the sale, since the order changes the balance.
    const double before = odoo.executeKw("get_loyalty_balance", {1, 1003})["result"][0]["points"].get<double>();
    FakeJson payload = cashSale(freshUuid());
    payload.erase("expected_total");
    payload["partner_id"] = 1003;
    payload["lines"] = FakeJson::array();
    for (const auto& [product, qty, price] : {std::tuple{5, 1.0, 88.19}, {6, 1.0, 137.34}, {7, 1.25, 25.62}}) {
        payload["lines"].push_back({{"uuid", freshUuid()},
                                    {"product_id", product},
                                    {"qty", qty},
                                    {"discount", 0.0},
                                    {"price_unit", price},
                                    {"price_manual", false},
                                    {"customer_note", nullptr}});
    }
    payload["payments"] = {{{"payment_method_id", 1}, {"amount", 278.55}}};
    payload["loyalty"] = {{"enabled", true}, {"program_id", 1}, {"rewards", {{{"reward_id", 1}}}}};
    const FakeJson order = submit(odoo, payload)["result"];
    ASSERT_TRUE(order.is_object()) << order.dump();
    double goods = 0;
    for (const auto& line : order["lines"]) {
        // The comparison binds first, then the conditional chooses what is added: 0 for a reward
        // line, the price with taxes for the others.
        goods += line["is_reward_line"] == true ? 0.0 : line["price_subtotal_incl"].get<double>();
    }
    EXPECT_NEAR(goods, 288.54, 0.005);
    EXPECT_NEAR(order["loyalty"]["won"].get<double>(), goods, 0.001) << order["loyalty"].dump();
    EXPECT_NEAR(order["loyalty"]["spent"].get<double>(), 100, 0.001);
    // Customer 1003 comes with 311 points, so the sale leaves 311 - 100 + 288.54 = 499.54. The
    // order and the balance call must agree on it.
    const double after = before - 100 + goods;
    EXPECT_NEAR(order["loyalty"]["balance"].get<double>(), after, 0.001);
    EXPECT_NEAR(odoo.executeKw("get_loyalty_balance", {1, 1003})["result"][0]["points"].get<double>(), after, 0.001);

    // No lines are named, so the whole sale is refunded. Even then the balance must stay at its
    // value after the sale.
    const FakeJson refund =
        odoo.executeKw("refund_order", {1, order["id"]}, {{"payment_method_id", 1}, {"employee_id", 1}})["result"];
    ASSERT_TRUE(refund.is_object()) << refund.dump();
    EXPECT_EQ(refund["loyalty"]["won"], 0.0);
    EXPECT_EQ(refund["loyalty"]["spent"], 0.0);
    EXPECT_EQ(refund["loyalty"]["returned"], 0.0);
    EXPECT_NEAR(refund["loyalty"]["balance"].get<double>(), after, 0.001);
    EXPECT_NEAR(odoo.executeKw("get_loyalty_balance", {1, 1003})["result"][0]["points"].get<double>(), after, 0.001)
        << refund.dump();
}

// The Z report counts each order by what it is: a refund stays a refund at 0,00 (the refund of a free sale), a sale
// stays a sale.
TEST(FakeOdooOrders, TheSessionReportCountsRefundsWhateverTheirAmount) {
    FakeOdoo odoo;
    odoo.start();
    const FakeJson paid = submit(odoo, cashSale(freshUuid(), 10, 2))["result"];
    FakeJson freePayload = cashSale(freshUuid(), 0, 1);
    // Nothing is due, so the sale is sent without a payment and must still be accepted.
    freePayload["payments"] = FakeJson::array();
    const FakeJson free = submit(odoo, freePayload)["result"];
    ASSERT_TRUE(free.is_object()) << free.dump();
    ASSERT_EQ(free["amount_total"], 0.0);
    for (const FakeJson& sale : {paid, free}) {
        const FakeJson refund =
            odoo.executeKw("refund_order", {1, sale["id"]}, {{"payment_method_id", 1}, {"employee_id", 1}})["result"];
        ASSERT_TRUE(refund.is_object()) << refund.dump();
    }
    // Goods of 0,00 taken back at the till, with no sale to refund.
    FakeJson returned = cashSale(freshUuid(), 0, -1);
    // Quantity -1 at price 0 gives an amount of 0, so the sign of the total cannot mark this as a
    // refund. It must be counted as one all the same.
    returned["payments"] = FakeJson::array();
    ASSERT_TRUE(submit(odoo, returned)["result"].is_object());

    const FakeJson report = odoo.executeKw("session_report", {1, 1}, {{"details", false}})["result"];
    // Two sales, the refund of each, and the goods taken back without a sale: 2 + 3 = 5. Only the
    // paid sale moves money, 20 one way and 20 the other.
    EXPECT_EQ(report["order_count"], 5);
    EXPECT_EQ(report["sale_count"], 2);
    EXPECT_EQ(report["refund_count"], 3);
    EXPECT_EQ(report["sales_total"], 20.0);
    EXPECT_EQ(report["refunds_total"], -20.0);
}

// The demonstration shop's customers come with their points; a customer created at the till starts with none.
TEST(FakeOdooOrders, ANewCustomerStartsWithoutLoyaltyPoints) {
    FakeOdoo odoo;
    odoo.start();
    const auto points = [&](const FakeJson& id) {
        return odoo.executeKw("get_loyalty_balance", {1, id})["result"][0]["points"].get<double>();
    };
    // (1003 * 37) % 400 = 37111 % 400 = 311.
    EXPECT_EQ(points(1003), static_cast<double>((1003 * 37) % 400));
    const FakeJson created = odoo.executeKw("create_partner", {1, {{"name", "Nouvelle Cliente"}}})["result"];
    ASSERT_TRUE(created["id"].is_number_integer()) << created.dump();
    EXPECT_EQ(points(created["id"]), 0.0);
}

}  // namespace

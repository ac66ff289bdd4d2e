/*
 * Checks the session report the till builds from its own journal, by giving
 * buildLocalSessionReport rows made in memory and reading the JSON it returns. The helpers chain:
 * line() and pay() make the parts, receipt() sums them, and row() wraps the result in a journal
 * row. The status decides where the figures live: a synced row carries a server record in result,
 * the others a receipt, so both sources are read. Row order matters, since change comes off a cash
 * entry already met.
 */
#include <gtest/gtest.h>

#include "cart/cart_fixture.h"
#include "data/orders/local_session_report.h"
#include "printing/records/receipt_data.h"

using namespace corvel;

namespace {

const QDateTime kNow(QDate(2026, 3, 1), QTime(17, 0), Qt::UTC);

// Payments in the rows carry a name and no id, so the names here must match those given to pay()
// for the report to find the method's id.
PosBootstrap shop() {
    Json raw = test::shopBoot();
    raw["payment_methods"] = Json::parse(R"([
        {"id": 1, "name": "Cash", "type": "cash", "is_cash_count": true},
        {"id": 2, "name": "Card", "type": "bank", "is_cash_count": false}])");
    raw["config"]["cash_control"] = true;
    return PosBootstrap(raw);
}

// The opening balance is not a whole number of cents: 100.004 has to come out as 100.0. An empty
// user name makes the report fall back on the name passed by the caller.
SessionInfo session(Json userName = "") {
    return SessionInfo(Json{{"id", 12},
                            {"name", "POS/00012"},
                            {"start_at", "2026-03-01 07:00:00"},
                            {"cash_register_balance_start", 100.004},
                            {"user_name", std::move(userName)}});
}

// totalIncl is for the whole line with the discount already taken off: qty 2, 50 % and 10.0 means
// 10.0 to pay.
ReceiptLine line(int64_t productId, const char* name, double qty, double totalIncl, double discount = 0) {
    ReceiptLine l;
    l.productId = productId;
    l.name = name;
    l.code = "C" + QString::number(productId);
    l.uom = "Unit";
    l.qty = qty;
    l.discount = discount;
    l.subtotalIncl = totalIncl;
    // Takes a flat 20 % tax, 12.0 giving 10.0, whatever tax is handed to receipt().
    l.subtotal = totalIncl / 1.2;
    return l;
}

ReceiptData receipt(std::vector<ReceiptLine> lines, std::vector<ReceiptPayment> payments, double change,
                    double tax = 0) {
    ReceiptData r;
    r.reference = "Order";
    r.uuid = "u";
    r.date = kNow;
    r.currency = shop().currency();
    // The sums are made before the vectors are moved into the receipt, as the parameters no longer
    // hold the entries afterwards.
    for (const auto& l : lines)
        r.total += l.subtotalIncl;
    r.tax = tax;
    r.untaxed = r.total - tax;
    r.lines = std::move(lines);
    for (const auto& p : payments)
        r.paid += p.amount;
    r.payments = std::move(payments);
    r.change = change;
    return r;
}

// A journal row holding the receipt as the till stored it, or as the server's record when synced.
PendingOrder row(const ReceiptData& r, const char* status, int64_t session = 12, bool saleOrder = false) {
    // Gives each row built its own uuid, across tests too; a copied row keeps the uuid of its
    // source.
    static int n = 0;
    PendingOrder o;
    o.uuid = QString::number(++n);
    o.configId = 3;
    o.sessionId = session;
    o.createdAt = kNow;
    o.status = status;
    o.total = r.total;
    // With this marker the row is left out of the report, although its session and status would
    // let it count.
    if (saleOrder)
        o.payload["corvel_kind"] = "sale_order";
    if (o.status == "synced") {
        // amount_paid is net of change, unlike the receipt's paid: 20.0 handed over with 8.0 back
        // is written as 12.0. The payments still hold the full 20.0, so the report has to take the
        // change off them for both kinds of row.
        Json record = {{"currency", r.currency.toJson()}, {"lines", Json::array()},
                       {"amount_untaxed", r.untaxed},     {"amount_tax", r.tax},
                       {"amount_total", r.total},         {"amount_paid", r.paid - r.change},
                       {"amount_return", r.change},       {"payments", Json::array()}};
        for (const auto& l : r.lines)
            record["lines"].push_back({{"product_id", l.productId},
                                       {"name", l.name.toStdString()},
                                       {"default_code", l.code.toStdString()},
                                       {"uom", l.uom.toStdString()},
                                       {"qty", l.qty},
                                       {"discount", l.discount},
                                       {"price_unit", 0},
                                       {"price_subtotal", l.subtotal},
                                       {"price_subtotal_incl", l.subtotalIncl}});
        for (const auto& p : r.payments)
            record["payments"].push_back({{"name", p.name.toStdString()}, {"amount", p.amount}});
        o.result = record;
    } else {
        o.receipt = r.toJson();
    }
    return o;
}

ReceiptPayment pay(const char* name, double amount) {
    return {name, amount, std::nullopt};
}

TEST(LocalSessionReportTest, ADayWithSalesRefundsAndSalesNotYetSent) {
    const QList<PendingOrder> rows = {
        // Not yet sent: 12.00 paid 20.00 in cash, 8.00 change; a 50 % line (10.00 after discount).
        row(receipt({line(1, "Coffee", 1, 2.0), line(2, "Cake", 2, 10.0, 50)}, {pay("Cash", 20)}, 8, 2), "pending"),
        // A synced refund paid back in cash.
        row(receipt({line(1, "Coffee beans", -1, -5.0)}, {pay("Cash", -5)}, 0, -0.83), "synced"),
        // Paid by card with change recorded: the change comes off the cash entry of an earlier sale.
        row(receipt({line(3, "Tea", 3, 30.0, 100)}, {pay("Card", 31)}, 1, 5), "conflict"),
        // Never counted: another session, a cancelled sale, a sale order, an unreadable receipt.
        row(receipt({line(1, "Coffee", 1, 2.0)}, {pay("Cash", 2)}, 0), "pending", 99),
        row(receipt({line(1, "Coffee", 1, 2.0)}, {pay("Cash", 2)}, 0), "cancelled"),
        row(receipt({line(1, "Coffee", 1, 2.0)}, {pay("Cash", 2)}, 0), "pending", 12, true),
    };
    QList<PendingOrder> withBroken = rows;
    PendingOrder broken = rows[0];
    // Too little to be read as a receipt: the row is skipped and the report is still built from
    // the others.
    broken.receipt = Json{{"reference", "x"}};
    withBroken.push_back(broken);
    PendingOrder brokenSynced = rows[1];
    brokenSynced.result = Json{{"lines", 3}};
    brokenSynced.receipt = rows[0].receipt;  // a stored receipt does not stand in for an unreadable record
    withBroken.push_back(brokenSynced);

    const Json report = buildLocalSessionReport(shop(), true, withBroken, session(), "Karim", kNow);
    // Gathered in the order the object gives them, so the check fixes the order of the keys as
    // well as their presence.
    std::vector<std::string> keys;
    for (const auto& [key, value] : report.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "offline",       "provisional_count", "session_name", "config_name",    "company_name",
                        "user_name",     "start_at",          "stop_at",      "printed_at",     "state",
                        "currency",      "order_count",       "sale_count",   "refund_count",   "invoice_count",
                        "sales_total",   "refunds_total",     "net_total",    "rounding_total", "tax_total",
                        "untaxed_total", "discount_total",    "payments",     "cash",           "details",
                        "products_sold", "products_returned"}));
    EXPECT_EQ(report["offline"], true);
    // The pending and the conflict row; the synced refund is not provisional.
    EXPECT_EQ(report["provisional_count"], 2);
    EXPECT_EQ(report["session_name"], "POS/00012");
    EXPECT_EQ(report["config_name"], "Till");
    EXPECT_EQ(report["company_name"], "Shop");
    EXPECT_EQ(report["user_name"], "Karim");
    EXPECT_EQ(report["start_at"], "2026-03-01 07:00:00");
    EXPECT_EQ(report["stop_at"], false);
    EXPECT_EQ(report["printed_at"], "2026-03-01 17:00:00");
    EXPECT_EQ(report["order_count"], 3);
    EXPECT_EQ(report["sale_count"], 2);
    EXPECT_EQ(report["refund_count"], 1);
    EXPECT_EQ(report["invoice_count"], 0);
    EXPECT_DOUBLE_EQ(report["sales_total"], 42.0);
    EXPECT_DOUBLE_EQ(report["refunds_total"], -5.0);
    EXPECT_DOUBLE_EQ(report["net_total"], 37.0);
    // Compared as text because -0.0 equals 0.0 as a number and would pass unnoticed.
    EXPECT_EQ(report["rounding_total"].dump(), "0.0");
    // 2.00 - 0.83 + 5.00; the untaxed total is then 37.00 - 6.17 = 30.83.
    EXPECT_DOUBLE_EQ(report["tax_total"], 6.17);
    EXPECT_DOUBLE_EQ(report["untaxed_total"], 30.83);
    // The 50 % line left 10.0 to pay, so it was 20.0 and lost 10.0. From a 100 % line the earlier
    // price cannot be worked back: that would divide by zero.
    EXPECT_DOUBLE_EQ(report["discount_total"], 10.0);  // the 100 % line adds nothing
    // Cash is 20 - 8 for the first sale, -5 for the refund and -1 for the card sale's change, so
    // 6.0. Taking off change does not add to count, which stays at two payments. Card keeps the
    // full 31.0.
    EXPECT_EQ(report["payments"].dump(), R"([{"id":1,"name":"Cash","is_cash":true,"amount":6.0,"count":2},)"
                                         R"({"id":2,"name":"Card","is_cash":false,"amount":31.0,"count":1}])");
    // Expected cash is the opening 100.0 plus the 6.0 of cash payments. Cash moves are not known
    // here, so the list is empty and moves_unknown tells the reader that the total leaves them
    // out.
    EXPECT_EQ(report["cash"].dump(),
              R"({"control":true,"opening":100.0,"moves":[],"moves_unknown":true,"moves_total":0.0,)"
              R"("expected":106.0,"counted":false,"difference":false})");
    EXPECT_EQ(report["products_sold"].dump(), R"([{"name":"Tea","code":"C3","uom":"Unit","qty":3.0,"amount":30.0},)"
                                              R"({"name":"Cake","code":"C2","uom":"Unit","qty":2.0,"amount":10.0},)"
                                              R"({"name":"Coffee","code":"C1","uom":"Unit","qty":1.0,"amount":2.0}])");
    // Same product id as Coffee, yet it keeps its own name: sold and returned lines are grouped
    // apart, and a return stays negative.
    EXPECT_EQ(report["products_returned"].dump(),
              R"([{"name":"Coffee beans","code":"C1","uom":"Unit","qty":-1.0,"amount":-5.0}])");
}

TEST(LocalSessionReportTest, ChangeComesOffCashOnlyOnceACashEntryExists) {
    // Paid by card with change: nothing to take it from; a later cash sale does not pay for it.
    const QList<PendingOrder> cardFirst = {
        row(receipt({line(1, "A", 1, 9)}, {pay("Card", 10)}, 1), "pending"),
        row(receipt({line(1, "A", 1, 5)}, {pay("Cash", 5)}, 0), "pending"),
    };
    // Payments come in the order they are first met, so Card is entry 0 although Cash has the
    // lower id.
    Json report = buildLocalSessionReport(shop(), false, cardFirst, session("Yasmine"), "Karim", kNow);
    EXPECT_EQ(report["payments"][0]["amount"], 10.0);
    EXPECT_EQ(report["payments"][1]["amount"], 5.0);
    EXPECT_EQ(report["user_name"], "Yasmine");
    EXPECT_FALSE(report.contains("products_sold"));
    EXPECT_EQ(report["details"], false);

    // Cash first: the card sale's change comes off the cash entry.
    const QList<PendingOrder> cashFirst = {cardFirst[1], cardFirst[0]};
    report = buildLocalSessionReport(shop(), false, cashFirst, session(), "Karim", kNow);
    // 5.0 - 1.0, which makes the expected cash 100.0 + 4.0.
    EXPECT_EQ(report["payments"][0]["amount"], 4.0);
    EXPECT_EQ(report["cash"]["expected"], 104.0);
}

// Sales and refunds settled in cash to the 0,05 step, whether sent or not: the net and the roundings make what was
// collected, as the server's report has them.
TEST(LocalSessionReportTest, CashRoundingIsCountedApartFromTheNet) {
    const QList<PendingOrder> rows = {
        // 12,02 settled 12,00 in cash (20 given, 8 back); 7,48 settled 7,50 by card and cash, sent.
        row(receipt({line(1, "A", 1, 12.02)}, {pay("Cash", 20)}, 8), "pending"),
        row(receipt({line(2, "B", 1, 7.48)}, {pay("Card", 5), pay("Cash", 2.5)}, 0), "synced"),
        // A refund of 4,99 given back 5,00 in cash, and one of 3,01 given back by card, exactly.
        row(receipt({line(1, "A", -1, -4.99)}, {pay("Cash", -5)}, 0), "pending"),
        row(receipt({line(2, "B", -1, -3.01)}, {pay("Card", -3.01)}, 0), "synced"),
    };
    const Json report = buildLocalSessionReport(shop(), false, rows, session(), "Karim", kNow);
    EXPECT_DOUBLE_EQ(report["net_total"], 11.5);
    // Each row adds what was paid net of change, less its total: 12.00 - 12.02 = -0.02, 7.50 -
    // 7.48 = 0.02, -5.00 + 4.99 = -0.01, and 0 for the card refund.
    EXPECT_DOUBLE_EQ(report["rounding_total"], -0.01);
    double collected = 0;
    for (const Json& payment : report["payments"])
        collected += payment["amount"].get<double>();
    // Cash 12.00 + 2.50 - 5.00 and Card 5.00 - 3.01 make 11.49, the same as 11.50 - 0.01. The
    // tolerance absorbs binary rounding in the sums.
    EXPECT_NEAR(report["net_total"].get<double>() + report["rounding_total"].get<double>(), collected, 1e-9);
}

// A refund of 0,00 carries a cash line of -0,00: no money moved, so no payment is counted for it.
TEST(LocalSessionReportTest, APaymentOfNothingIsNotCounted) {
    const QList<PendingOrder> rows = {
        row(receipt({line(1, "A", 1, 5)}, {pay("Cash", 5)}, 0), "synced"),
        row(receipt({line(1, "A", -1, 0)}, {pay("Cash", -0.0)}, 0, 0), "synced"),
    };
    const Json report = buildLocalSessionReport(shop(), false, rows, session(), "Karim", kNow);
    ASSERT_EQ(report["payments"].size(), 1u) << report["payments"].dump();
    EXPECT_EQ(report["payments"][0]["count"], 1);
    EXPECT_EQ(report["payments"][0]["amount"], 5.0);
}

TEST(LocalSessionReportTest, EmptySessionAndGrouping) {
    // With details asked for and no rows, the product lists are empty arrays; without details
    // their keys are absent.
    Json report = buildLocalSessionReport(shop(), true, {}, session(), "Karim", kNow);
    EXPECT_EQ(report["order_count"], 0);
    EXPECT_EQ(report["net_total"], 0.0);
    EXPECT_EQ(report["payments"], Json::array());
    EXPECT_EQ(report["cash"]["expected"], 100.0);
    EXPECT_EQ(report["products_sold"], Json::array());
    EXPECT_EQ(report["products_returned"], Json::array());

    // One group per product, named after its first line; lines without product group by name.
    const QList<PendingOrder> rows = {
        row(receipt({line(5, "Apple", 1, 1.0), line(0, "Open price", 1, 4.0), line(5, "Apple red", 2, 2.0),
                     line(0, "Open price", 1, 4.0), line(6, "Zero", 0, 0)},
                    {pay("Cash", 11)}, 0),
            "pending"),
    };
    report = buildLocalSessionReport(shop(), true, rows, session(), "Karim", kNow);
    // Apple is 1 + 2 pieces for 1.0 + 2.0, and the two lines with product id 0 join by name into
    // 8.0. The larger amount goes first, not the larger quantity: 8.0 for 2 pieces precedes 3.0
    // for 3. The line of quantity 0 is not listed.
    EXPECT_EQ(report["products_sold"].dump(),
              R"([{"name":"Open price","code":"C0","uom":"Unit","qty":2.0,"amount":8.0},)"
              R"({"name":"Apple","code":"C5","uom":"Unit","qty":3.0,"amount":3.0}])");
}

}  // namespace

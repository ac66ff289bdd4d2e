/*
 * Checks the three ways a ReceiptData comes into being: from a server order record, from its own
 * stored JSON, and from a cart's totals with payment lines. The server tests start from one
 * complete record and alter a copy, which shows which values may be absent or odd and which raise
 * JsonTypeError. The stored-form tests build a receipt from that same record, write it with toJson
 * and read it back with fromJson. The local test needs its cart finished before the totals are
 * computed, because the receipt is made from those totals.
 */
#include <gtest/gtest.h>

#include <functional>

#include "cart/cart_fixture.h"
#include "core/json_type_error.h"
#include "domain/pos/cart.h"
#include "domain/pos/cart_calculator.h"
#include "domain/pos/payment_line.h"
#include "printing/records/receipt_data.h"

using namespace corvel;

namespace {

// Taken before any test runs.
const QDateTime kProgramStart = QDateTime::currentDateTime();

Json currencyJson() {
    return Json::parse(R"({"id": 1, "name": "EUR", "symbol": "€", "position": "after", "rounding": 0.01,
                           "decimal_places": 2})");
}

// An order record as the companion module answers it.
Json serverOrder() {
    // The raw string needs its own delimiter J: the unit "Unité(s)" contains a closing parenthesis
    // followed by a quote, which would end a plain raw string there.
    Json order = Json::parse(R"J({
      "id": 41, "name": "Shop/00041", "pos_reference": "Order 00012-001-0007",
      "uuid": "0b6f4a8e-8f1d-4c1a-9d3e-2f64c1a7b001", "date_order": "2026-03-01 08:30:00",
      "cashier": "Nadia", "session_name": "POS/00012",
      "lines": [
        {"product_id": 5, "name": "Café", "default_code": "CAF", "barcode": "3760001", "uom": "Unité(s)",
         "qty": 2, "price_unit": 2.5, "discount": 10, "price_subtotal": 4.5, "price_subtotal_incl": 5.4,
         "tax_labels": ["TVA 20%"], "customer_note": "sans sucre"},
        {"product_id": 6, "name": "Thé", "qty": -1, "price_unit": 3.0, "price_subtotal": -3.0,
         "price_subtotal_incl": -3.6}],
      "amount_untaxed": 1.5, "amount_tax": 0.3, "amount_total": 1.8, "amount_paid": 60, "amount_return": 10,
      "tax_groups": [{"name": "TVA 20%", "base": 1.5, "amount": 0.3}],
      "payments": [
        {"name": "Espèces", "amount": 50, "is_change": false},
        {"name": "Carte", "amount": 20, "card": {"transaction_id": "T1", "card_type": "visa", "auth": null,
                                                 "batch": 12}},
        {"name": "Espèces", "amount": -10, "is_change": true}],
      "partner": {"id": 7, "name": "Nadia"},
      "loyalty": {"point_name": "Points", "won": 1, "spent": 0, "returned": 0, "balance": 11},
      "invoice": {"name": "FAC/2026/00001", "state": "posted"}
    })J");
    // The currency is a required part of the record; a case below removes it and expects a
    // refusal.
    order["currency"] = currencyJson();
    return order;
}

// Payment lines marked is_change are left out, and paid is the sum of what was tendered: 50 + 20 =
// 70. The record's own amount_paid of 60 is that sum less the 10 of change, so it must not be used
// for paid.
TEST(ReceiptDataTest, ServerRecordGivesTenderedAmountWithoutChangeLines) {
    const auto r = ReceiptData::fromServer(serverOrder());
    ASSERT_EQ(r.payments.size(), 2u);
    EXPECT_EQ(r.payments[0].amount, 50);
    EXPECT_FALSE(r.payments[0].card);
    EXPECT_EQ(r.payments[1].amount, 20);
    EXPECT_DOUBLE_EQ(r.paid, 70);
    EXPECT_DOUBLE_EQ(r.change, 10);
    EXPECT_EQ(r.reference, "Order 00012-001-0007");
    EXPECT_EQ(r.orderName, "Shop/00041");
    EXPECT_EQ(r.date, QDateTime(QDate(2026, 3, 1), QTime(8, 30), Qt::UTC));
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].code, "CAF");
    EXPECT_EQ(r.lines[0].note, QString("sans sucre"));
    EXPECT_EQ(r.lines[0].taxLabels, QStringList{"TVA 20%"});
    // The second line has no discount, code or note in the record, so this covers the values used
    // for absent keys.
    EXPECT_EQ(r.lines[1].discount, 0);
    // The note is an optional holding an empty text here; an optional without a value would not
    // compare equal to QString().
    EXPECT_EQ(r.lines[1].note, QString());
    // Card values are kept as text: the null auth reads as empty and the number 12 as "12".
    EXPECT_EQ(r.payments[1].cardValue("auth"), "");
    EXPECT_EQ(r.payments[1].cardValue("batch"), "12");
    EXPECT_EQ(r.cardPayments().size(), 1u);
    EXPECT_TRUE(r.isOfficialInvoice());
    EXPECT_EQ(r.partner->id(), 7);
    EXPECT_EQ((*r.loyalty)["balance"], 11);
    EXPECT_FALSE(r.provisional);
    EXPECT_EQ(r.kind, "sale");

    // The kind and the reprint mark come from the caller's arguments, not from the record; without
    // them the receipt above is a "sale".
    const auto reprint = ReceiptData::fromServer(serverOrder(), "quotation", true);
    EXPECT_EQ(reprint.kind, "quotation");
    EXPECT_TRUE(reprint.reprint);
}

// Each case changes one fresh copy of the complete record, then expects either JsonTypeError or a
// receipt that passes its check.
TEST(ReceiptDataTest, ServerRecordReadingRules) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        bool fails;
        // Called only when fails is false, so a null check is allowed just for failing cases;
        // calling an empty std::function would throw std::bad_function_call.
        std::function<void(const ReceiptData&)> check;
    };
    // Absent tax groups or payments give empty lists, while lines, a line's qty and the currency
    // are required. Numbers sent as text are refused rather than converted, so "5" is no product
    // id and "1.8" is no amount.
    const std::vector<Case> cases = {
        {"no tax groups nor payments", [](Json& o) { o.erase("tax_groups"), o.erase("payments"); }, false,
         [](const ReceiptData& r) {
             EXPECT_TRUE(r.taxGroups.empty());
             EXPECT_TRUE(r.payments.empty());
         }},
        {"no lines", [](Json& o) { o.erase("lines"); }, true, nullptr},
        {"line without qty", [](Json& o) { o["lines"][0].erase("qty"); }, true, nullptr},
        {"line product id as text", [](Json& o) { o["lines"][0]["product_id"] = "5"; }, true, nullptr},
        {"amount as text", [](Json& o) { o["amount_total"] = "1.8"; }, true, nullptr},
        {"no currency", [](Json& o) { o.erase("currency"); }, true, nullptr},
        // Odoo writes an empty text field as false: the sale the server accepted must still print.
        {"false texts",
         [](Json& o) {
             for (const char* key : {"name", "pos_reference", "cashier", "session_name"})
                 o[key] = false;
             o["lines"][0]["default_code"] = false;
             o["lines"][0]["customer_note"] = false;
             // Null counts as an empty text just as false does, whereas true and numbers in a text
             // field are refused in the cases below.
             o["payments"][0]["name"] = nullptr;
         },
         false,
         [](const ReceiptData& r) {
             EXPECT_EQ(r.orderName, "");
             EXPECT_EQ(r.reference, "");
             EXPECT_EQ(r.lines[0].code, "");
             EXPECT_EQ(r.lines[0].note, QString());
             EXPECT_EQ(r.payments[0].name, "");
         }},
        {"true in a text", [](Json& o) { o["cashier"] = true; }, true, nullptr},
        {"number in a text", [](Json& o) { o["lines"][0]["name"] = 3; }, true, nullptr},
        {"discount as text", [](Json& o) { o["lines"][0]["discount"] = "10"; }, true, nullptr},
        {"tax label not text", [](Json& o) { o["lines"][0]["tax_labels"] = Json::array({1}); }, true, nullptr},
        {"payments not a list", [](Json& o) { o["payments"] = Json::object(); }, true, nullptr},
        {"group without base", [](Json& o) { o["tax_groups"][0].erase("base"); }, false,
         [](const ReceiptData& r) { EXPECT_EQ(r.taxGroups[0].base, 0); }},
        {"group without amount", [](Json& o) { o["tax_groups"][0].erase("amount"); }, true, nullptr},
        {"odd invoice, partner, loyalty and date",
         [](Json& o) {
             // Values of the wrong type in these optional parts drop the part instead of refusing
             // the record, unlike payments, where an object in place of the list throws.
             o["invoice"] = false;
             o["partner"] = false;
             o["loyalty"] = Json::array();
             o["date_order"] = 12;
         },
         false,
         [](const ReceiptData& r) {
             EXPECT_FALSE(r.invoiceName);
             EXPECT_FALSE(r.isOfficialInvoice());
             EXPECT_FALSE(r.partner);
             EXPECT_FALSE(r.loyalty);
             // An unreadable date reads as the time of reading.
             EXPECT_GE(r.date, kProgramStart);
             // The exact moment of reading is unknown, so the date is held between the start of
             // the program and now.
             EXPECT_LE(r.date, QDateTime::currentDateTime());
         }},
        {"draft invoice", [](Json& o) { o["invoice"]["state"] = "draft"; }, false,
         [](const ReceiptData& r) { EXPECT_FALSE(r.isOfficialInvoice()); }},
        {"invoice without name", [](Json& o) { o["invoice"]["name"] = ""; }, false,
         [](const ReceiptData& r) { EXPECT_FALSE(r.isOfficialInvoice()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The record is built again for every case, so a key erased in one case is back in the
        // next.
        Json order = serverOrder();
        c.change(order);
        if (c.fails) {
            EXPECT_THROW(ReceiptData::fromServer(order), JsonTypeError);
        } else {
            c.check(ReceiptData::fromServer(order));
        }
    }
}

// The expected key list and dumped texts pin the stored format exactly: a renamed, added or
// reordered key fails here even if reading it back would still work.
TEST(ReceiptDataTest, StoredFormRoundTripsAndKeepsItsKeyOrder) {
    auto original = ReceiptData::fromServer(serverOrder(), "sale_order");
    // Both marks are set to true so that finding them false after reading back proves that they
    // are not stored.
    original.reprint = true;
    original.slipsPrinted = true;
    // A note without a value is written as null, not as an empty text.
    original.lines[1].note.reset();
    original.payments[0].card = CardData{};  // an empty card map still marks a card payment
    const Json json = original.toJson();

    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"reference", "order_name", "uuid", "date", "cashier", "session_name",
                                              "currency", "lines", "untaxed", "tax", "total", "paid", "change",
                                              "tax_groups", "payments", "provisional", "partner", "loyalty", "kind"}));
    EXPECT_EQ(json["date"], "2026-03-01T08:30:00.000Z");
    // The server sent qty as the integer -1, and it is stored as -1.0 because amounts are held as
    // doubles. Texts that the server line lacked are written as empty strings, so the keys are
    // present even for a sparse line.
    EXPECT_EQ(json["lines"][1].dump(),
              R"({"product_id":6,"name":"Thé","code":"","barcode":"","uom":"","qty":-1.0,"price_unit":3.0,)"
              R"("discount":0.0,"subtotal":-3.0,"subtotal_incl":-3.6,"tax_labels":[],"note":null})");
    EXPECT_EQ(json["payments"][1].dump(),
              R"({"name":"Carte","amount":20.0,"card":{"transaction_id":"T1","card_type":"visa","auth":"",)"
              R"("batch":"12"}})");
    // The empty object must survive storing: a payment without the card key would no longer count
    // as a card payment when read back.
    EXPECT_EQ(json["payments"][0]["card"], Json::object());

    // Passing through dump and parse tests the text that would really be stored, including how the
    // doubles are printed, and not just the object in memory.
    const auto back = ReceiptData::fromJson(Json::parse(json.dump()));
    EXPECT_EQ(back.lines, original.lines);
    EXPECT_EQ(back.payments, original.payments);
    EXPECT_EQ(back.taxGroups, original.taxGroups);
    // The server record gave one card payment; the empty card map put on the first payment makes
    // it two.
    EXPECT_EQ(back.cardPayments().size(), 2u);
    EXPECT_EQ(back.date, original.date);
    // QDateTime equality compares moments, not time zones, so UTC has to be checked on its own.
    EXPECT_EQ(back.date.timeSpec(), Qt::UTC);
    EXPECT_EQ(back.kind, "sale_order");
    EXPECT_EQ(back.partner->data(), original.partner->data());
    EXPECT_EQ(back.loyalty, original.loyalty);
    // Goes through the amounts by pointer to member, so a new stored amount must be added to this
    // list to be compared.
    for (double ReceiptData::*amount :
         {&ReceiptData::untaxed, &ReceiptData::tax, &ReceiptData::total, &ReceiptData::paid, &ReceiptData::change})
        EXPECT_EQ(back.*amount, original.*amount);
    // The record carried a posted invoice, but the stored form has no key for it, so a receipt
    // read back has lost both its name and its posted state.
    EXPECT_FALSE(back.invoiceName);
    EXPECT_FALSE(back.invoicePosted);
    EXPECT_FALSE(back.reprint);
    EXPECT_FALSE(back.slipsPrinted);
    // Writing the receipt again must give the same JSON, so repeated saving and loading does not
    // drift.
    EXPECT_EQ(back.toJson(), json);
}

// First removes one required key at a time, then removes the optional ones together to show their
// defaults.
TEST(ReceiptDataTest, StoredFormRefusesMissingRequiredValues) {
    const Json good = ReceiptData::fromServer(serverOrder()).toJson();
    for (const char* key : {"reference", "uuid", "date", "currency", "lines", "total", "tax_groups", "payments"}) {
        SCOPED_TRACE(key);
        Json bad = good;
        bad.erase(key);
        EXPECT_THROW(ReceiptData::fromJson(bad), JsonTypeError);
    }
    Json badDate = good;
    // A stored date that cannot be read is refused, whereas a server record with such a date falls
    // back to the time of reading.
    badDate["date"] = "yesterday";
    EXPECT_THROW(ReceiptData::fromJson(badDate), JsonTypeError);
    Json sparse = good;
    for (const char* key : {"order_name", "cashier", "session_name", "provisional", "partner", "loyalty", "kind"})
        sparse.erase(key);
    // An absent note reads as an empty text, not as an optional without a value.
    sparse["lines"][0].erase("note");
    sparse["total"] = 2;  // integers are numbers
    const auto r = ReceiptData::fromJson(sparse);
    EXPECT_EQ(r.kind, "sale");
    EXPECT_EQ(r.total, 2);
    EXPECT_EQ(r.lines[0].note, QString());
    EXPECT_FALSE(r.partner);
}

// Anything but an object gives no card, while an empty object gives an empty map, which still
// marks a card payment. Inside an object, null becomes an empty text and other values their text
// form, so true gives "true" and 1.5 gives "1.5".
TEST(ReceiptDataTest, CardOfConvertsAnyObject) {
    EXPECT_FALSE(ReceiptPayment::cardOf(Json(5)));
    EXPECT_FALSE(ReceiptPayment::cardOf(Json(nullptr)));
    EXPECT_FALSE(ReceiptPayment::cardOf(Json("visa")));
    EXPECT_EQ(ReceiptPayment::cardOf(Json::object()), CardData{});
    EXPECT_EQ(ReceiptPayment::cardOf(Json::parse(R"({"a": null, "b": true, "c": 1.5, "d": "x"})")),
              (CardData{{"a", ""}, {"b", "true"}, {"c", "1.5"}, {"d", "x"}}));
}

TEST(ReceiptDataTest, LocalReceiptFromTheCartTotals) {
    const PosBootstrap boot(test::shopBoot());
    const CartCalculator calculator(boot);
    Cart cart;
    cart.add(test::product(1, 10.0, {1}), false, 2).customName = QStringLiteral("  ");
    // This reference points at the line inside the cart, so the name, discount and note must be
    // set through it before compute runs.
    auto& second = cart.add(test::product(2, 5.5, {2}), false);
    second.customName = QStringLiteral(" Gift box ");
    second.discount = 50;
    second.customerNote = QStringLiteral("wrap it");
    const CartTotals totals = calculator.compute(cart);

    PaymentMethodInfo card(Json{{"id", 7}, {"name", "Card"}, {"terminal", "Lane 1"}});
    PaymentMethodInfo cash(Json{{"id", 1}, {"name", "Cash"}, {"is_cash_count", true}, {"terminal", false}});
    PaymentLine approved(card, 10);
    approved.approved = true;
    approved.transactionId = QStringLiteral("TX-9");
    approved.cardType = QStringLiteral("mastercard");
    PaymentLine notApproved(card, 5);
    // Has a transaction id but is left unapproved, to show that approval alone decides whether
    // card data is kept.
    notApproved.transactionId = QStringLiteral("TX-10");
    PaymentLine cashLine(cash, 20);
    const QDateTime when(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);

    // The change is an argument of its own and is taken over as given, here 7.25, which does not
    // follow from the payments and the total.
    const auto r =
        ReceiptData::local("Nadia", boot.currency(), when, test::customer(), {approved, notApproved, cashLine},
                           "Order 00012-001-0007", 7.25, "POS/00012", totals, "u-1");
    EXPECT_TRUE(r.provisional);
    EXPECT_TRUE(r.isSale());
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].name, "Product 1");  // a blank custom name prints the product's name
    EXPECT_EQ(r.lines[0].qty, 2);
    EXPECT_EQ(r.lines[0].subtotalIncl, totals.lines[0].totalIncluded);
    EXPECT_EQ(r.lines[0].taxLabels, QStringList{"VAT 20"});
    EXPECT_EQ(r.lines[1].name, "Gift box");
    EXPECT_EQ(r.lines[1].discount, 50);
    EXPECT_EQ(r.lines[1].note, QString("wrap it"));
    EXPECT_EQ(r.total, totals.total);
    // The sum covers the unapproved line too: 10 + 5 + 20 = 35.
    EXPECT_EQ(r.paid, 35);
    EXPECT_EQ(r.change, 7.25);
    EXPECT_EQ(r.taxGroups.size(), totals.taxGroups.size());
    ASSERT_EQ(r.payments.size(), 3u);
    // The one card type fills both card_type and network, the terminal comes from the payment
    // method, and the method's id is stored as text.
    EXPECT_EQ(r.payments[0].card, (CardData{{"transaction_id", "TX-9"},
                                            {"card_type", "mastercard"},
                                            {"network", "mastercard"},
                                            {"terminal", "Lane 1"},
                                            {"payment_method_id", "7"}}));
    EXPECT_FALSE(r.payments[1].card);  // a transaction id alone is not an approval
    EXPECT_FALSE(r.payments[2].card);
    EXPECT_EQ(r.payments[2].name, "Cash");
    EXPECT_EQ(r.orderName, "");
    EXPECT_FALSE(r.loyalty);
    EXPECT_EQ(r.partner->id(), 7);

    // A sale made without options is provisional, as checked above; a proforma with an empty
    // provisional value is not, and a quotation is when asked to be.
    const auto proforma = ReceiptData::local("Nadia", boot.currency(), when, std::nullopt, {}, "Pro", 0, "", totals, "",
                                             {.kind = ReceiptData::kProforma, .provisional = {}});
    EXPECT_FALSE(proforma.provisional);
    const auto quotation = ReceiptData::local("Nadia", boot.currency(), when, std::nullopt, {}, "BC", 0, "", totals, "",
                                              {.kind = ReceiptData::kQuotation, .provisional = true});
    EXPECT_TRUE(quotation.provisional);
    // A provisional receipt is never an official invoice.
    auto invoiced = r;
    invoiced.invoiceName = QStringLiteral("FAC/1");
    invoiced.invoicePosted = true;
    EXPECT_FALSE(invoiced.isOfficialInvoice());
}

}  // namespace

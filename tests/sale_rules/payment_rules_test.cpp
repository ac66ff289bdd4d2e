/*
 * Tests the rules that decide whether a set of payment lines settles a sale or a refund, and the
 * round cash amounts offered for a due. Each table row names its payments by kind and amount;
 * method() turns the kind into a PaymentMethodInfo, and the resulting lines go to
 * PaymentRules::check with a cash due and an other due. The verdict carries the amounts and at
 * most one error, so rows with two faults fix which rule is reported first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "domain/pos/payment_rules.h"

using namespace corvel;

namespace {

// The kinds the rules tell apart: cash can give change, payLater and split need a customer, and
// the unsupported ones are refused even when they count as cash.
enum class Method { cash, card, payLater, split, unsupported, unsupportedCash };

PaymentMethodInfo method(Method m) {
    switch (m) {
        case Method::cash:
            return PaymentMethodInfo(
                Json::parse(R"({"id": 1, "name": "Cash", "type": "cash", "is_cash_count": true})"));
        case Method::card:
            return PaymentMethodInfo(Json::parse(R"({"id": 2, "name": "Card", "type": "bank", "terminal": ""})"));
        case Method::payLater:
            return PaymentMethodInfo(Json::parse(R"({"id": 3, "name": "Account", "type": "pay_later"})"));
        case Method::split:
            // Has no type: the split_transactions flag alone is enough to require a customer.
            return PaymentMethodInfo(Json::parse(R"({"id": 4, "name": "Split", "split_transactions": true})"));
        case Method::unsupported:
            return PaymentMethodInfo(Json::parse(R"({"id": 5, "name": "Voucher", "supported": false})"));
        case Method::unsupportedCash:
            return PaymentMethodInfo(Json::parse(R"({"id": 6, "is_cash_count": true, "supported": false})"));
    }
    // Not reached for the enumerators above; it gives the function a return value on every path.
    return PaymentMethodInfo(Json::object());
}

struct Pay {
    Method method;
    double amount;
};

CurrencyInfo euro() {
    CurrencyInfo c;
    c.name = QStringLiteral("EUR");
    c.symbol = QStringLiteral("€");
    // The step below which a difference counts as nothing: a due of 0.004 leaves 0 remaining and
    // needs no payment, and 0.1 plus 0.2 settles 0.3 despite binary fractions.
    c.rounding = 0.01;
    return c;
}

}  // namespace

TEST(PaymentRules, Verdicts) {
    struct Case {
        const char* name;
        std::vector<Pay> pays;
        bool hasCustomer;
        // Both dues are passed in because the choice depends on the lines: one cash line selects
        // cashDue, otherwise otherDue applies. With 42.30 and 42.28, a lone card owes 42.28, but
        // 20 in cash plus 22.30 by card owes 42.30.
        double cashDue;
        double otherDue;
        // Filled by position, so reordering the four amounts in PaymentCheck would still compile
        // and silently shift the expected numbers.
        PaymentCheck expected;  // due, paid, change, remaining, error
    };
    const auto err = [](const char* key) { return std::optional<QString>(QString::fromUtf8(key)); };
    // Change is the excess, capped by the cash given. For 45 due, 10 in cash and 40 by card give 5
    // back; with 50 by card the excess is 15 but change stops at 10, and the card alone exceeding
    // the due is an error. In a sale, a bad amount is reported before an unsupported method, then
    // a missing customer, then the totals. Refund lines must be negative and add up to the due
    // exactly, and a short refund still shows 0 remaining. A NaN amount counts as 0 paid.
    const Case cases[] = {
        // Nothing entered.
        {"nothing due", {}, false, 0, 0, {0, 0, 0, 0, {}}},
        {"less than a cent due", {}, false, 0.004, 0.004, {0.004, 0, 0, 0, {}}},
        {"something due", {}, false, 10, 10, {10, 0, 0, 10, err("pay.err_no_payment")}},
        // A sale of 0,00 (rewards took it all): the line of 0,00 the screen adds pays nothing and stands; a
        // terminal is never asked to charge nothing.
        {"nothing due, the line of 0,00", {{Method::cash, 0}}, false, 0, 0, {0, 0, 0, 0, {}}},
        {"nothing due, a card line of 0,00",
         {{Method::card, 0}},
         false,
         0,
         0,
         {0, 0, 0, 0, err("pay.err_amount_positive")}},
        {"nothing due, a negative line",
         {{Method::cash, -1}},
         false,
         0,
         0,
         {0, -1, 0, 1, err("pay.err_amount_positive")}},
        // Sales.
        {"cash with change", {{Method::cash, 50}}, false, 42.30, 42.30, {42.30, 50, 7.70, 0, {}}},
        {"card over the due",
         {{Method::card, 50}},
         false,
         42.30,
         42.30,
         {42.30, 50, 0, 0, err("pay.err_change_only_cash")}},
        {"cash and card, change from cash",
         {{Method::cash, 10}, {Method::card, 40}},
         false,
         45,
         45,
         {45, 50, 5, 0, {}}},
        {"card alone exceeds",
         {{Method::cash, 10}, {Method::card, 50}},
         false,
         45,
         45,
         {45, 60, 10, 0, err("pay.err_non_cash_exceeds")}},
        {"short", {{Method::card, 30}}, false, 42.30, 42.30, {42.30, 30, 0, 12.30, err("pay.err_insufficient")}},
        {"cents add up", {{Method::card, 0.1}, {Method::card, 0.2}}, false, 0.3, 0.3, {0.3, 0.3, 0, 0, {}}},
        // One cash line makes the cash-rounded due the reference.
        {"cash due with a card line",
         {{Method::cash, 20}, {Method::card, 22.30}},
         false,
         42.30,
         42.28,
         {42.30, 42.30, 0, 0, {}}},
        {"other due without cash", {{Method::card, 42.28}}, false, 42.30, 42.28, {42.28, 42.28, 0, 0, {}}},
        {"cash due, card pays it",
         {{Method::card, 42.30}},
         false,
         42.30,
         42.28,
         {42.28, 42.30, 0, 0, err("pay.err_change_only_cash")}},
        {"cash short of the rounded due",
         {{Method::cash, 42.28}},
         false,
         42.30,
         42.28,
         {42.30, 42.28, 0, 0.02, err("pay.err_insufficient")}},
        // The order of the sale errors.
        {"zero line",
         {{Method::card, 0}, {Method::unsupported, 10}},
         false,
         10,
         10,
         {10, 10, 0, 0, err("pay.err_amount_positive")}},
        {"negative line",
         {{Method::cash, -5}, {Method::cash, 20}},
         false,
         10,
         10,
         {10, 15, 5, 0, err("pay.err_amount_positive")}},
        {"not a number",
         {{Method::card, std::numeric_limits<double>::quiet_NaN()}},
         false,
         10,
         10,
         {10, 0, 0, 10, err("pay.err_amount_positive")}},
        {"unsupported before customer",
         {{Method::unsupported, 5}, {Method::payLater, 5}},
         false,
         10,
         10,
         {10, 10, 0, 0, err("pay.err_unsupported_method")}},
        {"pay later without customer, before the amount",
         {{Method::payLater, 5}},
         false,
         42.30,
         42.30,
         {42.30, 5, 0, 37.30, err("pay.err_customer_required")}},
        {"pay later with customer",
         {{Method::payLater, 5}},
         true,
         42.30,
         42.30,
         {42.30, 5, 0, 37.30, err("pay.err_insufficient")}},
        {"split without customer",
         {{Method::split, 10}},
         false,
         10,
         10,
         {10, 10, 0, 0, err("pay.err_customer_required")}},
        // Refunds.
        {"refund exact", {{Method::cash, -20}}, false, -20, -20, {-20, -20, 0, 0, {}}},
        {"refund short", {{Method::cash, -19.99}}, false, -20, -20, {-20, -19.99, 0, 0, err("pay.err_refund_exact")}},
        {"refund too much", {{Method::card, -25}}, false, -20, -20, {-20, -25, 0, 0, err("pay.err_refund_exact")}},
        {"refund paid in", {{Method::cash, 20}}, false, -20, -20, {-20, 20, 0, 0, err("pay.err_refund_negative")}},
        {"refund zero line",
         {{Method::cash, -20}, {Method::card, 0}},
         false,
         -20,
         -20,
         {-20, -20, 0, 0, err("pay.err_refund_negative")}},
        {"refund unsupported",
         {{Method::unsupportedCash, -20}},
         false,
         -20,
         -20,
         {-20, -20, 0, 0, err("pay.err_unsupported_method")}},
        {"refund to account without customer",
         {{Method::payLater, -20}},
         false,
         -20,
         -20,
         {-20, -20, 0, 0, err("pay.err_customer_required")}},
        {"refund to account with customer", {{Method::payLater, -20}}, true, -20, -20, {-20, -20, 0, 0, {}}},
        {"refund split cash and card",
         {{Method::cash, -5}, {Method::card, -15.20}},
         false,
         -20.20,
         -20.21,
         {-20.20, -20.20, 0, 0, {}}},
    };
    const CurrencyInfo currency = euro();
    for (const Case& c : cases) {
        std::vector<PaymentLine> lines;
        for (const Pay& pay : c.pays) {
            lines.emplace_back(method(pay.method), pay.amount);
        }
        const PaymentCheck got = PaymentRules::check(currency, c.hasCustomer, lines, c.cashDue, c.otherDue);
        // Allows a difference of four units in the last place, far less than a cent, so a wrongly
        // rounded amount still fails.
        EXPECT_DOUBLE_EQ(got.due, c.expected.due) << c.name;
        EXPECT_DOUBLE_EQ(got.paid, c.expected.paid) << c.name;
        EXPECT_DOUBLE_EQ(got.change, c.expected.change) << c.name;
        EXPECT_DOUBLE_EQ(got.remaining, c.expected.remaining) << c.name;
        EXPECT_EQ(got.error, c.expected.error) << c.name;
        // ok() must agree with the error field in every row, including those where amounts remain
        // at zero but a rule is broken.
        EXPECT_EQ(got.ok(), !c.expected.error.has_value()) << c.name;
    }
}

// Change leaves the drawer in cash: a card line is charged what it says, so what it pays beyond the due is never
// shown as change, also when a cash line of nothing makes the cash-rounded due the reference (684,07 by card
// against 684,05 in cash).
TEST(PaymentRules, ChangeNeverComesFromACardLine) {
    struct Case {
        const char* name;
        std::vector<Pay> pays;
        double cashDue;
        double otherDue;
        // The expected change again follows the lesser of the excess and the cash tendered, which
        // is 0 with no cash or an empty cash line.
        double change;
        bool ok;
    };
    // With 684.07 by card and 5 in cash against 684.05, the excess is 5.02 but change stops at 5,
    // and the sale is refused because the card alone passes the due by 0.02. With 600 by card and
    // 100 in cash, the excess of 15.95 fits within the cash and the sale stands.
    const Case cases[] = {
        {"card alone, at the other due", {{Method::card, 684.07}}, 684.05, 684.07, 0, true},
        {"card alone, over the other due", {{Method::card, 684.10}}, 684.05, 684.07, 0, false},
        {"card and an empty cash line", {{Method::card, 684.07}, {Method::cash, 0}}, 684.05, 684.07, 0, false},
        {"card and a cash line, the card over the cash due",
         {{Method::card, 684.07}, {Method::cash, 5}},
         684.05,
         684.07,
         5,
         false},
        {"card and cash, change from the cash",
         {{Method::card, 600}, {Method::cash, 100}},
         684.05,
         684.07,
         15.95,
         true},
        {"cash alone", {{Method::cash, 700}}, 684.05, 684.07, 15.95, true},
    };
    const CurrencyInfo currency = euro();
    for (const Case& c : cases) {
        std::vector<PaymentLine> lines;
        for (const Pay& pay : c.pays) {
            lines.emplace_back(method(pay.method), pay.amount);
        }
        const PaymentCheck got = PaymentRules::check(currency, false, lines, c.cashDue, c.otherDue);
        EXPECT_DOUBLE_EQ(got.change, c.change) << c.name;
        EXPECT_EQ(got.ok(), c.ok) << c.name;
        // Every row pays at least its reference due, so nothing may remain even where the verdict
        // is a refusal.
        EXPECT_DOUBLE_EQ(got.remaining, 0) << c.name;
    }
}

TEST(PaymentRules, NewLinesAreUnapprovedWithTheirOwnUuid) {
    // Two lines built from the same method and amount, so the uuid is what has to tell them apart.
    const PaymentLine a(method(Method::card), 12.5);
    const PaymentLine b(method(Method::card), 12.5);
    // The text form without braces: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(a.uuid.size(), 36);
    EXPECT_NE(a.uuid, b.uuid);
    EXPECT_FALSE(a.approved);
    EXPECT_FALSE(a.terminalRef.has_value());
    EXPECT_FALSE(a.transactionId.has_value());
    EXPECT_FALSE(a.cardType.has_value());
    EXPECT_EQ(a.method.id(), 2);
}

TEST(PaymentRules, QuickCashAmounts) {
    struct Case {
        double amount;
        // Ascending and without repeats, at most four amounts in these rows; empty when there is
        // nothing sensible to offer.
        std::vector<double> expected;
    };
    // The rows fit rounding up to several round steps and dropping results equal to the amount.
    // 37.50 goes up to 40 by tens and by twenties, yet 40 is listed once; 995 reaches 1000 by each
    // step, and 1000 itself has nothing above it to offer. Zero, negative and non-finite amounts
    // must give an empty list.
    const Case cases[] = {
        {37.50, {40, 50, 100, 200}},
        {40, {50, 100, 200, 500}},  // an exact multiple is never offered
        {1500, {1600, 2000}},
        {0.01, {10, 20, 50, 100}},
        {995, {1000}},
        {1000, {}},
        {0, {}},
        {-12, {}},
        {std::numeric_limits<double>::infinity(), {}},
        {std::numeric_limits<double>::quiet_NaN(), {}},
    };
    for (const Case& c : cases) {
        // Exact comparison of doubles works here because the offered amounts are whole numbers,
        // which a double holds exactly.
        EXPECT_EQ(quickCashAmounts(c.amount), c.expected) << c.amount;
    }
}

// The payment lines and keys of the payment screen, without widgets.

#include <gtest/gtest.h>

#include "domain/pos/payment_rules.h"
#include "ui/screens/payment/payment_entry.h"

namespace corvel::test {
namespace {

PaymentMethodInfo method(int64_t id, const char* name, bool cash, const char* terminal = nullptr) {
    Json data{
        {"id", id}, {"name", name}, {"type", cash ? "cash" : "bank"}, {"is_cash_count", cash}, {"supported", true}};
    data["terminal"] = terminal ? Json(terminal) : Json(false);
    return PaymentMethodInfo(data);
}

const CurrencyInfo kEuro = CurrencyInfo::fromJson(Json{
    {"id", 1}, {"name", "EUR"}, {"symbol", "€"}, {"position", "after"}, {"rounding", 0.01}, {"decimal_places", 2}});

// A till whose cart is due `cash` in cash and `other` otherwise (cash rounding to 0.05 when they differ).
struct Till {
    double cash = 12.30;
    double other = 12.30;
    std::vector<PaymentMethodInfo> methods{method(2, "Carte", false, "adyen"), method(1, "Espèces", true),
                                           method(3, "Chèque", false)};
    PaymentEntry entry{
        methods,
        [this](const std::vector<PaymentLine>& lines) { return PaymentRules::check(kEuro, false, lines, cash, other); },
        [this] {
            return PaymentEntry::Dues{cash, other};
        }};
};

TEST(PaymentEntry, OpensOnThePreferredOrFirstCashMethod) {
    Till till;
    till.entry.open(std::nullopt);
    ASSERT_EQ(till.entry.lines().size(), 1u);
    EXPECT_EQ(till.entry.lines()[0].method.id(), 1) << "the first cash method, not the first method";
    EXPECT_DOUBLE_EQ(till.entry.lines()[0].amount, 12.30);
    EXPECT_EQ(till.entry.automaticLine(), till.entry.lines()[0].uuid);

    Till card;
    card.entry.open(method(2, "Carte", false, "adyen"));
    EXPECT_EQ(card.entry.lines()[0].method.id(), 2);

    Till notOffered;
    notOffered.entry.open(method(9, "Bon", false));
    EXPECT_EQ(notOffered.entry.lines()[0].method.id(), 1);

    PaymentEntry empty(
        {}, [](const std::vector<PaymentLine>&) { return PaymentCheck{}; }, [] { return PaymentEntry::Dues{}; });
    empty.open(std::nullopt);
    EXPECT_TRUE(empty.lines().empty());
    EXPECT_FALSE(empty.addMethodAt(0)) << "F1 does nothing without methods";
}

TEST(PaymentEntry, TheUntouchedFirstLineIsReplacedOtherwiseLinesAreAdded) {
    Till till;
    till.entry.open(std::nullopt);
    till.entry.addMethod(till.methods[0]);
    ASSERT_EQ(till.entry.lines().size(), 1u) << "the automatic line gives way";
    EXPECT_EQ(till.entry.lines()[0].method.id(), 2);
    EXPECT_DOUBLE_EQ(till.entry.lines()[0].amount, 12.30);

    // After typing, another method adds a line with what is left.
    till.entry.setInput(QStringLiteral("5"));
    till.entry.addMethod(till.methods[1]);
    ASSERT_EQ(till.entry.lines().size(), 2u);
    EXPECT_DOUBLE_EQ(till.entry.lines()[1].amount, 7.30);
    EXPECT_EQ(till.entry.selected(), till.entry.lines()[1].uuid);

    // A method that has a line selects it and adds nothing.
    till.entry.addMethod(till.methods[0]);
    EXPECT_EQ(till.entry.lines().size(), 2u);
    EXPECT_EQ(till.entry.selected(), till.entry.lines()[0].uuid);
    EXPECT_TRUE(till.entry.typed().isEmpty());
    EXPECT_TRUE(till.entry.check().ok());

    // Removing the selected line selects the last one left.
    till.entry.removeSelected();
    ASSERT_EQ(till.entry.lines().size(), 1u);
    EXPECT_EQ(till.entry.selected(), till.entry.lines()[0].uuid);
}

// A second method is prefilled with what closes the sale once its line is there: under cash rounding the cash
// due and the other due differ, and a line of cash makes the cash due the one to reach.
TEST(PaymentEntry, ASecondLineIsPrefilledWithWhatClosesTheSale) {
    struct Case {
        const char* name;
        int first;  // index in Till::methods
        const char* typed;
        int second;
        double prefilled;
    };
    const Case cases[] = {
        {"card then cash", 0, "50", 1, 48.45},    // the cash rest rounds the sale up to 98,45
        {"cash then cheque", 1, "50", 2, 48.45},  // the cash line already made 98,45 the due
        {"cheque then card", 2, "50", 0, 48.44},  // no cash: the other due
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Till till;
        till.cash = 98.45;
        till.other = 98.44;
        till.entry.open(till.methods[static_cast<size_t>(c.first)]);
        till.entry.setInput(QString::fromLatin1(c.typed));
        till.entry.addMethod(till.methods[static_cast<size_t>(c.second)]);
        ASSERT_EQ(till.entry.lines().size(), 2u);
        EXPECT_NEAR(till.entry.lines()[1].amount, c.prefilled, 1e-9);
        const PaymentCheck check = till.entry.check();
        EXPECT_TRUE(check.ok()) << check.error->toStdString();
        EXPECT_EQ(check.remaining, 0.0);
        EXPECT_EQ(check.change, 0.0);
    }
}

TEST(PaymentEntry, TypedKeys) {
    struct Case {
        const char* keys;
        const char* typed;
        double amount;
    };
    const Case cases[] = {
        {"5.2599", "5.259", 5.259},  // a fourth decimal is ignored
        {"5,25", "5.25", 5.25},      // the comma is the point
        {"07", "7", 7},              // a leading zero is replaced
        {".", "0.", 0},              // "0." reads as its whole part
        {"12..5", "12.5", 12.5},     // a second point is not taken
        {"3a", "3", 3},              // a letter is not the screen's
    };
    for (const Case& c : cases) {
        Till till;
        till.entry.open(std::nullopt);
        for (const char* k = c.keys; *k; ++k) {
            till.entry.typeChar(QLatin1Char(*k));
        }
        EXPECT_EQ(till.entry.typed(), QString::fromLatin1(c.typed)) << c.keys;
        EXPECT_DOUBLE_EQ(till.entry.lines()[0].amount, c.amount) << c.keys;
    }
    Till till;
    till.entry.open(std::nullopt);
    EXPECT_TRUE(till.entry.typeChar(QLatin1Char('.')));
    EXPECT_FALSE(till.entry.typeChar(QLatin1Char(','))) << "a second point is reported as not handled";
    EXPECT_FALSE(till.entry.typeChar(QLatin1Char('x')));
    till.entry.backspace();
    till.entry.backspace();
    till.entry.backspace();
    EXPECT_TRUE(till.entry.typed().isEmpty());
}

TEST(PaymentEntry, ExactAndQuickCashWriteEnglishNumbers) {
    Till till;
    till.cash = 1234.55;
    till.other = 1234.55;
    till.entry.open(std::nullopt);
    till.entry.setInput(QStringLiteral("1000"));
    till.entry.exact();
    EXPECT_EQ(till.entry.typed(), QStringLiteral("1234.55")) << "no grouping, a point";
    EXPECT_TRUE(till.entry.check().ok());
    till.entry.quickCash(1300);
    EXPECT_EQ(till.entry.typed(), QStringLiteral("1300"));
    EXPECT_NEAR(till.entry.check().change, 65.45, 1e-9);
}

// A card line the terminal holds, approved or sent and not answered since, is neither changed, removed nor replaced
// here: its removal goes through a cancel at the terminal (the payment screen's), or the customer may pay twice.
TEST(PaymentEntry, ACardLineTheTerminalHoldsIsLocked) {
    for (const bool approved : {true, false}) {
        Till till;
        till.entry.open(till.methods[0]);
        PaymentLine held = till.entry.lines()[0];
        held.approved = approved;
        held.terminalSent = !approved;
        held.terminalRef = QStringLiteral("00001-002-0003");
        till.entry.update(held);
        EXPECT_EQ(till.entry.hasApprovedCard(), approved);
        till.entry.typeChar(QLatin1Char('9'));
        till.entry.exact();
        till.entry.quickCash(50);
        till.entry.removeSelected();
        till.entry.remove(held.uuid);
        ASSERT_EQ(till.entry.lines().size(), 1u) << approved;
        EXPECT_DOUBLE_EQ(till.entry.lines()[0].amount, 12.30) << approved;
        // Another method is added beside it, never in its place (the untouched first line would be).
        till.entry.addMethod(till.methods[1]);
        EXPECT_EQ(till.entry.lines().size(), 2u) << approved;
    }
}

// What a card line says of its payment at the terminal.
TEST(PaymentEntry, ACardLineTellsItsStateAtTheTerminal) {
    using End = PaymentLine::TerminalEnd;
    struct Case {
        bool approved;
        bool sent;
        End end;
        bool asking;
        const char* key;
    };
    const Case cases[] = {
        {false, false, End::none, false, "terminal.on_validate"},
        {false, true, End::none, true, "terminal.line_sent"},
        {false, true, End::none, false, "terminal.line_unknown"},
        {true, false, End::none, false, "terminal.approved"},
        {false, false, End::refused, false, "terminal.line_refused"},
        {false, false, End::cancelled, false, "terminal.line_cancelled"},
    };
    Till till;
    for (const Case& c : cases) {
        PaymentLine line(till.methods[0], 10);
        line.approved = c.approved;
        line.terminalSent = c.sent;
        line.terminalEnd = c.end;
        EXPECT_EQ(PaymentEntry::terminalStateKey(line, c.asking), QString::fromLatin1(c.key)) << c.key;
    }
    EXPECT_FALSE(PaymentEntry::terminalStateKey(PaymentLine(till.methods[1], 10), false)) << "cash has no terminal";
}

TEST(PaymentEntry, ZeroAndRefundDues) {
    Till zero;
    zero.cash = zero.other = 0;
    zero.entry.open(std::nullopt);
    EXPECT_DOUBLE_EQ(zero.entry.lines()[0].amount, 0);
    EXPECT_TRUE(zero.entry.check().ok()) << "a sale of nothing validates with the line the screen added";
    zero.entry.removeSelected();
    EXPECT_TRUE(zero.entry.lines().empty());
    EXPECT_TRUE(zero.entry.check().ok()) << "nothing due, nothing to pay";

    Till refund;
    refund.cash = refund.other = -8;
    refund.entry.open(std::nullopt);
    EXPECT_DOUBLE_EQ(refund.entry.lines()[0].amount, 0);
    EXPECT_EQ(refund.entry.check().error, QStringLiteral("pay.err_refund_negative"));
}

TEST(PaymentEntry, DigitsWithoutSelectedLineOnlyChangeTheText) {
    Till till;
    till.entry.open(std::nullopt);
    till.entry.removeSelected();
    till.entry.typeChar(QLatin1Char('4'));
    EXPECT_EQ(till.entry.typed(), QStringLiteral("4"));
    till.entry.addMethod(till.methods[2]);
    EXPECT_TRUE(till.entry.typed().isEmpty());
    EXPECT_DOUBLE_EQ(till.entry.lines()[0].amount, 12.30);
}

}  // namespace
}  // namespace corvel::test

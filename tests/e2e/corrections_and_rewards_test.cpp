// In the real program, against the fake server over TLS: a sale put back to draft whose correction is resumed twice
// from the orders, once over its own copy on screen and once from the held sales, stays one cart, paid once: the
// server holds one order with one payment. Then a reward picked on a sale that takes goods back is refused with its
// reason, and the sale goes through at the total the cart shows.

#include <QRegularExpression>

#include "till_day.h"

namespace corvel::test {
namespace {

using nlohmann::json;

class CorrectionsAndRewards : public TillDay {
protected:
    CorrectionsAndRewards() : TillDay(QStringLiteral("fr"), QStringLiteral("corrections-and-rewards")) {}

    // Scans the code into the cart, and waits for the total to show it.
    void scanInto(const char* code) {
        TillDriver& till = *m_till;
        const QString before = till.textOf(total);
        till.click(search);
        till.scan(QString::fromLatin1(code));
        till.waitUntil([&] { return till.textOf(total) != before; }, 20000, QStringLiteral("a line for ") + code);
    }
    // F9: the cart sold in cash, the sale screen back to an empty cart.
    void sellCart() {
        TillDriver& till = *m_till;
        const QString sold = till.textOf(total);
        till.key(QStringLiteral("F9"));
        till.waitUntil([&] { return till.textOf(total) != sold && cartLineCount() == 0; }, 30000,
                       QStringLiteral("the sale ended"));
    }
    size_t cartLineCount() {
        const std::optional<json> lines = m_till->find(Find::named(QStringLiteral("cartLines")));
        return lines ? lines->value("items", json::array()).size() : 0;
    }
    // The sheet of the server's one order, from the orders screen.
    void openServerOrder() {
        TillDriver& till = *m_till;
        till.click(Find::named(QStringLiteral("mainMenu")));
        till.clickItem(Find::ofClass(QStringLiteral("QMenu")), t(QStringLiteral("menu.orders")));
        till.clickItem(Find::named(QStringLiteral("qt_tabwidget_tabbar")), t(QStringLiteral("orders.tab_odoo")));
        till.click(Find::named(QStringLiteral("serverOrder")), 30000);
        till.waitFor(Find::named(QStringLiteral("option_preview")), 30000);
    }
    // Resumes the correction from the sheet: back on the sale screen.
    void resumeCorrection() {
        TillDriver& till = *m_till;
        openServerOrder();
        till.click(Find::named(QStringLiteral("option_resume")));
        till.waitClickable(search, 30000);
    }
    json order(const json& id) { return m_odoo->executeKw("get_order", json::array({1, id}))["result"]; }
    // The longest part of a text of the table between its placeholders: what the screen shows whatever the names.
    QString fragment(const char* key) {
        QString longest;
        for (const QString& part :
             t(QString::fromLatin1(key)).split(QRegularExpression(QStringLiteral("\\{[a-z_]+\\}")))) {
            longest = part.size() > longest.size() ? part : longest;
        }
        return longest.trimmed();
    }

    const Find search = Find::named(QStringLiteral("posSearch"));
    const Find total = Find::named(QStringLiteral("totalAmount"));
    const Find heldBadge = Find::named(QStringLiteral("heldBadge"));
};

TEST_F(CorrectionsAndRewards, ACorrectionResumedTwiceIsPaidOnceAndARewardOnAReturnIsRefused) {
    TillDriver& till = *m_till;
    till.start(environment());
    connectAndOpen();
    configureTill(30);
    scanInto(kWashingPowder);
    sellCart();
    json orders;
    till.waitUntil([&] { return (orders = serverOrders()).size() == 1; }, 30000,
                   QStringLiteral("the sale on the server"));
    const json id = orders.at(0).at("id");

    // Put back to draft from its sheet: the correction opens in the cart.
    openServerOrder();
    till.click(Find::named(QStringLiteral("option_draft")));
    till.click(Find::named(QStringLiteral("confirmButton")));
    till.waitClickable(search, 30000);
    till.waitUntil([&] { return cartLineCount() == 1; }, 20000, QStringLiteral("the correction in the cart"));
    ASSERT_EQ(order(id).value("state", ""), "draft");
    const QString corrected = till.textOf(total);

    // Resumed over its own copy on screen: the same cart, nothing parked.
    resumeCorrection();
    till.waitFor(Find::containing(fragment("pos.msg_correction_open")), 20000);
    till.shot(QStringLiteral("correction-already-open"));
    EXPECT_EQ(cartLineCount(), 1u);
    EXPECT_FALSE(till.find(heldBadge)) << "the correction on screen was parked as a held sale";

    // Held, then resumed: the held copy comes back, and no other.
    till.key(QStringLiteral("F4"));
    till.waitFor(heldBadge, 20000);
    EXPECT_EQ(cartLineCount(), 0u);
    resumeCorrection();
    till.waitUntil([&] { return cartLineCount() == 1; }, 20000, QStringLiteral("the held correction recalled"));
    till.waitGone(heldBadge);
    till.shot(QStringLiteral("correction-recalled"));
    EXPECT_EQ(till.textOf(total), corrected);

    // Paid: the server holds one order, paid once.
    sellCart();
    json paid;
    till.waitUntil([&] { return (paid = order(id)).value("state", "") != "draft"; }, 30000,
                   QStringLiteral("the correction paid on the server"));
    EXPECT_EQ(serverOrders().size(), 1u);
    EXPECT_EQ(paid.value("payments", json::array()).size(), 1u) << paid.dump(1);
    EXPECT_NEAR(paid.value("amount_paid", 0.0), paid.value("amount_total", -1.0), 0.001) << paid.dump(1);
    EXPECT_EQ(m_odoo->requests("submit_order").size(), 2u) << "the sale, then its correction once";

    // Paid, the correction is no longer offered for resuming: a copy of it would be paid again.
    openServerOrder();
    till.shot(QStringLiteral("paid-correction-sheet"));
    EXPECT_FALSE(till.find(Find::named(QStringLiteral("option_resume"))));
    till.key(QStringLiteral("Escape"));
    till.waitGone(Find::named(QStringLiteral("option_preview")));
    till.click(Find::named(QStringLiteral("backButton")));
    till.waitClickable(search);

    // A sale that takes goods back: two packets of biscuits sold, the pasta returned, for the loyal customer.
    scanInto(kBiscuits);
    scanInto(kBiscuits);
    scanInto(kPasta);
    const QString withPasta = till.textOf(total);
    till.key(QStringLiteral("KP_Divide"));  // the keypad key of the selected line's return
    till.waitUntil([&] { return till.textOf(total) != withPasta; }, 20000, QStringLiteral("the pasta returned"));
    till.click(search);
    till.scan(QString::fromLatin1(kLoyalCustomer));
    const Find strip = Find::named(QStringLiteral("loyaltyText"));
    till.waitUntil([&] { return till.find(strip) && till.textOf(strip).contains(QStringLiteral("311")); }, 30000,
                   QStringLiteral("the customer's balance"));
    const QString beforeReward = till.textOf(total);
    ASSERT_GT(amountValue(beforeReward), 0.0) << beforeReward.toStdString();

    // The reward picked with Ctrl+L is refused, saying why; the cart keeps its total.
    till.key(QStringLiteral("ctrl+l"));
    till.click(Find::named(QStringLiteral("reward1")));
    till.waitGone(Find::named(QStringLiteral("rewardsDialog")));
    till.waitFor(Find::containing(fragment("loyalty.err.REWARD_ON_RETURN")), 20000);
    till.shot(QStringLiteral("reward-refused-on-return"));
    EXPECT_EQ(till.textOf(total), beforeReward);

    // The sale goes through as the cart shows it, with no reward.
    sellCart();
    till.waitUntil([&] { return (orders = serverOrders()).size() == 2; }, 30000,
                   QStringLiteral("the sale with a return on the server"));
    json newest = orders.at(0);
    for (const json& o : orders) {
        newest = o.at("id").get<int64_t>() > newest.at("id").get<int64_t>() ? o : newest;
    }
    const json sale = order(newest.at("id"));
    EXPECT_NEAR(sale.value("amount_total", 0.0), amountValue(beforeReward), 0.001) << sale.dump(1);
    for (const json& line : sale.value("lines", json::array())) {
        EXPECT_NE(line.value("is_reward_line", false), true) << sale.dump(1);
    }
    EXPECT_FALSE(till.logText().contains(QStringLiteral("TOTAL_MISMATCH")));
}

}  // namespace
}  // namespace corvel::test

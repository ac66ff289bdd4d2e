// A shop day in the real program, as a cashier and a manager live it: corvel_pos on a virtual X display with two
// screens, driven only by real mouse and key events, against the fake Odoo server and a private CUPS with a raw
// receipt queue and a PDF queue. Once in French and once in Arabic (right to left).

#include <gtest/gtest.h>

#include <set>

#include "support/text_recognition.h"
#include "till_day.h"

namespace corvel::test {
namespace {

using nlohmann::json;

class ShopDay : public TillDay, public ::testing::WithParamInterface<const char*> {
protected:
    ShopDay() : TillDay(QString::fromLatin1(GetParam()), QString::fromLatin1(GetParam())) {}

    // The inactivity lock takes two minutes of a day without input; the French day waits for it, the Arabic day
    // locks from the menu.
    bool lockByWaiting() const { return language() == QLatin1String("fr"); }
};

TEST_P(ShopDay, FromOpeningToZReport) {
    TillDriver& till = *m_till;
    const bool arabic = language() == QLatin1String("ar");
    till.start(environment());
    connectAndOpen();
    EXPECT_EQ(till.windows().value("right_to_left", false), arabic);
    configureTill();

    // A sale: two products and one by weight, the customer's loyalty card, a reward, cash with change.
    const Find search = Find::named(QStringLiteral("posSearch"));
    const Find total = Find::named(QStringLiteral("totalAmount"));
    till.click(search);
    till.scan(QString::fromLatin1(kWashingPowder));
    till.waitUntil([&] { return amountOf(till.textOf(total)) != QLatin1String("0,00"); }, 10000,
                   QStringLiteral("the first line"));
    till.scan(QString::fromLatin1(kPasta));
    till.scan(QString::fromLatin1(kSardinesByWeight));
    till.scan(QString::fromLatin1(kLoyalCustomer));
    till.waitFor(Find::named(QStringLiteral("rewardsButton")));
    till.waitUntil(
        [&] { return till.find(Find::named(QStringLiteral("cartLines")))->value("items", json::array()).size() == 3; },
        10000, QStringLiteral("three cart lines"));
    const QString beforeReward = till.textOf(total);
    till.shot(QStringLiteral("cart"));
    const QString customerScreen = readCustomerScreen();
    EXPECT_TRUE(TextRecognition::containsLoosely(customerScreen, QStringLiteral("Sardines bio 7")))
        << customerScreen.toStdString();
    EXPECT_TRUE(TextRecognition::containsLoosely(customerScreen, amountOf(beforeReward)))
        << customerScreen.toStdString();

    till.click(Find::named(QStringLiteral("rewardsButton")));
    till.click(Find::named(QStringLiteral("reward1")));
    till.waitUntil([&] { return till.textOf(total) != beforeReward; }, 10000, QStringLiteral("the reward"));
    till.shot(QStringLiteral("reward"));
    const QString afterReward = amountOf(till.textOf(total));
    till.click(Find::named(QStringLiteral("payButton")));
    till.waitFor(Find::named(QStringLiteral("paymentScreen")));
    // The largest banknote offered, so there is change to give (the cart's own chips are under the payment screen).
    QString banknote;
    till.waitUntil(
        [&] {
            for (const json& chip : till.findAll(Find::named(QStringLiteral("quickCashChip")))) {
                if (chip.value("clickable", false)) {
                    banknote = QString::fromStdString(chip.value("text", std::string()));
                }
            }
            return !banknote.isEmpty();
        },
        20000, QStringLiteral("a banknote on the payment screen"));
    const QString given = banknote + QStringLiteral(",00");
    till.click(Find::named(QStringLiteral("quickCashChip")).withText(banknote));
    till.waitUntil([&] { return amountOf(till.textOf(Find::named(QStringLiteral("amount_change")))) != "0,00"; }, 10000,
                   QStringLiteral("the change"));
    const QString change = amountOf(till.textOf(Find::named(QStringLiteral("amount_change"))));
    till.shot(QStringLiteral("payment"));
    till.click(Find::named(QStringLiteral("paymentValidate")));
    till.waitFor(Find::named(QStringLiteral("lastSaleCard")), 30000);
    const Find lastSaleStatus = Find::named(QStringLiteral("lastSaleStatus"));
    const QString firstSaleStatus = till.textOf(lastSaleStatus);
    till.shot(QStringLiteral("sale-recorded"));
    const QString receipt = readReceipt(takePrinted(QString::fromLatin1(PrivateCups::rawQueue)));
    for (const QString& expected : {QStringLiteral("Sardines bio 7"), afterReward, given, change}) {
        EXPECT_TRUE(TextRecognition::containsLoosely(receipt, expected))
            << "receipt lacks " << expected.toStdString() << ":\n"
            << receipt.toStdString();
    }
    if (!arabic) {
        EXPECT_TRUE(TextRecognition::containsLoosely(receipt, QStringLiteral("Lessive au citron 9")))
            << receipt.toStdString();
    }

    // A sale held for a customer who comes back, then paid in cash: biscuits, and chocolate whose price includes
    // the VAT while its eco-tax is added to the price and to the VAT's base.
    const auto waitForCart = [&](const QString& step) {
        till.waitUntil([&] { return amountOf(till.textOf(total)) != QLatin1String("0,00"); }, 10000, step);
    };
    till.click(search);
    till.scan(QString::fromLatin1(kBiscuits));
    waitForCart(QStringLiteral("the biscuits in the cart"));
    till.scan(QString::fromLatin1(kChocolate));
    till.waitUntil(
        [&] { return till.find(Find::named(QStringLiteral("cartLines")))->value("items", json::array()).size() == 2; },
        10000, QStringLiteral("the chocolate in the cart"));
    const QString screenUntaxed = amountOf(till.textOf(Find::named(QStringLiteral("untaxedAmount"))));
    const QString screenTaxes = till.textOf(Find::named(QStringLiteral("untaxed")));
    till.click(Find::named(QStringLiteral("holdButton")));
    till.waitFor(Find::named(QStringLiteral("heldBadge")));
    till.shot(QStringLiteral("held"));
    till.click(Find::named(QStringLiteral("heldButton")));
    till.click(Find::named(QStringLiteral("heldRow0")));
    till.waitGone(Find::named(QStringLiteral("heldOrdersDialog")));
    waitForCart(QStringLiteral("the held sale back in the cart"));
    till.click(Find::named(QStringLiteral("cashButton")));
    // The card of the first sale is still there: the held sale's own reference says it is recorded.
    till.waitUntil([&] { return till.textOf(lastSaleStatus) != firstSaleStatus; }, 30000,
                   QStringLiteral("the held sale recorded"));
    const QString heldReceipt = readReceipt(takePrinted(QString::fromLatin1(PrivateCups::rawQueue)));
    {
        // The screen, the ticket and the server tell the same untaxed amount, taxes and tax groups.
        json held;
        till.waitUntil([&] { return (held = serverOrders()).size() >= 2; }, 30000,
                       QStringLiteral("the held sale on the server"));
        const FakeJson order = m_odoo->executeKw("get_order", FakeJson::array({1, held.at(0).at("id")}))["result"];
        const auto shown = [](const FakeJson& v) {
            return QString::number(v.get<double>(), 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
        };
        EXPECT_EQ(screenUntaxed, shown(order["amount_untaxed"])) << order.dump(1);
        EXPECT_TRUE(amountOf(screenTaxes).endsWith(shown(order["amount_tax"]))) << screenTaxes.toStdString() << "\n"
                                                                                << order.dump(1);
        for (const QString& expected : {shown(order["amount_untaxed"]), shown(order["amount_tax"])}) {
            EXPECT_TRUE(TextRecognition::containsLoosely(heldReceipt, expected))
                << "ticket lacks " << expected.toStdString() << ":\n"
                << heldReceipt.toStdString();
        }
        const FakeJson& groups = order["tax_groups"];
        ASSERT_EQ(groups.size(), 2u) << order.dump(1);
        // In their sequence's order: the VAT, computed on the untaxed amount plus the eco-tax, then the eco-tax.
        EXPECT_EQ(groups[0]["name"], "TVA 20%");
        EXPECT_NEAR(groups[0]["base"].get<double>(), order["amount_untaxed"].get<double>() + 0.5, 0.001);
        EXPECT_NEAR(groups[0]["amount"].get<double>(), groups[0]["base"].get<double>() * 0.2, 0.015);
        EXPECT_EQ(groups[1]["name"], "Écotaxe");
        EXPECT_EQ(groups[1]["amount"], 0.5);
        for (const FakeJson& g : groups) {
            for (const QString& expected : {shown(g["base"]), shown(g["amount"])}) {
                EXPECT_TRUE(TextRecognition::containsLoosely(heldReceipt, expected))
                    << "ticket lacks " << expected.toStdString() << ":\n"
                    << heldReceipt.toStdString();
            }
        }
    }

    // The server goes away: the next sale stays on the workstation until it is back.
    m_odoo->stop();
    till.click(search);
    till.scan(QString::fromLatin1(kCandle));
    waitForCart(QStringLiteral("the candle in the cart"));
    till.click(Find::named(QStringLiteral("cashButton")));
    till.waitFor(
        Find(lastSaleStatus)
            .withTextPart(t(QStringLiteral("pos.last_sale_pending")).section(QLatin1Char('{'), 0, 0).trimmed()),
        60000);
    till.shot(QStringLiteral("offline-sale"));
    takePrinted(QString::fromLatin1(PrivateCups::rawQueue));
    m_odoo->start();

    // No input from here: the pending sale goes out on the next heartbeat and the till locks itself.
    json seen;
    till.waitUntil([&] { return (seen = serverOrders()).size() >= 3; }, 90000,
                   QStringLiteral("the offline sale on the server"));
    // The card no longer tells the cashier the sale is waiting.
    till.waitFor(Find(lastSaleStatus)
                     .withTextPart(t(QStringLiteral("pos.last_sale_ok")).section(QLatin1Char('{'), 0, 0).trimmed()),
                 30000);
    till.shot(QStringLiteral("offline-sale-sent"));
    if (lockByWaiting()) {
        till.waitFor(Find::named(QStringLiteral("lockScreen")), 200000);
    } else {
        till.click(Find::named(QStringLiteral("mainMenu")));
        till.clickItem(Find::ofClass(QStringLiteral("QMenu")), t(QStringLiteral("menu.lock")));
        till.waitFor(Find::named(QStringLiteral("lockScreen")));
    }
    till.shot(QStringLiteral("locked"));
    till.click(Find::ofClass(QStringLiteral("QPushButton"))
                   .withText(t(QStringLiteral("lock.unlock_as"),
                               {{QStringLiteral("name"), QStringLiteral("Yasmine Benali")}})));
    till.waitFor(Find::named(QStringLiteral("pinDialog")));
    for (const char digit : {'1', '2', '3', '4'}) {
        till.click(Find::named(QStringLiteral("key_") + QLatin1Char(digit)));
    }
    till.click(Find::named(QStringLiteral("okButton")));
    // The sale screen stays under the lock screen the whole time: only the lock screen going says the PIN held.
    till.waitGone(Find::named(QStringLiteral("lockScreen")), 30000);

    // A customer brings back an article of the first sale: a return from the orders screen, refunded in cash.
    till.click(Find::named(QStringLiteral("mainMenu")));
    till.clickItem(Find::ofClass(QStringLiteral("QMenu")), t(QStringLiteral("menu.orders")));
    till.clickItem(Find::named(QStringLiteral("qt_tabwidget_tabbar")), t(QStringLiteral("orders.tab_odoo")));
    till.waitFor(Find::named(QStringLiteral("serverOrder")), 30000);
    till.shot(QStringLiteral("orders"));
    // The oldest order is the last one listed.
    till.scrollTo(Find::containing(QStringLiteral("/00001 ")), Find::named(QStringLiteral("ordersTabs")));
    till.click(Find::containing(QStringLiteral("/00001 ")));
    till.click(Find::named(QStringLiteral("option_return")));
    till.waitFor(Find::named(QStringLiteral("returnDialog")));
    till.click(Find::named(QStringLiteral("plus")));
    till.waitUntil([&] { return amountOf(till.textOf(Find::named(QStringLiteral("returnTotal")))) != "0,00"; }, 10000,
                   QStringLiteral("an amount to refund"));
    till.shot(QStringLiteral("return"));
    const QString returned = amountOf(till.textOf(Find::named(QStringLiteral("returnTotal"))));
    till.click(Find::named(QStringLiteral("confirmButton")));
    till.waitGone(Find::named(QStringLiteral("returnDialog")), 30000);
    till.waitUntil([&] { return serverOrders().size() >= 4; }, 30000, QStringLiteral("the refund on the server"));
    takePrinted(QString::fromLatin1(PrivateCups::rawQueue));

    // The customer wants the refund on an A4 page: it goes to the office's PDF printer.
    const QString refundReference = QString::fromStdString(serverOrders().at(0).value("name", std::string()));
    till.waitFor(Find::containing(refundReference), 30000);
    // The refund, the newest order, heads the list.
    json newest;
    till.waitUntil(
        [&] {
            const std::vector<json> rows = till.findAll(Find::named(QStringLiteral("serverOrder")));
            return !rows.empty() && (newest = rows.front()).value("clickable", false);
        },
        20000, QStringLiteral("the refund's row ready for a click"));
    till.clickRect(newest["visible_rect"]);
    till.click(Find::named(QStringLiteral("option_print:a4")));
    const QString page = pdfText(takePrinted(QString::fromLatin1(PrivateCups::pdfQueue)));
    EXPECT_TRUE(page.contains(refundReference)) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("Sardines bio 7"))) << page.toStdString();
    till.click(Find::named(QStringLiteral("backButton")));
    till.waitClickable(search);

    // The manager closes the session with the cash counted; the Z report comes out of the receipt printer.
    till.click(Find::named(QStringLiteral("mainMenu")));
    till.clickItem(Find::ofClass(QStringLiteral("QMenu")), t(QStringLiteral("menu.close_session")));
    till.waitFor(Find::named(QStringLiteral("closingDialog")), 30000);
    till.shot(QStringLiteral("closing"));
    till.click(Find::named(QStringLiteral("closeButton")));
    till.click(Find::named(QStringLiteral("confirmButton")));
    const QString report = readReceipt(takePrinted(QString::fromLatin1(PrivateCups::rawQueue), 60000));
    EXPECT_TRUE(TextRecognition::containsLoosely(report, QStringLiteral("500,00"))) << report.toStdString();
    till.waitFor(Find::ofClass(QStringLiteral("SessionScreen")), 60000);
    // The point of sale has no open session any more, and the next one can be opened.
    till.waitFor(Find::showing(t(QStringLiteral("session.none"))));
    till.waitFor(Find::ofClass(QStringLiteral("QPushButton")).withTextPart(t(QStringLiteral("session.open"))));
    till.shot(QStringLiteral("session-closed"));

    // The server holds exactly the sales of the day, each once.
    const json orders = serverOrders();
    std::set<std::string> references;
    for (const json& order : orders) {
        references.insert(order.value("pos_reference", order.dump()));
    }
    EXPECT_EQ(orders.size(), 4u) << orders.dump(1);
    EXPECT_EQ(references.size(), orders.size()) << orders.dump(1);
    // At the prices the till showed: the loyalty sale as its cart total, the refund as minus the returned line.
    ASSERT_EQ(orders.size(), 4u);
    const auto amount = [](const QString& shown) { return QString(shown).replace(QLatin1Char(','), '.').toDouble(); };
    EXPECT_NEAR(orders.back().value("amount_total", 0.0), amount(afterReward), 0.001) << orders.dump(1);
    // The refund gives back what the return dialog said, cash rounding included.
    const FakeJson refund = m_odoo->executeKw("get_order", FakeJson::array({1, orders.front().at("id")}))["result"];
    EXPECT_NEAR(refund.value("amount_paid", 0.0), -amount(returned), 0.001) << refund.dump(1);
    EXPECT_FALSE(till.logText().contains(QStringLiteral(" ERROR "))) << till.logText().toStdString();
    // The till and the server priced every sale of the day alike.
    EXPECT_EQ(m_odoo->pricingMismatches(), FakeJson::array());
}

INSTANTIATE_TEST_SUITE_P(Languages, ShopDay, ::testing::Values("fr", "ar"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace corvel::test

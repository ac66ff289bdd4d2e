// Card sales in the real program whose outcome the server or the terminal leaves open, the program killed (SIGKILL)
// and started again between the steps. A card sale the server records but answers with a list instead of the order
// ends with its journal row, whatever settles it (Retry on the receipt screen, the queue while the cashier waits, a
// restart): the sold cart never comes back with its approved card, and the next customer is sold. A card payment of
// unknown outcome while the server is down is set aside with its sale, the next customer is sold offline, and once
// the server answers the terminal is asked: the approved payment brings its sale back and is recorded once.

#include <QRegularExpression>
#include <map>
#include <set>

#include "till_day.h"

namespace corvel::test {
namespace {

using nlohmann::json;

class KeptCardSales : public TillDay {
protected:
    explicit KeptCardSales(const QString& shots) : TillDay(QStringLiteral("fr"), shots) {}

    // The next start after a kill: the saved connection without its password, the cashier's PIN, the sale screen.
    void startAgain() {
        m_till->start(environment());
        logInAgain();
        m_till->waitClickable(search, 60000);
    }
    void scanOne(const char* code, const QString& emptyCart) {
        m_till->click(search);
        m_till->scan(QString::fromLatin1(code));
        m_till->waitUntil([&] { return m_till->textOf(total) != emptyCart; }, 20000, QStringLiteral("a line"));
    }
    // Pays the cart by card; the terminal approves it and the server records the sale but answers "[]". Gives the
    // reference the terminal was asked under, once the receipt screen says the sale is not confirmed.
    std::string cardSaleAnsweredWithAList() {
        const size_t starts = m_odoo->requests("terminal_payment_start").size();
        m_odoo->setTerminalOutcome("", "approved");
        payByCardAtTerminal();
        m_till->waitClickable(Find::named(QStringLiteral("paymentValidate")), 10000);
        m_odoo->setFault({{"method", "submit_order"}, {"kind", "patch"}, {"result", FakeJson::array()}, {"times", 1}});
        m_till->key(QStringLiteral("Return"));
        m_till->waitClickable(Find::named(QStringLiteral("saleRetry")), 60000);
        const QString told = t(QStringLiteral("sale.unconfirmed_bad_answer_msg")).section(QLatin1Char('{'), 0, 0);
        m_till->waitFor(Find::containing(told), 5000);
        const json started = m_odoo->requests("terminal_payment_start");
        EXPECT_EQ(started.size(), starts + 1);
        return started.empty() ? std::string() : started.back()["args"][3].get<std::string>();
    }
    // How many orders on the server carry the reference in their payments.
    int ordersCarrying(const std::string& reference) {
        int count = 0;
        for (const json& summary : serverOrders()) {
            const FakeJson order = m_odoo->executeKw("get_order", FakeJson::array({1, summary.at("id")}))["result"];
            count += order.dump().find(reference) != std::string::npos ? 1 : 0;
        }
        return count;
    }
    void waitForOrders(size_t count) {
        m_till->waitUntil([&] { return serverOrders().size() >= count; }, 60000, QStringLiteral("the server's orders"));
        EXPECT_EQ(serverOrders().size(), count);
    }

    const Find search = Find::named(QStringLiteral("posSearch"));
    const Find total = Find::named(QStringLiteral("totalAmount"));
};

// Each day keeps its screenshots in a folder of its own.
class SoldCardSales : public KeptCardSales {
protected:
    SoldCardSales() : KeptCardSales(QStringLiteral("sold-card-sales")) {}
};

class SetAsideCardSales : public KeptCardSales {
protected:
    SetAsideCardSales() : KeptCardSales(QStringLiteral("set-aside-card-sales")) {}
};

TEST_F(SoldCardSales, NeverComeBackWhateverSettlesThem) {
    TillDriver& till = *m_till;
    till.start(environment());
    connectAndOpen();
    configureTill(30);
    const QString emptyCart = till.textOf(total);
    const Find newSale = Find::named(QStringLiteral("newSale"));
    std::vector<std::string> references;

    // Retry on the receipt screen: the server says it holds the sale, and New sale shows an empty sale screen.
    scanOne(kWashingPowder, emptyCart);
    references.push_back(cardSaleAnsweredWithAList());
    till.shot(QStringLiteral("retry-unconfirmed"));
    till.click(Find::named(QStringLiteral("saleRetry")));
    till.waitClickable(newSale, 30000);
    till.waitFor(Find::showing(t(QStringLiteral("sale.confirmed"))), 5000);
    till.click(newSale);
    till.waitClickable(search, 20000);
    till.shot(QStringLiteral("retry-new-sale"));
    EXPECT_EQ(till.textOf(total).toStdString(), emptyCart.toStdString()) << "the sold cart came back";
    waitForOrders(1);
    till.kill();
    startAgain();
    EXPECT_EQ(till.textOf(total).toStdString(), emptyCart.toStdString()) << "the restart brought the sold cart back";

    // Nothing pressed: the queue sends the sale again at the next heartbeat, and the page follows its journal row.
    scanOne(kPasta, emptyCart);
    references.push_back(cardSaleAnsweredWithAList());
    till.shot(QStringLiteral("queue-unconfirmed"));
    till.waitClickable(newSale, 90000);
    till.waitFor(Find::showing(t(QStringLiteral("sale.confirmed"))), 5000);
    till.shot(QStringLiteral("queue-confirmed"));
    till.click(newSale);
    till.waitClickable(search, 20000);
    EXPECT_EQ(till.textOf(total).toStdString(), emptyCart.toStdString()) << "the sold cart came back";
    waitForOrders(2);
    till.kill();

    // Killed on the receipt screen: the start reads the journal, not the cart, and the queue settles the sale.
    startAgain();
    scanOne(kBiscuits, emptyCart);
    references.push_back(cardSaleAnsweredWithAList());
    till.kill();
    startAgain();
    till.shot(QStringLiteral("killed-unconfirmed-restarted"));
    EXPECT_EQ(till.textOf(total).toStdString(), emptyCart.toStdString()) << "the restart brought the sold cart back";
    waitForOrders(3);

    // The next customer, in cash.
    scanOne(kCandle, emptyCart);
    till.key(QStringLiteral("F9"));
    till.waitUntil([&] { return till.textOf(total) == emptyCart; }, 30000, QStringLiteral("the cash sale"));
    waitForOrders(4);
    till.shot(QStringLiteral("next-customer"));

    // Each approved card was asked for once and is in one order.
    EXPECT_EQ(m_odoo->requests("terminal_payment_start").size(), 3u);
    for (const std::string& reference : references) {
        EXPECT_EQ(ordersCarrying(reference), 1) << reference;
    }
    std::set<std::string> distinct;
    for (const json& order : serverOrders()) {
        distinct.insert(order.value("pos_reference", order.dump()));
    }
    EXPECT_EQ(distinct.size(), 4u) << "a sale recorded twice";
    ASSERT_TRUE(till.running());
}

TEST_F(SetAsideCardSales, AnUnknownPaymentWaitsWithItsSaleWhileTheServerIsDown) {
    TillDriver& till = *m_till;
    till.start(environment());
    connectAndOpen();
    configureTill(30);
    const QString emptyCart = till.textOf(total);
    const auto prefix = [this](const char* key) {
        return t(QString::fromLatin1(key)).section(QLatin1Char('{'), 0, 0).section(QLatin1Char('('), 0, 0).trimmed();
    };

    // The terminal waits for the card, and the server goes away.
    scanOne(kWashingPowder, emptyCart);
    const QString saleTotal = till.textOf(total);
    m_odoo->setTerminalOutcome("", "pending");
    payByCardAtTerminal();
    till.waitClickable(Find::named(QStringLiteral("paymentValidate")), 10000);
    till.key(QStringLiteral("Return"));
    till.waitFor(Find::named(QStringLiteral("terminalPhase")).withText(t(QStringLiteral("terminal.waiting"))), 30000);
    till.waitUntil([&] { return m_odoo->requests("terminal_payment_status").size() >= 2; }, 30000,
                   QStringLiteral("the terminal asked about the payment"));
    const json starts = m_odoo->requests("terminal_payment_start");
    ASSERT_EQ(starts.size(), 1u);
    const std::string reference = starts[0]["args"][3].get<std::string>();
    m_odoo->stop();
    till.click(Find::ofClass(QStringLiteral("QPushButton")).withText(t(QStringLiteral("terminal.cancel"))));
    till.waitGone(Find::named(QStringLiteral("terminalDialog")), 60000);
    till.key(QStringLiteral("Escape"));
    till.waitClickable(search, 20000);
    till.waitFor(Find::containing(prefix("pos.card_payment_pending")), 20000);
    EXPECT_EQ(till.textOf(total), saleTotal);
    till.waitFor(Find::showing(t(QStringLiteral("status.offline"))), 90000);
    till.shot(QStringLiteral("unknown-payment-offline"));

    // Set aside with its payment, and the next customer served offline.
    till.key(QStringLiteral("F4"));
    till.waitFor(Find::containing(prefix("pos.msg_held_card_aside")), 20000);
    till.waitUntil([&] { return till.textOf(total) == emptyCart; }, 20000, QStringLiteral("the sale set aside"));
    till.shot(QStringLiteral("set-aside"));
    scanOne(kPasta, emptyCart);
    till.key(QStringLiteral("F9"));
    till.waitUntil([&] { return till.textOf(total) == emptyCart; }, 30000, QStringLiteral("the offline sale"));
    till.shot(QStringLiteral("next-customer-offline"));
    till.kill();

    // The customer paid meanwhile; the server is back. The start asks the terminal: the sale comes back approved.
    m_odoo->start();
    m_odoo->setTerminalOutcome(reference, "approved");
    startAgain();
    till.waitFor(Find::containing(prefix("pos.card_payment_approved")), 60000);
    till.shot(QStringLiteral("approved-back-on-screen"));
    EXPECT_EQ(till.textOf(total), saleTotal);
    till.key(QStringLiteral("F12"));
    till.waitFor(Find::named(QStringLiteral("paymentScreen")));
    till.waitClickable(Find::named(QStringLiteral("paymentValidate")), 30000);
    till.key(QStringLiteral("Return"));
    till.waitUntil([&] { return till.textOf(total) == emptyCart; }, 60000, QStringLiteral("the card sale ended"));
    waitForOrders(2);
    till.shot(QStringLiteral("sold-once"));

    // Over both runs of the server.
    int asked = 0;
    for (const FakeJson& request : m_odoo->requestLogFile()) {
        asked += request.value("label", std::string()) == "terminal_payment_start" ? 1 : 0;
    }
    EXPECT_EQ(asked, 1) << "the card was asked for once";
    EXPECT_EQ(ordersCarrying(reference), 1) << "the approved payment ends in exactly one order";
    ASSERT_TRUE(till.running());
}

}  // namespace
}  // namespace corvel::test

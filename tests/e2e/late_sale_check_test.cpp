// In the real program, against the fake server over TLS: a sale whose submission the server is still working on
// after the till's connection to it was cut, checked with "Vérifier dans Odoo et annuler" before the server ends,
// with a cash cart (F9) and with a card the terminal approved. The check cancels nothing and says when it asks
// again; "Renvoyer" stays offered; the server then records the sale, the check made again by itself confirms it and
// its receipt prints. The server ends with one order per sale. The point of sale allows no offline sale, so the
// cashier stays on the receipt screen as with a server that answered nothing.

#include <QRegularExpression>
#include <set>

#include "till_day.h"

namespace corvel::test {
namespace {

using nlohmann::json;

// The server's longest request time the till is told: long enough for a busy machine to press the check before
// it passes, short enough for the test to wait it out.
constexpr const char* kRequestLimitSeconds = "40";

class LateSaleCheck : public TillDay {
protected:
    LateSaleCheck() : TillDay(QStringLiteral("fr"), QStringLiteral("late-sale-check")) {}

    QProcessEnvironment lateEnvironment() const {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("CORVEL_SERVER_REQUEST_LIMIT"), QString::fromLatin1(kRequestLimitSeconds));
        return env;
    }
    void addLine(const char* code) {
        TillDriver& till = *m_till;
        const QString empty = till.textOf(total);
        till.click(search);
        till.scan(QString::fromLatin1(code));
        till.waitUntil([&] { return till.textOf(total) != empty; }, 20000, QStringLiteral("a line"));
    }
    // The longest part of a text of the table between its placeholders: what the screen shows whatever the names.
    QString fragment(const char* key) {
        QString longest;
        for (const QString& part :
             t(QString::fromLatin1(key)).split(QRegularExpression(QStringLiteral("\\{[a-z_]+\\}")))) {
            longest = part.size() > longest.size() ? part : longest;
        }
        return longest.trimmed();
    }
    // The sale is on the receipt screen, unconfirmed, its submission held by the server: the check is pressed and
    // cancels nothing; the server ends its work; the check made again by itself confirms the sale and prints it.
    void checkWhileTheServerStillWorks(const QString& what) {
        TillDriver& till = *m_till;
        const Find checkCancel = Find::named(QStringLiteral("saleCheckCancel"));
        const Find retry = Find::named(QStringLiteral("saleRetry"));
        const Find title = Find::named(QStringLiteral("receiptTitle"));
        till.waitFor(Find::named(QStringLiteral("receiptScreen")), 60000);
        till.waitUntil([&] { return till.textOf(title) == t(QStringLiteral("sale.unconfirmed")); }, 60000,
                       QStringLiteral("the sale unconfirmed"));
        ASSERT_FALSE(m_odoo->held().empty()) << "the server still works on it";
        const size_t before = serverOrders().size();

        till.click(checkCancel);
        till.click(Find::named(QStringLiteral("confirmButton")));
        till.waitFor(Find::containing(fragment("sale.still_recording_msg")), 30000);
        till.shot(what + QStringLiteral("-still-recording"));
        EXPECT_EQ(till.textOf(title), t(QStringLiteral("sale.unconfirmed"))) << "nothing cancelled";
        till.waitClickable(retry);  // the way out that takes no money twice
        EXPECT_EQ(serverOrders().size(), before);

        // The server ends its work (on the first send, and on any the queue made meanwhile under the same uuid):
        // the sale is recorded once. Sends made from now on stay unanswered: the check made again by itself, once
        // no send of it can still land, is what confirms it.
        ASSERT_GE(m_odoo->release("submit_order"), 1);
        ASSERT_EQ(serverOrders().size(), before + 1);
        till.waitUntil([&] { return till.textOf(title) == t(QStringLiteral("sale.confirmed")); }, 180000,
                       QStringLiteral("the sale confirmed by the check made again"));
        m_odoo->clearFault("submit_order");
        m_odoo->release("submit_order");
        till.shot(what + QStringLiteral("-confirmed"));
        const QString receipt = readReceipt(takePrinted(QString::fromLatin1(PrivateCups::rawQueue), 60000));
        EXPECT_FALSE(receipt.trimmed().isEmpty()) << "the receipt of a sale confirmed by the check prints";
        till.click(Find::named(QStringLiteral("newSale")));
        till.waitClickable(search, 30000);
        EXPECT_EQ(serverOrders().size(), before + 1) << "recorded once";
    }
    // Every submission is held (the queue may send the sale again meanwhile), each connection cut.
    void holdSubmissions() {
        m_odoo->setFault({{"method", "submit_order"}, {"kind", "delay"}, {"hold", true}, {"cut_ms", 300}});
    }

    const Find search = Find::named(QStringLiteral("posSearch"));
    const Find total = Find::named(QStringLiteral("totalAmount"));
};

TEST_F(LateSaleCheck, ACheckWhileTheServerStillRecordsTheSaleCancelsNothing) {
    TillDriver& till = *m_till;
    m_odoo->setFault(
        {{"method", "load_bootstrap"}, {"kind", "patch"}, {"result", {{"config", {{"corvel_offline_sales", false}}}}}});
    till.start(lateEnvironment());
    connectAndOpen();
    configureTill(30);

    // A cash cart, F9.
    addLine(kWashingPowder);
    holdSubmissions();
    till.key(QStringLiteral("F9"));
    checkWhileTheServerStillWorks(QStringLiteral("cash"));

    // A card the terminal approved.
    addLine(kPasta);
    payByCardAtTerminal();
    holdSubmissions();
    till.waitClickable(Find::named(QStringLiteral("paymentValidate")), 10000);
    till.key(QStringLiteral("Return"));
    checkWhileTheServerStillWorks(QStringLiteral("card"));

    // One order per sale, each under its own uuid; the cart is empty and the till sells on.
    const json orders = serverOrders();
    EXPECT_EQ(orders.size(), 2u) << orders.dump(1);
    std::set<std::string> uuids;
    for (const json& order : orders) {
        EXPECT_TRUE(uuids.insert(order.value("uuid", std::string())).second) << "a sale recorded twice";
    }
    addLine(kBiscuits);
    till.key(QStringLiteral("F9"));
    till.waitUntil([&] { return serverOrders().size() == 3; }, 60000, QStringLiteral("the next sale on the server"));
}

}  // namespace
}  // namespace corvel::test

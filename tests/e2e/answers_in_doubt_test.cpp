// In the real program, against the fake server over TLS: a refund and a session's close whose answers are lost
// while the server carried them out, with the program killed (SIGKILL) and started again in between. Each is told
// "maybe" while the server cannot say, and settled by asking the server for that record: the refund by its own uuid
// when the orders open after the restart, the close by the session's state when the next sale is refused for want
// of an open session. The server ends with one refund, every sale once, and the sale made after the close in the
// next session. A cash move whose answer is lost once the server recorded it is told "maybe", and confirming again
// asks the server for that move instead of sending it twice: the server holds it once, and the drawer's expected cash
// at the close is the server's.

#include <QRegularExpression>
#include <set>

#include "till_day.h"

namespace corvel::test {
namespace {

using nlohmann::json;

class AnswersInDoubt : public TillDay {
protected:
    AnswersInDoubt() : TillDay(QStringLiteral("fr"), QStringLiteral("answers-in-doubt")) {}

    void startAgain() {
        m_till->start(environment());
        logInAgain();
    }
    // A one-key cash sale (F9) of the product, ended by the receipt screen's New sale.
    void sellOne(const char* code) {
        TillDriver& till = *m_till;
        const QString empty = till.textOf(total);
        till.click(search);
        till.scan(QString::fromLatin1(code));
        till.waitUntil([&] { return till.textOf(total) != empty; }, 20000, QStringLiteral("a line"));
        till.key(QStringLiteral("F9"));
        till.waitUntil([&] { return till.textOf(total) == empty; }, 30000, QStringLiteral("the sale ended"));
    }
    void openOrders() {
        TillDriver& till = *m_till;
        till.click(Find::named(QStringLiteral("mainMenu")));
        till.clickItem(Find::ofClass(QStringLiteral("QMenu")), t(QStringLiteral("menu.orders")));
        till.clickItem(Find::named(QStringLiteral("qt_tabwidget_tabbar")), t(QStringLiteral("orders.tab_odoo")));
    }
    // How many of the server's orders are refunds, and of which sale.
    std::vector<json> refunds() {
        std::vector<json> found;
        for (const json& order : serverOrders()) {
            const json full = m_odoo->executeKw("get_order", json::array({1, order.at("id")}))["result"];
            if (full.value("refunded_order_id", json()).is_number_integer()) {
                found.push_back(full);
            }
        }
        return found;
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

    const Find search = Find::named(QStringLiteral("posSearch"));
    const Find total = Find::named(QStringLiteral("totalAmount"));
};

TEST_F(AnswersInDoubt, ARefundAndACloseWhoseAnswersWereLostAreSettledByAskingTheServer) {
    TillDriver& till = *m_till;
    till.start(environment());
    connectAndOpen();
    configureTill(30);
    sellOne(kWashingPowder);
    till.waitUntil([&] { return serverOrders().size() == 1; }, 30000, QStringLiteral("the sale on the server"));

    // The server refunds, the connection is cut before its answer, and the question about the refund is cut too:
    // "maybe", and no receipt.
    m_odoo->setFault({{"method", "refund_order"}, {"kind", "close_after"}});
    m_odoo->setFault({{"method", "get_order_status"}, {"kind", "close"}});
    openOrders();
    till.click(Find::named(QStringLiteral("serverOrder")), 30000);
    till.click(Find::named(QStringLiteral("option_return")));
    till.waitFor(Find::named(QStringLiteral("returnDialog")));
    till.click(Find::named(QStringLiteral("plus")));
    till.click(Find::named(QStringLiteral("confirmButton")));
    till.waitFor(Find::containing(fragment("orders.refund_maybe")), 30000);
    till.shot(QStringLiteral("refund-maybe"));
    ASSERT_EQ(refunds().size(), 1u) << "the server made the refund";

    // Killed, then started again: opening the orders asks about the refund by its uuid, and tells it done (its
    // receipt's print may take the message's place at once: the log says it).
    till.kill();
    m_odoo->clearFaults();
    const qsizetype restarted = till.logText().size();
    startAgain();
    till.waitClickable(search, 60000);
    openOrders();
    till.waitUntil([&] { return till.logText().mid(restarted).contains(QStringLiteral(") found on the server")); },
                   30000, QStringLiteral("the refund asked about"));
    till.shot(QStringLiteral("refund-settled"));
    EXPECT_EQ(refunds().size(), 1u) << "one refund";
    EXPECT_EQ(m_odoo->requests("refund_order").size(), 1u) << "settled by asking, not by refunding again";
    till.click(Find::named(QStringLiteral("backButton")));
    till.waitClickable(search);

    // The server closes the session, the connection is cut before its answer, and the session's state answers what
    // cannot be read: the dialog says the session may be closed.
    m_odoo->setFault({{"method", "close_session"}, {"kind", "close_after"}});
    m_odoo->setFault({{"method", "get_session_state"}, {"kind", "result"}, {"result", json::array()}});
    till.click(Find::named(QStringLiteral("mainMenu")));
    till.clickItem(Find::ofClass(QStringLiteral("QMenu")), t(QStringLiteral("menu.close_session")));
    till.waitFor(Find::named(QStringLiteral("closingDialog")), 30000);
    till.click(Find::named(QStringLiteral("closeButton")));
    till.click(Find::named(QStringLiteral("confirmButton")));
    till.waitFor(Find::containing(fragment("close.maybe")), 60000);
    till.shot(QStringLiteral("close-maybe"));
    till.click(Find::named(QStringLiteral("cancelButton")));
    m_odoo->clearFault("close_session");

    // The next sale is refused for want of an open session: kept on the till and told so. While the session's
    // state cannot be read, selling goes on; once it can, the till learns the session is closed.
    const QString empty = till.textOf(total);
    till.click(search);
    till.scan(QString::fromLatin1(kPasta));
    till.waitUntil([&] { return till.textOf(total) != empty; }, 20000, QStringLiteral("a line"));
    const qsizetype beforeSale = till.logText().size();
    till.key(QStringLiteral("F9"));
    till.waitUntil([&] { return till.textOf(total) == empty; }, 30000, QStringLiteral("the sale ended on the till"));
    till.waitUntil(
        [&] {
            return till.logText().mid(beforeSale).contains(QStringLiteral("not confirmed: CORVEL:NO_OPEN_SESSION"));
        },
        30000, QStringLiteral("the sale refused for want of a session"));
    till.shot(QStringLiteral("sale-kept"));
    m_odoo->clearFaults();
    till.waitFor(Find::ofClass(QStringLiteral("SessionScreen")), 90000);
    till.shot(QStringLiteral("session-closed"));
    EXPECT_EQ(serverOrders().size(), 2u) << "the sale is not on the server yet";

    // Killed and started again: still no session; a new one opens, and the kept sale goes to it, once.
    till.kill();
    startAgain();
    till.waitFor(Find::ofClass(QStringLiteral("SessionScreen")), 60000);
    till.click(Find::ofClass(QStringLiteral("QLineEdit")));
    till.type(QStringLiteral("500"));
    till.click(Find::ofClass(QStringLiteral("QPushButton")).withTextPart(t(QStringLiteral("session.open"))));
    till.click(Find::named(QStringLiteral("confirmButton")));
    till.waitClickable(search, 60000);
    till.waitUntil([&] { return serverOrders().size() == 3; }, 90000, QStringLiteral("the kept sale on the server"));
    till.shot(QStringLiteral("sale-sent"));
    const json orders = serverOrders();
    std::set<std::string> uuids;
    for (const json& order : orders) {
        EXPECT_TRUE(uuids.insert(order.value("uuid", order.dump())).second) << "recorded twice: " << order.dump();
    }
    // The kept sale is the server's last order, whatever order the list comes in.
    json lastId = orders.at(0).at("id");
    for (const json& order : orders) {
        lastId = order.at("id").get<int64_t>() > lastId.get<int64_t>() ? order.at("id") : lastId;
    }
    const json newest = m_odoo->executeKw("get_order", json::array({1, lastId}))["result"];
    const json session = m_odoo->executeKw("get_session_state", json::array({1}))["result"]["session"];
    EXPECT_EQ(newest.value("session_id", json()), session.value("id", json())) << "in the new session";
}

TEST_F(AnswersInDoubt, ACashMoveWhoseAnswerWasLostIsAskedAboutAndCountedOnce) {
    TillDriver& till = *m_till;
    till.start(environment());
    connectAndOpen();
    configureTill(30);
    sellOne(kWashingPowder);
    till.waitUntil([&] { return serverOrders().size() == 1; }, 30000, QStringLiteral("the sale on the server"));
    const auto moves = [&] { return m_odoo->control({{"action", "state"}})["state"]["cash_moves"]; };

    // The server records the move, the connection is cut before its answer, and the first question about it is cut
    // too: "maybe", the move kept as typed, and Confirm now asks instead of sending.
    m_odoo->setFault({{"method", "cash_in_out"}, {"kind", "close_after"}});
    m_odoo->setFault({{"method", "cash_move_status"}, {"kind", "close"}, {"nth", 1}});
    till.click(Find::named(QStringLiteral("mainMenu")));
    till.clickItem(Find::ofClass(QStringLiteral("QMenu")), t(QStringLiteral("menu.cash")));
    till.waitFor(Find::named(QStringLiteral("cashMoveDialog")), 30000);
    till.click(Find::named(QStringLiteral("directionOut")));
    till.click(Find::named(QStringLiteral("amount")));
    till.type(QStringLiteral("20"));
    till.click(Find::named(QStringLiteral("reason")));
    till.type(QStringLiteral("Timbres"));
    till.click(Find::named(QStringLiteral("confirmButton")));
    till.waitFor(Find::containing(fragment("cash.maybe")), 60000);
    till.waitFor(Find::named(QStringLiteral("confirmButton")).withText(t(QStringLiteral("cash.check"))));
    till.shot(QStringLiteral("cash-maybe"));
    ASSERT_EQ(moves().size(), 1u) << "the server recorded the move";

    // Confirmed again: the server is asked for the move by its uuid, says it holds it, and the dialog closes.
    m_odoo->clearFaults();
    till.click(Find::named(QStringLiteral("confirmButton")));
    till.waitGone(Find::named(QStringLiteral("cashMoveDialog")), 60000);
    till.shot(QStringLiteral("cash-settled"));
    EXPECT_EQ(moves().size(), 1u) << "one move";
    EXPECT_EQ(m_odoo->requests("cash_in_out").size(), 1u) << "settled by asking, not by sending again";
    EXPECT_EQ(moves()[0]["amount"], -20.0);

    // The X report's and the close's expected cash: the server's payments and its one move, as the window shows it.
    const json session = m_odoo->executeKw("get_session_state", json::array({1}))["result"]["session"];
    const json report =
        m_odoo->executeKw("session_report", json::array({1, session["id"]}), {{"details", false}})["result"];
    const json closing = m_odoo->executeKw("get_closing_data", json::array({1, session["id"]}))["result"];
    const json& cash = closing["default_cash_details"];
    EXPECT_DOUBLE_EQ(cash["amount"].get<double>(),
                     cash["opening"].get<double>() + cash["payment_amount"].get<double>() - 20.0);
    EXPECT_EQ(report["cash"]["expected"], cash["amount"]);
    till.click(Find::named(QStringLiteral("mainMenu")));
    till.clickItem(Find::ofClass(QStringLiteral("QMenu")), t(QStringLiteral("menu.close_session")));
    till.waitFor(Find::named(QStringLiteral("closingDialog")), 30000);
    const QString expected = till.textOf(Find::containing(t(QStringLiteral("close.expected")) + QStringLiteral(": ")));
    till.shot(QStringLiteral("cash-expected"));
    EXPECT_DOUBLE_EQ(amountValue(expected.mid(expected.indexOf(QStringLiteral(": ")) + 2)),
                     cash["amount"].get<double>())
        << expected.toStdString();
    till.click(Find::named(QStringLiteral("cancelButton")));
    till.waitGone(Find::named(QStringLiteral("closingDialog")));
}

}  // namespace
}  // namespace corvel::test

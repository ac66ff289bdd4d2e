// One-key cash sales (F9) in the real program, killed (SIGKILL) at the moments of a sale: before the journal, while
// the server answers, right after its answer, and while the receipt waits for a printer that refuses jobs. Each
// moment is reached by watching what the program shows, the server's request log or the program's log, never by a
// pause. After each restart: no cart of a journaled sale is on screen, the server holds each sale once, and every
// sale whose receipt the printer never took is told by its reference, also one that was waiting in the print queue.
// And sales whose submission the server answers with a list instead of the order, the program killed and started
// again between them: each sale reaches the server once, with its own lines only.
// A card payment left open at the terminal by a kill stays with its sale through every restart: Delete on the sale's
// only line is refused with the reason, and the sale ends only with the payment the terminal approved.

#include <QRegularExpression>
#include <map>
#include <set>

#include "till_day.h"

namespace corvel::test {
namespace {

using nlohmann::json;

class CrashedSales : public TillDay {
protected:
    CrashedSales() : TillDay(QStringLiteral("fr"), QStringLiteral("crashed-sales")) {}

    // The next start after a kill: the saved connection without its password, the cashier's PIN, the sale screen.
    void startAgain();
    // What the program's log says from this offset on.
    QString logSince(qsizetype from) const { return m_till->logText().mid(from); }
    // The sales journaled in a part of the log: reference -> uuid.
    static std::map<QString, QString> journaled(const QString& log);
    // Whether the printer took a sale's receipt in a part of the log (a job only queued is not).
    static bool printed(const QString& log, const QString& reference);
    std::set<std::string> serverReferences(size_t* count);
    void checkServerHoldsEachOnce(size_t sales);

    const Find search = Find::named(QStringLiteral("posSearch"));
    const Find total = Find::named(QStringLiteral("totalAmount"));
};

void CrashedSales::startAgain() {
    TillDriver& till = *m_till;
    till.start(environment());
    logInAgain();
    till.waitClickable(search, 60000);
}

std::map<QString, QString> CrashedSales::journaled(const QString& log) {
    static const QRegularExpression line(QStringLiteral("Sale (Order [0-9-]+) \\(([0-9a-f-]+)\\) journaled"));
    std::map<QString, QString> sales;
    for (auto it = line.globalMatch(log); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        sales[match.captured(1)] = match.captured(2);
    }
    return sales;
}

bool CrashedSales::printed(const QString& log, const QString& reference) {
    const QString label = QLatin1Char('"') + reference + QStringLiteral(" (thermal)\"");
    return log.contains(QStringLiteral("Printed ") + label);
}

std::set<std::string> CrashedSales::serverReferences(size_t* count) {
    const json orders = serverOrders();
    std::set<std::string> references;
    for (const json& order : orders) {
        references.insert(order.value("pos_reference", order.dump()));
    }
    *count = orders.size();
    return references;
}

void CrashedSales::checkServerHoldsEachOnce(size_t sales) {
    size_t count = 0;
    m_till->waitUntil(
        [&] {
            serverReferences(&count);
            return count >= sales;
        },
        60000, QStringLiteral("the server holding every journaled sale"));
    const std::set<std::string> references = serverReferences(&count);
    EXPECT_EQ(count, sales);
    EXPECT_EQ(references.size(), count) << "a sale recorded twice";
}

TEST_F(CrashedSales, KilledAtEveryMomentOfASale) {
    TillDriver& till = *m_till;
    till.start(environment());
    connectAndOpen();
    configureTill(30);
    const QString emptyCart = till.textOf(total);

    enum class Moment { beforeJournal, whileServerAnswers, afterAnswer, whilePrinting };
    std::map<QString, QString> sold;  // every sale journaled so far
    qsizetype runStart = 0;
    for (const Moment moment :
         {Moment::beforeJournal, Moment::whileServerAnswers, Moment::afterAnswer, Moment::whilePrinting}) {
        const QString name =
            QStringList{QStringLiteral("before-journal"), QStringLiteral("server-answers"),
                        QStringLiteral("after-answer"), QStringLiteral("printing")}[static_cast<int>(moment)];
        SCOPED_TRACE(name.toStdString());
        // A cart restored by the last start is sold as it is.
        if (till.textOf(total) == emptyCart) {
            till.click(search);
            till.scan(QString::fromLatin1(kWashingPowder));
            till.waitUntil([&] { return till.textOf(total) != emptyCart; }, 20000, QStringLiteral("a line"));
        }
        switch (moment) {
            case Moment::beforeJournal:
                break;
            case Moment::whileServerAnswers: {
                const size_t before = m_odoo->requests("submit_order").size();
                m_odoo->setFault({{"method", "submit_order"}, {"kind", "delay"}, {"delay_ms", 120000}, {"times", 1}});
                till.key(QStringLiteral("F9"));
                till.waitUntil([&] { return m_odoo->requests("submit_order").size() > before; }, 30000,
                               QStringLiteral("the sale at the server"));
                break;
            }
            case Moment::afterAnswer:
                till.key(QStringLiteral("F9"));
                till.waitUntil([&] { return till.textOf(total) == emptyCart; }, 30000,
                               QStringLiteral("the cart emptied by the server's answer"));
                break;
            case Moment::whilePrinting:
                ASSERT_TRUE(m_cups.admin(QStringLiteral("cupsreject"), {QString::fromLatin1(PrivateCups::rawQueue)}));
                till.key(QStringLiteral("F9"));
                till.waitFor(Find::ofClass(QStringLiteral("PrintQueueChip")), 30000);
                break;
        }
        till.kill();
        m_odoo->clearFaults();
        ASSERT_TRUE(m_cups.admin(QStringLiteral("cupsaccept"), {QString::fromLatin1(PrivateCups::rawQueue)}));

        const QString killedRun = logSince(runStart);
        const std::map<QString, QString> journaledNow = journaled(killedRun);
        sold.insert(journaledNow.begin(), journaledNow.end());
        runStart = till.logText().size();
        startAgain();
        till.shot(name + QStringLiteral("-restarted"));
        checkServerHoldsEachOnce(sold.size());

        if (moment == Moment::beforeJournal) {
            // The cart comes back when its save came before the kill; nothing of it is sold either way.
            EXPECT_TRUE(journaledNow.empty());
            continue;
        }
        ASSERT_EQ(journaledNow.size(), 1u) << killedRun.right(3000).toStdString();
        EXPECT_EQ(till.textOf(total).toStdString(), emptyCart.toStdString())
            << "the cart of a journaled sale is on screen";
        const auto& [reference, uuid] = *journaledNow.begin();
        // The start tells the sale before its receipt; both are in the log by the time the sale screen takes keys.
        till.waitUntil([&] { return logSince(runStart).contains(QStringLiteral("Receipts owed checked")); }, 30000,
                       QStringLiteral("the receipts owed checked"));
        const QString told = QStringLiteral("Receipt of sale ") + reference + QStringLiteral(" (") + uuid +
                             QStringLiteral(") never reached the printer");
        // A receipt printed in the very moment of the kill may still be told: never the reverse.
        if (!printed(killedRun, reference)) {
            EXPECT_TRUE(logSince(runStart).contains(told)) << reference.toStdString() << " lost without a word";
        }
        if (moment == Moment::whilePrinting) {
            EXPECT_FALSE(printed(killedRun, reference)) << "the printer refused jobs";
            EXPECT_TRUE(logSince(runStart).contains(told)) << "a receipt waiting in the print queue is lost";
        }
        if (logSince(runStart).contains(told)) {
            // Said on screen after the sale's own notice, which points at the last-sale card: the card names the
            // sale (by the server's name once it has it) and says its receipt is owed until its reprint (Ctrl+P)
            // prints it. The notice named it by its local reference beside a card that gave the server's.
            const QString notice =
                t(QStringLiteral("pos.msg_receipt_not_printed_last")).section(QLatin1Char(':'), 0, 0);
            till.waitFor(Find::containing(notice), 20000);
            const Find card = Find::named(QStringLiteral("lastSaleStatus"));
            const QString owed = t(QStringLiteral("pos.last_sale_receipt_owed"));
            till.waitFor(Find(card).withTextPart(owed), 20000);
            till.shot(name + QStringLiteral("-receipt-told"));
            till.key(QStringLiteral("ctrl+p"));
            till.waitUntil([&] { return printed(logSince(runStart), reference); }, 30000,
                           QStringLiteral("the reprint"));
            till.waitUntil([&] { return !till.textOf(card).contains(owed); }, 30000,
                           QStringLiteral("the card no longer owing the receipt"));
        }
        if (moment == Moment::whileServerAnswers) {
            EXPECT_FALSE(printed(killedRun, reference));
        }
        ASSERT_TRUE(till.running());
    }
}

TEST_F(CrashedSales, AnAnswerThatIsNoOrderNeverSellsTheCartAgain) {
    TillDriver& till = *m_till;
    till.start(environment());
    connectAndOpen();
    configureTill(30);
    const QString emptyCart = till.textOf(total);
    const Find retry = Find::named(QStringLiteral("saleRetry"));

    // The server records the first sale and answers "[]"; it does not record the second, and answers "[]" too.
    // Each is shown unconfirmed, told as the server's, then the program is killed and started again.
    struct Step {
        const char* name;
        const char* code;
        const char* kind;
    };
    const Step steps[] = {{"recorded-then-list", kWashingPowder, "patch"}, {"list-unrecorded", kPasta, "result"}};
    std::map<QString, QString> sold;
    qsizetype runStart = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_EQ(till.textOf(total).toStdString(), emptyCart.toStdString()) << "a sold cart is on screen";
        till.click(search);
        till.scan(QString::fromLatin1(step.code));
        till.waitUntil([&] { return till.textOf(total) != emptyCart; }, 20000, QStringLiteral("a line"));
        m_odoo->setFault(
            {{"method", "submit_order"}, {"kind", step.kind}, {"result", FakeJson::array()}, {"times", 1}});
        till.key(QStringLiteral("F9"));
        till.waitClickable(retry, 30000);
        // Told as the server's answer, not as a silence.
        const QString told = t(QStringLiteral("sale.unconfirmed_bad_answer_msg")).section(QLatin1Char('{'), 0, 0);
        till.waitFor(Find::containing(told), 5000);
        till.shot(QString::fromLatin1(step.name) + QStringLiteral("-unconfirmed"));
        till.kill();
        m_odoo->clearFaults();
        const std::map<QString, QString> journaledNow = journaled(logSince(runStart));
        ASSERT_EQ(journaledNow.size(), 1u);
        sold.insert(journaledNow.begin(), journaledNow.end());
        runStart = till.logText().size();
        startAgain();
        till.shot(QString::fromLatin1(step.name) + QStringLiteral("-restarted"));
        checkServerHoldsEachOnce(sold.size());
    }

    // A third sale on the cart the restart left empty: its own line only.
    ASSERT_EQ(till.textOf(total).toStdString(), emptyCart.toStdString()) << "a sold cart is on screen";
    till.click(search);
    till.scan(QString::fromLatin1(kBiscuits));
    till.waitUntil([&] { return till.textOf(total) != emptyCart; }, 20000, QStringLiteral("a line"));
    till.key(QStringLiteral("F9"));
    till.waitUntil([&] { return till.textOf(total) == emptyCart; }, 30000, QStringLiteral("the third sale"));
    const std::map<QString, QString> third = journaled(logSince(runStart));
    ASSERT_EQ(third.size(), 1u);
    sold.insert(third.begin(), third.end());
    checkServerHoldsEachOnce(sold.size());

    // Each order holds the one product sold in it.
    std::set<int64_t> products;
    for (const json& summary : serverOrders()) {
        const FakeJson order = m_odoo->executeKw("get_order", FakeJson::array({1, summary.at("id")}))["result"];
        ASSERT_EQ(order["lines"].size(), 1u) << summary.dump();
        EXPECT_EQ(order["lines"][0]["qty"], 1) << summary.dump();
        products.insert(order["lines"][0]["product_id"].get<int64_t>());
    }
    EXPECT_EQ(products.size(), 3u) << "a line carried into the next sale";
    ASSERT_TRUE(till.running());
}

// Killed while the terminal waits for the card; after the restart Delete on the only line is refused with the
// reason, and after another kill the payment is still there. The customer's card is then taken under the same
// reference: the server ends with the one order that uses it, and no payment left open at the terminal.
TEST_F(CrashedSales, APaymentOpenAtTheTerminalOutlivesDeleteAndRestarts) {
    TillDriver& till = *m_till;
    till.start(environment());
    connectAndOpen();
    configureTill(30);
    const QString emptyCart = till.textOf(total);
    // The sale screen's banner of a kept payment.
    const Find banner =
        Find::containing(t(QStringLiteral("pos.card_payment_pending")).section(QLatin1Char(':'), 0, 0).trimmed());

    till.click(search);
    till.scan(QString::fromLatin1(kWashingPowder));
    till.waitUntil([&] { return till.textOf(total) != emptyCart; }, 20000, QStringLiteral("a line"));
    const QString saleTotal = till.textOf(total);
    m_odoo->setTerminalOutcome("", "pending");
    payByCardAtTerminal();
    till.waitClickable(Find::named(QStringLiteral("paymentValidate")), 10000);
    till.key(QStringLiteral("Return"));
    till.waitFor(Find::named(QStringLiteral("terminalPhase")).withText(t(QStringLiteral("terminal.waiting"))), 30000);
    // The payment is saved with the cart as it is sent, before the terminal is asked; two questions since.
    till.waitUntil([&] { return m_odoo->requests("terminal_payment_status").size() >= 2; }, 30000,
                   QStringLiteral("the terminal asked about the payment"));
    const json starts = m_odoo->requests("terminal_payment_start");
    ASSERT_EQ(starts.size(), 1u);
    const int64_t methodId = starts[0]["args"][1].get<int64_t>();
    const std::string reference = starts[0]["args"][3].get<std::string>();
    till.shot(QStringLiteral("terminal-pending"));
    till.kill();

    startAgain();
    till.waitFor(banner, 30000);
    EXPECT_EQ(till.textOf(total), saleTotal);
    till.key(QStringLiteral("Delete"));
    const QString reason = t(QStringLiteral("pos.msg_card_payment_kept")).section(QLatin1Char(':'), 0, 0).trimmed();
    till.waitFor(Find::containing(reason), 20000);
    till.shot(QStringLiteral("delete-refused"));
    EXPECT_EQ(till.textOf(total), saleTotal) << "the line was removed";
    EXPECT_TRUE(till.find(banner).has_value()) << "the banner went empty";
    till.kill();

    startAgain();
    till.waitFor(banner, 30000);
    till.shot(QStringLiteral("payment-kept-again"));
    EXPECT_EQ(till.textOf(total), saleTotal);
    EXPECT_TRUE(serverOrders().empty());

    // The customer's card is taken meanwhile: the payment screen asks under the same reference and records it.
    m_odoo->setTerminalOutcome(reference, "approved");
    till.key(QStringLiteral("F12"));
    till.waitFor(Find::named(QStringLiteral("paymentScreen")));
    till.waitFor(Find::named(QStringLiteral("lineTerminalState")).withTextPart(t(QStringLiteral("terminal.approved"))),
                 60000);
    till.waitGone(Find::named(QStringLiteral("terminalDialog")));
    till.shot(QStringLiteral("payment-approved"));
    till.waitClickable(Find::named(QStringLiteral("paymentValidate")), 30000);
    till.key(QStringLiteral("Return"));
    till.waitUntil([&] { return serverOrders().size() == 1; }, 60000, QStringLiteral("the sale on the server"));
    till.waitUntil([&] { return till.textOf(total) == emptyCart; }, 30000, QStringLiteral("the cart ended"));
    till.shot(QStringLiteral("sold-with-the-card"));

    EXPECT_EQ(m_odoo->requests("terminal_payment_start").size(), 1u) << "the card was asked for once";
    const json submits = m_odoo->requests("submit_order");
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_NE(submits[0].dump().find(reference), std::string::npos) << "the order carries the terminal's payment";
    const json status = m_odoo->executeKw("terminal_payment_status", json::array({1, methodId, reference}))["result"];
    EXPECT_EQ(status.value("status", std::string()), "approved") << status.dump();
    checkServerHoldsEachOnce(1);
}

// The system's shutdown (SIGTERM) with a receipt waiting for a printer that refuses jobs: the program ends, as a
// window close would, without the question about the waiting receipt that nobody is there to answer (it stayed
// open under it), and its log tells the receipt was not printed.
TEST_F(CrashedSales, AShutdownEndsTheProgramWithAReceiptWaiting) {
    TillDriver& till = *m_till;
    till.start(environment());
    connectAndOpen();
    configureTill(30);
    ASSERT_TRUE(m_cups.admin(QStringLiteral("cupsreject"), {QString::fromLatin1(PrivateCups::rawQueue)}));
    const QString emptyCart = till.textOf(total);
    till.click(search);
    till.scan(QString::fromLatin1(kWashingPowder));
    till.waitUntil([&] { return till.textOf(total) != emptyCart; }, 20000, QStringLiteral("a line"));
    till.key(QStringLiteral("F9"));
    till.waitFor(Find::ofClass(QStringLiteral("PrintQueueChip")), 30000);
    till.shot(QStringLiteral("shutdown-receipt-waiting"));
    const std::map<QString, QString> sold = journaled(till.logText());
    ASSERT_EQ(sold.size(), 1u);
    const QString reference = sold.begin()->first;
    EXPECT_EQ(till.endWhenAsked(20000), std::optional<int>(0)) << till.logText().right(3000).toStdString();
    const QString log = till.logText();
    EXPECT_TRUE(log.contains(QStringLiteral("Closing for a shutdown with 1 print job(s) waiting")))
        << log.right(3000).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Print job \"") + reference)) << log.right(3000).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(" not printed: the print queue closed"))) << log.right(3000).toStdString();
    EXPECT_FALSE(printed(log, reference));
    ASSERT_TRUE(m_cups.admin(QStringLiteral("cupsaccept"), {QString::fromLatin1(PrivateCups::rawQueue)}));
}

}  // namespace
}  // namespace corvel::test

// Closing the main window while a sale is on its way, against the fake Odoo server over TLS: a card payment
// waiting for the terminal is asked about and survives the end of the program under its own reference, nothing
// ends that sale another way after the restart, and a close that waits for the sale under way lets a one-key sale's
// receipt reach the printer first.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "app/corvel_app.h"
#include "app/root_shell.h"
#include "core/app_exception.h"
#include "fake_odoo_fixture.h"
#include "printing/fake_printer_backend.h"
#include "printing/printer_service.h"
#include "state/app_controller.h"
#include "state/pos_controller.h"
#include "support/app/test_app.h"
#include "support/run_task.h"
#include "support/server/fake_server_app.h"
#include "support/wait_until.h"
#include "ui/controls/icon_note.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/common/pending_close_banner.h"
#include "ui/screens/payment/payment_screen.h"
#include "ui/screens/payment/terminal_dialog.h"
#include "ui/screens/payment/terminal_flow.h"
#include "ui/screens/pos/pos_screen.h"

namespace corvel::test {
namespace {

const S fr(QStringLiteral("fr"));

// Counts what the printer received and what waits for it at the moment the window is hidden (the program's end).
class AtClose : public QObject {
public:
    explicit AtClose(TestApp& app) : m_app(app) {}
    std::optional<qsizetype> handedOver;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && !handedOver) {
            handedOver = m_app.printerBackend.calls.size() + m_app.printer.queue().size();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TestApp& m_app;
};

class WindowClose : public ::testing::Test {
protected:
    void SetUp() override {
        FakeOdooOptions options;
        options.size = 20;
        odoo = std::make_unique<FakeOdoo>(options);
        odoo->start();
        signIn();
    }
    void TearDown() override {
        window.reset();
        app.settle();
    }

    void signIn() {
        connectToFakeServer(app, *odoo);
        ASSERT_TRUE(signInEmployee(app, 2, QStringLiteral("0000")));
        ASSERT_TRUE(app.controller().state().canSell());
    }

    void openWindow(QSize size = QSize(1366, 800)) {
        window = std::make_unique<CorvelApp>(app.context());
        window->resize(size);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window->findChild<PosScreen*>() != nullptr; }));
    }

    void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        nowMs += 1000;
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        press.setTimestamp(static_cast<quint64>(nowMs));
        QCoreApplication::sendEvent(window->windowHandle(), &press);
        QKeyEvent release(QEvent::KeyRelease, code, modifiers);
        release.setTimestamp(static_cast<quint64>(nowMs));
        QCoreApplication::sendEvent(window->windowHandle(), &release);
    }

    PosController& pos() { return app.context().posController(); }
    Product product(size_t index) { return app.controller().state().catalog()->products()[index]; }

    QWidget* visibleCard(const QString& name) const {
        for (QWidget* card : window->findChildren<QWidget*>(name)) {
            if (card->isVisible()) {
                return card;
            }
        }
        return nullptr;
    }
    PaymentScreen* paymentScreen() const {
        PaymentScreen* screen = window->findChild<PaymentScreen*>();
        return screen && screen->isVisible() && !screen->entry().lines().empty() ? screen : nullptr;
    }
    TerminalFlow* terminalFlow() const { return window->findChild<TerminalFlow*>(); }

    std::optional<PaymentMethodInfo> terminalMethod() {
        for (const PaymentMethodInfo& method : app.controller().state().boot()->paymentMethods()) {
            if (method.isTerminal()) {
                return method;
            }
        }
        return std::nullopt;
    }

    // Two products paid by card at the terminal, which leaves the payment open; the program then ends without its
    // close, as in a crash, and starts again with that sale's cart and its card payment. Gives the reference.
    QString crashWithTheTerminalPending() {
        openWindow();
        const std::optional<PaymentMethodInfo> card = terminalMethod();
        pos().addProduct(product(0));
        pos().addProduct(product(1));
        odoo->setTerminalOutcome("", "pending");
        key(Qt::Key_F12);
        PaymentScreen* payment = nullptr;
        if (!card || !waitUntil([&] { return (payment = paymentScreen()) != nullptr; })) {
            return {};
        }
        TerminalTimings fast;
        fast.pollMs = 20;
        payment->setTerminalTimings(fast);
        QTest::mouseClick(payment->findChild<QPushButton*>(QStringLiteral("method_%1").arg(card->id())),
                          Qt::LeftButton);
        waitUntil([&] { return payment->validateButton()->isEnabled(); });
        QTest::mouseClick(payment->validateButton(), Qt::LeftButton);
        if (!waitUntil([&] { return terminalFlow() && terminalFlow()->phase() == TerminalFlow::Phase::waiting; })) {
            return {};
        }
        const QString reference = terminalFlow()->line().terminalRef.value_or(QString());
        window.reset();
        app.settle();
        app.restart();
        signIn();
        waitUntil([&] { return pos().state().cart().terminalPayments.size() == 1; });
        return reference;
    }

    // What the terminal says now of a reference.
    std::string terminalStatus(const QString& reference) {
        const FakeJson answer =
            odoo->executeKw("terminal_payment_status",
                            {*app.controller().state().configId(), terminalMethod()->id(), reference.toStdString()});
        return answer["result"].value("status", std::string());
    }

    std::unique_ptr<FakeOdoo> odoo;
    TestApp app{fakeServerAppOptions()};
    std::unique_ptr<CorvelApp> window;
    int64_t nowMs = 7'000'000;
};

// A close while the terminal waits for the customer's card asks first. A program that ends anyway (here as a crash
// would, without its close) finds the cart with its card payment at the next start: the payment screen asks the
// terminal under that same reference before anything else, takes the payment the customer made meanwhile, and the
// sale is paid by that one payment.
TEST_F(WindowClose, ACardPaymentAtTheTerminalIsAskedAboutAndAskedForAgainAfterARestart) {
    openWindow();
    std::optional<PaymentMethodInfo> card;
    for (const PaymentMethodInfo& method : app.controller().state().boot()->paymentMethods()) {
        if (method.isTerminal() && !card) {
            card = method;
        }
    }
    ASSERT_TRUE(card);
    pos().addProduct(product(0));
    pos().addProduct(product(1));
    odoo->setTerminalOutcome("", "pending");
    key(Qt::Key_F12);
    PaymentScreen* payment = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (payment = paymentScreen()) != nullptr; }));
    TerminalTimings fast;
    fast.pollMs = 20;
    fast.approvedCloseMs = 50;
    payment->setTerminalTimings(fast);
    QTest::mouseClick(payment->findChild<QPushButton*>(QStringLiteral("method_%1").arg(card->id())), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return payment->validateButton()->isEnabled(); }));
    QTest::mouseClick(payment->validateButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return terminalFlow() && terminalFlow()->phase() == TerminalFlow::Phase::waiting &&
               odoo->requests("terminal_payment_status").size() >= 2;
    }));
    ASSERT_TRUE(terminalFlow()->line().terminalRef);
    const QString reference = *terminalFlow()->line().terminalRef;

    // The close asks; waiting keeps the window and says what it waits for.
    EXPECT_FALSE(window->close());
    QWidget* question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = visibleCard(QStringLiteral("closingCardPayment"))) != nullptr; }));
    EXPECT_TRUE(window->isVisible());
    question->findChild<QPushButton*>(QStringLiteral("waitButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return window->pendingCloseBanner().isVisible(); }));
    EXPECT_EQ(window->pendingCloseBanner().text(), fr.t(QStringLiteral("print.close_pending_terminal")));
    EXPECT_TRUE(window->isVisible());

    // The program ends without its close; the customer completes the payment meanwhile.
    window.reset();
    app.settle();
    odoo->setTerminalOutcome(reference.toStdString(), "approved");
    const size_t statusesBefore = odoo->requests("terminal_payment_status").size();
    app.restart();
    signIn();
    ASSERT_TRUE(waitUntil([&] { return pos().state().cart().lines.size() == 2; }));
    ASSERT_EQ(pos().state().cart().terminalPayments.size(), 1u);
    EXPECT_EQ(pos().state().cart().terminalPayments[0].terminalRef, reference);

    openWindow();
    key(Qt::Key_F12);
    ASSERT_TRUE(waitUntil([&] { return (payment = paymentScreen()) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return payment->entry().hasApprovedCard() && !payment->busy(); }, 20000));
    const auto statuses = odoo->requests("terminal_payment_status");
    ASSERT_GT(statuses.size(), statusesBefore);
    EXPECT_NE(statuses[statusesBefore].dump().find(reference.toStdString()), std::string::npos)
        << "the first question after the restart is about the first reference";
    ASSERT_TRUE(waitUntil([&] { return payment->validateButton()->isEnabled(); }));
    QTest::mouseClick(payment->validateButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return paymentScreen() == nullptr && pos().state().cart().isEmpty(); }, 20000));

    const auto starts = odoo->requests("terminal_payment_start");
    ASSERT_EQ(starts.size(), 1u) << "one payment at the terminal for the sale";
    EXPECT_NE(starts[0].dump().find(reference.toStdString()), std::string::npos);
    const auto submits = odoo->requests("submit_order");
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_NE(submits[0].dump().find(reference.toStdString()), std::string::npos)
        << "the sale carries the payment the terminal approved";
}

// After a crash with the terminal still open, the sale on screen says it holds a card payment, and nothing ends it
// another way: F9, a quick cash amount, the transfer key and clearing the cart are refused with the reason (the
// clear before its question), and so is the session's close after asking the terminal. On the payment screen the
// line tells that its outcome is unknown, and Delete cancels it at the terminal before it goes; the sale is then
// paid in cash. The server ends with one order paid once, and the terminal's payment cancelled, not left open.
TEST_F(WindowClose, AfterACrashWithTheTerminalOpenTheSaleEndsOnlyOnceThePaymentIsSettled) {
    const QString reference = crashWithTheTerminalPending();
    ASSERT_FALSE(reference.isEmpty());
    ASSERT_EQ(pos().state().cart().lines.size(), 2u);
    // Tall enough for the quick-cash keys beside the kept payment's banner, with the room the cart keeps for a
    // customer's loyalty strip and every totals row.
    openWindow(QSize(1366, 900));
    auto* banner = window->findChild<IconNote*>(QStringLiteral("keptCardPayment"));
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(waitUntil([&] { return banner->isVisible(); }));
    EXPECT_TRUE(banner->text().startsWith(QStringLiteral("Paiement carte en attente au terminal")))
        << banner->text().toStdString();

    const auto refused = [&](const std::function<void()>& act) {
        const std::shared_ptr<const PosMessage> before = pos().state().message();
        act();
        return waitUntil([&] {
            const std::shared_ptr<const PosMessage>& now = pos().state().message();
            return now && now != before && now->key == QStringLiteral("pos.msg_card_payment_kept");
        });
    };
    EXPECT_TRUE(refused([&] { key(Qt::Key_F9); })) << "F9";
    EXPECT_TRUE(refused([&] {
        QPushButton* chip = nullptr;
        for (QPushButton* c : window->findChildren<QPushButton*>(QStringLiteral("quickCashChip"))) {
            chip = c->isVisible() && !chip ? c : chip;
        }
        ASSERT_NE(chip, nullptr);
        QTest::mouseClick(chip, Qt::LeftButton);
    })) << "a quick cash amount";
    EXPECT_TRUE(refused([&] { key(Qt::Key_F11); })) << "the transfer key";
    EXPECT_TRUE(refused([&] { key(Qt::Key_Delete, Qt::ControlModifier); })) << "clearing the cart";
    QCoreApplication::processEvents();
    EXPECT_EQ(visibleCard(QStringLiteral("confirmButton")), nullptr) << "refused before the question";
    EXPECT_EQ(pos().state().cart().lines.size(), 2u);
    EXPECT_TRUE(odoo->requests("submit_order").empty());

    const size_t statusesBefore = odoo->requests("terminal_payment_status").size();
    try {
        runTask(app.controller().closeSession(0.0, QString(), {}));
        ADD_FAILURE() << "the session closed over a card payment of unknown outcome";
    } catch (const AppException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("CARD_PAYMENT_UNSETTLED"));
    }
    EXPECT_GT(odoo->requests("terminal_payment_status").size(), statusesBefore) << "the terminal was asked first";
    EXPECT_TRUE(odoo->requests("close_session").empty());

    // The payment screen asks the terminal, which answers with an error this once: the line stays, unknown.
    odoo->setFault(
        {{"method", "terminal_payment_status"}, {"kind", "refusal"}, {"code", "TERMINAL_BUSY"}, {"times", 1}});
    key(Qt::Key_F12);
    PaymentScreen* payment = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (payment = paymentScreen()) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return terminalFlow() && terminalFlow()->phase() == TerminalFlow::Phase::error; }));
    QTest::mouseClick(window->findChild<TerminalDialog*>()->okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !payment->busy(); }));
    EXPECT_TRUE(waitUntil([&] {
        const auto states = payment->findChildren<QLabel*>(QStringLiteral("lineTerminalState"));
        return std::any_of(states.begin(), states.end(), [](const QLabel* label) {
            return label->isVisible() && label->text() == fr.t(QStringLiteral("terminal.line_unknown"));
        });
    })) << "the line tells that its outcome is unknown";

    key(Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return payment->entry().lines().empty() && !payment->busy(); }, 20000));
    ASSERT_EQ(odoo->requests("terminal_payment_cancel").size(), 1u);
    EXPECT_NE(odoo->requests("terminal_payment_cancel")[0].dump().find(reference.toStdString()), std::string::npos);
    EXPECT_TRUE(pos().state().cart().terminalPayments.empty()) << "let go once cancelled";

    key(Qt::Key_F1);
    ASSERT_TRUE(waitUntil([&] { return payment->validateButton()->isEnabled(); }));
    key(Qt::Key_Return);
    ASSERT_TRUE(
        waitUntil([&] { return pos().state().cart().isEmpty() && !odoo->requests("submit_order").empty(); }, 20000));
    const auto submits = odoo->requests("submit_order");
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_EQ(odoo->requests("terminal_payment_start").size(), 1u) << "the card was asked for once, before the crash";
    EXPECT_EQ(terminalStatus(reference), "cancelled") << "no payment left open at the terminal";
}

// "Cancel at the terminal and close" with the server gone: the cancel cannot reach the terminal, and the cashier is
// told so before the program ends; the reference stays saved with the cart, for the next start to ask about.
TEST_F(WindowClose, ACancelThatCannotReachTheTerminalIsToldBeforeTheProgramEnds) {
    openWindow();
    const std::optional<PaymentMethodInfo> card = terminalMethod();
    ASSERT_TRUE(card);
    pos().addProduct(product(0));
    odoo->setTerminalOutcome("", "pending");
    key(Qt::Key_F12);
    PaymentScreen* payment = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (payment = paymentScreen()) != nullptr; }));
    TerminalTimings fast;
    fast.pollMs = 20;
    fast.cancelCheckMs = 20;
    payment->setTerminalTimings(fast);
    QTest::mouseClick(payment->findChild<QPushButton*>(QStringLiteral("method_%1").arg(card->id())), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return payment->validateButton()->isEnabled(); }));
    QTest::mouseClick(payment->validateButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return terminalFlow() && terminalFlow()->phase() == TerminalFlow::Phase::waiting; }));
    const QString reference = *terminalFlow()->line().terminalRef;

    odoo->kill();
    EXPECT_FALSE(window->close());
    QWidget* question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = visibleCard(QStringLiteral("closingCardPayment"))) != nullptr; }));
    question->findChild<QPushButton*>(QStringLiteral("cancelAtTerminalButton"))->click();
    const QString told = fr.t(QStringLiteral("terminal.cancel_unreached"));
    QLabel* message = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (QLabel* label : window->findChildren<QLabel*>()) {
                if (label->isVisible() && label->text() == told) {
                    message = label;
                }
            }
            return message != nullptr;
        },
        20000))
        << "the cashier is told before the program ends";
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(pos().state().cart().terminalPayments.size(), 1u);
    EXPECT_TRUE(pos().state().cart().terminalPayments[0].terminalSent);
    EXPECT_EQ(pos().state().cart().terminalPayments[0].terminalRef, reference);

    QWidget* ok = visibleCard(QStringLiteral("okButton"));
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }));
}

// Printer off: a one-key sale's receipt waits; a close waits for it. The printer comes back while a new sale is in
// the cart, and the close waits for that sale: sold with F9, the sale's receipt reaches the printer before the
// window closes, although the server's answer empties the cart before the receipt is made.
TEST_F(WindowClose, AClosePutOffForTheSaleUnderWayWaitsForAnF9SalesReceipt) {
    openWindow();
    AtClose atClose(app);
    window->installEventFilter(&atClose);
    app.printerBackend.printers = {};
    pos().addProduct(product(0));
    key(Qt::Key_F9);
    ASSERT_TRUE(waitUntil([&] { return app.printer.queue().size() == 1 && pos().state().cart().isEmpty(); }));

    EXPECT_FALSE(window->close());
    QWidget* question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = visibleCard(QStringLiteral("closingPrintJobs"))) != nullptr; }));
    pos().addProduct(product(1));
    question->findChild<QPushButton*>(QStringLiteral("waitButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return window->pendingCloseBanner().isVisible(); }));

    app.printerBackend.printers = {{QStringLiteral("Ticket"), true, true}};
    app.printer.retryEvery();
    ASSERT_TRUE(waitUntil([&] { return app.printer.queue().isEmpty() && app.printerBackend.calls.size() == 1; }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->isVisible()) << "never closed over a sale";
    EXPECT_EQ(window->pendingCloseBanner().text(), fr.t(QStringLiteral("print.close_pending_sale")));

    key(Qt::Key_F9);
    ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }, 20000));
    EXPECT_EQ(odoo->requests("submit_order").size(), 2u);
    ASSERT_TRUE(atClose.handedOver);
    EXPECT_EQ(*atClose.handedOver, 2) << "the second receipt was printed or queued before the window closed";
}

// A close while the terminal is asked to cancel a payment is not lost: whether the cashier pressed Cancel on the
// terminal's dialog, or Delete on the payment screen's line of a payment the terminal holds, the close asks as a
// close over a waiting terminal does, and the log says so.
TEST_F(WindowClose, ACloseDuringTheTerminalsCancelCheckIsNotLost) {
    for (const bool fromTheLine : {false, true}) {
        SCOPED_TRACE(fromTheLine ? "Delete on the line" : "Cancel on the dialog");
        if (window) {
            window.reset();
            app.settle();
            app.restart();
            signIn();
            pos().clearCart();
        }
        openWindow();
        const std::optional<PaymentMethodInfo> card = terminalMethod();
        ASSERT_TRUE(card);
        pos().addProduct(product(0));
        odoo->setTerminalOutcome("", "pending");
        key(Qt::Key_F12);
        PaymentScreen* payment = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (payment = paymentScreen()) != nullptr; }));
        TerminalTimings fast;
        fast.pollMs = 20;
        fast.cancelCheckMs = 20;
        payment->setTerminalTimings(fast);
        QTest::mouseClick(payment->findChild<QPushButton*>(QStringLiteral("method_%1").arg(card->id())),
                          Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return payment->validateButton()->isEnabled(); }));
        QTest::mouseClick(payment->validateButton(), Qt::LeftButton);
        ASSERT_TRUE(
            waitUntil([&] { return terminalFlow() && terminalFlow()->phase() == TerminalFlow::Phase::waiting; }));
        if (fromTheLine) {
            // Given up on the dialog: the line stays, sent, with its reference.
            odoo->setFault({{"method", "terminal_payment_cancel"}, {"kind", "close"}, {"times", 1}});
            odoo->setFault({{"method", "terminal_payment_status"}, {"kind", "close"}, {"times", 2}});
            terminalFlow()->cancel();
            ASSERT_TRUE(waitUntil([&] { return terminalFlow() == nullptr && !payment->busy(); }, 20000));
            ASSERT_EQ(payment->entry().lines().size(), 1u);
            ASSERT_TRUE(payment->entry().lines()[0].terminalSent);
        }
        // The cancel is slow to come back: the close comes while the terminal is asked.
        odoo->setFault({{"method", "terminal_payment_cancel"}, {"kind", "delay"}, {"delay_ms", 1500}, {"times", 1}});
        if (fromTheLine) {
            key(Qt::Key_Delete);
            ASSERT_TRUE(waitUntil([&] { return payment->busy(); }));
        } else {
            terminalFlow()->cancel();
            ASSERT_TRUE(waitUntil([&] { return terminalFlow()->phase() == TerminalFlow::Phase::cancelling; }));
        }
        const qsizetype logBefore = app.logger.records().size();
        EXPECT_FALSE(window->close());
        ASSERT_TRUE(waitUntil([&] { return visibleCard(QStringLiteral("closingCardPayment")) != nullptr; }, 20000))
            << "the close was lost";
        const auto onTop = [&] {
            QWidget* question = visibleCard(QStringLiteral("closingCardPayment"));
            if (question == nullptr) {
                return false;
            }
            QWidget* at = window->childAt(question->mapTo(window.get(), question->rect().center()));
            return at == question || question->isAncestorOf(at);
        };
        EXPECT_TRUE(onTop()) << "the question is under another page";
        ASSERT_TRUE(waitUntil([&] { return !pos().terminalPaymentInFlight(); }, 20000)) << "the cancel check ends";
        QCoreApplication::processEvents();
        EXPECT_NE(visibleCard(QStringLiteral("closingCardPayment")), nullptr) << "the question went";
        EXPECT_TRUE(onTop()) << "the question is under another page";
        QStringList logged;
        const QList<CaptureLogger::Record> records = app.logger.records();
        for (qsizetype i = logBefore; i < records.size(); ++i) {
            logged << records[i].text;
        }
        EXPECT_TRUE(logged.join(QLatin1Char('\n')).contains(QStringLiteral("close"), Qt::CaseInsensitive))
            << logged.join(QLatin1Char('\n')).toStdString();
        visibleCard(QStringLiteral("closingCardPayment"))
            ->findChild<QPushButton*>(QStringLiteral("cancelAtTerminalButton"))
            ->click();
        ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }, 20000));
    }
}

// A second close while a close's question is open is answered as the first: logged, and left to the question, even
// once what the question was about has ended meanwhile (the customer paid at the terminal, the receipt printed). It
// ended the program at once, without a line in the log, over a sale whose card was approved. A close while the
// window waits for that sale keeps waiting.
TEST_F(WindowClose, ASecondCloseDuringAnOpenQuestionIsAnsweredAsTheFirst) {
    openWindow();
    const std::optional<PaymentMethodInfo> card = terminalMethod();
    ASSERT_TRUE(card);
    const auto logSince = [&](qsizetype from) {
        QStringList logged;
        const QList<CaptureLogger::Record> records = app.logger.records();
        for (qsizetype i = from; i < records.size(); ++i) {
            logged << records[i].text;
        }
        return logged.join(QLatin1Char('\n'));
    };
    pos().addProduct(product(0));
    odoo->setTerminalOutcome("", "pending");
    key(Qt::Key_F12);
    PaymentScreen* payment = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (payment = paymentScreen()) != nullptr; }));
    TerminalTimings fast;
    fast.pollMs = 20;
    fast.approvedCloseMs = 50;
    payment->setTerminalTimings(fast);
    QTest::mouseClick(payment->findChild<QPushButton*>(QStringLiteral("method_%1").arg(card->id())), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return payment->validateButton()->isEnabled(); }));
    QTest::mouseClick(payment->validateButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return terminalFlow() && terminalFlow()->phase() == TerminalFlow::Phase::waiting; }));
    const QString reference = *terminalFlow()->line().terminalRef;

    EXPECT_FALSE(window->close());
    ASSERT_TRUE(waitUntil([&] { return visibleCard(QStringLiteral("closingCardPayment")) != nullptr; }));
    // Asked again while the terminal still waits, then after the customer paid.
    qsizetype logBefore = app.logger.records().size();
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(logSince(logBefore).contains(QStringLiteral("asked again"))) << logSince(logBefore).toStdString();
    odoo->setTerminalOutcome(reference.toStdString(), "approved");
    ASSERT_TRUE(waitUntil([&] { return !pos().terminalPaymentInFlight(); }, 20000));
    logBefore = app.logger.records().size();
    EXPECT_FALSE(window->close());
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible()) << "ended under the question";
    EXPECT_NE(visibleCard(QStringLiteral("closingCardPayment")), nullptr);
    EXPECT_TRUE(logSince(logBefore).contains(QStringLiteral("asked again"))) << logSince(logBefore).toStdString();

    // Waiting for the sale: a close meanwhile keeps waiting, and says so in the log.
    visibleCard(QStringLiteral("closingCardPayment"))->findChild<QPushButton*>(QStringLiteral("waitButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return window->pendingCloseBanner().isVisible(); }));
    logBefore = app.logger.records().size();
    EXPECT_FALSE(window->close());
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible()) << "ended over a sale with its card approved";
    EXPECT_TRUE(logSince(logBefore).contains(QStringLiteral("still waits"))) << logSince(logBefore).toStdString();
    ASSERT_EQ(pos().state().cart().terminalPayments.size(), 1u);
    EXPECT_TRUE(pos().state().cart().terminalPayments[0].approved);

    // The card pays the whole sale, which ends by itself, once; the window then waits for its receipts (no printer
    // here), still saying so.
    ASSERT_TRUE(waitUntil([&] { return pos().state().cart().isEmpty() && app.printer.queue().size() > 0; }, 20000));
    EXPECT_EQ(odoo->requests("submit_order").size(), 1u);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->pendingCloseBanner().isVisible());
}

// The receipts' question: printed meanwhile, a second close still leaves the window to the question.
TEST_F(WindowClose, ASecondCloseAfterTheReceiptsPrintedIsLeftToTheQuestion) {
    openWindow();
    app.printerBackend.printers = {};
    pos().addProduct(product(0));
    key(Qt::Key_F9);
    ASSERT_TRUE(waitUntil([&] { return app.printer.queue().size() == 1 && pos().state().cart().isEmpty(); }));
    EXPECT_FALSE(window->close());
    ASSERT_TRUE(waitUntil([&] { return visibleCard(QStringLiteral("closingPrintJobs")) != nullptr; }));
    app.printerBackend.printers = {{QStringLiteral("Ticket"), true, true}};
    app.printer.retryEvery();
    ASSERT_TRUE(waitUntil([&] { return app.printer.queue().isEmpty(); }));
    const qsizetype logBefore = app.logger.records().size();
    EXPECT_FALSE(window->close());
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible()) << "ended under the question";
    EXPECT_NE(visibleCard(QStringLiteral("closingPrintJobs")), nullptr);
    const QList<CaptureLogger::Record> records = app.logger.records();
    QStringList logged;
    for (qsizetype i = logBefore; i < records.size(); ++i) {
        logged << records[i].text;
    }
    EXPECT_TRUE(logged.join(QLatin1Char('\n')).contains(QStringLiteral("asked again")))
        << logged.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace corvel::test

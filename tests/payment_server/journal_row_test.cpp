// A card sale approved at the terminal, recorded by the fake Odoo server over TLS but answered with a list instead of
// the order: the receipt screen shows it unconfirmed. Whatever settles it (the receipt screen's Retry, its checked
// cancellation, or the queue sending it while the cashier waits), the journal row decides: the receipt screen shows
// the sale confirmed, the cart of the sale ends with its approved card (used, once), New sale leads to an empty sale
// screen, the next customer is sold, and a restart brings nothing back. The server ends with one order per sale.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "data/orders/order_service.h"
#include "data/store/sqlite_store.h"
#include "l10n/s.h"
#include "sale_desk.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/pos_controller.h"
#include "support/run_task.h"
#include "support/server/fake_server_app.h"
#include "ui/controls/route.h"
#include "ui/screens/payment/payment_screen.h"
#include "ui/screens/payment/receipt_screen.h"

namespace corvel::test {
namespace {

#define REQUIRE_DESK(desk)                                                          \
    if (!(desk).cups.started()) {                                                   \
        GTEST_SKIP() << "no CUPS scheduler: " << (desk).cups.error().toStdString(); \
    }                                                                               \
    ASSERT_TRUE((desk).ready())

const S fr(QStringLiteral("fr"));

enum class SettledBy { retry, checkedCancel, queue };

// A sale of two products paid whole by card; the terminal approves it at once and the server answers its
// submission with "[]", after recording it or without. Gives the receipt screen, unconfirmed, and the card's
// reference.
ReceiptScreen* cardSaleAnsweredWithAList(SaleDesk& desk, QString* reference, bool recorded = true) {
    desk.fillCart(2);
    desk.odoo->setTerminalOutcome("", "approved");
    PaymentScreen* screen = desk.openPayment();
    TerminalTimings fast;
    fast.pollMs = 20;
    fast.approvedCloseMs = 20;
    screen->setTerminalTimings(fast);
    desk.press(screen, Qt::Key_F3);
    EXPECT_TRUE(screen->entry().lines().size() == 1 && screen->entry().lines()[0].method.isTerminal());
    desk.odoo->setFault({{"method", "submit_order"},
                         {"kind", recorded ? "patch" : "result"},
                         {"result", FakeJson::array()},
                         {"times", 1}});
    desk.press(screen, Qt::Key_Return);
    ReceiptScreen* receipt = nullptr;
    SaleDesk::waitFor([&] { return (receipt = desk.nav.findChild<ReceiptScreen*>()) != nullptr; }, 30000);
    if (receipt == nullptr) {
        return nullptr;
    }
    const std::vector<PaymentLine>& kept = desk.pos().state().cart().terminalPayments;
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_TRUE(!kept.empty() && kept[0].approved);
    *reference = kept.empty() ? QString() : kept[0].terminalRef.value_or(QString());
    return receipt;
}

// The orders the server holds, as the orders screen lists them.
FakeJson serverOrders(SaleDesk& desk) {
    const FakeJson reply = desk.odoo->executeKw("list_orders", FakeJson::array({1}), FakeJson{{"limit", 50}});
    return reply.contains("result") && reply["result"].is_array() ? reply["result"] : FakeJson::array();
}

std::optional<PendingOrder> journalRow(SaleDesk& desk, const QString& uuid) {
    auto found = desk.app->folder.store().getOrder(uuid);
    found.waitForFinished();
    return found.result();
}

// The saved cart names none of the sale's card payment.
bool savedCartForgetsTheCard(SaleDesk& desk, const QString& reference) {
    desk.pos().cartSaveTick();
    SaleDesk::waitFor([&] { return desk.pos().runningTasks() == 0; });
    const std::optional<QString> saved = desk.app->folder.value(QStringLiteral("cart.current.1"));
    return !saved.value_or(QString()).contains(reference);
}

TEST(JournalRow, AnUnreadableAnswerToAnApprovedCardSaleEndsWithTheRowWhateverSettlesIt) {
    for (const SettledBy by : {SettledBy::retry, SettledBy::checkedCancel, SettledBy::queue}) {
        SCOPED_TRACE(static_cast<int>(by));
        SaleDesk desk([](FakeOdoo& odoo) {
            // No offline sale: nothing but the server's word hands the goods over.
            odoo.setFault({{"method", "load_bootstrap"},
                           {"kind", "patch"},
                           {"path", "/config/corvel_offline_sales"},
                           {"result", false}});
        });
        REQUIRE_DESK(desk);
        QString reference;
        ReceiptScreen* receipt = cardSaleAnsweredWithAList(desk, &reference);
        ASSERT_NE(receipt, nullptr);
        ASSERT_FALSE(reference.isEmpty());
        EXPECT_EQ(receipt->titleText(), fr.t(QStringLiteral("sale.unconfirmed")));
        EXPECT_FALSE(receipt->newSaleButton()->isEnabled());
        ASSERT_EQ(desk.odoo->requests("submit_order").size(), 1u);
        ASSERT_EQ(serverOrders(desk).size(), 1u) << "the server recorded it";

        switch (by) {
            case SettledBy::retry:
                receipt->retryButton()->click();
                break;
            case SettledBy::checkedCancel: {
                receipt->checkCancelButton()->click();
                QPushButton* confirm = nullptr;
                ASSERT_TRUE(SaleDesk::waitFor([&] {
                    return (confirm = desk.nav.findChild<QPushButton*>(QStringLiteral("confirmButton"))) != nullptr;
                }));
                confirm->click();
                break;
            }
            case SettledBy::queue:
                // Sent again by the queue while the cashier waits on the page, which presses nothing.
                runTask(desk.app->controller().flushOrders());
                break;
        }
        ASSERT_TRUE(SaleDesk::waitFor([&] { return receipt->flow().state() == SaleState::confirmed; }, 20000));
        EXPECT_EQ(receipt->titleText(), fr.t(QStringLiteral("sale.confirmed")));
        EXPECT_TRUE(receipt->newSaleButton()->isEnabled());
        // However it was confirmed, its receipt goes to the printer.
        EXPECT_TRUE(SaleDesk::waitFor([&] { return !desk.backend->rawJobs.isEmpty(); }, 20000))
            << "a sale confirmed here printed nothing";
        ASSERT_TRUE(SaleDesk::waitFor([&] { return desk.pos().state().cart().isEmpty(); }))
            << "the sold cart stayed with its approved card";
        EXPECT_TRUE(desk.pos().state().cart().terminalPayments.empty());
        receipt->newSaleButton()->click();
        ASSERT_TRUE(SaleDesk::waitFor([&] { return desk.paymentScreen() == nullptr; }));
        // Nothing puts the sold cart back: no change of the empty sale screen, no save.
        desk.pos().clearCart();
        EXPECT_TRUE(desk.pos().state().cart().isEmpty());
        EXPECT_TRUE(desk.pos().state().cart().terminalPayments.empty());
        const LastSale* last = desk.pos().state().lastSale();
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->state, SaleState::confirmed);
        EXPECT_TRUE(savedCartForgetsTheCard(desk, reference));

        // The next customer, in cash.
        desk.fillCart(1);
        PaymentScreen* next = desk.openPayment();
        ASSERT_NE(next, nullptr);
        next->validateButton()->click();
        ASSERT_TRUE(SaleDesk::waitFor([&] { return desk.paymentScreen() == nullptr; }, 20000));
        EXPECT_EQ(desk.pos().state().lastSale()->state, SaleState::confirmed);
        EXPECT_EQ(serverOrders(desk).size(), 2u) << "one order per sale";

        // A new start of the program brings no cart back. The print queue, the desk's own, empties first: it
        // outlives the program's run.
        ASSERT_TRUE(SaleDesk::waitFor([&] { return desk.printer->queue().isEmpty(); }, 30000));
        desk.app->settle();
        desk.app->restart();
        connectToFakeServer(*desk.app, *desk.odoo);
        ASSERT_TRUE(signInEmployee(*desk.app, 1, QStringLiteral("1234")));
        SaleDesk::waitFor([&] { return desk.pos().runningTasks() == 0; });
        EXPECT_TRUE(desk.pos().state().cart().isEmpty());
        EXPECT_TRUE(desk.pos().state().cart().terminalPayments.empty());

        // The card was taken once, and only the first order carries it.
        EXPECT_EQ(desk.odoo->requests("terminal_payment_start").size(), 1u);
        int carrying = 0;
        for (const auto& order : serverOrders(desk)) {
            const FakeJson full = desk.odoo->executeKw("get_order", FakeJson::array({1, order.at("id")}))["result"];
            carrying += full.dump().find(reference.toStdString()) != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(carrying, 1) << "the approved card ends in exactly one order";
    }
}

// The server never recorded the sale and answered "[]": checked and cancelled, the cart comes back with its approved
// card for the cashier, and validated again it is recorded once with that card, under the same reference.
TEST(JournalRow, ACardSaleTheServerNeverRecordedComesBackWithItsCardAndSellsOnce) {
    SaleDesk desk([](FakeOdoo& odoo) {
        odoo.setFault({{"method", "load_bootstrap"},
                       {"kind", "patch"},
                       {"path", "/config/corvel_offline_sales"},
                       {"result", false}});
    });
    REQUIRE_DESK(desk);
    desk.fillCart(2);
    desk.odoo->setTerminalOutcome("", "approved");
    PaymentScreen* screen = desk.openPayment();
    TerminalTimings fast;
    fast.pollMs = 20;
    fast.approvedCloseMs = 20;
    screen->setTerminalTimings(fast);
    desk.press(screen, Qt::Key_F3);
    desk.odoo->setFault({{"method", "submit_order"}, {"kind", "result"}, {"result", FakeJson::array()}, {"times", 1}});
    desk.press(screen, Qt::Key_Return);
    ReceiptScreen* receipt = nullptr;
    ASSERT_TRUE(SaleDesk::waitFor([&] { return (receipt = desk.nav.findChild<ReceiptScreen*>()) != nullptr; }, 30000));
    ASSERT_EQ(desk.pos().state().cart().terminalPayments.size(), 1u);
    const PaymentLine card = desk.pos().state().cart().terminalPayments[0];
    ASSERT_TRUE(card.approved);
    EXPECT_EQ(serverOrders(desk).size(), 0u);

    receipt->checkCancelButton()->click();
    QPushButton* confirm = nullptr;
    ASSERT_TRUE(SaleDesk::waitFor(
        [&] { return (confirm = desk.nav.findChild<QPushButton*>(QStringLiteral("confirmButton"))) != nullptr; }));
    confirm->click();
    // Told, then the page closes, and so does the payment screen under it.
    QPushButton* ok = nullptr;
    ASSERT_TRUE(SaleDesk::waitFor(
        [&] { return (ok = desk.nav.findChild<QPushButton*>(QStringLiteral("okButton"))) != nullptr; }, 20000));
    ok->click();
    ASSERT_TRUE(SaleDesk::waitFor([&] { return desk.paymentScreen() == nullptr; }, 20000));
    EXPECT_FALSE(desk.pos().state().cart().saleUuid) << "the cart is the cashier's again";
    ASSERT_EQ(desk.pos().state().cart().terminalPayments.size(), 1u) << "the approved card was lost";
    EXPECT_EQ(desk.pos().state().cart().lines.size(), 2u);

    // Validated again: the payment screen takes the approved card, and the server records the sale once.
    PaymentScreen* again = desk.openPayment();
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(SaleDesk::waitFor([&] { return again->entry().hasApprovedCard() && !again->busy(); }, 20000));
    desk.press(again, Qt::Key_Return);
    ASSERT_TRUE(SaleDesk::waitFor([&] { return desk.paymentScreen() == nullptr; }, 20000));
    EXPECT_TRUE(desk.pos().state().cart().isEmpty());
    ASSERT_EQ(serverOrders(desk).size(), 1u);
    EXPECT_EQ(serverOrders(desk)[0].value("pos_reference", std::string()), "Order " + card.terminalRef->toStdString());
    EXPECT_EQ(desk.odoo->requests("terminal_payment_start").size(), 1u) << "the card was asked for once";
}

// The server records a card sale late, after the check had found nothing and cancelled it: the cart, back with its
// approved card, is validated again and its own answer is lost. "Renvoyer" is answered that the card payment is
// already used by another sale: the page follows that sale, told as recorded before (not a second "Vente
// enregistrée"), prints its receipt once, and New sale leaves an empty cart; the server holds one order.
TEST(JournalRow, RetryOnACopyOfACardSaleRecordedLateFollowsThatSaleAndPrintsItOnce) {
    SaleDesk desk([](FakeOdoo& odoo) {
        odoo.setFault({{"method", "load_bootstrap"},
                       {"kind", "patch"},
                       {"path", "/config/corvel_offline_sales"},
                       {"result", false}});
    });
    REQUIRE_DESK(desk);
    QString reference;
    ReceiptScreen* receipt = cardSaleAnsweredWithAList(desk, &reference, false);
    ASSERT_NE(receipt, nullptr);
    const QString earlier = receipt->flow().outcome().order.uuid;
    receipt->checkCancelButton()->click();
    QPushButton* confirm = nullptr;
    ASSERT_TRUE(SaleDesk::waitFor(
        [&] { return (confirm = desk.nav.findChild<QPushButton*>(QStringLiteral("confirmButton"))) != nullptr; }));
    confirm->click();
    QPushButton* ok = nullptr;
    ASSERT_TRUE(SaleDesk::waitFor(
        [&] { return (ok = desk.nav.findChild<QPushButton*>(QStringLiteral("okButton"))) != nullptr; }, 20000));
    ok->click();
    ASSERT_TRUE(SaleDesk::waitFor([&] { return desk.paymentScreen() == nullptr; }, 20000));
    ASSERT_EQ(desk.pos().state().cart().terminalPayments.size(), 1u);

    // The send the check did not wait for lands now: the server records the sale as it was sent.
    const std::optional<PendingOrder> first = journalRow(desk, earlier);
    ASSERT_TRUE(first);
    const FakeJson landed =
        desk.odoo->executeKw("submit_order", FakeJson::array({1, FakeJson::parse(first->payload.dump())}));
    ASSERT_TRUE(landed.contains("result")) << landed.dump();
    ASSERT_EQ(serverOrders(desk).size(), 1u);

    desk.odoo->setFault({{"method", "submit_order"}, {"kind", "close"}, {"times", 1}});
    PaymentScreen* again = desk.openPayment();
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(SaleDesk::waitFor([&] { return again->entry().hasApprovedCard() && !again->busy(); }, 20000));
    desk.press(again, Qt::Key_Return);
    ReceiptScreen* copy = nullptr;
    ASSERT_TRUE(SaleDesk::waitFor(
        [&] {
            copy = desk.nav.findChild<ReceiptScreen*>();
            return copy != nullptr && copy->flow().outcome().order.uuid != earlier;
        },
        30000));
    ASSERT_EQ(copy->flow().state(), SaleState::unconfirmed);
    const QString refused = copy->flow().outcome().order.uuid;
    EXPECT_TRUE(desk.backend->rawJobs.isEmpty());

    copy->retryButton()->click();
    ASSERT_TRUE(SaleDesk::waitFor([&] { return copy->flow().state() == SaleState::confirmed; }, 20000));
    EXPECT_EQ(copy->flow().outcome().order.uuid, earlier);
    EXPECT_EQ(copy->titleText(), fr.t(QStringLiteral("sale.recorded_before")));
    EXPECT_FALSE(copy->flow().error());
    // The receipt and the two card slips, once, whatever the journal's changes bring afterwards.
    ASSERT_TRUE(SaleDesk::waitFor([&] { return desk.backend->rawJobs.size() >= 3; }, 20000));
    SaleDesk::waitFor([] { return false; }, 300);
    EXPECT_EQ(desk.backend->rawJobs.size(), 3) << desk.backend->rawJobs.join(", ").toStdString();
    EXPECT_TRUE(desk.pos().state().cart().isEmpty()) << "the cart was sold as the recorded sale";

    copy->newSaleButton()->click();
    ASSERT_TRUE(SaleDesk::waitFor([&] { return desk.paymentScreen() == nullptr; }, 20000));
    EXPECT_TRUE(desk.pos().state().cart().isEmpty());
    const LastSale* last = desk.pos().state().lastSale();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->uuid, earlier);
    EXPECT_EQ(last->state, SaleState::confirmed);
    EXPECT_EQ(journalRow(desk, refused).value_or(PendingOrder()).status, QStringLiteral("cancelled"));
    EXPECT_EQ(serverOrders(desk).size(), 1u);
    EXPECT_TRUE(
        SaleDesk::waitFor([&] { return runTask(desk.app->services().orderService().receiptsOwed(1)).empty(); }, 20000))
        << "its receipt is settled once printed";
    EXPECT_EQ(desk.odoo->requests("terminal_payment_start").size(), 1u) << "the card was asked for once";
}

// The same copy sold while the server is away (offline sales allowed) waits in the queue: once the server is back,
// the queue's send is answered that the card payment is the recorded sale's, and the last sale's card shows that
// sale, confirmed, its receipt owed; the copy is no second order and no refusal left in the journal.
TEST(JournalRow, TheQueueSettlesACopyOfACardSaleRecordedLateAsThatSale) {
    SaleDesk desk;
    REQUIRE_DESK(desk);
    QString reference;
    ReceiptScreen* receipt = cardSaleAnsweredWithAList(desk, &reference, false);
    ASSERT_NE(receipt, nullptr);
    const QString earlier = receipt->flow().outcome().order.uuid;
    receipt->checkCancelButton()->click();
    QPushButton* confirm = nullptr;
    ASSERT_TRUE(SaleDesk::waitFor(
        [&] { return (confirm = desk.nav.findChild<QPushButton*>(QStringLiteral("confirmButton"))) != nullptr; }));
    confirm->click();
    QPushButton* ok = nullptr;
    ASSERT_TRUE(SaleDesk::waitFor(
        [&] { return (ok = desk.nav.findChild<QPushButton*>(QStringLiteral("okButton"))) != nullptr; }, 20000));
    ok->click();
    ASSERT_TRUE(SaleDesk::waitFor([&] { return desk.paymentScreen() == nullptr; }, 20000));
    ASSERT_EQ(desk.pos().state().cart().terminalPayments.size(), 1u);
    const std::optional<PendingOrder> first = journalRow(desk, earlier);
    ASSERT_TRUE(first);
    ASSERT_TRUE(desk.odoo->executeKw("submit_order", FakeJson::array({1, FakeJson::parse(first->payload.dump())}))
                    .contains("result"));

    desk.odoo->stop();
    PaymentScreen* again = desk.openPayment();
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(SaleDesk::waitFor([&] { return again->entry().hasApprovedCard() && !again->busy(); }, 20000));
    desk.press(again, Qt::Key_Return);
    ASSERT_TRUE(SaleDesk::waitFor([&] { return desk.paymentScreen() == nullptr; }, 30000));
    const LastSale* waiting = desk.pos().state().lastSale();
    ASSERT_NE(waiting, nullptr);
    const QString copy = waiting->uuid;
    ASSERT_NE(copy, earlier);
    EXPECT_EQ(waiting->state, SaleState::pendingOffline);

    desk.odoo->start();
    desk.app->controller()._setOnline(true);
    ASSERT_TRUE(SaleDesk::waitFor([&] { return desk.app->controller().state().pendingCount() == 0; }, 30000));
    ASSERT_TRUE(SaleDesk::waitFor([&] {
        const LastSale* card = desk.pos().state().lastSale();
        return card != nullptr && card->uuid == earlier;
    })) << "the card follows the recorded sale";
    const LastSale* card = desk.pos().state().lastSale();
    EXPECT_EQ(card->state, SaleState::confirmed);
    EXPECT_TRUE(card->receiptOwed) << "its receipt, never printed, is told owed";
    EXPECT_EQ(journalRow(desk, copy).value_or(PendingOrder()).status, QStringLiteral("cancelled"));
    EXPECT_EQ(journalRow(desk, earlier).value_or(PendingOrder()).status, QStringLiteral("synced"));
    EXPECT_EQ(serverOrders(desk).size(), 1u);
    EXPECT_TRUE(desk.pos().state().cart().isEmpty());
}

// The server answered the sale unreadably, then went away: Retry cannot reach it, and the cashier is not held on the
// receipt screen until it comes back. New sale leaves the sale to the queue, told as waiting; the next customer is
// sold offline; once the server is back, the queue sends both, the server records the first once (it knows it by
// its uuid, whether it held it or not) and its approved card ends in that one order.
TEST(JournalRow, AnUnconfirmedSaleIsLeftToTheQueueWhileTheServerIsAway) {
    for (const bool recorded : {true, false}) {
        SCOPED_TRACE(recorded ? "recorded" : "never recorded");
        SaleDesk desk;
        REQUIRE_DESK(desk);
        QString reference;
        ReceiptScreen* receipt = cardSaleAnsweredWithAList(desk, &reference, recorded);
        ASSERT_NE(receipt, nullptr);
        const QString uuid = receipt->flow().outcome().order.uuid;
        EXPECT_FALSE(receipt->newSaleButton()->isEnabled()) << "the server answers: Retry settles it";
        ASSERT_EQ(serverOrders(desk).size(), recorded ? 1u : 0u);
        EXPECT_EQ(desk.odoo->requests("terminal_payment_start").size(), 1u);

        desk.odoo->stop();
        receipt->retryButton()->click();
        ASSERT_TRUE(SaleDesk::waitFor([&] { return receipt->newSaleButton()->isEnabled(); }, 30000))
            << "held on the receipt screen while the server is away";
        EXPECT_EQ(receipt->flow().state(), SaleState::unconfirmed);
        EXPECT_TRUE(receipt->flow().error()) << "the failed retry is told";
        const QLabel* hint = receipt->findChild<QLabel*>(QStringLiteral("unconfirmedHint"));
        ASSERT_NE(hint, nullptr);
        EXPECT_TRUE(hint->isVisibleTo(receipt));
        EXPECT_EQ(hint->text(), fr.t(QStringLiteral("sale.unconfirmed_away_hint"))) << "what New sale does is told";
        receipt->newSaleButton()->click();
        ASSERT_TRUE(SaleDesk::waitFor([&] { return desk.paymentScreen() == nullptr; }, 20000));
        EXPECT_TRUE(desk.pos().state().cart().isEmpty());
        EXPECT_TRUE(desk.pos().state().cart().terminalPayments.empty());
        const LastSale* last = desk.pos().state().lastSale();
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->uuid, uuid);
        EXPECT_EQ(last->state, SaleState::pendingOffline) << "told as waiting";
        ASSERT_TRUE(desk.pos().state().message());
        EXPECT_EQ(desk.pos().state().message()->key, QStringLiteral("sale.pending_msg"));
        auto row = desk.app->folder.store().getOrder(uuid);
        row.waitForFinished();
        ASSERT_TRUE(row.result());
        EXPECT_EQ(row.result()->status, QStringLiteral("pending")) << "kept for the queue";
        // Nothing was printed for it: its receipt stays owed, said on its card (and at the next start).
        EXPECT_TRUE(desk.app->folder.value(OrderService::receiptOwedKey(1, uuid))) << "the receipt owed was dropped";
        ASSERT_TRUE(SaleDesk::waitFor([&] {
            const LastSale* card = desk.pos().state().lastSale();
            return card != nullptr && card->uuid == uuid && card->receiptOwed;
        })) << "the card does not say the receipt is owed";

        // The next customer, in cash, while the server is still away.
        desk.fillCart(1);
        PaymentScreen* next = desk.openPayment();
        ASSERT_NE(next, nullptr);
        next->validateButton()->click();
        ASSERT_TRUE(SaleDesk::waitFor([&] { return desk.paymentScreen() == nullptr; }, 20000));
        EXPECT_EQ(desk.pos().state().lastSale()->state, SaleState::pendingOffline);

        // The server is back: the queue sends both sales, the first once.
        desk.odoo->start();
        desk.app->controller()._setOnline(true);
        ASSERT_TRUE(SaleDesk::waitFor([&] { return desk.app->controller().state().pendingCount() == 0; }, 30000));
        ASSERT_EQ(serverOrders(desk).size(), 2u) << "one order per sale";
        int carrying = 0;
        for (const auto& order : serverOrders(desk)) {
            const FakeJson full = desk.odoo->executeKw("get_order", FakeJson::array({1, order.at("id")}))["result"];
            carrying += full.dump().find(reference.toStdString()) != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(carrying, 1) << "the approved card ends in exactly one order";
        EXPECT_TRUE(desk.pos().state().cart().isEmpty()) << "nothing came back";
    }
}

}  // namespace
}  // namespace corvel::test

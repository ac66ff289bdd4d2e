// A card payment the terminal holds or approved keeps its sale: every operation that changes the cart, whichever
// key, menu or flow starts it, keeps the payment (saved with the cart and brought back by the next start), or is
// refused with the reason. Once the terminal said the payment ended without money, the sale is the cashier's again.

#include <gtest/gtest.h>

#include <functional>

#include "core/app_exception.h"
#include "l10n/s.h"
#include "support/app/controller_checks.h"
#include "support/app/sale_till.h"
#include "support/run_task.h"

namespace corvel::test {
namespace {

SaleTillOptions shop() {
    SaleTillOptions options;
    options.changeBoot = [](Json& boot) {
        boot["payment_methods"] = Json::parse(R"([
            {"id": 1, "name": "Espèces", "type": "cash", "is_cash_count": true},
            {"id": 3, "name": "Carte", "type": "bank", "is_cash_count": false, "terminal": "corvel"}])");
        boot["config"]["cash_rounding"] = false;
    };
    return options;
}

// Online with two points of sale cached; the saved connection chooses point of sale 1.
void goOnline(SaleTill& till) {
    till.app.folder.cachePointOfSale(SaleShop::bootstrap(2, "Caisse 2"), till.app.clock.nowUtc().addSecs(-60),
                                     SaleShop::products(), SaleShop::partners());
    till.app.module->clear("connect");
    till.app.module->answer("list_configs", Json::array({configJson(1, "Caisse 1"), configJson(2, "Caisse 2")}));
    till.app.module->answer("get_session_state",
                            Json{{"session", {{"id", 7}, {"name", "POS/00007"}, {"state", "opened"}}}});
    till.app.module->answer("session_login", 2);
    till.app.module->answer("submit_order", Json{{"id", 41}, {"name", "Shop/0041"}});
    till.app.module->answer("get_loyalty_balance", Json::array());
}

PaymentMethodInfo method(SaleTill& till, int64_t id) {
    for (const PaymentMethodInfo& m : till.app.controller().state().boot()->paymentMethods()) {
        if (m.id() == id) {
            return m;
        }
    }
    throw std::logic_error("no such method");
}

// What the terminal last said of the payment.
struct KeptState {
    const char* name;
    bool approved;
    bool sent;
    PaymentLine::TerminalEnd end;
    bool online;
    bool answerAwaited;  // the terminal's dialog still waits for it
    bool held() const { return approved || sent; }
};

const KeptState kStates[] = {
    {"pending", false, true, PaymentLine::TerminalEnd::none, true, true},
    {"unknown", false, true, PaymentLine::TerminalEnd::none, true, false},
    {"approved", true, false, PaymentLine::TerminalEnd::none, true, false},
    {"refused", false, false, PaymentLine::TerminalEnd::refused, true, false},
    {"cancelled", false, false, PaymentLine::TerminalEnd::cancelled, true, false},
    {"offline", false, true, PaymentLine::TerminalEnd::none, false, false},
};

// A sale of one "Thé" (3,60 with its VAT) paid whole by card at the terminal, a held sale of "Savon" beside it.
class KeptSale {
public:
    explicit KeptSale(const KeptState& state) : till(shop()), m_state(state) {
        if (state.online) {
            goOnline(till);
        }
        till.start();
        PosController& pos = till.pos();
        pos.addProduct(till.productById(5));
        pos.holdCurrent();
        pos.addProduct(till.productById(2));
        line = till.lineAt(0);
        total = till.state().totals().total;
        card.emplace(method(till, 3), total);
        card->terminalRef = QStringLiteral("00001-002-0001");
        card->terminalSent = true;
        if (state.answerAwaited) {
            m_inFlight = pos.holdTerminalPayment();
        }
        pos.keepTerminalPayment(*card);
        card->approved = state.approved;
        card->terminalSent = state.sent;
        card->terminalEnd = state.end;
        pos.keepTerminalPayment(*card);
        till.settle();
    }

    // The sale as it was set up: its one line untouched and the card payment with it.
    void expectUntouched() {
        ASSERT_EQ(till.cart().lines.size(), 1u);
        EXPECT_EQ(till.cart().lines[0].product.id(), 2);
        EXPECT_EQ(till.cart().lines[0].qty, 1);
        EXPECT_EQ(till.state().totals().total, total);
    }

    void expectPaymentKept() {
        ASSERT_EQ(till.cart().terminalPayments.size(), 1u);
        EXPECT_EQ(till.cart().terminalPayments[0].uuid, card->uuid);
        EXPECT_EQ(till.cart().terminalPayments[0].terminalRef, card->terminalRef);
        EXPECT_EQ(till.cart().terminalPayments[0].approved, m_state.approved);
        EXPECT_FALSE(till.cart().isEmpty()) << "a cart holding a card payment is never empty";
    }

    // The saved cart holds the payment, and a new start of the program brings it back with its sale.
    void expectSavedAndRestored() {
        expectSaved();
        m_inFlight.reset();
        till.restart();
        till.start();
        expectPaymentKept();
        EXPECT_FALSE(till.cart().lines.empty());
    }

    void expectSaved() {
        till.pos().cartSaveTick();
        till.settle();
        const std::optional<QString> saved = till.stored(QStringLiteral("cart.current.1"));
        EXPECT_TRUE(saved && saved->contains(*card->terminalRef)) << "the saved cart forgot the payment";
    }

    bool refusedWithTheReason() { return till.messageKey() == QStringLiteral("pos.msg_card_payment_kept"); }

    // Set aside while the terminal has not told its outcome: the sale on screen is another one, and the held sale keeps
    // the payment and its reference, also after a new start; recalled, it brings them back.
    void expectSetAside() {
        EXPECT_FALSE(refusedWithTheReason());
        EXPECT_TRUE(till.cart().terminalPayments.empty()) << "the payment stayed on screen";
        const auto setAside = [this]() -> std::optional<HeldOrder> {
            for (const HeldOrder& h : till.state().held()) {
                if (!PosController::heldCardPayments(h).empty()) {
                    return h;
                }
            }
            return std::nullopt;
        };
        ASSERT_TRUE(setAside());
        EXPECT_EQ(PosController::heldCardPayments(*setAside())[0].terminalRef, card->terminalRef);
        till.pos().cartSaveTick();
        till.settle();
        EXPECT_FALSE(till.stored(QStringLiteral("cart.current.1")).value_or(QString()).contains(*card->terminalRef));
        EXPECT_TRUE(till.stored(QStringLiteral("held.1")).value_or(QString()).contains(*card->terminalRef));
        m_inFlight.reset();
        till.restart();
        till.start();
        ASSERT_TRUE(setAside());
        // Deleted, it would lose the payment: refused with the reason.
        till.pos().deleteHeld(setAside()->id());
        EXPECT_EQ(till.messageKey(), QStringLiteral("pos.msg_held_card_kept"));
        ASSERT_TRUE(setAside());
        if (!till.cart().isEmpty()) {
            till.pos().clearCart();
        }
        till.pos().recall(setAside()->id());
        expectPaymentKept();
        ASSERT_FALSE(till.cart().lines.empty());
        EXPECT_EQ(till.cart().lines[0].product.id(), 2);
    }

    SaleTill till;
    QString line;
    double total = 0;
    std::optional<PaymentLine> card;

private:
    const KeptState& m_state;
    std::shared_ptr<const void> m_inFlight;
};

enum class WhenHeld { refused, kept };

struct Operation {
    const char* name;
    WhenHeld whenHeld;
    bool needsServer;
    std::function<void(KeptSale&)> act;
    // What the operation did when nothing held it back (the payment ended without money).
    std::function<bool(KeptSale&)> done;
    // A logout forgets the saved password: the next start stops at the connection, before any sale.
    bool startsAfter = true;
    // What an operation that goes on beside the held payment did.
    std::function<void(KeptSale&)> besideThePayment = {};
    // The sale is set aside with its payment of unknown outcome (the server down, or the terminal silent while it
    // answers), and another is served; not while the terminal is being asked.
    bool setAside = false;
};

QCoro::Task<void> relogin(AppController& app) {
    co_await app.logout();
    co_await app.login(TestApp::url, TestApp::db, TestApp::user, TestApp::secret, QStringLiteral("password"), false);
    co_await app.selectConfig(1);
}

std::vector<Operation> operations() {
    const auto noLine = [](KeptSale& s) { return s.till.cart().lines.empty(); };
    return {
        {"Delete, the line's remove button", WhenHeld::refused, false,
         [](KeptSale& s) { s.till.pos().removeLine(s.line); }, noLine},
        {"*0, a typed zero quantity", WhenHeld::refused, false, [](KeptSale& s) { s.till.pos().setQty(s.line, 0); },
         noLine},
        {"minus on quantity 1", WhenHeld::refused, false, [](KeptSale& s) { s.till.pos().increment(s.line, -1); },
         noLine},
        {"the line made a return", WhenHeld::refused, false, [](KeptSale& s) { s.till.pos().toggleReturn(s.line); },
         [](KeptSale& s) { return s.till.cart().lines[0].qty < 0; }},
        {"a customer whose pricelist and position lower the total", WhenHeld::refused, false,
         [](KeptSale& s) { s.till.pos().setPartner(s.till.partner(7)); },
         [](KeptSale& s) { return s.till.cart().partner.has_value(); }},
        {"a product added", WhenHeld::kept, false, [](KeptSale& s) { s.till.pos().addProduct(s.till.productById(1)); },
         [](KeptSale& s) { return s.till.cart().lines.size() == 2; }},
        {"Ctrl+Delete, the menu's clear", WhenHeld::refused, false, [](KeptSale& s) { s.till.pos().clearCartByUser(); },
         noLine},
        {"a new sale", WhenHeld::refused, false, [](KeptSale& s) { s.till.pos().clearCart(); }, noLine},
        {"F4, hold",
         WhenHeld::refused,
         false,
         [](KeptSale& s) { s.till.pos().holdCurrent(); },
         [](KeptSale& s) { return s.till.state().held().size() == 2; },
         true,
         {},
         true},
        {"F5, recall",
         WhenHeld::refused,
         false,
         [](KeptSale& s) { s.till.pos().recall(s.till.state().held()[0].id()); },
         [](KeptSale& s) { return s.till.cart().lines[0].product.id() == 5; },
         true,
         {},
         true},
        {"a held sale deleted", WhenHeld::kept, false,
         [](KeptSale& s) { s.till.pos().deleteHeld(s.till.state().held()[0].id()); },
         [](KeptSale& s) { return s.till.state().held().empty(); }},
        {"the labels' removal of lines", WhenHeld::refused, false,
         [](KeptSale& s) { s.till.pos().removeLabelLines({s.line}); }, noLine},
        {"F9, one-key cash", WhenHeld::refused, false,
         [](KeptSale& s) { runTask(s.till.pos().quickPay(method(s.till, 1), std::nullopt)); },
         [](KeptSale& s) { return s.till.state().lastSale() != nullptr; }},
        {"a checkout without the card payment", WhenHeld::refused, false,
         [](KeptSale& s) {
             try {
                 runTask(s.till.pos().checkout({PaymentLine(method(s.till, 1), s.total)}, 0));
             } catch (const AppException& e) {
                 EXPECT_EQ(e.code(), QStringLiteral("CARD_PAYMENT_KEPT"));
             }
         },
         [](KeptSale& s) { return s.till.state().lastSale() != nullptr; }},
        {"a correction reopened in the cart", WhenHeld::kept, false,
         [](KeptSale& s) {
             s.till.pos().reopenRefusedSale(
                 Json{{"lines", Json::array({Json{{"product_id", 1}, {"qty", 1}}})}, {"expected_total", 3}},
                 QStringLiteral("Shop/0042"));
         },
         [](KeptSale& s) { return s.till.cart().lines.size() == 1 && s.till.cart().lines[0].product.id() == 1; }, true,
         [](KeptSale& s) {
             // Held, and saved: a reopened sale that lived only in memory would be lost with the program.
             EXPECT_EQ(s.till.messageKey(), QStringLiteral("pos.msg_reopened_held"));
             ASSERT_EQ(s.till.state().held().size(), 2u);
             s.till.settle();
             EXPECT_TRUE(
                 s.till.stored(QStringLiteral("held.1")).value_or(QString()).contains(QStringLiteral("Shop/0042")));
         }},
        {"another point of sale and back", WhenHeld::kept, true,
         [](KeptSale& s) {
             runTask(s.till.app.controller().selectConfig(2));
             s.till.settle();
             EXPECT_TRUE(s.till.cart().terminalPayments.empty()) << "the payment is not carried to another till";
             runTask(s.till.app.controller().selectConfig(1));
             s.till.settle();
         },
         [](KeptSale& s) { return !s.till.cart().lines.empty(); }},
        {"a logout and the next login", WhenHeld::kept, true,
         [](KeptSale& s) {
             runTask(relogin(s.till.app.controller()));
             s.till.settle();
         },
         [](KeptSale& s) { return !s.till.cart().lines.empty(); }, false},
        {"a restart", WhenHeld::kept, false,
         [](KeptSale& s) {
             s.till.restart();
             s.till.start();
         },
         [](KeptSale& s) { return !s.till.cart().lines.empty(); }},
    };
}

TEST(PosKeptCard, EveryOperationThatChangesTheCartKeepsTheCardPaymentOrIsRefused) {
    for (const KeptState& state : kStates) {
        for (const Operation& op : operations()) {
            if (op.needsServer && !state.online) {
                continue;
            }
            SCOPED_TRACE(std::string(state.name) + " × " + op.name);
            KeptSale sale(state);
            ASSERT_EQ(sale.till.cart().terminalPayments.size(), state.held() ? 1u : 0u);
            op.act(sale);
            sale.till.settle();
            if (!state.held()) {
                // Let go once the terminal said it ended without money: the sale is the cashier's again.
                EXPECT_NE(sale.till.messageKey(), QStringLiteral("pos.msg_card_payment_kept"));
                EXPECT_TRUE(op.done(sale));
                EXPECT_TRUE(sale.till.cart().terminalPayments.empty());
                continue;
            }
            if (op.setAside && state.sent && !state.answerAwaited) {
                sale.expectSetAside();
                continue;
            }
            sale.expectPaymentKept();
            if (op.whenHeld == WhenHeld::refused) {
                EXPECT_TRUE(sale.refusedWithTheReason());
                sale.expectUntouched();
                EXPECT_EQ(sale.till.state().lastSale(), nullptr);
                EXPECT_EQ(sale.till.state().held().size(), 1u) << "nothing parked";
            } else {
                EXPECT_FALSE(sale.refusedWithTheReason());
                EXPECT_TRUE(op.done(sale) || op.besideThePayment);
                if (op.besideThePayment) {
                    op.besideThePayment(sale);
                }
            }
            if (op.startsAfter) {
                sale.expectSavedAndRestored();
            } else {
                sale.expectSaved();
            }
        }
    }
}

// The one way a held payment leaves the cart is the sale that records it: approved, it is among the sale's payments
// and the cart ends with the sale; one the terminal has not approved cannot be recorded.
TEST(PosKeptCard, OnlyTheSaleThatRecordsTheApprovedPaymentEndsIt) {
    for (const KeptState& state : kStates) {
        if (!state.held()) {
            continue;
        }
        SCOPED_TRACE(state.name);
        KeptSale sale(state);
        try {
            const SaleOutcome outcome = runTask(sale.till.pos().checkout({*sale.card}, 0));
            EXPECT_TRUE(state.approved) << "recorded with a card payment the terminal did not approve";
            EXPECT_TRUE(outcome.state == SaleState::confirmed || outcome.state == SaleState::pendingOffline);
            EXPECT_TRUE(sale.till.cart().isEmpty());
            sale.till.pos().cartSaveTick();
            sale.till.settle();
            EXPECT_FALSE(sale.till.stored(QStringLiteral("cart.current.1"))
                             .value_or(QString())
                             .contains(*sale.card->terminalRef));
        } catch (const AppException& e) {
            EXPECT_FALSE(state.approved) << e.code().toStdString();
            EXPECT_EQ(e.code(), QStringLiteral("CARD_PAYMENT_KEPT"));
            sale.expectUntouched();
            sale.expectPaymentKept();
        }
    }
}

// A saved cart whose lines all left the catalogue still holds its card payment: the payment comes back alone, and
// the cart is not taken for an empty one.
TEST(PosKeptCard, APaymentWithoutLinesIsStillRestored) {
    KeptSale sale(kStates[2]);
    const QString saved = sale.till.stored(QStringLiteral("cart.current.1")).value_or(QString());
    Json cart = Json::parse(saved.toStdString());
    cart["lines"][0]["product_id"] = 404;
    sale.till.app.folder.setValue(QStringLiteral("cart.current.1"), QString::fromStdString(cart.dump()));
    sale.till.restart();
    sale.till.start();
    EXPECT_TRUE(sale.till.cart().lines.empty());
    ASSERT_EQ(sale.till.cart().terminalPayments.size(), 1u);
    EXPECT_FALSE(sale.till.cart().isEmpty());
    EXPECT_FALSE(sale.till.pos().holdCurrent());
    EXPECT_TRUE(sale.refusedWithTheReason());
    sale.till.pos().cartSaveTick();
    sale.till.settle();
    EXPECT_TRUE(
        sale.till.stored(QStringLiteral("cart.current.1")).value_or(QString()).contains(*sale.card->terminalRef));
}

// A copy of a card sale's cart that names no sale (an older program kept one after its sale, with the approved
// card) is known by the receipt number reserved for the card: the journal holds a sale under it, so the copy is
// neither sold again nor brought back by a start, and the card stays that one sale's.
TEST(PosKeptCard, ACopyOfASoldCartIsKnownByItsReceiptNumber) {
    SaleTill till(shop());
    goOnline(till);
    till.start();
    PosController& pos = till.pos();
    pos.addProduct(till.productById(2));
    PaymentLine card(method(till, 3), till.state().totals().total);
    card.terminalRef = runTask(pos.terminalReference());
    card.approved = true;
    card.transactionId = QStringLiteral("T-1");
    pos.keepTerminalPayment(card);
    till.settle();
    const Cart copy = till.cart();
    const std::optional<QString> savedCopy = till.stored(QStringLiteral("cart.current.1"));
    ASSERT_TRUE(savedCopy && savedCopy->contains(*card.terminalRef));
    ASSERT_FALSE(savedCopy->contains(QStringLiteral("sale_uuid")));

    const SaleOutcome sold = runTask(pos.checkout({card}, 0));
    ASSERT_EQ(sold.state, SaleState::confirmed);
    ASSERT_EQ(till.app.module->count("submit_order"), 1);
    ASSERT_TRUE(till.cart().isEmpty());

    // The copy on screen again: validated, it is the sale the journal holds, not a second one.
    pos._cart() = copy;
    pos._recompute();
    ASSERT_TRUE(till.cart().holdsCardPayment());
    const SaleOutcome again = runTask(pos.checkout({card}, 0));
    EXPECT_EQ(again.state, SaleState::confirmed);
    EXPECT_EQ(again.order.uuid, sold.order.uuid);
    EXPECT_EQ(till.app.module->count("submit_order"), 1) << "sold twice";
    EXPECT_TRUE(till.cart().isEmpty());
    EXPECT_TRUE(till.cart().terminalPayments.empty());

    // The copy saved: the next start does not bring it back, and tells the sale instead.
    till.settle();
    till.restart();
    till.app.folder.setValue(QStringLiteral("cart.current.1"), *savedCopy);
    till.start();
    EXPECT_TRUE(till.cart().isEmpty()) << "the sold cart came back with its approved card";
    bool told = false;
    for (const auto& message : till.pos().takeUntoldMessages()) {
        told = told || message->key == QStringLiteral("pos.msg_sale_already_recorded");
    }
    EXPECT_TRUE(told);
    ASSERT_NE(till.state().lastSale(), nullptr);
    EXPECT_EQ(till.state().lastSale()->uuid, sold.order.uuid);
    till.pos().cartSaveTick();
    till.settle();
    EXPECT_FALSE(till.stored(QStringLiteral("cart.current.1")).value_or(QString()).contains(*card.terminalRef));
}

// The server goes down while the terminal holds a card payment of unknown outcome: the sale is set aside with it,
// the next customer is sold, and a new start keeps it held. Once the server answers, the terminal is asked: approved,
// the sale comes back on screen (the cart being empty) and is sold once with that payment; ended without money or
// never received by the terminal, it is an ordinary held sale. The session does not close over a payment still
// unknown.
TEST(PosKeptCard, ASaleSetAsideWhileTheServerIsDownIsSettledOnceItAnswers) {
    // The terminal's answer once the server is back: approved meanwhile, cancelled there, or it never received the
    // start (a payment it does not know can never be approved).
    const Json answers[] = {
        Json{{"done", true}, {"approved", true}, {"transaction_id", "T-7"}, {"card_type", "VISA"}},
        Json{{"done", true}, {"cancelled", true}},
        Json{{"done", false}, {"approved", false}, {"cancelled", false}, {"status", "unknown"}},
    };
    for (const Json& told : answers) {
        const bool approvedMeanwhile = told.value("approved", false);
        SCOPED_TRACE(told.dump());
        SaleTill till(shop());
        goOnline(till);
        till.start();
        PosController& pos = till.pos();
        pos.addProduct(till.productById(2));
        const double total = till.state().totals().total;
        PaymentLine card(method(till, 3), total);
        card.terminalRef = runTask(pos.terminalReference());
        card.terminalSent = true;
        pos.keepTerminalPayment(card);
        {
            const std::shared_ptr<const void> asking = pos.holdTerminalPayment();
            EXPECT_FALSE(pos.holdCurrent()) << "the terminal is being asked: its answer is waited for";
            EXPECT_EQ(till.messageKey(), QStringLiteral("pos.msg_card_payment_kept"));
        }

        // The server is gone.
        till.app.controller()._setOnline(false);
        ASSERT_TRUE(pos.holdCurrent());
        EXPECT_EQ(till.messageKey(), QStringLiteral("pos.msg_held_card_aside"));
        EXPECT_TRUE(till.cart().isEmpty());
        try {
            runTask(pos.settleKeptCardPayments());
            ADD_FAILURE() << "a session would close over the payment";
        } catch (const AppException& e) {
            // The refusal names the held sale, not the one on screen.
            EXPECT_EQ(e.code(), QStringLiteral("HELD_CARD_PAYMENT_UNSETTLED"));
            for (const char* language : {"fr", "ar"}) {
                const QString told = S(QString::fromLatin1(language)).error(e);
                EXPECT_TRUE(told.contains(till.state().held()[0].label())) << told.toStdString();
                EXPECT_FALSE(told.contains(S(QString::fromLatin1(language)).t(QStringLiteral("err.CARD_PAYMENT_UNSETTLED"))));
            }
        }
        // The next customer.
        pos.addProduct(till.productById(5));
        const std::optional<SaleOutcome> next = runTask(pos.quickPay(method(till, 1), std::nullopt));
        ASSERT_TRUE(next);
        EXPECT_EQ(next->state, SaleState::pendingOffline);
        EXPECT_TRUE(till.cart().isEmpty());

        // A new start while the server is still down keeps the sale held with its payment.
        till.settle();
        till.restart();
        till.start();
        ASSERT_EQ(till.state().held().size(), 1u);
        ASSERT_EQ(PosController::heldCardPayments(till.state().held()[0]).size(), 1u);
        EXPECT_TRUE(till.cart().isEmpty());

        // The server is back; the terminal says what became of the payment.
        till.restart();
        goOnline(till);
        till.app.module->answer("terminal_payment_status", told);
        till.start();
        ASSERT_TRUE(till.app.controller().state().online());
        EXPECT_GE(till.app.module->count("terminal_payment_status"), 1);
        if (!approvedMeanwhile) {
            ASSERT_EQ(till.state().held().size(), 1u);
            EXPECT_TRUE(PosController::heldCardPayments(till.state().held()[0]).empty());
            EXPECT_TRUE(till.cart().isEmpty());
            till.pos().deleteHeld(till.state().held()[0].id());
            EXPECT_TRUE(till.state().held().empty()) << "an ordinary held sale again";
            continue;
        }
        // Back on screen, approved, and sold once with it.
        EXPECT_TRUE(till.state().held().empty());
        ASSERT_EQ(till.cart().terminalPayments.size(), 1u);
        const PaymentLine approved = till.cart().terminalPayments[0];
        EXPECT_TRUE(approved.approved);
        EXPECT_EQ(approved.terminalRef, card.terminalRef);
        EXPECT_EQ(approved.transactionId, QStringLiteral("T-7"));
        EXPECT_EQ(till.messageKey(), QStringLiteral("pos.msg_recalled_card_approved"));
        const int before = till.app.module->count("submit_order");
        const SaleOutcome sold = runTask(till.pos().checkout({approved}, 0));
        EXPECT_TRUE(sold.state == SaleState::confirmed || sold.state == SaleState::unconfirmed);
        EXPECT_EQ(till.app.module->count("submit_order"), before + 1);
        EXPECT_EQ(sold.order.reference, QStringLiteral("Order ") + *card.terminalRef);
        EXPECT_NE(sold.order.payload.dump().find("T-7"), std::string::npos);
    }
}

}  // namespace
}  // namespace corvel::test

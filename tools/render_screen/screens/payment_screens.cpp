// The payment screen, the card-terminal dialog, the receipt screen and the print queue over a small fixture shop.
// Built on the application test kit (a till that sells offline on a temporary folder), so they are drawn only in
// builds with the tests.

#ifdef CORVEL_RENDER_WITH_TEST_KIT

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "core/fmt.h"
#include "core/logger.h"
#include "core/spawn.h"
#include "data/orders/sale_outcome.h"
#include "l10n/tr_context.h"
#include "printing/printer_service.h"
#include "screen_registry.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/pos_controller.h"
#include "support/app/sale_till.h"
#include "support/run_task.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/navigator.h"
#include "ui/controls/print_queue_chip.h"
#include "ui/controls/route.h"
#include "ui/screens/payment/payment_screen.h"
#include "ui/screens/payment/receipt_printer.h"
#include "ui/screens/payment/receipt_screen.h"
#include "ui/screens/payment/terminal_dialog.h"

namespace corvel {
namespace {

// Draws the payment, card-terminal, receipt and print-queue screens over a till from the test kit.
// Payment scenes go through showPayment(), which fills the cart and shows the screen, then type
// into it from a timer; receipt scenes go through showReceipt() with a made-up sale outcome;
// terminal scenes run a real TerminalFlow against a scripted port. The tills are made on first use
// and shared by every scene drawn in the same run, so cart, settings and printer backend carry
// over from one to the next. A scene must therefore set whatever it depends on.
QCoro::Task<void> printAndForgetOutcome(QCoro::Task<PrintOutcome> print) {
    try {
        // The outcome is dropped and an exception stops here, so a refused print does not surface
        // as a failure of the spawned task.
        co_await std::move(print);
    } catch (...) {
    }
}

test::SaleTillOptions shop() {
    test::SaleTillOptions options;
    options.changeBoot = [](Json& boot) {
        // The order counts: scenes pick methods by position, 0 for cash, 1 for the card and 2 for
        // the transfer. Insert a new method at the end, or the scenes will show the wrong ones.
        boot["payment_methods"] = Json::parse(R"([
          {"id": 1, "name": "Espèces", "type": "cash", "is_cash_count": true, "supported": true, "terminal": false},
          {"id": 2, "name": "Carte bancaire", "type": "bank", "is_cash_count": false, "supported": true,
           "terminal": "payzone"},
          {"id": 3, "name": "Virement bancaire", "type": "bank", "is_cash_count": false, "supported": true,
           "terminal": false},
          {"id": 4, "name": "Compte client", "type": "pay_later", "is_cash_count": false, "supported": true,
           "terminal": false}])");
        boot["config"]["can_invoice"] = true;
    };
    return options;
}

// The same shop with cash rounded to the half dirham, as many shops have it: the screen adds the rounding's note.
test::SaleTillOptions roundingShop() {
    test::SaleTillOptions options = shop();
    // Copied out before changeBoot is replaced below; the new function calls this one first and
    // then adds the rounding, so both shops keep the same methods.
    const auto methods = options.changeBoot;
    options.changeBoot = [methods](Json& boot) {
        methods(boot);
        boot["config"]["cash_rounding"] = true;
        boot["config"]["only_round_cash_method"] = true;
        // The rule itself, beside the two switches in the config. To the nearest 0.5, a due of
        // 20.40 becomes 20.50, and 20.20 becomes 20.00.
        boot["cash_rounding"] =
            Json{{"rounding", 0.5}, {"rounding_method", "HALF-UP"}, {"strategy", "add_invoice_line"}};
    };
    return options;
}

// Makes the till on the first call and hands out the same one afterwards. It is deleted by a Qt
// post routine, when the application object goes, and not among the program's static objects,
// whose destruction comes later.
test::SaleTill& till() {
    static test::SaleTill* shared = [] {
        auto* made = new test::SaleTill(shop());
        made->start();
        qAddPostRoutine([] { delete shared; });
        return made;
    }();
    return *shared;
}

// A till of its own, because the rounding is part of the boot data given when a till is made; the
// scenes on till() stay without it.
test::SaleTill& roundingTill() {
    static test::SaleTill* shared = [] {
        auto* made = new test::SaleTill(roundingShop());
        made->start();
        qAddPostRoutine([] { delete shared; });
        return made;
    }();
    return *shared;
}

// Empties the cart before filling it, as an earlier scene may have left its lines on the shared
// till.
void fillCart(test::SaleTill& on = till(), bool customer = true) {
    PosController& pos = on.pos();
    pos.clearCart();
    pos.addProduct(on.productById(1), 2);
    pos.addProduct(on.productById(2), 3);
    pos.addProduct(on.productById(5), 4);
    // Set on every call, to nobody when no customer is wanted, so that the customer of an earlier
    // scene does not stay on the sale.
    pos.setPartner(customer ? std::optional<Partner>(on.partner(7)) : std::nullopt);
}

// proforma: with every control the screen can show (the pro-forma button takes a row of the keys' column), or as
// a shop that does not print pro-formas (the default) has it, with the room for the column's captions.
PaymentScreen* showPayment(RenderContext& ctx, test::SaleTill& on = till(), bool customer = true,
                           bool proforma = true) {
    // Cart and settings are both ready before the screen is built from the till's context. The
    // screen is returned so that the scene can type into it.
    fillCart(on, customer);
    // The setting outlives the scene on the shared till, so it is compared and put right each
    // time, and written only when it differs.
    if (on.app.settings().state().proforma() != proforma) {
        test::runTask(on.app.settings().update(on.app.settings().state().copyWith({.proforma = proforma})));
    }
    auto* screen = new PaymentScreen(on.app.context());
    ctx.nav->show(new Route(Route::Kind::Page, screen));
    return screen;
}

CORVEL_RENDER_SCREEN("payment.cash", "Payment screen: cash typed with change, offline", [](RenderContext& ctx) {
    PaymentScreen* screen = showPayment(ctx);
    // Waits for the event loop's next turn, after the route has been shown. Naming the screen as
    // the timer's context drops the call if the screen is destroyed first.
    QTimer::singleShot(0, screen, [screen] {
        screen->entry().setInput(QStringLiteral("50"));
        // The entry was changed directly, behind the screen's back, so the screen has to be told
        // to draw it again. Scenes that go through handleKey() do without this.
        screen->refresh();
    });
});

CORVEL_RENDER_SCREEN("payment.split", "Payment screen: an approved card and cash still to pay", [](RenderContext& ctx) {
    PaymentScreen* screen = showPayment(ctx);
    QTimer::singleShot(0, screen, [screen] {
        PaymentEntry& entry = screen->entry();
        entry.addMethod(entry.offered()[1]);
        entry.setInput(QStringLiteral("10"));
        // A copy of the line: the changes count only once update() hands them back. It is taken
        // before the next addMethod(), which moves the selection to another line.
        PaymentLine card = *entry.selectedLine();
        card.approved = true;
        card.cardType = QStringLiteral("VISA");
        card.terminalRef = QStringLiteral("00001-002-0004");
        entry.update(card);
        // No amount is typed for the cash, which leaves it as the part still to pay.
        entry.addMethod(entry.offered()[0]);
        screen->refresh();
    });
});

CORVEL_RENDER_SCREEN("payment.split3", "Payment screen: an approved card, a transfer and cash with change",
                     [](RenderContext& ctx) {
                         PaymentScreen* screen = showPayment(ctx);
                         QTimer::singleShot(0, screen, [screen] {
                             PaymentEntry& entry = screen->entry();
                             // Each amount goes to the method added just before it, so the pairs
                             // must stay together. Card and transfer cover 5 + 4 = 9, and the 20
                             // in cash gives change as long as the cart's total is under 29.
                             entry.addMethod(entry.offered()[1]);
                             entry.setInput(QStringLiteral("5"));
                             PaymentLine card = *entry.selectedLine();
                             card.approved = true;
                             card.cardType = QStringLiteral("VISA");
                             card.terminalRef = QStringLiteral("00001-002-0004");
                             entry.update(card);
                             entry.addMethod(entry.offered()[2]);
                             entry.setInput(QStringLiteral("4"));
                             entry.addMethod(entry.offered()[0]);
                             entry.setInput(QStringLiteral("20"));
                             screen->refresh();
                         });
                     });

// 300 in cash, then a card and a transfer added over it, as a cashier tries each method: three lines to check, two of
// them at nothing, and the screen's reason why Validate waits.
CORVEL_RENDER_SCREEN("payment.split_tried", "Payment screen: 300 in cash, a card and a transfer added at nothing",
                     [](RenderContext& ctx) {
                         PaymentScreen* screen = showPayment(ctx, till(), true, false);
                         QTimer::singleShot(0, screen, [screen] {
                             PaymentEntry& entry = screen->entry();
                             entry.setInput(QStringLiteral("300"));
                             // No setInput() follows either method: an amount typed here would
                             // land on the new line and spoil the case.
                             entry.addMethod(entry.offered()[1]);
                             entry.addMethod(entry.offered()[2]);
                             screen->refresh();
                         });
                     });

// Cash and a bank transfer, the transfer's amount being typed, before a customer is chosen: the keys' column
// names the method and says that an invoice needs a customer.
CORVEL_RENDER_SCREEN("payment.transfer", "Payment screen: cash and a bank transfer being typed, no customer yet",
                     [](RenderContext& ctx) {
                         PaymentScreen* screen = showPayment(ctx, till(), false, false);
                         QTimer::singleShot(0, screen, [screen] {
                             screen->entry().setInput(QStringLiteral("5"));
                             // As the cashier adds it, with the keys of the transfer's line.
                             QKeyEvent transfer(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
                             // F3 stands for the third method, the transfer. Going through the
                             // screen's own key handling leaves the new line in the state a
                             // cashier would see, with its amount being typed.
                             screen->handleKey(transfer);
                         });
                     });

// Cash rounded to the half dirham (the note under the due) and a card for the rest.
CORVEL_RENDER_SCREEN("payment.rounding_card", "Payment screen: cash rounding, cash and a card for the rest",
                     [](RenderContext& ctx) {
                         PaymentScreen* screen = showPayment(ctx, roundingTill(), true, false);
                         QTimer::singleShot(0, screen, [screen] {
                             screen->entry().setInput(QStringLiteral("10"));
                             QKeyEvent card(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
                             // F2 is the second method, the card. No amount is typed after it, so
                             // the line keeps what the screen gives it for the rest.
                             screen->handleKey(card);
                         });
                     });

// The message of a card not validated yet, over the payment screen that raised it.
CORVEL_RENDER_SCREEN("payment.toast", "Payment screen with the message of a card still to validate",
                     [](RenderContext& ctx) {
                         PaymentScreen* screen = showPayment(ctx);
                         QTimer::singleShot(0, screen, [screen] {
                             PaymentEntry& entry = screen->entry();
                             entry.addMethod(entry.offered()[1]);
                             screen->refresh();
                             // The message is raised by hand; the scene does not run the
                             // validation that would lead to it. The card line above is there to
                             // make the picture agree with it.
                             showToast(screen, TrContext::tr(screen, QStringLiteral("terminal.must_validate")), false,
                                       true);
                         });
                     });

// A card line as the terminal left it, with cash for the rest: sent and never answered (after a crash), refused or
// cancelled (tried again on validation).
void showCardLine(RenderContext& ctx, bool sent, PaymentLine::TerminalEnd end) {
    // The three cases differ only in sent and end; the reference is set in all of them, as for a
    // payment that has already been given one. The approval is left untouched.
    PaymentScreen* screen = showPayment(ctx);
    QTimer::singleShot(0, screen, [screen, sent, end] {
        PaymentEntry& entry = screen->entry();
        entry.addMethod(entry.offered()[1]);
        entry.setInput(QStringLiteral("10"));
        PaymentLine card = *entry.selectedLine();
        card.terminalRef = QStringLiteral("00001-002-0004");
        card.terminalSent = sent;
        card.terminalEnd = end;
        entry.update(card);
        // Added after the card has been written back, so the cash takes the rest and the card is
        // no longer the selected line.
        entry.addMethod(entry.offered()[0]);
        screen->refresh();
    });
}

// Sent with no end recorded is what makes the outcome unknown; the two scenes below have an end
// and are no longer marked as sent.
CORVEL_RENDER_SCREEN("payment.card_unknown", "Payment screen: a card line sent to the terminal, outcome unknown",
                     [](RenderContext& ctx) { showCardLine(ctx, true, PaymentLine::TerminalEnd::none); });
CORVEL_RENDER_SCREEN("payment.card_refused", "Payment screen: a card line refused at the terminal",
                     [](RenderContext& ctx) { showCardLine(ctx, false, PaymentLine::TerminalEnd::refused); });
CORVEL_RENDER_SCREEN("payment.card_cancelled", "Payment screen: a card line cancelled at the terminal",
                     [](RenderContext& ctx) { showCardLine(ctx, false, PaymentLine::TerminalEnd::cancelled); });

// A terminal that keeps the card pending.
TerminalPort pendingTerminal() {
    // The port answers by itself, with no device or network. The other terminal scenes start from
    // it and replace only the status answer.
    TerminalPort port;
    port.connected = true;
    port.reference = []() -> QCoro::Task<QString> { co_return QStringLiteral("00001-002-0004"); };
    port.start = [](double, QString) -> QCoro::Task<Json> { co_return Json::object(); };
    // The same answer to every poll, so the dialog stays in its waiting state while the picture is
    // taken.
    port.status = [](QString) -> QCoro::Task<Json> { co_return Json{{"done", false}}; };
    return port;
}

CORVEL_RENDER_SCREEN("payment.terminal", "Card-terminal dialog waiting for the card", [](RenderContext& ctx) {
    // Shown first, so that the payment screen is what lies behind the dialog.
    showPayment(ctx);
    DialogCard* card = makeTerminalCard(QStringLiteral("Carte bancaire"));
    // Static because the flow keeps running after this function has returned, when a local logger
    // would be gone.
    static NullLogger quiet;
    // The amount is typed here and not read from the cart; the dialog takes both its line and its
    // printed amount from it.
    PaymentLine line(till().app.controller().state().boot()->paymentMethods()[1], 20.40);
    auto* flow = new TerminalFlow(line, pendingTerminal(), S(ctx.language), till().app.clock, quiet, {}, card);
    const QString amount = Fmt::money(line.amount, till().app.controller().state().boot()->currency(), ctx.language);
    addTerminalDialog(card, *flow, amount);
    ctx.nav->show(new Route(Route::Kind::Dialog, card));
    // Started last, once the dialog has been filled and shown, so that the flow's progress has
    // somewhere to appear.
    flow->begin();
});

// A terminal on which the payment was cancelled: the dialog's result, with its OK under Enter.
TerminalPort cancelledTerminal() {
    TerminalPort port = pendingTerminal();
    port.status = [](QString) -> QCoro::Task<Json> {
        co_return Json{{"done", true}, {"cancelled", true}, {"status", "cancelled"}};
    };
    return port;
}

CORVEL_RENDER_SCREEN("payment.terminal_cancelled", "Card-terminal dialog: the payment cancelled",
                     [](RenderContext& ctx) {
                         showPayment(ctx);
                         DialogCard* card = makeTerminalCard(QStringLiteral("Carte bancaire"));
                         static NullLogger quiet;
                         PaymentLine line(till().app.controller().state().boot()->paymentMethods()[1], 20.40);
                         TerminalTimings timings;
                         // Polls after a millisecond, so that the cancelled answer is in and the
                         // result is showing by the time the picture is taken.
                         timings.pollMs = 1;
                         auto* flow = new TerminalFlow(line, cancelledTerminal(), S(ctx.language), till().app.clock,
                                                       quiet, timings, card);
                         const QString amount =
                             Fmt::money(line.amount, till().app.controller().state().boot()->currency(), ctx.language);
                         addTerminalDialog(card, *flow, amount);
                         ctx.nav->show(new Route(Route::Kind::Dialog, card));
                         flow->begin();
                     });

// A payment sent before whose start never reached the terminal: it knows no such payment, so nothing was taken.
CORVEL_RENDER_SCREEN(
    "payment.terminal_not_received", "Card-terminal dialog: the payment never reached the terminal",
    [](RenderContext& ctx) {
        showPayment(ctx);
        DialogCard* card = makeTerminalCard(QStringLiteral("Carte bancaire"));
        static NullLogger quiet;
        PaymentLine line(till().app.controller().state().boot()->paymentMethods()[1], 20.40);
        // Reference and sent mark are set before the flow receives the line, as they would be on a
        // payment taken up again after an earlier attempt.
        line.terminalRef = QStringLiteral("00001-002-0004");
        line.terminalSent = true;
        TerminalPort port = pendingTerminal();
        port.status = [](QString) -> QCoro::Task<Json> {
            // Not done, like the pending terminal's answer; the status "unknown" is what tells the
            // two apart.
            co_return Json{{"done", false}, {"approved", false}, {"cancelled", false}, {"status", "unknown"}};
        };
        auto* flow = new TerminalFlow(line, port, S(ctx.language), till().app.clock, quiet, {}, card);
        const QString amount =
            Fmt::money(line.amount, till().app.controller().state().boot()->currency(), ctx.language);
        addTerminalDialog(card, *flow, amount);
        ctx.nav->show(new Route(Route::Kind::Dialog, card));
        flow->begin();
    });

// Builds what the receipt screen needs without selling anything: the state is only recorded, and
// the receipt is made from the till's cart and a cash line.
SaleOutcome outcome(SaleState state) {
    SaleOutcome out;
    out.state = state;
    out.order.uuid = QStringLiteral("d2b5b8a4-6b8e-4c2f-9b1e-000000000004");
    out.order.reference = QStringLiteral("00001-002-0004");
    const PosBootstrap& boot = *till().app.controller().state().boot();
    // Must come before the receipt, which reads the customer and the totals from the till.
    fillCart();
    // 50 in cash, from which the change further down is worked out as 50 less the cart's total: a
    // total of 20.40 would give 29.60.
    const PaymentLine cash(boot.paymentMethods()[0], 50);
    out.receipt = ReceiptData::local(QStringLiteral("Yasmine"), boot.currency(), till().app.clock.nowUtc(),
                                     till().partner(7), {cash}, out.order.reference, 50 - till().state().totals().total,
                                     QStringLiteral("POS/00001"), till().state().totals(), out.order.uuid);
    // A sale the server confirmed carries the name the server gave it.
    out.receipt->orderName = QStringLiteral("Caisse principale/0004");
    return out;
}

void showReceipt(RenderContext& ctx, SaleState state, std::optional<AppException> error = std::nullopt) {
    // The error has to be put in before the outcome is moved into the screen, as nothing here can
    // reach it afterwards.
    SaleOutcome sale = outcome(state);
    sale.error = std::move(error);
    auto* screen = new ReceiptScreen(till().app.context(), std::move(sale), *till().app.controller().state().boot());
    auto* route = new Route(Route::Kind::Page, screen);
    // Tells the route which part of the screen to keep free, before it is shown and before a scene
    // raises its toast.
    route->setToastClearOf(screen->keptClear());
    ctx.nav->show(route);
}

CORVEL_RENDER_SCREEN("receipt.confirmed", "Receipt screen: a sale recorded, change and print choices",
                     [](RenderContext& ctx) { showReceipt(ctx, SaleState::confirmed); });

// The bar stands clear of the print choices and of New sale.
CORVEL_RENDER_SCREEN("receipt.print_failed", "Receipt screen with the toast of a printer that does not answer",
                     [](RenderContext& ctx) {
                         // The receipt comes first: its route carries the area that the toast has
                         // to keep clear of.
                         showReceipt(ctx, SaleState::confirmed);
                         showToast(ctx.nav, TrContext::tr(ctx.nav, QStringLiteral("print.queued")), false, true);
                     });

// A receipt that could not be laid out: which document, then why, on two lines.
CORVEL_RENDER_SCREEN("receipt.not_printed", "Receipt screen with the toast of a receipt that could not be printed",
                     [](RenderContext& ctx) {
                         showReceipt(ctx, SaleState::confirmed);
                         // The failure is made without throwing it, because failureText() takes an
                         // exception pointer, as a real print failure would leave behind.
                         const std::exception_ptr failure = std::make_exception_ptr(
                             AppException(QString::fromLatin1(ErrorCode::pdfFailed), QStringLiteral("fonts")));
                         showToast(ctx.nav,
                                   ReceiptPrinter::failureText(S::of(ctx.nav), QStringLiteral("thermal"), failure),
                                   true);
                     });

CORVEL_RENDER_SCREEN("receipt.unconfirmed", "Receipt screen: a sale Odoo did not confirm",
                     [](RenderContext& ctx) { showReceipt(ctx, SaleState::unconfirmed); });

CORVEL_RENDER_SCREEN("receipt.bad_answer", "Receipt screen: a sale whose answer from Odoo could not be read",
                     [](RenderContext& ctx) {
                         // The same state as the plain unconfirmed scene; only the error carried
                         // in the outcome differs, so the two pictures show what it adds.
                         showReceipt(ctx, SaleState::unconfirmed,
                                     AppException(QString::fromLatin1(ErrorCode::badAnswer),
                                                  QStringLiteral("corvel.pos.api.submit_order: the answer is array, "
                                                                 "not a map")));
                     });

// The server had no open session for the sale (its session closed meanwhile): kept on this workstation, told why.
CORVEL_RENDER_SCREEN("receipt.no_session", "Receipt screen: a sale kept until Odoo has an open session",
                     [](RenderContext& ctx) {
                         // Here the sale is kept as pending, while the next scene gives a session
                         // error with the unconfirmed state. The state says what became of the
                         // sale, and the error says why.
                         showReceipt(ctx, SaleState::pendingOffline,
                                     AppException::module(QStringLiteral("NO_OPEN_SESSION"),
                                                          QStringLiteral("No open session")));
                     });

CORVEL_RENDER_SCREEN("receipt.no_session_unconfirmed",
                     "Receipt screen: a sale Odoo had no open session for, offline sales refused",
                     [](RenderContext& ctx) {
                         showReceipt(ctx, SaleState::unconfirmed,
                                     AppException::module(QStringLiteral("SESSION_NOT_OPEN"), QString()));
                     });

// Two documents whose printer refuses them, and the chip that shows them.
CORVEL_RENDER_SCREEN("print.queue", "Print-queue chip and dialog with two receipts waiting for their printer",
                     [](RenderContext& ctx) {
                         test::TestApp& app = till().app;
                         // The name ties three things together: the backend's printer, its list of
                         // answers and the template's printer. They must match for the refusals to
                         // reach these documents.
                         app.printerBackend.printers = {{QStringLiteral("Ticket"), true, true}};
                         // Twenty refusals in advance, ten tries for each of the two documents if
                         // they share them evenly, so that both are still waiting when the picture
                         // is taken.
                         app.printerBackend.answers[QStringLiteral("Ticket")] =
                             QList<test::FakePrinterBackend::Answer>(20, test::FakePrinterBackend::Answer::refuse);
                         PrintTemplate tpl = PrintTemplate::defaults(QStringLiteral("a4"));
                         tpl.printerName = QStringLiteral("Ticket");
                         tpl.printMode = PrintTemplate::modeDriver;
                         // Static because the spawned tasks go on after the scene has returned.
                         static NullLogger quiet;
                         for (const char* label : {"00001-002-0004 (a4)", "00001-002-0005 (a4)"}) {
                             // Spawned and not awaited: a refused document stays in the queue, and
                             // the scene needs it there, not finished. The few bytes are enough,
                             // since the backend only plays back its answers.
                             spawn(printAndForgetOutcome(
                                       app.printer.submitPdf(QByteArray("%PDF-1.4"), tpl, QString::fromLatin1(label))),
                                   QStringLiteral("print"), quiet);
                         }
                         auto* page = new QWidget;
                         auto* column = new QVBoxLayout(page);
                         auto* row = new QHBoxLayout;
                         row->addStretch(1);
                         row->addWidget(new PrintQueueChip(app.printer, false, page));
                         column->addLayout(row);
                         column->addStretch(1);
                         ctx.nav->show(new Route(Route::Kind::Page, page));
                         // Opened once the page is on show, as it is the page the dialog belongs
                         // to. It is spawned because the scene cannot wait for someone to close
                         // it.
                         spawn(showPrintQueueDialog(page, app.printer), QStringLiteral("queue"), quiet);
                     });

}  // namespace
}  // namespace corvel

#endif

// The receipts' way to the printer, the finish plan, the receipt flow and the print queue's texts, over the
// test kit's database and scripted printers.

#include <gtest/gtest.h>

#include <algorithm>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include "core/clock.h"
#include "core/fmt.h"
#include "data/models/pos_bootstrap.h"
#include "data/orders/order_service.h"
#include "l10n/s.h"
#include "printing/printer_service.h"
#include "state/app_controller.h"
#include "state/pos_controller.h"
#include "support/app/applied_theme.h"
#include "support/app/pos_fixtures.h"
#include "support/app/sale_till.h"
#include "support/app/test_app.h"
#include "support/run_task.h"
#include "support/wait_until.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/navigator.h"
#include "ui/controls/print_queue_chip.h"
#include "ui/controls/toast_host.h"
#include "ui/screens/payment/finish_plan.h"
#include "ui/screens/payment/receipt_flow.h"
#include "ui/screens/payment/receipt_printer.h"
#include "ui/screens/payment/receipt_printing.h"
#include "ui/screens/payment/receipt_screen.h"
#include "ui/screens/payment/sale_finish.h"
#include "ui/theme/theme.h"

namespace corvel::test {
namespace {

struct Front {
    TestApp app;
    PosBootstrap boot{bootstrapJson(PosFixture{})};
    std::vector<std::pair<QString, ToastKind>> toasts;
    bool shown = true;

    Front() { app.printerBackend.printers = {{QStringLiteral("Ticket"), true, true}}; }

    ReceiptPrinter printer(bool cardSlips = true) {
        ReceiptPrinter::Options options;
        options.cardSlips = cardSlips;
        PrintFeedback feedback{[this] { return shown; },
                               [this](const QString& text, ToastKind kind) { toasts.emplace_back(text, kind); }};
        return ReceiptPrinter(DocumentService(app.folder.store(), app.printer), options, S(QStringLiteral("en")),
                              app.logger, feedback);
    }
    std::shared_ptr<ReceiptData> receipt(bool card) {
        auto r = std::make_shared<ReceiptData>(DocumentService::sample(boot));
        r->reference = QStringLiteral("00001-002-0003");
        r->payments.clear();
        ReceiptPayment cash{QStringLiteral("Espèces"), 10, std::nullopt};
        r->payments.push_back(cash);
        if (card) {
            ReceiptPayment visa{QStringLiteral("Carte"), 5, CardData{}};
            visa.card = ReceiptPayment::cardOf(Json{{"transaction_id", "PZ9"}, {"card_type", "VISA"}});
            r->payments.push_back(visa);
        }
        return r;
    }
    int jobs() const { return static_cast<int>(app.printerBackend.calls.size()); }
};

TEST(ReceiptPrinter, CardSlipsPrintOncePerReceiptObject) {
    Front front;
    ReceiptPrinter printer = front.printer();
    const auto receipt = front.receipt(true);
    EXPECT_TRUE(runTask(printer.printReceipt(receipt, QStringLiteral("thermal"), front.boot)));
    EXPECT_EQ(front.jobs(), 3) << "the receipt, then the customer's and the merchant's slip";
    EXPECT_TRUE(receipt->slipsPrinted);
    EXPECT_TRUE(runTask(printer.printReceipt(receipt, QStringLiteral("thermal"), front.boot)));
    EXPECT_EQ(front.jobs(), 4) << "the receipt again, its slips not";
    runTask(printer.printCardSlipsAfterSale(receipt, front.boot));
    EXPECT_EQ(front.jobs(), 4);
    EXPECT_EQ(front.app.logger.texts(LogLevel::info).count(QStringLiteral("Card slips of 00001-002-0003 printed")), 1);
    ASSERT_FALSE(front.toasts.empty());
    EXPECT_EQ(front.toasts.front().first, QStringLiteral("Document sent to the printer."));

    // A reprint never prints slips through printReceipt; the sale's slip run ignores the reprint mark.
    auto reprint = front.receipt(true);
    reprint->reprint = true;
    runTask(printer.printReceipt(reprint, QStringLiteral("thermal"), front.boot));
    EXPECT_EQ(front.jobs(), 5);
    runTask(printer.printCardSlipsAfterSale(reprint, front.boot));
    EXPECT_EQ(front.jobs(), 7);

    // No card, or slips switched off: nothing about slips.
    front.app.logger.clear();
    runTask(printer.printReceipt(front.receipt(false), QStringLiteral("thermal"), front.boot));
    runTask(front.printer(false).printReceipt(front.receipt(true), QStringLiteral("thermal"), front.boot));
    EXPECT_EQ(front.jobs(), 9);
    EXPECT_TRUE(front.app.logger.texts(LogLevel::info).filter(QStringLiteral("Card slips")).isEmpty());
}

TEST(ReceiptPrinter, FailuresAreToldAndSlipsAreTriedAgain) {
    Front front;
    front.app.printerBackend.rasterFails = true;  // nothing can be turned into printer bytes
    ReceiptPrinter printer = front.printer();
    const auto receipt = front.receipt(true);
    EXPECT_FALSE(runTask(printer.printReceipt(receipt, QStringLiteral("thermal"), front.boot)));
    EXPECT_FALSE(receipt->slipsPrinted) << "a failed slip run leaves them to the next call";
    const QStringList errors = front.app.logger.texts(LogLevel::error);
    EXPECT_EQ(errors.filter(QStringLiteral("Receipt 00001-002-0003 not printed | ")).size(), 1);
    EXPECT_EQ(errors.filter(QStringLiteral("Card slips of 00001-002-0003 not printed | ")).size(), 1);
    ASSERT_EQ(front.toasts.size(), 2u);
    EXPECT_EQ(front.toasts[0].second, ToastKind::Error);
    EXPECT_TRUE(front.toasts[1].first.startsWith(QStringLiteral("Card payment slips not printed.\n")));

    front.app.printerBackend.rasterFails = false;
    front.shown = false;  // the calling screen has gone: printed all the same, nothing shown
    runTask(printer.printCardSlipsAfterSale(receipt, front.boot));
    EXPECT_TRUE(receipt->slipsPrinted);
    EXPECT_EQ(front.jobs(), 2);
    EXPECT_EQ(front.toasts.size(), 2u);
}

// A document that cannot be printed says which one was not, then why in words the cashier can read: a conversion
// for the printer that fails, and the document fonts gone from the program's folder (read again once they are back).
TEST(ReceiptPrinter, AFailedDocumentSaysWhichAndWhy) {
    QTemporaryDir noFonts;
    ASSERT_TRUE(noFonts.isValid());
    // The program's own fonts again for whatever runs next, however this test ends.
    struct FontsBack {
        ~FontsBack() { DocumentService::setFontFolder(QString()); }
    } fontsBack;
    const QString converting = QStringLiteral("Printing failed: the document was not printed.");
    const QString layingOut = QStringLiteral("The PDF document could not be generated.");
    const struct Case {
        const char* name;
        bool rasterFails;
        bool fontsGone;
        QString docType;
        QString told;
    } cases[] = {
        {"conversion", true, false, QStringLiteral("thermal"), QStringLiteral("Receipt not printed.\n") + converting},
        {"fonts gone", false, true, QStringLiteral("thermal"), QStringLiteral("Receipt not printed.\n") + layingOut},
        {"fonts gone, A4", false, true, QStringLiteral("a4"), QStringLiteral("Document not printed.\n") + layingOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Front front;
        front.app.printerBackend.rasterFails = c.rasterFails;
        DocumentService::setFontFolder(c.fontsGone ? noFonts.path() : QString());
        ReceiptPrinter printer = front.printer(false);
        EXPECT_FALSE(runTask(printer.printReceipt(front.receipt(false), c.docType, front.boot)));
        ASSERT_EQ(front.toasts.size(), 1u);
        EXPECT_EQ(front.toasts.front().first.toStdString(), c.told.toStdString());
        EXPECT_EQ(front.toasts.front().second, ToastKind::Error);
        if (c.fontsGone) {
            front.toasts.clear();
            EXPECT_FALSE(runTask(printer.renderPreview(front.receipt(false), c.docType, front.boot)));
            ASSERT_EQ(front.toasts.size(), 1u);
            EXPECT_EQ(front.toasts.front().first.toStdString(),
                      (QStringLiteral("The document preview could not be shown.\n") + layingOut).toStdString());
        }
        DocumentService::setFontFolder(QString());
        front.app.printerBackend.rasterFails = false;
        EXPECT_TRUE(runTask(printer.printReceipt(front.receipt(false), c.docType, front.boot))) << "printed again";
    }
}

// The printer in the frame, as the screens' print helpers hold it.
QCoro::Task<void> printInto(ReceiptPrinter printer, std::shared_ptr<ReceiptData> receipt, PosBootstrap boot,
                            std::shared_ptr<std::optional<bool>> printed) {
    *printed = co_await printer.printReceipt(receipt, QStringLiteral("thermal"), boot);
}

// A till that goes while its receipt waits for a printer that does not answer (the program ending, a test's
// fixture ending): the print ends inside the till's close and tells nobody, and nothing of it runs once the
// till's objects are gone, however long an event loop runs after (a later test's).
TEST(ReceiptPrinter, APrintWaitingWhenTheTillGoesEndsWithIt) {
    using namespace std::chrono_literals;
    CaptureLogger queueLog;
    SystemClock clock;
    FakePrinterBackend printers;  // outlives the till, so that its hung call can end after
    printers.printers = {{QStringLiteral("Ticket"), true, true}};
    printers.answers[QStringLiteral("Ticket")] = {FakePrinterBackend::Answer::hang};
    PrinterService queue(printers, queueLog, clock, PrintQueueTimings{500ms, 60s, 20s, 30min});
    auto printed = std::make_shared<std::optional<bool>>();
    auto toasts = std::make_shared<int>(0);
    {
        TestAppOptions options;
        options.printerService = &queue;
        TestApp app(options);
        const PosBootstrap boot(bootstrapJson(PosFixture{}));
        auto receipt = std::make_shared<ReceiptData>(DocumentService::sample(boot));
        receipt->payments.push_back(ReceiptPayment{QStringLiteral("Carte"), 5, CardData{}});
        PrintFeedback feedback{[] { return true; }, [toasts](const QString&, ToastKind) { ++*toasts; }};
        ReceiptPrinter printer(DocumentService(app.folder.store(), queue), ReceiptPrinter::Options{},
                               S(QStringLiteral("en")), app.logger, feedback);
        printInto(printer, receipt, boot, printed);
        ASSERT_TRUE(waitUntil([&] { return printers.attemptedCalls == 1; }, 5000));
        EXPECT_FALSE(printed->has_value());
    }
    ASSERT_TRUE(printed->has_value()) << "ended inside the till's close";
    EXPECT_FALSE(**printed);
    EXPECT_EQ(*toasts, 0);
    EXPECT_TRUE(queueLog.contains(
        LogLevel::warning, R"x(Print job "Order 00001-001-0001 (thermal)" not printed: the print queue closed)x"));
    EXPECT_EQ(queueLog.texts(LogLevel::warning).filter(QStringLiteral("card")).size(), 0)
        << "no card slip was started after the close";
    printers.releaseHung.settle();
    waitUntil([] { return false; }, 800);  // past the caller's wait
    EXPECT_EQ(*toasts, 0);
    EXPECT_EQ(printers.attemptedCalls, 1);
}

// A sale's receipt is owed until the printer took it: one refused, then printed once the printer is back, is
// settled; one still waiting in the queue when the program is killed is told at the next start.
TEST(ReceiptPrinter, AReceiptIsOwedUntilThePrinterTookIt) {
    SaleTillOptions options;
    options.changeBoot = [](Json& boot) {
        boot["payment_methods"] = Json::parse(R"([{"id": 1, "name": "Espèces", "type": "cash"}])");
        boot["config"]["cash_rounding"] = false;
    };
    SaleTill till(options);
    till.app.printerBackend.printers = {{QStringLiteral("Ticket"), true, true}};
    till.start();
    const PosBootstrap boot = *till.app.controller().state().boot();
    OrderService& orders = till.app.services().orderService();
    QWidget screen;
    const auto sellAndPrint = [&](int64_t product) {
        till.pos().addProduct(till.productById(product));
        const PaymentMethodInfo cash = boot.paymentMethods().front();
        const std::optional<SaleOutcome> sale = runTask(till.pos().quickPay(cash, std::nullopt));
        EXPECT_TRUE(sale && sale->receipt);
        auto receipt = std::make_shared<ReceiptData>(*sale->receipt);
        EXPECT_EQ(receipt->uuid, sale->order.uuid);
        EXPECT_TRUE(runTask(printReceipt(&screen, till.app.context(), receipt, QStringLiteral("thermal"), boot)))
            << "handed to the queue";
        till.settle();
        return *sale;
    };
    const auto owed = [&] {
        QStringList uuids;
        for (const PendingOrder& row : runTask(orders.receiptsOwed(1))) {
            uuids << row.uuid;
        }
        return uuids;
    };

    till.app.printerBackend.answers[QStringLiteral("Ticket")] = {FakePrinterBackend::Answer::refuse};
    const SaleOutcome first = sellAndPrint(2);
    EXPECT_EQ(owed(), QStringList{first.order.uuid}) << "queued, not printed";
    till.app.printer.retryEvery();
    ASSERT_TRUE(waitUntil([&] { return till.app.printer.queue().isEmpty(); }));
    till.settle();
    EXPECT_TRUE(owed().isEmpty()) << "printed when the queue tried again";

    till.app.printerBackend.answers[QStringLiteral("Ticket")] =
        QList<FakePrinterBackend::Answer>(1000, FakePrinterBackend::Answer::refuse);
    const SaleOutcome second = sellAndPrint(5);
    EXPECT_EQ(owed(), QStringList{second.order.uuid});

    // Killed: the queue goes with the receipt in it.
    till.app.printer.close();
    till.restart();
    till.start();
    bool told = false;
    for (const auto& message : till.pos().takeUntoldMessages()) {
        // The notice points at the card, which names the sale: it names it no other way.
        if (message->key == QStringLiteral("pos.msg_receipt_not_printed_last")) {
            told = true;
            EXPECT_TRUE(message->params.empty());
        }
        EXPECT_NE(message->key, QStringLiteral("pos.msg_receipts_not_printed"));
    }
    EXPECT_TRUE(told);
    ASSERT_NE(till.state().lastSale(), nullptr);
    EXPECT_EQ(till.state().lastSale()->uuid, second.order.uuid) << "its reprint at hand";
    EXPECT_TRUE(till.state().lastSale()->receiptOwed) << "the card says the receipt is owed";
    // Printed again: the card no longer says so; another sale's reprint changes nothing.
    till.pos().lastReceiptReprinted(first.order.uuid);
    EXPECT_TRUE(till.state().lastSale()->receiptOwed);
    till.pos().lastReceiptReprinted(second.order.uuid);
    EXPECT_FALSE(till.state().lastSale()->receiptOwed);
}

QCoro::Task<void> finishInto(QWidget* context, AppContext* app, SaleOutcome outcome, bool* done) {
    co_await finishSale(context, *app, std::move(outcome));
    *done = true;
}

// The cashier prints from the receipt screen and leaves it at once, before the receipt's document is made and
// queued: the print is on its way, so the leaving settles nothing. The printer refuses it, so it stays owed until
// the queue prints it.
TEST(ReceiptPrinter, AReceiptOnItsWayWhenTheReceiptScreenIsLeftStaysOwed) {
    SaleTillOptions options;
    options.settings = options.settings.copyWith({.askDocTypeAfterSale = true});
    options.changeBoot = [](Json& boot) {
        boot["payment_methods"] = Json::parse(R"([{"id": 1, "name": "Espèces", "type": "cash"}])");
        boot["config"]["cash_rounding"] = false;
    };
    SaleTill till(options);
    till.app.printerBackend.printers = {{QStringLiteral("Ticket"), true, true}};
    till.app.printerBackend.answers[QStringLiteral("Ticket")] = {FakePrinterBackend::Answer::refuse};
    till.start();
    const PosBootstrap boot = *till.app.controller().state().boot();
    const auto owed = [&] {
        QStringList uuids;
        for (const PendingOrder& row : runTask(till.app.services().orderService().receiptsOwed(1))) {
            uuids << row.uuid;
        }
        return uuids;
    };
    till.pos().addProduct(till.productById(2));
    const std::optional<SaleOutcome> sale = runTask(till.pos().quickPay(boot.paymentMethods().front(), std::nullopt));
    ASSERT_TRUE(sale && sale->receipt);

    QWidget window;
    window.resize(1024, 768);
    auto* nav = new Navigator(&window);
    nav->resize(window.size());
    bool finished = false;
    QCoro::Task<void> finishing = finishInto(nav, &till.app.context(), *sale, &finished);
    ReceiptScreen* screen = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (screen = nav->findChild<ReceiptScreen*>()) != nullptr; }));
    auto* print = screen->findChild<QPushButton*>(QStringLiteral("print_thermal"));
    ASSERT_NE(print, nullptr);
    print->click();
    screen->newSaleButton()->click();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    ASSERT_TRUE(waitUntil([&] { return till.app.printerBackend.attemptedCalls == 1; }));
    till.settle();
    EXPECT_TRUE(till.app.printer.holdsSale(sale->order.uuid));
    EXPECT_EQ(owed(), QStringList{sale->order.uuid}) << "refused by the printer after the cashier left";

    till.app.printer.retryEvery();
    ASSERT_TRUE(waitUntil([&] { return till.app.printer.queue().isEmpty(); }));
    till.settle();
    EXPECT_TRUE(owed().isEmpty()) << "settled by the job once printed";
}

// A small till at 160 % in Arabic by touch: the change is read without scrolling (the big icon and the heading the
// title bar reads give their room), a message lies in the page's own place under the change, and New sale still
// ends the sale; in a large window the icon and the heading are back.
TEST(ReceiptScreen, OnASmallTillTheChangeIsInViewAndAMessageLiesUnderIt) {
    applyTheme(QStringLiteral("ar"), 1.6, true);
    SaleTillOptions options;
    options.settings = options.settings.copyWith({.askDocTypeAfterSale = true});
    options.changeBoot = [](Json& boot) {
        boot["payment_methods"] = Json::parse(R"([{"id": 1, "name": "Espèces", "type": "cash"}])");
        boot["config"]["cash_rounding"] = false;
    };
    SaleTill till(options);
    till.start();
    const PosBootstrap boot = *till.app.controller().state().boot();
    till.pos().addProduct(till.productById(2));
    std::optional<SaleOutcome> sale = runTask(till.pos().quickPay(boot.paymentMethods().front(), std::nullopt));
    ASSERT_TRUE(sale && sale->receipt);
    // Paid with a note: change is due.
    sale->receipt->paid = sale->receipt->total + 36.95;
    sale->receipt->change = 36.95;

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* nav = new Navigator(&window);
    layout->addWidget(nav);
    window.resize(1024, 600);
    window.show();
    bool finished = false;
    QCoro::Task<void> finishing = finishInto(nav, &till.app.context(), *sale, &finished);
    ReceiptScreen* screen = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (screen = nav->findChild<ReceiptScreen*>()) != nullptr; }));
    auto* change = screen->findChild<QLabel*>(QStringLiteral("receiptChange"));
    auto* heading = screen->findChild<QLabel*>(QStringLiteral("receiptTitle"));
    ASSERT_TRUE(change != nullptr && heading != nullptr);
    auto* viewport = change->parentWidget()->parentWidget()->parentWidget();
    const auto inView = [&] {
        const QRect at(change->mapTo(viewport, QPoint()), change->size());
        return change->isVisible() && viewport->rect().contains(at);
    };
    EXPECT_TRUE(waitUntil(inView)) << "the change read without scrolling";
    EXPECT_FALSE(heading->isVisible()) << "the title bar reads it";
    showToast(screen, QStringLiteral("Imprimante indisponible"), true);
    ASSERT_TRUE(waitUntil([&] { return nav->toasts().isShowing(); }));
    const QRect bar(nav->toasts().bar()->mapTo(&window, QPoint()), nav->toasts().bar()->size());
    EXPECT_FALSE(bar.intersects(QRect(change->mapTo(&window, QPoint()), change->size())));
    EXPECT_FALSE(
        bar.intersects(QRect(screen->newSaleButton()->mapTo(&window, QPoint()), screen->newSaleButton()->size()) &
                       QRect(viewport->mapTo(&window, QPoint()), viewport->size())));

    window.resize(1366, 1500);
    EXPECT_TRUE(waitUntil([&] { return heading->isVisible(); })) << "room again for the heading";
    EXPECT_TRUE(inView());
    screen->newSaleButton()->click();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    till.settle();
    applyTheme(QStringLiteral("fr"), 1.0, false);
}

// A correction the server held paid before this copy reached it: nothing prints (the server's receipt is the earlier
// copy's), the receipt screen does not open to say "recorded", the cashier is told to give the money back, and no
// receipt stays owed.
TEST(ReceiptPrinter, ACorrectionTheServerHeldBeforeIsToldAsMoneyToGiveBack) {
    SaleTillOptions options;
    options.settings = options.settings.copyWith({.askDocTypeAfterSale = true});
    options.changeBoot = [](Json& boot) {
        boot["payment_methods"] = Json::parse(R"([{"id": 1, "name": "Espèces", "type": "cash"}])");
        boot["config"]["cash_rounding"] = false;
    };
    SaleTill till(options);
    till.app.printerBackend.printers = {{QStringLiteral("Ticket"), true, true}};
    till.start();
    const PosBootstrap boot = *till.app.controller().state().boot();
    till.pos().addProduct(till.productById(2));
    std::optional<SaleOutcome> sale = runTask(till.pos().quickPay(boot.paymentMethods().front(), std::nullopt));
    ASSERT_TRUE(sale && sale->receipt);
    sale->state = SaleState::confirmed;
    sale->receipt->orderName = QStringLiteral("Shop/0042");
    sale->recordedBefore = RecordedBefore::anotherCopy;

    QWidget window;
    window.resize(1024, 768);
    auto* nav = new Navigator(&window);
    nav->resize(window.size());
    bool finished = false;
    QCoro::Task<void> finishing = finishInto(nav, &till.app.context(), *sale, &finished);
    QPushButton* ok = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ok = nav->findChild<QPushButton*>(QStringLiteral("okButton"))) != nullptr; }));
    const S texts = S::of(nav);
    QStringList shown;
    for (const QLabel* label : nav->findChildren<QLabel*>()) {
        shown << label->text();
    }
    EXPECT_TRUE(shown.contains(texts.t(QStringLiteral("sale.correction_recorded_before_msg"),
                                       {{QStringLiteral("name"), Fmt::isolated(QStringLiteral("Shop/0042"))}})))
        << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(nav->findChild<ReceiptScreen*>(), nullptr);
    ok->click();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    till.settle();
    EXPECT_EQ(till.app.printerBackend.attemptedCalls, 0);
    EXPECT_TRUE(runTask(till.app.services().orderService().receiptsOwed(1)).empty());
}

TEST(FinishPlan, DecidesByStateSettingAndTemplate) {
    using Step = FinishPlan::Step;
    const AppException mismatch(QStringLiteral("CORVEL:TOTAL_MISMATCH"));
    const AppException loyalty(QStringLiteral("CORVEL:LOYALTY_NOT_ENOUGH_POINTS"));
    const AppException plain(QStringLiteral("TOTAL_MISMATCH"));  // an own code never matches a module code
    using Before = RecordedBefore;
    struct Case {
        SaleState state;
        std::optional<AppException> error;
        bool ask;
        bool receipt;
        Step step;
        Before before = Before::no;
    };
    const Case cases[] = {
        {SaleState::confirmed, std::nullopt, true, true, Step::receiptScreen},
        {SaleState::pendingOffline, std::nullopt, true, false, Step::receiptScreen},
        {SaleState::confirmed, std::nullopt, false, false, Step::nothing},
        {SaleState::pendingOffline, std::nullopt, false, true, Step::document},
        {SaleState::unconfirmed, std::nullopt, false, false, Step::receiptScreen},
        {SaleState::rejected, mismatch, false, false, Step::pricesChanged},
        {SaleState::rejected, loyalty, true, false, Step::loyaltyRefused},
        {SaleState::rejected, plain, false, false, Step::refused},
        {SaleState::rejected, std::nullopt, false, false, Step::refused},
        // Recorded before by an earlier send of the sale: the page says so, whatever the settings.
        {SaleState::confirmed, std::nullopt, false, true, Step::receiptScreen, Before::thisSale},
        // Paid by another copy: no page, no document, only the money to give back, whatever the settings.
        {SaleState::confirmed, std::nullopt, true, true, Step::moneyToGiveBack, Before::anotherCopy},
        {SaleState::confirmed, std::nullopt, false, false, Step::moneyToGiveBack, Before::anotherCopy},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FinishPlan::step(c.state, c.error, c.ask, c.receipt, c.before), c.step)
            << toString(c.state).toStdString() << " " << static_cast<int>(c.before);
        EXPECT_EQ(FinishPlan::done(c.state), c.state != SaleState::rejected);
    }
    using Doc = FinishPlan::Document;
    EXPECT_EQ(FinishPlan::document(true, true, true), Doc::preview) << "the preview wins";
    EXPECT_EQ(FinishPlan::document(false, true, false), Doc::print);
    EXPECT_EQ(FinishPlan::document(false, false, true), Doc::print);
    EXPECT_EQ(FinishPlan::document(false, false, false), Doc::slipsOnly);
}

SaleOutcome unconfirmedSale() {
    SaleOutcome outcome;
    outcome.state = SaleState::unconfirmed;
    outcome.order.uuid = QStringLiteral("u-1");
    outcome.order.reference = QStringLiteral("00001-002-0003");
    return outcome;
}

TEST(ReceiptFlow, RetryConfirmsOrKeepsTheFailure) {
    QStringList settled;
    int reachable = 0;
    int attempts = 0;
    ReceiptPort port;
    port.retry = [&](QString uuid) -> QCoro::Task<PendingOrder> {
        EXPECT_EQ(uuid, QStringLiteral("u-1"));
        if (++attempts == 1) {
            throw AppException(QStringLiteral("NETWORK"), {}, true);
        }
        PendingOrder row;
        row.uuid = uuid;
        row.status = QString::fromLatin1(PendingOrder::kSynced);
        row.result = Json{{"id", 77},
                          {"name", "Shop/0042"},
                          {"pos_reference", "00001-002-0003"},
                          {"amount_total", 12.3},
                          {"amount_untaxed", 10.25},
                          {"amount_tax", 2.05},
                          {"amount_return", 0},
                          {"amount_paid", 12.3},
                          {"lines", Json::array()},
                          {"payments", Json::array()},
                          {"tax_groups", Json::array()},
                          {"date_order", "2026-03-05 08:07:03"},
                          {"currency",
                           {{"id", 1},
                            {"name", "EUR"},
                            {"symbol", "€"},
                            {"position", "after"},
                            {"rounding", 0.01},
                            {"decimal_places", 2}}}};
        co_return row;
    };
    port.settled = [&](const PendingOrder& row) { settled << row.status; };
    port.reachable = [&] { ++reachable; };
    int unreachable = 0;
    port.unreachable = [&] { ++unreachable; };
    QStringList leftToQueue;
    port.leftToQueue = [&](const PendingOrder& row) { leftToQueue << row.uuid; };
    ReceiptFlow flow(unconfirmedSale(), port);
    EXPECT_FALSE(flow.canLeave());
    EXPECT_FALSE(flow.showsPrintChoices());
    EXPECT_EQ(flow.header().titleKey, QStringLiteral("sale.unconfirmed"));

    EXPECT_FALSE(runTask(flow.retry()));
    EXPECT_EQ(flow.state(), SaleState::unconfirmed);
    EXPECT_TRUE(flow.error());
    EXPECT_FALSE(flow.busy());
    EXPECT_TRUE(settled.isEmpty());
    EXPECT_EQ(unreachable, 1) << "a retry that reached no server says so";
    EXPECT_FALSE(flow.canLeave()) << "held until the application knows the server is away";

    // The server away (offline sales allowed): the sale may be left to the queue, but not while a retry runs.
    flow.setServerAway(true);
    EXPECT_TRUE(flow.canLeave());
    EXPECT_TRUE(flow.leavesToQueue());
    flow.setBusy(true);
    EXPECT_FALSE(flow.canLeave());
    flow.setBusy(false);
    flow.leaveToQueue();
    EXPECT_EQ(leftToQueue, QStringList{QStringLiteral("u-1")});
    flow.setServerAway(false);
    EXPECT_FALSE(flow.canLeave());

    EXPECT_TRUE(runTask(flow.retry()));
    EXPECT_EQ(flow.state(), SaleState::confirmed);
    EXPECT_FALSE(flow.error());
    ASSERT_TRUE(flow.receipt());
    EXPECT_EQ(flow.receipt()->orderName, QStringLiteral("Shop/0042"));
    EXPECT_TRUE(flow.canLeave());
    EXPECT_FALSE(flow.leavesToQueue()) << "a confirmed sale is no longer the queue's";
    EXPECT_TRUE(flow.showsPrintChoices());
    EXPECT_EQ(settled, QStringList{QStringLiteral("synced")}) << "the sale controller's cart follows the row";
    EXPECT_EQ(reachable, 1);
    EXPECT_EQ(flow.serverOrderId(), std::nullopt) << "the row as the checkout journaled it has no server answer";
}

TEST(ReceiptFlow, CheckedCancellation) {
    for (const bool absent : {true, false}) {
        QStringList settled;
        ReceiptPort port;
        port.cancelIfAbsent = [&](QString) -> QCoro::Task<bool> { co_return absent; };
        port.readOrder = [absent](QString uuid) -> QCoro::Task<std::optional<PendingOrder>> {
            PendingOrder row;
            row.uuid = uuid;
            // Synced with its answer unreadable: the local receipt stays.
            row.status = QString::fromLatin1(absent ? PendingOrder::kCancelled : PendingOrder::kSynced);
            co_return row;
        };
        port.settled = [&](const PendingOrder& row) { settled << row.status; };
        ReceiptFlow flow(unconfirmedSale(), port);
        EXPECT_EQ(runTask(flow.cancelIfAbsent()), absent);
        EXPECT_EQ(flow.state(), absent ? SaleState::unconfirmed : SaleState::confirmed);
        // Cancelled, the cart is the cashier's again for another payment; held by the server, it ends.
        EXPECT_EQ(settled, QStringList{absent ? QStringLiteral("cancelled") : QStringLiteral("synced")});
        // Once the sale is settled, a check confirmed late asks the server nothing and cancels nothing.
        port.cancelIfAbsent = [](QString) -> QCoro::Task<bool> {
            ADD_FAILURE() << "a settled sale was checked again";
            co_return true;
        };
        if (!absent) {
            ReceiptFlow confirmed(unconfirmedSale(), port);
            ASSERT_TRUE(runTask(confirmed.follow()));
            EXPECT_EQ(runTask(confirmed.cancelIfAbsent()), std::nullopt);
            EXPECT_EQ(confirmed.state(), SaleState::confirmed);
            EXPECT_FALSE(confirmed.busy());
        }
    }
}

// A sale the server held before this payment is not told as a second "recorded": the page says what was
// recorded and that a payment taken now beyond it is to be given back; an order another copy paid is told as money
// to give back, never as recorded.
TEST(ReceiptFlow, ASaleRecordedBeforeThisPaymentIsToldSo) {
    struct Case {
        RecordedBefore before;
        ReceiptFlow::Icon icon;
        const char* title;
        const char* message;
    };
    const Case cases[] = {
        {RecordedBefore::no, ReceiptFlow::Icon::confirmed, "sale.confirmed", "sale.confirmed_msg"},
        {RecordedBefore::thisSale, ReceiptFlow::Icon::confirmed, "sale.recorded_before", "sale.recorded_before_msg"},
        {RecordedBefore::anotherCopy, ReceiptFlow::Icon::rejected, "sale.correction_recorded_before",
         "sale.correction_recorded_before_msg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        SaleOutcome outcome;
        outcome.state = SaleState::confirmed;
        outcome.order.reference = QStringLiteral("Order 00001-002-0004");
        outcome.recordedBefore = c.before;
        ReceiptFlow flow(outcome, ReceiptPort{});
        const ReceiptFlow::Header header = flow.header();
        EXPECT_EQ(header.icon, c.icon);
        EXPECT_EQ(header.titleKey, QString::fromLatin1(c.title));
        EXPECT_EQ(header.messageKey, QString::fromLatin1(c.message));
        EXPECT_FALSE(header.params.empty()) << "the message names the order";
    }
}

// A check that finds the sale not yet in Odoo while a send of it may still land cancels nothing: the page says so
// and when it asks again, with no error; at that time it asks by itself, and a sale found then is confirmed here
// (its receipt goes as a sale's), as by any other way.
TEST(ReceiptFlow, ACheckWhileTheSaleMayStillLandWaitsAndAsksAgain) {
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-05T08:07:03.000Z"), Qt::ISODateWithMs);
    bool onServer = false;
    int asked = 0;
    ReceiptPort port;
    port.now = [&now] { return now; };
    port.cancelIfAbsent = [&](QString) -> QCoro::Task<bool> {
        ++asked;
        if (!onServer) {
            // Already past: the page asks again at once.
            throw AppException(QStringLiteral("ORDER_MAY_STILL_LAND"), QStringLiteral("2026-03-05T08:07:01.000Z"));
        }
        co_return false;
    };
    port.readOrder = [&onServer](QString uuid) -> QCoro::Task<std::optional<PendingOrder>> {
        PendingOrder row;
        row.uuid = uuid;
        row.status = QString::fromLatin1(onServer ? PendingOrder::kSynced : PendingOrder::kPending);
        co_return row;
    };
    ReceiptFlow flow(unconfirmedSale(), port);
    int due = 0;
    int confirmedHere = 0;
    QObject::connect(&flow, &ReceiptFlow::askAgainDue, [&] { ++due; });
    QObject::connect(&flow, &ReceiptFlow::confirmedHere, [&] { ++confirmedHere; });
    EXPECT_EQ(runTask(flow.cancelIfAbsent()), std::nullopt);
    EXPECT_EQ(flow.state(), SaleState::unconfirmed);
    EXPECT_FALSE(flow.error()) << "not a failure: told as a wait";
    EXPECT_FALSE(flow.busy());
    ASSERT_TRUE(flow.askAgainAt());
    EXPECT_EQ(flow.header().messageKey, QStringLiteral("sale.still_recording_msg"));
    const auto& params = flow.header().params;
    EXPECT_TRUE(std::any_of(params.begin(), params.end(), [](const auto& p) { return p.first == "time"; }));
    ASSERT_TRUE(waitUntil([&] { return due == 1; }));

    onServer = true;
    EXPECT_EQ(runTask(flow.cancelIfAbsent()), false);
    EXPECT_EQ(flow.state(), SaleState::confirmed);
    EXPECT_FALSE(flow.askAgainAt());
    EXPECT_EQ(confirmedHere, 1);
    EXPECT_EQ(asked, 2);
}

// The page follows the sale's journal row, whoever changed it: a row still pending changes nothing, one the queue
// had refused tells why, and one the queue sent confirms the sale once, whatever reads it again afterwards.
TEST(ReceiptFlow, FollowsTheJournalRow) {
    PendingOrder stored;
    stored.uuid = QStringLiteral("u-1");
    QStringList settled;
    ReceiptPort port;
    port.readOrder = [&stored](QString uuid) -> QCoro::Task<std::optional<PendingOrder>> {
        EXPECT_EQ(uuid, stored.uuid);
        co_return std::optional<PendingOrder>(stored);  // a copy: GCC 12 moves from a captured name
    };
    port.settled = [&](const PendingOrder& row) { settled << row.status; };
    ReceiptFlow flow(unconfirmedSale(), port);
    EXPECT_FALSE(runTask(flow.follow()));
    EXPECT_EQ(flow.state(), SaleState::unconfirmed);
    EXPECT_FALSE(flow.error());

    stored.status = QString::fromLatin1(PendingOrder::kConflict);
    stored.lastErrorCode = QStringLiteral("CORVEL:SESSION_CLOSED");
    stored.lastError = QStringLiteral("closed");
    EXPECT_FALSE(runTask(flow.follow()));
    EXPECT_EQ(flow.state(), SaleState::unconfirmed);
    ASSERT_TRUE(flow.error());
    const S en(QStringLiteral("en"));
    EXPECT_EQ(en.error(flow.error()),
              en.error(AppException(QStringLiteral("CORVEL:SESSION_CLOSED"), QStringLiteral("closed"))));

    stored.status = QString::fromLatin1(PendingOrder::kSynced);
    stored.result = Json{{"name", "Shop/0042"}};
    EXPECT_TRUE(runTask(flow.follow()));
    EXPECT_EQ(flow.state(), SaleState::confirmed);
    EXPECT_TRUE(flow.canLeave());
    EXPECT_FALSE(flow.error());
    EXPECT_FALSE(runTask(flow.follow())) << "confirmed once";
    EXPECT_EQ(settled, (QStringList{QStringLiteral("pending"), QStringLiteral("conflict"), QStringLiteral("synced")}));
}

// The sale on the page turns out to be a copy of a sale the server recorded before (its card payment is that
// sale's): sent again, or settled so by the queue meanwhile, the page follows that sale, once, as recorded before,
// and the cart kept for the copy follows the copy's row.
TEST(ReceiptFlow, FollowsTheRecordedSaleItTurnedOutToBe) {
    PendingOrder recorded;
    recorded.uuid = QStringLiteral("u-0");
    recorded.reference = QStringLiteral("00001-002-0002");
    recorded.status = QString::fromLatin1(PendingOrder::kSynced);
    recorded.result = Json{{"id", 76},
                           {"uuid", "u-0"},
                           {"name", "Shop/0041"},
                           {"pos_reference", "00001-002-0002"},
                           {"amount_total", 12.3},
                           {"amount_untaxed", 10.25},
                           {"amount_tax", 2.05},
                           {"amount_return", 0},
                           {"amount_paid", 12.3},
                           {"lines", Json::array()},
                           {"payments", Json::array()},
                           {"tax_groups", Json::array()},
                           {"date_order", "2026-03-05 08:07:03"},
                           {"currency",
                            {{"id", 1},
                             {"name", "EUR"},
                             {"symbol", "€"},
                             {"position", "after"},
                             {"rounding", 0.01},
                             {"decimal_places", 2}}}};
    PendingOrder copy;
    copy.uuid = QStringLiteral("u-1");
    copy.status = QString::fromLatin1(PendingOrder::kCancelled);
    copy.lastErrorCode = QStringLiteral("CORVEL:TERMINAL_ALREADY_USED");
    copy.lastError = QStringLiteral("recorded as u-0");
    ASSERT_EQ(OrderService::recordedAs(copy), QStringLiteral("u-0"));
    for (const bool retried : {true, false}) {
        SCOPED_TRACE(retried ? "sent again" : "settled by the queue");
        QStringList settled;
        ReceiptPort port;
        port.retry = [&recorded](QString) -> QCoro::Task<PendingOrder> { co_return PendingOrder(recorded); };
        port.readOrder = [&](QString uuid) -> QCoro::Task<std::optional<PendingOrder>> {
            co_return std::optional<PendingOrder>(uuid == recorded.uuid ? recorded : copy);
        };
        port.settled = [&](const PendingOrder& row) { settled << row.uuid + QLatin1Char(' ') + row.status; };
        ReceiptFlow flow(unconfirmedSale(), port);
        int confirmedHere = 0;
        QObject::connect(&flow, &ReceiptFlow::confirmedHere, [&] { ++confirmedHere; });
        EXPECT_TRUE(runTask(retried ? flow.retry() : flow.follow()));
        EXPECT_EQ(flow.state(), SaleState::confirmed);
        EXPECT_EQ(flow.outcome().order.uuid, recorded.uuid);
        EXPECT_EQ(flow.outcome().recordedBefore, RecordedBefore::thisSale);
        EXPECT_EQ(flow.header().titleKey, QStringLiteral("sale.recorded_before")) << "not a second \"recorded\"";
        ASSERT_TRUE(flow.receipt());
        EXPECT_EQ(flow.receipt()->orderName, QStringLiteral("Shop/0041"));
        EXPECT_FALSE(flow.receipt()->reprint) << "its receipt is the one owed, printed as a sale's";
        EXPECT_FALSE(flow.error());
        EXPECT_EQ(settled, QStringList{QStringLiteral("u-1 cancelled")});
        EXPECT_FALSE(runTask(flow.follow())) << "followed once";
        EXPECT_EQ(confirmedHere, 1);
    }
}

TEST(PrintQueueView, ChipAndRows) {
    const S en(QStringLiteral("en"));
    PrintJobInfo waiting{QStringLiteral("1"),
                         QStringLiteral("00001-002-0003 (thermal)"),
                         QString(),
                         2,
                         QDateTime(QDate(2026, 3, 5), QTime(9, 7)),
                         true};
    PrintJobInfo stopped = waiting;
    stopped.waiting = false;
    stopped.printerName = QStringLiteral("Ticket");
    EXPECT_EQ(PrintQueueView::chipColor({waiting}), StatusColors::warning());
    EXPECT_EQ(PrintQueueView::chipColor({waiting, stopped}), StatusColors::danger());
    EXPECT_EQ(PrintQueueView::chipText({waiting, stopped}, en), QStringLiteral("2 print job(s) waiting"));
    EXPECT_EQ(PrintQueueView::subtitle(waiting, en),
              QStringLiteral("\u2068System default printer\u2069 · \u206809:07\u2069 · \u2068automatic retry (2 "
                             "attempt(s))\u2069"));
    EXPECT_TRUE(PrintQueueView::subtitle(stopped, en)
                    .startsWith(QStringLiteral("\u2068Ticket\u2069 · \u206809:07\u2069 · \u2068stopped")));
}

}  // namespace
}  // namespace corvel::test

// Sales on the payment screen against the fake Odoo server over TLS, printed on a private CUPS raw queue.

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <QPushButton>
#include <algorithm>
#include <cmath>

#include <qcoro/qcorofuture.h>
#include "core/float_round.h"
#include "core/fmt.h"
#include "customer_display/display_state_builder.h"
#include "customer_display/thanks_panel.h"
#include "data/orders/order_service.h"
#include "data/store/sqlite_store.h"
#include "domain/pos/cart_calculator.h"
#include "l10n/s.h"
#include "printing/document_service.h"
#include "sale_desk.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/pos_controller.h"
#include "support/run_task.h"
#include "ui/controls/button_progress.h"
#include "ui/controls/progress_ring.h"
#include "ui/screens/payment/payment_screen.h"
#include "ui/screens/payment/receipt_screen.h"
#include "ui/screens/payment/session_report_printing.h"
#include "ui/screens/payment/terminal_dialog.h"
#include "ui/screens/pos/last_sale_card.h"

namespace corvel::test {
namespace {

#define REQUIRE_DESK(desk)                                                          \
    if (!(desk).cups.started()) {                                                   \
        GTEST_SKIP() << "no CUPS scheduler: " << (desk).cups.error().toStdString(); \
    }                                                                               \
    ASSERT_TRUE((desk).ready())

const S fr(QStringLiteral("fr"));

// The ESC/POS the raw queue received, as raster rows, once the number of raw jobs reached count.
std::vector<QByteArray> printedRows(SaleDesk& desk, int count) {
    EXPECT_TRUE(SaleDesk::waitFor([&] { return desk.backend->rawJobs.size() >= count; }, 20000));
    const QByteArray bytes = desk.cups.takeOutput(PrivateCups::rawQueue);
    return SaleDesk::rasterRows(bytes);
}

// The rows the receipt of the last sale gives when rendered and turned into ESC/POS here.
std::vector<QByteArray> expectedRows(SaleDesk& desk, const ReceiptData& receipt) {
    DocumentService documents(desk.app->folder.store(), *desk.printer);
    const PosBootstrap& boot = *desk.app->controller().state().boot();
    const PrintTemplate tpl = runTask(documents.templateFor(1, QStringLiteral("thermal")));
    const QByteArray pdf = runTask(documents.render(receipt, tpl, boot, QStringLiteral("fr"), true, fr.translator()));
    return SaleDesk::rasterRows(runTask(desk.printer->escPosJob(pdf, tpl)));
}

bool paymentClosed(SaleDesk& desk) {
    return desk.paymentScreen() == nullptr;
}

// The validate button while the sale is on its way: it cannot be pressed again, turns its ring in place of its
// label and tells a screen reader that it is working.
void expectValidating(PaymentScreen* screen, const QString& label) {
    QPushButton* validate = screen->validateButton();
    ProgressRing* ring = screen->validateProgress()->ring();
    EXPECT_TRUE(screen->busy());
    EXPECT_FALSE(validate->isEnabled());
    EXPECT_TRUE(ring->isVisible());
    EXPECT_TRUE(ring->isTurning());
    EXPECT_TRUE(validate->text().isEmpty());
    EXPECT_EQ(validate->accessibleName(), label);
    EXPECT_EQ(validate->accessibleDescription(), fr.t(QStringLiteral("common.working")));
}

TEST(PaymentSale, CashWithChangePrintsTheSaleReceipt) {
    SaleDesk desk;
    REQUIRE_DESK(desk);
    desk.fillCart(3);
    const double due = desk.pos().state().totals().dueCash;
    PaymentScreen* screen = desk.openPayment();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->entry().lines().size(), 1u);
    EXPECT_TRUE(screen->entry().lines()[0].method.isCash());
    const double tendered = std::ceil(due / 100) * 100 + 100;
    desk.type(screen, QString::number(tendered));
    EXPECT_NEAR(screen->entry().check().change, tendered - due, 0.001);
    const QString label = screen->validateButton()->text();
    screen->validateButton()->click();
    expectValidating(screen, label);
    screen->validateButton()->click();
    ASSERT_TRUE(SaleDesk::waitFor([&] { return paymentClosed(desk); }));

    const LastSale* last = desk.pos().state().lastSale();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->state, SaleState::confirmed);
    EXPECT_NEAR(last->figures.change, tendered - due, 0.001);
    EXPECT_TRUE(desk.pos().state().cart().isEmpty());
    ASSERT_EQ(desk.odoo->requests("submit_order").size(), 1u);

    // The raw queue received this sale's receipt: its raster decoded is the one rendered from the receipt.
    ASSERT_TRUE(last->receipt);
    const std::vector<QByteArray> printed = printedRows(desk, 1);
    ASSERT_GT(printed.size(), 200u);
    EXPECT_TRUE(printed == expectedRows(desk, *last->receipt)) << printed.size() << " rows printed";
    EXPECT_EQ(desk.backend->rawJobs.size(), 1) << "cash: no card slip";

    // A second sale prints a different document: the comparison tells receipts apart.
    const ReceiptData first = *last->receipt;
    desk.fillCart(1);
    screen = desk.openPayment();
    screen->validateButton()->click();
    ASSERT_TRUE(SaleDesk::waitFor([&] { return paymentClosed(desk); }));
    const std::vector<QByteArray> second = printedRows(desk, 2);
    EXPECT_TRUE(second == expectedRows(desk, *desk.pos().state().lastSale()->receipt));
    EXPECT_FALSE(second == expectedRows(desk, first));
}

QImage firstPage(QPdfDocument& document) {
    return document.render(0, QSize(384, 1200));
}

TEST(PaymentSale, ThePreviewShowsTheReceiptAndPrintsIt) {
    SaleDesk desk;
    REQUIRE_DESK(desk);
    DocumentService documents(desk.app->folder.store(), *desk.printer);
    PrintTemplate thermal = runTask(documents.templateFor(1, QStringLiteral("thermal")));
    thermal.preview = true;
    runTask(documents.saveTemplate(1, thermal));
    desk.fillCart(3);
    PaymentScreen* screen = desk.openPayment();
    screen->validateButton()->click();
    ASSERT_TRUE(SaleDesk::waitFor([&] { return desk.topDialog() && desk.topDialog()->findChild<QPdfView*>(); }));
    const LastSale* last = desk.pos().state().lastSale();
    ASSERT_TRUE(last && last->receipt);
    EXPECT_TRUE(desk.topDialogText().contains(last->receipt->reference + QStringLiteral(".pdf")));
    EXPECT_TRUE(desk.backend->rawJobs.isEmpty()) << "the preview prints nothing by itself";

    // The page shown is the page of this sale's receipt.
    QPdfDocument* shown = desk.topDialog()->findChild<QPdfView*>()->document();
    const PosBootstrap& boot = *desk.app->controller().state().boot();
    QByteArray expected =
        runTask(documents.render(*last->receipt, thermal, boot, QStringLiteral("fr"), true, fr.translator()));
    QBuffer buffer(&expected);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument rendered;
    rendered.load(&buffer);
    ASSERT_GE(shown->pageCount(), 1);
    EXPECT_EQ(firstPage(*shown), firstPage(rendered));

    desk.topDialog()->findChild<QPushButton*>(QStringLiteral("pdfPrint"))->click();
    ASSERT_TRUE(SaleDesk::waitFor([&] { return desk.topDialog() == nullptr; }));
    EXPECT_EQ(printedRows(desk, 1), expectedRows(desk, *last->receipt));
    EXPECT_TRUE(SaleDesk::waitFor([&] { return paymentClosed(desk); })) << "closed once the preview was";
}

TEST(PaymentSale, CardThroughTheTerminalPendingTwiceThenApproved) {
    SaleDesk desk;
    REQUIRE_DESK(desk);
    desk.fillCart(2);
    PaymentScreen* screen = desk.openPayment();
    TerminalTimings fast;
    fast.pollMs = 20;
    fast.approvedCloseMs = 50;
    screen->setTerminalTimings(fast);
    desk.odoo->setTerminalOutcome("", "pending");
    desk.press(screen, Qt::Key_F3);  // "Carte bancaire", with a terminal, replaces the automatic cash line
    ASSERT_EQ(screen->entry().lines().size(), 1u);
    ASSERT_TRUE(screen->entry().lines()[0].method.isTerminal());
    desk.press(screen, Qt::Key_Return);
    ASSERT_TRUE(SaleDesk::waitFor([&] { return desk.topDialog() != nullptr; }));
    EXPECT_TRUE(screen->busy());
    ASSERT_TRUE(SaleDesk::waitFor([&] { return desk.odoo->requests("terminal_payment_status").size() >= 3; }));
    EXPECT_EQ(desk.odoo->requests("terminal_payment_start").size(), 1u);
    desk.press(screen, Qt::Key_Escape);  // keys do not reach a screen under a dialog
    const TerminalFlow* flow = desk.topDialog()->findChild<TerminalFlow*>();
    ASSERT_NE(flow, nullptr);
    ASSERT_TRUE(flow->line().terminalRef);
    EXPECT_EQ(flow->phase(), TerminalFlow::Phase::waiting);
    desk.odoo->setTerminalOutcome(flow->line().terminalRef->toStdString(), "approved");
    ASSERT_TRUE(SaleDesk::waitFor([&] { return paymentClosed(desk); }, 20000));

    const LastSale* last = desk.pos().state().lastSale();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->state, SaleState::confirmed);
    const auto submits = desk.odoo->requests("submit_order");
    ASSERT_EQ(submits.size(), 1u);
    const std::string dump = submits.dump();
    EXPECT_NE(dump.find("terminal_ref"), std::string::npos);
    EXPECT_NE(dump.find("PZ"), std::string::npos) << "the transaction id travels with the sale";
    // The receipt and the customer's and merchant's card slips.
    ASSERT_TRUE(SaleDesk::waitFor([&] { return desk.backend->rawJobs.size() >= 3; }, 20000));
    EXPECT_EQ(desk.backend->rawJobs.size(), 3);
    ASSERT_TRUE(last->receipt);
    const std::vector<QByteArray> receipt = expectedRows(desk, *last->receipt);
    const int receipts =
        int(std::count_if(desk.backend->rawBytes.cbegin(), desk.backend->rawBytes.cend(),
                          [&](const QByteArray& job) { return SaleDesk::rasterRows(job) == receipt; }));
    EXPECT_EQ(receipts, 1) << "the receipt is one of the three jobs: "
                           << desk.backend->rawJobs.join(", ").toStdString();
}

TEST(PaymentSale, SplitBetweenCashAndTransfer) {
    SaleDesk desk;
    REQUIRE_DESK(desk);
    desk.fillCart(4);
    const double due = desk.pos().state().totals().dueCash;
    PaymentScreen* screen = desk.openPayment();
    desk.type(screen, QStringLiteral("10"));
    desk.press(screen, Qt::Key_F2);
    ASSERT_EQ(screen->entry().lines().size(), 2u);
    EXPECT_NEAR(screen->entry().lines()[1].amount, due - 10, 0.001);
    EXPECT_TRUE(screen->entry().check().ok());
    desk.press(screen, Qt::Key_Enter);
    ASSERT_TRUE(SaleDesk::waitFor([&] { return paymentClosed(desk); }));
    const auto submits = desk.odoo->requests("submit_order");
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_EQ(desk.pos().state().lastSale()->state, SaleState::confirmed);
    EXPECT_NE(submits.dump().find("\"payment_method_id\":2"), std::string::npos);
    EXPECT_EQ(printedRows(desk, 1), expectedRows(desk, *desk.pos().state().lastSale()->receipt));
}

TEST(PaymentSale, AnUnansweredSaleIsSettledOnTheReceiptScreenThenPrintedOnce) {
    SaleDesk desk([](FakeOdoo& odoo) {
        odoo.setFault({{"method", "load_bootstrap"},
                       {"kind", "patch"},
                       {"path", "/config/corvel_offline_sales"},
                       {"result", false}});
    });
    REQUIRE_DESK(desk);
    desk.fillCart(2);
    desk.odoo->setFault({{"method", "submit_order"}, {"kind", "close_after"}, {"nth", 1}});
    PaymentScreen* screen = desk.openPayment();
    screen->validateButton()->click();
    ReceiptScreen* receipt = nullptr;
    ASSERT_TRUE(SaleDesk::waitFor([&] { return (receipt = desk.nav.findChild<ReceiptScreen*>()) != nullptr; }));
    EXPECT_EQ(receipt->titleText(), fr.t(QStringLiteral("sale.unconfirmed")));
    EXPECT_FALSE(receipt->newSaleButton()->isEnabled());
    EXPECT_FALSE(receipt->printChoices()->isVisibleTo(receipt));
    EXPECT_FALSE(receipt->leave()) << "no way back to selling until the sale is settled";
    EXPECT_FALSE(desk.pos().state().cart().isEmpty()) << "the cart is kept meanwhile";
    EXPECT_TRUE(desk.backend->rawJobs.isEmpty());

    receipt->retryButton()->click();
    ASSERT_TRUE(SaleDesk::waitFor([&] { return receipt->flow().state() == SaleState::confirmed; }));
    EXPECT_EQ(receipt->titleText(), fr.t(QStringLiteral("sale.confirmed")));
    EXPECT_TRUE(receipt->newSaleButton()->isEnabled());
    EXPECT_TRUE(desk.pos().state().cart().isEmpty());
    ASSERT_TRUE(SaleDesk::waitFor([&] { return desk.backend->rawJobs.size() >= 1; }, 20000));
    SaleDesk::waitFor([] { return false; }, 300);
    EXPECT_EQ(desk.backend->rawJobs.size(), 1) << "one receipt";
    receipt->newSaleButton()->click();
    ASSERT_TRUE(SaleDesk::waitFor([&] { return paymentClosed(desk); })) << "the payment screen closed behind it";
}

// The sale reached the server, but its answer was cut. "Vérifier dans Odoo et annuler", asked while the server answers
// with what does not name the sale (nothing, "exists" as text, another sale's record with this reference), cancels
// nothing: the cashier is told the answer does not say, the sale stays unconfirmed in the journal and its cart stays.
// The server's plain answer then confirms it, and the server holds it once.
TEST(PaymentSale, ACheckedCancellationCancelsNothingOnAnAnswerThatDoesNotNameTheSale) {
    SaleDesk desk([](FakeOdoo& odoo) {
        odoo.setFault({{"method", "load_bootstrap"},
                       {"kind", "patch"},
                       {"path", "/config/corvel_offline_sales"},
                       {"result", false}});
    });
    REQUIRE_DESK(desk);
    desk.fillCart(2);
    desk.odoo->setFault({{"method", "submit_order"}, {"kind", "close_after"}, {"nth", 1}});
    desk.openPayment()->validateButton()->click();
    ReceiptScreen* receipt = nullptr;
    ASSERT_TRUE(SaleDesk::waitFor([&] { return (receipt = desk.nav.findChild<ReceiptScreen*>()) != nullptr; }));
    ASSERT_EQ(receipt->flow().state(), SaleState::unconfirmed);
    const PendingOrder sale = receipt->flow().outcome().order;
    const auto status = [&] {
        auto found = desk.app->folder.store().getOrder(sale.uuid);
        found.waitForFinished();
        return found.result()->status;
    };
    const FakeJson answers[] = {
        FakeJson::object(),
        {{"exists", "yes"}},
        {{"exists", true},
         {"id", 1},
         {"uuid", "00000000-0000-4000-8000-000000000000"},
         {"pos_reference", sale.reference.toStdString()}},
    };
    // The check starts once the confirmation's route has finished, a turn of the event loop after the click: each
    // step waits for the check it started to end, never for what the step before left.
    bool checked = false;
    QObject::connect(&receipt->flow(), &ReceiptFlow::changed, receipt, [&] { checked |= receipt->flow().busy(); });
    for (const FakeJson& answer : answers) {
        SCOPED_TRACE(answer.dump());
        desk.odoo->setFault({{"method", "get_order_status"}, {"kind", "result"}, {"result", answer}});
        checked = false;
        receipt->checkCancelButton()->click();
        QPushButton* confirm = nullptr;
        ASSERT_TRUE(SaleDesk::waitFor([&] {
            QWidget* dialog = desk.topDialog();
            confirm = dialog != nullptr ? dialog->findChild<QPushButton*>(QStringLiteral("confirmButton")) : nullptr;
            return confirm != nullptr;
        }));
        confirm->click();
        ASSERT_TRUE(SaleDesk::waitFor([&] { return checked && !receipt->flow().busy(); }));
        EXPECT_EQ(fr.error(receipt->flow().error()), fr.t(QStringLiteral("err.ORDER_STATUS_UNKNOWN")));
        EXPECT_EQ(receipt->flow().state(), SaleState::unconfirmed);
        EXPECT_EQ(status(), QStringLiteral("pending"));
        EXPECT_FALSE(desk.pos().state().cart().isEmpty());
        EXPECT_EQ(receipt->titleText(), fr.t(QStringLiteral("sale.unconfirmed")));
    }
    desk.odoo->clearFaults();
    checked = false;
    receipt->checkCancelButton()->click();
    QPushButton* confirm = nullptr;
    ASSERT_TRUE(SaleDesk::waitFor([&] {
        QWidget* dialog = desk.topDialog();
        confirm = dialog != nullptr ? dialog->findChild<QPushButton*>(QStringLiteral("confirmButton")) : nullptr;
        return confirm != nullptr;
    }));
    confirm->click();
    ASSERT_TRUE(SaleDesk::waitFor([&] { return checked && !receipt->flow().busy(); }));
    EXPECT_EQ(receipt->flow().state(), SaleState::confirmed);
    EXPECT_EQ(status(), QStringLiteral("synced"));
    EXPECT_EQ(desk.odoo->requests("submit_order").size(), 1u);
    const FakeJson held =
        desk.odoo->executeKw("get_order_status", FakeJson::array({1, sale.uuid.toStdString()}))["result"];
    EXPECT_EQ(held["exists"], true);
}

TEST(PaymentSale, APriceMismatchResynchronisesAndKeepsThePayment) {
    SaleDesk desk;
    REQUIRE_DESK(desk);
    desk.fillCart(2);
    desk.odoo->setFault({{"method", "submit_order"},
                         {"kind", "refusal"},
                         {"code", "TOTAL_MISMATCH"},
                         {"text", "The total changed"},
                         {"nth", 1}});
    const size_t syncsBefore = desk.odoo->requests("load_bootstrap").size();
    PaymentScreen* screen = desk.openPayment();
    QPushButton* validate = screen->validateButton();
    const QString label = validate->text();
    validate->click();
    expectValidating(screen, label);
    ASSERT_TRUE(SaleDesk::waitFor([&] { return desk.topDialog() != nullptr; }));
    EXPECT_TRUE(desk.topDialogText().contains(fr.t(QStringLiteral("pos.msg_prices_updated"))));
    EXPECT_TRUE(desk.topDialogText().contains(fr.t(QStringLiteral("pay.rejected_title"))));
    expectValidating(screen, label);
    ASSERT_TRUE(SaleDesk::waitFor([&] { return desk.odoo->requests("load_bootstrap").size() > syncsBefore; }));
    desk.nav.dismissTop();
    ASSERT_TRUE(SaleDesk::waitFor([&] { return !screen->busy(); }));
    // The refusal ends the work: the ring stops, the label comes back and the cashier can validate again.
    EXPECT_FALSE(screen->validateProgress()->ring()->isVisible());
    EXPECT_FALSE(screen->validateProgress()->ring()->isTurning());
    EXPECT_EQ(validate->text(), label);
    EXPECT_TRUE(validate->isEnabled());
    EXPECT_TRUE(validate->accessibleDescription().isEmpty());
    EXPECT_EQ(desk.paymentScreen(), screen) << "the screen stays with its lines";
    EXPECT_EQ(screen->entry().lines().size(), 1u);
    EXPECT_FALSE(desk.pos().state().cart().isEmpty());
    EXPECT_TRUE(desk.backend->rawJobs.isEmpty());
    // The synchronisation ends before the till goes away.
    const auto synced = [&] {
        const AppState& state = desk.app->controller().state();
        return !state.busy() && (state.notice() == QStringLiteral("notice.sync_done") || state.error());
    };
    ASSERT_TRUE(SaleDesk::waitFor(synced, 30000));
    EXPECT_FALSE(desk.app->controller().state().error());
}

TEST(PaymentSale, ATemplateFailureAfterAConfirmedSaleStillClosesThePaymentScreen) {
    SaleDesk desk;
    REQUIRE_DESK(desk);
    const auto damage = [&](const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(desk.app->folder.databasePath().toUtf8().constData(), &db), SQLITE_OK);
        // The till may be writing (its heartbeat, its journal): the damage waits its turn like any other writer.
        sqlite3_busy_timeout(db, 30000);
        const int changed = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
        ASSERT_EQ(changed, SQLITE_OK);
    };
    // A stored template that is not JSON costs only its layout: the receipt prints in the default one, and the
    // cashier is told why.
    damage("UPDATE templates SET data = '{broken' WHERE doc_type = 'thermal'");
    desk.fillCart(2);
    desk.openPayment()->validateButton()->click();
    ASSERT_TRUE(SaleDesk::waitFor([&] { return paymentClosed(desk) && desk.backend->rawJobs.size() == 1; }));
    EXPECT_EQ(desk.pos().state().lastSale()->state, SaleState::confirmed);
    const std::vector<SetAsideRow> told = desk.context().appController().state().setAside();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.front().kind, SetAsideRow::Kind::printTemplate);
    desk.context().appController().clearSetAside();
    desk.backend->rawJobs.clear();

    // The template cannot be read at all.
    damage("DROP TABLE templates");
    desk.fillCart(2);
    PaymentScreen* screen = desk.openPayment();
    screen->validateButton()->click();
    ASSERT_TRUE(SaleDesk::waitFor([&] { return paymentClosed(desk); }));
    EXPECT_EQ(desk.pos().state().lastSale()->state, SaleState::confirmed);
    EXPECT_TRUE(desk.pos().state().cart().isEmpty());
    EXPECT_EQ(desk.topDialog(), nullptr) << "no \"Sale refused\"";
    // After the first sale's notice, which keeps its reading time.
    EXPECT_TRUE(SaleDesk::waitFor([&] {
        return desk.nav.toasts().isShowing() && desk.nav.toasts().kind() == ToastKind::Error;
    })) << "the printing error is told";
    EXPECT_TRUE(desk.backend->rawJobs.isEmpty());
}

TEST(PaymentSale, SessionReportPrintedOrQueuedSaysWhich) {
    SaleDesk desk;
    REQUIRE_DESK(desk);
    SessionReportPrint print = sessionReportPrinter(desk.base, desk.context());
    EXPECT_TRUE(runTask(print(false, std::nullopt)));
    ASSERT_TRUE(SaleDesk::waitFor([&] { return desk.backend->rawJobs.size() == 1; }));
    EXPECT_EQ(desk.nav.toasts().text(), fr.t(QStringLiteral("print.sent")));

    // The raw queue stops taking jobs: the report waits in the print queue, and the cashier is told so.
    ASSERT_TRUE(desk.cups.setEnabled(PrivateCups::rawQueue, false));
    EXPECT_TRUE(runTask(print(true, std::nullopt)));
    // The first notice keeps its reading time; the second follows it.
    EXPECT_TRUE(SaleDesk::waitFor([&] { return desk.nav.toasts().text() == fr.t(QStringLiteral("print.queued")); }));
    EXPECT_EQ(desk.printer->queue().size(), 1);
    desk.printer->cancelJob(desk.printer->queue().front().id);
}

}  // namespace
}  // namespace corvel::test

namespace corvel::test {
namespace {

QString compact(QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// The words of a PDF, without spaces of any kind (amounts carry narrow no-break spaces).
QString pdfWords(const QByteArray& pdf) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/ticket.pdf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
        return {};
    }
    file.close();
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0) {
        return {};
    }
    return compact(QString::fromUtf8(pdftotext.readAllStandardOutput()));
}

// The server's record of a sale the till journaled.
Json serverRecord(SaleDesk& desk, const QString& uuid) {
    auto row = desk.app->services().store().getOrder(uuid);
    row.waitForFinished();
    return row.result() && row.result()->result ? *row.result()->result : Json::object();
}

// A cash sale that cash rounding settles at other than its total, paid with a round note and paid exactly: the
// receipt screen, the last-sale card, the customer display's thank-you panel and the printed ticket show the same
// total, rounding, amount paid and change as the server recorded, and they add up.
TEST(PaymentSale, ARoundedCashSaleAddsUpTheSameEverywhere) {
    SaleDesk desk;
    REQUIRE_DESK(desk);
    runTask(
        desk.context().settings().update(desk.context().settings().state().copyWith({.askDocTypeAfterSale = true})));
    const CurrencyInfo currency = desk.app->controller().state().boot()->currency();
    const QString language = QStringLiteral("fr");
    const auto money = [&](double amount) { return Fmt::money(amount, currency, language); };
    for (const bool exact : {false, true}) {
        SCOPED_TRACE(exact ? "paid exactly" : "paid with a note");
        // The smallest cart of distinct products that the rounding moves.
        for (int lines = 1; lines < 12; ++lines) {
            desk.pos().clearCart();
            desk.fillCart(lines + (exact ? 1 : 0));
            const CartTotals& totals = desk.pos().state().totals();
            if (totals.dueCash != totals.total) {
                break;
            }
        }
        const double total = desk.pos().state().totals().total;
        const double due = desk.pos().state().totals().dueCash;
        ASSERT_NE(total, due);
        PaymentScreen* screen = desk.openPayment();
        ASSERT_NE(screen, nullptr);
        const double tendered = exact ? due : std::ceil(due / 100) * 100;
        if (!exact) {
            desk.type(screen, QString::number(tendered));
        }
        screen->validateButton()->click();
        ReceiptScreen* receipt = nullptr;
        ASSERT_TRUE(SaleDesk::waitFor([&] {
            for (ReceiptScreen* shown : desk.nav.findChildren<ReceiptScreen*>()) {
                if (shown->isVisible() && shown->flow().state() == SaleState::confirmed) {
                    receipt = shown;
                }
            }
            return receipt != nullptr;
        }));
        const LastSale* last = desk.pos().state().lastSale();
        ASSERT_NE(last, nullptr);
        ASSERT_TRUE(last->receipt);

        // What the server recorded.
        const Json order = serverRecord(desk, last->uuid);
        ASSERT_TRUE(order.contains("amount_total")) << order.dump();
        const double recordedTotal = order["amount_total"].get<double>();
        const double change = order["amount_return"].get<double>();
        const double settled = order["amount_paid"].get<double>();
        const double rounding = floatRound(settled - recordedTotal, 0.01);
        EXPECT_NEAR(recordedTotal, total, 0.001);
        EXPECT_NEAR(settled, due, 0.001);
        EXPECT_NEAR(change, floatRound(tendered - due, 0.01), 0.001);
        ASSERT_NE(rounding, 0.0);

        // The receipt screen.
        const QString figures =
            fr.t(QStringLiteral("pos.figures_rounded"), {{QStringLiteral("rounding"), Fmt::isolated(money(rounding))},
                                                         {QStringLiteral("paid"), Fmt::isolated(money(tendered))}});
        const QString changeText =
            fr.t(QStringLiteral("pos.change_due"), {{QStringLiteral("amount"), Fmt::isolated(money(change))}});
        EXPECT_EQ(receipt->findChild<QLabel*>(QStringLiteral("receiptTotal"))->text(), money(recordedTotal));
        QLabel* shownFigures = receipt->findChild<QLabel*>(QStringLiteral("receiptFigures"));
        ASSERT_NE(shownFigures, nullptr);
        EXPECT_EQ(shownFigures->text(), figures);
        EXPECT_EQ(receipt->findChild<QLabel*>(QStringLiteral("receiptChange"))->isVisibleTo(receipt), change > 0);
        if (change > 0) {
            EXPECT_EQ(receipt->findChild<QLabel*>(QStringLiteral("receiptChange"))->text(), changeText);
        }

        // The last-sale card and the customer display: the same figures.
        LastSaleCard card(desk.base);
        card.show(*last, money, true);
        EXPECT_EQ(card.totalText(), money(recordedTotal));
        EXPECT_EQ(card.figuresText(), figures);
        EXPECT_EQ(card.changeText(), change > 0 ? changeText : QString());
        const DisplaySale thanked = DisplayStateBuilder::finishedSale(*last);
        EXPECT_NEAR(thanked.total, recordedTotal, 0.001);
        EXPECT_NEAR(thanked.rounding, rounding, 0.001);
        EXPECT_NEAR(thanked.change, change, 0.001);
        EXPECT_NEAR(thanked.paid(), tendered, 0.001);

        // The ticket: the document printed is the receipt's, and it says the same.
        DocumentService documents(desk.app->folder.store(), *desk.printer);
        const PosBootstrap& boot = *desk.app->controller().state().boot();
        const PrintTemplate tpl = runTask(documents.templateFor(1, QStringLiteral("thermal")));
        const QByteArray pdf = runTask(documents.render(*last->receipt, tpl, boot, language, true, fr.translator()));
        const QString ticket = pdfWords(pdf);
        for (const QString& shown : {money(recordedTotal), fr.t(QStringLiteral("pos.rounding")) + money(rounding),
                                     fr.t(QStringLiteral("pay.due")) + money(settled), money(tendered)}) {
            EXPECT_TRUE(ticket.contains(compact(shown))) << shown.toStdString() << " in " << ticket.toStdString();
        }
        // The queue's file still holds the sale's first print: only this print's own output is compared.
        QFile::remove(desk.cups.outputOf(PrivateCups::rawQueue));
        receipt->findChild<QPushButton*>(QStringLiteral("print_thermal"))->click();
        const std::vector<QByteArray> printed = printedRows(desk, 1);
        EXPECT_TRUE(printed == SaleDesk::rasterRows(runTask(desk.printer->escPosJob(pdf, tpl))));
        desk.backend->rawJobs.clear();
        const QPointer<ReceiptScreen> left = receipt;
        receipt->newSaleButton()->click();
        ASSERT_TRUE(SaleDesk::waitFor([&] { return paymentClosed(desk) && (!left || !left->isVisible()); }));
    }
}

// A sale that a reward brings to 0,00 validates from the payment screen at once, with the line the screen added
// itself, and is recorded with no payment.
TEST(PaymentSale, ASaleBroughtToZeroByARewardValidatesFromThePaymentScreen) {
    SaleDesk desk;
    REQUIRE_DESK(desk);
    PosController& pos = desk.pos();
    const std::optional<LoyaltyProgramDef> program = pos.loyaltyProgram();
    ASSERT_TRUE(program);
    const auto tenOff = std::find_if(program->rewards.begin(), program->rewards.end(),
                                     [](const LoyaltyRewardDef& r) { return r.id == 1; });
    ASSERT_NE(tenOff, program->rewards.end());
    for (const Partner& partner : desk.app->controller().state().partners()) {
        if ((partner.id() * 37) % 400 >= 150) {
            pos.setPartner(partner);
            break;
        }
    }
    ASSERT_TRUE(SaleDesk::waitFor([&] { return pos.state().cart().loyaltyPoints.has_value(); }));
    // One item under 10,00 with its taxes.
    const PosBootstrap& boot = *desk.app->controller().state().boot();
    for (const Product& product : desk.app->controller().state().catalog()->products()) {
        if (product.data().value("to_weight", false) || product.data().value("is_combo", false) ||
            product.data().value("corvel_open_price", false) || !(product.lstPrice() > 0)) {
            continue;
        }
        Cart one(boot.config().pricelistId());
        one.add(product, false, 1);
        const double total = CartCalculator(boot).compute(one).total;
        if (total > 0 && total <= 10) {
            pos.addProduct(product);
            break;
        }
    }
    ASSERT_EQ(pos.state().cart().lines.size(), 1u);
    ASSERT_TRUE(pos.applyReward(*tenOff));
    ASSERT_EQ(pos.state().totals().total, 0.0);

    PaymentScreen* screen = desk.openPayment();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->entry().lines().size(), 1u) << "the screen adds its line of 0,00 as on any sale";
    EXPECT_EQ(screen->entry().lines()[0].amount, 0.0);
    EXPECT_FALSE(screen->entry().check().error) << screen->entry().check().error->toStdString();
    ASSERT_TRUE(SaleDesk::waitFor([&] { return screen->validateButton()->isEnabled(); }));
    screen->validateButton()->click();
    ASSERT_TRUE(SaleDesk::waitFor([&] { return paymentClosed(desk); }));
    const LastSale* last = pos.state().lastSale();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->state, SaleState::confirmed);
    const FakeJson sent = desk.odoo->requests("submit_order");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0]["args"][1]["payments"].empty()) << "nothing paid, no payment sent";
    const Json order = serverRecord(desk, last->uuid);
    EXPECT_EQ(order.value("amount_total", -1.0), 0.0);
    EXPECT_TRUE(order.value("payments", Json::array()).empty());
}

// The smallest cart of distinct products (from `from` lines on) whose cash due cash rounding moves off its total.
void fillRoundedCart(SaleDesk& desk, int from = 1) {
    for (int lines = from; lines < from + 12; ++lines) {
        desk.pos().clearCart();
        desk.fillCart(lines);
        if (desk.pos().state().totals().dueCash != desk.pos().state().totals().total) {
            return;
        }
    }
}

// The thank-you panel's figures: a text and an amount per line.
std::vector<std::pair<QString, double>> thanksFigures(const DisplaySale& sale) {
    std::vector<std::pair<QString, double>> figures;
    for (const ThanksPanel::Row& row : ThanksPanel::rows(sale)) {
        figures.emplace_back(row.key, floatRound(row.amount, 0.01));
    }
    return figures;
}

// Card first, then F1 for the rest of a sale that cash rounding moves: the cash line is prefilled with what closes
// the sale once rounded and Validate is enabled at once; the screen, the ticket and the server agree on the
// rounding.
TEST(PaymentSale, CardThenCashForTheRestClosesTheSaleUnderCashRounding) {
    SaleDesk desk;
    REQUIRE_DESK(desk);
    const CurrencyInfo currency = desk.app->controller().state().boot()->currency();
    const auto money = [&](double amount) { return Fmt::money(amount, currency, QStringLiteral("fr")); };
    fillRoundedCart(desk, 3);
    const CartTotals totals = desk.pos().state().totals();
    ASSERT_NE(totals.dueCash, totals.dueOther);
    const double card = std::floor(totals.dueOther / 2);
    ASSERT_GT(card, 0);
    PaymentScreen* screen = desk.openPayment();
    ASSERT_NE(screen, nullptr);
    TerminalTimings fast;
    fast.pollMs = 20;
    fast.approvedCloseMs = 50;
    screen->setTerminalTimings(fast);
    desk.press(screen, Qt::Key_F3);  // the card replaces the automatic cash line
    desk.type(screen, QString::number(card));
    desk.press(screen, Qt::Key_F1);
    ASSERT_EQ(screen->entry().lines().size(), 2u);
    const double rest = floatRound(totals.dueCash - card, 0.01);
    EXPECT_NEAR(screen->entry().lines()[1].amount, rest, 0.001) << "the rest that closes the sale in cash";
    const PaymentCheck check = screen->entry().check();
    EXPECT_FALSE(check.error) << check.error->toStdString();
    EXPECT_EQ(check.remaining, 0.0);
    EXPECT_EQ(check.change, 0.0);
    EXPECT_EQ(screen->amountText("due"), money(totals.dueCash));
    EXPECT_EQ(screen->amountText("remaining"), money(0));
    EXPECT_TRUE(screen->errorLabel()->text().isEmpty() || !screen->errorLabel()->isVisible());
    ASSERT_TRUE(SaleDesk::waitFor([&] { return screen->validateButton()->isEnabled(); }));

    desk.press(screen, Qt::Key_Return);
    ASSERT_TRUE(SaleDesk::waitFor([&] { return paymentClosed(desk); }, 20000));
    const LastSale* last = desk.pos().state().lastSale();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->state, SaleState::confirmed);
    ASSERT_TRUE(last->receipt);

    // What the server recorded: the card and the cash rest, paid to the rounded due, no change.
    const FakeJson sent = desk.odoo->requests("submit_order");
    ASSERT_EQ(sent.size(), 1u);
    const Json payments = sent[0]["args"][1]["payments"];
    ASSERT_EQ(payments.size(), 2u) << payments.dump();
    const Json order = serverRecord(desk, last->uuid);
    ASSERT_TRUE(order.contains("amount_total")) << order.dump();
    const double recordedTotal = order["amount_total"].get<double>();
    const double settled = order["amount_paid"].get<double>();
    const double rounding = floatRound(settled - recordedTotal, 0.01);
    EXPECT_NEAR(recordedTotal, totals.total, 0.001);
    EXPECT_NEAR(settled, totals.dueCash, 0.001);
    EXPECT_EQ(order["amount_return"].get<double>(), 0.0);
    EXPECT_NE(rounding, 0.0);
    EXPECT_NEAR(last->figures.rounding, rounding, 0.001);
    EXPECT_NEAR(last->figures.paid, settled, 0.001);

    // The ticket: rendered from the sale's receipt it shows the total, the rounding, the due and both payments.
    DocumentService documents(desk.app->folder.store(), *desk.printer);
    const PosBootstrap& boot = *desk.app->controller().state().boot();
    const PrintTemplate tpl = runTask(documents.templateFor(1, QStringLiteral("thermal")));
    const QByteArray pdf =
        runTask(documents.render(*last->receipt, tpl, boot, QStringLiteral("fr"), true, fr.translator()));
    const QString ticket = pdfWords(pdf);
    for (const QString& shown : {money(recordedTotal), fr.t(QStringLiteral("pos.rounding")) + money(rounding),
                                 fr.t(QStringLiteral("pay.due")) + money(settled), money(card), money(rest)}) {
        EXPECT_TRUE(ticket.contains(compact(shown))) << shown.toStdString() << " in " << ticket.toStdString();
    }
    // The receipt and the customer's and merchant's card slips went to the printer.
    EXPECT_TRUE(SaleDesk::waitFor([&] { return desk.backend->rawJobs.size() >= 3; }, 20000));
    EXPECT_EQ(desk.backend->rawJobs.size(), 3);
}

// The customer display thanks the customer with what they had to pay, the rounded due, under the total and its
// rounding, as the ticket and the server have it.
TEST(PaymentSale, TheThankYouPanelShowsWhatTheCustomerHadToPay) {
    SaleDesk desk;
    REQUIRE_DESK(desk);
    fillRoundedCart(desk);
    const CartTotals totals = desk.pos().state().totals();
    ASSERT_NE(totals.dueCash, totals.total);
    PaymentScreen* screen = desk.openPayment();
    ASSERT_NE(screen, nullptr);
    const double tendered = std::ceil(totals.dueCash / 100) * 100;
    desk.type(screen, QString::number(tendered));
    screen->validateButton()->click();
    ASSERT_TRUE(SaleDesk::waitFor([&] { return paymentClosed(desk); }));
    const LastSale* last = desk.pos().state().lastSale();
    ASSERT_NE(last, nullptr);
    ASSERT_TRUE(last->receipt);
    const Json order = serverRecord(desk, last->uuid);
    ASSERT_TRUE(order.contains("amount_total")) << order.dump();
    const double total = order["amount_total"].get<double>();
    const double settled = order["amount_paid"].get<double>();
    const double change = order["amount_return"].get<double>();
    const double rounding = floatRound(settled - total, 0.01);
    ASSERT_NE(rounding, 0.0);

    // What the till sends the display, read back as the display reads it.
    const DisplaySale thanked = DisplaySale::fromJson(DisplayStateBuilder::finishedSale(*last).toJson());
    const std::vector<std::pair<QString, double>> expected = {{QStringLiteral("pos.total"), total},
                                                              {QStringLiteral("pos.rounding"), rounding},
                                                              {QStringLiteral("cd.total"), settled},
                                                              {QStringLiteral("cd.paid"), tendered},
                                                              {QStringLiteral("cd.change"), change}};
    EXPECT_EQ(thanksFigures(thanked), expected);

    // The ticket printed says the same: the total, the rounding and the due.
    const CurrencyInfo currency = desk.app->controller().state().boot()->currency();
    const auto money = [&](double amount) { return Fmt::money(amount, currency, QStringLiteral("fr")); };
    DocumentService documents(desk.app->folder.store(), *desk.printer);
    const PosBootstrap& boot = *desk.app->controller().state().boot();
    const PrintTemplate tpl = runTask(documents.templateFor(1, QStringLiteral("thermal")));
    const QByteArray pdf =
        runTask(documents.render(*last->receipt, tpl, boot, QStringLiteral("fr"), true, fr.translator()));
    EXPECT_EQ(printedRows(desk, 1), SaleDesk::rasterRows(runTask(desk.printer->escPosJob(pdf, tpl))));
    const QString ticket = pdfWords(pdf);
    for (const QString& shown : {money(total), fr.t(QStringLiteral("pos.rounding")) + money(rounding),
                                 fr.t(QStringLiteral("pay.due")) + money(settled)}) {
        EXPECT_TRUE(ticket.contains(compact(shown))) << shown.toStdString() << " in " << ticket.toStdString();
    }
}

// A card payment whose start was cut before the server acted: the terminal never received it, its status says it
// knows no such payment and its cancel cannot confirm anything. It can never be approved, so once asked it is
// settled as not taken, and the cashier sends it again, or removes it and takes cash; either way the sale ends once
// and the till is free for the next customer.
TEST(PaymentSale, ACardStartThatNeverReachedTheTerminalIsSettledAsNotTaken) {
    enum class Way { sendAgain, removeAndPayCash };
    for (const Way way : {Way::sendAgain, Way::removeAndPayCash}) {
        SCOPED_TRACE(way == Way::sendAgain ? "sent again" : "removed, paid in cash");
        SaleDesk desk;
        REQUIRE_DESK(desk);
        desk.fillCart(2);
        PaymentScreen* screen = desk.openPayment();
        ASSERT_NE(screen, nullptr);
        TerminalTimings fast;
        fast.pollMs = 20;
        fast.approvedCloseMs = 50;
        fast.cancelCheckMs = 20;
        screen->setTerminalTimings(fast);
        desk.odoo->setTerminalOutcome("", "approved");
        desk.odoo->setFault({{"method", "terminal_payment_start"}, {"kind", "close"}, {"times", 1}});
        desk.press(screen, Qt::Key_F3);
        ASSERT_EQ(screen->entry().lines().size(), 1u);
        const QString uuid = screen->entry().lines()[0].uuid;
        const auto flowShowing = [&](TerminalFlow::Phase phase) -> TerminalFlow* {
            QWidget* dialog = desk.topDialog();
            TerminalFlow* flow = dialog ? dialog->findChild<TerminalFlow*>() : nullptr;
            return flow && flow->phase() == phase ? flow : nullptr;
        };
        const auto pressOk = [&] {
            TerminalDialog* dialog = desk.topDialog()->findChild<TerminalDialog*>();
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(dialog->okButton()->isVisible());
            dialog->okButton()->click();
            ASSERT_TRUE(SaleDesk::waitFor([&] { return desk.topDialog() == nullptr && !screen->busy(); }));
        };

        // The start is cut without an answer: the terminal may have been asked, so the payment is kept.
        desk.press(screen, Qt::Key_Return);
        ASSERT_TRUE(SaleDesk::waitFor([&] { return flowShowing(TerminalFlow::Phase::error) != nullptr; }, 30000));
        pressOk();
        ASSERT_EQ(screen->entry().lines().size(), 1u);
        EXPECT_TRUE(screen->entry().lines()[0].terminalSent);
        EXPECT_TRUE(desk.pos().state().cart().holdsCardPayment());
        const QString reference = screen->entry().lines()[0].terminalRef.value_or(QString());
        ASSERT_FALSE(reference.isEmpty());

        if (way == Way::sendAgain) {
            // Validate asks first under the same reference: the terminal knows no such payment.
            desk.press(screen, Qt::Key_Return);
            ASSERT_TRUE(
                SaleDesk::waitFor([&] { return flowShowing(TerminalFlow::Phase::cancelled) != nullptr; }, 30000));
            EXPECT_EQ(flowShowing(TerminalFlow::Phase::cancelled)->detail(),
                      fr.t(QStringLiteral("terminal.not_received")));
            pressOk();
            ASSERT_EQ(screen->entry().lines().size(), 1u);
            EXPECT_FALSE(screen->entry().lines()[0].terminalSent);
            EXPECT_FALSE(desk.pos().state().cart().holdsCardPayment());
            // Sent again, under the same reference, and approved.
            desk.press(screen, Qt::Key_Return);
        } else {
            // Removed: the cancel asks the terminal, which knows no such payment.
            screen->entry().select(uuid);
            desk.press(screen, Qt::Key_Delete);
            ASSERT_TRUE(SaleDesk::waitFor([&] { return !screen->busy() && screen->entry().lines().empty(); }, 30000))
                << "the payment the terminal never received stays in the sale";
            EXPECT_FALSE(desk.pos().state().cart().holdsCardPayment());
            desk.press(screen, Qt::Key_F1);
            ASSERT_TRUE(SaleDesk::waitFor([&] { return screen->validateButton()->isEnabled(); }));
            desk.press(screen, Qt::Key_Return);
        }
        ASSERT_TRUE(SaleDesk::waitFor([&] { return paymentClosed(desk); }, 30000));
        const LastSale* last = desk.pos().state().lastSale();
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->state, SaleState::confirmed);
        EXPECT_TRUE(desk.pos().state().cart().isEmpty()) << "the next customer can be served";
        const FakeJson sent = desk.odoo->requests("submit_order");
        ASSERT_EQ(sent.size(), 1u);
        const std::string payments = sent[0]["args"][1]["payments"].dump();
        if (way == Way::sendAgain) {
            EXPECT_NE(payments.find(reference.toStdString()), std::string::npos) << payments;
            EXPECT_NE(payments.find("PZ"), std::string::npos) << "the approval travels with the sale";
        } else {
            EXPECT_EQ(payments.find(reference.toStdString()), std::string::npos) << payments;
            EXPECT_EQ(payments.find("PZ"), std::string::npos) << payments;
        }
    }
}

}  // namespace
}  // namespace corvel::test

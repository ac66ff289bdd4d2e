/*
 * Ties ReceiptPrinter to a widget and to the application's services. Each coroutine here builds a
 * printer of its own and keeps it in its frame until the print is done, so the printer lives as
 * long as the task that uses it. The screen is held through a guarded pointer, while the
 * application context is held plainly and must outlive the tasks and the queue's callbacks.
 */
#include "ui/screens/payment/receipt_printing.h"

#include <QPointer>

#include "core/spawn.h"
#include "data/orders/order_service.h"
#include "state/app_context.h"
#include "state/app_services.h"
#include "state/settings_controller.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/pdf_dialog.h"

namespace corvel {

DocumentService documentServiceOf(AppContext& app) {
    return DocumentService(app.services().store(), app.services().printerService());
}

ReceiptPrinter receiptPrinterFor(QWidget* context, AppContext& app) {
    const AppSettings& settings = app.settings().state();
    // The guarded pointer turns null when the widget is destroyed, and both closures below hold a
    // copy of it. ReceiptPrinter asks the first before it calls the second.
    QPointer<QWidget> screen = context;
    PrintFeedback feedback{
        [screen] { return !screen.isNull(); },
        [screen](const QString& text, ToastKind kind) {
            // The two flags are error, then warning; an Info toast sets neither.
            showToast(screen, text, kind == ToastKind::Error, kind == ToastKind::Warning);
        },
    };
    ReceiptPrinter::Options options;
    options.showTaxes = settings.showTaxes();
    options.cardSlips = settings.cardSlips();
    AppContext* owner = &app;
    // Captures the application context and not the screen, because the print queue may call this
    // after the screen has closed. Settling is a task of its own, so it is spawned and the queue
    // does not wait for it.
    options.handed = [owner](int64_t configId, QString uuid) {
        spawn(owner->services().orderService().settleReceipt(configId, std::move(uuid)),
              QStringLiteral("settleReceipt"), owner->services().logger());
    };
    return ReceiptPrinter(documentServiceOf(app), options, S::of(context), app.services().logger(),
                          std::move(feedback));
}

// For prints that do not go through ReceiptPrinter. It does not ask whether the widget still
// exists, so the caller checks that first.
void showPrintOutcome(QWidget* context, PrintOutcome outcome) {
    const S texts = S::of(context);
    if (outcome == PrintOutcome::printed) {
        showToast(context, texts.t(QStringLiteral("print.sent")));
    } else {
        showToast(context, texts.t(QStringLiteral("print.queued")), false, true);
    }
}

// Drops the bool, so that a print can be handed to spawn as a task without a result.
QCoro::Task<void> printAndForget(QCoro::Task<bool> print) {
    co_await std::move(print);
}

QCoro::Task<bool> printReceipt(QWidget* context, AppContext& app, std::shared_ptr<ReceiptData> receipt, QString docType,
                               PosBootstrap bootstrap) {
    ReceiptPrinter printer = receiptPrinterFor(context, app);
    const bool printed = co_await printer.printReceipt(receipt, docType, bootstrap);
    co_return printed;
}

QCoro::Task<void> printCardSlipsAfterSale(QWidget* context, AppContext& app, std::shared_ptr<ReceiptData> receipt,
                                          PosBootstrap bootstrap) {
    ReceiptPrinter printer = receiptPrinterFor(context, app);
    co_await printer.printCardSlipsAfterSale(receipt, bootstrap);
}

QCoro::Task<void> previewReceipt(QWidget* context, AppContext& app, std::shared_ptr<ReceiptData> receipt,
                                 QString docType, PosBootstrap bootstrap) {
    QPointer<QWidget> screen = context;
    ReceiptPrinter printer = receiptPrinterFor(context, app);
    const std::optional<QByteArray> pdf = co_await printer.renderPreview(receipt, docType, bootstrap);
    // Nothing to show after a failed rendering, and nowhere to show it once the screen has closed
    // during the wait.
    if (!pdf || !screen) {
        co_return;
    }
    AppContext* appPtr = &app;
    // Runs when the cashier presses Print in the dialog. It builds a new printer, so the settings
    // are read again at that moment. A lambda coroutine reads its captures from the closure, so
    // the closure must live until the print has ended.
    PdfPrintAction print = [screen, appPtr, receipt, docType, bootstrap]() -> QCoro::Task<bool> {
        QWidget* where = screen.data();
        ReceiptPrinter again = receiptPrinterFor(where, *appPtr);
        const bool printed = co_await again.printReceipt(receipt, docType, bootstrap);
        co_return printed;
    };
    const QString fileName = receipt->reference + QStringLiteral(".pdf");
    co_await showPdfDialog(screen, *pdf, fileName, print);
}

}  // namespace corvel

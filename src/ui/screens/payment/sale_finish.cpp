#include "ui/screens/payment/sale_finish.h"

#include <QPointer>

#include "core/fmt.h"
#include "core/json_read.h"
#include "core/logger.h"
#include "core/spawn.h"
#include "data/orders/order_service.h"
#include "l10n/tr_context.h"
#include "printing/printer_service.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/pos_controller.h"
#include "state/settings_controller.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/navigator.h"
#include "ui/screens/payment/finish_plan.h"
#include "ui/screens/payment/receipt_printer.h"
#include "ui/screens/payment/receipt_printing.h"
#include "ui/screens/payment/receipt_screen.h"

namespace corvel {

namespace {

QCoro::Task<void> ignoreFailure(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

// The sale stays under way while its documents are on their way to the print queue.
QCoro::Task<void> holding(std::shared_ptr<const void> saleHold, QCoro::Task<void> task) {
    co_await std::move(task);
    saleHold.reset();
}

// The cashier or the settings want no receipt of the sale. A printed receipt settles itself when the printer took
// it (see ReceiptPrinter::Options::handed); until then a crash leaves it owed, and the next start tells it.
void settleReceipt(AppContext& app, const PendingOrder& sale) {
    spawn(app.services().orderService().settleReceipt(sale.configId, sale.uuid), QStringLiteral("settleReceipt"),
          app.services().logger());
}

void settleReceipt(AppContext& app, const SaleOutcome& outcome) {
    settleReceipt(app, outcome.order);
}

// The cashier left the receipt screen or the preview: a receipt printed from there and still waiting in the print
// queue is owed until the printer takes it.
void settleUnlessQueued(AppContext& app, const PendingOrder& sale) {
    if (!app.services().printerService().holdsSale(sale.uuid)) {
        settleReceipt(app, sale);
    }
}

void settleUnlessQueued(AppContext& app, const SaleOutcome& outcome) {
    settleUnlessQueued(app, outcome.order);
}

QCoro::Task<void> printOnly(QPointer<QWidget> where, AppContext* app, std::shared_ptr<ReceiptData> receipt,
                            QString docType, PosBootstrap bootstrap) {
    co_await printReceipt(where, *app, receipt, docType, bootstrap);
}

QCoro::Task<void> previewThenSlips(QPointer<QWidget> where, AppContext* app, std::shared_ptr<ReceiptData> receipt,
                                   QString docType, PosBootstrap bootstrap) {
    co_await previewReceipt(where, *app, receipt, docType, bootstrap);
    if (where) {
        co_await printCardSlipsAfterSale(where, *app, receipt, bootstrap);
    }
}

// The document of a finished sale, from the default document type's template.
QCoro::Task<void> finishDocument(QPointer<QWidget> context, AppContext* app, SaleOutcome outcome,
                                 PosBootstrap bootstrap, QString docType, std::shared_ptr<const void> saleHold) {
    // The payment screen closes at once; the window's navigator outlives it and shows the printing's toasts.
    QPointer<QWidget> where = Navigator::of(context);
    DocumentService documents = documentServiceOf(*app);
    const int64_t configId = bootstrap.config().id();
    const PrintTemplate tpl = co_await documents.templateFor(configId, docType);
    // The sale exists: its document goes out even when the screen that finished it is gone.
    if (!where) {
        co_return;
    }
    // A stored template that could not be read is told now, not at the next count of the journal: the ticket
    // comes out in the default layout, and the cashier should know why.
    app->appController().tellSetAsideNow();
    auto receipt = std::make_shared<ReceiptData>(*outcome.receipt);
    Logger& logger = app->services().logger();
    switch (FinishPlan::document(tpl.preview, tpl.autoPrint, bootstrap.config().autoPrint())) {
        case FinishPlan::Document::preview:
            co_await previewThenSlips(where, app, receipt, docType, bootstrap);
            settleUnlessQueued(*app, outcome);
            break;
        case FinishPlan::Document::print:
            spawn(holding(saleHold, ignoreFailure(printOnly(where, app, receipt, docType, bootstrap))),
                  QStringLiteral("printReceipt"), logger);
            break;
        case FinishPlan::Document::slipsOnly:
            settleReceipt(*app, outcome);
            spawn(holding(saleHold, ignoreFailure(printCardSlipsAfterSale(where, *app, receipt, bootstrap))),
                  QStringLiteral("printCardSlips"), logger);
            break;
    }
}

}  // namespace

QCoro::Task<bool> finishSale(QWidget* context, AppContext& app, SaleOutcome outcome) {
    // Taken before the first wait, and handed to the printing that goes on after this returns.
    const std::shared_ptr<const void> saleHold = app.posController().holdSaleFinish();
    QPointer<QWidget> screen = context;
    // What follows a wait reaches the window through this guard: the calling screen may be gone by then.
    const QPointer<Navigator> nav = Navigator::of(context);
    const AppSettings settings = app.settings().state();
    const AppState::BootPtr boot = app.appController().state().boot();
    const S texts = S::of(context);
    const QString title = texts.t(QStringLiteral("pay.rejected_title"));
    // A sale the server held before this payment is told on the receipt screen, where the cashier reads that what
    // was paid now beyond its record is to be given back.
    const FinishPlan::Step step = FinishPlan::step(outcome.state, outcome.error, settings.askDocTypeAfterSale(),
                                                   outcome.receipt.has_value(), outcome.recordedBefore);
    Logger& logger = app.services().logger();
    if (step == FinishPlan::Step::moneyToGiveBack) {
        // The order is the server's, its receipt the earlier copy's: nothing prints, the cashier gives the money back.
        settleReceipt(app, outcome);
        QString name = outcome.order.result ? JsonRead::qtext(*outcome.order.result, "name") : QString();
        if (name.isEmpty()) {
            name = outcome.receipt && !outcome.receipt->orderName.isEmpty() ? outcome.receipt->orderName
                                                                            : outcome.order.reference;
        }
        QWidget* where = screen ? static_cast<QWidget*>(screen) : nav.data();
        const TextParams params{{QStringLiteral("name"), Fmt::isolated(name)}};
        const QString message = texts.t(QStringLiteral("sale.correction_recorded_before_msg"), params);
        if (where) {
            co_await infoDialog(where, texts.t(QStringLiteral("sale.correction_recorded_before")), message);
        }
        co_return true;
    }
    if (FinishPlan::done(outcome.state)) {
        if (!boot || step == FinishPlan::Step::nothing) {
            settleReceipt(app, outcome);
            co_return true;
        }
        const QString reference = outcome.order.reference;
        std::exception_ptr failure;
        try {
            if (step == FinishPlan::Step::receiptScreen) {
                // A sale left unconfirmed (to the queue) printed nothing: its receipt stays owed, told on the last
                // sale's card and at the next start until it is printed. The page may have ended on the recorded
                // sale the one sold turned out to be: that sale's receipt is the one settled.
                const std::optional<PendingOrder> ended = co_await openReceiptScreen(context, app, outcome, *boot);
                if (ended) {
                    settleUnlessQueued(app, *ended);
                }
            } else {
                co_await finishDocument(screen, &app, outcome, *boot, settings.defaultDocType(), saleHold);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                logger.error(QStringLiteral("Receipt ") + reference + QStringLiteral(" not printed"),
                             QString::fromUtf8(error.what()));
            }
            // The sale exists: the payment screen closes anyway, so the message goes on the window.
            showToast(nav, ReceiptPrinter::failureText(texts, settings.defaultDocType(), failure), true);
        }
        co_return true;
    }
    settleReceipt(app, outcome);
    QString message;
    switch (step) {
        case FinishPlan::Step::pricesChanged: {
            AppController* controller = &app.appController();
            spawn(ignoreFailure(controller->syncNow(false)), QStringLiteral("syncNow"), logger);
            message = texts.t(QStringLiteral("pos.msg_prices_updated"));
            break;
        }
        case FinishPlan::Step::loyaltyRefused: {
            PosController* pos = &app.posController();
            spawn(ignoreFailure(pos->refreshLoyalty()), QStringLiteral("refreshLoyalty"), logger);
            message = texts.error(*outcome.error);
            break;
        }
        default:
            message = outcome.error ? texts.error(*outcome.error) : texts.t(QStringLiteral("err.generic"));
            break;
    }
    if (screen) {
        co_await infoDialog(screen, title, message);
    }
    co_return false;
}

}  // namespace corvel

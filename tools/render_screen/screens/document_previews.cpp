// The previews of the till's own documents, as the real program opens them: the session's report (X) on the receipt
// roll, an order's ticket on the roll, and an invoice on A4 under the shop's letterhead, over an empty page. Each
// starts on its figures at every zoom.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include "document_samples.h"
#include "l10n/s.h"
#include "printing/document_service.h"
#include "printing/documents/pdf_document_builder.h"
#include "screen_registry.h"
#include "ui/controls/navigator.h"
#include "ui/controls/pdf_dialog.h"
#include "ui/controls/route.h"

namespace corvel {
namespace {

PdfDocumentBuilder builderIn(const QString& language) {
    return PdfDocumentBuilder(true, DocumentService::loadFonts(), S(language).translator(), language);
}

void preview(RenderContext& ctx, const QByteArray& pdf, const QString& fileName) {
    ctx.nav->show(new Route(Route::Kind::Page, new QWidget()));
    showPdfDialog(ctx.nav, pdf, fileName, []() -> QCoro::Task<bool> { co_return true; });
    // The view draws its page in a thread of its own: the picture waits a moment for it.
    const QDeadlineTimer drawn(600);
    while (!drawn.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

PrintTemplate rollWithLogo() {
    PrintTemplate roll = PrintTemplate::defaults(PrintTemplate::thermal);
    roll.showQrCode = true;
    return roll;
}

}  // namespace

CORVEL_RENDER_SCREEN("dialog.report_preview", "Preview of the session's report (X) on the receipt roll",
                     [](RenderContext& ctx) {
                         const PosBootstrap bootstrap = DocumentSamples::bootstrap();
                         preview(ctx,
                                 builderIn(ctx.language)
                                     .buildSessionReportNow(DocumentSamples::localSessionReport(true), rollWithLogo(),
                                                            DocumentService::company(bootstrap)),
                                 QStringLiteral("POS-00042.pdf"));
                     });

CORVEL_RENDER_SCREEN("dialog.order_preview", "Preview of an order's ticket on the receipt roll", [](RenderContext& ctx) {
    const PosBootstrap bootstrap = DocumentSamples::bootstrap();
    preview(ctx,
            builderIn(ctx.language)
                .buildNow(DocumentSamples::sale(6, false), rollWithLogo(), DocumentService::company(bootstrap), {}),
            QStringLiteral("Order 00001-002-0004.pdf"));
});

CORVEL_RENDER_SCREEN("dialog.invoice_preview", "Preview of an order's invoice on A4 under the letterhead",
                     [](RenderContext& ctx) {
                         const PosBootstrap bootstrap = DocumentSamples::bootstrap();
                         preview(ctx,
                                 builderIn(ctx.language)
                                     .buildNow(DocumentSamples::sale(4, true),
                                               PrintTemplate::defaults(PrintTemplate::a4),
                                               DocumentService::company(bootstrap), {}),
                                 QStringLiteral("INV-2026-00012.pdf"));
                     });

}  // namespace corvel

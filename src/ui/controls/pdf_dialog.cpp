#include "ui/controls/pdf_dialog.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QPdfDocument>
#include <QPdfPageRenderer>
#include <QPdfView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/logger.h"
#include "core/spawn.h"
#include "l10n/tr_context.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// The document and its buffer live as long as the view.
class PdfPreview : public QPdfView {
public:
    PdfPreview(QByteArray pdf, QWidget* parent) : QPdfView(parent), m_bytes(std::move(pdf)) {
        m_buffer.setData(m_bytes);
        m_buffer.open(QIODevice::ReadOnly);
        m_document.load(&m_buffer);
        setDocument(&m_document);
        setPageMode(QPdfView::PageMode::MultiPage);
        setZoomMode(QPdfView::ZoomMode::FitToWidth);
    }
    ~PdfPreview() override {
        setDocument(nullptr);
        // The view's renderer draws in a thread that its destructor stops but never frees; going back to one
        // thread frees it.
        for (QPdfPageRenderer* renderer : findChildren<QPdfPageRenderer*>()) {
            renderer->setRenderMode(QPdfPageRenderer::RenderMode::SingleThreaded);
        }
    }

    int pageCount() const { return m_document.pageCount(); }

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    QPdfDocument m_document;
};

QCoro::Task<void> runPrint(QPointer<QWidget> card, QPointer<QPushButton> button, PdfPrintAction print) {
    if (button) {
        button->setEnabled(false);
    }
    const bool done = co_await print();
    if (!card) {
        co_return;
    }
    if (button) {
        button->setEnabled(true);
    }
    if (done) {
        if (Route* route = Route::of(card)) {
            route->finish(true);
        }
    }
}

}  // namespace

QCoro::Task<void> showPdfDialog(QWidget* context, QByteArray pdf, QString fileName, PdfPrintAction print) {
    Navigator* nav = Navigator::of(context);
    if (!nav) {
        co_return;
    }
    const Theme& theme = Theme::of(context);
    auto* card = new DialogCard(fileName);
    card->setObjectName(QStringLiteral("pdfDialog"));
    card->setDesignWidth(760);
    auto* view = new PdfPreview(pdf, card);
    view->setObjectName(QStringLiteral("pdfView"));
    view->setMinimumHeight(theme.px(860 - 160));
    card->body()->addWidget(view, 1);
    QPushButton* save = card->addButton(ButtonKind::Text, TrContext::tr(context, QStringLiteral("common.save")));
    QPushButton* close = card->addButton(ButtonKind::Text, TrContext::tr(context, QStringLiteral("common.close")));
    QPushButton* printButton =
        card->addButton(ButtonKind::Filled, TrContext::tr(context, QStringLiteral("print.print")));
    printButton->setObjectName(QStringLiteral("pdfPrint"));
    close->setObjectName(QStringLiteral("pdfClose"));
    QObject::connect(close, &QPushButton::clicked, card, [card] {
        if (Route* route = Route::of(card)) {
            route->finish(false);
        }
    });
    QObject::connect(save, &QPushButton::clicked, card, [card, pdf, fileName] {
        const QString path = QFileDialog::getSaveFileName(card, fileName, fileName, QStringLiteral("PDF (*.pdf)"));
        if (path.isEmpty()) {
            return;
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
            showToast(card, file.errorString(), true);
        }
    });
    QPointer<QWidget> guard = card;
    QPointer<QPushButton> printGuard = printButton;
    QObject::connect(printButton, &QPushButton::clicked, card, [guard, printGuard, print] {
        static NullLogger quiet;  // the action reports its own failures
        spawn(runPrint(guard, printGuard, print), QStringLiteral("pdfPrint"), quiet);
    });
    auto* route = new Route(Route::Kind::Dialog, card, false);
    co_await nav->push(route);
}

}  // namespace corvel

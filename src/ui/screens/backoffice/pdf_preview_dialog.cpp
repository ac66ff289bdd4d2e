/*
 * Shows a PDF held in memory in a card and lets the user print or close it. showPdfDialog builds
 * the card, loads the document into it and waits for the card to end. The print button hands over
 * to runPrint, which awaits the caller's print callback and closes the card only on a true answer,
 * so a print answered with false leaves the preview open for another try.
 */
#include "ui/screens/backoffice/pdf_preview_dialog.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/tr_context.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/navigator.h"
#include "ui/screens/backoffice/card_route.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

QCoro::Task<void> runPrint(QPointer<DialogCard> card, QPointer<QPushButton> button,
                           std::function<QCoro::Task<bool>()> print) {
    // Disabled for the whole wait, so a second click cannot start a second print.
    button->setEnabled(false);
    const bool printed = co_await print();
    // The card may be destroyed during the wait, which turns both pointers null, so each is tested
    // again before use.
    if (button) {
        button->setEnabled(true);
    }
    if (printed && card) {
        finishCard(card, {});
    }
}

}  // namespace

QCoro::Task<void> showPdfDialog(QWidget* context, QByteArray pdf, QString fileName,
                                std::function<QCoro::Task<bool>()> print) {
    auto* card = new DialogCard(fileName);
    card->setParent(Navigator::of(context));
    card->setDesignWidth(560);
    const Theme& theme = Theme::of(card);
    auto* document = new QPdfDocument(card);
    // The document reads from this buffer, so it belongs to the card and not to this function.
    auto* buffer = new QBuffer(card);
    buffer->setData(pdf);
    buffer->open(QIODevice::ReadOnly);
    document->load(buffer);
    auto* view = new QPdfView(card);
    view->setObjectName(QStringLiteral("pdfView"));
    view->setDocument(document);
    view->setPageMode(QPdfView::PageMode::MultiPage);
    view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view->setMinimumHeight(theme.px(480));
    card->body()->addWidget(view);
    QPushButton* close = card->addButton(ButtonKind::Text, TrContext::tr(card, QStringLiteral("common.close")));
    close->setObjectName(QStringLiteral("closeButton"));
    QPushButton* printButton = card->addButton(ButtonKind::Filled, TrContext::tr(card, QStringLiteral("print.print")));
    printButton->setObjectName(QStringLiteral("printButton"));
    QObject::connect(close, &QPushButton::clicked, card, [card] { finishCard(card, {}); });
    QObject::connect(printButton, &QPushButton::clicked, card,
                     [card, printButton, print] { runPrint(card, printButton, print); });
    co_await openCard(context, card, close, {});
}

}  // namespace corvel

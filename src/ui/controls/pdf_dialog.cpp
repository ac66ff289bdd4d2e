#include "ui/controls/pdf_dialog.h"

#include <QBuffer>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPdfDocument>
#include <QPdfPageRenderer>
#include <QPdfView>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "core/logger.h"
#include "core/spawn.h"
#include "l10n/tr_context.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/navigator.h"
#include "ui/controls/pdf_preview_plan.h"
#include "ui/controls/pdf_view_figures.h"
#include "ui/controls/primary_control.h"
#include "ui/controls/route.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// The document and its buffer live as long as the view. The page is as wide as the view allows, up to a readable
// scale at the interface's zoom (a roll is not blown up until its logo fills the view), and the view starts on the
// document's first figure, a few lines above it, until the cashier scrolls: a report or an order is opened for its
// figures, and its letterhead is one scroll up.
class PdfPreview : public QPdfView {
public:
    PdfPreview(QByteArray pdf, QWidget* parent) : QPdfView(parent), m_bytes(std::move(pdf)) {
        m_buffer.setData(m_bytes);
        m_buffer.open(QIODevice::ReadOnly);
        m_document.load(&m_buffer);
        setDocument(&m_document);
        setPageMode(QPdfView::PageMode::MultiPage);
        setZoomMode(QPdfView::ZoomMode::Custom);
        connect(&m_document, &QPdfDocument::statusChanged, this, [this] { fitPage(); });
        const auto byHand = [this] { m_scrolled = true; };
        connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, byHand);
        connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, byHand);
    }
    ~PdfPreview() override {
        m_document.disconnect(this);
        setDocument(nullptr);
        // The view's renderer draws in a thread that its destructor stops but never frees; going back to one
        // thread frees it.
        for (QPdfPageRenderer* renderer : findChildren<QPdfPageRenderer*>()) {
            renderer->setRenderMode(QPdfPageRenderer::RenderMode::SingleThreaded);
        }
    }

    int pageCount() const { return m_document.pageCount(); }

    // The heights the card's plan gives the view: the page asks for its design height and gives way to the keys.
    void setHeights(int preferred, int minimum) {
        if (preferred != m_preferred || minimum != m_minimum) {
            m_preferred = preferred;
            m_minimum = minimum;
            updateGeometry();
        }
    }
    QSize sizeHint() const override { return QSize(QPdfView::sizeHint().width(), m_preferred); }
    QSize minimumSizeHint() const override { return QSize(QPdfView::minimumSizeHint().width(), m_minimum); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QPdfView::resizeEvent(event);
        fitPage();
    }
    void showEvent(QShowEvent* event) override {
        QPdfView::showEvent(event);
        fitPage();
    }
    void wheelEvent(QWheelEvent* event) override {
        m_scrolled = true;
        QPdfView::wheelEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        m_scrolled = true;
        QPdfView::keyPressEvent(event);
    }

private:
    void fitPage() {
        if (m_document.status() != QPdfDocument::Status::Ready || m_document.pageCount() == 0) {
            return;
        }
        double widest = 0;
        for (int page = 0; page < m_document.pageCount(); ++page) {
            widest = std::max(widest, m_document.pagePointSize(page).width());
        }
        const QMargins margins = documentMargins();
        const double scale = PdfPreviewPlan::pageScale(widest, viewport()->width() - margins.left() - margins.right(),
                                                       Theme::of(this).scale());
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double resolution = screen != nullptr ? screen->logicalDotsPerInch() / 72.0 : 1.0;
        if (scale <= 0 || resolution <= 0) {
            return;
        }
        if (!qFuzzyCompare(zoomFactor(), scale / resolution)) {
            setZoomFactor(scale / resolution);
        }
        if (m_scrolled) {
            return;
        }
        if (!m_figures) {
            m_figures = PdfViewFigures::of(m_document);
        }
        const std::vector<QRect> pages = PdfViewFigures::pageRects(*this);
        QRect first;
        for (const PdfViewFigures::Figure& figure : *m_figures) {
            const QRect at = PdfViewFigures::placed(*this, pages, figure);
            if (first.isNull() || at.top() < first.top()) {
                first = at;
            }
        }
        verticalScrollBar()->setValue(PdfPreviewPlan::startAt(first.isNull() ? -1 : first.top(),
                                                              first.isNull() ? -1 : first.bottom() + 1,
                                                              viewport()->height(), verticalScrollBar()->maximum()));
    }

    int m_preferred = 0;
    int m_minimum = 0;
    bool m_scrolled = false;  // by the cashier: the view stays where they left it
    std::optional<std::vector<PdfViewFigures::Figure>> m_figures;
    QByteArray m_bytes;
    QBuffer m_buffer;
    QPdfDocument m_document;
};

// The card follows its plan whenever the window or the zoom changes: its width, and the heights of its page view.
class PdfCard : public DialogCard {
public:
    explicit PdfCard(const QString& title) : DialogCard(title) {}

    void setView(PdfPreview* view) {
        m_view = view;
        body()->addWidget(view, 1);
        applyPlan();
    }

protected:
    void changeEvent(QEvent* event) override {
        DialogCard::changeEvent(event);
        if (event->type() == QEvent::StyleChange) {
            applyPlan();
        }
    }
    void showEvent(QShowEvent* event) override {
        if (parentWidget() != nullptr && parentWidget() != m_watched) {
            if (m_watched != nullptr) {
                m_watched->removeEventFilter(this);
            }
            m_watched = parentWidget();
            m_watched->installEventFilter(this);
        }
        applyPlan();
        DialogCard::showEvent(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The scrim takes the window's size before it places the card: the plan is ready when it does.
        if (watched == m_watched && event->type() == QEvent::Resize) {
            applyPlan();
        }
        return DialogCard::eventFilter(watched, event);
    }

private:
    void applyPlan() {
        const Navigator* nav = Navigator::of(this);
        if (m_view == nullptr || nav == nullptr) {
            return;
        }
        const Theme& theme = Theme::of(this);
        const int chrome = layout()->sizeHint().height() - m_view->sizeHint().height();
        const PdfPreviewPlan plan = PdfPreviewPlan::fit({nav->routeArea().size(), theme.scale(), chrome});
        m_view->setHeights(plan.viewPreferred, plan.viewMinimum);
        setFixedWidth(plan.cardWidth);
    }

    PdfPreview* m_view = nullptr;
    QWidget* m_watched = nullptr;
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
    auto* card = new PdfCard(fileName);
    card->setObjectName(QStringLiteral("pdfDialog"));
    card->setParent(nav);
    auto* view = new PdfPreview(pdf, card);
    view->setObjectName(QStringLiteral("pdfView"));
    card->setView(view);
    QPushButton* save = card->addButton(ButtonKind::Text, TrContext::tr(context, QStringLiteral("common.save")));
    QPushButton* close = card->addButton(ButtonKind::Text, TrContext::tr(context, QStringLiteral("common.close")));
    QPushButton* printButton =
        card->addButton(ButtonKind::Filled, TrContext::tr(context, QStringLiteral("print.print")));
    printButton->setObjectName(QStringLiteral("pdfPrint"));
    PrimaryControl::declare(printButton);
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

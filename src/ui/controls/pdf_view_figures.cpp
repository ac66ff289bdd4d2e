/*
 * Maps the figures found in a PDF's text to rectangles in the scrolled content of a QPdfView. The
 * figures are first collected in page points; the view's layout is then worked out again in
 * content pixels, and a figure is scaled from the first space into the second. The visible part is
 * given in that same pixel space, so the two can be compared directly. Nothing is cached: page
 * rectangles go stale when the zoom, the margins or the viewport's size change.
 */
#include "ui/controls/pdf_view_figures.h"

#include <QGuiApplication>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPdfView>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>

#include "ui/controls/pdf_preview_plan.h"

namespace corvel {

std::vector<PdfViewFigures::Figure> PdfViewFigures::of(QPdfDocument& document) {
    std::vector<Figure> figures;
    for (int page = 0; page < document.pageCount(); ++page) {
        const QString text = document.getAllText(page).text();
        for (const auto& [start, length] : PdfPreviewPlan::figureSpans(text)) {
            // The span's offsets count characters of this same page's text, so they serve as
            // selection indexes as they are. A span without a valid rectangle is dropped.
            const QRectF rect = document.getSelectionAtIndex(page, int(start), int(length)).boundingRectangle();
            if (rect.isValid()) {
                figures.push_back({page, rect});
            }
        }
    }
    return figures;
}

std::vector<QRect> PdfViewFigures::pageRects(const QPdfView& view) {
    std::vector<QRect> pages;
    QPdfDocument* document = view.document();
    if (document == nullptr) {
        return pages;
    }
    // The view counts a point as the screen's logical pixels per point before its zoom.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A point is 1/72 inch: at 96 logical dots per inch a page 595 points wide is about 793 px
    // before zoom.
    const double resolution = screen != nullptr ? screen->logicalDotsPerInch() / 72.0 : 1.0;
    const QMargins margins = view.documentMargins();
    const QSize viewport = view.viewport()->size();
    int widest = 0;
    for (int page = 0; page < document->pageCount(); ++page) {
        QSizeF size = document->pagePointSize(page) * resolution;
        switch (view.zoomMode()) {
            case QPdfView::ZoomMode::Custom:
                size *= view.zoomFactor();
                break;
            case QPdfView::ZoomMode::FitToWidth:
                size = QSizeF(size.toSize());
                // One factor scales both sides, so the height follows: with 800 px between the
                // margins, a 793 px page grows by 800 / 793.
                size *= double(viewport.width() - margins.left() - margins.right()) / size.width();
                break;
            case QPdfView::ZoomMode::FitInView: {
                size = QSizeF(size.toSize());
                const QSizeF room(viewport.width() - margins.left() - margins.right(),
                                  viewport.height() - margins.top() - margins.bottom());
                size.scale(room, Qt::KeepAspectRatio);
                break;
            }
        }
        pages.emplace_back(QPoint(), size.toSize());
        widest = std::max(widest, pages.back().width());
    }
    const int total = widest + margins.left() + margins.right();
    int y = margins.top();
    for (QRect& page : pages) {
        // Each page is centred in the content or the viewport, whichever is wider: a 400 px page
        // in an 800 px viewport starts at x = 200.
        page.moveTopLeft(QPoint((std::max(total, viewport.width()) - page.width()) / 2, y));
        y += page.height() + view.pageSpacing();
    }
    return pages;
}

QRect PdfViewFigures::placed(const QPdfView& view, const std::vector<QRect>& pages, const Figure& figure) {
    QPdfDocument* document = view.document();
    if (document == nullptr || figure.page < 0 || figure.page >= int(pages.size())) {
        return {};
    }
    const QRect& page = pages[size_t(figure.page)];
    const QSizeF points = document->pagePointSize(figure.page);
    if (points.isEmpty()) {
        return {};
    }
    // The scale comes from the page's rounded pixel size, so a figure keeps its place on the page
    // as laid out.
    const double sx = page.width() / points.width();
    const double sy = page.height() / points.height();
    return QRectF(page.left() + figure.rect.left() * sx, page.top() + figure.rect.top() * sy,
                  figure.rect.width() * sx, figure.rect.height() * sy)
        .toAlignedRect();
}

QRect PdfViewFigures::shown(const QPdfView& view) {
    return QRect(QPoint(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value()),
                 view.viewport()->size());
}

}  // namespace corvel

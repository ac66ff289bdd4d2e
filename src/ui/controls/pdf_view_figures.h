#pragma once

#include <QRect>
#include <QRectF>
#include <vector>

class QPdfDocument;
class QPdfView;

namespace corvel {

// Where a document preview lays out its pages and the figures they print (PdfPreviewPlan::figureSpans): what the
// preview starts on, and what the window's checks look for in its view.
class PdfViewFigures {
public:
    // Each page's figures, in the page's points from its top-left corner.
    struct Figure {
        int page = 0;
        QRectF rect;
    };
    static std::vector<Figure> of(QPdfDocument& document);

    // Where the view lays each page, in pixels of its content (the top at scroll value 0), as its zoom mode, its
    // margins and its spacing place them.
    static std::vector<QRect> pageRects(const QPdfView& view);
    // A figure's place in the view's content.
    static QRect placed(const QPdfView& view, const std::vector<QRect>& pages, const Figure& figure);
    // The part of the content the view shows now.
    static QRect shown(const QPdfView& view);
};

}  // namespace corvel

#pragma once

#include <QSize>
#include <QString>
#include <utility>
#include <vector>

namespace corvel {

// How the preview of a document fits the window it opens in: the card as wide as its design asks and the window
// allows, the row of keys under the page and never over it, and the page view taking the height that is left, down
// to a few lines; the page itself is scaled to the view's width and scrolls inside its frame. A window too small for
// even that keeps the keys and gives the page its least height.
class PdfPreviewPlan {
public:
    struct Input {
        QSize area;        // the part of the window dialogs are centred in, px
        double scale = 1;  // the interface zoom
        int chrome = 0;    // what the card needs around the page: heading, row of keys, paddings and spacings, px
    };
    int cardWidth = 0;
    int cardHeight = 0;
    int viewHeight = 0;     // what the page view gets
    int viewPreferred = 0;  // what it asks for
    int viewMinimum = 0;    // what it keeps at least
    bool fits = false;      // the card with its least view lies inside the area's margins

    static PdfPreviewPlan fit(const Input& input);

    // The figures a page's text holds (amounts, quantities: digits on both sides of a decimal separator), as spans
    // of that text: what a cashier or a manager opens a report or an order to read.
    static std::vector<std::pair<qsizetype, qsizetype>> figureSpans(const QString& text);
    // The page's scale in pixels per point: as wide as the view allows, but never larger than a readable size at
    // this zoom, so that a narrow roll is not blown up until its logo fills the view.
    static double pageScale(double pageWidthPoints, int viewWidth, double zoom);
    // Where the view starts (its scroll value): at the top when the first figure shows whole from there, else with
    // that figure a quarter down the view, the lines above it (a table's heading) still in sight. Pixels of the
    // view's content; figureTop < 0: the document holds no figure.
    static int startAt(int figureTop, int figureBottom, int viewHeight, int scrollMaximum);

    static constexpr int kDesignWidth = 760;
    static constexpr int kDesignViewHeight = 700;
    static constexpr int kDesignViewMinimum = 160;
    static constexpr int kDesignMargin = 24;  // the card's distance from the window's edges
    // The largest scale of a page at 100 %: a 9-point line of a roll reads 18 px high.
    static constexpr double kMostPixelsPerPoint = 2.0;
};

}  // namespace corvel

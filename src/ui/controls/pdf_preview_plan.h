#pragma once

#include <QSize>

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

    static constexpr int kDesignWidth = 760;
    static constexpr int kDesignViewHeight = 700;
    static constexpr int kDesignViewMinimum = 160;
    static constexpr int kDesignMargin = 24;  // the card's distance from the window's edges
};

}  // namespace corvel

#pragma once

#include <QRect>
#include <QSize>
#include <limits>
#include <vector>

namespace corvel {

// Where the message bar goes: the first place, nearest the foot of the area and its middle, where it lies over
// none of the rectangles to keep clear (the controls the cashier may press, the tiles of a grid of keys, the
// figures read aloud, the line being worked on, the names in the header). Each size offered (the bar at its widest,
// then narrower and taller) is tried in turn; where no size finds a free place, the least wanted of the lesser
// rectangles are given up first. Where even the first rectangles leave no free place, the layout makes room: a band at
// the foot of the area that pushes the page up, the bar in it; where the page cannot give up that height, the areas of
// it that scroll what they show (the tiles) fold away while the band stays. Only where the area or the page is too
// small for a band even so does the bar take the place that covers the least of the first rectangles, then of the
// tiles, then of the lesser ones.
class ToastPlacement {
public:
    struct Inputs {
        QSize area;                  // the navigator's size
        int bottomInset = 0;         // the docked panel's height, never covered
        int margin = 0;              // kept from the area's edges and from what the bar avoids
        std::vector<QSize> sizes;    // the bar's sizes, in order of preference
        std::vector<QRect> avoided;  // in the area's coordinates
        // The tiles of a grid of keys, kept clear as the avoided ones are: where only tiles leave room, a band.
        std::vector<QRect> tiles;
        // Kept clear too where the room allows, most wanted first: the last group is given up first.
        std::vector<std::vector<QRect>> lesser;
        // The band already kept for the bar above the bottom inset: the page is laid out above it.
        int band = 0;
        // The band kept is handed back where it takes more than the spare: a dialog opened over a page's band,
        // whose card would be squeezed under it. A page keeps it (it would move again under the cashier's eyes,
        // and its folded areas would unfold into the band's room).
        bool bandYields = false;
        // The bar in a band of its own, as wide as the area allows so that the band takes the least height; empty:
        // the preferred size.
        QSize bandSize;
        // The height the page can give up at the foot without being squeezed below what it needs: no band beyond.
        int spare = std::numeric_limits<int>::max();
        // The height the page's folding areas free when they fold away: a band may take it beyond the spare.
        int folding = 0;
    };
    struct Placement {
        QRect bar;
        // The band the page must leave free at the foot, above the bottom inset; 0 for none. A band given stays
        // while the bar shows and the page can give it up: handing it back would move the page again under the
        // cashier's eyes.
        int band = 0;
        // The band takes more than the page can spare: the folding areas fold away while it stays.
        bool fold = false;
    };

    static Placement place(const Inputs& inputs);
};

}  // namespace corvel

#pragma once

#include <QRect>
#include <QSize>
#include <vector>

namespace corvel {

// Where the message bar goes over a page that keeps no place for it (NoticePlace): the first place, nearest the
// foot of the area and its middle, where it lies over none of the rectangles to keep clear (the controls the cashier
// may press, the tiles of a grid of keys, the figures read aloud, the line being worked on, the names in the
// header). Each size offered (the bar at its widest, then narrower and taller) is tried in turn; where no size finds
// a free place, the least wanted of the lesser rectangles are given up first. Where even the first rectangles leave
// no free place, the bar takes the place that covers the least of them, then of the tiles, then of the lesser ones.
// The page is never laid out again for the bar: what the cashier aims at stays where it is.
class ToastPlacement {
public:
    struct Inputs {
        QSize area;                  // the navigator's size
        int bottomInset = 0;         // the docked panel's height, never covered
        int margin = 0;              // kept from the area's edges and from what the bar avoids
        std::vector<QSize> sizes;    // the bar's sizes, in order of preference
        std::vector<QRect> avoided;  // in the area's coordinates
        // The tiles of a grid of keys, kept clear as the avoided ones are, covered only before them.
        std::vector<QRect> tiles;
        // Kept clear too where the room allows, most wanted first: the last group is given up first.
        std::vector<std::vector<QRect>> lesser;
    };
    struct Placement {
        QRect bar;
        // The bar lies over none of the avoided rectangles nor the tiles.
        bool free = false;
    };

    static Placement place(const Inputs& inputs);
};

}  // namespace corvel

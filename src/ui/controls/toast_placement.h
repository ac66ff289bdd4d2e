#pragma once

#include <QRect>
#include <QSize>
#include <vector>

namespace corvel {

// Where the message bar goes: the first place, nearest the foot of the area and its middle, where it lies over
// none of the rectangles to keep clear (the controls the cashier may press, the figures read aloud, an open
// dialog's card). Each size offered (the bar at its widest, then narrower and taller) is tried in turn; where no
// size finds a free place, the least wanted of the lesser rectangles are given up first, and where even the first
// rectangles leave no free place, the bar takes the place that covers the least of them, then of the lesser ones.
class ToastPlacement {
public:
    struct Inputs {
        QSize area;                  // the navigator's size
        int bottomInset = 0;         // the docked panel's height, never covered
        int margin = 0;              // kept from the area's edges and from what the bar avoids
        std::vector<QSize> sizes;    // the bar's sizes, in order of preference
        std::vector<QRect> avoided;  // in the area's coordinates
        // Kept clear too where the room allows, most wanted first: the last group is given up first.
        std::vector<std::vector<QRect>> lesser;
    };

    static QRect place(const Inputs& inputs);
};

}  // namespace corvel

#pragma once

#include <QRect>
#include <QString>
#include <vector>

class QWidget;

namespace corvel {

// Finds the controls a drawn screen shows on top of each other: two visible controls (buttons, texts, fields)
// whose shown rectangles cross, neither holding the other. A layout does that when the room it gets is below what
// its items need, and a widget placed by hand (a toast, a hint) does it when it lands on a control. The text check
// cannot see it, since each text fits its own rectangle. Only the top route and what floats above the routes are
// looked at: a dialog's scrim hides the page below. A widget laid over others on purpose (a badge on a tile)
// carries the property "overlaysByDesign", which also covers what it holds.
class LayoutOverlap {
public:
    struct Overlap {
        QString first;  // the widgets' name paths
        QString second;
        QRect common;  // where they cross, in the window's coordinates
    };

    static std::vector<Overlap> check(const QWidget& window);
    // Whether the cashier cannot see widget now, whatever its visibility says: it lies in a route below another
    // (of its navigator, or of a navigator inside another's route, as the lock screen's), or under a cover.
    static bool outOfSight(const QWidget* widget);
    static constexpr const char* designProperty = "overlaysByDesign";
};

}  // namespace corvel

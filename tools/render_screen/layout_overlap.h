#pragma once

#include <QRect>
#include <QString>
#include <vector>

class QWidget;

namespace corvel {

// Finds the controls a drawn screen shows on top of each other: two visible buttons (or labels) placed by the same
// layout whose rectangles cross, which is what a layout does when the room it gets is below what its items need.
// The text check cannot see it, since each text fits its own rectangle. Widgets moved by hand over others (a badge,
// a spinner, a chip on a list) are in no layout and are left alone.
class LayoutOverlap {
public:
    struct Overlap {
        QString first;  // the widgets' name paths
        QString second;
        QRect common;  // where they cross, in their parent's coordinates
    };

    static std::vector<Overlap> check(const QWidget& window);
};

}  // namespace corvel

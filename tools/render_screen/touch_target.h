#pragma once

#include <QSize>
#include <QString>
#include <vector>

class QWidget;

namespace corvel {

// Finds, on a screen drawn in touch mode, the controls a finger presses that are smaller than a fingertip: an
// enabled button, box, field or list the top route (or what floats above the routes) shows, narrower or lower
// than kFinger pixels of the window. What lies inside a field or a box (a field's clear key, a spin box's arrows)
// is part of it. A control the cashier never touches (a key that only shows a shortcut) carries the property
// "notForFingers".
class TouchTarget {
public:
    struct Small {
        QString widget;  // the widget's name path
        QString text;
        QSize size;
    };

    static std::vector<Small> check(const QWidget& window);
    static constexpr int kFinger = 44;
    static constexpr const char* exemptProperty = "notForFingers";
};

}  // namespace corvel

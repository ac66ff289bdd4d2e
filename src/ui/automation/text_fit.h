#pragma once

#include <QString>
#include <vector>

class QWidget;

namespace corvel {

// Finds the texts a drawn screen does not show whole: a label or a button whose text is wider (or, wrapped,
// taller) than the room its widget gives it, a fitting button that had to cut its text, a text a widget painted
// itself (reported through PaintedText) that overflows its box or was cut when it may not be, and a text or a
// control clipped by a parent. A scroll area's viewport clips what the cashier can scroll to, which is no cut
// unless the area cannot scroll that way.
//
// A widget that cuts its text by design (a product name on a tile, a customer's name) carries the property
// "elidesByDesign", which also covers what it holds. A figure the cashier reads aloud (the total, the change)
// carries "alwaysWhole": it is never cut, not even by a scroll viewport.
class TextFit {
public:
    struct Cut {
        QString widget;  // the widget's name path
        QString text;
        QString why;
    };

    static std::vector<Cut> check(const QWidget& window);
    // The widget's path of object names from its window, as the checks report it.
    static QString nameOf(const QWidget* widget);
    static constexpr const char* designProperty = "elidesByDesign";
    static constexpr const char* wholeProperty = "alwaysWhole";
};

}  // namespace corvel

#pragma once

#include <QString>
#include <vector>

class QWidget;

namespace corvel {

// Finds the texts a drawn screen does not show whole: a label or a button whose text is wider (or, wrapped,
// taller) than the room its widget gives it, or a fitting button that had to cut its text. A widget that cuts
// its text by design (a product name on a tile, a customer's name) carries the property "elidesByDesign", which
// also covers what it holds.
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
};

}  // namespace corvel

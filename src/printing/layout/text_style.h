#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>

namespace corvel {

// The look of one text: font families in fallback order, size in points and weight.
struct TextStyle {
    QStringList families;
    double size = 9;
    bool bold = false;
    QColor color = Qt::black;
    double letterSpacing = 0;
    double lineSpacing = 1;  // factor on the font's own line height
    bool wrap = true;        // false: one line that may run past its box (an amount in a narrow column)

    QFont font() const;
    TextStyle withSize(double points) const;
    TextStyle withBold(bool on) const;
    TextStyle unwrapped() const;
};

}  // namespace corvel

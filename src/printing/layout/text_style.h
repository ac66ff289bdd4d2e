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
    double lineSpacing = 1;   // factor on the font's own line height
    bool wrap = true;         // false: one line, set smaller when its box is narrower (an amount in a column)
    bool wholeWords = false;  // wrap between words only, set smaller when a word is wider than its box (a heading)

    QFont font() const;
    TextStyle withSize(double points) const;
    TextStyle withBold(bool on) const;
    TextStyle unwrapped() const;
    TextStyle withWholeWords() const;
};

}  // namespace corvel

/*
 * Builds the QFont for a text style and makes changed copies that leave the original as it was, so
 * the calls can be chained.
 */
#include "printing/layout/text_style.h"

namespace corvel {

QFont TextStyle::font() const {
    QFont f;
    f.setFamilies(families);
    f.setPointSizeF(size);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    // Unhinted outlines keep glyph widths nearly proportional to size, which scaling text to fit a
    // width relies on.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferOutline);
    if (letterSpacing != 0) {
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    }
    return f;
}

TextStyle TextStyle::withSize(double points) const {
    TextStyle s = *this;
    s.size = points;
    return s;
}

TextStyle TextStyle::withBold(bool on) const {
    TextStyle s = *this;
    s.bold = on;
    return s;
}

TextStyle TextStyle::unwrapped() const {
    TextStyle s = *this;
    s.wrap = false;
    return s;
}

TextStyle TextStyle::withWholeWords() const {
    TextStyle s = *this;
    s.wholeWords = true;
    return s;
}

}  // namespace corvel

#pragma once

#include <Qt>

class QFont;

namespace corvel {

// The height of lines of text as the interface draws them: a right-to-left interface writes Arabic, whose fallback
// font stands much taller than the theme's Latin one, beside the Latin of names and codes; a left-to-right one
// writes Latin. For a room that must hold some lines of a text not known yet (a message, a balance).
class TextLines {
public:
    static int height(const QFont& font, int lines, Qt::LayoutDirection direction);
};

}  // namespace corvel

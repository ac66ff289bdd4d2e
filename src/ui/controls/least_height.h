#pragma once

class QWidget;

namespace corvel {

// The least height a widget needs at a width, its wrapped texts whole. A word-wrapped label's minimum size is taken
// at a line of some eighty characters, so a column of such texts narrower than that asks for fewer lines than they
// take: a part given only its minimum size hint cuts their last lines.
class LeastHeight {
public:
    static int at(const QWidget* widget, int width);
};

}  // namespace corvel

#pragma once

#include <QString>
#include <algorithm>

namespace corvel {

// The text of a field and its selection, in UTF-16 code units. A negative base means the field has no selection.
struct TextEditState {
    QString text;
    int base = -1;
    int extent = -1;

    bool hasSelection() const { return base >= 0 && extent >= 0; }
    bool collapsed() const { return base == extent; }
    int start() const { return std::min(base, extent); }
    int end() const { return std::max(base, extent); }

    bool operator==(const TextEditState&) const = default;
};

// One change the keyboard makes to a field.
struct TextEditCommand {
    enum class Kind { none, replace, moveCaret };
    Kind kind = Kind::none;
    // replace: the text from start to end becomes `inserted`, the caret lands right after it.
    int start = 0;
    int end = 0;
    QString inserted;
    // moveCaret: the collapsed caret's new position.
    int caret = 0;

    static TextEditCommand replace(int start, int end, QString inserted) {
        return {Kind::replace, start, end, std::move(inserted), 0};
    }
    static TextEditCommand moveCaret(int caret) { return {Kind::moveCaret, 0, 0, {}, caret}; }
    bool isNone() const { return kind == Kind::none; }

    bool operator==(const TextEditCommand&) const = default;
};

}  // namespace corvel

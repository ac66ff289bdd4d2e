#pragma once

#include <QString>

#include "ui/keyboard/text_edit_state.h"

namespace corvel {

// The edits the on-screen keyboard makes to a field, decided on the field's text and selection alone.
class KeyboardEditor {
public:
    // The field's selection, clamped to its text; a field without a selection gets a caret at the end.
    static TextEditState selectionInUse(const TextEditState& state);
    // Replaces the text from start to end (each limited to the text) and places the caret after the insertion.
    static TextEditCommand replace(const TextEditState& state, int start, int end, const QString& inserted);
    // The selection in use becomes the text.
    static TextEditCommand type(const TextEditState& state, const QString& text);
    // Deletes the selected range, else the whole user-perceived character before the caret.
    static TextEditCommand backspace(const TextEditState& state);
    // Moves a caret one position left (-1) or right (+1); a range collapses to its start or end.
    static TextEditCommand move(const TextEditState& state, int direction);

    // The state a field reaches once the command is applied, as the keyboard expects it.
    static TextEditState apply(const TextEditState& state, const TextEditCommand& command);
};

}  // namespace corvel

/*
 * Turns a key press into an edit command worked out from a snapshot of the field's text and
 * selection, leaving the field itself untouched. Typing, deleting and moving first settle which
 * selection applies, so that stale or missing positions never reach the range arithmetic; typing
 * and deleting then go through one clamped replacement. A command can be replayed on a snapshot to
 * learn the text and caret it leads to. Nothing is remembered between calls.
 */
#include "ui/keyboard/keyboard_editor.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace corvel {

namespace {

int clampTo(const QString& text, int position) {
    return std::clamp(position, 0, static_cast<int>(text.size()));
}

// The strict bounds keep both at() calls inside the text; neither end of the text can split a
// pair.
bool splitsPair(const QString& text, int position) {
    return position > 0 && position < text.size() && text.at(position - 1).isHighSurrogate() &&
           text.at(position).isLowSurrogate();
}

}  // namespace

TextEditState KeyboardEditor::selectionInUse(const TextEditState& state) {
    const int size = static_cast<int>(state.text.size());
    if (!state.hasSelection()) {
        return {state.text, size, size};
    }
    return {state.text, clampTo(state.text, state.base), clampTo(state.text, state.extent)};
}

TextEditCommand KeyboardEditor::replace(const TextEditState& state, int start, int end, const QString& inserted) {
    const int from = clampTo(state.text, start);
    // A reversed range becomes an insertion at its start: with five characters, start 4 and end 2
    // give 4 to 4.
    const int to = std::max(from, std::min(end, static_cast<int>(state.text.size())));
    return TextEditCommand::replace(from, to, inserted);
}

TextEditCommand KeyboardEditor::type(const TextEditState& state, const QString& text) {
    const TextEditState selection = selectionInUse(state);
    return replace(selection, selection.start(), selection.end(), text);
}

TextEditCommand KeyboardEditor::backspace(const TextEditState& state) {
    const TextEditState selection = selectionInUse(state);
    if (!selection.collapsed()) {
        return replace(selection, selection.start(), selection.end(), {});
    }
    const int caret = selection.start();
    if (caret == 0) {
        return {};
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, selection.text);
    graphemes.setPosition(caret);
    const qsizetype previous = graphemes.toPreviousBoundary();
    // For an "e" followed by a combining accent, caret 2 finds boundary 0, so both units go at
    // once.
    return replace(selection, previous < 0 ? caret - 1 : static_cast<int>(previous), caret, {});
}

TextEditCommand KeyboardEditor::move(const TextEditState& state, int direction) {
    const TextEditState selection = selectionInUse(state);
    if (!selection.collapsed()) {
        return TextEditCommand::moveCaret(direction < 0 ? selection.start() : selection.end());
    }
    const int step = direction < 0 ? -1 : 1;
    int caret = clampTo(selection.text, selection.start() + step);
    // A caret between the two halves of a surrogate pair would let the next character split it.
    if (splitsPair(selection.text, caret)) {
        // With one letter before an emoji, moving right from 1 lands on 2, inside the pair, and
        // goes on to 3.
        caret += step;
    }
    return TextEditCommand::moveCaret(caret);
}

TextEditState KeyboardEditor::apply(const TextEditState& state, const TextEditCommand& command) {
    switch (command.kind) {
        case TextEditCommand::Kind::none:
            return state;
        case TextEditCommand::Kind::moveCaret:
            return {state.text, command.caret, command.caret};
        case TextEditCommand::Kind::replace:
            break;
    }
    // The command's positions are used unchecked here, so it must have been built for this same
    // state.
    QString text = state.text;
    text.replace(command.start, command.end - command.start, command.inserted);
    const int caret = command.start + static_cast<int>(command.inserted.size());
    return {text, caret, caret};
}

}  // namespace corvel

/*
 * Checks keyboard edits on plain text states, without a real field. Each row of the table gives a
 * state, an edit that turns it into a command, and the state expected once the command is applied.
 * Positions count UTF-16 code units, a selection of -1 means that there is none, and base may lie
 * after extent.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ui/keyboard/keyboard_editor.h"

#include "keyboard_test_values.h"

using namespace corvel;

namespace {

using keyboard_test::u;

// The edit is a function of the state because the command depends on it: the same key gives
// another range for another caret or selection.
struct EditCase {
    const char* name;
    TextEditState before;
    std::function<TextEditCommand(const TextEditState&)> edit;
    TextEditState after;
};

// Keeps the pointer and converts it when the edit runs, so the text must live that long; string
// literals do.
auto typing(const char* text) {
    return [text](const TextEditState& state) { return KeyboardEditor::type(state, QString::fromUtf8(text)); };
}
auto backspace() {
    return [](const TextEditState& state) { return KeyboardEditor::backspace(state); };
}
// The direction is -1 for left and 1 for right.
auto moving(int direction) {
    return [direction](const TextEditState& state) { return KeyboardEditor::move(state, direction); };
}

}  // namespace

TEST(KeyboardEditor, EditsTable) {
    // Backspace and the caret keys use different steps. Backspace removes a whole visible
    // character: the thumb with its skin tone takes units 2 to 6, so one press goes from 6 to 2. A
    // caret key moves one code unit, even between a letter and its accent (2 to 1), and takes two
    // only to keep a surrogate pair whole (3 to 1). Selections past the end are cut to the text: 7
    // to 9 in a text of two types at 2.
    const std::vector<EditCase> cases = {
        // Typing lands at the caret; a field without a selection types at its end.
        {"type into empty", {"", -1, -1}, typing("é"), {u("é"), 1, 1}},
        {"type without selection", {"caf", -1, -1}, typing("é"), {u("café"), 4, 4}},
        {"type in the middle", {"ac", 1, 1}, typing("b"), {"abc", 2, 2}},
        {"type replaces a range", {"abcdef", 1, 4}, typing("X"), {"aXef", 2, 2}},
        {"type replaces a reversed range", {"abcdef", 4, 1}, typing("X"), {"aXef", 2, 2}},
        {"type with a selection past the end", {"ab", 7, 9}, typing("c"), {"abc", 3, 3}},
        {"type Arabic", {u("مرح"), 3, 3}, typing("ب"), {u("مرحب"), 4, 4}},
        {"type a line feed", {"ab", 1, 1}, typing("\n"), {"a\nb", 2, 2}},
        // Backspace takes one user-perceived character.
        {"backspace at the start", {"abc", 0, 0}, backspace(), {"abc", 0, 0}},
        {"backspace one letter", {u("café"), 4, 4}, backspace(), {"caf", 3, 3}},
        {"backspace a combining sequence", {u("cafe\u0301"), 5, 5}, backspace(), {"caf", 3, 3}},
        {"backspace two combining marks", {u("xa\u0301\u0323y"), 4, 4}, backspace(), {"xy", 1, 1}},
        {"backspace an Arabic letter with its vowel", {u("كَتَبَ"), 6, 6}, backspace(), {u("كَتَ"), 4, 4}},
        {"backspace an emoji with a skin tone", {u("ok👍🏽"), 6, 6}, backspace(), {"ok", 2, 2}},
        {"backspace a flag", {u("🇫🇷!"), 4, 4}, backspace(), {"!", 0, 0}},
        {"backspace a range", {"abcdef", 2, 5}, backspace(), {"abf", 2, 2}},
        {"backspace without selection", {"abc", -1, -1}, backspace(), {"ab", 2, 2}},
        // Caret keys move one position, collapse a range, and stop at the ends.
        {"left", {"abc", 2, 2}, moving(-1), {"abc", 1, 1}},
        {"right", {"abc", 2, 2}, moving(1), {"abc", 3, 3}},
        {"left at the start", {"abc", 0, 0}, moving(-1), {"abc", 0, 0}},
        {"right at the end", {"abc", 3, 3}, moving(1), {"abc", 3, 3}},
        {"left collapses a range to its start", {"abcdef", 4, 1}, moving(-1), {"abcdef", 1, 1}},
        {"right collapses a range to its end", {"abcdef", 4, 1}, moving(1), {"abcdef", 4, 4}},
        {"left over a combining mark", {u("e\u0301"), 2, 2}, moving(-1), {u("e\u0301"), 1, 1}},
        {"left never splits a surrogate pair", {u("a😀"), 3, 3}, moving(-1), {u("a😀"), 1, 1}},
        {"right never splits a surrogate pair", {u("a😀b"), 1, 1}, moving(1), {u("a😀b"), 3, 3}},
        {"left in Arabic counts code units", {u("سلام"), 4, 4}, moving(-1), {u("سلام"), 3, 3}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The key function only describes the change; apply() carries it out. The row therefore
        // checks both together.
        const TextEditState after = KeyboardEditor::apply(c.before, c.edit(c.before));
        EXPECT_EQ(after.text, c.after.text);
        EXPECT_EQ(after.base, c.after.base);
        EXPECT_EQ(after.extent, c.after.extent);
    }
}

TEST(KeyboardEditor, BackspaceAtTheStartAsksNothingOfTheField) {
    // With nothing before the caret the command is empty, so a caller can tell that there is
    // nothing to send to the field.
    EXPECT_TRUE(KeyboardEditor::backspace({"abc", 0, 0}).isNone());
    // Without a selection the caret counts as being at the end, which in an empty text is also the
    // start.
    EXPECT_TRUE(KeyboardEditor::backspace({"", -1, -1}).isNone());
}

TEST(KeyboardEditor, ReplaceLimitsItsRangeToTheText) {
    const TextEditState state{"abc", 1, 1};
    // Each end is limited on its own: -4 becomes 0 here, and 99 becomes 3, the length of the text,
    // in the next check.
    EXPECT_EQ(KeyboardEditor::replace(state, -4, 2, "x"), TextEditCommand::replace(0, 2, "x"));
    EXPECT_EQ(KeyboardEditor::replace(state, 2, 99, "x"), TextEditCommand::replace(2, 3, "x"));
    // An end before the start inserts at the start.
    EXPECT_EQ(KeyboardEditor::replace(state, 2, 1, "x"), TextEditCommand::replace(2, 2, "x"));
}

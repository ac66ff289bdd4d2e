/*
 * Decides when the keyboard is visible, which keys it shows and what each press does, without
 * touching widgets. Pointer events mark a tap as pending, afterTap settles it into an outcome, and
 * focusChanged stays silent in between. The pads are built afresh from the page, shift, caps lock
 * and layout state, which press and longPress change. Presses that alter text come back as edit
 * commands computed by KeyboardEditor, for the caller to carry out.
 */
#include "ui/keyboard/keyboard_model.h"

#include <algorithm>
#include <cmath>

#include "l10n/s.h"
#include "ui/keyboard/keyboard_editor.h"

namespace corvel {

namespace {

KeyboardKey character(const QString& character, const QString& label) {
    KeyboardKey key;
    key.character = character;
    key.label = label;
    return key;
}

KeyboardKey character(const QString& text) {
    return character(text, text);
}

KeyboardKey command(KeyAction action, KeyIcon icon, int flex = 2) {
    KeyboardKey key;
    key.action = action;
    key.icon = icon;
    key.flex = flex;
    return key;
}

KeyboardKey backspaceKey(int flex) {
    KeyboardKey key = command(KeyAction::backspace, KeyIcon::backspace, flex);
    key.repeat = true;
    return key;
}

KeyboardKey enterKey(int flex) {
    KeyboardKey key = command(KeyAction::enter, KeyIcon::enter, flex);
    key.accent = true;
    return key;
}

// The key has only an icon, so accessibleKey supplies the text for assistive technologies.
KeyboardKey hideKey(int flex) {
    KeyboardKey key = command(KeyAction::hide, KeyIcon::hideKeyboard, flex);
    key.accessibleKey = QStringLiteral("vk.hide");
    return key;
}

}  // namespace

KeyboardModel::KeyboardModel(KeyboardSettings settings) : m_settings(std::move(settings)) {}

bool KeyboardModel::pointerPressed(KeyboardMode mode) {
    if (mode == KeyboardMode::off) {
        return false;
    }
    // Until afterTap clears this, focusChanged ignores focus moves, so a focus change caused by
    // the tap itself does not hide the keyboard first.
    m_tapPending = true;
    return true;
}

bool KeyboardModel::pointerReleased(KeyboardMode mode) {
    return pointerPressed(mode);
}

// Only returns a decision; visibility changes when show or hide is called. The panel is tested
// first, because a tap on a key must neither show nor hide anything.
TapOutcome KeyboardModel::afterTap(const TapFacts& facts) {
    m_tapPending = false;
    if (facts.onPanel) {
        return TapOutcome::none;
    }
    // A tap without touch opens the keyboard only in the always mode, but once it is visible such
    // a tap still moves it to the tapped field.
    if (facts.onField && (facts.mode == KeyboardMode::always || facts.touch || m_visible)) {
        return TapOutcome::show;
    }
    if (m_visible && !facts.hasField) {
        return TapOutcome::hide;
    }
    return TapOutcome::none;
}

// Showing again for the same node keeps the page, the shift and the letters override. Caps lock
// and the chosen layout survive even a new field. Since hide clears the served node, reopening on
// the same field counts as new.
void KeyboardModel::show(FocusId node, FocusId scope) {
    const bool newField = node != m_servedNode;
    m_visible = true;
    m_servedNode = node;
    m_servedScope = scope;
    if (newField) {
        m_lettersOverride = false;
        m_symbols = false;
        m_shift = false;
    }
}

void KeyboardModel::hide() {
    if (!m_visible) {
        return;
    }
    m_visible = false;
    m_servedNode = nullptr;
    m_servedScope = nullptr;
}

FocusOutcome KeyboardModel::focusChanged(FocusId node, FocusId scope, bool editable) {
    if (!m_visible || m_tapPending) {
        return FocusOutcome::ignored;
    }
    // Focus may pass to a different node only while m_enterInProgress is set, and only within the
    // served scope; otherwise the keyboard hides.
    if (editable && (m_enterInProgress || node == m_servedNode) && scope == m_servedScope) {
        m_servedNode = node;
        // A numeric field that is followed starts on its numeric pad again, even if letters were
        // asked for before.
        m_lettersOverride = false;
        return FocusOutcome::followed;
    }
    hide();
    return FocusOutcome::hidden;
}

// A layout picked with the layout key outranks the language's default.
KeyboardLayout KeyboardModel::layout() const {
    return m_chosenLayout.value_or(KeyboardLayouts::defaultFor(m_settings.language));
}

bool KeyboardModel::showsNumericPad(const std::optional<KeyboardField>& field) const {
    return field && field->numeric && !m_lettersOverride;
}

std::vector<std::vector<KeyboardKey>> KeyboardModel::rows(const std::optional<KeyboardField>& field) const {
    return showsNumericPad(field) ? numericPad() : letterPad();
}

// Keys are drawn in the order they are pushed, so shift goes in before a row's characters, and
// backspace, enter and punctuation after them.
std::vector<std::vector<KeyboardKey>> KeyboardModel::letterPad() const {
    const KeyboardLayout current = layout();
    const std::array<QString, 4> strings = KeyboardLayouts::strings(current, m_symbols);
    const bool withShift = KeyboardLayouts::hasShift(current, m_symbols);
    const bool upper = withShift && (m_shift || m_capsLock);
    const S texts(m_settings.language);

    std::vector<std::vector<KeyboardKey>> rows(5);
    for (int row = 0; row < 4; ++row) {
        if (row == 3 && withShift) {
            KeyboardKey shift = command(KeyAction::shift, m_capsLock ? KeyIcon::capsLock : KeyIcon::shift, 3);
            shift.active = m_shift || m_capsLock;
            shift.accessibleKey = QStringLiteral("vk.shift");
            rows[row].push_back(shift);
        }
        for (const QChar c : strings[row]) {
            const QString text(c);
            // Only the label changes case; the key keeps its plain character and type() raises it.
            // With shift on, the "a" key reads "A", still carries "a" and types "A".
            rows[row].push_back(character(text, upper && row > 0 ? text.toUpper() : text));
        }
    }
    rows[1].push_back(backspaceKey(3));
    rows[2].push_back(enterKey(4));
    rows[3].push_back(character(KeyboardLayouts::comma(current)));
    rows[3].push_back(character(QStringLiteral(".")));

    KeyboardKey page = command(KeyAction::page, KeyIcon::none, 3);
    page.label = m_symbols ? QStringLiteral("ABC") : QStringLiteral("?123");
    KeyboardKey globe = command(KeyAction::layout, KeyIcon::globe);
    globe.accessibleKey = QStringLiteral("vk.lang");
    KeyboardKey layoutName = command(KeyAction::layout, KeyIcon::none);
    layoutName.label = KeyboardLayouts::shortName(current);
    KeyboardKey space = character(QStringLiteral(" "), texts.t(QStringLiteral("vk.space")));
    space.flex = 10;
    space.repeat = true;
    KeyboardKey left = command(KeyAction::left, KeyIcon::chevronLeft);
    left.repeat = true;
    KeyboardKey right = command(KeyAction::right, KeyIcon::chevronRight);
    right.repeat = true;
    // The shares in this row add up to 24, so the space bar takes 10/24 of the width.
    rows[4] = {page, globe, layoutName, space, left, right, hideKey(3)};
    return rows;
}

// Every key has a share of 2 and every row four keys, so the columns line up in quarters.
std::vector<std::vector<KeyboardKey>> KeyboardModel::numericPad() {
    KeyboardKey letters = command(KeyAction::letters, KeyIcon::none);
    letters.label = QStringLiteral("ABC");
    return {
        {character("7"), character("8"), character("9"), backspaceKey(2)},
        {character("4"), character("5"), character("6"), character("-")},
        {character("1"), character("2"), character("3"), enterKey(2)},
        {letters, character("0"), character("."), hideKey(2)},
    };
}

TextEditCommand KeyboardModel::type(const QString& character, const TextEditState& state) {
    // Shift may still be set on the symbols page, where it must not change what is typed.
    const bool upper = (m_shift || m_capsLock) && !m_symbols;
    TextEditCommand edit = KeyboardEditor::type(state, upper ? character.toUpper() : character);
    // Shift lasts for one character: after a tap on shift, "a" then "b" gives "Ab". Caps lock
    // keeps going.
    if (!m_capsLock) {
        m_shift = false;
    }
    return edit;
}

// The first switch handles keys that change only the keyboard, which work without a field; the
// second needs the field's state.
KeyEffect KeyboardModel::press(const KeyboardKey& key, const std::optional<KeyboardField>& field) {
    KeyEffect effect;
    switch (key.action) {
        case KeyAction::shift:
            // One tap leaves caps lock entirely, instead of falling back to a single shift.
            if (m_capsLock) {
                m_capsLock = false;
                m_shift = false;
            } else {
                m_shift = !m_shift;
            }
            return effect;
        case KeyAction::page:
            m_symbols = !m_symbols;
            return effect;
        case KeyAction::layout:
            // The cycle starts from the layout in use, so with "en" and nothing chosen yet, the
            // first press goes from qwerty to arabic.
            m_chosenLayout = KeyboardLayouts::next(layout());
            m_shift = false;
            // The Arabic layout has no shift key, so a lock carried over could not be released
            // there.
            m_capsLock = false;
            return effect;
        case KeyAction::letters:
            m_lettersOverride = true;
            return effect;
        case KeyAction::hide:
            hide();
            effect.hide = true;
            return effect;
        default:
            break;
    }
    if (!field) {
        return effect;
    }
    switch (key.action) {
        case KeyAction::type:
            effect.edit = type(key.character, field->state);
            break;
        case KeyAction::backspace:
            effect.edit = KeyboardEditor::backspace(field->state);
            break;
        case KeyAction::left:
        case KeyAction::right:
            effect.edit = KeyboardEditor::move(field->state, key.action == KeyAction::left ? -1 : 1);
            break;
        case KeyAction::enter:
            if (field->singleLine) {
                effect.performInputAction = true;
            } else {
                // Goes straight to the editor, not through type(), so a line break does not use up
                // a pending shift.
                effect.edit = KeyboardEditor::type(field->state, QStringLiteral("\n"));
            }
            break;
        default:
            break;
    }
    return effect;
}

void KeyboardModel::longPress(const KeyboardKey& key) {
    if (key.action == KeyAction::shift) {
        m_capsLock = true;
        m_shift = false;
    }
}

// Takes 40% of the host's height, kept between 200 and 330: a host of 600 gives 240, one of 400
// gives 200 instead of 160, and one of 1000 gives 330.
double KeyboardModel::panelHeight(double hostHeight) {
    return std::clamp(hostHeight * 0.4, 200.0, 330.0);
}

}  // namespace corvel

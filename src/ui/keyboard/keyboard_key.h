#pragma once

#include <QString>

namespace corvel {

// What pressing a key does.
enum class KeyAction {
    type,  // types the key's character
    backspace,
    enter,
    shift,   // a tap toggles shift, a long press locks the capitals
    page,    // letters page <-> symbols page
    layout,  // next layout of the cycle
    left,
    right,
    hide,
    letters,  // the letter pad on a numeric field
};

enum class KeyIcon { none, backspace, enter, shift, capsLock, globe, chevronLeft, chevronRight, hideKeyboard };

// One key of a pad, as it is drawn and what it does. A plain value: pads are rebuilt on every change.
struct KeyboardKey {
    KeyAction action = KeyAction::type;
    // What a character key types (before shift or caps lock apply).
    QString character;
    // The text drawn on the key when it has no icon.
    QString label;
    KeyIcon icon = KeyIcon::none;
    // The key's share of its row's width.
    int flex = 2;
    bool repeat = false;
    bool accent = false;
    bool active = false;
    // A text key for assistive technologies; empty when the label says it all.
    QString accessibleKey;

    bool operator==(const KeyboardKey&) const = default;
};

}  // namespace corvel

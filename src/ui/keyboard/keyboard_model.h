#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "ui/keyboard/keyboard_key.h"
#include "ui/keyboard/keyboard_layout.h"
#include "ui/keyboard/keyboard_settings.h"
#include "ui/keyboard/text_edit_state.h"

namespace corvel {

// Opaque identity of a focused control or of a focus scope; never dereferenced by the model.
using FocusId = const void*;

// What the keyboard knows of the field that has the focus.
struct KeyboardField {
    FocusId node = nullptr;
    FocusId scope = nullptr;
    TextEditState state;
    // The field's own position of the state's position 0, for a field that shows only part of its text (the
    // paragraphs around the caret of a long text).
    int origin = 0;
    bool numeric = false;
    bool singleLine = true;
};

// The facts about one pointer release, gathered when its evaluation is due.
struct TapFacts {
    KeyboardMode mode = KeyboardMode::off;  // the setting when the pointer was released
    bool onPanel = false;                   // inside the keyboard panel shown on screen
    bool hasField = false;                  // an editable field has the focus
    bool onField = false;                   // inside that field, enlarged by the tap margin
    bool touch = false;                     // a finger or a stylus, not a mouse
};

enum class TapOutcome { none, show, hide };
enum class FocusOutcome { ignored, followed, hidden };

// What one key press asks of the host besides the model's own changes.
struct KeyEffect {
    TextEditCommand edit;
    bool performInputAction = false;
    bool hide = false;
};

// The on-screen keyboard without widgets: when it shows and hides, which pad it draws, and what each key does.
class KeyboardModel {
public:
    // A tap this close to a field's edge (logical pixels) still counts as a tap on the field.
    static constexpr int tapMargin = 28;
    // The host waits this long after a release before it looks at the focus.
    static constexpr int tapDelayMs = 60;
    static constexpr int repeatDelayMs = 450;
    static constexpr int repeatIntervalMs = 70;
    // Where the nearest scrolling ancestor brings a field: the share of the free height above it.
    static constexpr double scrollAlignment = 0.3;
    static constexpr int scrollDurationMs = 150;

    explicit KeyboardModel(KeyboardSettings settings = {});

    const KeyboardSettings& settings() const { return m_settings; }
    void setSettings(const KeyboardSettings& settings) { m_settings = settings; }

    bool visible() const { return m_visible; }
    // The panel takes room only while it is visible and the setting allows it.
    bool drawn() const { return m_visible && m_settings.mode() != KeyboardMode::off; }
    bool tapPending() const { return m_tapPending; }
    bool enterInProgress() const { return m_enterInProgress; }
    void setEnterInProgress(bool value) { m_enterInProgress = value; }
    FocusId servedNode() const { return m_servedNode; }

    // A pointer went down or up over the interface; answers whether a tap is now pending (the setting is not
    // "off"). Focus changes are left to the tap's evaluation while it is pending.
    bool pointerPressed(KeyboardMode mode);
    bool pointerReleased(KeyboardMode mode);
    // The pending tap is evaluated (or given up when the pointer was lost).
    TapOutcome afterTap(const TapFacts& facts);
    void cancelTap() { m_tapPending = false; }

    // Shows the keyboard for the focused field; a field other than the served one starts on its letters page
    // without shift or the letter override.
    void show(FocusId node, FocusId scope);
    void hide();
    // The primary focus moved; `editable` tells whether it landed on an editable field.
    FocusOutcome focusChanged(FocusId node, FocusId scope, bool editable);

    KeyboardLayout layout() const;
    std::optional<KeyboardLayout> chosenLayout() const { return m_chosenLayout; }
    bool symbols() const { return m_symbols; }
    bool shift() const { return m_shift; }
    bool capsLock() const { return m_capsLock; }
    bool lettersOverride() const { return m_lettersOverride; }

    bool showsNumericPad(const std::optional<KeyboardField>& field) const;
    // The keys of the pad to draw, top row first, left to right.
    std::vector<std::vector<KeyboardKey>> rows(const std::optional<KeyboardField>& field) const;

    // A key went down; editing keys do nothing without a field.
    KeyEffect press(const KeyboardKey& key, const std::optional<KeyboardField>& field);
    // A key was held for the long-press delay (only shift reacts).
    void longPress(const KeyboardKey& key);

    // The panel's height for a host of that height (logical pixels).
    static double panelHeight(double hostHeight);
    static int padMaxWidth(bool numeric) { return numeric ? 460 : 1180; }

private:
    std::vector<std::vector<KeyboardKey>> letterPad() const;
    static std::vector<std::vector<KeyboardKey>> numericPad();
    TextEditCommand type(const QString& character, const TextEditState& state);

    KeyboardSettings m_settings;
    bool m_visible = false;
    bool m_tapPending = false;
    bool m_enterInProgress = false;
    FocusId m_servedNode = nullptr;
    FocusId m_servedScope = nullptr;
    std::optional<KeyboardLayout> m_chosenLayout;
    bool m_symbols = false;
    bool m_shift = false;
    bool m_capsLock = false;
    bool m_lettersOverride = false;
};

}  // namespace corvel

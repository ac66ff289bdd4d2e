/*
 * Checks the decisions of the on-screen keyboard without any window. The tests pass in taps, focus
 * changes and key presses as plain values and compare the outcomes, key rows and edit commands
 * that come back. The model remembers the served field, shift, caps lock, page and layout from
 * call to call, so the order of the steps within a test matters. It changes no text itself: a key
 * press returns an effect for the caller to carry out.
 */
#include <gtest/gtest.h>

#include "state/app_settings.h"
#include "ui/keyboard/keyboard_model.h"

#include "keyboard_test_values.h"

using namespace corvel;

namespace {

using keyboard_test::u;
// The default language is French, so tests that name no language start on the AZERTY layout.
KeyboardSettings settings(const char* mode, const char* language = "fr") {
    return keyboard_test::keyboardSettings(mode, language);
}

// Two fields of one scope and one of another, by address only.
int nameField = 0, priceField = 0, dialogField = 0;
int screenScope = 0, dialogScope = 0;

// The selection is -1, so edits land at the end of the text. The node and scope are used as
// identities only.
KeyboardField field(const void* node, const void* scope, const char* text = "", bool numeric = false) {
    KeyboardField value;
    value.node = node;
    value.scope = scope;
    value.state = {QString::fromUtf8(text), -1, -1};
    value.numeric = numeric;
    return value;
}

// Sets nothing but the action, which is all the model needs for keys that type no character.
KeyboardKey keyOf(KeyAction action) {
    KeyboardKey key;
    key.action = action;
    return key;
}

// Leaves the action at its default, which has to be KeyAction::type for the key to type.
KeyboardKey typeKey(const char* character) {
    KeyboardKey key;
    key.character = QString::fromUtf8(character);
    return key;
}

// This is a real key press and changes the model: it uses up a single shift, for instance.
QString typedBy(KeyboardModel& model, const char* character) {
    const KeyEffect effect = model.press(typeKey(character), field(&nameField, &screenScope));
    return effect.edit.inserted;
}

// Collects the labels as shown on the keys, not the characters they type; under shift the two
// differ. Keys with another action are left out.
QString charactersOf(const std::vector<KeyboardKey>& row) {
    QString text;
    for (const KeyboardKey& key : row) {
        if (key.action == KeyAction::type) {
            text += key.label;
        }
    }
    return text;
}

}  // namespace

TEST(KeyboardModel, SettingModes) {
    EXPECT_EQ(settings("touch").mode(), KeyboardMode::touch);
    EXPECT_EQ(settings("always").mode(), KeyboardMode::always);
    EXPECT_EQ(settings("off").mode(), KeyboardMode::off);
    // The comparison is exact: another case or an unknown word turns the keyboard off.
    EXPECT_EQ(settings("Touch").mode(), KeyboardMode::off);
    EXPECT_EQ(settings("").mode(), KeyboardMode::off);
}

TEST(KeyboardModel, SettingsOfTheWorkstation) {
    AppSettings::Changes changes;
    changes.virtualKeyboard = QStringLiteral("touch");
    changes.language = QStringLiteral("ar");
    changes.uiScale = 1.25;
    // Goes through the application settings to show that mode, language and scale all arrive from
    // there.
    const KeyboardSettings keyboard = KeyboardSettings::from(AppSettings().copyWith(changes));
    EXPECT_EQ(keyboard.mode(), KeyboardMode::touch);
    EXPECT_EQ(keyboard.language, "ar");
    EXPECT_DOUBLE_EQ(keyboard.scale, 1.25);
    EXPECT_EQ(KeyboardSettings::from(AppSettings()).mode(), KeyboardMode::off) << "off by default";
}

TEST(KeyboardModel, TapDecisions) {
    struct Case {
        const char* name;
        KeyboardMode mode;
        bool visible;
        TapFacts facts;
        TapOutcome outcome;
    };
    // The flags in order: the tap hit the keyboard panel, a field has the focus, the tap hit that
    // field, and it came from a touch screen.
    const auto tap = [](KeyboardMode mode, bool onPanel, bool hasField, bool onField, bool touch) {
        return TapFacts{mode, onPanel, hasField, onField, touch};
    };
    using M = KeyboardMode;
    // A tap on a field shows the keyboard if it is a touch, if the mode is always, or if the
    // keyboard is already up. The same mouse click therefore gives none while hidden and show
    // while visible. Losing every field hides it, except when the tap was on the panel itself.
    const std::vector<Case> cases = {
        {"touch on a field", M::touch, false, tap(M::touch, false, true, true, true), TapOutcome::show},
        {"mouse on a field while hidden", M::touch, false, tap(M::touch, false, true, true, false), TapOutcome::none},
        {"mouse on another field while shown", M::touch, true, tap(M::touch, false, true, true, false),
         TapOutcome::show},
        {"mouse with always", M::always, false, tap(M::always, false, true, true, false), TapOutcome::show},
        {"touch beside the field", M::touch, false, tap(M::touch, false, true, false, true), TapOutcome::none},
        {"tap elsewhere, field keeps the focus", M::touch, true, tap(M::touch, false, true, false, true),
         TapOutcome::none},
        {"tap that leaves no field", M::touch, true, tap(M::touch, false, false, false, true), TapOutcome::hide},
        {"tap on the panel", M::touch, true, tap(M::touch, true, false, false, true), TapOutcome::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardModel model(settings(c.mode == M::always ? "always" : "touch"));
        // Brings the model into the visible state that the row starts from.
        if (c.visible) {
            model.show(&nameField, &screenScope);
        }
        // A release only opens the decision; true tells the caller to gather the facts and call
        // afterTap(), which closes it again.
        EXPECT_TRUE(model.pointerReleased(c.mode));
        EXPECT_TRUE(model.tapPending());
        EXPECT_EQ(model.afterTap(c.facts), c.outcome);
        EXPECT_FALSE(model.tapPending());
    }
    KeyboardModel off(settings("off"));
    // With the keyboard off a release opens no decision, so there is no afterTap() to wait for.
    EXPECT_FALSE(off.pointerReleased(KeyboardMode::off));
    EXPECT_FALSE(off.tapPending());
}

TEST(KeyboardModel, FocusFollowing) {
    KeyboardModel model(settings("touch"));
    // Hidden: focus changes are none of its business.
    EXPECT_EQ(model.focusChanged(&nameField, &screenScope, true), FocusOutcome::ignored);

    model.show(&nameField, &screenScope);
    // While a tap is open the focus change is left alone, because afterTap() will decide with the
    // final focus.
    model.pointerPressed(KeyboardMode::touch);
    EXPECT_EQ(model.focusChanged(&priceField, &screenScope, true), FocusOutcome::ignored) << "tap pending";
    // Ends the tap without a decision; the keyboard stays visible and still serves the name field.
    model.cancelTap();

    // Enter moves to the next field of the same scope: followed.
    model.setEnterInProgress(true);
    // Being followed takes two things, Enter in progress and the same scope. The checks below take
    // away one at a time.
    EXPECT_EQ(model.focusChanged(&priceField, &screenScope, true), FocusOutcome::followed);
    EXPECT_EQ(model.servedNode(), &priceField);
    // The program moves the focus into a dialog: hidden, even during Enter.
    EXPECT_EQ(model.focusChanged(&dialogField, &dialogScope, true), FocusOutcome::hidden);
    EXPECT_FALSE(model.visible());
    EXPECT_EQ(model.servedNode(), nullptr);

    model.setEnterInProgress(false);
    // The dialog has hidden the keyboard, and a hidden one ignores focus changes, so it must be
    // shown again first.
    model.show(&nameField, &screenScope);
    EXPECT_EQ(model.focusChanged(&nameField, &screenScope, true), FocusOutcome::followed) << "same field";
    // The same move was followed during Enter above; without Enter it hides the keyboard.
    EXPECT_EQ(model.focusChanged(&priceField, &screenScope, true), FocusOutcome::hidden) << "no Enter";
    model.show(&nameField, &screenScope);
    EXPECT_EQ(model.focusChanged(nullptr, nullptr, false), FocusOutcome::hidden) << "focus left the fields";
}

TEST(KeyboardModel, NewFieldResetsThePadButNotCapsOrLayout) {
    KeyboardModel model(settings("touch"));
    // Sets up four things on one field: letters instead of the number pad, the second layout, caps
    // lock and the symbols page. The first and last belong to the field, the other two to the
    // user.
    model.show(&priceField, &screenScope);
    model.press(keyOf(KeyAction::letters), std::nullopt);
    model.press(keyOf(KeyAction::layout), std::nullopt);
    model.longPress(keyOf(KeyAction::shift));
    model.press(keyOf(KeyAction::page), std::nullopt);
    ASSERT_TRUE(model.lettersOverride());
    ASSERT_TRUE(model.symbols());

    // The same field again keeps everything.
    model.show(&priceField, &screenScope);
    EXPECT_TRUE(model.lettersOverride());
    EXPECT_TRUE(model.symbols());

    // Another node in the same scope is enough to count as a new field.
    model.show(&nameField, &screenScope);
    EXPECT_FALSE(model.lettersOverride());
    EXPECT_FALSE(model.symbols());
    EXPECT_TRUE(model.capsLock());
    EXPECT_EQ(model.layout(), KeyboardLayout::qwerty);
}

TEST(KeyboardModel, ShiftCapsLockAndLayoutKeys) {
    KeyboardModel model(settings("touch"));
    model.show(&nameField, &screenScope);
    EXPECT_EQ(typedBy(model, "a"), "a");

    // Shift works for one character: é comes out as É, and the b after it is small again.
    model.press(keyOf(KeyAction::shift), std::nullopt);
    EXPECT_TRUE(model.shift());
    EXPECT_EQ(typedBy(model, "é"), u("É"));
    EXPECT_EQ(typedBy(model, "b"), "b") << "shift is released after one character";

    // A long press toggles as a tap first, then always ends in caps lock.
    model.press(keyOf(KeyAction::shift), std::nullopt);
    model.longPress(keyOf(KeyAction::shift));
    EXPECT_TRUE(model.capsLock());
    EXPECT_FALSE(model.shift());
    EXPECT_EQ(typedBy(model, "c"), "C");
    EXPECT_EQ(typedBy(model, "d"), "D") << "caps lock stays";
    // The symbols page types its characters as they are.
    model.press(keyOf(KeyAction::page), std::nullopt);
    // Caps lock is still on here, so a character changed by the case rules would come out as Ç.
    EXPECT_EQ(typedBy(model, "ç"), u("ç"));
    model.press(keyOf(KeyAction::page), std::nullopt);
    // A tap on shift releases caps lock.
    model.press(keyOf(KeyAction::shift), std::nullopt);
    // Under caps lock a tap on shift clears both states; it does not fall back to a single shift.
    EXPECT_FALSE(model.capsLock());
    EXPECT_FALSE(model.shift());

    // The layout keys cycle from the current layout and drop shift and caps lock.
    model.press(keyOf(KeyAction::shift), std::nullopt);
    // Pressed with shift on, to show that changing the layout releases it. The cycle is AZERTY,
    // QWERTY, Arabic and back to AZERTY.
    model.press(keyOf(KeyAction::layout), std::nullopt);
    EXPECT_EQ(model.layout(), KeyboardLayout::qwerty);
    EXPECT_FALSE(model.shift());
    model.press(keyOf(KeyAction::layout), std::nullopt);
    EXPECT_EQ(model.layout(), KeyboardLayout::arabic);
    model.press(keyOf(KeyAction::layout), std::nullopt);
    EXPECT_EQ(model.layout(), KeyboardLayout::azerty);
}

TEST(KeyboardModel, DefaultLayoutFollowsTheLanguageUntilOneIsChosen) {
    KeyboardModel model(settings("touch", "fr"));
    EXPECT_EQ(model.layout(), KeyboardLayout::azerty);
    model.setSettings(settings("touch", "en"));
    EXPECT_EQ(model.layout(), KeyboardLayout::qwerty);
    model.setSettings(settings("touch", "ar"));
    EXPECT_EQ(model.layout(), KeyboardLayout::arabic);
    // A language without a layout of its own falls back to AZERTY.
    model.setSettings(settings("touch", "de"));
    EXPECT_EQ(model.layout(), KeyboardLayout::azerty);

    // From here on the layout is chosen by hand, from AZERTY to QWERTY, and the change to Arabic
    // below no longer moves it.
    model.press(keyOf(KeyAction::layout), std::nullopt);
    model.setSettings(settings("touch", "ar"));
    EXPECT_EQ(model.layout(), KeyboardLayout::qwerty);
}

TEST(KeyboardModel, LetterPads) {
    KeyboardModel model(settings("touch", "fr"));
    // Without a field there is no numeric pad to offer, so the letter pad comes back: a digit row,
    // three letter rows and the bottom row.
    auto rows = model.rows(std::nullopt);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(charactersOf(rows[0]), "1234567890");
    EXPECT_EQ(charactersOf(rows[1]), "azertyuiop");
    EXPECT_EQ(charactersOf(rows[2]), "qsdfghjklm");
    EXPECT_EQ(charactersOf(rows[3]), "wxcvbn,.");
    EXPECT_EQ(rows[1].back().action, KeyAction::backspace);
    EXPECT_TRUE(rows[1].back().repeat);
    EXPECT_EQ(rows[1].back().flex, 3);
    EXPECT_EQ(rows[2].back().action, KeyAction::enter);
    EXPECT_TRUE(rows[2].back().accent);
    EXPECT_EQ(rows[2].back().flex, 4);
    EXPECT_EQ(rows[3].front().action, KeyAction::shift);
    EXPECT_EQ(rows[3].front().accessibleKey, "vk.shift");

    // The actions are gathered into a list so that one comparison checks both the keys and their
    // order.
    std::vector<KeyAction> bottom;
    for (const KeyboardKey& key : rows[4]) {
        bottom.push_back(key.action);
    }
    EXPECT_EQ(bottom, (std::vector<KeyAction>{KeyAction::page, KeyAction::layout, KeyAction::layout, KeyAction::type,
                                              KeyAction::left, KeyAction::right, KeyAction::hide}));
    EXPECT_EQ(rows[4][0].label, "?123");
    EXPECT_EQ(rows[4][1].accessibleKey, "vk.lang");
    // The second layout key carries a short sign for the current layout: AZ here and an Arabic
    // letter in the Arabic test.
    EXPECT_EQ(rows[4][2].label, "AZ");
    EXPECT_EQ(rows[4][3].label, u("Espace"));
    EXPECT_EQ(rows[4][3].character, " ");
    EXPECT_EQ(rows[4][3].flex, 10);
    EXPECT_EQ(rows[4][6].accessibleKey, "vk.hide");

    // Shift shows capitals on the letter rows, not on the digits, and lights the shift key.
    model.press(keyOf(KeyAction::shift), std::nullopt);
    // The rows are a copy made at the time of the call, so they must be fetched again after each
    // key that changes the look.
    rows = model.rows(std::nullopt);
    EXPECT_EQ(charactersOf(rows[0]), "1234567890");
    EXPECT_EQ(charactersOf(rows[1]), "AZERTYUIOP");
    EXPECT_EQ(rows[1][0].character, "a") << "the key still types through the case rules";
    EXPECT_TRUE(rows[3].front().active);
    EXPECT_EQ(rows[3].front().icon, KeyIcon::shift);
    // The long press turns the single shift into caps lock, which the same key shows with another
    // icon.
    model.longPress(keyOf(KeyAction::shift));
    EXPECT_EQ(model.rows(std::nullopt)[3].front().icon, KeyIcon::capsLock);
    // Releases caps lock again, so the symbols page below is checked without it.
    model.press(keyOf(KeyAction::shift), std::nullopt);

    model.press(keyOf(KeyAction::page), std::nullopt);
    rows = model.rows(std::nullopt);
    EXPECT_EQ(charactersOf(rows[1]), "@#&*()_-+=");
    EXPECT_EQ(charactersOf(rows[2]), u("/\\:;!?'\"%€"));
    EXPECT_EQ(charactersOf(rows[3]), u("éèàçùêâôî,.")) << "no shift key on the symbols page";
    // The page key names the page it leads to: ?123 on the letters and ABC on the symbols.
    EXPECT_EQ(rows[4][0].label, "ABC");
}

TEST(KeyboardModel, ArabicPads) {
    KeyboardModel model(settings("touch", "ar"));
    auto rows = model.rows(std::nullopt);
    EXPECT_EQ(charactersOf(rows[1]), u("\u0636\u0635\u062B\u0642\u0641\u063A\u0639\u0647\u062E\u062D\u062C"));
    EXPECT_EQ(charactersOf(rows[2]), u("\u0634\u0633\u064A\u0628\u0644\u0627\u062A\u0646\u0645\u0643\u0637"));
    // With no shift key in front, all thirteen characters of this row are typing keys.
    EXPECT_EQ(charactersOf(rows[3]), u("\u0626\u0621\u0624\u0631\u0649\u0629\u0648\u0632\u0638\u062F\u0630\u060C."));
    EXPECT_EQ(rows[3].front().action, KeyAction::type) << "no shift key in Arabic";
    EXPECT_EQ(rows[4][2].label, u("\u0639"));
    EXPECT_EQ(rows[4][3].label, u("مسافة"));
    model.press(keyOf(KeyAction::page), std::nullopt);
    // The symbols page depends on the layout: this row has Arabic letters and signs where French
    // has its accented letters.
    EXPECT_EQ(charactersOf(model.rows(std::nullopt)[3]), u("\u0623\u0625\u0622\u060C\u061F\u0640\u060C."));
}

TEST(KeyboardModel, NumericPadAndLettersOverride) {
    KeyboardModel model(settings("touch"));
    const KeyboardField price = field(&priceField, &screenScope, "12", true);
    model.show(&priceField, &screenScope);
    // Needs both a numeric field and no letters override; the last part of the test takes away the
    // second.
    ASSERT_TRUE(model.showsNumericPad(price));
    const auto rows = model.rows(price);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(charactersOf(rows[0]), "789");
    // The only row of four typing keys: the minus sign sits in the column where the other rows
    // have backspace and Enter.
    EXPECT_EQ(charactersOf(rows[1]), "456-");
    EXPECT_EQ(charactersOf(rows[2]), "123");
    EXPECT_EQ(charactersOf(rows[3]), "0.");
    EXPECT_EQ(rows[0][3].action, KeyAction::backspace);
    EXPECT_EQ(rows[2][3].action, KeyAction::enter);
    EXPECT_EQ(rows[3][0].action, KeyAction::letters);
    // Equal values throughout, unlike the letter pad, where backspace has 3 and Enter 4.
    for (const auto& row : rows) {
        for (const KeyboardKey& key : row) {
            EXPECT_EQ(key.flex, 2);
        }
    }
    // Presses the letters key taken from the pad itself. The field is still numeric, but now gets
    // the five rows of the letter pad.
    model.press(rows[3][0], price);
    EXPECT_FALSE(model.showsNumericPad(price));
    EXPECT_EQ(model.rows(price).size(), 5u);
    EXPECT_EQ(KeyboardModel::padMaxWidth(true), 460);
    EXPECT_EQ(KeyboardModel::padMaxWidth(false), 1180);
}

TEST(KeyboardModel, EnterAndEditingKeys) {
    KeyboardModel model(settings("touch"));
    KeyboardField single = field(&nameField, &screenScope, "ab");
    KeyEffect effect = model.press(keyOf(KeyAction::enter), single);
    // In a single-line field Enter adds no text; it asks the caller to perform the field's input
    // action.
    EXPECT_TRUE(effect.performInputAction);
    EXPECT_TRUE(effect.edit.isNone());

    KeyboardField notes = field(&nameField, &screenScope, "ab");
    // Fields are single-line unless told otherwise. In a field of several lines Enter types a line
    // feed, here at 2, the end of the text.
    notes.singleLine = false;
    effect = model.press(keyOf(KeyAction::enter), notes);
    EXPECT_FALSE(effect.performInputAction);
    EXPECT_EQ(effect.edit, TextEditCommand::replace(2, 2, "\n"));

    // Each press starts again from ab with the caret at the end, since the model returns commands
    // and leaves the field as it is: backspace covers 1 to 2, and left goes to 1.
    EXPECT_EQ(model.press(keyOf(KeyAction::backspace), single).edit, TextEditCommand::replace(1, 2, ""));
    EXPECT_EQ(model.press(keyOf(KeyAction::left), single).edit, TextEditCommand::moveCaret(1));

    // Without a focused field no key edits anything.
    for (const KeyAction action : {KeyAction::type, KeyAction::backspace, KeyAction::enter, KeyAction::left}) {
        // The typing key needs a character, so that an empty result comes from the missing field
        // and not from an empty key.
        const KeyEffect none = model.press(action == KeyAction::type ? typeKey("a") : keyOf(action), std::nullopt);
        EXPECT_TRUE(none.edit.isNone());
        EXPECT_FALSE(none.performInputAction);
    }

    model.show(&nameField, &screenScope);
    effect = model.press(keyOf(KeyAction::hide), single);
    // The model hides itself at once; the flag in the effect tells the caller about it.
    EXPECT_TRUE(effect.hide);
    EXPECT_FALSE(model.visible());
}

TEST(KeyboardModel, PanelHeight) {
    // The height is 40 percent of the given height, held between 200 and 330: 600 gives 240, 400
    // would give 160 and is raised to 200, 1000 would give 400 and is cut to 330.
    EXPECT_DOUBLE_EQ(KeyboardModel::panelHeight(600), 240);
    EXPECT_DOUBLE_EQ(KeyboardModel::panelHeight(400), 200);
    EXPECT_DOUBLE_EQ(KeyboardModel::panelHeight(1000), 330);
    EXPECT_DOUBLE_EQ(KeyboardModel::panelHeight(700), 280);
}

TEST(KeyboardModel, DrawnOnlyWhileTheSettingAllowsIt) {
    KeyboardModel model(settings("always"));
    model.show(&nameField, &screenScope);
    EXPECT_TRUE(model.drawn());
    // Turning the setting off stops the drawing at once, without a call to hide the keyboard.
    model.setSettings(settings("off"));
    EXPECT_FALSE(model.drawn());
}

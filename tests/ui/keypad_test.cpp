/*
 * Table-driven checks of the text behind a numeric keypad, with no widget involved.
 * KeypadReducer::press takes the current text, one key and the options, and gives the next text or
 * nothing when the key is ignored. That text keeps '.' as its separator whatever the language;
 * only display and displayText turn it into the language's own. NumberEntry is checked on top for
 * its starting text, hint, upper limit and parsed value.
 */
#include <gtest/gtest.h>

#include "support/qt_printers.h"

#include "ui/controls/keypad_reducer.h"
#include "ui/controls/number_entry.h"

namespace corvel {
namespace {

// Lets a table row name its key with one character. Anything not listed is taken as a digit ('7' -
// '0' = 7) without a check, so rows must use only 0 to 9 besides the four symbols.
KeypadKey keyOf(char c) {
    switch (c) {
        case '.':
            return KeypadKey::point();
        case 'C':
            return KeypadKey::clear();
        case '<':
            return KeypadKey::backspace();
        case '~':
            return KeypadKey::sign();
        default:
            return KeypadKey::number(c - '0');
    }
}

TEST(KeypadReducerTest, KeysChangeTheTextOrAreIgnored) {
    struct Row {
        const char* before;
        char key;
        std::optional<const char*> after;  // none: ignored
        KeypadOptions options;
    };
    // Filled by position, so a change in the order of the KeypadOptions fields silently changes
    // what these rows test.
    const KeypadOptions noDecimals{false, 3, false};
    const KeypadOptions withSign{true, 3, true};
    const KeypadOptions code{false, 3, false, true};
    const Row rows[] = {
        {"", '.', "0.", {}},
        {"12", '.', "12.", {}},
        {"1.5", '.', std::nullopt, {}},
        {"12", '.', std::nullopt, noDecimals},
        {"1.234", '5', std::nullopt, {}},
        {"1.23", '4', "1.234", {}},
        {"0", '7', "7", {}},
        {"0", '0', "0", {}},
        {"10", '0', "100", {}},
        {"123456789012", '3', "1234567890123", {}},  // no limit on the integer part
        {"", '<', "", {}},                           // still reported, even unchanged
        {"1.5", '<', "1.", {}},
        {"", 'C', "", {}},
        {"12.5", 'C', "", {}},
        {"12", '~', std::nullopt, {}},
        {"12", '~', "-12", withSign},
        {"-12", '~', "12", withSign},
        {"-0", '5', "-5", withSign},
        {"-", '.', "-0.", withSign},
        {"0", '0', "00", code},  // a PIN keeps its leading zeros
        {"00", '7', "007", code},
        {"12", '.', std::nullopt, code},
        {"12", '~', std::nullopt, code},
    };
    for (const Row& row : rows) {
        const auto after = KeypadReducer::press(QString::fromLatin1(row.before), keyOf(row.key), row.options);
        SCOPED_TRACE(testing::Message() << '"' << row.before << "\" + " << row.key);
        // Stops the test on a mismatch, because the comparison below dereferences row.after and
        // relies on both sides being set together.
        ASSERT_EQ(after.has_value(), row.after.has_value());
        if (after) {
            EXPECT_EQ(*after, QString::fromLatin1(*row.after));
        }
    }
}

TEST(KeypadReducerTest, DecimalSeparatorFollowsTheLanguage) {
    EXPECT_EQ(KeypadReducer::display(QStringLiteral("1.5"), QStringLiteral("fr")), QStringLiteral("1,5"));
    EXPECT_EQ(KeypadReducer::display(QStringLiteral("1.5"), QStringLiteral("ar")), QStringLiteral("1,5"));
    EXPECT_EQ(KeypadReducer::display(QStringLiteral("1.5"), QStringLiteral("en")), QStringLiteral("1.5"));
}

TEST(NumberEntryTest, InitialTextHintAndLimits) {
    struct Row {
        std::optional<double> initial, max, hint;
        const char* typed;  // nullptr: keep the initial text
        const char* display;
        bool valid;
        std::optional<double> value;
    };
    // A hint is displayed but never counts as input: hint 3 shows "3" yet is invalid and has no
    // value. The maximum is inclusive, and going over it keeps the value: 1000 against 100 is
    // invalid but still reads 1000.
    const Row rows[] = {
        {2.0, {}, {}, nullptr, "2", true, 2.0},
        {1.5, {}, {}, nullptr, "1,5", true, 1.5},
        {0.1234, {}, {}, nullptr, "0,123", true, 0.123},
        {{}, {}, {}, nullptr, "0", false, {}},
        {{}, {}, 3.0, nullptr, "3", false, {}},
        {{}, 100.0, {}, "100", "100", true, 100.0},
        {{}, 100.0, {}, "1000", "1000", false, 1000.0},
        {{}, 100.0, {}, "100.001", "100,001", false, 100.001},
        {{}, {}, {}, "0.", "0,", true, 0.0},
        {{}, {}, 3.0, "12.", "12,", true, 12.0},
    };
    for (const Row& row : rows) {
        NumberEntry entry(row.initial, row.max, row.hint);
        // Rows without typed text must skip setText, which would replace the initial text under
        // test.
        if (row.typed != nullptr) {
            entry.setText(QString::fromLatin1(row.typed));
        }
        SCOPED_TRACE(row.display);
        EXPECT_EQ(entry.displayText(QStringLiteral("fr")), QString::fromUtf8(row.display));
        EXPECT_EQ(entry.valid(), row.valid);
        // Compares doubles exactly, so 0.1234 must come back as 0.123, the number shown, and not
        // as the initial one.
        EXPECT_EQ(entry.value(), row.value);
    }
    NumberEntry hinted(std::nullopt, std::nullopt, 3.0);
    EXPECT_TRUE(hinted.showsHint());
    hinted.setText(QStringLiteral("4"));
    EXPECT_FALSE(hinted.showsHint());
}

}  // namespace
}  // namespace corvel

#pragma once

#include <QString>
#include <optional>

namespace corvel {

// A key of the numeric keypad.
struct KeypadKey {
    enum class Kind { Digit, Point, Clear, Backspace, Sign };
    Kind kind = Kind::Digit;
    int digit = 0;

    static KeypadKey number(int digit) { return {Kind::Digit, digit}; }
    static KeypadKey point() { return {Kind::Point, 0}; }
    static KeypadKey clear() { return {Kind::Clear, 0}; }
    static KeypadKey backspace() { return {Kind::Backspace, 0}; }
    static KeypadKey sign() { return {Kind::Sign, 0}; }
};

struct KeypadOptions {
    bool decimals = true;
    int maxDecimals = 3;
    bool sign = false;  // the sign key toggles a leading "-"
    bool code = false;  // a code such as a PIN: digits kept as typed, leading zeros included; no point, no sign
};

// What a key does to the text being typed on a keypad. The text always uses "." as its decimal point whatever
// the language; the keypad only shows it differently. No value means the key is ignored.
class KeypadReducer {
public:
    static std::optional<QString> press(const QString& text, KeypadKey key, const KeypadOptions& options = {});
    // The decimal separator shown for the language: "." in English, "," otherwise.
    static QString decimalSeparator(const QString& language);
    // text as shown: "." replaced by the separator.
    static QString display(const QString& text, const QString& language);
};

}  // namespace corvel

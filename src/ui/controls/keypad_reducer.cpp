/*
 * Works out the text a keypad holds after a key, keeping no state: press takes the old text and
 * returns the new one, or no value when the options forbid the key. What display returns is for
 * showing, not for passing back to press, which looks for ".".
 */
#include "ui/controls/keypad_reducer.h"

namespace corvel {

std::optional<QString> KeypadReducer::press(const QString& text, KeypadKey key, const KeypadOptions& options) {
    switch (key.kind) {
        case KeypadKey::Kind::Clear:
            return QString();
        case KeypadKey::Kind::Backspace:
            return text.left(std::max<qsizetype>(0, text.size() - 1));
        case KeypadKey::Kind::Point:
            if (options.code || !options.decimals || options.maxDecimals <= 0 || text.contains(QLatin1Char('.'))) {
                return std::nullopt;
            }
            // A point needs a digit before it: "" becomes "0." and "-" becomes "-0.".
            if (text.isEmpty() || text == QLatin1String("-")) {
                return text + QStringLiteral("0.");
            }
            return text + QLatin1Char('.');
        case KeypadKey::Kind::Sign:
            if (options.code || !options.sign) {
                return std::nullopt;
            }
            return text.startsWith(QLatin1Char('-')) ? text.mid(1) : QLatin1Char('-') + text;
        case KeypadKey::Kind::Digit: {
            if (key.digit < 0 || key.digit > 9) {
                return std::nullopt;
            }
            const qsizetype point = text.indexOf(QLatin1Char('.'));
            // With maxDecimals 2, "1.25" has 4 - 1 - 1 = 2 decimals, so a further digit is
            // ignored.
            if (point >= 0 && text.size() - point - 1 >= options.maxDecimals) {
                return std::nullopt;
            }
            const QChar digit = QChar(u'0' + key.digit);
            if (options.code) {
                return text + digit;
            }
            const bool negative = text.startsWith(QLatin1Char('-'));
            // A lone zero is replaced, not extended: "0" then 5 gives "5", "-0" gives "-5". "0."
            // does not match and keeps its zero.
            if ((negative ? text.mid(1) : text) == QLatin1String("0")) {
                return (negative ? QStringLiteral("-") : QString()) + digit;
            }
            return text + digit;
        }
    }
    return std::nullopt;
}

QString KeypadReducer::decimalSeparator(const QString& language) {
    return language == QLatin1String("en") ? QStringLiteral(".") : QStringLiteral(",");
}

QString KeypadReducer::display(const QString& text, const QString& language) {
    QString shown = text;
    shown.replace(QLatin1Char('.'), decimalSeparator(language));
    return shown;
}

}  // namespace corvel

/*
 * Holds the fixed tables behind the letter pad: which characters each layout puts on its rows,
 * which layout follows which, and how a layout is named on its key. Nothing here has state; the
 * caller keeps the current layout and passes it in. In the switches arabic breaks out to the final
 * return, which also serves as the fallback.
 */
#include "ui/keyboard/keyboard_layout.h"

namespace corvel {

namespace {

const QString digits = QStringLiteral("1234567890");
const QString latinSymbols2 = QStringLiteral("@#&*()_-+=");
const QString latinSymbols3 = QString::fromUtf8("/\\:;!?'\"%\u20AC");

}  // namespace

KeyboardLayout KeyboardLayouts::defaultFor(const QString& language) {
    if (language == QLatin1String("ar")) {
        return KeyboardLayout::arabic;
    }
    // The comparison is exact and case-sensitive: "en" gives qwerty, but "en_US" falls through to
    // azerty.
    if (language == QLatin1String("en")) {
        return KeyboardLayout::qwerty;
    }
    return KeyboardLayout::azerty;
}

KeyboardLayout KeyboardLayouts::next(KeyboardLayout layout) {
    switch (layout) {
        case KeyboardLayout::azerty:
            return KeyboardLayout::qwerty;
        case KeyboardLayout::qwerty:
            return KeyboardLayout::arabic;
        case KeyboardLayout::arabic:
            break;
    }
    return KeyboardLayout::azerty;
}

QString KeyboardLayouts::shortName(KeyboardLayout layout) {
    switch (layout) {
        case KeyboardLayout::azerty:
            return QStringLiteral("AZ");
        case KeyboardLayout::qwerty:
            return QStringLiteral("QW");
        case KeyboardLayout::arabic:
            break;
    }
    return QString(QChar(0x0639));
}

std::array<QString, 4> KeyboardLayouts::strings(KeyboardLayout layout, bool symbols) {
    // The symbols pages share their first three rows; only the last depends on the layout, with
    // Arabic letter forms and punctuation or accented Latin letters.
    if (symbols) {
        if (layout == KeyboardLayout::arabic) {
            return {digits, latinSymbols2, latinSymbols3, QString::fromUtf8("\u0623\u0625\u0622\u060C\u061F\u0640")};
        }
        return {digits, latinSymbols2, latinSymbols3, QString::fromUtf8("éèàçùêâôî")};
    }
    switch (layout) {
        case KeyboardLayout::azerty:
            return {digits, QStringLiteral("azertyuiop"), QStringLiteral("qsdfghjklm"), QStringLiteral("wxcvbn")};
        case KeyboardLayout::qwerty:
            return {digits, QStringLiteral("qwertyuiop"), QStringLiteral("asdfghjkl"), QStringLiteral("zxcvbnm")};
        case KeyboardLayout::arabic:
            break;
    }
    // The pad makes one key of each QChar, in string order, so each character must fit one UTF-16
    // unit. These three rows hold eleven keys each.
    return {digits, QString::fromUtf8("\u0636\u0635\u062B\u0642\u0641\u063A\u0639\u0647\u062E\u062D\u062C"),
            QString::fromUtf8("\u0634\u0633\u064A\u0628\u0644\u0627\u062A\u0646\u0645\u0643\u0637"),
            QString::fromUtf8("\u0626\u0621\u0624\u0631\u0649\u0629\u0648\u0632\u0638\u062F\u0630")};
}

QString KeyboardLayouts::comma(KeyboardLayout layout) {
    return layout == KeyboardLayout::arabic ? QString(QChar(0x060C)) : QStringLiteral(",");
}

}  // namespace corvel

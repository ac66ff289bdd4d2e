/*
 * Builds UTF-8 strings and keyboard settings for tests; the language defaults to French, and every
 * other setting keeps its own default.
 */
#pragma once

#include <QString>

#include "ui/keyboard/keyboard_settings.h"

namespace corvel::keyboard_test {

inline QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

inline KeyboardSettings keyboardSettings(const char* mode, const char* language = "fr") {
    KeyboardSettings value;
    value.virtualKeyboard = QString::fromUtf8(mode);
    value.language = QString::fromUtf8(language);
    return value;
}

}  // namespace corvel::keyboard_test

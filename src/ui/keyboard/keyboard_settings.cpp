/*
 * Translates the application's settings into the keyboard's own and reads the mode from its text.
 */
#include "ui/keyboard/keyboard_settings.h"

#include "state/app_settings.h"

namespace corvel {

KeyboardMode KeyboardSettings::mode() const {
    if (virtualKeyboard == QLatin1String("touch")) {
        return KeyboardMode::touch;
    }
    if (virtualKeyboard == QLatin1String("always")) {
        return KeyboardMode::always;
    }
    // An unknown text counts as off, so the keyboard then stays away.
    return KeyboardMode::off;
}

KeyboardSettings KeyboardSettings::from(const AppSettings& settings) {
    return {settings.virtualKeyboard(), settings.language(), settings.uiScale()};
}

}  // namespace corvel

#include "ui/keyboard/keyboard_settings.h"

namespace corvel {

KeyboardMode KeyboardSettings::mode() const {
    if (virtualKeyboard == QLatin1String("touch")) {
        return KeyboardMode::touch;
    }
    if (virtualKeyboard == QLatin1String("always")) {
        return KeyboardMode::always;
    }
    return KeyboardMode::off;
}

}  // namespace corvel

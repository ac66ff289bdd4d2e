/*
 * Copies the keyboard's colours out of the theme's colour scheme.
 */
#include "ui/keyboard/keyboard_look.h"

#include "ui/theme/color_scheme.h"

namespace corvel {

KeyboardLook KeyboardLook::fromScheme(const ColorScheme& scheme) {
    KeyboardLook look;
    look.surface = scheme.surface;
    look.surfaceContainerHighest = scheme.surfaceContainerHighest;
    look.onSurface = scheme.onSurface;
    look.primary = scheme.primary;
    look.onPrimary = scheme.onPrimary;
    look.primaryContainer = scheme.primaryContainer;
    look.onPrimaryContainer = scheme.onPrimaryContainer;
    // An invalid shadow keeps the default black; the other colours are copied even when invalid,
    // which panelColor() relies on for its fallback.
    if (scheme.shadow.isValid()) {
        look.shadow = scheme.shadow;
    }
    return look;
}

}  // namespace corvel

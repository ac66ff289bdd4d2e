#include "ui/keyboard/keyboard_look.h"

namespace corvel {

KeyboardLook KeyboardLook::light() {
    KeyboardLook look;
    look.surface = QColor(0xFE, 0xF7, 0xFF);
    look.surfaceContainerHighest = QColor(0xE6, 0xE0, 0xE9);
    look.onSurface = QColor(0x1D, 0x1B, 0x20);
    look.primary = QColor(0x65, 0x55, 0x8F);
    look.onPrimary = QColor(0xFF, 0xFF, 0xFF);
    look.primaryContainer = QColor(0xE9, 0xDD, 0xFF);
    look.onPrimaryContainer = QColor(0x21, 0x00, 0x5D);
    return look;
}

KeyboardLook KeyboardLook::dark() {
    KeyboardLook look;
    look.surface = QColor(0x14, 0x12, 0x18);
    look.surfaceContainerHighest = QColor(0x36, 0x34, 0x3B);
    look.onSurface = QColor(0xE6, 0xE0, 0xE9);
    look.primary = QColor(0xCF, 0xBC, 0xFF);
    look.onPrimary = QColor(0x38, 0x1E, 0x72);
    look.primaryContainer = QColor(0x4F, 0x37, 0x8A);
    look.onPrimaryContainer = QColor(0xE9, 0xDD, 0xFF);
    return look;
}

}  // namespace corvel

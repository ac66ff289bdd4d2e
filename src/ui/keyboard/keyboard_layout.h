#pragma once

#include <QString>
#include <array>

namespace corvel {

enum class KeyboardLayout { azerty, qwerty, arabic };

// The character rows of the letter pad of one layout, and the layout cycle.
class KeyboardLayouts {
public:
    // "ar" gives arabic, "en" qwerty, anything else azerty.
    static KeyboardLayout defaultFor(const QString& language);
    // azerty, qwerty, arabic, then azerty again.
    static KeyboardLayout next(KeyboardLayout layout);
    // The label of the layout key: "AZ", "QW" or the letter ain.
    static QString shortName(KeyboardLayout layout);
    // The four strings of character keys, top row first, of the letters or the symbols page.
    static std::array<QString, 4> strings(KeyboardLayout layout, bool symbols);
    // What the comma key of the fourth row types.
    static QString comma(KeyboardLayout layout);
    // Only the Latin layouts have a shift key, and only on their letters page.
    static bool hasShift(KeyboardLayout layout, bool symbols) { return layout != KeyboardLayout::arabic && !symbols; }
};

}  // namespace corvel

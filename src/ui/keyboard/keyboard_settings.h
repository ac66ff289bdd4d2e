#pragma once

#include <QString>

namespace corvel {

class AppSettings;

// When the on-screen keyboard may appear.
enum class KeyboardMode { off, touch, always };

// What the keyboard reads of the local settings. The owner of the settings hands a new value to the host whenever
// one of these changes.
struct KeyboardSettings {
    // The stored text of the setting: "touch" or "always"; anything else, missing or unknown, means "off".
    QString virtualKeyboard = QStringLiteral("off");
    // The interface language; it picks the default layout and the texts of the keys.
    QString language = QStringLiteral("fr");
    // The interface scale: every size of the keyboard is given in the interface's logical pixels.
    double scale = 1.0;

    KeyboardMode mode() const;

    // What the keyboard reads of the workstation's settings: "virtual_keyboard", "language" and "ui_scale".
    static KeyboardSettings from(const AppSettings& settings);

    bool operator==(const KeyboardSettings&) const = default;
};

}  // namespace corvel

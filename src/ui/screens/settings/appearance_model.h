#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "state/app_settings.h"
#include "ui/theme/custom_fonts.h"

namespace corvel {

// A ready-made theme: colour, style and brightness set together.
struct ThemePreset {
    const char* name;  // its label is "theme." followed by the name
    uint32_t color;
    const char* style;
    bool dark;
};

// The decisions of the appearance block: the presets and which one the settings match, the palette, the font
// list with the user's own families, and the one-field changes each choice writes.
class AppearanceModel {
public:
    struct FontEntry {
        QString value;    // what font_family stores
        QString label;    // shown in the list
        bool userFamily;  // drawn in the interface font (a built-in entry is drawn in its own family)
    };

    static const std::array<ThemePreset, 11>& presets();
    static const std::array<uint32_t, 20>& palette();
    static const std::array<const char*, 3>& styles();

    // Whether all three of the preset's values are the current ones.
    static bool isSelected(const ThemePreset& preset, const AppSettings& settings);
    static AppSettings::Changes presetChanges(const ThemePreset& preset);

    // The built-in families, then the user's (value "file:" and the family), labelled with customLabel.
    static std::vector<FontEntry> fontEntries(const std::vector<CustomFonts::Family>& userFamilies,
                                              const QString& customLabel);
    // The entry shown as chosen: the stored value when listed, else "Segoe UI" (the setting keeps its value).
    static QString shownFont(const std::vector<FontEntry>& entries, const QString& stored);

    // The user's families in the fonts folder, which is created when missing; none when it cannot be read.
    static std::vector<CustomFonts::Family> scanFonts(const QString& fontsFolder);
};

}  // namespace corvel

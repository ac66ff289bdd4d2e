/*
 * Holds the fixed choices of the appearance settings and the rules that link them to the stored
 * values. A preset is applied by writing its three values and recognised by comparing the same
 * three, so no preset name is stored. Font entries carry a stored value apart from the label, and
 * shownFont looks the stored one up among them.
 */
#include "ui/screens/settings/appearance_model.h"

#include <QDir>

#include "ui/theme/font_resolver.h"

namespace corvel {

const std::array<ThemePreset, 11>& AppearanceModel::presets() {
    // The size is part of the type, here and in the header. An array with fewer entries than its
    // size still compiles and leaves the remaining presets with null names, so change both
    // together.
    static const std::array<ThemePreset, 11> presets = {{
        {"corvel", 0xFF00897B, "modern", false},
        {"indigo", 0xFF4F46E5, "modern", false},
        {"ocean", 0xFF0284C7, "modern", false},
        {"emerald", 0xFF059669, "modern", false},
        {"sunset", 0xFFEA580C, "modern", false},
        {"rose", 0xFFE11D48, "modern", false},
        {"violet", 0xFF7C3AED, "modern", false},
        {"night", 0xFF818CF8, "modern", true},
        {"graphite", 0xFF2DD4BF, "modern", true},
        {"classic", 0xFF00695C, "classic", false},
        {"contrast", 0xFF1D4ED8, "contrast", false},
    }};
    return presets;
}

// The colours of the night, graphite, classic and contrast presets are not in this palette, so no
// swatch matches while one of those is in use.
const std::array<uint32_t, 20>& AppearanceModel::palette() {
    static const std::array<uint32_t, 20> colors = {
        0xFF00897B, 0xFF0D9488, 0xFF059669, 0xFF16A34A, 0xFF65A30D, 0xFF0284C7, 0xFF2563EB,
        0xFF4F46E5, 0xFF7C3AED, 0xFF9333EA, 0xFFC026D3, 0xFFDB2777, 0xFFE11D48, 0xFFDC2626,
        0xFFEA580C, 0xFFD97706, 0xFFCA8A04, 0xFF78716C, 0xFF475569, 0xFF0F172A,
    };
    return colors;
}

const std::array<const char*, 3>& AppearanceModel::styles() {
    static const std::array<const char*, 3> styles = {"modern", "classic", "contrast"};
    return styles;
}

// The colour is widened from unsigned, so 0xFF00897B compares as the positive 4278225275. The
// presets' colours all differ, so at most one preset matches.
bool AppearanceModel::isSelected(const ThemePreset& preset, const AppSettings& settings) {
    return settings.primaryColor() == int64_t(preset.color) && settings.uiStyle() == QLatin1String(preset.style) &&
           settings.darkMode() == preset.dark;
}

AppSettings::Changes AppearanceModel::presetChanges(const ThemePreset& preset) {
    return {
        .primaryColor = int64_t(preset.color), .uiStyle = QString::fromLatin1(preset.style), .darkMode = preset.dark};
}

std::vector<AppearanceModel::FontEntry> AppearanceModel::fontEntries(
    const std::vector<CustomFonts::Family>& userFamilies, const QString& customLabel) {
    std::vector<FontEntry> entries;
    for (const QString& family : FontResolver::builtInFamilies()) {
        entries.push_back({family, FontResolver::label(family), false});
    }
    for (const CustomFonts::Family& family : userFamilies) {
        // The prefix keeps a user's family distinct from a built-in one of the same name: "Foo" is
        // stored as "file:Foo". Code that needs the bare name must strip those five characters.
        entries.push_back({QStringLiteral("file:") + family.name,
                           family.name + QStringLiteral("  (") + customLabel + QLatin1Char(')'), true});
    }
    return entries;
}

// The match is exact, prefix included, so a user family whose file has gone falls back to the
// default here.
QString AppearanceModel::shownFont(const std::vector<FontEntry>& entries, const QString& stored) {
    for (const FontEntry& entry : entries) {
        if (entry.value == stored) {
            return stored;
        }
    }
    return QStringLiteral("Segoe UI");
}

std::vector<CustomFonts::Family> AppearanceModel::scanFonts(const QString& fontsFolder) {
    QDir().mkpath(fontsFolder);
    return CustomFonts::list(fontsFolder);
}

}  // namespace corvel

#pragma once

#include <QString>
#include <cstdint>

namespace corvel {

// Everything the look depends on, as plain values: the root fills it from the local settings.
struct ThemeInputs {
    std::uint32_t seed = 0xFF00695Cu;                 // ARGB seed colour
    bool dark = false;                                // dark interface
    QString fontFamily = QStringLiteral("Segoe UI");  // already resolved (FontResolver::resolveFontFamily)
    QString style = QStringLiteral("modern");         // "modern", "contrast"; anything else is classic
    bool touch = false;                               // larger controls for fingers
    double scale = 1.0;                               // interface scale, applied through Theme::px
    QString language = QStringLiteral("fr");          // interface language; "ar" lays out right to left

    bool rightToLeft() const { return language == QLatin1String("ar"); }
    bool operator==(const ThemeInputs&) const = default;
};

}  // namespace corvel

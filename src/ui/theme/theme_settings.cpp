/*
 * Copies the application's settings into ThemeInputs, resolving the font family on the way; the
 * scale's range is left to ThemeBuilder::build.
 */
#include "ui/theme/theme_settings.h"

#include "state/app_settings.h"
#include "ui/theme/font_resolver.h"

namespace corvel {

ThemeInputs ThemeSettings::inputs(const AppSettings& settings, const QString& supportDir) {
    ThemeInputs in;
    // Keeps the low 32 bits: 0x1FF00695C becomes 0xFF00695C.
    in.seed = static_cast<std::uint32_t>(settings.primaryColor() & 0xFFFFFFFFLL);
    in.dark = settings.darkMode();
    in.fontFamily = FontResolver::resolveFontFamily(settings.fontFamily(), supportDir);
    in.style = settings.uiStyle();
    in.touch = settings.touchMode();
    in.scale = settings.uiScale();
    in.language = settings.language();
    return in;
}

}  // namespace corvel

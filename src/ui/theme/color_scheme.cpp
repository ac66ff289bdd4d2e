/*
 * Builds a full set of interface colours from one seed. The seed's hue and the variant first give
 * six tonal palettes, then each role takes a fixed tone from one of them, chosen by light or dark
 * mode. Both modes share the same palettes, so switching mode changes tones but not hues or
 * requested chromas.
 */
#include "ui/theme/color_scheme.h"

#include <array>

#include "ui/theme/hct.h"
#include "ui/theme/tonal_palette.h"

namespace corvel {

namespace {

// Vibrant accents turn the seed's hue by an amount that depends on where that hue lies.
double rotatedHue(double sourceHue, const std::array<double, 9>& hues, const std::array<double, 9>& rotations) {
    // Each rotation belongs to the interval that starts at the same index, so the loop ends one
    // short of the last breakpoint. With the secondary table, 270 lies between 251 and 301 and
    // becomes 285; 350 turns by 12 and wraps to 2.
    for (std::size_t i = 0; i + 1 < hues.size(); ++i) {
        if (hues[i] < sourceHue && sourceHue < hues[i + 1]) {
            return ColorMath::sanitizeDegrees(sourceHue + rotations[i]);
        }
    }
    return sourceHue;
}

struct Palettes {
    TonalPalette primary, secondary, tertiary, neutral, neutralVariant, error;
};

// Takes only the hue from the source; its chroma and tone play no part, so a pale and a strong
// seed of equal hue give the same palettes.
Palettes palettesFor(const Hct& source, SchemeVariant variant) {
    const double hue = source.hue();
    Palettes p;
    // Fixed hue and chroma, so error colours do not follow the seed.
    p.error = TonalPalette(25.0, 84.0);
    if (variant == SchemeVariant::Vibrant) {
        constexpr std::array<double, 9> hues = {0, 41, 61, 101, 131, 181, 251, 301, 360};
        constexpr std::array<double, 9> secondaryRotations = {18, 15, 10, 12, 15, 18, 15, 12, 12};
        constexpr std::array<double, 9> tertiaryRotations = {35, 30, 20, 25, 30, 35, 30, 25, 25};
        // 200 is beyond the usual range of chroma, so it asks for the strongest colour rather than
        // a value to match.
        p.primary = TonalPalette(hue, 200.0);
        p.secondary = TonalPalette(rotatedHue(hue, hues, secondaryRotations), 24.0);
        p.tertiary = TonalPalette(rotatedHue(hue, hues, tertiaryRotations), 32.0);
        p.neutral = TonalPalette(hue, 10.0);
        p.neutralVariant = TonalPalette(hue, 12.0);
    } else {
        p.primary = TonalPalette(hue, 36.0);
        p.secondary = TonalPalette(hue, 16.0);
        // The sum can pass a full turn: 330 + 60 wraps to 30.
        p.tertiary = TonalPalette(ColorMath::sanitizeDegrees(hue + 60.0), 24.0);
        p.neutral = TonalPalette(hue, 6.0);
        p.neutralVariant = TonalPalette(hue, 8.0);
    }
    return p;
}

QColor color(const TonalPalette& palette, double tone) {
    return QColor::fromRgba(palette.tone(tone));
}

}  // namespace

ColorScheme ColorScheme::fromSeed(std::uint32_t seedArgb, bool dark, SchemeVariant variant) {
    // Alpha is forced to opaque, so 0x00336699 and 0xFF336699 give the same scheme.
    const Palettes p = palettesFor(Hct::fromArgb(seedArgb | 0xFF000000u), variant);
    // Tones of each role at standard contrast: (light, dark).
    const auto pick = [dark](const TonalPalette& palette, double light, double darkTone) {
        return color(palette, dark ? darkTone : light);
    };
    ColorScheme s;
    s.dark = dark;
    // A fill and its "on" colour must change together: here they are 60 tones apart in both modes
    // (40 and 100, 80 and 20), which keeps text readable.
    s.primary = pick(p.primary, 40, 80);
    s.onPrimary = pick(p.primary, 100, 20);
    s.primaryContainer = pick(p.primary, 90, 30);
    s.onPrimaryContainer = pick(p.primary, 10, 90);
    s.secondary = pick(p.secondary, 40, 80);
    s.onSecondary = pick(p.secondary, 100, 20);
    s.secondaryContainer = pick(p.secondary, 90, 30);
    s.onSecondaryContainer = pick(p.secondary, 10, 90);
    s.tertiary = pick(p.tertiary, 40, 80);
    s.onTertiary = pick(p.tertiary, 100, 20);
    s.tertiaryContainer = pick(p.tertiary, 90, 30);
    s.onTertiaryContainer = pick(p.tertiary, 10, 90);
    s.error = pick(p.error, 40, 80);
    s.onError = pick(p.error, 100, 20);
    s.errorContainer = pick(p.error, 90, 30);
    s.onErrorContainer = pick(p.error, 10, 90);
    s.surface = pick(p.neutral, 98, 6);
    s.onSurface = pick(p.neutral, 10, 90);
    s.onSurfaceVariant = pick(p.neutralVariant, 30, 80);
    s.surfaceDim = pick(p.neutral, 87, 6);
    s.surfaceBright = pick(p.neutral, 98, 24);
    // From lowest to highest the containers darken in light mode (100 down to 90) and lighten in
    // dark mode (4 up to 22); keep that order when changing a tone.
    s.surfaceContainerLowest = pick(p.neutral, 100, 4);
    s.surfaceContainerLow = pick(p.neutral, 96, 10);
    s.surfaceContainer = pick(p.neutral, 94, 12);
    s.surfaceContainerHigh = pick(p.neutral, 92, 17);
    s.surfaceContainerHighest = pick(p.neutral, 90, 22);
    s.outline = pick(p.neutralVariant, 50, 60);
    s.outlineVariant = pick(p.neutralVariant, 80, 30);
    // Shadow and scrim use tone 0 in both modes, so they bypass pick.
    s.shadow = color(p.neutral, 0);
    s.scrim = color(p.neutral, 0);
    s.inverseSurface = pick(p.neutral, 20, 90);
    s.onInverseSurface = pick(p.neutral, 95, 20);
    // The tones of primary with the modes swapped, for use on the inverse surface.
    s.inversePrimary = pick(p.primary, 80, 40);
    return s;
}

}  // namespace corvel

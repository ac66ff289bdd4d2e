#pragma once

#include <QColor>
#include <cstdint>

namespace corvel {

// How a scheme spreads the seed colour over its palettes.
enum class SchemeVariant {
    TonalSpot,  // calm: the seed's hue at moderate chroma
    Vibrant,    // the seed's hue at the highest chroma, accents rotated around it
};

// The colour roles of an interface, generated from one seed colour for a light or a dark interface.
struct ColorScheme {
    bool dark = false;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, onSurfaceVariant, surfaceDim, surfaceBright;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
    QColor outline, outlineVariant, shadow, scrim;
    QColor inverseSurface, onInverseSurface, inversePrimary;

    static ColorScheme fromSeed(std::uint32_t seedArgb, bool dark, SchemeVariant variant);
};

}  // namespace corvel

#pragma once

#include <QColor>

namespace corvel {

struct ColorScheme;

// The colours of the keyboard, taken from the theme's colour scheme.
struct KeyboardLook {
    QColor surface;
    // The theme's highest surface container; when invalid the panel uses the surface colour.
    QColor surfaceContainerHighest;
    QColor onSurface;
    QColor primary;
    QColor onPrimary;
    // When invalid, active keys use the primary colour and its text colour.
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor shadow = QColor(0, 0, 0);

    QColor panelColor() const { return surfaceContainerHighest.isValid() ? surfaceContainerHighest : surface; }

    static KeyboardLook fromScheme(const ColorScheme& scheme);

    bool operator==(const KeyboardLook&) const = default;
};

}  // namespace corvel

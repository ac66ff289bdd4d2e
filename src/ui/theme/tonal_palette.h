#pragma once

#include "ui/theme/color_math.h"

namespace corvel {

// Every tone (0 = black, 100 = white) of one hue at one chroma.
class TonalPalette {
public:
    TonalPalette() = default;
    TonalPalette(double hue, double chroma) : m_hue(hue), m_chroma(chroma) {}

    ColorMath::Argb tone(double tone) const;
    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }

private:
    double m_hue = 0;
    double m_chroma = 0;
};

}  // namespace corvel

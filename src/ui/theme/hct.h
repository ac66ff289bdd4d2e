#pragma once

#include "ui/theme/color_math.h"

namespace corvel {

// A colour as hue and chroma (CAM16) and tone (L*): the space in which tonal palettes are built.
class Hct {
public:
    static Hct fromArgb(ColorMath::Argb argb);
    // The sRGB colour nearest to the request: the chroma is lowered when the hue cannot reach it at that tone.
    static Hct from(double hue, double chroma, double tone);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    double tone() const { return m_tone; }
    ColorMath::Argb argb() const { return m_argb; }

private:
    double m_hue = 0;
    double m_chroma = 0;
    double m_tone = 0;
    ColorMath::Argb m_argb = 0xFF000000u;
};

}  // namespace corvel

#pragma once

#include "ui/theme/color_math.h"

namespace corvel {

// Hue and colourfulness of a colour in the CAM16 colour appearance model, under the standard viewing conditions.
struct Cam16 {
    double hue = 0;     // degrees, 0 <= hue < 360
    double chroma = 0;  // about 0 to 150
    double j = 0;       // lightness

    static Cam16 fromArgb(ColorMath::Argb argb);
};

}  // namespace corvel

#pragma once

#include "ui/theme/color_math.h"

namespace corvel {

// Finds the sRGB colour of a given CAM16 hue and chroma at a given L* tone. When the chroma is out of reach at
// that tone, the colour of the same hue and tone with the highest reachable chroma.
class HctSolver {
public:
    static ColorMath::Argb solveToArgb(double hueDegrees, double chroma, double lstar);
};

}  // namespace corvel

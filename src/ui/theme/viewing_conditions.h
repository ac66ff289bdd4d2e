#pragma once

namespace corvel {

// The viewing conditions of the colour appearance model: the standard ones of the tonal-palette colour science
// (D65 white, a mid-grey background of L* 50, average surround, adapting luminance of a 200-lux room).
struct ViewingConditions {
    double n = 0;
    double aw = 0;
    double nbb = 0;
    double ncb = 0;
    double c = 0;
    double nc = 0;
    double rgbD[3] = {0, 0, 0};
    double fl = 0;
    double flRoot = 0;
    double z = 0;

    static const ViewingConditions& standard();
};

}  // namespace corvel

/*
 * Computes the colour appearance model's constants for one fixed viewing environment. The white
 * point gives cone responses, these give the adaptation factors, and both feed the achromatic
 * response of white. The first call to standard() does the work and later calls return the same
 * object.
 */
#include "ui/theme/viewing_conditions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/theme/color_math.h"

namespace corvel {

namespace {

ViewingConditions make() {
    constexpr double whitePoint[3] = {95.047, 100.0, 108.883};
    const double adaptingLuminance = 200.0 / std::numbers::pi * ColorMath::yFromLstar(50.0) / 100.0;
    constexpr double backgroundLstar = 50.0;
    constexpr double surround = 2.0;

    // White in the model's cone space; both the adaptation factors and the response to white below
    // start from it.
    const double rW = whitePoint[0] * 0.401288 + whitePoint[1] * 0.650173 + whitePoint[2] * -0.051461;
    const double gW = whitePoint[0] * -0.250268 + whitePoint[1] * 1.204414 + whitePoint[2] * 0.045854;
    const double bW = whitePoint[0] * -0.002079 + whitePoint[1] * 0.048952 + whitePoint[2] * 0.953127;

    const double f = 0.8 + surround / 10.0;
    // Surround 2.0 gives f = 1.0, so the first branch applies: 0.59 + 0.10 * 1.0 = 0.69.
    const double c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0) : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
    double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = std::clamp(d, 0.0, 1.0);

    ViewingConditions vc;
    vc.nc = f;
    vc.c = c;
    // At d = 1 white would scale to exactly 100 in each channel; at d = 0 the factor is 1.
    vc.rgbD[0] = d * (100.0 / rW) + 1.0 - d;
    vc.rgbD[1] = d * (100.0 / gW) + 1.0 - d;
    vc.rgbD[2] = d * (100.0 / bW) + 1.0 - d;

    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    vc.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    vc.flRoot = std::pow(vc.fl, 0.25);
    vc.n = ColorMath::yFromLstar(backgroundLstar) / whitePoint[1];
    vc.z = 1.48 + std::sqrt(vc.n);
    vc.nbb = 0.725 / std::pow(vc.n, 0.2);
    vc.ncb = vc.nbb;

    const double rgbW[3] = {rW, gW, bW};
    double rgbA[3];
    for (int i = 0; i < 3; ++i) {
        // Compresses the adapted response, which stays below 400 however bright the input.
        const double factor = std::pow(vc.fl * vc.rgbD[i] * rgbW[i] / 100.0, 0.42);
        rgbA[i] = 400.0 * factor / (factor + 27.13);
    }
    // Needs nbb, so it comes after the background terms.
    vc.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * vc.nbb;
    return vc;
}

}  // namespace

const ViewingConditions& ViewingConditions::standard() {
    static const ViewingConditions conditions = make();
    return conditions;
}

}  // namespace corvel

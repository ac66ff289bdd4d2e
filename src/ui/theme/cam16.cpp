/*
 * Converts an sRGB colour to CAM16 hue, chroma and lightness. Channels become linear light, then
 * XYZ, then cone responses, which are adapted to the standard viewing conditions and combined into
 * opponent axes from which the three results follow.
 */
#include "ui/theme/cam16.h"

#include <cmath>
#include <numbers>

#include "ui/theme/viewing_conditions.h"

namespace corvel {

Cam16 Cam16::fromArgb(ColorMath::Argb argb) {
    const ViewingConditions& vc = ViewingConditions::standard();
    const double red = ColorMath::linearized(ColorMath::red(argb));
    const double green = ColorMath::linearized(ColorMath::green(argb));
    const double blue = ColorMath::linearized(ColorMath::blue(argb));
    // The matrices expect linear components from 0 to 100; passing 0 to 1 would distort the
    // non-linear steps below.
    const double x = 0.41233895 * red + 0.35762064 * green + 0.18051042 * blue;
    const double y = 0.2126 * red + 0.7152 * green + 0.0722 * blue;
    const double z = 0.01932141 * red + 0.11916382 * green + 0.95034478 * blue;

    const double cone[3] = {
        0.401288 * x + 0.650173 * y - 0.051461 * z,
        -0.250268 * x + 1.204414 * y + 0.045854 * z,
        -0.002079 * x + 0.048952 * y + 0.953127 * z,
    };
    double adapted[3];
    for (int i = 0; i < 3; ++i) {
        const double discounted = vc.rgbD[i] * cone[i];
        // The power is taken of the magnitude, since a negative base with a fractional exponent
        // gives NaN; the next line restores the sign.
        const double factor = std::pow(vc.fl * std::abs(discounted) / 100.0, 0.42);
        adapted[i] = ColorMath::signum(discounted) * 400.0 * factor / (factor + 27.13);
    }
    const double rA = adapted[0];
    const double gA = adapted[1];
    const double bA = adapted[2];

    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;

    double hue = std::atan2(b, a) * 180.0 / std::numbers::pi;
    // atan2 gives -180 to 180, so -30 becomes 330.
    if (hue < 0) {
        hue += 360.0;
    } else if (hue >= 360.0) {
        hue -= 360.0;
    }

    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * std::numbers::pi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    // The added 0.305 keeps the divisor above zero for black, where all adapted responses are 0.
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(1.64 - std::pow(0.29, vc.n), 0.73) * std::pow(t, 0.9);

    Cam16 cam;
    cam.hue = hue;
    cam.j = j;
    // Chroma shrinks with lightness: at j = 25 the root is 0.5, so half of alpha remains.
    cam.chroma = alpha * std::sqrt(j / 100.0);
    return cam;
}

}  // namespace corvel

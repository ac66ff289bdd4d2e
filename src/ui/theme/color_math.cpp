/*
 * Converts between 8-bit sRGB, linear light, luminance and L*, and does arithmetic on hue angles.
 * Packed colours pass through linear light on the way to luminance and L*, and back the same way
 * to an opaque colour.
 */
#include "ui/theme/color_math.h"

#include <algorithm>
#include <cmath>

namespace corvel {

namespace {

// Below this ratio the cube root gives way to a straight line. Both branches meet here: the root
// gives 6/29, and the line gives (8 + 16) / 116, the same 0.2069.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

double labF(double t) {
    return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
}

double labInvf(double ft) {
    // The branch is chosen on the cubed value because the threshold is a luminance ratio, which
    // makes this the exact inverse of labF.
    const double ft3 = ft * ft * ft;
    return ft3 > kEpsilon ? ft3 : (116.0 * ft - 16.0) / kKappa;
}

}  // namespace

ColorMath::Argb ColorMath::argbFromRgb(int red, int green, int blue) {
    return 0xFF000000u | (static_cast<Argb>(red & 0xFF) << 16) | (static_cast<Argb>(green & 0xFF) << 8) |
           static_cast<Argb>(blue & 0xFF);
}

double ColorMath::linearized(int rgbComponent) {
    const double normalized = rgbComponent / 255.0;
    // The threshold is 0.0031308 * 12.92, matching delinearized: channel 10 (0.0392) is linear, 11
    // (0.0431) takes the power curve.
    if (normalized <= 0.040449936) {
        return normalized / 12.92 * 100.0;
    }
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

int ColorMath::delinearized(double linearComponent) {
    const double normalized = linearComponent / 100.0;
    const double encoded =
        normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    // Linear values outside 0 to 100 end at 0 or 255 instead of wrapping in the packed colour.
    return std::clamp(static_cast<int>(std::round(encoded * 255.0)), 0, 255);
}

ColorMath::Argb ColorMath::argbFromLinrgb(const double linrgb[3]) {
    return argbFromRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

double ColorMath::yFromLstar(double lstar) {
    return 100.0 * labInvf((lstar + 16.0) / 116.0);
}

double ColorMath::lstarFromY(double y) {
    return labF(y / 100.0) * 116.0 - 16.0;
}

double ColorMath::lstarFromArgb(Argb argb) {
    const double y =
        0.2126 * linearized(red(argb)) + 0.7152 * linearized(green(argb)) + 0.0722 * linearized(blue(argb));
    return lstarFromY(y);
}

ColorMath::Argb ColorMath::argbFromLstar(double lstar) {
    const int component = delinearized(yFromLstar(lstar));
    return argbFromRgb(component, component, component);
}

double ColorMath::sanitizeDegrees(double degrees) {
    // fmod keeps the sign of its input: -30 stays -30 and needs the turn added to become 330.
    degrees = std::fmod(degrees, 360.0);
    if (degrees < 0) {
        degrees += 360.0;
    }
    return degrees;
}

double ColorMath::differenceDegrees(double a, double b) {
    // The shorter way round for angles within one turn: 350 and 10 give 180 - |340 - 180| = 20.
    return 180.0 - std::abs(std::abs(a - b) - 180.0);
}

}  // namespace corvel

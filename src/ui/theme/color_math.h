#pragma once

#include <cstdint>

namespace corvel {

// sRGB, CIE L* and the small helpers that the perceptual colour model builds on. Components of linear RGB run
// from 0 to 100 (not 0 to 1), the scale the model's matrices expect.
class ColorMath {
public:
    using Argb = std::uint32_t;

    static Argb argbFromRgb(int red, int green, int blue);
    static int red(Argb argb) { return static_cast<int>((argb >> 16) & 0xFF); }
    static int green(Argb argb) { return static_cast<int>((argb >> 8) & 0xFF); }
    static int blue(Argb argb) { return static_cast<int>(argb & 0xFF); }

    // One 8-bit sRGB channel to linear light (0-100), and back (rounded and clamped).
    static double linearized(int rgbComponent);
    static int delinearized(double linearComponent);
    static Argb argbFromLinrgb(const double linrgb[3]);

    // CIE relative luminance (0-100) and lightness L* (0-100).
    static double yFromLstar(double lstar);
    static double lstarFromY(double y);
    static double lstarFromArgb(Argb argb);
    static Argb argbFromLstar(double lstar);

    static double sanitizeDegrees(double degrees);
    static double differenceDegrees(double a, double b);
    static int signum(double value) { return value < 0 ? -1 : (value == 0 ? 0 : 1); }
};

}  // namespace corvel

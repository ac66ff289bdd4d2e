/*
 * Turns a hue, chroma and tone into an sRGB colour in two stages. The tone fixes the luminance Y,
 * and a Newton iteration on the CAM16 lightness looks for the exact colour. If that leaves the
 * gamut, a search runs over the plane of constant Y through the RGB cube: two of its corners
 * bracket the target hue, and bisection between them narrows the bracket down to 8-bit rounding
 * steps. Linear channels run from 0 to 100, hues are radians inside, and both stages share
 * matrices built once.
 */
#include "ui/theme/hct_solver.h"

#include <array>
#include <cmath>
#include <numbers>

#include "ui/theme/viewing_conditions.h"

namespace corvel {

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

// The weights add up to 1, so linear white (100, 100, 100) has luminance 100.
constexpr Vec3 kYFromLinrgb = {0.2126, 0.7152, 0.0722};

// The vector is a column multiplied from the left by m, although it comes first in the argument
// list.
Vec3 multiply(const Vec3& v, const Mat3& m) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

Mat3 product(const Mat3& a, const Mat3& b) {
    Mat3 out{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
        }
    }
    return out;
}

// Adjugate divided by the determinant; m must be invertible, since a zero determinant is not
// checked.
Mat3 inverse(const Mat3& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Mat3 out{};
    out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return out;
}

// Linear sRGB (0-100) to cone responses already discounted and scaled by the viewing conditions, and back.
struct Matrices {
    Mat3 scaledDiscountFromLinrgb;
    Mat3 linrgbFromScaledDiscount;
    // Entry i lies between the 8-bit values i and i + 1, as a linear value from 0 to 100.
    std::array<double, 255> criticalPlanes;
};

const Matrices& matrices() {
    static const Matrices m = [] {
        const ViewingConditions& vc = ViewingConditions::standard();
        const Mat3 xyzFromLinrgb = {
            {{0.41233895, 0.35762064, 0.18051042}, {0.2126, 0.7152, 0.0722}, {0.01932141, 0.11916382, 0.95034478}}};
        const Mat3 coneFromXyz = {
            {{0.401288, 0.650173, -0.051461}, {-0.250268, 1.204414, 0.045854}, {-0.002079, 0.048952, 0.953127}}};
        Mat3 scale{};
        for (int i = 0; i < 3; ++i) {
            // Folding discount and luminance adaptation into one diagonal matrix lets a single
            // multiplication lead from linear RGB to the input of chromaticAdaptation.
            scale[i][i] = vc.rgbD[i] * vc.fl / 100.0;
        }
        Matrices out;
        out.scaledDiscountFromLinrgb = product(scale, product(coneFromXyz, xyzFromLinrgb));
        out.linrgbFromScaledDiscount = inverse(out.scaledDiscountFromLinrgb);
        // The linear values halfway between two 8-bit sRGB steps: the planes where a channel's rounding changes.
        for (int i = 0; i < 255; ++i) {
            // For i = 0 the boundary is 0.5 / 255 = 0.00196, in the linear part of the sRGB curve,
            // which gives about 0.0152.
            const double normalized = (i + 0.5) / 255.0;
            out.criticalPlanes[i] = normalized <= 0.040449936 ? normalized / 12.92 * 100.0
                                                              : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
        }
        return out;
    }();
    return m;
}

// Adding four full turns first keeps fmod's argument positive for the angle differences used here:
// -pi/2 becomes 7.5 pi and then 1.5 pi.
double sanitizeRadians(double angle) {
    return std::fmod(angle + std::numbers::pi * 8.0, std::numbers::pi * 2.0);
}

// The 0-255 result stays unrounded, because the plane search needs to know on which side of a half
// step a value lies.
double trueDelinearized(double rgbComponent) {
    const double normalized = rgbComponent / 100.0;
    const double encoded =
        normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return encoded * 255.0;
}

// The curve works on the magnitude and puts the sign back, so negative responses mirror positive
// ones; the result stays below 400 in magnitude.
double chromaticAdaptation(double component) {
    const double af = std::pow(std::abs(component), 0.42);
    return ColorMath::signum(component) * 400.0 * af / (af + 27.13);
}

double inverseChromaticAdaptation(double adapted) {
    const double adaptedAbs = std::abs(adapted);
    // Above 400 in magnitude the quotient turns negative; clamping it to 0 keeps pow from taking a
    // fractional power of a negative number.
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return ColorMath::signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// The hue angle comes from atan2, so it lies between -pi and pi; comparisons go through
// areInCyclicOrder, which copes with the wrap.
double hueOf(const Vec3& linrgb) {
    const Vec3 scaled = multiply(linrgb, matrices().scaledDiscountFromLinrgb);
    const double rA = chromaticAdaptation(scaled[0]);
    const double gA = chromaticAdaptation(scaled[1]);
    const double bA = chromaticAdaptation(scaled[2]);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    return std::atan2(b, a);
}

// Tells whether b is met before c when turning from a towards growing angles. In degrees, a = 350,
// b = 10, c = 30 compares 20 with 40 and holds, although b is numerically smaller than a.
bool areInCyclicOrder(double a, double b, double c) {
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

// The fraction of the way from source to target at which mid lies; the two ends must differ, which
// bisectToLimit ensures by skipping equal axes.
double intercept(double source, double mid, double target) {
    return (mid - source) / (target - source);
}

// Points between two colours of equal luminance keep that luminance, so the search never has to
// correct Y.
Vec3 lerpPoint(const Vec3& source, double t, const Vec3& target) {
    return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t};
}

Vec3 setCoordinate(const Vec3& source, double coordinate, const Vec3& target, int axis) {
    return lerpPoint(source, intercept(source[axis], coordinate, target[axis]), target);
}

bool isBounded(double x) {
    return 0.0 <= x && x <= 100.0;
}

// The n-th corner of the plane of constant luminance y cut through the RGB cube, or {-1,-1,-1} when that edge
// of the cube does not reach the plane.
Vec3 nthVertex(double y, int n) {
    const double kR = kYFromLinrgb[0];
    const double kG = kYFromLinrgb[1];
    const double kB = kYFromLinrgb[2];
    // Successive n give the pairs (0, 0), (0, 100), (100, 0), (100, 100) for the two fixed
    // channels, while groups of four solve for red, green and blue in turn. With y = 50, n = 0
    // needs red 235 and misses the cube; n = 4 needs green 69.9 and is a corner.
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    if (n < 4) {
        const double g = coordA;
        const double b = coordB;
        const double r = (y - g * kG - b * kB) / kR;
        return isBounded(r) ? Vec3{r, g, b} : Vec3{-1.0, -1.0, -1.0};
    }
    if (n < 8) {
        const double b = coordA;
        const double r = coordB;
        const double g = (y - r * kR - b * kB) / kG;
        return isBounded(g) ? Vec3{r, g, b} : Vec3{-1.0, -1.0, -1.0};
    }
    const double r = coordA;
    const double g = coordB;
    const double b = (y - r * kR - g * kG) / kB;
    return isBounded(b) ? Vec3{r, g, b} : Vec3{-1.0, -1.0, -1.0};
}

// Visits the twelve cube edges and keeps the pair of corners whose arc of hues holds the target.
// Each new corner inside the current arc replaces one end, so the arc only shrinks.
std::array<Vec3, 2> bisectToSegment(double y, double targetHue) {
    Vec3 left = {-1.0, -1.0, -1.0};
    Vec3 right = left;
    double leftHue = 0.0;
    double rightHue = 0.0;
    bool initialized = false;
    bool uncut = true;
    for (int n = 0; n < 12; ++n) {
        const Vec3 mid = nthVertex(y, n);
        // Real corners have no negative channel, so a negative red marks an edge the plane misses.
        if (mid[0] < 0) {
            continue;
        }
        const double midHue = hueOf(mid);
        if (!initialized) {
            left = mid;
            right = mid;
            leftHue = midHue;
            rightHue = midHue;
            initialized = true;
            continue;
        }
        // After the first corner both ends coincide and the cyclic test would reject all others;
        // uncut lets the second corner through to split the full circle.
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

Vec3 midpoint(const Vec3& a, const Vec3& b) {
    return {(a[0] + b[0]) / 2.0, (a[1] + b[1]) / 2.0, (a[2] + b[2]) / 2.0};
}

// Plane i stands at i + 0.5 on the 0-255 scale. For x = 10.2 the plane below is 9 (at 9.5) and the
// one above is 10 (at 10.5).
int criticalPlaneBelow(double x) {
    return static_cast<int>(std::floor(x - 0.5));
}

int criticalPlaneAbove(double x) {
    return static_cast<int>(std::ceil(x - 0.5));
}

// The colour on the surface of the RGB cube at luminance y whose hue is closest to the target.
Vec3 bisectToLimit(double y, double targetHue) {
    const auto segment = bisectToSegment(y, targetHue);
    Vec3 left = segment[0];
    double leftHue = hueOf(left);
    Vec3 right = segment[1];
    for (int axis = 0; axis < 3; ++axis) {
        // Nothing to narrow on this axis, and intercept would divide by zero.
        if (left[axis] == right[axis]) {
            continue;
        }
        int lPlane;
        int rPlane;
        // The planes are rounded outwards, so that they enclose the segment whichever way the
        // channel runs.
        if (left[axis] < right[axis]) {
            lPlane = criticalPlaneBelow(trueDelinearized(left[axis]));
            rPlane = criticalPlaneAbove(trueDelinearized(right[axis]));
        } else {
            lPlane = criticalPlaneAbove(trueDelinearized(left[axis]));
            rPlane = criticalPlaneBelow(trueDelinearized(right[axis]));
        }
        // The planes can be at most 256 apart (-1 to 255), so eight halvings are enough to make
        // them neighbours.
        for (int i = 0; i < 8; ++i) {
            if (std::abs(rPlane - lPlane) <= 1) {
                break;
            }
            // With a gap of at least two, the middle plane lies strictly between the ends, hence
            // within 0 to 254 even when an end is -1 or 255.
            const int mPlane = static_cast<int>(std::floor((lPlane + rPlane) / 2.0));
            const double midPlaneCoordinate = matrices().criticalPlanes[static_cast<std::size_t>(mPlane)];
            const Vec3 mid = setCoordinate(left, midPlaneCoordinate, right, axis);
            const double midHue = hueOf(mid);
            // The half that holds the target hue is kept. Only the left hue is tracked, as the
            // test needs no other.
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return midpoint(left, right);
}

// Newton's method on the lightness J for the exact colour; 0 when it leaves the sRGB gamut.
ColorMath::Argb findResultByJ(double hueRadians, double chroma, double y) {
    const ViewingConditions& vc = ViewingConditions::standard();
    // A starting guess only: y = 25 starts at J = 55, and the rounds below correct it.
    double j = std::sqrt(y) * 11.0;
    const double tInnerCoeff = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    for (int round = 0; round < 5; ++round) {
        const double jNormalized = j / 100.0;
        // The guard avoids dividing by zero when J is 0 and gives a grey when the chroma is 0.
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        // The opponent equations solved backwards: from the achromatic part and a, b to the three
        // adapted cone responses.
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 scaled = {inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                             inverseChromaticAdaptation(bA)};
        const Vec3 linrgb = multiply(scaled, matrices().linrgbFromScaledDiscount);
        // A negative channel means no such colour in sRGB; returning 0 sends solveToArgb to the
        // bisection.
        if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0) {
            return 0;
        }
        const double fnj = kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
        if (fnj <= 0) {
            return 0;
        }
        // The fifth round is accepted even if the luminance is not yet within 0.002. The upper
        // limit of 100.01 forgives small numeric overshoot at the gamut's edge.
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01) {
                return 0;
            }
            return ColorMath::argbFromLinrgb(linrgb.data());
        }
        // The step treats luminance as growing with the square of J, whose slope is 2 * fnj / j.
        // With j = 50, fnj = 25 and y = 20 the next J is 45.
        j = j - (fnj - y) * j / (2.0 * fnj);
    }
    return 0;
}

}  // namespace

ColorMath::Argb HctSolver::solveToArgb(double hueDegrees, double chroma, double lstar) {
    // Greys, black and white have no useful hue, so the tone alone decides; this also keeps zero
    // luminance out of the solver.
    if (chroma < 0.0001 || lstar < 0.0001 || lstar > 99.9999) {
        return ColorMath::argbFromLstar(lstar);
    }
    hueDegrees = ColorMath::sanitizeDegrees(hueDegrees);
    const double hueRadians = hueDegrees / 180.0 * std::numbers::pi;
    const double y = ColorMath::yFromLstar(lstar);
    const ColorMath::Argb exact = findResultByJ(hueRadians, chroma, y);
    if (exact != 0) {
        return exact;
    }
    const Vec3 linrgb = bisectToLimit(y, hueRadians);
    return ColorMath::argbFromLinrgb(linrgb.data());
}

}  // namespace corvel

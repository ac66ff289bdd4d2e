/*
 * Rounds floating-point values to a multiple of a step and compares them at that precision.
 * floatRound turns the value into a count of steps, rounds that count to a whole number by the
 * chosen method and scales it back. floatIsZero and floatCompare build on it with the default
 * method.
 */
#include "core/float_round.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace corvel {

namespace detail {

// Inverting a step through its decimal text gives exact factors (0.01 -> 100) where 1 / 0.01 would not.
double floatInvert(double step) {
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, step, std::chars_format::scientific, 15);
    if (ec != std::errc{}) {
        return 1.0 / step;
    }
    const std::string_view written(text, static_cast<size_t>(end - text));
    const size_t e = written.find('e');
    const std::string_view mantissaText = written.substr(0, e);
    const std::string_view exponentText = written.substr(e + 1);

    double mantissa = 0;
    std::from_chars(mantissaText.data(), mantissaText.data() + mantissaText.size(), mantissa);
    int exponent = 0;
    const char* expBegin = exponentText.data();
    if (!exponentText.empty() && exponentText.front() == '+') {
        ++expBegin;
    }
    std::from_chars(expBegin, exponentText.data() + exponentText.size(), exponent);

    // With step = m * 10^e, the inverse is (m * 10^-e) / m^2. For 0.05, m is 5 and e is -2: the
    // new text reads as 500, and 500 / 25 = 20.
    std::string inverted(mantissaText);
    inverted += 'e';
    inverted += std::to_string(-exponent);
    double numerator = 0;
    std::from_chars(inverted.data(), inverted.data() + inverted.size(), numerator);
    return numerator / (mantissa * mantissa);
}

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
double pyRound(double x) {
    const double f = std::floor(x);
    const double diff = x - f;
    if (diff > 0.5) {
        return f + 1;
    }
    if (diff < 0.5) {
        return f;
    }
    double mod = std::fmod(f, 2.0);
    if (mod < 0) {
        mod += 2.0;
    }
    return mod == 0 ? f : f + 1;
}

double copySign(double a, double b) {
    const bool negative = !std::isnan(b) && std::signbit(b);
    const double magnitude = std::fabs(a);
    return negative ? -magnitude : magnitude;
}

double py2Round(double x) {
    const double r = pyRound(x);
    // Neighbours one apart round one apart except at a tie: for 2.5, pyRound gives 2 and then 4
    // for 3.5, so the half is added and the result is 3, away from zero.
    if (pyRound(x + 1) - r != 1) {
        return x + copySign(0.5, x);
    }
    return copySign(r, x);
}

}  // namespace detail

double floatRound(double value, double step, std::string_view method) {
    using namespace detail;
    if (step == 0 || value == 0) {
        return 0;
    }
    const bool inverted = step < 1;
    const double factor = inverted ? floatInvert(step) : 0;
    const double n = inverted ? value * factor : value / step;

    constexpr double ln2 = 0.6931471805599453;
    // About |n| * 2^-50, a few units in its last place, enough to outweigh binary noise: 1.005 at
    // step 0.01 gives n = 100.49999999999999, which HALF-UP lifts past the tie to 101.
    const double epsilon = std::pow(2.0, std::log(std::fabs(n)) / ln2 - 50);

    double r;
    if (method == "HALF-UP") {
        r = py2Round(n + copySign(epsilon, n));
    } else if (method == "HALF-EVEN") {
        const double i = std::floor(n);
        const double remainder = std::fabs(n - i);
        if (std::fabs(0.5 - remainder) < epsilon) {
            // The lowest bit of i, without converting a huge value to a 64-bit integer.
            const bool odd = std::fabs(std::fmod(i, 2.0)) == 1.0;
            r = i + (odd ? 1 : 0);
        } else {
            r = py2Round(n);
        }
    } else if (method == "HALF-DOWN") {
        r = py2Round(n - copySign(epsilon, n));
    } else if (method == "UP") {
        // Adding just under one takes 2.1 to 3 but leaves an exact 2 at 2.
        r = std::trunc(n + copySign(1 - epsilon, n));
    } else if (method == "DOWN") {
        r = std::trunc(n + copySign(epsilon, n));
    } else {
        throw std::invalid_argument("unknown rounding method: " + std::string(method));
    }
    return inverted ? r / factor : r * step;
}

bool floatIsZero(double value, double step) {
    return std::fabs(floatRound(value, step)) < step;
}

int floatCompare(double a, double b, double step) {
    // Each side is rounded first, so at step 0.01 the values 0.014 and 0.006 are equal, yet 0.006
    // and 0.004 differ. Rounding the difference again absorbs the noise of the subtraction.
    const double d = floatRound(a, step) - floatRound(b, step);
    if (floatIsZero(d, step)) {
        return 0;
    }
    return d < 0 ? -1 : 1;
}

}  // namespace corvel

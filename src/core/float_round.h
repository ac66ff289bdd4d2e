#pragma once

#include <string_view>

namespace corvel {

// The server's float rounding to an arbitrary step. Methods: "HALF-UP" (default), "HALF-EVEN", "HALF-DOWN",
// "UP", "DOWN"; any other text throws std::invalid_argument("unknown rounding method: " + method).
double floatRound(double value, double step, std::string_view method = "HALF-UP");
bool floatIsZero(double value, double step);
int floatCompare(double a, double b, double step);

namespace detail {
double floatInvert(double step);
double pyRound(double x);
double py2Round(double x);
double copySign(double a, double b);
}  // namespace detail

}  // namespace corvel

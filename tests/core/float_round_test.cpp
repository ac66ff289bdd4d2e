/*
 * Checks the rounding of doubles to multiples of a step, and the zero test and comparison that
 * take the same kind of step. One table of cases goes through floatRound for each method name,
 * with a small tolerance on the result. The helpers in detail are then tested on their own with
 * exact equality, because an error in the last bit there matters. The tests share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "core/float_round.h"

using namespace corvel;

namespace {

struct RoundCase {
    double value;
    double step;
    const char* method;
    double expected;
};

}  // namespace

// Think in steps: 12.5 with step 5 is 2.5 steps, so HALF-UP gives 3 steps, or 15, and HALF-EVEN
// gives 2 steps, or 10. Negative values mirror positive ones, since UP and DOWN mean away from and
// towards zero. A step of 0 yields 0.
TEST(FloatRound, MethodsAtTiesAndNearTies) {
    const RoundCase cases[] = {
        // The tolerance lifts 2.67499999... over the half.
        {2.675, 0.01, "HALF-UP", 2.68},
        {-2.675, 0.01, "HALF-UP", -2.68},
        {1.005, 0.01, "HALF-UP", 1.01},
        {1.0049, 0.01, "HALF-UP", 1.0},
        {0.285, 0.01, "HALF-UP", 0.29},
        {1.5, 1, "HALF-EVEN", 2},
        {2.5, 1, "HALF-EVEN", 2},
        {-2.5, 1, "HALF-EVEN", -2},
        {-3.5, 1, "HALF-EVEN", -4},
        {2.675, 0.01, "HALF-EVEN", 2.68},
        {2.665, 0.01, "HALF-EVEN", 2.66},
        {1.5, 1, "HALF-UP", 2},
        {2.5, 1, "HALF-UP", 3},
        {-2.5, 1, "HALF-UP", -3},
        {1.5, 1, "HALF-DOWN", 1},
        {2.5, 1, "HALF-DOWN", 2},
        {-2.5, 1, "HALF-DOWN", -2},
        {2.51, 1, "HALF-DOWN", 3},
        {1.01, 0.05, "UP", 1.05},
        {1.01, 0.05, "DOWN", 1.0},
        {-1.01, 0.05, "UP", -1.05},
        {-1.01, 0.05, "DOWN", -1.0},
        {1.05, 0.05, "UP", 1.05},
        {1.025, 0.05, "HALF-UP", 1.05},
        {1.024, 0.05, "HALF-UP", 1.0},
        {-1.025, 0.05, "HALF-UP", -1.05},
        {12.34, 0.5, "HALF-UP", 12.5},
        {12.25, 0.5, "HALF-UP", 12.5},
        {12.24, 0.5, "HALF-UP", 12.0},
        {-12.25, 0.5, "HALF-UP", -12.5},
        {12.5, 5, "HALF-UP", 15},
        {12.49, 5, "HALF-UP", 10},
        {-12.5, 5, "HALF-UP", -15},
        {7.5, 5, "HALF-EVEN", 10},
        {12.5, 5, "HALF-EVEN", 10},
        {11, 5, "UP", 15},
        {14.9, 5, "DOWN", 10},
        {0.0, 0.01, "HALF-UP", 0},
        {12.3, 0, "HALF-UP", 0},
        {1234.5, 1, "HALF-UP", 1235},
    };
    for (const auto& c : cases) {
        const double r = floatRound(c.value, c.step, c.method);
        // This allows a difference of four units in the last place, so it cannot prove an exact
        // result.
        EXPECT_DOUBLE_EQ(r, c.expected) << c.value << " step " << c.step << " " << c.method;
    }
}

TEST(FloatRound, InvertsStepsBelowOneExactly) {
    EXPECT_EQ(detail::floatInvert(0.01), 100.0);
    EXPECT_EQ(detail::floatInvert(0.05), 20.0);
    EXPECT_EQ(detail::floatInvert(0.001), 1000.0);
    EXPECT_EQ(detail::floatInvert(0.5), 2.0);
    // The results are exact multiples as the server computes them, not value * step.
    EXPECT_EQ(floatRound(2.675, 0.01), 268 / 100.0);
}

// The two roundings differ at ties: 2.5 becomes 2 in pyRound, which picks the even neighbour, and
// 3 in py2Round, which moves away from zero.
TEST(FloatRound, PythonRoundingHelpers) {
    EXPECT_EQ(detail::pyRound(2.5), 2);
    EXPECT_EQ(detail::pyRound(3.5), 4);
    EXPECT_EQ(detail::pyRound(-2.5), -2);
    EXPECT_EQ(detail::py2Round(2.5), 3);
    EXPECT_EQ(detail::py2Round(-2.5), -3);
    EXPECT_TRUE(std::signbit(detail::py2Round(-0.2)));  // keeps the sign when it rounds to zero
    // Signs are read with signbit because -0.0 == 0.0 holds, so an equality check would miss a
    // lost sign.
    EXPECT_TRUE(std::signbit(detail::copySign(0.0, -0.0)));
    EXPECT_FALSE(std::signbit(detail::copySign(1.0, std::nan(""))));
}

TEST(FloatRound, UnknownMethodIsRefused) {
    try {
        // Method names are case-sensitive, and the message must repeat the name as it was given.
        floatRound(1.0, 0.01, "half-up");
        FAIL() << "expected an error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "unknown rounding method: half-up");
    }
}

TEST(FloatRound, ZeroAndCompare) {
    EXPECT_TRUE(floatIsZero(0.004, 0.01));
    // The boundary is a tie: 0.005 is half a step and rounds to 0.01, so it is not zero.
    EXPECT_FALSE(floatIsZero(0.005, 0.01));
    EXPECT_TRUE(floatIsZero(-0.004, 0.01));
    // With a step of 0 even 0.0 is not reported as zero.
    EXPECT_FALSE(floatIsZero(0.0, 0.0));
    EXPECT_EQ(floatCompare(1.004, 1.0, 0.01), 0);
    EXPECT_EQ(floatCompare(0.99, 1.0, 0.01), -1);
    EXPECT_EQ(floatCompare(1.01, 1.0, 0.01), 1);
    EXPECT_EQ(floatCompare(0.1 + 0.2, 0.3, 0.01), 0);
}

TEST(FloatRound, HalfEvenOnValuesBeyondSixtyFourBits) {
    // Past 2^63 the parity test must not go through a 64-bit integer; such values are whole and even.
    EXPECT_EQ(floatRound(1e20, 1, "HALF-EVEN"), 1e20);
    // Both magnitudes also exceed 2^64, about 1.8e19, so an unsigned conversion would not help
    // either.
    EXPECT_EQ(floatRound(-3e19, 1, "HALF-EVEN"), -3e19);
}

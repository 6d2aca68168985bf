// The native-only angle helpers other subsystems include: the reduction to
// [0, 360) and the clamp applied before asin and acos.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "numerics/conversions.hpp"

namespace orvix::native {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Reduction {
    double input_deg;
    double expected_deg;
};

class NormalizeDegrees : public ::testing::TestWithParam<Reduction> {};

TEST_P(NormalizeDegrees, ReducesToHalfOpenCircle) {
    const Reduction& c = GetParam();
    const double reduced = normalize_degrees(c.input_deg);
    // EXPECT_EQ counts -0.0 equal to 0.0, so the sign of a zero result is not checked; the range
    // checks below hold for every row.
    EXPECT_EQ(reduced, c.expected_deg) << c.input_deg;
    EXPECT_GE(reduced, 0.0);
    EXPECT_LT(reduced, 360.0);
}

// -1e-14 also lands within half an ulp of 360 when moved up by a full turn, so it too must come
// out as 0; 1e6 + 0.25 is 2777 * 360 + 280.25.
INSTANTIATE_TEST_SUITE_P(Table, NormalizeDegrees,
                         ::testing::Values(Reduction{-1e-20, 0.0},  // 360 after rounding becomes 0
                                           Reduction{-1e-14, 0.0}, Reduction{360.0, 0.0}, Reduction{0.0, 0.0},
                                           Reduction{-0.0, 0.0}, Reduction{-90.0, 270.0}, Reduction{725.0, 5.0},
                                           Reduction{-720.0, 0.0}, Reduction{359.5, 359.5},
                                           Reduction{1e6 + 0.25, 280.25}, Reduction{-359.75, 0.25}));

TEST(NormalizeDegrees, NonFiniteGivesNaN) {
    EXPECT_TRUE(std::isnan(normalize_degrees(kNaN)));
    EXPECT_TRUE(std::isnan(normalize_degrees(kInf)));
    EXPECT_TRUE(std::isnan(normalize_degrees(-kInf)));
}

TEST(ClampUnit, OrderOfTheTwoTests) {
    // A NaN fails the strictly-below-1 test, so it is returned as 1 and never reaches the lower
    // check.
    EXPECT_EQ(clamp_unit(kNaN), 1.0);  // not strictly below 1: becomes 1 first
    // 1 + 2.2e-16 rounds to the double just above 1 and must be pulled back.
    EXPECT_EQ(clamp_unit(1.0 + 2.2e-16), 1.0);
    EXPECT_EQ(clamp_unit(kInf), 1.0);
    // -1.0000000000000002 is the double just below -1.
    EXPECT_EQ(clamp_unit(-1.0000000000000002), -1.0);
    EXPECT_EQ(clamp_unit(-kInf), -1.0);
    EXPECT_EQ(clamp_unit(0.25), 0.25);
    EXPECT_EQ(clamp_unit(-0.999), -0.999);
}

TEST(AngleConstants, AreTheStoredProducts) {
    EXPECT_EQ(kDegreesToRadians, 0.017453292519943295);
    EXPECT_EQ(kRadiansToDegrees, 57.29577951308232);
    // 180 times the stored factor must round to M_PI exactly.
    EXPECT_EQ(180.0 * kDegreesToRadians, M_PI);
}

}  // namespace
}  // namespace orvix::native

// The signed reduction of the searches: the same bits as subtracting or
// adding 360 one turn at a time wherever that loop is exact (below 2^56) and
// ends in reasonable time, and an end for values the loop would never leave.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>

#include "events/evaluator_geometry.hpp"

namespace orvix::native {
namespace {

double loop_wrap(double x) {
    while (x > 180.0) {
        x -= 360.0;
    }
    while (x <= -180.0) {
        x += 360.0;
    }
    return x;
}

std::uint64_t bits(double x) {
    std::uint64_t out = 0;
    std::memcpy(&out, &x, sizeof out);
    return out;
}

TEST(WrapSignedDegrees, SameBitsAsTheLoopWhereItIsExact) {
    const double cases[] = {0.0,     -0.0,     180.0,     -180.0,     180.00000000000003, 359.99999999999994,
                            360.0,   -360.0,   540.0,     -540.0,     720.0,              -720.0,
                            1e-300,  -1e-300,  123.456789, 1234.5678, -98765.4321,         3.6e6 + 0.25,
                            -7.2e9,  3.6e9 + 0.5, -1.8e9 - 0.125};
    for (const double x : cases) {
        EXPECT_EQ(bits(wrap_signed_degrees(x)), bits(loop_wrap(x))) << x;
    }
    // A sweep over sign changes and many turns, in steps that are not multiples of 360.
    for (int k = -20000; k <= 20000; ++k) {
        const double x = k * 37.123456789 + 1e-7 * k;
        ASSERT_EQ(bits(wrap_signed_degrees(x)), bits(loop_wrap(x))) << x;
    }
}

TEST(WrapSignedDegrees, EndsWhereTheLoopWouldNot) {
    // 1e17 - 360 rounds back to 1e17; the remainder is exact.
    const double big = 1e17;
    const double reduced = wrap_signed_degrees(big);
    EXPECT_GT(reduced, -180.0);
    EXPECT_LE(reduced, 180.0);
    EXPECT_EQ(reduced, loop_wrap(std::fmod(big, 360.0)));
    EXPECT_EQ(wrap_signed_degrees(-std::numeric_limits<double>::max()),
              loop_wrap(std::fmod(-std::numeric_limits<double>::max(), 360.0)));
    EXPECT_TRUE(std::isnan(wrap_signed_degrees(std::numeric_limits<double>::infinity())));
    EXPECT_TRUE(std::isnan(wrap_signed_degrees(-std::numeric_limits<double>::infinity())));
    EXPECT_TRUE(std::isnan(wrap_signed_degrees(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
}  // namespace orvix::native

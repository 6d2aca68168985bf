// The compensated dot product behind the response weights, which Python
// reaches only through a whole colour warp.
#include <gtest/gtest.h>

#include <vector>

#include "events/physical_visibility.hpp"

namespace orvix::native {
namespace {

TEST(CompensatedDot, EmptyFirstOperandGivesZero) {
    EXPECT_EQ(compensated_dot({}, {}), 0.0);
    EXPECT_EQ(compensated_dot({}, {1.0, 2.0}), 0.0);
}

TEST(CompensatedDot, SecondOperandMayBeLonger) {
    EXPECT_EQ(compensated_dot({2.0, 3.0}, {0.5, 0.25, 1e300}), 1.75);
}

// 1 + 10 x 1e-16: a plain running sum stays at 1.0, the compensated one keeps
// the small terms; ten times 0.1 sums to 0.9999999999999999 plainly, to 1 here.
TEST(CompensatedDot, KeepsTermsPlainSummationDrops) {
    std::vector<double> small(11, 1e-16);
    small[0] = 1.0;
    const std::vector<double> ones(11, 1.0);
    EXPECT_EQ(compensated_dot(small, ones), 1.000000000000001);
    EXPECT_EQ(compensated_dot(std::vector<double>(10, 0.1), std::vector<double>(10, 1.0)), 1.0);
}

}  // namespace
}  // namespace orvix::native

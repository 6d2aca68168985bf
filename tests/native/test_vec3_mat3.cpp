// Native callers of the vector types: the operators other subsystems use.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "numerics/mat3.hpp"
#include "numerics/require_present.hpp"
#include "numerics/vec3.hpp"

namespace orvix::native {
namespace {

TEST(Vec3Operators, ArithmeticIsComponentWise) {
    const Vec3 a(1.0, -2.0, 3.0);
    const Vec3 b(0.5, 4.0, -1.0);
    const Vec3 sum = a + b;
    const Vec3 difference = a - b;
    const Vec3 scaled = a * 2.0;
    EXPECT_EQ(sum.x, 1.5);
    EXPECT_EQ(sum.y, 2.0);
    EXPECT_EQ(sum.z, 2.0);
    EXPECT_EQ(difference.x, 0.5);
    EXPECT_EQ(difference.y, -6.0);
    EXPECT_EQ(difference.z, 4.0);
    EXPECT_EQ(scaled.z, 6.0);
    EXPECT_EQ(dot(a, b), 0.5 - 8.0 - 3.0);
}

TEST(Mat3Product, KeepsNegativeZeroProducts) {
    // The product sums the three terms directly, without a +0.0 seed that
    // would turn an all-negative-zero sum into +0.0.
    const Mat3 a({{{-0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}});
    const Mat3 b({{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}});
    const Mat3 p = Mat3::mul_mat(a, b);
    EXPECT_TRUE(std::signbit(p.data[0][0]) == std::signbit(-0.0 * 1.0 + 0.0 * 0.0 + 0.0 * 0.0));
}

TEST(RequirePresent, RefusesEmptyPointerWithCallersMessage) {
    std::shared_ptr<int> empty;
    try {
        require_present(empty, "evaluator must not be None");
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "evaluator must not be None");
    }
    auto present = std::make_shared<int>(7);
    EXPECT_EQ(require_present(present, "unused").get(), present.get());
}

}  // namespace
}  // namespace orvix::native

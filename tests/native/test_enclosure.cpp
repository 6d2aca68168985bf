// The interval primitives of the enclosure model, bound by bound, and the
// refusal of a floating-point environment that flushes subnormals.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "numerics/interval_enclosure.hpp"

namespace orvix::native {
namespace {

// Pointing nextafter at infinity makes below and above step toward minus or plus infinity.
constexpr double kInf = std::numeric_limits<double>::infinity();
// The smallest positive subnormal: one outward step from an exact zero bound lands on minus or
// plus this value.
constexpr double kTiny = std::numeric_limits<double>::denorm_min();

// Moves v down by `steps` adjacent doubles, so below(1.0) is 1 - 2^-53 and below(3.0, 3) is 3 - 3
// * 2^-51. Expected bounds are written this way rather than as decimal literals so they match to
// the last bit.
double below(double v, int steps = 1) {
    for (int i = 0; i < steps; ++i) {
        v = std::nextafter(v, -kInf);
    }
    return v;
}

// Mirror of below: steps v up by `steps` adjacent doubles, e.g. above(1.0) is 1 + 2^-52.
double above(double v, int steps = 1) {
    for (int i = 0; i < steps; ++i) {
        v = std::nextafter(v, kInf);
    }
    return v;
}

// Returns the message of a std::invalid_argument thrown by call, or a sentinel text when call
// returns normally, so a missing refusal shows up as a mismatched string. Other exception types
// are not caught and fail the enclosing test.
template <typename Call>
std::string invalid_argument_text(Call call) {
    try {
        call();
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "no std::invalid_argument";
}

// Both bounds are compared with exact equality, so an interval one step too narrow or too wide
// fails.
void expect_interval(const Interval& actual, double lo, double hi) {
    EXPECT_EQ(actual.lo, lo);
    EXPECT_EQ(actual.hi, hi);
}

// An exact sum such as 1 + 0 is still widened by one step on each side, and a zero sum becomes the
// interval from -kTiny to kTiny.
TEST(IntervalPrimitives, SumStepsOutwardEvenWhenExact) {
    expect_interval(interval_add({1.0, 2.0}, {0.0, 0.0}), below(1.0), above(2.0));
    expect_interval(interval_add({0.0, 0.0}, {0.0, 0.0}), -kTiny, kTiny);
}

// The result bounds are the smallest and largest of the four endpoint products, each moved one
// step outward.
TEST(IntervalPrimitives, ProductTakesTheExtremeOfFourProducts) {
    // Products 10, -14, -15, 21.
    expect_interval(interval_multiply({-2.0, 3.0}, {-5.0, 7.0}), below(-15.0), above(21.0));
    // A product that underflows to zero still gets a subnormal outward step.
    expect_interval(interval_multiply({1e-200, 1e-200}, {1e-200, 1e-200}), -kTiny, kTiny);
}

// Widening [1, 2] by 0.5 gives 0.5 and 2.5 before rounding, then each is moved one step outward. A
// negative radius or an infinite radius is refused with the same message.
TEST(IntervalPrimitives, WidenRoundsTheWidenedBoundsOutward) {
    expect_interval(interval_widen({1.0, 2.0}, 0.5), below(0.5), above(2.5));
    EXPECT_EQ(invalid_argument_text([] { interval_widen({1.0, 2.0}, -1.0); }), "finite nonnegative radius required");
    EXPECT_EQ(invalid_argument_text([] { interval_widen({1.0, 2.0}, kInf); }), "finite nonnegative radius required");
}

// make_interval refuses reversed bounds, a NaN bound or an infinite bound. The arithmetic applies
// the same check to its results: max + 0 stepped upward and -max * 2 both leave the finite range
// and raise the same message.
TEST(IntervalPrimitives, OverflowAndDisorderAreRefused) {
    const double max = std::numeric_limits<double>::max();
    const std::vector<std::array<double, 2>> refused = {
        {2.0, 1.0}, {std::nan(""), 1.0}, {0.0, kInf}, {-kInf, 0.0}};
    for (const auto& bounds : refused) {
        EXPECT_EQ(invalid_argument_text([&] { make_interval(bounds[0], bounds[1]); }),
                  "finite ordered interval required");
    }
    EXPECT_EQ(invalid_argument_text([&] { interval_add({max, max}, {0.0, 0.0}); }), "finite ordered interval required");
    EXPECT_EQ(invalid_argument_text([&] { interval_multiply({-max, 1.0}, {2.0, 2.0}); }),
              "finite ordered interval required");
}

TEST(CenteredDifferentialRecord, MeanValueFormNarrowsTheValue) {
    // 5 + [1, 1] * [-1, 1]: the product steps out to -1 - 2^-52 and
    // 1 + 2^-52; 4 - 2^-52 rounds to 4 (tie to even) and 6 + 2^-52 to 6, and
    // each sum steps out once more.
    const CenteredDifferential narrowed = make_centered_differential({0.0, 10.0}, {1.0, 1.0}, {5.0, 5.0}, 1.0, true);
    expect_interval(narrowed.value, below(4.0), above(6.0));
    expect_interval(narrowed.derivative, 1.0, 1.0);
    expect_interval(narrowed.center, 5.0, 5.0);

    // With the flag false, or with a zero radius, the given value [0, 10] comes back unchanged
    // rather than narrowed.
    expect_interval(make_centered_differential({0.0, 10.0}, {1.0, 1.0}, {5.0, 5.0}, 1.0, false).value, 0.0, 10.0);
    expect_interval(make_centered_differential({0.0, 10.0}, {1.0, 1.0}, {5.0, 5.0}, 0.0, true).value, 0.0, 10.0);
    // A center of 5 lying outside the value [0, 1] is refused as inconsistent.
    EXPECT_EQ(invalid_argument_text([] { make_centered_differential({0.0, 1.0}, {0.0, 0.0}, {5.0, 5.0}, 1.0, true); }),
              "inconsistent_centered_differential");
    // A NaN radius is refused with the radius message, even with the flag false and a center
    // inside the value.
    EXPECT_EQ(invalid_argument_text(
                  [] { make_centered_differential({0.0, 1.0}, {0.0, 0.0}, {0.5, 0.5}, std::nan(""), false); }),
              "finite nonnegative radius required");
}

TEST(CenteredDifferentialRecord, PadIsOneUnitInTheLastPlaceOfTheLargerBound) {
    // m = 1 = 0.5 * 2^1: pad 2^-52, the spacing above 1.
    const double one_ulp = std::ldexp(1.0, -52);
    // Value and center are each widened by 2^-52 and then moved one step outward. The derivative
    // is not padded.
    const CenteredDifferential one = tessmere_pad({1.0, 1.0}, {0.0, 0.0}, {1.0, 1.0}, 0.0, true);
    expect_interval(one.value, below(1.0 - one_ulp), above(1.0 + one_ulp));
    expect_interval(one.center, below(1.0 - one_ulp), above(1.0 + one_ulp));
    expect_interval(one.derivative, 0.0, 0.0);

    // m = 0.75 = 0.75 * 2^0: pad 2^-53; the negative bound sets m.
    const double half_ulp = std::ldexp(1.0, -53);
    expect_interval(tessmere_pad({-0.75, 0.25}, {0.0, 0.0}, {0.0, 0.0}, 0.0, true).value, below(-0.75 - half_ulp),
                    above(0.25 + half_ulp));

    // Zero and subnormal magnitudes pad by the smallest subnormal.
    expect_interval(tessmere_pad({0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, 0.0, true).value, -2 * kTiny, 2 * kTiny);
    // A subnormal magnitude is padded by kTiny, which is one step at this size, and the outward
    // rounding adds a second step; hence two steps on each side.
    expect_interval(tessmere_pad({1e-320, 1e-320}, {0.0, 0.0}, {1e-320, 1e-320}, 0.0, true).value,
                    below(1e-320, 2), above(1e-320, 2));
}

TEST(CenteredDifferentialArithmetic, SumOfConstantsIsThreeStepsOutward) {
    // One step for the sum, then the pad of 2^-51 (one unit of 3), whose
    // widening steps out once more.
    const CenteredDifferential sum = tessmere_add(tessmere_constant(1.0), tessmere_constant(2.0));
    expect_interval(sum.value, below(3.0, 3), above(3.0, 3));
    expect_interval(sum.center, below(3.0, 3), above(3.0, 3));
    // Each constant has a zero derivative, and summing those moves the bounds out to plus and
    // minus kTiny.
    expect_interval(sum.derivative, -kTiny, kTiny);
    // The sum carries a zero radius and a true centered flag, the values held by both constant
    // operands.
    EXPECT_EQ(sum.radius, 0.0);
    EXPECT_TRUE(sum.centered);
}

TEST(CenteredDifferentialArithmetic, ProductRuleAndFlags) {
    // x over [1, 2] times y = 2x + 1 over [3, 5]: d(xy)/dx = 2x + y lies in
    // [5, 9]; either term alone would give [2, 4] + [2, 4] or [3, 5] + [3, 5].
    const CenteredDifferential x = make_centered_differential({1.0, 2.0}, {1.0, 1.0}, {1.5, 1.5}, 0.5, false);
    const CenteredDifferential y = make_centered_differential({3.0, 5.0}, {2.0, 2.0}, {4.0, 4.0}, 0.5, true);
    const CenteredDifferential product = tessmere_multiply(x, y);
    // The derivative must enclose [5, 9], and its width must stay under 4 plus rounding slack.
    // That excludes either single-term form, whose width would also be 4 but positioned elsewhere.
    EXPECT_LE(product.derivative.lo, 5.0);
    EXPECT_GE(product.derivative.hi, 9.0);
    EXPECT_LT(product.derivative.hi - product.derivative.lo, 4.0 + 1e-14);
    EXPECT_LE(product.value.lo, 3.0);
    EXPECT_GE(product.value.hi, 10.0);
    EXPECT_LE(product.center.lo, 6.0);
    EXPECT_GE(product.center.hi, 6.0);
    // The radius stays 0.5 and the flag is false because x is not centered. Scaling y by a
    // constant, in contrast, keeps y's radius and its true flag.
    EXPECT_EQ(product.radius, 0.5);
    EXPECT_FALSE(product.centered);

    const CenteredDifferential scaled = tessmere_multiply(tessmere_constant(3.0), y);
    EXPECT_EQ(scaled.radius, 0.5);
    EXPECT_TRUE(scaled.centered);
}

// The hull takes bound-wise minima and maxima with no outward step. For example, the value [1, 2]
// joined with the constant 4 gives exactly [1, 4], and the derivatives [0.5, 0.5] and [0, 0] give
// [0, 0.5].
TEST(CenteredDifferentialArithmetic, HullIsUnrounded) {
    const CenteredDifferential a = make_centered_differential({1.0, 2.0}, {0.5, 0.5}, {1.5, 1.5}, 0.5, false);
    const CenteredDifferential hull = tessmere_hull(a, tessmere_constant(4.0));
    expect_interval(hull.value, 1.0, 4.0);
    expect_interval(hull.derivative, 0.0, 0.5);
    expect_interval(hull.center, 1.5, 4.0);
    EXPECT_EQ(hull.radius, 0.5);
    EXPECT_FALSE(hull.centered);
}

// Subtracting an operand from itself does not cancel exactly. The rounded bounds lie strictly
// below and strictly above zero, so zero is enclosed.
TEST(CenteredDifferentialArithmetic, DifferenceOfEqualOperandsHoldsZero) {
    const CenteredDifferential a = tessmere_constant(0.1);
    const CenteredDifferential difference = tessmere_subtract(a, a);
    EXPECT_LT(difference.value.lo, 0.0);
    EXPECT_GT(difference.value.hi, 0.0);
    // Building a constant from NaN is refused with the interval message.
    EXPECT_EQ(invalid_argument_text([] { tessmere_constant(std::nan("")); }), "finite ordered interval required");
}

// MXCSR bits of the SSE unit: results flushed to zero, and subnormal
// operands read as zero.
constexpr unsigned kFlushToZero = 0x8000;
// kDenormalsAreZero is applied alone and combined with kFlushToZero, as the instantiation below
// lists.
constexpr unsigned kDenormalsAreZero = 0x0040;

// Sets the given bits in MXCSR for the object's lifetime and restores the saved register on
// destruction, also during unwinding. This keeps a flushing mode from leaking into later tests.
// Copying is deleted so the restore runs exactly once.
class ScopedMxcsr {
public:
    explicit ScopedMxcsr(unsigned bits) : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | bits); }
    ~ScopedMxcsr() { _mm_setcsr(saved_); }
    ScopedMxcsr(const ScopedMxcsr&) = delete;
    ScopedMxcsr& operator=(const ScopedMxcsr&) = delete;

private:
    unsigned saved_;
};

// Parameterized over flush-to-zero, denormals-are-zero, and both together.
class FlushedSubnormals : public ::testing::TestWithParam<unsigned> {};

// Under every flushing mode the call is refused with the gradual-underflow message, whether the
// coefficients are valid or empty. This shows the environment is checked before the coefficients
// are read. Once MXCSR is restored, the same valid call succeeds.
TEST_P(FlushedSubnormals, AreRefusedBeforeTheCoefficientsAreRead) {
    const std::array<double, 7> argument = {0.0, 1.0, 1.0, 1.0, 0.5, 0.5, 0.5};
    const std::vector<double> valid = {1.0, 2.0};
    for (const std::vector<double>& coefficients : {valid, std::vector<double>{}}) {
        std::string text;
        {
            // The inner block ends before EXPECT_EQ runs, so the assertion itself executes with
            // the saved MXCSR back in place.
            const ScopedMxcsr flushed(GetParam());
            text = invalid_argument_text([&] { tessmere_chebyshev_enclosure(coefficients, argument, true); });
        }
        EXPECT_EQ(text, "tessmere_arithmetic_model_requires_gradual_underflow");
    }
    EXPECT_NO_THROW(tessmere_chebyshev_enclosure(valid, argument, true));
}

INSTANTIATE_TEST_SUITE_P(MxcsrBits, FlushedSubnormals,
                         ::testing::Values(kFlushToZero, kDenormalsAreZero, kFlushToZero | kDenormalsAreZero));

}  // namespace
}  // namespace orvix::native

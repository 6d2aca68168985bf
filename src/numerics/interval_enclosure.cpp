/*
 * Encloses a Chebyshev series and its derivative by running Clenshaw's recurrences on
 * CenteredDifferential values instead of doubles. Each interval sum or product is rounded outward
 * by one double. Each tessmere step then widens the result by one unit in the last place through
 * tessmere_pad, and make_centered_differential narrows it again with the mean-value form. The
 * entry point checks the floating-point environment and the coefficients before any arithmetic.
 * Each recurrence step is computed in two groupings, and their hull is kept.
 */
#include "numerics/interval_enclosure.hpp"

#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>

namespace orvix::native {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kSmallestSubnormal = std::numeric_limits<double>::denorm_min();  // 5e-324
// Exact, and folded here by the compiler under gradual underflow: the value
// a run-time doubling of the smallest subnormal must reproduce.
constexpr double kTwiceSmallestSubnormal = 2.0 * kSmallestSubnormal;

// nextafter moves a bound by exactly one double; an overflowed infinite bound stays infinite, and
// make_interval then rejects it.
double down(double v) { return std::nextafter(v, -kInfinity); }
double up(double v) { return std::nextafter(v, kInfinity); }

[[noreturn]] void throw_radius() { throw std::invalid_argument("finite nonnegative radius required"); }

// NaN fails isfinite; -0.0 passes, since -0.0 < 0.0 is false.
void require_radius(double radius) {
    if (!std::isfinite(radius) || radius < 0.0) {
        throw_radius();
    }
}

// The outward step of one double covers the half-unit error of a
// round-to-nearest result only when the mode is round-to-nearest.
void require_round_to_nearest() {
    if (std::fegetround() != FE_TONEAREST) {
        throw std::invalid_argument("tessmere_arithmetic_model_requires_round_to_nearest");
    }
}

// With flush-to-zero a tiny result can lose up to DBL_MIN, far more than the
// one-subnormal outward step covers. The operands are read through volatile
// storage so the arithmetic runs under this thread's floating-point
// environment instead of being folded at compile time, where gradual
// underflow always holds. Denormals-are-zero shows up too: the comparison
// with 0 then reads the subnormal half of DBL_MIN as zero.
void require_gradual_underflow() {
    volatile double smallest_normal = DBL_MIN;
    volatile double two = 2.0;
    volatile double smallest_subnormal = kSmallestSubnormal;
    const double half_smallest_normal = smallest_normal / two;
    const double twice_smallest_subnormal = smallest_subnormal + smallest_subnormal;
    // Under flush-to-zero the subnormal sum becomes 0; under denormals-are-zero both operands read
    // as 0. Either way the sum differs from the folded constant.
    if (half_smallest_normal == 0.0 || twice_smallest_subnormal != kTwiceSmallestSubnormal) {
        throw std::invalid_argument("tessmere_arithmetic_model_requires_gradual_underflow");
    }
}

// Not rounded: min and max of doubles are exact.
Interval hull_of(const Interval& a, const Interval& b) {
    return make_interval(std::min(a.lo, b.lo), std::max(a.hi, b.hi));
}

// Exact, and swapping the bounds keeps lo <= hi.
Interval negated(const Interval& i) { return make_interval(-i.hi, -i.lo); }

}  // namespace

// Every operation below builds its result here, so a NaN or an overflow to infinity anywhere
// surfaces as this invalid_argument.
Interval make_interval(double lo, double hi) {
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) {
        throw std::invalid_argument("finite ordered interval required");
    }
    return Interval{lo, hi};
}

// Even an exact sum is widened: [1, 1] + [2, 2] gives [nextafter(3, -inf), nextafter(3, +inf)].
Interval interval_add(const Interval& a, const Interval& b) { return make_interval(down(a.lo + b.lo), up(a.hi + b.hi)); }

// All four products are needed because the signs are unknown: [-2, 3] * [-1, 4] gives 2, -8, -3
// and 12, so [-8, 12] before the outward step.
Interval interval_multiply(const Interval& a, const Interval& b) {
    const double p0 = a.lo * b.lo;
    const double p1 = a.lo * b.hi;
    const double p2 = a.hi * b.lo;
    const double p3 = a.hi * b.hi;
    const double smallest = std::min(std::min(p0, p1), std::min(p2, p3));
    const double largest = std::max(std::max(p0, p1), std::max(p2, p3));
    return make_interval(down(smallest), up(largest));
}

Interval interval_widen(const Interval& i, double r) {
    require_radius(r);
    return make_interval(down(i.lo - r), up(i.hi + r));
}

CenteredDifferential make_centered_differential(const Interval& value, const Interval& derivative,
                                                const Interval& center, double radius, bool centered) {
    require_radius(radius);
    CenteredDifferential result{value, derivative, center, radius, centered};
    // With a zero radius or no centred form there is nothing to intersect with, so value is kept
    // as given.
    if (radius == 0.0 || !centered) {
        return result;
    }
    // The mean-value form is built with the outward-rounded operations, so it is itself an
    // enclosure.
    const Interval mean_value_form = interval_add(center, interval_multiply(derivative, make_interval(-radius, radius)));
    const double lo = std::max(value.lo, mean_value_form.lo);
    const double hi = std::min(value.hi, mean_value_form.hi);
    // An empty intersection means the two enclosures contradict each other.
    if (lo > hi) {
        throw std::invalid_argument("inconsistent_centered_differential");
    }
    result.value = make_interval(lo, hi);
    return result;
}

CenteredDifferential tessmere_pad(const Interval& value, const Interval& derivative, const Interval& center,
                                  double radius, bool centered) {
    // One unit in the last place of the larger bound magnitude m: with
    // m = f * 2^e, 0.5 <= f < 1, the doubles near m are 2^(e - 53) apart.
    const double magnitude = std::max(std::fabs(value.lo), std::fabs(value.hi));
    // Example: magnitude 3 is 0.75 * 2^2, so exponent is 2 and pad is 2^-51.
    double pad = 0.0;
    if (magnitude != 0.0) {
        int exponent = 0;
        std::frexp(magnitude, &exponent);
        pad = std::ldexp(1.0, exponent - 53);
    }
    // A zero value still gets the smallest subnormal, so [0, 0] becomes [-2 * denorm_min, 2 *
    // denorm_min] after the outward step.
    pad = std::max(pad, kSmallestSubnormal);
    const Interval padded_value = interval_widen(value, pad);
    const Interval padded_center = interval_widen(center, pad);
    return make_centered_differential(padded_value, derivative, padded_center, radius, centered);
}

// A point with zero derivative and zero radius that is marked centred. Under the max and && rules
// it never lowers another operand's radius or clears its flag. It is not padded.
CenteredDifferential tessmere_constant(double x) {
    const Interval point = make_interval(x, x);
    return CenteredDifferential{point, Interval{0.0, 0.0}, point, 0.0, true};
}

CenteredDifferential tessmere_add(const CenteredDifferential& a, const CenteredDifferential& b) {
    const Interval center = interval_add(a.center, b.center);
    const Interval derivative = interval_add(a.derivative, b.derivative);
    const Interval value = interval_add(a.value, b.value);
    return tessmere_pad(value, derivative, center, std::max(a.radius, b.radius), a.centered && b.centered);
}

// Negation is exact, so the only rounding and padding come from the single tessmere_add.
CenteredDifferential tessmere_subtract(const CenteredDifferential& a, const CenteredDifferential& b) {
    const Interval value = negated(b.value);
    const Interval derivative = negated(b.derivative);
    const Interval center = negated(b.center);
    const CenteredDifferential minus_b = make_centered_differential(value, derivative, center, b.radius, b.centered);
    return tessmere_add(a, minus_b);
}

// The centre of a product encloses the product of the two centre enclosures.
CenteredDifferential tessmere_multiply(const CenteredDifferential& a, const CenteredDifferential& b) {
    const Interval center = interval_multiply(a.center, b.center);
    const Interval value_times_derivative = interval_multiply(a.value, b.derivative);
    const Interval derivative_times_value = interval_multiply(a.derivative, b.value);
    const Interval derivative = interval_add(value_times_derivative, derivative_times_value);
    const Interval value = interval_multiply(a.value, b.value);
    return tessmere_pad(value, derivative, center, std::max(a.radius, b.radius), a.centered && b.centered);
}

// Not padded: the hull adds no rounding.
CenteredDifferential tessmere_hull(const CenteredDifferential& a, const CenteredDifferential& b) {
    const Interval value = hull_of(a.value, b.value);
    const Interval derivative = hull_of(a.derivative, b.derivative);
    const Interval center = hull_of(a.center, b.center);
    return make_centered_differential(value, derivative, center, std::max(a.radius, b.radius),
                                      a.centered && b.centered);
}

std::pair<CenteredDifferential, CenteredDifferential> tessmere_chebyshev_enclosure(
    const std::vector<double>& coefficients, const std::array<double, 7>& argument, bool centered) {
    // Checked on every call, before the coefficients are examined.
    require_round_to_nearest();
    require_gradual_underflow();
    if (coefficients.empty()) {
        throw std::invalid_argument("nonempty Chebyshev coefficients required");
    }
    for (const double c : coefficients) {
        if (!std::isfinite(c)) {
            throw std::invalid_argument("finite Chebyshev coefficients required");
        }
    }

    // argument is unpacked in the documented slot order: value 0-1, derivative 2-3, centre 4-5,
    // radius 6.
    const Interval x_center = make_interval(argument[4], argument[5]);
    const Interval x_derivative = make_interval(argument[2], argument[3]);
    const Interval x_value = make_interval(argument[0], argument[1]);
    const CenteredDifferential x =
        make_centered_differential(x_value, x_derivative, x_center, argument[6], centered);

    // t = 2X, the factor in the Chebyshev recurrence.
    const CenteredDifferential t = tessmere_multiply(tessmere_constant(2.0), x);
    CenteredDifferential b1 = tessmere_constant(0.0);
    CenteredDifferential b2 = b1;
    CenteredDifferential q1 = b1;
    CenteredDifferential q2 = b1;

    // Each operation throws on its own, so every one is a named step: the
    // first failure is the first in the order the recurrence is written.
    for (std::size_t k = coefficients.size() - 1; k >= 1; --k) {
        const CenteredDifferential c = tessmere_constant(coefficients[k]);
        const CenteredDifferential two = tessmere_constant(2.0);

        const CenteredDifferential two_b1 = tessmere_multiply(two, b1);
        const CenteredDifferential t_q1 = tessmere_multiply(t, q1);
        const CenteredDifferential q_scalar_grouping = tessmere_subtract(tessmere_add(two_b1, t_q1), q2);
        const CenteredDifferential q_vector_grouping = tessmere_add(two_b1, tessmere_subtract(t_q1, q2));
        const CenteredDifferential q_new = tessmere_hull(q_scalar_grouping, q_vector_grouping);

        const CenteredDifferential t_b1 = tessmere_multiply(t, b1);
        const CenteredDifferential b_scalar_grouping = tessmere_subtract(tessmere_add(c, t_b1), b2);
        const CenteredDifferential b_vector_grouping = tessmere_add(c, tessmere_subtract(t_b1, b2));
        const CenteredDifferential b_new = tessmere_hull(b_scalar_grouping, b_vector_grouping);

        // The old values shift down before being overwritten, so each level reads the two previous
        // levels.
        q2 = q1;
        q1 = q_new;
        b2 = b1;
        b1 = b_new;
    }

    // The final step uses X rather than 2X. For [c0, c1], the loop leaves b1 = c1 and b2 = 0, so
    // the value is c0 + c1 X and the derivative is c1. For [c0, c1, c2], the value is c0 + c1 X +
    // c2 (2X^2 - 1).
    const CenteredDifferential c0 = tessmere_constant(coefficients[0]);
    const CenteredDifferential x_b1 = tessmere_multiply(x, b1);
    const CenteredDifferential value_scalar_grouping = tessmere_subtract(tessmere_add(c0, x_b1), b2);
    const CenteredDifferential value_vector_grouping = tessmere_add(c0, tessmere_subtract(x_b1, b2));
    const CenteredDifferential value = tessmere_hull(value_scalar_grouping, value_vector_grouping);

    // d/dX of c0 + X b1 - b2 is b1 + X q1 - q2.
    const CenteredDifferential x_q1 = tessmere_multiply(x, q1);
    const CenteredDifferential derivative_scalar_grouping = tessmere_subtract(tessmere_add(b1, x_q1), q2);
    const CenteredDifferential derivative_vector_grouping = tessmere_add(b1, tessmere_subtract(x_q1, q2));
    const CenteredDifferential derivative = tessmere_hull(derivative_scalar_grouping, derivative_vector_grouping);

    return {value, derivative};
}

}  // namespace orvix::native

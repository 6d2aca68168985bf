// Guaranteed enclosures of a Chebyshev series and its derivative over an
// interval of its argument (the tessmere arithmetic model).
//
// Intervals carry first-order derivatives and centred (mean-value) forms.
// Every sum and product is rounded to nearest, moved one double outward and
// then widened by one unit in the last place of its magnitude, so the model
// is only sound under round-to-nearest with gradual underflow; the entry
// point checks both on every call. Every failure throws
// std::invalid_argument.
#pragma once

#include <array>
#include <utility>
#include <vector>

namespace orvix::native {

// [lo, hi] with both bounds finite and lo <= hi.
struct Interval {
    double lo = 0.0;
    double hi = 0.0;
};

// A quantity over the domain of an argument: `value` encloses it over the
// domain, `derivative` its derivative with respect to the argument, `center`
// the quantity at the domain's centre; `radius` is the domain's half-width
// about that centre (finite, >= 0) and `centered` whether the mean-value form
// center + derivative * [-radius, radius] narrows `value`.
struct CenteredDifferential {
    Interval value;
    Interval derivative;
    Interval center;
    double radius = 0.0;
    bool centered = false;
};

// Validates lo and hi ("finite ordered interval required").
Interval make_interval(double lo, double hi);
// Bounds added, each moved one double outward even when the sum is exact.
Interval interval_add(const Interval& a, const Interval& b);
// Smallest and largest of the four bound products, moved one double outward.
Interval interval_multiply(const Interval& a, const Interval& b);
// [lo - r, hi + r] moved one double outward; r finite and >= 0.
Interval interval_widen(const Interval& i, double r);

// Checks the radius, then (for a positive radius and centered true)
// intersects `value` with the mean-value form.
CenteredDifferential make_centered_differential(const Interval& value, const Interval& derivative,
                                                const Interval& center, double radius, bool centered);
// Widens value and center by one unit in the last place of the larger value
// bound (at least the smallest subnormal), then narrows as above.
CenteredDifferential tessmere_pad(const Interval& value, const Interval& derivative, const Interval& center,
                                  double radius, bool centered);

// Results of two operands are centered when both are, with the larger radius.
CenteredDifferential tessmere_constant(double x);
CenteredDifferential tessmere_add(const CenteredDifferential& a, const CenteredDifferential& b);
CenteredDifferential tessmere_subtract(const CenteredDifferential& a, const CenteredDifferential& b);
// Product rule for the derivative.
CenteredDifferential tessmere_multiply(const CenteredDifferential& a, const CenteredDifferential& b);
// Smallest intervals holding both operands', unrounded, then narrowed.
CenteredDifferential tessmere_hull(const CenteredDifferential& a, const CenteredDifferential& b);

// Enclosures of sum c(k) T_k(X) and of its derivative with respect to X,
// by Clenshaw's recurrences with each step the hull of the scalar and the
// vector kernel's grouping of its additions. `coefficients` ascending (c0
// first), at least one, all finite. `argument` is X as [value.lo, value.hi,
// derivative.lo, derivative.hi, center.lo, center.hi, radius], `centered`
// its flag. Refuses a rounding mode other than round-to-nearest and a
// floating-point environment that flushes subnormals to zero.
std::pair<CenteredDifferential, CenteredDifferential> tessmere_chebyshev_enclosure(
    const std::vector<double>& coefficients, const std::array<double, 7>& argument, bool centered);

}  // namespace orvix::native

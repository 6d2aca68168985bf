// All zeros of a smooth periodic objective of the azimuth (radians) on an
// interval: a one-degree grid, recursive subdivision of suspicious cells,
// golden-section looks at sampled extrema for zeros that only touch 0, dense
// probes towards both ends, bisection of every sign change and a merge of
// near-equal azimuths on the circle. The evaluation schedule is fixed; any
// exception of the objective ends the search and propagates.
#pragma once

#include <functional>
#include <vector>

#include "numerics/conversions.hpp"

namespace orvix::native {

using AzimuthObjective = std::function<double(double)>;

inline constexpr double kAzimuthGridStepRad = kDegreesToRadians;  // 1 degree
inline constexpr double kAzimuthValueTolerance = 1e-12;
inline constexpr double kAzimuthMergeToleranceRad = 1e-4 * kDegreesToRadians;

// Golden-section reduction of [lo, hi] towards a minimum of g: 2 + 56
// evaluations, x2 replacing x1 only when strictly lower (ties shrink from
// above). Returns the midpoint of the final bracket, not evaluated.
double golden_section_midpoint(const AzimuthObjective& g, double lo, double hi);

// Roots of f on [a, b] wrapped into [0, 2 pi), ascending, no two within the
// merge tolerance on the circle. Throws std::runtime_error "azimuth root
// domain must be finite and ordered" for a non-finite bound, a >= b or a
// width b - a that is not finite or exceeds 4 pi, and "azimuth root objective
// vanishes on the whole domain" when every grid value is within 1e-12 of 0
// (such an objective would split every cell down to the width limit).
std::vector<double> find_azimuth_roots(const AzimuthObjective& f, double a, double b);

// One root in [lo, hi] given the end values: an end within 1e-12 of 0, else
// at most 56 bisection evaluations. Throws std::runtime_error "azimuth root
// bisection lost its sign bracket" when the ends have the same sign.
double bisect_azimuth_root(const AzimuthObjective& f, double lo, double hi, double f_lo, double f_hi);

// Angles wrapped into [0, 2 pi), sorted, and merged: an angle within tol of
// the last kept one is dropped, and so is the last kept one when it lies
// within tol of the first across 2 pi.
std::vector<double> dedupe_periodic_angles(std::vector<double> angles, double tol);

}  // namespace orvix::native

// Precession with frame bias, the nutation matrix and the true ecliptic
// longitude of date, for vectors in the ICRS-aligned frame of the kernels.
#pragma once

#include <utility>

#include "numerics/mat3.hpp"
#include "numerics/vec3.hpp"

namespace orvix::native {

// Frame bias and precession from J2000 to the mean equator and equinox of
// JD TT: IAU 2006 (Fukushima-Williams angles) within 50 Julian centuries of
// J2000 inclusive, otherwise (and for a NaN epoch) the long-term model of
// Vondrak, Capitaine and Wallace (2011) with a first-order frame bias.
Mat3 precession_bias_matrix(double jd_tt);

// Mean to true equator and equinox of date, R1(-(eps + deps)) R3(-dpsi) R1(eps):
// mean obliquity eps and nutation dpsi, deps in radians.
Mat3 nutation_matrix(double eps_rad, double dpsi_rad, double deps_rad);

// Longitude in degrees in (-180, 180] on the ecliptic of JD TT, from the true
// equinox, of the J2000 vector v (any length), given the nutation
// (dpsi, deps) in radians at that epoch. IAU 2006 mean obliquity.
double ecliptic_longitude_of_date(const Vec3& v, double jd_tt, const std::pair<double, double>& nutation_rad);

}  // namespace orvix::native

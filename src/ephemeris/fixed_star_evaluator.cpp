/*
 * Turns catalogue astrometry into a position that moves linearly in time. The constructor converts
 * proper motions to radians per year and precomputes the star's J2000 direction and its east and
 * north tangent vectors. compute_state then scales these by a parallax distance, or by a fixed
 * one, and by Julian years since J2000.
 */
#include "ephemeris/fixed_star_evaluator.hpp"
#include "numerics/conversions.hpp"
#include "numerics/epoch.hpp"

#include <cmath>
#include <cstddef>

namespace orvix::native {
namespace {

constexpr double seconds_per_julian_year = 3.15576e7;
constexpr double au_per_parsec = 206264.80624709636;
constexpr double smallest_parallax_mas = 1e-9;
constexpr double distance_without_parallax_km = 9.4607e18;

}  // namespace

FixedStarEvaluator::FixedStarEvaluator(double ra_deg, double dec_deg, double pmra_mas, double pmdec_mas,
                                       double parallax_mas, double rv_km_per_s)
    : pm_east_rad_per_year_(pmra_mas * kArcsecondsToRadians / 1000.0),
      pm_north_rad_per_year_(pmdec_mas * kArcsecondsToRadians / 1000.0),
      parallax_mas_(parallax_mas),
      rv_km_per_s_(rv_km_per_s) {
    const double ra_rad = ra_deg * kDegreesToRadians;
    const double dec_rad = dec_deg * kDegreesToRadians;
    const double cos_ra = std::cos(ra_rad);
    const double sin_ra = std::sin(ra_rad);
    const double cos_dec = std::cos(dec_rad);
    const double sin_dec = std::sin(dec_rad);
    // unit_ points at the star. east_ and north_ are the derivatives of unit_ with respect to RA
    // (divided by cos dec) and to Dec, so the three vectors are orthonormal.
    unit_ = {cos_ra * cos_dec, sin_ra * cos_dec, sin_dec};
    east_ = {-sin_ra, cos_ra, 0.0};
    north_ = {-sin_dec * cos_ra, -sin_dec * sin_ra, cos_dec};
}

void FixedStarEvaluator::compute_state(double jd, StateVessel& out) const {
    // A NaN parallax fails the parallax test and a NaN radial velocity is
    // unused without parallax, so either would quietly give a finite place;
    // NaN catalogue data gives NaN positions instead.
    if (std::isnan(parallax_mas_) || std::isnan(rv_km_per_s_)) {
        out = {NAN, NAN, NAN, 0.0, 0.0, 0.0};
        return;
    }
    const double years = (jd - kJ2000Jd) / kDaysPerJulianYear;
    // Zero, negative or tiny parallaxes all take the fixed-distance branch, where the radial
    // velocity is not used.
    const bool has_parallax = parallax_mas_ > smallest_parallax_mas;
    // Example: 100 mas gives 10 pc, that is 2,062,648 AU, times kAuKm.
    const double distance_km = has_parallax ? (1000.0 / parallax_mas_) * au_per_parsec * kAuKm : 0.0;
    for (std::size_t i = 0; i < 3; ++i) {
        const double motion = pm_east_rad_per_year_ * east_[i] + pm_north_rad_per_year_ * north_[i];
        if (has_parallax) {
            // Linear motion from the J2000 place: the radial velocity in km per Julian year along
            // unit_, plus the angular rate times distance across the sky, both multiplied by
            // years.
            out[i] = (unit_[i] * rv_km_per_s_ * seconds_per_julian_year + motion * distance_km) * years +
                     unit_[i] * distance_km;
        } else {
            out[i] = (motion * years + unit_[i]) * distance_without_parallax_km;
        }
        out[i + 3] = 0.0;
    }
}

}  // namespace orvix::native

/*
 * Computes the ecliptic longitudes of the meridian, horizon, prime vertical and east point from
 * ARMC, obliquity and latitude, and gathers them for one epoch and place. Each angle is an atan2
 * of sines and cosines of the radian arguments, which atan2_deg turns into reduced degrees. For
 * the ascendant and the vertex, atan2 yields one of two opposite ecliptic points, and
 * choose_intersection_deg keeps the one nearer a target offset from ARMC. reduce_local_angles
 * fixes nutation and true obliquity first, then ARMC, and passes that pair to every angle
 * function.
 */
#include "astrology/angles.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "numerics/conversions.hpp"
#include "time_orientation/nutation.hpp"
#include "time_orientation/sidereal.hpp"

namespace orvix::native {

namespace {

// Below this |sin lat| the prime vertical is the meridian's own plane and the
// vertex is not defined: it is reported as 0.
constexpr double kEquatorSineLimit = 1e-9;

double atan2_deg(double y, double x) { return normalize_degrees(std::atan2(y, x) * kRadiansToDegrees); }

// The candidate nearer the target and its opposite point, reduced once more
// so that no rounding of the sum leaves 360.0.
double choose_intersection_deg(double first_deg, double target_deg) {
    const double second_deg = normalize_degrees(first_deg + 180.0);
    return normalize_degrees(nearer_candidate_deg(first_deg, second_deg, normalize_degrees(target_deg)));
}

}  // namespace

double circular_distance_deg(double a_deg, double b_deg) {
    // Example: 10 and 350 give |-340| reduced to 340, which is above 180, so the result is 20.
    const double d = normalize_degrees(std::fabs(a_deg - b_deg));
    return d > 180.0 ? 360.0 - d : d;
}

double nearer_candidate_deg(double first_deg, double second_deg, double target_deg) {
    return circular_distance_deg(second_deg, target_deg) < circular_distance_deg(first_deg, target_deg) ? second_deg
                                                                                                        : first_deg;
}

double mc_from_armc(double armc_deg, double obliquity_deg) {
    const double a = armc_deg * kDegreesToRadians;
    const double e = obliquity_deg * kDegreesToRadians;
    // ARMC 90 gives atan2(1, 0) = 90 whatever the obliquity; ARMC 0 gives 0.
    return atan2_deg(std::sin(a), std::cos(e) * std::cos(a));
}

double asc_from_armc(double armc_deg, double obliquity_deg, double lat_deg) {
    const double a = armc_deg * kDegreesToRadians;
    const double e = obliquity_deg * kDegreesToRadians;
    const double phi = lat_deg * kDegreesToRadians;
    const double first_deg = atan2_deg(-std::cos(a), std::tan(phi) * std::sin(e) + std::cos(e) * std::sin(a));
    // Example: ARMC 0 at latitude 0 gives atan2(-1, 0) = 270; the target is 90, so the opposite
    // point 90 is kept.
    return choose_intersection_deg(first_deg, armc_deg + 90.0);
}

double vertex_from_armc(double armc_deg, double obliquity_deg, double lat_deg) {
    const double a = armc_deg * kDegreesToRadians;
    const double e = obliquity_deg * kDegreesToRadians;
    const double phi = lat_deg * kDegreesToRadians;
    const double sin_phi = std::sin(phi);
    if (std::fabs(sin_phi) < kEquatorSineLimit) {
        // The equator's 0.0 is a convention for a defined chart only: an
        // undefined ARMC or obliquity stays visible as NaN.
        if (!std::isfinite(armc_deg) || !std::isfinite(obliquity_deg)) {
            return std::numeric_limits<double>::quiet_NaN();
        }
        return 0.0;
    }
    const double first_deg =
        atan2_deg(-std::cos(a), std::cos(e) * std::sin(a) - (std::cos(phi) / sin_phi) * std::sin(e));
    return choose_intersection_deg(first_deg, armc_deg - 90.0);
}

double east_point_from_armc(double armc_deg, double obliquity_deg) {
    // ARMC 0 gives b = 90 and atan2(cos e, 0) = 90, which is MC + 90.
    const double b = normalize_degrees(armc_deg + 90.0) * kDegreesToRadians;
    const double e = obliquity_deg * kDegreesToRadians;
    return atan2_deg(std::cos(e) * std::sin(b), std::cos(b));
}

LocalAngles reduce_local_angles(double jd_ut, double jd_tt, double lat_deg, double lon_deg) {
    // Nutation comes first because the true obliquity and the sidereal time both need it, and
    // every angle needs that ARMC and obliquity.
    const std::pair<double, double> nutation_rad = evaluate_nutation_series(jd_tt);
    LocalAngles angles;
    angles.nutation_longitude = nutation_rad.first * kRadiansToDegrees;
    angles.obliquity = mean_obliquity_p03(jd_tt) + nutation_rad.second * kRadiansToDegrees;
    angles.armc =
        normalize_degrees(apparent_sidereal_time(jd_ut, angles.nutation_longitude, angles.obliquity) + lon_deg);
    angles.mc = mc_from_armc(angles.armc, angles.obliquity);
    // Latitude enters only the ascendant and the vertex.
    angles.asc = asc_from_armc(angles.armc, angles.obliquity, lat_deg);
    angles.vertex = vertex_from_armc(angles.armc, angles.obliquity, lat_deg);
    angles.east_point = east_point_from_armc(angles.armc, angles.obliquity);
    return angles;
}

}  // namespace orvix::native

/*
 * Changes and reads the direction of an observer-to-body vector in km. deflect_light and aberrate
 * each turn only the direction and then put the original length back. ecliptic_place rotates a
 * vector by a given matrix, tilts it about x by the obliquity, and reads off longitude, latitude
 * and length. The two rate functions are separate: one works analytically from a position and
 * velocity, the other from two sampled longitudes.
 */
#include "ephemeris/apparent_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "numerics/conversions.hpp"
#include "time_orientation/rotations.hpp"

namespace orvix::native {

namespace {

constexpr double kNegligibleLengthKm = 1e-10;
// This is the floor on 1 + cos in the deflection denominator. That sum tends to 0 when the body
// lies straight beyond the deflector as seen from the observer, so without the floor the factor
// would blow up.
constexpr double kDeflectionLimiter = 1e-8;
constexpr double kNegligibleProjectionKm2 = 1e-18;

Vec3 divided(const Vec3& v, double divisor) { return Vec3(v.x / divisor, v.y / divisor, v.z / divisor); }

}  // namespace

Vec3 deflect_light(const Vec3& relative_km, const LightDeflector* deflectors, std::size_t deflector_count) {
    const double distance_km = relative_km.norm();
    if (distance_km < kNegligibleLengthKm) {
        return relative_km;
    }
    Vec3 direction = divided(relative_km, distance_km);
    for (std::size_t i = 0; i < deflector_count; ++i) {
        const Vec3& deflector_km = deflectors[i].position_km;
        const double deflector_distance_km = deflector_km.norm();
        if (deflector_distance_km < kNegligibleLengthKm) {
            continue;
        }
        // The body's position relative to the deflector is rebuilt from the current unit
        // direction. After earlier deflectors it therefore uses the already turned direction, so
        // the result depends on the order of the deflectors.
        const Vec3 from_deflector_km = direction * distance_km - deflector_km;
        const double from_deflector_length_km = from_deflector_km.norm();
        if (from_deflector_length_km < kNegligibleLengthKm) {
            continue;
        }
        const Vec3 deflector_to_observer = divided(deflector_km * -1.0, deflector_distance_km);
        const Vec3 deflector_to_body = divided(from_deflector_km, from_deflector_length_km);
        // The cosine here is of the angle between the deflector-to-body and deflector-to-observer
        // directions. For example, with deflection_km 3, a deflector 1.5e8 km away and the body at
        // a right angle (dot 0), factor = 3 / 1.5e8 = 2e-8.
        const double factor =
            deflectors[i].deflection_km /
            (deflector_distance_km * std::max(kDeflectionLimiter, 1.0 + dot(deflector_to_body, deflector_to_observer)));
        const Vec3 turned =
            direction + cross(direction, cross(deflector_to_observer, deflector_to_body)) * factor;
        // The direction is renormalised after each deflector, so the next step and the final
        // length restore both act on a unit vector.
        direction = divided(turned, turned.norm());
    }
    return direction * distance_km;
}

// The rule of apply_aberration_velocity, written out because the length is
// restored here as w (s / |w|), one division, where that function forms
// r w_i / |w| per component: the two differ in the last bit.
Vec3 aberrate(const Vec3& relative_km, const Vec3& observer_velocity_km_per_day) {
    const double distance_km = relative_km.norm();
    if (distance_km < kNegligibleLengthKm) {
        return relative_km;
    }
    const Vec3 direction = divided(relative_km, distance_km);
    // The velocity is expressed as a fraction of light speed; gamma needs |beta| < 1.
    const Vec3 beta = divided(observer_velocity_km_per_day, kSpeedOfLightKmPerDay);
    const double gamma = 1.0 / std::sqrt(1.0 - dot(beta, beta));
    const double beta_along = dot(beta, direction);
    const double k = 1.0 + beta_along / (1.0 + gamma);
    const Vec3 moved = divided(direction + beta * k, gamma * (1.0 + beta_along));
    // The aberrated direction is rescaled so the returned vector keeps the input distance.
    return moved * (distance_km / moved.norm());
}

EclipticPlace ecliptic_place(const Vec3& apparent_km, const Mat3& matrix, double obliquity_rad,
                             bool longitude_only) {
    const Vec3 equatorial = Mat3::mul_vec(matrix, apparent_km);
    const double cos_eps = std::cos(obliquity_rad);
    const double sin_eps = std::sin(obliquity_rad);
    const double x = equatorial.x;
    // This rotates about x by +obliquity, from equatorial to ecliptic axes; x is unchanged.
    const double y = cos_eps * equatorial.y + sin_eps * equatorial.z;
    const double z = cos_eps * equatorial.z - sin_eps * equatorial.y;
    // atan2 gives (-180, 180] degrees, and normalize_degrees maps that into [0, 360).
    const double longitude_deg = normalize_degrees(std::atan2(y, x) * kRadiansToDegrees);
    if (longitude_only) {
        return EclipticPlace{longitude_deg, 0.0, 0.0};
    }
    const double distance_km = std::sqrt(x * x + y * y + z * z);
    if (distance_km == 0.0) {
        throw std::runtime_error("native planetary evaluator received a zero-magnitude equatorial vector");
    }
    // The ratio is clamped so that rounding slightly above 1 cannot send asin out of its domain.
    return EclipticPlace{longitude_deg, std::asin(clamp_unit(z / distance_km)) * kRadiansToDegrees, distance_km};
}

double ecliptic_longitude_rate(const Vec3& position_km, const Vec3& velocity_km_per_day, double obliquity_rad) {
    const double cos_eps = std::cos(obliquity_rad);
    const double sin_eps = std::sin(obliquity_rad);
    // Only the ecliptic y is needed, because x is unchanged by the turn about x and the longitude
    // rate does not depend on z.
    const double y = cos_eps * position_km.y + sin_eps * position_km.z;
    const double vy = cos_eps * velocity_km_per_day.y + sin_eps * velocity_km_per_day.z;
    const double projection_km2 = position_km.x * position_km.x + y * y;
    if (projection_km2 <= kNegligibleProjectionKm2) {
        return 0.0;
    }
    // This is d/dt atan2(y, x) = (x vy - y vx) / (x^2 + y^2) in radians per day, converted to
    // degrees.
    return (position_km.x * vy - y * velocity_km_per_day.x) / projection_km2 * kRadiansToDegrees;
}

double central_longitude_rate(double minus_longitude_deg, double plus_longitude_deg, double step_days) {
    // Adding 540 (180 + 360) shifts the difference so that fmod lands it in [0, 360) before 180 is
    // taken off. For example, minus 359 and plus 1 give fmod(182, 360) = 182, then 2 degrees; with
    // step 0.5 that is 2 degrees per day.
    double wrapped = std::fmod(plus_longitude_deg - minus_longitude_deg + 540.0, 360.0);
    // fmod keeps the sign of its dividend, so a difference below -540 comes out negative and is
    // lifted here.
    if (wrapped < 0.0) {
        wrapped += 360.0;
    }
    return (wrapped - 180.0) / (2.0 * step_days);
}

}  // namespace orvix::native

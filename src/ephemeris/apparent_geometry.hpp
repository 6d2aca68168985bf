// Geometry of apparent geocentric places: relativistic light deflection by
// solar-system bodies, annual aberration, the turn into the ecliptic of a
// given obliquity, and longitude rates. Pure functions on km vectors; no
// state, no locks, no allocation.
#pragma once

#include <cstddef>

#include "numerics/mat3.hpp"
#include "numerics/vec3.hpp"

namespace orvix::native {

// One light deflector: its position relative to the observer (km) and its
// deflection constant 2GM/c^2 (km).
struct LightDeflector {
    Vec3 position_km;
    double deflection_km;
};

// Light deflection of the body at `relative_km` (observer to body, km) by the
// deflectors in the given order (Klioner 2003, Expr. 70, as in ERFA's eraLd
// with the limiter 1e-8), renormalising the direction after each deflector.
// Returns a vector of the input's length. A body closer than 1e-10 km is
// returned unchanged; a deflector closer than 1e-10 km to the observer or to
// the body is skipped.
Vec3 deflect_light(const Vec3& relative_km, const LightDeflector* deflectors, std::size_t deflector_count);

// Special-relativistic aberration of the direction of `relative_km` by the
// observer's barycentric velocity (km per day), with the speed of light
// kSpeedOfLightKmPerDay; the length is kept. A vector shorter than 1e-10 km
// is returned unchanged. A velocity of light speed or more gives NaN
// components.
Vec3 aberrate(const Vec3& relative_km, const Vec3& observer_velocity_km_per_day);

// Longitude (degrees, [0, 360)), latitude (degrees) and length (km) of
// `apparent_km` after the rotation `matrix` and the turn about x by
// `obliquity_rad` into the ecliptic.
struct EclipticPlace {
    double longitude_deg;
    double latitude_deg;
    double distance_km;
};

// With `longitude_only` the latitude and distance are 0.0 and a zero vector
// has longitude 0. Otherwise a vector of length exactly 0 after the rotation
// throws std::runtime_error "native planetary evaluator received a
// zero-magnitude equatorial vector".
EclipticPlace ecliptic_place(const Vec3& apparent_km, const Mat3& matrix, double obliquity_rad,
                             bool longitude_only);

// Geometric longitude rate (degrees per day) of the relative state
// (position km, velocity km per day) turned about x by `obliquity_rad`; 0 when
// the squared projection on the ecliptic plane is at most 1e-18 km^2.
double ecliptic_longitude_rate(const Vec3& position_km, const Vec3& velocity_km_per_day, double obliquity_rad);

// Central difference of two longitudes (degrees) `2 step_days` apart: their
// difference wrapped into [-180, 180) (exactly 180 counts as -180) divided by
// 2 step_days.
double central_longitude_rate(double minus_longitude_deg, double plus_longitude_deg, double step_days);

}  // namespace orvix::native

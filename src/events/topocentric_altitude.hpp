// Altitude of a body above the horizon of a place on the WGS-84 ellipsoid,
// and the epoch at which the Sun reaches a given altitude within a half-day.
//
// The place is at height 0, geodetic latitude and east longitude in degrees.
// The caller gives UT and delta T (TT - UT, seconds); evaluators, precession
// and nutation are taken at jd_tt = delta_t / 86400 + jd_ut, Earth rotation
// (apparent sidereal time) at jd_ut. Positions are geocentric km in the J2000
// (ICRF) frame. No polar motion, no light time, no deflection.
#pragma once

#include <optional>

#include "ephemeris/evaluator.hpp"
#include "numerics/vec3.hpp"

namespace orvix::native {

// The standard atmosphere of the unrefracted searches (refraction off, so
// these only fill the arguments).
inline constexpr double kStandardPressureMbar = 1013.25;
inline constexpr double kStandardTemperatureC = 10.0;

// The direction `direction` (any length, J2000) aberrated by the velocity of
// the Earth evaluator at jd_tt (km per day, only the velocity is read), with
// the input's length kept. A vector no longer than 1e-10 is returned as given.
Vec3 apply_stellar_aberration(const Vec3& direction, const IEvaluator& earth, double jd_tt);

// Topocentric altitude in degrees of the target (geocentric J2000 km) at
// jd_ut: IAU 2006 precession with frame bias, registered IAU 2000A nutation,
// apparent sidereal time; annual aberration when `earth` is given (null: none);
// refraction (Bennett's form, pressure in mbar, temperature in C) from the
// geometric altitude when use_refraction is set and that altitude is above
// -5 degrees. Throws std::invalid_argument when lat_deg or lon_deg is not finite.
double target_topocentric_altitude_core(const IEvaluator& target, double jd_ut, double lat_deg, double lon_deg,
                                        double pressure_mbar, double temperature_c, bool use_refraction,
                                        double delta_t, const IEvaluator* earth);

// JD UT within [jd_midnight, jd_midnight + 0.5] (morning) or
// [jd_midnight + 0.5, jd_midnight + 1] (evening) at which the Sun's unrefracted
// altitude equals target_alt, rising in the morning and setting in the
// evening; no value when the window's end altitudes do not bracket it that
// way, or when the root search fails. Failures of the two end altitudes
// propagate.
std::optional<double> find_sun_at_alt_core(const IEvaluator& sun, double jd_midnight, double lat_deg,
                                           double lon_deg, double target_alt, bool morning, double delta_t,
                                           const IEvaluator* earth);

}  // namespace orvix::native

// Small frame helpers on plain vectors: a first-order frame-bias rotation and
// the relativistic aberration of a direction by an observer's velocity.
#pragma once

#include "numerics/vec3.hpp"

namespace orvix::native {

// Speed of light in km per day (299792.458 km/s times 86400, as a double).
inline constexpr double kSpeedOfLightKmPerDay = 25902068371.199997;

// First-order rotation by 0.0068192 arcsec between x and y, 0.016617 arcsec
// between x and z and 0.0146 arcsec between y and z.
Vec3 apply_frame_bias(const Vec3& xyz);

// Apparent position (same length as xyz_km) of a body at xyz_km seen by an
// observer moving with velocity_km_per_day: special-relativistic aberration.
// |xyz_km| < 1e-10 returns xyz_km unchanged; light speed or more gives NaN.
Vec3 apply_aberration_velocity(const Vec3& xyz_km, const Vec3& velocity_km_per_day);

}  // namespace orvix::native

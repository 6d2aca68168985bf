/*
 * Two stand-alone vector corrections. One is a small-angle frame-bias rotation written out
 * component by component. The other is a special-relativistic aberration that turns a position's
 * direction while keeping its length.
 */
#include "time_orientation/rotations.hpp"

#include <cmath>

namespace orvix::native {

namespace {

// 0.0068192, 0.016617 and 0.0146 arcsec. This pairing of the bias angles with
// the axes is this rotation's own, not the one of the precession-bias matrix.
constexpr double kBiasXyRad = 3.3060414542221477e-8;
constexpr double kBiasXzRad = 8.056148938997159e-8;
constexpr double kBiasYzRad = 7.078279744199226e-8;

// Below this length in km a position has no usable direction, and dividing by r would blow up.
constexpr double kNegligibleLengthKm = 1e-10;

}  // namespace

Vec3 apply_frame_bias(const Vec3& xyz) {
    return Vec3(xyz.x + kBiasXyRad * xyz.y - kBiasXzRad * xyz.z, xyz.y - kBiasXyRad * xyz.x + kBiasYzRad * xyz.z,
                xyz.z + kBiasXzRad * xyz.x - kBiasYzRad * xyz.y);
}

Vec3 apply_aberration_velocity(const Vec3& xyz_km, const Vec3& velocity_km_per_day) {
    const double r = xyz_km.norm();
    if (r < kNegligibleLengthKm) {
        return xyz_km;
    }
    const Vec3 u(xyz_km.x / r, xyz_km.y / r, xyz_km.z / r);
    const Vec3 beta(velocity_km_per_day.x / kSpeedOfLightKmPerDay, velocity_km_per_day.y / kSpeedOfLightKmPerDay,
                    velocity_km_per_day.z / kSpeedOfLightKmPerDay);
    const double g = 1.0 / std::sqrt(1.0 - dot(beta, beta));
    const double d = dot(u, beta);
    const double along = 1.0 + d / (1.0 + g);
    const double scale = g * (1.0 + d);
    const Vec3 w((u.x + along * beta.x) / scale, (u.y + along * beta.y) / scale, (u.z + along * beta.z) / scale);
    const double length = w.norm();
    // Normalising w and scaling it by r restores the input length, so only the direction changes.
    return Vec3(r * w.x / length, r * w.y / length, r * w.z / length);
}

}  // namespace orvix::native

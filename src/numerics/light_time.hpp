// Light time between an observer and a moving target, and the angle between
// two vectors.
#pragma once

#include <cstdint>
#include <functional>

#include "numerics/vec3.hpp"

namespace orvix::native {

// Light time of one astronomical unit, in days.
inline constexpr double kLightTimeDaysPerAu = 0.005775518331436996;

// Fixed-point light time tau (days) for an observer at observer_pos_au at
// t_obs (JD): tau = |target(t_obs - tau) - observer| * light time per au,
// iterated from initial_tau until two iterates differ by less than tol, at
// most max_iter times (the last iterate is returned without error, or
// initial_tau when max_iter <= 0). Target positions in au.
double solve_light_time(std::function<Vec3(double)> target_ephemeris, const Vec3& observer_pos_au, double t_obs,
                        double initial_tau, double tol, std::int32_t max_iter);

// Angle between a and b in degrees, in [0, 180]: acos of the clamped cosine.
// 0 for a zero vector and for a NaN cosine. Touches no Python object.
double angular_separation_vectors(const Vec3& a, const Vec3& b);

}  // namespace orvix::native

/*
 * Solves light time by fixed-point iteration against a caller-supplied ephemeris callback, and
 * measures the angle between two vectors through a clamped arccosine.
 */
#include "numerics/light_time.hpp"

#include <cmath>

#include "numerics/conversions.hpp"

namespace orvix::native {

double solve_light_time(std::function<Vec3(double)> target_ephemeris, const Vec3& observer_pos_au, double t_obs,
                        double initial_tau, double tol, std::int32_t max_iter) {
    double tau = initial_tau;
    for (std::int32_t iteration = 0; iteration < max_iter; ++iteration) {
        // Evaluates the target at the retarded time, one callback per iteration, so at most
        // max_iter calls.
        const Vec3 target_au = target_ephemeris(t_obs - tau);
        const double tau_new = (target_au - observer_pos_au).norm() * kLightTimeDaysPerAu;
        if (std::fabs(tau_new - tau) < tol) {
            return tau_new;
        }
        tau = tau_new;
    }
    return tau;
}

double angular_separation_vectors(const Vec3& a, const Vec3& b) {
    const double m = a.norm() * b.norm();
    // A zero-length vector returns 0 before any division.
    if (m == 0.0) {
        return 0.0;
    }
    const double cosine = clamp_unit(dot(a, b) / m);
    return std::acos(cosine) * kRadiansToDegrees;
}

}  // namespace orvix::native

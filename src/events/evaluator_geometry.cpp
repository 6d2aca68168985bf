/*
 * Reduces evaluator states to positions seen from an observer at one epoch, and derives from them
 * the angle between two bodies and their signed longitude difference. Each helper evaluates its
 * bodies in argument order (target or first, then the other, then the observer) before subtracting
 * the observer's position, and reads only the first three state components. The longitude
 * difference is wrapped to (-180, 180], so a conjunction shows as a sign change of the result.
 */
#include "events/evaluator_geometry.hpp"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "numerics/conversions.hpp"
#include "numerics/light_time.hpp"

namespace orvix::native {

Vec3 position_at(const IEvaluator& evaluator, double jd) {
    StateVessel state{};
    evaluator.evaluate(jd, state);
    return Vec3(state[0], state[1], state[2]);
}

double longitude_deg(const Vec3& v) { return std::get<0>(vec3_to_radec(v)); }

Vec3 relative_position(const IEvaluator& body, const IEvaluator& observer, double jd) {
    const Vec3 body_position = position_at(body, jd);
    return body_position - position_at(observer, jd);
}

std::pair<Vec3, Vec3> positions_seen_from(const IEvaluator& first, const IEvaluator& second,
                                          const IEvaluator& observer, double jd) {
    const Vec3 first_position = position_at(first, jd);
    const Vec3 second_position = position_at(second, jd);
    const Vec3 seen_from = position_at(observer, jd);
    return {first_position - seen_from, second_position - seen_from};
}

double angular_separation_evaluators(const IEvaluator& target, const IEvaluator& other, const IEvaluator& observer,
                                     double jd) {
    const auto [u, v] = positions_seen_from(target, other, observer, jd);
    return angular_separation_vectors(u, v);
}

double longitude_difference_core(const IEvaluator& target, const IEvaluator& reference, const IEvaluator& observer,
                                 double jd) {
    const auto [u, v] = positions_seen_from(target, reference, observer, jd);
    // E.g. longitudes 350 and 10 give 340, which wraps to -20: the target lies 20 degrees behind
    // the reference.
    return wrap_signed_degrees(longitude_deg(u) - longitude_deg(v));
}

double wrap_signed_degrees(double x_deg) {
    // Below 540 in magnitude the loops run at most twice. std::fmod keeps the sign, so -900 gives
    // -180, which the second loop lifts to 180.
    if (x_deg > 540.0 || x_deg <= -540.0) {
        x_deg = std::fmod(x_deg, 360.0);
        // The loop never yields -0.0 (from -720 it adds up to +0.0); the
        // remainder of a negative multiple of 360 is -0.0.
        if (x_deg == 0.0) {
            x_deg = 0.0;
        }
    }
    while (x_deg > 180.0) {
        x_deg -= 360.0;
    }
    while (x_deg <= -180.0) {
        x_deg += 360.0;
    }
    return x_deg;
}

void require_finite(double value, const char* name) {
    if (!std::isfinite(value)) {
        throw std::invalid_argument(std::string(name) + " must be finite");
    }
}

}  // namespace orvix::native

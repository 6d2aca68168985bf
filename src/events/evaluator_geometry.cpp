#include "events/evaluator_geometry.hpp"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "numerics/conversions.hpp"
#include "numerics/light_time.hpp"

namespace orvix::native {

namespace {

Vec3 position_of(const StateVessel& state) { return Vec3(state[0], state[1], state[2]); }

}  // namespace

Vec3 position_at(const IEvaluator& evaluator, double jd) {
    StateVessel state{};
    evaluator.evaluate(jd, state);
    return position_of(state);
}

double longitude_deg(const Vec3& v) { return std::get<0>(vec3_to_radec(v)); }

Vec3 relative_position(const IEvaluator& body, const IEvaluator& observer, double jd) {
    StateVessel body_state{};
    StateVessel observer_state{};
    body.evaluate(jd, body_state);
    observer.evaluate(jd, observer_state);
    return position_of(body_state) - position_of(observer_state);
}

std::pair<Vec3, Vec3> positions_seen_from(const IEvaluator& first, const IEvaluator& second,
                                          const IEvaluator& observer, double jd) {
    StateVessel first_state{};
    StateVessel second_state{};
    StateVessel observer_state{};
    first.evaluate(jd, first_state);
    second.evaluate(jd, second_state);
    observer.evaluate(jd, observer_state);
    const Vec3 seen_from = position_of(observer_state);
    return {position_of(first_state) - seen_from, position_of(second_state) - seen_from};
}

double angular_separation_evaluators(const IEvaluator& target, const IEvaluator& other, const IEvaluator& observer,
                                     double jd) {
    const auto [u, v] = positions_seen_from(target, other, observer, jd);
    return angular_separation_vectors(u, v);
}

double longitude_difference_core(const IEvaluator& target, const IEvaluator& reference, const IEvaluator& observer,
                                 double jd) {
    const auto [u, v] = positions_seen_from(target, reference, observer, jd);
    return wrap_signed_degrees(longitude_deg(u) - longitude_deg(v));
}

double wrap_signed_degrees(double x_deg) {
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

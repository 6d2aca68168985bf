/*
 * Builds scalar objectives whose roots are longitude events of a target seen from an observer, and
 * passes them to find_roots with the shared tolerance and the caller's bounds and scan step. The
 * batch functions tabulate related quantities at given epochs. Each objective is a lambda that
 * captures its evaluators by reference, so the evaluators must outlive the returned
 * ScalarObjective and any search using it. The objectives built on wrapped differences change sign
 * at their event and also jump at the opposite side (by 360, or by 30 for ingresses).
 */
#include "events/longitude_searches.hpp"

#include <cmath>
#include <cstddef>
#include <tuple>

#include "events/evaluator_geometry.hpp"
#include "numerics/conversions.hpp"
#include "numerics/vec3.hpp"
#include "time_orientation/nutation.hpp"
#include "time_orientation/precession.hpp"

namespace orvix::native {

namespace {

constexpr double kSignWidthDeg = 30.0;
constexpr double kHalfSignDeg = 15.0;
// Below this squared distance from the z axis the longitude rate is taken as 0.
constexpr double kAxisDistanceSquaredKm2 = 1e-25;

// Every find_* below routes through here with the same tolerance, kSearchToleranceDays.
std::vector<double> search(const ScalarObjective& objective, double start, double end, double step) {
    return find_roots(objective, start, end, step, kSearchToleranceDays);
}

// One output per epoch, in input order; empty input gives empty output.
template <typename Value>
std::vector<double> tabulate(const std::vector<double>& epochs, Value&& value) {
    std::vector<double> out(epochs.size(), 0.0);
    for (std::size_t i = 0; i < epochs.size(); ++i) {
        out[i] = value(epochs[i]);
    }
    return out;
}

}  // namespace

ScalarObjective conjunction_objective(const IEvaluator& target, const IEvaluator& reference,
                                      const IEvaluator& observer) {
    return [&target, &reference, &observer](double t) {
        return longitude_difference_core(target, reference, observer, t);
    };
}

ScalarObjective aspect_objective(const IEvaluator& target, const IEvaluator& reference, const IEvaluator& observer,
                                 double aspect_deg) {
    require_finite(aspect_deg, "aspect");
    // E.g. with aspect 90, a difference of 95 gives 5, and -170 gives -260, wrapped to 100.
    return [&target, &reference, &observer, aspect_deg](double t) {
        return wrap_signed_degrees(longitude_difference_core(target, reference, observer, t) - aspect_deg);
    };
}

ScalarObjective aspect_to_longitude_objective(const IEvaluator& target, const IEvaluator& observer,
                                              double angle_a_deg, double angle_b_deg) {
    require_finite(angle_a_deg, "angle_a");
    require_finite(angle_b_deg, "angle_b");
    return [&target, &observer, angle_a_deg, angle_b_deg](double t) {
        const Vec3 d = relative_position(target, observer, t);
        // Unlike the other objectives, this one uses the ecliptic longitude of date, with nutation
        // evaluated afresh at each call. The angles enter only as their sum, so (100, 20) and (60,
        // 60) find the same epochs.
        const double longitude_deg = ecliptic_longitude_of_date(d, t, evaluate_nutation_series(t));
        return wrap_signed_degrees(longitude_deg - angle_a_deg - angle_b_deg);
    };
}

ScalarObjective station_objective(const IEvaluator& target, const IEvaluator& observer) {
    // Longitude rate (x vy - y vx) / (x^2 + y^2) in the evaluators' x-y plane, converted to
    // degrees per the evaluators' time unit; its roots are stations, where the apparent motion
    // reverses. dz enters only the coincidence test.
    return [&target, &observer](double t) {
        StateVessel target_state{};
        StateVessel observer_state{};
        target.evaluate(t, target_state);
        observer.evaluate(t, observer_state);
        const double dx = target_state[0] - observer_state[0];
        const double dy = target_state[1] - observer_state[1];
        const double dz = target_state[2] - observer_state[2];
        const double dvx = target_state[3] - observer_state[3];
        const double dvy = target_state[4] - observer_state[4];
        const double c = dx * dx + dy * dy;
        const double r = std::sqrt(dz * dz + c);
        if (r == 0.0 || c < kAxisDistanceSquaredKm2) {
            return 0.0;
        }
        return (dvy * dx - dvx * dy) / c * kRadiansToDegrees;
    };
}

ScalarObjective ingress_objective(const IEvaluator& target, const IEvaluator& observer) {
    return [&target, &observer](double t) {
        // fmod of a longitude in [0, 360) lies in [0, 30); values above 15 are shifted down by 30.
        // E.g. 47 gives 17 and then -13, while 61 gives 1, so the roots sit at the 30-degree
        // boundaries.
        const double longitude_deg = std::get<0>(vec3_to_radec(relative_position(target, observer, t)));
        double within_sign = std::fmod(longitude_deg, kSignWidthDeg);
        if (within_sign > kHalfSignDeg) {
            within_sign -= kSignWidthDeg;
        }
        if (within_sign <= -kHalfSignDeg) {
            within_sign += kSignWidthDeg;
        }
        return within_sign;
    };
}

std::vector<double> find_conjunctions(const IEvaluator& target, const IEvaluator& reference,
                                      const IEvaluator& observer, double start, double end, double step) {
    return search(conjunction_objective(target, reference, observer), start, end, step);
}

std::vector<double> find_aspects(const IEvaluator& target, const IEvaluator& reference, const IEvaluator& observer,
                                 double aspect_deg, double start, double end, double step) {
    return search(aspect_objective(target, reference, observer, aspect_deg), start, end, step);
}

std::vector<double> find_aspects_to_longitude(const IEvaluator& target, const IEvaluator& observer,
                                              double angle_a_deg, double angle_b_deg, double start, double end,
                                              double step) {
    return search(aspect_to_longitude_objective(target, observer, angle_a_deg, angle_b_deg), start, end, step);
}

std::vector<double> find_stations(const IEvaluator& target, const IEvaluator& observer, double start, double end,
                                  double step) {
    return search(station_objective(target, observer), start, end, step);
}

std::vector<double> find_ingresses(const IEvaluator& target, const IEvaluator& observer, double start, double end,
                                   double step) {
    return search(ingress_objective(target, observer), start, end, step);
}

std::vector<double> longitude_difference_batch(const IEvaluator& target, const IEvaluator& reference,
                                               const IEvaluator& observer, const std::vector<double>& epochs) {
    return tabulate(epochs, [&](double jd) { return longitude_difference_core(target, reference, observer, jd); });
}

std::vector<double> ecliptic_longitude_batch(const IEvaluator& target, const IEvaluator& observer,
                                             const std::vector<double>& epochs) {
    // One cache serves every epoch of this call.
    NutationEpochCache nutation_cache;
    return tabulate(epochs, [&](double jd) {
        // The difference vector goes in as it is: coincident bodies give the
        // longitude of a zero vector, 0, with no division by its norm. The
        // reduction keeps the guard of normalize_degrees, since L + 360 rounds
        // to 360.0 for L in (-2.8e-14, 0).
        const Vec3 d = relative_position(target, observer, jd);
        return normalize_degrees(ecliptic_longitude_of_date(d, jd, nutation_cache.get(jd)));
    });
}

std::vector<double> declination_batch(const IEvaluator& target, const IEvaluator& observer,
                                      const std::vector<double>& epochs) {
    return tabulate(epochs, [&](double jd) {
        // Declination in degrees: the arcsine of z over the distance, in the evaluators' own
        // frame.
        const Vec3 d = relative_position(target, observer, jd);
        // No clamp of the sine: coincident bodies give NaN, as documented.
        return std::asin(d.z / d.norm()) * 180.0 / kPi;
    });
}

}  // namespace orvix::native

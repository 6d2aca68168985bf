#include "events/occultations.hpp"

#include <algorithm>
#include <cmath>

#include "events/evaluator_geometry.hpp"
#include "events/longitude_searches.hpp"
#include "numerics/conversions.hpp"
#include "numerics/light_time.hpp"
#include "numerics/solvers.hpp"

namespace orvix::native {

namespace {

constexpr double kMaximumContactWindowDays = 0.1;
constexpr std::int32_t kContactIterations = 100;

// The contact on one side of t_mid: a root of g between the outer epoch of
// the window and t_mid when g changes sign there, else t_mid itself.
double contact(const ScalarObjective& g, double outer, double t_mid, double g_mid, bool before) {
    const double g_outer = g(outer);
    const bool changes_sign = before ? g_outer * g_mid < 0.0 : g_mid * g_outer < 0.0;
    if (!changes_sign) {
        return t_mid;
    }
    return before ? brent_root(g, outer, t_mid, kSearchToleranceDays, kContactIterations)
                  : brent_root(g, t_mid, outer, kSearchToleranceDays, kContactIterations);
}

}  // namespace

double apparent_radius_deg(double radius_km, double distance_km) {
    double ratio = radius_km / distance_km;
    if (!(ratio < 1.0)) {
        ratio = 1.0;
    }
    if (!(ratio > 0.0)) {
        ratio = 0.0;
    }
    return std::asin(ratio) * kRadiansToDegrees;
}

std::vector<OccultationEvent> find_occultations_core(const IEvaluator& target1, double r1_km,
                                                     const IEvaluator& target2, double r2_km,
                                                     const IEvaluator& observer, double a, double b, double dt) {
    // A NaN radius would clamp to 90 degrees and report a total occultation
    // at every minimum of the separation.
    require_finite(r1_km, "r1_km");
    require_finite(r2_km, "r2_km");
    const ScalarObjective separation = [&target1, &target2, &observer](double t) {
        return angular_separation_evaluators(target1, target2, observer, t);
    };
    std::vector<OccultationEvent> events;
    for (const double t_mid : find_extrema(separation, a, b, dt, kSearchToleranceDays)) {
        // The separation from the same positions as the radii, read once.
        const auto [seen1, seen2] = positions_seen_from(target1, target2, observer, t_mid);
        const double separation_deg = angular_separation_vectors(seen1, seen2);
        const double rho1_deg = apparent_radius_deg(r1_km, seen1.norm());
        const double rho2_deg = apparent_radius_deg(r2_km, seen2.norm());
        const double radii_sum_deg = rho1_deg + rho2_deg;
        if (!(separation_deg < radii_sum_deg)) {
            continue;
        }
        OccultationEvent event;
        event.t_mid = t_mid;
        event.separation_min = separation_deg;
        event.is_total = separation_deg < std::fabs(rho1_deg - rho2_deg);
        event.t_start = t_mid;
        event.t_end = t_mid;
        const double window_days = std::min(dt, kMaximumContactWindowDays);
        const ScalarObjective g = [&separation, radii_sum_deg](double t) { return separation(t) - radii_sum_deg; };
        try {
            const double g_mid = separation_deg - radii_sum_deg;
            const double t_start = contact(g, t_mid - window_days, t_mid, g_mid, true);
            const double t_end = contact(g, t_mid + window_days, t_mid, g_mid, false);
            event.t_start = t_start;
            event.t_end = t_end;
        } catch (...) {
            // A contact that cannot be computed leaves the event with both
            // contacts at t_mid; the occultation itself stands.
        }
        events.push_back(event);
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const OccultationEvent& x, const OccultationEvent& y) { return x.t_mid < y.t_mid; });
    return events;
}

}  // namespace orvix::native

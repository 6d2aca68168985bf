#include "events/eclipses.hpp"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "events/evaluator_geometry.hpp"
#include "numerics/conversions.hpp"
#include "numerics/light_time.hpp"
#include "numerics/require_present.hpp"
#include "numerics/solvers.hpp"
#include "numerics/vec3.hpp"

namespace orvix::native {

namespace {

constexpr std::int32_t kSolverIterations = 100;
constexpr double kCandidateTolerance = 1e-12;
// brent_minimize's tolerance is relative to the epoch: 1e-10 of a JD near
// 2.46e6 is about 2.5e-4 day, 1e-9 about 2.5e-3 day.
constexpr double kGreatestEclipseTolerance = 1e-10;
constexpr double kSyzygyTolerance = 1e-9;
constexpr double kContactTolerance = 1e-12;
// Half-width of the search for the greatest eclipse around a candidate.
constexpr double kGreatestEclipseHalfWindowDays = 1.0;
constexpr double kSolarContactWindowDays = 0.1;
constexpr double kLunarContactWindowDays = 0.2;
// The Earth's shadow is widened by its atmosphere: 1 % on the lunar parallax.
constexpr double kAtmosphericShadowFactor = 1.01;

constexpr const char* kEclipseEvaluatorsMissing = "eclipse search requires Sun and Moon evaluators";
constexpr double kSyzygyMaxSeparationDeg = 10.0;
constexpr double kSyzygyMaxStepDays = 5.0;

struct SunMoon {
    Vec3 sun;
    Vec3 moon;
};

// The Sun is always evaluated before the Moon.
SunMoon sun_and_moon_at(const IEvaluator& sun, const IEvaluator& moon, double jd) {
    const Vec3 sun_position = position_at(sun, jd);
    return {sun_position, position_at(moon, jd)};
}

Vec3 negated(const Vec3& v) { return Vec3(-v.x, -v.y, -v.z); }

// asin(R / r) in degrees, the ratio clamped to [-1, 1] first.
double angular_radius_deg(double radius_km, double distance_km) {
    return std::asin(clamp_unit(radius_km / distance_km)) * kRadiansToDegrees;
}

void require_sun_and_moon(const std::shared_ptr<IEvaluator>& sun, const std::shared_ptr<IEvaluator>& moon,
                          const char* message) {
    require_present(sun, message);
    require_present(moon, message);
}

// Discs of the Sun and the Moon seen from the evaluators' origin.
struct SolarGeometry {
    double r_sun_km;
    double r_moon_km;

    static constexpr const char* kType = "Solar Eclipse";
    static constexpr double kContactWindowDays = kSolarContactWindowDays;

    // Conjunctions in longitude (and, through the jump, oppositions).
    double candidate(const SunMoon& p) const { return wrap_signed_degrees(longitude_deg(p.sun) - longitude_deg(p.moon)); }
    double separation(const SunMoon& p) const { return angular_separation_vectors(p.sun, p.moon); }
    double limit(const SunMoon& p) const {
        const double s_sun = angular_radius_deg(r_sun_km, p.sun.norm());
        const double s_moon = angular_radius_deg(r_moon_km, p.moon.norm());
        return s_moon + s_sun;
    }
};

// The Moon's disc against the Earth's penumbra at the antisolar point.
struct LunarGeometry {
    double r_sun_km;
    double r_moon_km;
    double r_earth_km;

    static constexpr const char* kType = "Lunar Eclipse";
    static constexpr double kContactWindowDays = kLunarContactWindowDays;

    // Oppositions in longitude (and, through the jump, conjunctions).
    double candidate(const SunMoon& p) const {
        return wrap_signed_degrees(longitude_deg(p.sun) - longitude_deg(p.moon) - 180.0);
    }
    double separation(const SunMoon& p) const { return angular_separation_vectors(negated(p.sun), p.moon); }
    double limit(const SunMoon& p) const {
        const double sun_distance_km = p.sun.norm();
        const double moon_distance_km = p.moon.norm();
        const double s_sun = angular_radius_deg(r_sun_km, sun_distance_km);
        const double s_moon = angular_radius_deg(r_moon_km, moon_distance_km);
        const double p_moon = angular_radius_deg(r_earth_km, moon_distance_km);
        const double p_sun = angular_radius_deg(r_earth_km, sun_distance_km);
        // Summed in this order; the factor multiplies p_moon in degrees.
        return kAtmosphericShadowFactor * p_moon + s_sun + p_sun + s_moon;
    }
};

// A contact in [a, b], one end being the greatest eclipse d: a root of the
// margin when its end values have opposite signs, otherwise d itself.
double contact_in(const ScalarObjective& margin, double a, double margin_a, double b, double margin_b, double d) {
    if (margin_a * margin_b < 0.0) {
        return brent_root(margin, a, b, kContactTolerance, kSolverIterations);
    }
    return d;
}

template <typename Geometry>
std::vector<Event> find_eclipses(const Geometry& geometry, const IEvaluator& sun, const IEvaluator& moon,
                                 double jd_start, double jd_end, double dt_days) {
    const auto at = [&](double jd) { return sun_and_moon_at(sun, moon, jd); };
    const ScalarObjective candidate_objective = [&](double jd) { return geometry.candidate(at(jd)); };
    const ScalarObjective separation_objective = [&](double jd) { return geometry.separation(at(jd)); };
    const ScalarObjective contact_margin = [&](double jd) {
        const SunMoon p = at(jd);
        return geometry.separation(p) - geometry.limit(p);
    };

    std::vector<Event> events;
    for (const double c : find_roots(candidate_objective, jd_start, jd_end, dt_days, kCandidateTolerance)) {
        double d = c;
        try {
            d = brent_minimize(separation_objective, c - kGreatestEclipseHalfWindowDays,
                               c + kGreatestEclipseHalfWindowDays, kGreatestEclipseTolerance, kSolverIterations);
        } catch (...) {
            d = c;
        }
        const SunMoon p = at(d);
        const double separation = geometry.separation(p);
        if (!(separation < geometry.limit(p))) {
            continue;
        }
        Event event;
        event.type = Geometry::kType;
        event.t_mid = d;
        event.value = separation;
        try {
            const double before = d - Geometry::kContactWindowDays;
            const double after = d + Geometry::kContactWindowDays;
            const double margin_before = contact_margin(before);
            const double margin_at_d = contact_margin(d);
            event.t_start = contact_in(contact_margin, before, margin_before, d, margin_at_d, d);
            const double margin_after = contact_margin(after);
            event.t_end = contact_in(contact_margin, d, margin_at_d, after, margin_after, d);
        } catch (...) {
            event.t_start = d;
            event.t_end = d;
        }
        events.push_back(std::move(event));
    }
    return events;
}

}  // namespace

std::vector<double> find_syzygy_candidates(const std::shared_ptr<IEvaluator>& sun,
                                           const std::shared_ptr<IEvaluator>& moon, double jd_start, double jd_end,
                                           bool lunar, double max_separation_deg, double step_days) {
    require_sun_and_moon(sun, moon, "eclipse syzygy candidates require Sun and Moon evaluators");
    if (!std::isfinite(jd_start) || !std::isfinite(jd_end)) {
        throw std::invalid_argument("eclipse syzygy candidate bounds must be finite");
    }
    if (!std::isfinite(max_separation_deg) || max_separation_deg <= 0.0 ||
        max_separation_deg > kSyzygyMaxSeparationDeg) {
        throw std::invalid_argument("eclipse syzygy candidate separation must be in (0, 10] degrees");
    }
    if (!std::isfinite(step_days) || step_days <= 0.0 || step_days > kSyzygyMaxStepDays) {
        throw std::invalid_argument("eclipse syzygy candidate step must be in (0, 5] days");
    }
    std::vector<double> candidates;
    if (jd_start > jd_end || 2.0 * step_days > jd_end - jd_start) {
        return candidates;
    }
    const ScalarObjective separation_at = [&](double jd) {
        const SunMoon p = sun_and_moon_at(*sun, *moon, jd);
        return angular_separation_vectors(lunar ? negated(p.sun) : p.sun, p.moon);
    };
    // A step too small to advance the scan (1e-300 passes the range test) is
    // refused here by the extremum scan instead of never ending.
    for (const double e : find_extrema(separation_at, jd_start, jd_end, step_days, kSyzygyTolerance)) {
        if (max_separation_deg < separation_at(e)) {
            continue;
        }
        if (candidates.empty() || !(std::fabs(e - candidates.back()) < step_days)) {
            candidates.push_back(e);
        }
    }
    return candidates;
}

std::vector<Event> find_solar_eclipses_core(const std::shared_ptr<IEvaluator>& sun,
                                            const std::shared_ptr<IEvaluator>& moon, double jd_start, double jd_end,
                                            double r_sun_km, double r_moon_km, double dt_days) {
    require_sun_and_moon(sun, moon, kEclipseEvaluatorsMissing);
    // A NaN radius would clamp to an angular radius of 90 degrees and turn
    // every candidate into an eclipse; infinite radii do the same.
    require_finite(r_sun_km, "r_sun_km");
    require_finite(r_moon_km, "r_moon_km");
    return find_eclipses(SolarGeometry{r_sun_km, r_moon_km}, *sun, *moon, jd_start, jd_end, dt_days);
}

std::vector<Event> find_lunar_eclipses_core(const std::shared_ptr<IEvaluator>& sun,
                                            const std::shared_ptr<IEvaluator>& moon, double jd_start, double jd_end,
                                            double r_sun_km, double r_moon_km, double r_earth_km, double dt_days) {
    require_sun_and_moon(sun, moon, kEclipseEvaluatorsMissing);
    require_finite(r_sun_km, "r_sun_km");
    require_finite(r_moon_km, "r_moon_km");
    require_finite(r_earth_km, "r_earth_km");
    return find_eclipses(LunarGeometry{r_sun_km, r_moon_km, r_earth_km}, *sun, *moon, jd_start, jd_end, dt_days);
}

}  // namespace orvix::native

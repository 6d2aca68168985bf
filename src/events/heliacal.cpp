/*
 * Tests one morning per day for the first or last visibility of a star before sunrise, and scans
 * consecutive days for the change. HeliacalDays fixes the local mean midnights from the site
 * longitude and jd_start, and chains the daily steps: the signed elongation at local noon, the
 * morning moment at which the Sun sinks to minus the arcus visionis, and the star's altitude at
 * that moment. The rising search reports the first visible day that follows an invisible one. The
 * setting search keeps the latest visible day and returns it once the elongation has shrunk below
 * its stop limit.
 */
#include "events/heliacal.hpp"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

#include "events/evaluator_geometry.hpp"
#include "events/topocentric_altitude.hpp"
#include "numerics/epoch.hpp"
#include "numerics/vec3.hpp"
#include "time_orientation/precession.hpp"

namespace orvix::native {

namespace {

// Lower bound, in degrees, of arcus_visionis; any smaller result of the formula is raised to it.
constexpr double kArcusVisionisFloorDeg = 3.0;
// The star counts as up above this altitude (degrees), taken unrefracted
// and without aberration at the standard atmosphere.
constexpr double kStarHorizonAltitudeDeg = -0.5667;

// Base arcus visionis by magnitude: the first row whose bound the magnitude
// does not exceed.
double arcus_visionis_base_deg(double mag) {
    struct Row {
        double max_mag;
        double base_deg;
    };
    // The bounds ascend, so e.g. magnitude 1.5 passes the rows up to 1.0 and takes 11.0 from the
    // row bounded by 2.0.
    constexpr Row kRows[] = {{-4.0, 5.0}, {-2.0, 6.5}, {-1.0, 7.5}, {0.0, 9.0},
                             {1.0, 10.0}, {2.0, 11.0}, {3.0, 12.0}, {4.0, 13.0}};
    for (const Row& row : kRows) {
        if (mag <= row.max_mag) {
            return row.base_deg;
        }
    }
    // Reached for magnitudes above 4 and for NaN, since every comparison with NaN is false.
    return 14.5;
}

// Only the kind is set; the member defaults leave is_found false and every number 0.
HeliacalEvent not_found(const char* event_kind) {
    HeliacalEvent event;
    event.event_kind = event_kind;
    return event;
}

void validate_search(const HeliacalSearch& search) {
    if (!std::isfinite(search.jd_start)) {
        throw std::invalid_argument("jd_start must be finite");
    }
    // A NaN latitude or longitude fails std::isfinite before the range tests are reached.
    if (!std::isfinite(search.lat_deg) || search.lat_deg < -90.0 || search.lat_deg > 90.0) {
        throw std::invalid_argument("latitude must be finite and in [-90, 90]");
    }
    if (!std::isfinite(search.lon_deg) || search.lon_deg < -180.0 || search.lon_deg > 180.0) {
        throw std::invalid_argument("longitude must be finite and in [-180, 180]");
    }
    if (!std::isfinite(search.arcus_visionis_deg) || search.arcus_visionis_deg <= 0.0) {
        throw std::invalid_argument("arcus_visionis must be positive and finite");
    }
    if (search.search_days < 1) {
        throw std::invalid_argument("search_days must be positive");
    }
}

// The steps of one day's test; each search runs them in its own order and
// stops a day as soon as it cannot be visible.
class HeliacalDays {
public:
    // lon_turns_ is declared before first_midnight_, so it is initialised before first_midnight_
    // reads it. E.g. lon_deg 90 gives 0.25 turns; with jd_start 2451545.0, floor(2451545.75) - 0.5
    // - 0.25 = 2451544.25, the UT moment of local mean midnight 6 hours east.
    explicit HeliacalDays(const HeliacalSearch& search)
        : search_(search),
          lon_turns_(search.lon_deg / 360.0),
          first_midnight_(std::floor(lon_turns_ + (search.jd_start + 0.5)) - 0.5 - lon_turns_) {}

    double midnight(std::int32_t offset) const { return first_midnight_ + static_cast<double>(offset); }

    // Delta T (s) of the day beginning at `midnight`, taken at its noon.
    double delta_t(double midnight) const {
        // E.g. a rate of 0.001 s/day and a noon 10 days after jd_start give delta_t + 0.01 s.
        return (midnight + 0.5 - search_.jd_start) * search_.delta_t_rate_seconds_per_day + search_.delta_t;
    }

    // Evaluated at the local mean noon of the day, with that day's delta T.
    double elongation(double midnight, double delta_t_s) const {
        return heliacal_signed_elongation(search_.star, search_.sun, midnight + 0.5, delta_t_s, search_.earth,
                                          search_.nutation_cache);
    }

    // The morning moment at which the Sun stands at minus the arcus visionis.
    std::optional<double> sun_at_depression(double midnight, double delta_t_s) const {
        // Empty when find_sun_at_alt_core finds no such moment; both searches then treat the day
        // as not visible.
        return find_sun_at_alt_core(search_.sun, midnight, search_.lat_deg, search_.lon_deg,
                                    -search_.arcus_visionis_deg, true, delta_t_s, search_.earth);
    }

    double star_altitude(double jd_ut, double delta_t_s) const {
        // Uses standard pressure and temperature and no Earth evaluator for this altitude.
        return target_topocentric_altitude_core(search_.star, jd_ut, search_.lat_deg, search_.lon_deg,
                                                kStandardPressureMbar, kStandardTemperatureC, false, delta_t_s,
                                                nullptr);
    }

    HeliacalEvent event(const char* event_kind, double jd_ut, double elongation_deg, double altitude_deg,
                        std::int32_t offset) const {
        // Braced in HeliacalEvent's member order: kind, jd_ut, is_found true, arcus visionis,
        // elongation, altitude, offset.
        return HeliacalEvent{event_kind, jd_ut, true, search_.arcus_visionis_deg, elongation_deg, altitude_deg, offset};
    }

    // The rising form of the test: visible unless the star is not west of
    // the Sun, the Sun misses the depression, or the star is not up; written
    // so that a NaN elongation or altitude leaves the day visible.
    std::optional<HeliacalEvent> heliacal_rising_day(double midnight, std::int32_t offset) const {
        const double delta_t_s = delta_t(midnight);
        const double elongation_deg = elongation(midnight, delta_t_s);
        // A star at or east of the Sun is not yet in the morning sky.
        if (elongation_deg >= 0.0) {
            return std::nullopt;
        }
        const std::optional<double> sun_moment = sun_at_depression(midnight, delta_t_s);
        if (!sun_moment) {
            return std::nullopt;
        }
        const double altitude_deg = star_altitude(*sun_moment, delta_t_s);
        // The altitude is taken at the Sun's depression moment, not at the star's own rising.
        if (altitude_deg <= kStarHorizonAltitudeDeg) {
            return std::nullopt;
        }
        return event("heliacal_rising", *sun_moment, elongation_deg, altitude_deg, offset);
    }

private:
    const HeliacalSearch& search_;
    double lon_turns_;
    double first_midnight_;
};

}  // namespace

// E.g. mag 1.5, limiting 6.0, k 0.3: 0.4 + 11.0 + 0.2 = 11.6. With mag -5, limiting 10, k 0 the
// sum is 1.2, so the floor of 3 applies, as it does for a NaN sum, because NaN > 3 is false.
double arcus_visionis(double mag, double limiting_mag, double extinction_k) {
    const double required =
        (6.5 - limiting_mag) * 0.8 + arcus_visionis_base_deg(mag) + (extinction_k - 0.25) * 4.0;
    return required > kArcusVisionisFloorDeg ? required : kArcusVisionisFloorDeg;
}

double heliacal_signed_elongation(const IEvaluator& star, const IEvaluator& sun, double jd_ut, double delta_t,
                                  const IEvaluator* earth, NutationEpochCache* nutation_cache) {
    // Both bodies are evaluated at the same TT epoch derived from the UT input.
    const double jd_tt = delta_t / kSecondsPerDay + jd_ut;
    const Vec3 star_position = position_at(star, jd_tt);
    Vec3 sun_position = position_at(sun, jd_tt);
    if (earth != nullptr) {
        sun_position = apply_stellar_aberration(sun_position, *earth, jd_tt);
    }
    const std::pair<double, double> nutation =
        nutation_cache != nullptr ? nutation_cache->get(jd_tt) : evaluate_nutation_series(jd_tt);
    const double star_lon_deg = ecliptic_longitude_of_date(star_position, jd_tt, nutation);
    const double sun_lon_deg = ecliptic_longitude_of_date(sun_position, jd_tt, nutation);
    double difference = star_lon_deg - sun_lon_deg;
    // Reduces to [0, 360) by floor, then folds to (-180, 180]. E.g. star 350 and Sun 10 give 340,
    // then -20 (star west of the Sun); star 10 and Sun 350 give -340, then 20.
    difference = difference - std::floor(difference / 360.0) * 360.0;
    return difference > 180.0 ? difference - 360.0 : difference;
}

HeliacalEvent search_heliacal_rising(const HeliacalSearch& search) {
    validate_search(search);
    const HeliacalDays days(search);
    // Day -1 supplies the state before day 0, so a star already visible on day 0 is not reported
    // unless an invisible day precedes it.
    std::optional<HeliacalEvent> previous = days.heliacal_rising_day(days.midnight(-1), -1);
    for (std::int32_t offset = 0; offset < search.search_days; ++offset) {
        std::optional<HeliacalEvent> current = days.heliacal_rising_day(days.midnight(offset), offset);
        // Day 0 begins at the local midnight before jd_start, so its morning can still fall before
        // jd_start and is then rejected.
        if (!previous && current && current->jd_ut >= search.jd_start) {
            return *current;
        }
        previous = std::move(current);
    }
    return not_found("heliacal_rising");
}

HeliacalEvent search_heliacal_setting(const HeliacalSearch& search, double setting_elongation_threshold,
                                      double setting_visibility_factor) {
    validate_search(search);
    if (!std::isfinite(setting_elongation_threshold) || setting_elongation_threshold <= 0.0) {
        throw std::invalid_argument("setting_elongation_threshold must be positive and finite");
    }
    if (!std::isfinite(setting_visibility_factor) || setting_visibility_factor <= 0.0 ||
        setting_visibility_factor > 1.0) {
        throw std::invalid_argument("setting_visibility_factor must be in (0, 1]");
    }
    const HeliacalDays days(search);
    std::optional<HeliacalEvent> last_visible;
    for (std::int32_t offset = 0; offset < search.search_days; ++offset) {
        const double midnight = days.midnight(offset);
        const double delta_t_s = days.delta_t(midnight);
        const double elongation_deg = days.elongation(midnight, delta_t_s);
        // The visible branch: star west of the Sun by at least the threshold. A day failing the
        // depression or altitude test here neither records an event nor ends the search.
        if (elongation_deg < 0.0 && std::fabs(elongation_deg) >= setting_elongation_threshold) {
            const std::optional<double> sun_moment = days.sun_at_depression(midnight, delta_t_s);
            if (sun_moment && *sun_moment >= search.jd_start) {
                const double altitude_deg = days.star_altitude(*sun_moment, delta_t_s);
                if (altitude_deg > kStarHorizonAltitudeDeg) {
                    last_visible = days.event("heliacal_setting", *sun_moment, elongation_deg, altitude_deg, offset);
                }
            }
        } else if (last_visible && std::fabs(elongation_deg) < setting_visibility_factor * setting_elongation_threshold) {
            return *last_visible;
        }
    }
    // A search that never meets the stop condition still returns its latest visible day.
    return last_visible ? *last_visible : not_found("heliacal_setting");
}

}  // namespace orvix::native

// Solar and lunar eclipses, and the syzygy candidates of eclipse searches,
// from a Sun and a Moon evaluator.
//
// The raw positions of the two evaluators are used as given (km, normally
// geocentric and geometric); epochs are in the evaluators' own scale. Every
// objective evaluates the Sun first, then the Moon.
#pragma once

#include <memory>
#include <vector>

#include "ephemeris/evaluator.hpp"
#include "events/search_records.hpp"

namespace orvix::native {

// Epochs of the local minima of the Moon's angular distance from the Sun
// (lunar: from the antisolar point) within [jd_start, jd_end] that do not
// exceed max_separation_deg, refined to 1e-9 (relative) from a scan with
// step_days; of two epochs less than a step apart the earlier is kept.
// Validation (std::invalid_argument): evaluators present, finite bounds, the
// limit in (0, 10] degrees, the step in (0, 5] days. Empty when
// jd_start > jd_end or the interval is shorter than two steps.
std::vector<double> find_syzygy_candidates(const std::shared_ptr<IEvaluator>& sun,
                                           const std::shared_ptr<IEvaluator>& moon, double jd_start, double jd_end,
                                           bool lunar, double max_separation_deg, double step_days);

// Solar eclipses as seen from the evaluators' origin: conjunctions in
// longitude (scan step dt_days) refined to the least separation within a day,
// kept when the discs overlap (separation below the sum of the angular radii
// from r_sun_km, r_moon_km); contacts sought within 0.1 day on either side.
std::vector<Event> find_solar_eclipses_core(const std::shared_ptr<IEvaluator>& sun,
                                            const std::shared_ptr<IEvaluator>& moon, double jd_start, double jd_end,
                                            double r_sun_km, double r_moon_km, double dt_days);

// Lunar eclipses, penumbral included: oppositions in longitude refined to the
// least distance of the Moon from the antisolar point, kept when the Moon's
// disc meets the penumbra (1.01 p_moon + s_sun + p_sun, with r_earth_km for
// the parallaxes); contacts sought within 0.2 day on either side.
std::vector<Event> find_lunar_eclipses_core(const std::shared_ptr<IEvaluator>& sun,
                                            const std::shared_ptr<IEvaluator>& moon, double jd_start, double jd_end,
                                            double r_sun_km, double r_moon_km, double r_earth_km, double dt_days);

}  // namespace orvix::native

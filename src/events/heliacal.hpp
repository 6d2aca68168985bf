// Heliacal rising and setting of a star: one morning tested per day (star
// west of the Sun in ecliptic longitude, Sun at the depression of the arcus
// visionis, star then above a fixed altitude), with the signed elongation and
// the tabulated arcus visionis they rest on.
//
// Epochs are JD UT; the evaluators are asked at jd_tt = delta_t / 86400 +
// jd_ut for geocentric J2000 positions in km. Sites are geodetic latitude and
// east longitude in degrees on the WGS-84 ellipsoid.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ephemeris/evaluator.hpp"
#include "time_orientation/nutation.hpp"

namespace orvix::native {

// One heliacal event. A search that finds nothing returns its event_kind with
// is_found false and every other field 0.
struct HeliacalEvent {
    std::string event_kind;      // "heliacal_rising" or "heliacal_setting"
    double jd_ut = 0.0;          // JD UT at which the Sun reaches -arcus_visionis that morning
    bool is_found = false;
    double arcus_visionis = 0.0; // degrees, as passed in
    double elongation = 0.0;     // signed elongation of that day, degrees (negative: star west of the Sun)
    double star_altitude = 0.0;  // star altitude at jd_ut, degrees
    std::int32_t day_offset = 0; // event day counted from the first day of the search (0)
};

// Depression of the Sun (degrees) needed to see a star of magnitude `mag`:
// a base value by magnitude band (14.5 beyond magnitude 4 and for NaN),
// raised 0.8 degree per magnitude the limiting magnitude falls below 6.5 and
// 4 degrees per unit of extinction above 0.25; never below 3 (also for NaN).
double arcus_visionis(double mag, double limiting_mag, double extinction_k);

// Star minus Sun true ecliptic longitude of date at jd_ut, degrees in
// (-180, 180]. With `earth` the Sun alone is aberrated by the Earth's
// velocity (the star's catalogue place already is). The nutation comes from
// `nutation_cache` when given, else from the series. Nothing is range-checked.
double heliacal_signed_elongation(const IEvaluator& star, const IEvaluator& sun, double jd_ut, double delta_t,
                                  const IEvaluator* earth, NutationEpochCache* nutation_cache);

// Arguments shared by both searches. Day i (from 0) begins at the local mean
// midnight m0 + i before or at jd_start's local date and uses delta T
// delta_t + delta_t_rate_seconds_per_day x (days from jd_start to its noon).
// `earth` (aberration of the Sun) and `nutation_cache` (elongation nutation
// only) may be null.
struct HeliacalSearch {
    const IEvaluator& star;
    const IEvaluator& sun;
    double jd_start;
    double lat_deg;
    double lon_deg;
    double arcus_visionis_deg;
    std::int32_t search_days;
    double delta_t;
    const IEvaluator* earth;
    double delta_t_rate_seconds_per_day;
    NutationEpochCache* nutation_cache;
};

// First morning visible after an invisible one (day -1 serves as the state
// before day 0) whose jd_ut is not before jd_start. A NaN elongation or star
// altitude does not make a day invisible. std::invalid_argument for a
// non-finite jd_start, a site off the globe, a non-positive or non-finite
// arcus visionis, or search_days < 1.
HeliacalEvent search_heliacal_rising(const HeliacalSearch& search);

// Last visible morning (star west of the Sun by at least the threshold, Sun
// at the depression not before jd_start, star above the horizon limit;
// NaN fails) before the elongation magnitude falls below factor x threshold,
// or the last visible one of the search. The rising's checks, then a
// positive finite threshold and a factor in (0, 1] (std::invalid_argument).
HeliacalEvent search_heliacal_setting(const HeliacalSearch& search, double setting_elongation_threshold,
                                      double setting_visibility_factor);

}  // namespace orvix::native

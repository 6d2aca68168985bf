// Heliacal rising and setting of a star: one morning tested per day (star
// west of the Sun in ecliptic longitude, Sun at the depression of the arcus
// visionis, star then above a fixed altitude), with the signed elongation and
// the tabulated arcus visionis they rest on.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace orvix::native

// Epoch conventions shared by every subsystem: Julian dates in days, J2000 is
// JD 2451545.0, a day has 86400 s, a Julian century 36525 days and a Julian
// year 365.25 days.
#pragma once

namespace orvix::native {

inline constexpr double kJ2000Jd = 2451545.0;
inline constexpr double kSecondsPerDay = 86400.0;
inline constexpr double kDaysPerJulianCentury = 36525.0;
inline constexpr double kDaysPerJulianYear = 365.25;

// TDB seconds past J2000 (the time scale of DAF descriptors) as a Julian date.
inline double et_seconds_to_jd(double seconds_past_j2000) { return seconds_past_j2000 / kSecondsPerDay + kJ2000Jd; }

}  // namespace orvix::native

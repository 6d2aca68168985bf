// Julian days and dates of the proleptic Gregorian calendar (astronomical
// year numbering: year 0 exists). The time scale is the caller's.
#pragma once

#include <tuple>

namespace orvix::native {

// Julian day of (year, month, day) plus hour hours. No range test: month 13
// is January of the next year, day 0 the last day of the month before.
double julian_day(int year, int month, int day, double hour);

// (year, month, day, hour) of a Julian day, hour in [0, 24). The exact inverse
// of julian_day on whole dates. A non-finite jd raises std::invalid_argument;
// one whose year does not fit a 32-bit integer raises std::overflow_error.
std::tuple<int, int, int, double> calendar_from_jd(double jd);

}  // namespace orvix::native

#include "time_orientation/calendar.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace orvix::native {

double julian_day(int year, int month, int day, double hour) {
    // 64-bit so that moving January and February to the year before cannot
    // overflow at the ends of the int range.
    std::int64_t y = year;
    std::int64_t m = month;
    if (m < 3) {
        y -= 1;
        m += 12;
    }
    const double century = std::floor(static_cast<double>(y) / 100.0);
    const double gregorian = 2.0 - century + std::floor(century * 0.25);
    return std::floor(static_cast<double>(m + 1) * 30.6001) + std::floor(static_cast<double>(y + 4716) * 365.25) +
           static_cast<double>(day) + gregorian - 1524.5 + hour / 24.0;
}

std::tuple<int, int, int, double> calendar_from_jd(double jd) {
    if (!std::isfinite(jd)) {
        throw std::invalid_argument("jd must be finite");
    }
    // Every intermediate is a whole number held in a double: exact far beyond
    // the Julian days whose year still fits an int, so no integer conversion
    // happens before the range test below.
    const double z = std::floor(jd + 0.5);
    const double alpha = std::floor((z - 1867216.25) / 36524.25);
    const double a = z + 1.0 + alpha - std::floor(alpha * 0.25);
    const double b = a + 1524.0;
    const double c = std::floor((b - 122.1) / 365.25);
    const double dd = b - std::floor(c * 365.25);
    const double e = std::floor(dd / 30.6001);
    const double hour = (jd + 0.5 - z) * 24.0;
    const double day = dd - std::floor(e * 30.6001);
    const double month = e < 14.0 ? e - 1.0 : e - 13.0;
    const double year = month > 2.0 ? c - 4716.0 : c - 4715.0;
    if (!(year >= static_cast<double>(std::numeric_limits<int>::min()) &&
          year <= static_cast<double>(std::numeric_limits<int>::max()))) {
        throw std::overflow_error("jd is outside the calendar range of a 32-bit year");
    }
    return {static_cast<int>(year), static_cast<int>(month), static_cast<int>(day), hour};
}

}  // namespace orvix::native

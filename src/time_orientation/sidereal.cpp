/*
 * Gives the Earth rotation angle, mean and apparent sidereal time, and the P03 mean obliquity,
 * each as a polynomial or linear function of time from J2000. GMST builds on the rotation angle,
 * and apparent sidereal time builds on GMST plus the equation of the equinoxes, so all three take
 * the same UT argument.
 */
#include "time_orientation/sidereal.hpp"

#include <cmath>

#include "numerics/conversions.hpp"
#include "numerics/epoch.hpp"

namespace orvix::native {

namespace {

// Rotation rate of the Earth in turns per UT day and its phase at J2000 (IAU 2000).
constexpr double kEraTurnsPerDay = 1.0027378119113546;
constexpr double kEraPhaseAtJ2000 = 0.779057273264;


// The complementary terms of the equation of the equinoxes (IERS 2003), in
// arcseconds: the eight largest constant-amplitude sine terms and the one
// term proportional to T.
double equinox_complementary_terms_arcsec(double t) {
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double omega =
        reduce_radians((450160.398036 - 6962890.5431 * t + 7.4722 * t2 + 0.007702 * t3) * kArcsecondsToRadians);
    const double f = reduce_radians((335779.526232 + 1739527262.8478 * t) * kArcsecondsToRadians);
    const double d = reduce_radians((1072260.703692 + 1602961601.209 * t) * kArcsecondsToRadians);
    double ct = 0.0;
    ct += 0.00264096 * std::sin(omega);
    ct += 0.00006352 * std::sin(2.0 * omega);
    ct += 0.00001175 * std::sin(2.0 * f - 2.0 * d + 3.0 * omega);
    ct += 0.00001121 * std::sin(2.0 * f - 2.0 * d + omega);
    ct += -0.00000455 * std::sin(2.0 * f - 2.0 * d + 2.0 * omega);
    ct += 0.00000202 * std::sin(2.0 * f + 3.0 * omega);
    ct += 0.00000198 * std::sin(2.0 * f + omega);
    ct += -0.00000172 * std::sin(3.0 * omega);
    ct += -0.00000087 * t * std::sin(omega);
    return ct;
}

}  // namespace

double earth_rotation_angle(double jd_ut) {
    const double turns = (jd_ut - kJ2000Jd) * kEraTurnsPerDay + kEraPhaseAtJ2000;
    // Only the fractional turn is scaled, which wraps the result into [0, 360) even for negative
    // days. At J2000 itself the turns equal the phase alone, which gives about 280.4606 degrees.
    return (turns - std::floor(turns)) * 360.0;
}

double greenwich_mean_sidereal_time(double jd_ut) {
    const double era_deg = earth_rotation_angle(jd_ut);
    const double t = (jd_ut - kJ2000Jd) / kDaysPerJulianCentury;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double t4 = t3 * t;
    const double t5 = t4 * t;
    const double polynomial_arcsec =
        0.014506 + 4612.156534 * t + 1.3915817 * t2 - 4.4e-7 * t3 - 2.9956e-5 * t4 - 3.68e-8 * t5;
    // The polynomial is in arcseconds, so dividing by 3600 turns it into degrees before it is
    // added to the angle.
    return normalize_degrees(era_deg + polynomial_arcsec / 3600.0);
}

double apparent_sidereal_time(double jd_ut, double nutation_longitude_deg, double obliquity_deg) {
    const double t = (jd_ut - kJ2000Jd) / kDaysPerJulianCentury;
    const double ct_arcsec = equinox_complementary_terms_arcsec(t);
    // dpsi·cos(eps) is the equation of the equinoxes in degrees. The complementary terms come in
    // arcseconds and are scaled to match.
    const double g = ct_arcsec / 3600.0 + nutation_longitude_deg * std::cos(obliquity_deg * kDegreesToRadians) +
                     greenwich_mean_sidereal_time(jd_ut);
    return normalize_degrees(g);
}

double mean_obliquity_p03_arcsec(double jd_tt) {
    const double t = (jd_tt - kJ2000Jd) / kDaysPerJulianCentury;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double t4 = t3 * t;
    const double t5 = t4 * t;
    // At J2000 every t-term vanishes, leaving 84381.406 arcsec, about 23.4393 degrees.
    return 84381.406 - 46.836769 * t - 0.0001831 * t2 + 0.0020034 * t3 - 5.76e-7 * t4 - 4.34e-8 * t5;
}

double mean_obliquity_p03(double jd_tt) { return mean_obliquity_p03_arcsec(jd_tt) / 3600.0; }

}  // namespace orvix::native

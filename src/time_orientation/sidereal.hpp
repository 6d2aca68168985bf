// Earth rotation angle, sidereal time and IAU 2006 mean obliquity (degrees).
#pragma once

namespace orvix::native {

// ERA in [0, 360) degrees, from JD UT.
double earth_rotation_angle(double jd_ut);
// IAU 2006 GMST in [0, 360) degrees, from JD UT (time argument from the same date).
double greenwich_mean_sidereal_time(double jd_ut);
// GAST in [0, 360) degrees: GMST plus the equation of the equinoxes with its
// complementary terms; nutation in longitude and true obliquity in degrees.
double apparent_sidereal_time(double jd_ut, double nutation_longitude_deg, double obliquity_deg);
// IAU 2006 (P03) mean obliquity in degrees, not reduced, from JD TT.
double mean_obliquity_p03(double jd_tt);
// The same P03 polynomial in arcseconds, the form the precession and
// nutation matrices convert to radians.
double mean_obliquity_p03_arcsec(double jd_tt);

}  // namespace orvix::native

// The four angles of a chart from the right ascension of the meridian (ARMC),
// the obliquity of the ecliptic and the geographic latitude, and the local
// angles of an epoch and place. Degrees in every argument and result; every
// longitude is reduced to [0, 360) by `normalize_degrees`. A non-finite
// argument gives NaN; nothing throws but the nutation of `reduce_local_angles`.
#pragma once

namespace orvix::native {

// Circular distance of two longitudes in degrees, in [0, 180]: |a - b|
// reduced, replaced by 360 minus it when above 180.
double circular_distance_deg(double a_deg, double b_deg);

// The second of two candidates when it is strictly nearer the target on the
// circle, otherwise the first (a tie keeps the first).
double nearer_candidate_deg(double first_deg, double second_deg, double target_deg);

// Midheaven: the ecliptic longitude on the meridian, atan2(sin A, cos e cos A).
double mc_from_armc(double armc_deg, double obliquity_deg);

// Ascendant: of the two ecliptic points on the horizon (Meeus 14.2, and the
// point opposite), the one nearer ARMC + 90. Beyond the polar circles this
// can be the setting point.
double asc_from_armc(double armc_deg, double obliquity_deg, double lat_deg);

// Vertex: of the two ecliptic points on the prime vertical, the one nearer
// ARMC - 90; 0.0 on the equator (|sin lat| < 1e-9) for a finite ARMC and
// obliquity. In the tropics this can be the antivertex.
double vertex_from_armc(double armc_deg, double obliquity_deg, double lat_deg);

// East point: the ecliptic longitude of the horizon's east point (on the
// equator at right ascension ARMC + 90), which is MC + 90.
double east_point_from_armc(double armc_deg, double obliquity_deg);

// The local angles of an epoch and place, all in degrees.
struct LocalAngles {
    double armc = 0.0;                // local apparent sidereal time
    double obliquity = 0.0;           // true obliquity: IAU 2006 mean plus nutation
    double nutation_longitude = 0.0;  // IAU 2000A nutation in longitude
    double mc = 0.0;
    double asc = 0.0;
    double vertex = 0.0;
    double east_point = 0.0;
};

// ARMC = apparent sidereal time at `jd_ut` plus the east longitude `lon_deg`,
// with the nutation and true obliquity at `jd_tt` from the registered IERS
// tables, and the four angles at latitude `lat_deg`. Without registered
// tables: std::runtime_error.
LocalAngles reduce_local_angles(double jd_ut, double jd_tt, double lat_deg, double lon_deg);

}  // namespace orvix::native

// Angle reduction and conversions between Cartesian vectors and spherical,
// geodetic (WGS-84) and ecliptic/equatorial angles. Degrees at every
// interface; radians only inside.
#pragma once

#include <tuple>
#include <utility>

#include "numerics/vec3.hpp"

namespace orvix::native {

// Degrees become radians by this product and radians degrees by the other;
// there is no division by a stored pi anywhere.
inline constexpr double kDegreesToRadians = 0.017453292519943295;
inline constexpr double kRadiansToDegrees = 57.29577951308232;
// Arcseconds become radians by this product (pi / 648000 as a double).
inline constexpr double kArcsecondsToRadians = 4.84813681109536e-6;
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;
// The astronomical unit in km (IAU 2012).
inline constexpr double kAuKm = 149597870.7;

// WGS-84 of the geodetic conversion and the topocentric site: equatorial
// radius and first eccentricity squared, with 1 - e2 kept as its own rounded
// constant. Geometry that carries other ellipsoid doubles (not bit-identical
// to these) keeps them beside its own use.
inline constexpr double kWgs84EquatorialRadiusKm = 6378.137;
inline constexpr double kWgs84EccentricitySquared = 0.0066943799901413165;
inline constexpr double kWgs84OneMinusEccentricitySquared = 0.9933056200098587;

// Angle in degrees reduced to [0, 360): x - floor(x / 360) * 360, and a result
// that rounds to 360 (a tiny negative x) becomes 0. NaN and infinities give NaN.
double normalize_degrees(double x_deg);

// Angle in radians reduced to [0, 2 pi): x - 2 pi floor(x / 2 pi), unguarded
// (a tiny negative x gives 2 pi).
double reduce_radians(double x_rad);

// A sine or cosine clamped to [-1, 1] before asin/acos: first a value not
// strictly below 1 becomes 1, then one not strictly above -1 becomes -1, so a
// NaN becomes 1.
double clamp_unit(double value);

// Unit-sphere direction (or a point at `dist`, in the caller's unit) from
// right ascension and declination, or longitude and latitude, in degrees.
Vec3 radec_to_vec3(double ra_deg, double dec_deg, double dist);
// (ra_deg in [0, 360), dec_deg, distance) of a vector; the zero vector gives
// (0, 0, 0). Also the longitude/latitude form.
std::tuple<double, double, double> vec3_to_radec(const Vec3& v);
// As vec3_to_radec with the longitude atan2(y, x) in degrees, unreduced
// (from -180 to 180).
std::tuple<double, double, double> vec3_to_lonlat_signed(const Vec3& v);
// Geocentric Cartesian km of a point at geodetic longitude and latitude
// (degrees) and elevation above the WGS-84 ellipsoid (metres).
Vec3 geodetic_to_cartesian_wgs84(double lon_deg, double lat_deg, double elevation_m);
// (ra_deg in [0, 360), dec_deg) of ecliptic longitude and latitude for the
// obliquity given, all in degrees.
std::pair<double, double> ecliptic_to_equatorial(double lon_deg, double lat_deg, double obliquity_deg);
// (lon_deg in [0, 360), lat_deg) of right ascension and declination for the
// obliquity given, all in degrees.
std::pair<double, double> equatorial_to_ecliptic(double ra_deg, double dec_deg, double obliquity_deg);

}  // namespace orvix::native

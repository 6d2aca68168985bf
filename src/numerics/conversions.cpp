/*
 * Angle reduction, clamping, and conversions between Cartesian vectors and angular coordinates:
 * right ascension and declination, longitude and latitude, geodetic on the WGS84 ellipsoid, and
 * ecliptic and equatorial. Angles are taken and returned in degrees, except in reduce_radians.
 */
#include "numerics/conversions.hpp"

#include <cmath>

namespace orvix::native {

double normalize_degrees(double x_deg) {
    // Floor-based reduction into [0, 360). Rounding can give exactly 360 (x = -1e-20 yields -1e-20
    // + 360 = 360.0), and that result is folded to 0. NaN and infinity come out as NaN.
    const double y = x_deg - std::floor(x_deg / 360.0) * 360.0;
    if (y >= 360.0 || y < 0.0) {
        return 0.0;
    }
    return y;
}

double reduce_radians(double x_rad) { return x_rad - kTwoPi * std::floor(x_rad / kTwoPi); }

double clamp_unit(double value) {
    // The negated tests send NaN to 1.0: the first test replaces it, and the second then leaves
    // 1.0 alone.
    if (!(value < 1.0)) {
        value = 1.0;
    }
    if (!(value > -1.0)) {
        value = -1.0;
    }
    return value;
}

Vec3 radec_to_vec3(double ra_deg, double dec_deg, double dist) {
    const double ra = ra_deg * kDegreesToRadians;
    const double dec = dec_deg * kDegreesToRadians;
    const double projected = std::cos(dec) * dist;
    return Vec3(std::cos(ra) * projected, projected * std::sin(ra), std::sin(dec) * dist);
}

std::tuple<double, double, double> vec3_to_radec(const Vec3& v) {
    const double r = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector has no direction; all three results are 0.
    if (r == 0.0) {
        return {0.0, 0.0, 0.0};
    }
    // Longitude is normalised into [0, 360), unlike vec3_to_lonlat_signed, which keeps the (-180,
    // 180] range of atan2.
    const double lon_deg = normalize_degrees(std::atan2(v.y, v.x) * kRadiansToDegrees);
    const double lat_deg = std::asin(clamp_unit(v.z / r)) * kRadiansToDegrees;
    return {lon_deg, lat_deg, r};
}

std::tuple<double, double, double> vec3_to_lonlat_signed(const Vec3& v) {
    const double r = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (r == 0.0) {
        return {0.0, 0.0, 0.0};
    }
    const double lon_deg = std::atan2(v.y, v.x) * kRadiansToDegrees;
    const double lat_deg = std::asin(clamp_unit(v.z / r)) * kRadiansToDegrees;
    return {lon_deg, lat_deg, r};
}

Vec3 geodetic_to_cartesian_wgs84(double lon_deg, double lat_deg, double elevation_m) {
    const double phi = lat_deg * kDegreesToRadians;
    const double lambda = lon_deg * kDegreesToRadians;
    const double h_km = elevation_m / 1000.0;
    const double sin_phi = std::sin(phi);
    // N is the prime-vertical radius of curvature, a / sqrt(1 - e^2 sin^2 phi); the elevation has
    // already been converted from metres to km before it is added.
    const double n_km = kWgs84EquatorialRadiusKm / std::sqrt(1.0 - kWgs84EccentricitySquared * (sin_phi * sin_phi));
    const double projected = std::cos(phi) * (n_km + h_km);
    return Vec3(std::cos(lambda) * projected, projected * std::sin(lambda),
                (n_km * kWgs84OneMinusEccentricitySquared + h_km) * sin_phi);
}

std::pair<double, double> ecliptic_to_equatorial(double lon_deg, double lat_deg, double obliquity_deg) {
    const double lambda = lon_deg * kDegreesToRadians;
    const double beta = lat_deg * kDegreesToRadians;
    const double eps = obliquity_deg * kDegreesToRadians;
    const double sin_dec =
        std::cos(beta) * std::sin(eps) * std::sin(lambda) + std::sin(beta) * std::cos(eps);
    // Clamped because rounding can push sin_dec slightly past 1 in magnitude, where asin would
    // return NaN.
    const double dec = std::asin(clamp_unit(sin_dec));
    const double ra = std::atan2(std::sin(lambda) * std::cos(eps) - std::tan(beta) * std::sin(eps), std::cos(lambda));
    return {normalize_degrees(ra * kRadiansToDegrees), dec * kRadiansToDegrees};
}

std::pair<double, double> equatorial_to_ecliptic(double ra_deg, double dec_deg, double obliquity_deg) {
    const double alpha = ra_deg * kDegreesToRadians;
    const double delta = dec_deg * kDegreesToRadians;
    const double eps = obliquity_deg * kDegreesToRadians;
    const double sin_lat =
        std::sin(delta) * std::cos(eps) - std::cos(delta) * std::sin(eps) * std::sin(alpha);
    // Same clamp as in ecliptic_to_equatorial, so the latitude stays within [-90, 90].
    const double lat = std::asin(clamp_unit(sin_lat));
    const double lon =
        std::atan2(std::sin(alpha) * std::cos(eps) + std::tan(delta) * std::sin(eps), std::cos(alpha));
    return {normalize_degrees(lon * kRadiansToDegrees), lat * kRadiansToDegrees};
}

}  // namespace orvix::native

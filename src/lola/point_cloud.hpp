// LOLA laser-altimetry point clouds: Cartesian points in km relative to the
// Moon's centre, their filters against a sky-plane basis and their spherical
// coordinates.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "lola/sky_plane.hpp"
#include "numerics/conversions.hpp"
#include "numerics/vec3.hpp"

namespace orvix::native::lola {

// Longitude, latitude (degrees) and distance (km) of each point, in cloud order.
struct SphericalCoords {
    std::vector<double> lon_deg;
    std::vector<double> lat_deg;
    std::vector<double> radius_km;
};

// Spherical coordinates of one point: r = sqrt(x*x + y*y + z*z); below 1e-15
// the longitude and latitude are 0; otherwise lon = atan2(y, x) in (-180, 180]
// and lat = asin(z / r) with z / r clamped to [-1, 1]. The clamp only absorbs
// rounding beyond the unit range and lets a NaN through (fmin/fmax would turn
// it into +-90 degrees).
inline void cartesian_to_spherical_point(double x, double y, double z, double& lon_deg, double& lat_deg,
                                         double& radius_km) {
    const double r = std::sqrt(x * x + y * y + z * z);
    radius_km = r;
    if (r < 1e-15) {
        lon_deg = 0.0;
        lat_deg = 0.0;
        return;
    }
    double q = z / r;
    if (q > 1.0) {
        q = 1.0;
    } else if (q < -1.0) {
        q = -1.0;
    }
    lon_deg = std::atan2(y, x) * kRadiansToDegrees;
    lat_deg = std::asin(q) * kRadiansToDegrees;
}

// Position angle of sky-plane offsets, from north through east:
// atan2(east, north) in degrees, plus 360 when negative. The result lies in
// [0, 360]; a negative angle so small that adding 360 rounds gives 360.
inline double position_angle_deg(double east_km, double north_km) {
    double pa = std::atan2(east_km, north_km) * kRadiansToDegrees;
    if (pa < 0.0) {
        pa += 360.0;
    }
    return pa;
}

// An immutable point cloud. The sky-plane basis of the filters is
// O (towards the observer), E (sky east), N (sky north); for a point p,
// east = p . E, north = p . N and depth = p . O, in km. The filters keep the
// input order and do not check the basis.
class LolaPointCloud {
public:
    LolaPointCloud() = default;
    // Copies the three coordinate arrays; throws std::invalid_argument when
    // their lengths differ.
    LolaPointCloud(const std::vector<double>& x_km, const std::vector<double>& y_km,
                   const std::vector<double>& z_km);

    std::size_t size() const { return count_; }
    const std::vector<double>& x() const { return x_; }
    const std::vector<double>& y() const { return y_; }
    const std::vector<double>& z() const { return z_; }
    // Address of the first element of one coordinate array, 0 for an empty
    // cloud (whatever its capacity).
    std::uint64_t x_data() const { return address_of(x_); }
    std::uint64_t y_data() const { return address_of(y_); }
    std::uint64_t z_data() const { return address_of(z_); }

    // Points with depth > 0 (strictly).
    LolaPointCloud filter_by_visibility(const Vec3& observer_dir) const;
    // Points whose position angle lies within half_width_deg of centre_deg on
    // the circle (edges kept); points with |east| and |north| both below
    // 1e-15 have no position angle and are dropped.
    LolaPointCloud filter_by_position_angle(const Vec3& sky_east, const Vec3& sky_north, double centre_deg,
                                            double half_width_deg) const;
    // Points with sqrt(north^2 + east^2) >= min_radius_km.
    LolaPointCloud filter_by_radius(const Vec3& sky_east, const Vec3& sky_north, double min_radius_km) const;
    // One pass of: depth > 0, rho >= min_radius_km, rho >= 1e-15 and the
    // position-angle window. Every test is a keep test, so a NaN anywhere
    // drops the point.
    LolaPointCloud filter_combined(const Vec3& observer_dir, const Vec3& sky_east, const Vec3& sky_north,
                                   double centre_deg, double half_width_deg, double min_radius_km) const;
    SphericalCoords to_spherical() const;

    // Sky-plane offsets, position angle and perspective-equivalent radius of
    // every point (sky_plane.cpp).
    SkyPlaneProjection project_to_sky_plane(const Vec3& observer_dir, const Vec3& sky_east,
                                            const Vec3& sky_north, double observer_distance_km) const;
    // Largest perspective-equivalent radius per position-angle bin of the
    // unwrapped interval [pa_lower, pa_upper) (sky_plane.cpp).
    SkyPlanePaBinMaxima project_max_radius_per_pa_bin(const Vec3& observer_dir, const Vec3& sky_east,
                                                      const Vec3& sky_north, double pa_lower_unwrapped_deg,
                                                      double pa_upper_unwrapped_deg, double bin_width_deg,
                                                      double observer_distance_km,
                                                      std::optional<double> raw_radius_min_km,
                                                      std::optional<double> raw_radius_max_km) const;

private:
    static std::uint64_t address_of(const std::vector<double>& values);
    template <typename Keep>
    LolaPointCloud keep_if(Keep&& keep) const;

    std::vector<double> x_;
    std::vector<double> y_;
    std::vector<double> z_;
    std::size_t count_ = 0;
};

}  // namespace orvix::native::lola

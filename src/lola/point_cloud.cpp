#include "lola/point_cloud.hpp"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace orvix::native::lola {

namespace {

// Points closer than this to the sky-plane centre (or to the Moon's centre)
// have no defined direction.
constexpr double kDirectionFloorKm = 1e-15;

// The window centre in [0, 360) by the exact remainder. x - 360 floor(x / 360)
// leaves [0, 360) above about 1e17 (the product no longer matches x to the
// degree), after which the distance test keeps every point; the remainder is
// exact at any size and agrees with that formula on the circle below 1e16.
double reduce_window_centre(double centre_deg) {
    double reduced = std::fmod(centre_deg, 360.0);
    if (reduced < 0.0) {
        reduced += 360.0;
    }
    return reduced;
}

// True when the position angle of (east, north) lies within half_width_deg of
// the reduced centre on the circle, both edges included.
bool inside_pa_window(double east_km, double north_km, double centre_reduced_deg, double half_width_deg) {
    double distance = std::fabs(position_angle_deg(east_km, north_km) - centre_reduced_deg);
    if (distance > 180.0) {
        distance = 360.0 - distance;
    }
    return distance <= half_width_deg;
}

// Plain square root on purpose: the filters' radius is not the scaled
// hypotenuse of the sky-plane projection.
double sky_plane_rho(double east_km, double north_km) { return std::sqrt(north_km * north_km + east_km * east_km); }

}  // namespace

LolaPointCloud::LolaPointCloud(const std::vector<double>& x_km, const std::vector<double>& y_km,
                               const std::vector<double>& z_km)
    : x_(x_km), y_(y_km), z_(z_km), count_(x_km.size()) {
    if (y_.size() != count_ || z_.size() != count_) {
        throw std::invalid_argument("LolaPointCloud: coordinate vectors must have the same size");
    }
}

std::uint64_t LolaPointCloud::address_of(const std::vector<double>& values) {
    if (values.empty()) {
        return 0;
    }
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(values.data()));
}

template <typename Keep>
LolaPointCloud LolaPointCloud::keep_if(Keep&& keep) const {
    std::vector<double> kept_x;
    std::vector<double> kept_y;
    std::vector<double> kept_z;
    kept_x.reserve(count_);
    kept_y.reserve(count_);
    kept_z.reserve(count_);
    for (std::size_t i = 0; i < count_; ++i) {
        if (keep(Vec3(x_[i], y_[i], z_[i]))) {
            kept_x.push_back(x_[i]);
            kept_y.push_back(y_[i]);
            kept_z.push_back(z_[i]);
        }
    }
    return LolaPointCloud(kept_x, kept_y, kept_z);
}

LolaPointCloud LolaPointCloud::filter_by_visibility(const Vec3& observer_dir) const {
    return keep_if([&](const Vec3& p) { return dot(p, observer_dir) > 0.0; });
}

LolaPointCloud LolaPointCloud::filter_by_position_angle(const Vec3& sky_east, const Vec3& sky_north,
                                                        double centre_deg, double half_width_deg) const {
    const double centre = reduce_window_centre(centre_deg);
    return keep_if([&](const Vec3& p) {
        const double east = dot(p, sky_east);
        const double north = dot(p, sky_north);
        if (std::fabs(east) < kDirectionFloorKm && std::fabs(north) < kDirectionFloorKm) {
            return false;
        }
        return inside_pa_window(east, north, centre, half_width_deg);
    });
}

LolaPointCloud LolaPointCloud::filter_by_radius(const Vec3& sky_east, const Vec3& sky_north,
                                                double min_radius_km) const {
    return keep_if([&](const Vec3& p) { return sky_plane_rho(dot(p, sky_east), dot(p, sky_north)) >= min_radius_km; });
}

// Written as keep tests rather than drop tests, so that a NaN depth (a NaN in
// the observer direction) or a NaN minimum drops the point instead of passing.
LolaPointCloud LolaPointCloud::filter_combined(const Vec3& observer_dir, const Vec3& sky_east,
                                               const Vec3& sky_north, double centre_deg, double half_width_deg,
                                               double min_radius_km) const {
    const double centre = reduce_window_centre(centre_deg);
    return keep_if([&](const Vec3& p) {
        if (!(dot(p, observer_dir) > 0.0)) {
            return false;
        }
        const double east = dot(p, sky_east);
        const double north = dot(p, sky_north);
        const double rho = sky_plane_rho(east, north);
        if (!(rho >= min_radius_km && rho >= kDirectionFloorKm)) {
            return false;
        }
        return inside_pa_window(east, north, centre, half_width_deg);
    });
}

SphericalCoords LolaPointCloud::to_spherical() const {
    SphericalCoords out;
    out.lon_deg.resize(count_);
    out.lat_deg.resize(count_);
    out.radius_km.resize(count_);
    for (std::size_t i = 0; i < count_; ++i) {
        cartesian_to_spherical_point(x_[i], y_[i], z_[i], out.lon_deg[i], out.lat_deg[i], out.radius_km[i]);
    }
    return out;
}

}  // namespace orvix::native::lola

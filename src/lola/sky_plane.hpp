// What an observer sees of a point cloud: sky-plane offsets, position angles,
// perspective-equivalent radii, and the largest radius per position-angle bin.
//
// Every failure is std::invalid_argument (two are std::domain_error) whose
// message is the calling operation's name followed by a fixed suffix, for
// example "project_to_sky_plane: point reaches or passes the observer".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "numerics/vec3.hpp"

namespace orvix::native::lola {

// Per point, in cloud order: east = p . E, north = p . N (km), the
// perspective-equivalent radius (km) and the position angle in [0, 360].
struct SkyPlaneProjection {
    std::vector<double> east_km;
    std::vector<double> north_km;
    std::vector<double> radius_km;
    std::vector<double> pa_deg;
};

// One entry per bin that received a point, in ascending bin order; bin_count
// is the number of bins of the interval, filled or not.
struct SkyPlanePaBinMaxima {
    std::vector<std::uint64_t> bin_indices;
    std::vector<double> bin_centers_unwrapped_deg;
    std::vector<double> radii_km;
    std::vector<std::uint64_t> point_indices;
    std::uint64_t bin_count = 0;
    std::uint64_t admitted_source_point_count = 0;
};

// At most this many position-angle bins.
inline constexpr std::uint64_t kMaxPaBins = 262144;

// Throws unless the nine components are finite, the three lengths nonzero,
// and the lengths within 1e-12 of 1 and the pairwise dot products within 1e-12
// of 0. Handedness is not checked.
void validate_sky_basis(const Vec3& observer_dir, const Vec3& sky_east, const Vec3& sky_north,
                        const std::string& op);
// Throws unless D > 0 (+infinity, the observer at infinity, included).
void validate_observer_distance(double observer_distance_km, const std::string& op);
// fmod(x, 360) moved into [0, 360).
double normalize_position_angle(double x_deg);
// D sin(theta) for an observer at distance D on the observer direction, theta
// the angle at the observer between the Moon's centre and the point (rho from
// the sky-plane centre, depth towards the observer, km); rho itself for
// D = +infinity. Where D rho or the hypotenuse would overflow the terms are
// rescaled by their largest magnitude first.
double perspective_equivalent_radius(double rho_km, double depth_km, double observer_distance_km,
                                     const std::string& op);

}  // namespace orvix::native::lola

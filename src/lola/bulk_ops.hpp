// Vector and angle operations over whole coordinate columns: point i of a
// call is (x[i], y[i], z[i]). The `*_into` forms write into outputs already
// sized to the input length (the callers allocate them, zero-filled, before
// the loop) and throw std::invalid_argument "LOLA: Coordinate vectors must
// have the same size" when the columns differ in length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "numerics/vec3.hpp"

namespace orvix::native::lola {

// Three parallel output columns of one length.
struct Columns3 {
    std::vector<double> first;
    std::vector<double> second;
    std::vector<double> third;

    explicit Columns3(std::size_t count) : first(count, 0.0), second(count, 0.0), third(count, 0.0) {}
};

// Largest radius per distinct bin, bins in order of first appearance.
struct MaxPerBin {
    std::vector<std::int32_t> bins;
    std::vector<double> radii_km;
    std::vector<std::uint64_t> point_indices;
};

// Returned by bin_by_position_angle where no bin is defined.
inline constexpr std::int32_t kNoPaBin = INT32_MIN;

// Throws the coordinate size message unless the three columns have one length.
void require_same_size(const std::vector<double>& a, const std::vector<double>& b, const std::vector<double>& c);
// Throws "LOLA: bin_indices and radius_km must have the same size".
void require_same_size(const std::vector<std::int32_t>& bin_indices, const std::vector<double>& radius_km);

// v / |v|, or (0, 0, 0) where |v| < 1e-15.
void normalize_vectors_into(const std::vector<double>& x, const std::vector<double>& y,
                            const std::vector<double>& z, Columns3& out);
// v . reference.
void dot_product_into(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z,
                      const Vec3& reference, std::vector<double>& out);
// v x reference (in this order).
void cross_product_into(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z,
                        const Vec3& reference, Columns3& out);
// v - (v . n) n with n as given (only a unit n gives the orthogonal projection).
void project_onto_plane_into(const std::vector<double>& x, const std::vector<double>& y,
                             const std::vector<double>& z, const Vec3& plane_normal, Columns3& out);
// (lon_deg, lat_deg, radius_km) by the rule of LolaPointCloud::to_spherical.
void cartesian_to_spherical_into(const std::vector<double>& x, const std::vector<double>& y,
                                 const std::vector<double>& z, Columns3& out);
// (x, y, z) of longitude and latitude in degrees at a radius.
void spherical_to_cartesian_into(const std::vector<double>& lon_deg, const std::vector<double>& lat_deg,
                                 const std::vector<double>& radius_km, Columns3& out);
// Each longitude moved to [-180, 180) as fmod(lon + 180, 360) (+360 when
// negative) - 180; a value just below -180 gives +180 by rounding; NaN and
// infinities give NaN.
void normalize_longitudes_in_place(std::vector<double>& lon_deg);
// Bin of each position angle relative to a target: the difference reduced
// exactly into (-180, 180], divided by the width, rounded half away from zero.
// kNoPaBin where the difference or the width is not finite, the width is 0,
// or the rounded quotient lies outside the 32-bit range.
std::vector<std::int32_t> bin_by_position_angle(const std::vector<double>& pa_deg, double target_pa_deg,
                                                double bin_width_deg);
// First point of each bin, replaced only by a strictly larger radius (so a
// NaN radius never replaces and is never replaced).
MaxPerBin select_max_radius_per_bin(const std::vector<std::int32_t>& bin_indices,
                                    const std::vector<double>& radius_km);
// Indices stably sorted by bin, then radius, both ascending; NaN radii come
// after the numbers of their bin, in input order (as numpy.lexsort).
std::vector<std::uint64_t> lexsort_by_bin_and_radius(const std::vector<std::int32_t>& bin_indices,
                                                     const std::vector<double>& radius_km);

}  // namespace orvix::native::lola

/*
 * Vector and angle operations over parallel coordinate columns, where point i is (x[i], y[i],
 * z[i]). Each `*_into` form first checks the three inputs against each other, then the output
 * columns against the first input, and only then fills the output point by point, so a size
 * mismatch throws before anything is written. Position angles become bin numbers by reducing their
 * difference from a target exactly and dividing by the width. Those bins, paired with radii, feed
 * select_max_radius_per_bin (largest radius per bin, in order of first appearance) and
 * lexsort_by_bin_and_radius (a stable index order).
 */
#include "lola/bulk_ops.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include "lola/point_cloud.hpp"
#include "numerics/conversions.hpp"

namespace orvix::native::lola {

namespace {

// Reuses the three-column check on the outputs: first with second, then third alone by passing it
// twice.
void require_output_size(const std::vector<double>& input, const Columns3& out) {
    require_same_size(input, out.first, out.second);
    require_same_size(input, out.third, out.third);
}

// The difference reduced into (-180, 180]. The remainder is exact and takes
// the same time for 1e300 as for 400; the one correction step after it is
// exact as well (both operands lie within a factor two of each other).
double reduce_half_turn(double difference_deg) {
    // fmod keeps the dividend's sign, so d lies in (-360, 360) and one shift is enough. For
    // example, -190 stays -190 and becomes 170, while 540 gives 180, which is kept because the
    // upper edge is included.
    double d = std::fmod(difference_deg, 360.0);
    if (d > 180.0) {
        d -= 360.0;
    } else if (d <= -180.0) {
        d += 360.0;
    }
    return d;
}

std::int32_t pa_bin(double pa_deg, double target_pa_deg, double bin_width_deg) {
    const double d = reduce_half_turn(pa_deg - target_pa_deg);
    // A NaN or infinite angle makes fmod return NaN, so this test after the reduction also covers
    // non-finite inputs.
    if (!std::isfinite(d) || !std::isfinite(bin_width_deg) || bin_width_deg == 0.0) {
        return kNoPaBin;
    }
    // std::round rounds halves away from zero whatever the rounding mode; the
    // range test runs on the double, since converting a value outside the
    // 32-bit range is undefined.
    const double bin = std::round(d / bin_width_deg);
    // Written negated so a NaN quotient also fails. A finite d over a tiny width can overflow to
    // infinity, for example 100 / 1e-310, and that is rejected here too.
    if (!(bin >= static_cast<double>(INT32_MIN) && bin <= static_cast<double>(INT32_MAX))) {
        return kNoPaBin;
    }
    return static_cast<std::int32_t>(bin);
}

}  // namespace

void require_same_size(const std::vector<double>& a, const std::vector<double>& b, const std::vector<double>& c) {
    if (b.size() != a.size() || c.size() != a.size()) {
        throw std::invalid_argument("LOLA: Coordinate vectors must have the same size");
    }
}

void require_same_size(const std::vector<std::int32_t>& bin_indices, const std::vector<double>& radius_km) {
    if (bin_indices.size() != radius_km.size()) {
        throw std::invalid_argument("LOLA: bin_indices and radius_km must have the same size");
    }
}

void normalize_vectors_into(const std::vector<double>& x, const std::vector<double>& y,
                            const std::vector<double>& z, Columns3& out) {
    require_same_size(x, y, z);
    require_output_size(x, out);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double n = Vec3(x[i], y[i], z[i]).norm();
        // Points this short get zeros rather than a direction that would come from dividing by
        // almost nothing.
        if (n < 1e-15) {
            out.first[i] = 0.0;
            out.second[i] = 0.0;
            out.third[i] = 0.0;
        } else {
            out.first[i] = x[i] / n;
            out.second[i] = y[i] / n;
            out.third[i] = z[i] / n;
        }
    }
}

void dot_product_into(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z,
                      const Vec3& reference, std::vector<double>& out) {
    require_same_size(x, y, z);
    // The single output column is checked by passing it as two of the three columns.
    require_same_size(x, out, out);
    for (std::size_t i = 0; i < x.size(); ++i) {
        out[i] = dot(Vec3(x[i], y[i], z[i]), reference);
    }
}

void cross_product_into(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z,
                        const Vec3& reference, Columns3& out) {
    require_same_size(x, y, z);
    require_output_size(x, out);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const Vec3 c = cross(Vec3(x[i], y[i], z[i]), reference);
        out.first[i] = c.x;
        out.second[i] = c.y;
        out.third[i] = c.z;
    }
}

void project_onto_plane_into(const std::vector<double>& x, const std::vector<double>& y,
                             const std::vector<double>& z, const Vec3& plane_normal, Columns3& out) {
    require_same_size(x, y, z);
    require_output_size(x, out);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const Vec3 v(x[i], y[i], z[i]);
        const Vec3 p = v - plane_normal * dot(v, plane_normal);
        out.first[i] = p.x;
        out.second[i] = p.y;
        out.third[i] = p.z;
    }
}

void cartesian_to_spherical_into(const std::vector<double>& x, const std::vector<double>& y,
                                 const std::vector<double>& z, Columns3& out) {
    require_same_size(x, y, z);
    require_output_size(x, out);
    for (std::size_t i = 0; i < x.size(); ++i) {
        cartesian_to_spherical_point(x[i], y[i], z[i], out.first[i], out.second[i], out.third[i]);
    }
}

void spherical_to_cartesian_into(const std::vector<double>& lon_deg, const std::vector<double>& lat_deg,
                                 const std::vector<double>& radius_km, Columns3& out) {
    require_same_size(lon_deg, lat_deg, radius_km);
    require_output_size(lon_deg, out);
    for (std::size_t i = 0; i < lon_deg.size(); ++i) {
        const double lat = lat_deg[i] * kDegreesToRadians;
        const double lon = lon_deg[i] * kDegreesToRadians;
        // c is the radius projected onto the equatorial plane. For example, lon 90, lat 0, r 1
        // gives about (0, 1, 0).
        const double c = std::cos(lat) * radius_km[i];
        out.first[i] = std::cos(lon) * c;
        out.second[i] = std::sin(lon) * c;
        out.third[i] = std::sin(lat) * radius_km[i];
    }
}

void normalize_longitudes_in_place(std::vector<double>& lon_deg) {
    for (double& lon : lon_deg) {
        // The shift by 180 maps fmod's range onto the target interval. For example, lon -190 gives
        // fmod(-10) = -10, then 350, then 170. lon 180 gives 0, so it becomes -180.
        double a = std::fmod(lon + 180.0, 360.0);
        if (a < 0.0) {
            a += 360.0;
        }
        lon = a - 180.0;
    }
}

std::vector<std::int32_t> bin_by_position_angle(const std::vector<double>& pa_deg, double target_pa_deg,
                                                double bin_width_deg) {
    // The output has one bin per input angle, so an empty input gives an empty result.
    std::vector<std::int32_t> bins(pa_deg.size(), 0);
    for (std::size_t i = 0; i < pa_deg.size(); ++i) {
        bins[i] = pa_bin(pa_deg[i], target_pa_deg, bin_width_deg);
    }
    return bins;
}

MaxPerBin select_max_radius_per_bin(const std::vector<std::int32_t>& bin_indices,
                                    const std::vector<double>& radius_km) {
    require_same_size(bin_indices, radius_km);
    MaxPerBin out;
    // Bin number -> its slot in the output, so the bins keep the order in
    // which they first appear.
    std::unordered_map<std::int32_t, std::size_t> slot_of_bin;
    for (std::size_t i = 0; i < bin_indices.size(); ++i) {
        // try_emplace inserts only a bin not seen before, with the next free slot as its value,
        // and otherwise returns the existing slot. For example, bins [3, 1, 3] with radii [1, 5,
        // 2] give bins [3, 1], radii [2, 5] and point_indices [2, 1].
        const auto [slot, inserted] = slot_of_bin.try_emplace(bin_indices[i], out.bins.size());
        if (inserted) {
            out.bins.push_back(bin_indices[i]);
            out.radii_km.push_back(radius_km[i]);
            out.point_indices.push_back(i);
        } else if (radius_km[i] > out.radii_km[slot->second]) {
            out.radii_km[slot->second] = radius_km[i];
            out.point_indices[slot->second] = i;
        }
    }
    return out;
}

std::vector<std::uint64_t> lexsort_by_bin_and_radius(const std::vector<std::int32_t>& bin_indices,
                                                     const std::vector<double>& radius_km) {
    require_same_size(bin_indices, radius_km);
    struct Key {
        std::int32_t bin;
        double radius_km;
        std::uint64_t index;
    };
    std::vector<Key> keys(bin_indices.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The original index travels with the key, so the sorted keys yield the permutation, not
        // the values.
        keys[i] = Key{bin_indices[i], radius_km[i], i};
    }
    // NaN radii are ranked after every number and equal to each other: a
    // plain `<` on them is no strict weak ordering, and sorting with one is
    // undefined behaviour.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.bin != b.bin) {
            return a.bin < b.bin;
        }
        // A number sorts before a NaN b, and a NaN never sorts before b. stable_sort then keeps
        // input order among equal keys, including all NaNs of one bin.
        if (std::isnan(b.radius_km)) {
            return !std::isnan(a.radius_km);
        }
        return a.radius_km < b.radius_km;
    });
    std::vector<std::uint64_t> order(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        order[i] = keys[i].index;
    }
    return order;
}

}  // namespace orvix::native::lola

/*
 * Turns a point cloud into what an observer sees. Each point is split into east and north offsets
 * on the sky plane and a depth towards the observer. It is then reported with its position angle
 * and perspective-equivalent radius, or reduced to the largest such radius per position-angle bin.
 * Both LolaPointCloud methods call validate_sky_basis and validate_observer_distance first, so a
 * bad basis or distance throws before any point is read. Checks on single points can still throw
 * partway through the loop, and then no partial result is returned.
 */
#include "lola/sky_plane.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "lola/point_cloud.hpp"
#include "numerics/conversions.hpp"

namespace orvix::native::lola {

namespace {

// Allowed deviation of each basis length from 1 and of each pairwise dot product from 0.
constexpr double kBasisTolerance = 1e-12;
// A bin count within this of an integer counts as that integer.
constexpr double kBinCountTolerance = 1e-10;

// Every validation failure goes through here, so every message is op followed by a fixed suffix.
[[noreturn]] void fail(const std::string& op, const char* suffix) {
    throw std::invalid_argument(op + suffix);
}


// A bin's largest radius so far and its point; kEmptyBin (no point index)
// marks a bin that has received no point yet.
struct BinEntry {
    double radius_km;
    std::uint64_t point_index;
};
// The largest uint64 value serves as the empty marker; a bin counts as filled once its point_index
// holds anything else.
constexpr std::uint64_t kEmptyBin = UINT64_MAX;

}  // namespace

void validate_sky_basis(const Vec3& observer_dir, const Vec3& sky_east, const Vec3& sky_north,
                        const std::string& op) {
    // Finiteness is tested first so the norms and dot products below only ever receive finite
    // components.
    if (!is_finite(observer_dir) || !is_finite(sky_east) || !is_finite(sky_north)) {
        fail(op, ": sky-basis vectors must be finite");
    }
    const double o = observer_dir.norm();
    const double e = sky_east.norm();
    const double n = sky_north.norm();
    // A zero vector gets its own message, separate from a merely non-unit one.
    if (o == 0.0 || e == 0.0 || n == 0.0) {
        fail(op, ": sky-basis vectors must be nonzero");
    }
    if (std::fabs(o - 1.0) > kBasisTolerance || std::fabs(e - 1.0) > kBasisTolerance ||
        std::fabs(n - 1.0) > kBasisTolerance || std::fabs(dot(observer_dir, sky_east)) > kBasisTolerance ||
        std::fabs(dot(observer_dir, sky_north)) > kBasisTolerance ||
        std::fabs(dot(sky_east, sky_north)) > kBasisTolerance) {
        fail(op, ": sky-basis vectors must be orthonormal");
    }
}

void validate_observer_distance(double observer_distance_km, const std::string& op) {
    // Written as a negated test so NaN fails too; +infinity passes and selects the
    // observer-at-infinity case of perspective_equivalent_radius.
    if (!(observer_distance_km > 0.0)) {
        fail(op, ": observer distance must be positive or infinity");
    }
}

double normalize_position_angle(double x_deg) {
    // fmod keeps the sign of x, so negatives are shifted up by 360. A tiny negative such as -1e-20
    // becomes exactly 360.0 after the shift, and the second test folds it to 0. NaN passes both
    // tests unchanged.
    double a = std::fmod(x_deg, 360.0);
    if (a < 0.0) {
        a += 360.0;
    }
    if (a >= 360.0) {
        a -= 360.0;
    }
    return a;
}

double perspective_equivalent_radius(double rho_km, double depth_km, double observer_distance_km,
                                     const std::string& op) {
    // rho must be a finite, nonnegative length and depth must be finite; NaN fails the isfinite
    // tests.
    if (!std::isfinite(rho_km) || rho_km < 0.0 || !std::isfinite(depth_km)) {
        fail(op, ": projected point coordinates must be finite");
    }
    const double d = observer_distance_km;
    if (std::isinf(d)) {
        return rho_km;
    }
    // Only a finite D reaches here; a depth equal to or beyond D would leave s zero or negative.
    if (depth_km >= d) {
        fail(op, ": point reaches or passes the observer");
    }
    // Worked case: rho = 3, depth = 6, D = 10 gives s = 4, h = 5 and radius = 10 * 3 / 5 = 6.
    const double s = d - depth_km;
    const double h = std::hypot(s, rho_km);
    const double d_rho = d * rho_km;
    double radius;
    if (std::isfinite(s) && std::isfinite(h) && std::isfinite(d_rho)) {
        radius = d_rho / h;
    } else {
        // Dividing every term by the largest magnitude keeps the hypotenuse finite. The ratio rho
        // / h is unchanged by the scaling, and D is multiplied back in at the end.
        const double m = std::max({d, std::fabs(depth_km), rho_km});
        // For a negative depth D - depth itself may have overflowed; the
        // scaled terms are subtracted instead.
        const double s_scaled = depth_km < 0.0 ? d / m - depth_km / m : s / m;
        const double rho_scaled = rho_km / m;
        radius = d * (rho_scaled / std::hypot(s_scaled, rho_scaled));
    }
    // Checked after either path, and reported as domain_error rather than invalid_argument.
    if (!std::isfinite(radius)) {
        throw std::domain_error(op + ": perspective-equivalent radius is non-finite");
    }
    return radius;
}

SkyPlaneProjection LolaPointCloud::project_to_sky_plane(const Vec3& observer_dir, const Vec3& sky_east,
                                                        const Vec3& sky_north, double observer_distance_km) const {
    const std::string op = "project_to_sky_plane";
    validate_sky_basis(observer_dir, sky_east, sky_north, op);
    validate_observer_distance(observer_distance_km, op);
    SkyPlaneProjection out;
    // All four arrays are sized to the cloud up front and written by index, so entry i of each
    // belongs to point i.
    out.east_km.resize(count_);
    out.north_km.resize(count_);
    out.radius_km.resize(count_);
    out.pa_deg.resize(count_);
    for (std::size_t i = 0; i < count_; ++i) {
        const Vec3 p(x_[i], y_[i], z_[i]);
        const double east = dot(p, sky_east);
        const double north = dot(p, sky_north);
        out.east_km[i] = east;
        out.north_km[i] = north;
        // rho is hypot(east, north). A single point that fails the distance check aborts the whole
        // projection.
        out.radius_km[i] =
            perspective_equivalent_radius(std::hypot(east, north), dot(p, observer_dir), observer_distance_km, op);
        out.pa_deg[i] = position_angle_deg(east, north);
    }
    return out;
}

SkyPlanePaBinMaxima LolaPointCloud::project_max_radius_per_pa_bin(
    const Vec3& observer_dir, const Vec3& sky_east, const Vec3& sky_north, double pa_lower_unwrapped_deg,
    double pa_upper_unwrapped_deg, double bin_width_deg, double observer_distance_km,
    std::optional<double> raw_radius_min_km, std::optional<double> raw_radius_max_km) const {
    const std::string op = "project_max_radius_per_pa_bin";
    const double lower = pa_lower_unwrapped_deg;
    const double upper = pa_upper_unwrapped_deg;
    const double width = bin_width_deg;
    validate_sky_basis(observer_dir, sky_east, sky_north, op);
    validate_observer_distance(observer_distance_km, op);
    if (!std::isfinite(lower) || !std::isfinite(upper) || !std::isfinite(width)) {
        fail(op, ": PA bounds and bin width must be finite");
    }
    // Bounds are unwrapped, so the interval may cross 0 or 360; for example, lower = -30 and upper
    // = 30 cover 60 degrees.
    const double interval = upper - lower;
    if (!std::isfinite(interval) || interval <= 0.0 || interval > 360.0) {
        fail(op, ": unwrapped PA interval must have width in (0, 360]");
    }
    if (width <= 0.0 || width > interval) {
        fail(op, ": bin width must be positive and no wider than the PA interval");
    }
    // The bin count is judged as a double and converted only once it is known
    // to be a small positive integer: a huge or infinite ratio never reaches
    // the integer conversion.
    const double ratio = interval / width;
    // Example: interval 60 and width 0.5 give ratio 120, accepted as 120 bins. Width 0.7 gives
    // 85.71..., which is off by more than the tolerance, so it fails.
    const double rounded = std::round(ratio);
    if (!std::isfinite(ratio) || rounded < 1.0 || std::fabs(ratio - rounded) > kBinCountTolerance ||
        rounded > static_cast<double>(kMaxPaBins)) {
        fail(op, ": PA interval must contain an integer number of bins no greater than 262144");
    }
    const auto bin_total = static_cast<std::uint64_t>(rounded);
    // The shell bounds come as a pair; one without the other is rejected.
    if (raw_radius_min_km.has_value() != raw_radius_max_km.has_value()) {
        fail(op, ": raw radial shell requires both minimum and maximum bounds");
    }
    const bool shell = raw_radius_min_km.has_value();
    const double shell_min = shell ? *raw_radius_min_km : 0.0;
    const double shell_max = shell ? *raw_radius_max_km : 0.0;
    if (shell && (!std::isfinite(shell_min) || !std::isfinite(shell_max) || shell_min < 0.0 || shell_min > shell_max)) {
        fail(op, ": raw radial shell must be finite, nonnegative, and ordered");
    }

    // lower, reduced into [0, 360), is the reference from which each point's angle is unwrapped
    // below.
    const double lower_reduced = normalize_position_angle(lower);
    // One slot per bin: the count is capped at 262144, and indexing the slot
    // directly is far cheaper in this loop than a hashed lookup per point.
    std::vector<BinEntry> bins(static_cast<std::size_t>(bin_total), BinEntry{0.0, kEmptyBin});
    std::size_t filled = 0;
    // Counts only points that land in a bin; points with rho == 0 or outside the interval are not
    // counted.
    std::uint64_t admitted = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        const Vec3 p(x_[i], y_[i], z_[i]);
        if (!is_finite(p)) {
            fail(op, ": point coordinates must be finite");
        }
        // The shell is checked on every point, inside the interval or not: a
        // point outside it means the cloud is not the one the caller meant.
        if (shell) {
            const double r = std::hypot(std::hypot(p.x, p.y), p.z);
            if (r < shell_min || r > shell_max) {
                throw std::domain_error(op + ": point lies outside the admitted raw radial shell");
            }
        }
        const double east = dot(p, sky_east);
        const double north = dot(p, sky_north);
        const double rho = std::hypot(east, north);
        // A point at the sky-plane centre has no position angle and belongs to no bin.
        if (rho == 0.0) {
            continue;
        }
        // Maps the angle into [lower, lower + 360). With lower = -30 (reduced 330), PA 10 gives 10
        // - 330 + 360 - 30 = 10, and PA 350 gives 20 - 30 = -10.
        double unwrapped = normalize_position_angle(std::atan2(east, north) * kRadiansToDegrees) - lower_reduced;
        if (unwrapped < 0.0) {
            unwrapped += 360.0;
        }
        unwrapped += lower;
        // Since the interval is at most 360 wide, this keeps the points inside [lower, upper); the
        // negated form drops a NaN angle as well.
        if (!(lower <= unwrapped && unwrapped < upper)) {
            continue;
        }
        // Compared as a double before the conversion: rounding can put a
        // point just below the upper bound into bin B, which does not exist.
        const double bin_position = std::floor((unwrapped - lower) / width);
        if (!(bin_position < static_cast<double>(bin_total))) {
            continue;
        }
        const auto bin = static_cast<std::uint64_t>(bin_position);
        // The radius, with its check that the point stays short of the observer, is computed only
        // for points that fall in a bin.
        const double radius = perspective_equivalent_radius(rho, dot(p, observer_dir), observer_distance_km, op);
        ++admitted;
        BinEntry& entry = bins[static_cast<std::size_t>(bin)];
        // The first point fills an empty bin whatever its radius. Later points replace it only
        // when strictly larger, so on equal radii the lowest point index wins.
        if (entry.point_index == kEmptyBin) {
            entry = BinEntry{radius, i};
            ++filled;
        } else if (radius > entry.radius_km) {
            entry = BinEntry{radius, i};
        }
    }

    SkyPlanePaBinMaxima out;
    out.bin_indices.reserve(filled);
    out.bin_centers_unwrapped_deg.reserve(filled);
    out.radii_km.reserve(filled);
    out.point_indices.reserve(filled);
    // Empty bins are skipped, so the output lists filled bins only, in ascending order. Centre
    // example: lower = -30 and width 0.5 put bin 0 at -29.75.
    for (std::uint64_t bin = 0; bin < bin_total; ++bin) {
        const BinEntry& entry = bins[static_cast<std::size_t>(bin)];
        if (entry.point_index == kEmptyBin) {
            continue;
        }
        out.bin_indices.push_back(bin);
        out.bin_centers_unwrapped_deg.push_back((static_cast<double>(bin) + 0.5) * width + lower);
        out.radii_km.push_back(entry.radius_km);
        out.point_indices.push_back(entry.point_index);
    }
    out.bin_count = bin_total;
    out.admitted_source_point_count = admitted;
    return out;
}

}  // namespace orvix::native::lola

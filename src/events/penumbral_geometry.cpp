/*
 * Holds the pure geometry of penumbral shadow cones: the conversion of row layout, the validation
 * of cone and shadow rows, the signed clearance of a point from a cone, the generator line at an
 * azimuth, and that line's intersection with the WGS-84 ellipsoid. line_discriminant is shared by
 * ellipsoid_line_intersection and generator_half_chord_sq, so the crossing test and the half-chord
 * objective round the discriminant the same way. cone_generator reads the cone terms and the
 * azimuth basis of a shadow row without checking them. The only input check here outside the
 * validators is the direction test in line_discriminant.
 */
#include "events/penumbral_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "numerics/conversions.hpp"

namespace orvix::native {
namespace {

// Bound on |e.e - 1|, |e.u| and |e1.e2|. A vector of length 1 + 1e-12 has e.e of about 1 + 2e-12
// and is refused.
constexpr double kUnitTolerance = 1e-12;

template <std::size_t N>
Vec3 vec_at(const std::array<double, N>& row, std::size_t first) {
    return Vec3(row[first], row[first + 1], row[first + 2]);
}


// A, B and the scaled discriminant of the line Q + t G against the
// ellipsoid. B^2 - A q is one fused multiply-add: near tangency the two
// products agree in most of their digits, and the single rounding keeps the
// sign of their small difference.
struct Discriminant {
    double a;
    double b;
    double d;
};

Discriminant line_discriminant(const Vec3& q, const Vec3& g) {
    // A is |G|^2 in the ellipsoid's scaled metric. It is positive for any finite nonzero G, so
    // this test refuses a zero, NaN or overflowing direction.
    const double a = (g.x * g.x + g.y * g.y) / kPenumbralEquatorialRadiusSq + g.z * g.z / kPenumbralPolarRadiusSq;
    if (!(a > 0.0) || !std::isfinite(a)) {
        throw std::runtime_error("ellipsoid-intersection line has no finite direction");
    }
    const double b = (q.x * g.x + q.y * g.y) / kPenumbralEquatorialRadiusSq + q.z * g.z / kPenumbralPolarRadiusSq;
    // c is the scaled squared norm of Q minus 1: negative when Q lies inside the ellipsoid,
    // positive when it lies outside.
    const double c =
        (q.x * q.x + q.y * q.y) / kPenumbralEquatorialRadiusSq + q.z * q.z / kPenumbralPolarRadiusSq - 1.0;
    // Dividing by A^2 puts D in units of t squared, so sqrt(D) is half the distance in t between
    // the two crossings.
    return {a, b, std::fma(b, b, -(a * c)) / (a * a)};
}

// Checks one basis vector in this order: finite, then unit length, then perpendicular to the axis;
// the first failing check decides the message.
void validate_basis_vector(const Vec3& e, const Vec3& axis) {
    if (!is_finite(e)) {
        throw std::invalid_argument("penumbral shadow basis must be finite");
    }
    if (std::fabs(dot(e, e) - 1.0) > kUnitTolerance) {
        throw std::invalid_argument("penumbral shadow basis must be unit length");
    }
    if (std::fabs(dot(e, axis)) > kUnitTolerance) {
        throw std::invalid_argument("penumbral shadow basis must be axis-orthogonal");
    }
}

}  // namespace

PenumbralShadowRow shadow_row_from_python(const PythonShadowRow& python_row) {
    // All fifteen values are copied and then 6, 7 and 8 are overwritten, because the other twelve
    // positions agree in both orders.
    PenumbralShadowRow row = python_row;
    row[shadow_row::kAxisProjection] = python_row[6];
    row[shadow_row::kConeRadius] = python_row[7];
    row[shadow_row::kConeGrowth] = python_row[8];
    return row;
}

PenumbralConeRow cone_row_of(const PenumbralShadowRow& row) {
    PenumbralConeRow cone{};
    // This relies on the memory order placing c0 and c1 at 6 and 7, ahead of axis_projection, so
    // the cone row is simply the prefix.
    std::copy(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(cone.size()), cone.begin());
    return cone;
}

double wrap_half_open(double x, double period) {
    double reduced = std::fmod(x, period);
    if (reduced < 0.0) {
        reduced += period;
    }
    // A NaN x stays NaN, since both comparisons are false for it.
    return reduced >= period ? 0.0 : reduced;
}

double wrap_azimuth(double theta_rad) { return wrap_half_open(theta_rad, kTwoPi); }

void validate_shadow_row(const PenumbralConeRow& row) {
    if (!is_finite(vec_at(row, shadow_row::kPoint))) {
        throw std::invalid_argument("penumbral shadow plane point must be finite");
    }
    const Vec3 axis = vec_at(row, shadow_row::kAxis);
    if (!is_finite(axis)) {
        throw std::invalid_argument("penumbral shadow axis must be finite");
    }
    // The tolerance applies to the squared length, which is what the
    // geometry uses; no square root is taken.
    const double squared = dot(axis, axis);
    // An axis with finite components can still have an infinite squared length through overflow;
    // such an axis is refused here.
    if (!std::isfinite(squared) || std::fabs(squared - 1.0) > kUnitTolerance) {
        throw std::invalid_argument("penumbral shadow axis must be unit length");
    }
    if (!std::isfinite(row[shadow_row::kConeRadius]) || !std::isfinite(row[shadow_row::kConeGrowth])) {
        throw std::invalid_argument("penumbral shadow cone terms must be finite");
    }
}

void validate_shadow_basis(const PenumbralShadowRow& row) {
    // The cone part is checked first, so a bad P, u, c0 or c1 is reported before anything about
    // the basis.
    validate_shadow_row(cone_row_of(row));
    if (!std::isfinite(row[shadow_row::kAxisProjection])) {
        throw std::invalid_argument("penumbral shadow axis projection must be finite");
    }
    const Vec3 axis = vec_at(row, shadow_row::kAxis);
    const Vec3 e1 = vec_at(row, shadow_row::kBasis1);
    const Vec3 e2 = vec_at(row, shadow_row::kBasis2);
    validate_basis_vector(e1, axis);
    validate_basis_vector(e2, axis);
    // Together with the axis checks, this makes e1, e2 and u an orthonormal frame within 1e-12,
    // which cone_generator needs to sweep the cone surface.
    if (std::fabs(dot(e1, e2)) > kUnitTolerance) {
        throw std::invalid_argument("penumbral shadow basis must be orthogonal");
    }
}

// h is the axial coordinate of X, and r is the distance of X from the axis. Example: P = 0, u = z,
// c0 = 10, c1 = 0 and X = (3, 4, 7) give h = 7, r = 5 and a clearance of 5.
double cone_clearance(const PenumbralConeRow& row, const Vec3& x_km) {
    const double dx = x_km.x - row[0];
    const double dy = x_km.y - row[1];
    const double dz = x_km.z - row[2];
    const double ux = row[3];
    const double uy = row[4];
    const double uz = row[5];
    const double h = ux * dx + uy * dy + uz * dz;
    const double rx = dx - h * ux;
    const double ry = dy - h * uy;
    const double rz = dz - h * uz;
    const double r = std::sqrt(rx * rx + ry * ry + rz * rz);
    return (row[shadow_row::kConeRadius] + row[shadow_row::kConeGrowth] * h) - r;
}

EllipsoidLineIntersection ellipsoid_line_intersection(const Vec3& q_km, const Vec3& g) {
    const Discriminant disc = line_discriminant(q_km, g);
    EllipsoidLineIntersection out;
    out.scaled_discriminant = disc.d;
    out.quadratic = disc.a;
    out.half_linear = disc.b;
    // Written as "not at or above" so that a NaN discriminant is a miss.
    if (!(disc.d >= -kTangentTolerance)) {
        return out;
    }
    // A tangent line within the tolerance may have a slightly negative D; clamping to 0 gives near
    // equal to far instead of a NaN.
    const double s = std::sqrt(std::max(disc.d, 0.0));
    // The crossings are (-B plus or minus sqrt(B^2 - A c)) / A. The square root is already divided
    // by A through the scaling of D.
    const double centre = -disc.b / disc.a;
    out.near = centre - s;
    out.far = centre + s;
    out.hit = true;
    return out;
}

ConeGenerator cone_generator(const PenumbralShadowRow& row, double theta_rad) {
    const double cos_theta = std::cos(theta_rad);
    const double sin_theta = std::sin(theta_rad);
    const Vec3 e1 = vec_at(row, shadow_row::kBasis1);
    const Vec3 e2 = vec_at(row, shadow_row::kBasis2);
    // w is the unit radial direction at azimuth theta, measured from e1 towards e2.
    const Vec3 w(cos_theta * e1.x + sin_theta * e2.x, cos_theta * e1.y + sin_theta * e2.y,
                 cos_theta * e1.z + sin_theta * e2.z);
    const double c0 = row[shadow_row::kConeRadius];
    const double c1 = row[shadow_row::kConeGrowth];
    // At parameter t the point is P + t u + (c0 + c1 t) w, which lies on the cone surface at
    // radius c0 + c1 t.
    return {Vec3(row[0] + c0 * w.x, row[1] + c0 * w.y, row[2] + c0 * w.z),
            Vec3(row[3] + c1 * w.x, row[4] + c1 * w.y, row[5] + c1 * w.z)};
}

double generator_half_chord_sq(const PenumbralShadowRow& row, double theta_rad) {
    const ConeGenerator gen = cone_generator(row, theta_rad);
    // One unit of t moves |G| km along the line, so D |G|^2 is the half chord squared in km^2.
    return line_discriminant(gen.origin_km, gen.direction).d * dot(gen.direction, gen.direction);
}

}  // namespace orvix::native

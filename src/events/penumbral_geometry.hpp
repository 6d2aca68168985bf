// Penumbral shadow cones as rows of plain numbers in the Earth-fixed (ITRF)
// frame, km: their validation, the signed clearance of a point from a cone,
// the cone generator at an azimuth and its intersection with the WGS-84
// ellipsoid. All are pure functions of their arguments.
#pragma once

#include <array>
#include <cstddef>

#include "numerics/conversions.hpp"
#include "numerics/vec3.hpp"

namespace orvix::native {

// Cone row, same order in Python and in memory: P (0-2, km, origin of the
// axial coordinate), unit axis u (3-5), radius c0 at h = 0 (6, km) and its
// growth c1 per km of h (7); the radius at h is c0 + c1 h.
using PenumbralConeRow = std::array<double, 8>;
// Shadow row in memory order: a cone row (0-7), axis_projection (8, km, the
// axial coordinate of the Moon's centre), azimuth basis e1 (9-11) and e2
// (12-14), both unit and perpendicular to u and to each other.
using PenumbralShadowRow = std::array<double, 15>;
// The same fifteen numbers in the order Python passes them: axis_projection,
// c0, c1 at 6, 7, 8.
using PythonShadowRow = std::array<double, 15>;

namespace shadow_row {
inline constexpr std::size_t kPoint = 0;
inline constexpr std::size_t kAxis = 3;
inline constexpr std::size_t kConeRadius = 6;
inline constexpr std::size_t kConeGrowth = 7;
inline constexpr std::size_t kAxisProjection = 8;
inline constexpr std::size_t kBasis1 = 9;
inline constexpr std::size_t kBasis2 = 12;
}  // namespace shadow_row

// WGS-84 squared semi-axes of the penumbral geometry, km^2: equatorial a^2
// and polar a^2 (1 - e^2), from the ellipsoid of the geodetic conversion.
inline constexpr double kPenumbralEquatorialRadiusSq = kWgs84EquatorialRadiusKm * kWgs84EquatorialRadiusKm;
inline constexpr double kPenumbralPolarRadiusSq = kPenumbralEquatorialRadiusSq * kWgs84OneMinusEccentricitySquared;
static_assert(kPenumbralEquatorialRadiusSq == 40680631.59076899 && kPenumbralPolarRadiusSq == 40408299.98466144,
              "penumbral results are pinned to these squared semi-axes");
// A scaled discriminant down to this (a miss by less) counts as tangent.
inline constexpr double kTangentTolerance = 1e-6;

// The one place where the Python order becomes the memory order: Python
// element 6 goes to index 8, elements 7 and 8 to indexes 6 and 7.
PenumbralShadowRow shadow_row_from_python(const PythonShadowRow& python_row);
// The first eight values of a shadow row.
PenumbralConeRow cone_row_of(const PenumbralShadowRow& row);

// Angle x reduced into [0, period) by fmod, adding the period when negative.
// fmod(x, p) + p rounds to p itself for tiny negative x (for 2 pi, any x in
// (-4.4e-16, 0)); that result becomes 0, so the range is really half open.
double wrap_half_open(double x, double period);
// Azimuth in radians reduced into [0, 2 pi) by wrap_half_open.
double wrap_azimuth(double theta_rad);

// Throws std::invalid_argument with the row message of the first failing
// check: P finite, u finite, |u.u - 1| <= 1e-12, c0 and c1 finite.
void validate_shadow_row(const PenumbralConeRow& row);
// The cone part as validate_shadow_row, then axis_projection finite, then for
// e1 and after it e2: finite, unit (1e-12 on e.e) and perpendicular to u
// (1e-12 on e.u); last e1.e2 within 1e-12 of 0. Throws std::invalid_argument.
void validate_shadow_basis(const PenumbralShadowRow& row);

// Signed clearance of X (km) from the cone: (c0 + c1 h) - distance from the
// axis, with h = u.(X - P); positive inside, zero on the surface.
double cone_clearance(const PenumbralConeRow& row, const Vec3& x_km);

struct EllipsoidLineIntersection {
    double scaled_discriminant = 0.0;  // (B^2 - A q) / A^2, the half chord squared in units of t
    double quadratic = 0.0;            // A
    double half_linear = 0.0;          // B
    double near = 0.0;                 // parameter of the first crossing
    double far = 0.0;                  // parameter of the second crossing
    bool hit = false;
};

// Intersection of the line X(t) = Q + t G with the WGS-84 ellipsoid. A line
// missing by less than the tangent tolerance is tangent (near = far); a NaN
// discriminant is a miss. Throws std::runtime_error "ellipsoid-intersection
// line has no finite direction" when A is not finite and positive.
EllipsoidLineIntersection ellipsoid_line_intersection(const Vec3& q_km, const Vec3& g);

// Generator of the cone at azimuth theta (radians, used as given): the line
// Q + t G along the cone surface, t being the axial coordinate.
struct ConeGenerator {
    Vec3 origin_km;  // Q = P + c0 w
    Vec3 direction;  // G = u + c1 w
};
ConeGenerator cone_generator(const PenumbralShadowRow& row, double theta_rad);

// Signed half chord squared (km^2) of the generator at theta with the
// ellipsoid, D |G|^2 unclamped: positive when it crosses, negative when it
// misses. Throws the direction error of ellipsoid_line_intersection.
double generator_half_chord_sq(const PenumbralShadowRow& row, double theta_rad);

}  // namespace orvix::native

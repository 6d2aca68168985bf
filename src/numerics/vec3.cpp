/*
 * Out-of-line arithmetic for Vec3: length and normalisation, componentwise sum, difference and
 * scaling, dot and cross products, and a finiteness test; none of them keeps any state.
 */
#include "numerics/vec3.hpp"

#include <cmath>
#include <stdexcept>

namespace orvix::native {

// Squares are summed unscaled, so a component beyond about 1.3e154 makes the length infinite.
double Vec3::norm() const { return std::sqrt(x * x + y * y + z * z); }

Vec3 Vec3::unit() const {
    const double length = norm();
    if (length == 0.0) {
        throw std::runtime_error("Vec3::unit: cannot normalise a zero vector");
    }
    return Vec3(x / length, y / length, z / length);
}

Vec3 operator+(const Vec3& a, const Vec3& b) { return Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }

Vec3 operator-(const Vec3& a, const Vec3& b) { return Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }

Vec3 operator*(const Vec3& v, double scale) { return Vec3(v.x * scale, v.y * scale, v.z * scale); }

bool is_finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 cross(const Vec3& a, const Vec3& b) {
    // Example: (1, 0, 0) x (0, 1, 0) = (0*0 - 0*1, 0*0 - 1*0, 1*1 - 0*0) = (0, 0, 1).
    return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

}  // namespace orvix::native

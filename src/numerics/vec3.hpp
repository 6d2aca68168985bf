// Three-dimensional vector value type shared by every subsystem.
#pragma once

namespace orvix::native {

// Plain value record: x, y, z in the caller's unit (km, au or a direction).
struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    Vec3() = default;
    Vec3(double x_value, double y_value, double z_value) : x(x_value), y(y_value), z(z_value) {}

    // Euclidean length, sqrt(x*x + y*y + z*z).
    double norm() const;
    // The vector divided component by component by its length (three
    // divisions, no reciprocal). A length comparing equal to 0 throws
    // std::runtime_error; a NaN length yields NaN components.
    Vec3 unit() const;
};

Vec3 operator+(const Vec3& a, const Vec3& b);
Vec3 operator-(const Vec3& a, const Vec3& b);
Vec3 operator*(const Vec3& v, double scale);
double dot(const Vec3& a, const Vec3& b);
// All three components finite.
bool is_finite(const Vec3& v);
// a x b: (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x).
Vec3 cross(const Vec3& a, const Vec3& b);

}  // namespace orvix::native

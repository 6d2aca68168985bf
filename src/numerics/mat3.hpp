// 3 x 3 matrix value type: frame rotations and their products.
#pragma once

#include <array>

#include "numerics/vec3.hpp"

namespace orvix::native {

// Row-major: data[row][column]. Default-constructed all zeros.
struct Mat3 {
    std::array<std::array<double, 3>, 3> data{};

    Mat3() = default;
    explicit Mat3(const std::array<std::array<double, 3>, 3>& rows) : data(rows) {}

    static Mat3 identity();
    // Product m * v: component i = m[i][0]*v.x + m[i][1]*v.y + m[i][2]*v.z.
    static Vec3 mul_vec(const Mat3& m, const Vec3& v);
    // Product a * b: entry (i, j) = sum over k of a[i][k]*b[k][j], k ascending.
    static Mat3 mul_mat(const Mat3& a, const Mat3& b);
    // Frame rotations by an angle in radians: multiplying a vector gives its
    // coordinates in the frame turned by +angle about that axis.
    static Mat3 rot_x(double angle_rad);
    static Mat3 rot_y(double angle_rad);
    static Mat3 rot_z(double angle_rad);

    Mat3 transpose() const;
    // Expansion along the first row.
    double determinant() const;
    // Adjugate times 1/det; throws std::runtime_error when |det| < 1e-18.
    Mat3 inverse() const;
    // Whether every entry of M * M^T lies within epsilon of the identity.
    bool is_orthonormal(double epsilon = 1e-12) const;
    // Classical Gram-Schmidt on the rows.
    Mat3 orthonormalize() const;
};

}  // namespace orvix::native

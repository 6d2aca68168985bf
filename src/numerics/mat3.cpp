/*
 * Implements the row-major 3 x 3 matrix: products, axis rotations, transpose, a determinant by
 * first-row cofactors, an adjugate inverse and row-wise Gram-Schmidt. inverse relies on
 * determinant and refuses near-singular input. is_orthonormal relies on mul_mat and transpose.
 * orthonormalize uses the local row_vector and project helpers. Every operation returns a new
 * value, and none changes the receiver.
 */
#include "numerics/mat3.hpp"

#include <cmath>
#include <stdexcept>

namespace orvix::native {

namespace {

// An absolute threshold that is not scaled to the entries: 1e-7 times the identity has determinant
// 1e-21, so inverse throws for it.
constexpr double kSingularDeterminant = 1e-18;

Vec3 row_vector(const Mat3& m, int row) { return Vec3(m.data[row][0], m.data[row][1], m.data[row][2]); }

// Projection of v onto u; the zero vector when u . u is exactly 0.
Vec3 project(const Vec3& u, const Vec3& v) {
    const double uu = dot(u, u);
    if (uu == 0.0) {
        return Vec3(0.0, 0.0, 0.0);
    }
    return u * (dot(u, v) / uu);
}

}  // namespace

Mat3 Mat3::identity() {
    // data is zero-initialised, so only the diagonal needs setting.
    Mat3 m;
    m.data[0][0] = 1.0;
    m.data[1][1] = 1.0;
    m.data[2][2] = 1.0;
    return m;
}

Vec3 Mat3::mul_vec(const Mat3& m, const Vec3& v) {
    const auto& d = m.data;
    return Vec3(d[0][0] * v.x + d[0][1] * v.y + d[0][2] * v.z,
                d[1][0] * v.x + d[1][1] * v.y + d[1][2] * v.z,
                d[2][0] * v.x + d[2][1] * v.y + d[2][2] * v.z);
}

Mat3 Mat3::mul_mat(const Mat3& a, const Mat3& b) {
    Mat3 product;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            product.data[i][j] =
                a.data[i][0] * b.data[0][j] + a.data[i][1] * b.data[1][j] + a.data[i][2] * b.data[2][j];
        }
    }
    return product;
}

Mat3 Mat3::rot_x(double angle_rad) {
    const double c = std::cos(angle_rad);
    const double s = std::sin(angle_rad);
    // Example: rot_x(pi/2) * (0, 1, 0) is about (0, 0, -1), since row 2 gives -s * 1.
    return Mat3({{{1.0, 0.0, 0.0}, {0.0, c, s}, {0.0, -s, c}}});
}

Mat3 Mat3::rot_y(double angle_rad) {
    const double c = std::cos(angle_rad);
    const double s = std::sin(angle_rad);
    return Mat3({{{c, 0.0, -s}, {0.0, 1.0, 0.0}, {s, 0.0, c}}});
}

Mat3 Mat3::rot_z(double angle_rad) {
    const double c = std::cos(angle_rad);
    const double s = std::sin(angle_rad);
    // Example: rot_z(pi/2) * (1, 0, 0) is about (0, -1, 0), since row 1 is (-s, c, 0).
    return Mat3({{{c, s, 0.0}, {-s, c, 0.0}, {0.0, 0.0, 1.0}}});
}

Mat3 Mat3::transpose() const {
    Mat3 t;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            t.data[i][j] = data[j][i];
        }
    }
    return t;
}

double Mat3::determinant() const {
    const auto& m = data;
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

Mat3 Mat3::inverse() const {
    const double det = determinant();
    if (std::fabs(det) < kSingularDeterminant) {
        throw std::runtime_error("Mat3::inverse: matrix is singular");
    }
    // One reciprocal times each cofactor, rather than nine divisions.
    const double r = 1.0 / det;
    const auto& m = data;
    return Mat3({{{(m[1][1] * m[2][2] - m[1][2] * m[2][1]) * r, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * r,
                   (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * r},
                  {(m[1][2] * m[2][0] - m[1][0] * m[2][2]) * r, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * r,
                   (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * r},
                  {(m[1][0] * m[2][1] - m[1][1] * m[2][0]) * r, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * r,
                   (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * r}}});
}

bool Mat3::is_orthonormal(double epsilon) const {
    // M * M^T near the identity tests the rows for unit length and mutual orthogonality. The test
    // is strict, so an entry exactly epsilon away still passes.
    const Mat3 p = mul_mat(*this, transpose());
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const double expected = (i == j) ? 1.0 : 0.0;
            if (epsilon < std::fabs(p.data[i][j] - expected)) {
                return false;
            }
        }
    }
    return true;
}

Mat3 Mat3::orthonormalize() const {
    const Vec3 r0 = row_vector(*this, 0);
    const Vec3 r1 = row_vector(*this, 1);
    const Vec3 r2 = row_vector(*this, 2);
    const Vec3 u0 = r0.unit();
    // Subtracting the projection on u0 leaves the part of row 1 orthogonal to u0. project returns
    // zero when u0 has zero length.
    const Vec3 u1 = (r1 - project(u0, r1)).unit();
    // Both projections are of the input row r2 (classical, not modified, Gram-Schmidt).
    const Vec3 u2 = ((r2 - project(u0, r2)) - project(u1, r2)).unit();
    return Mat3({{{u0.x, u0.y, u0.z}, {u1.x, u1.y, u1.z}, {u2.x, u2.y, u2.z}}});
}

}  // namespace orvix::native

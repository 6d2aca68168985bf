/*
 * Builds the rotation from the J2000 frame of the vectors to the true equator and ecliptic of
 * date. precession_bias_matrix chooses by epoch between the IAU 2006 Fukushima-Williams angles and
 * a long-term model built from two pole vectors with a first-order bias applied after.
 * nutation_matrix then turns the mean equator of date into the true one.
 * ecliptic_longitude_of_date chains the two as N·PB·v and tilts the result by the true obliquity
 * to read off a longitude. The P03 mean obliquity from the sidereal code feeds both the
 * Fukushima-Williams angles and the nutation matrix, so both use the same obliquity.
 */
#include "time_orientation/precession.hpp"

#include <cmath>

#include "numerics/conversions.hpp"
#include "numerics/epoch.hpp"
#include "time_orientation/sidereal.hpp"

namespace orvix::native {

namespace {

// Beyond this many Julian centuries from J2000 the IAU 2006 polynomials
// diverge and the long-term model takes over.
constexpr double kFukushimaWilliamsLimitCenturies = 50.0;

// J2000 obliquity of the long-term ecliptic, 84381.406 arcsec.
constexpr double kLongTermEps0Rad = 0.4090926006005829;
// Frame bias of the long-term form: dx, de, dr (-0.016617, -0.0068192, -0.0146 arcsec).
constexpr double kBiasDxRad = -8.056148938997159e-8;
constexpr double kBiasDeRad = -3.3060414542221477e-8;
constexpr double kBiasDrRad = -7.078279744199226e-8;

// One periodic component shared by two pole coordinates: both use the same period, and each
// coordinate has its own cosine and sine amplitude. The "a" fields belong to the first coordinate
// of the pair and the "b" fields to the second.
struct PeriodicTerm {
    double period_centuries;
    double cos_a_arcsec;
    double cos_b_arcsec;
    double sin_a_arcsec;
    double sin_b_arcsec;
};

// Equator pole: period, cX, cY, sX, sY.
constexpr PeriodicTerm kEquatorTerms[] = {
    {256.75, -819.940624, 75004.344875, 81491.287984, 1558.515853},
    {708.15, -8444.676815, 624.033993, 787.163481, 7774.939698},
    {274.2, 2600.009459, 1251.136893, 1251.296102, -2219.534038},
    {241.45, 2755.17563, -1102.212834, -1257.950837, -2523.969396},
    {2309.0, -167.659835, -2660.66498, -2966.79973, 247.850422},
    {492.2, 871.855056, 699.291817, 639.744522, -846.485643},
    {396.1, 44.769698, 153.16722, 131.600209, -1393.124055},
    {288.9, -512.313065, -950.865637, -445.040117, 368.526116},
    {231.1, -819.415595, 499.754645, 584.522874, 749.045012},
    {1610.0, -538.071099, -145.18821, -89.756563, 444.704518},
    {620.0, -189.793622, 558.116553, 524.42963, 235.934465},
    {157.87, -402.922932, -23.923029, -13.549067, 374.049623},
    {220.3, 179.516345, -165.405086, -210.157124, -171.33018},
    {1200.0, -9.814756, 9.344131, -44.919798, -22.899655},
};

// Ecliptic pole: period, cP, cQ, sP, sQ.
constexpr PeriodicTerm kEclipticTerms[] = {
    {708.15, -5486.751211, -684.66156, 667.66673, -5523.863691},
    {2309.0, -17.127623, 2446.28388, -2354.886252, -549.74745},
    {1620.0, -617.517403, 399.671049, -428.152441, -310.998056},
    {492.2, 413.44294, -356.652376, 376.202861, 421.535876},
    {1183.0, 78.614193, -186.387003, 184.778874, -36.776172},
    {622.0, -180.732815, -316.80007, 335.321713, -145.278396},
    {882.0, -87.676083, 198.296701, -185.138669, -34.74445},
    {547.0, 46.140315, 101.135679, -120.97283, 22.885731},
};

// Rebuilds the third component of a unit vector from two small ones. The radicand is clamped to
// zero so sqrt never sees a negative value. For example, a = b = 0.8 gives 1 - 1.28 = -0.28, which
// becomes 0 rather than NaN.
double unit_sphere_third_component(double a, double b) {
    const double radicand = 1.0 - a * a - b * b;
    return radicand < 0.0 ? 0.0 : std::sqrt(radicand);
}

template <std::size_t N>
std::pair<double, double> periodic_sums_arcsec(const PeriodicTerm (&terms)[N], double t) {
    const double w = kTwoPi * t;
    double first = 0.0;
    double second = 0.0;
    for (const PeriodicTerm& term : terms) {
        const double a = w / term.period_centuries;
        const double c = std::cos(a);
        const double s = std::sin(a);
        first += term.cos_a_arcsec * c + term.sin_a_arcsec * s;
        second += term.cos_b_arcsec * c + term.sin_b_arcsec * s;
    }
    return {first, second};
}

// t is in Julian centuries from J2000 and eps_a_rad is already in radians. The order of the
// products applies R3(gamma) first, then R1(phi), R3(-psi) and last R1(-eps_a). The rotations do
// not commute, so changing this order changes the matrix.
Mat3 fukushima_williams_matrix(double t, double eps_a_rad) {
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double t4 = t3 * t;
    const double t5 = t4 * t;
    const double gamma = (-0.052928 + 10.556378 * t + 0.4932044 * t2 - 0.00031238 * t3 - 0.000002788 * t4 +
                          0.000000026 * t5) * kArcsecondsToRadians;
    const double phi = (84381.412819 - 46.811016 * t + 0.0511268 * t2 + 0.00053289 * t3 - 0.00000044 * t4 -
                        0.0000000176 * t5) * kArcsecondsToRadians;
    const double psi = (-0.041775 + 5038.481484 * t + 1.5584175 * t2 - 0.00018522 * t3 - 0.000026452 * t4 -
                        0.0000000148 * t5) * kArcsecondsToRadians;
    const Mat3 inner = Mat3::mul_mat(Mat3::rot_x(phi), Mat3::rot_z(gamma));
    const Mat3 middle = Mat3::mul_mat(Mat3::rot_z(-psi), inner);
    return Mat3::mul_mat(Mat3::rot_x(-eps_a_rad), middle);
}

// The equator pole (x, y) is taken in the J2000 equatorial frame. The ecliptic pole (p, q) is
// taken in the J2000 ecliptic frame, and both get their third component from the unit-sphere
// helper.
Mat3 long_term_matrix(double t) {
    const double t2 = t * t;
    const double t3 = t2 * t;
    const auto [x_periodic, y_periodic] = periodic_sums_arcsec(kEquatorTerms, t);
    const auto [p_periodic, q_periodic] = periodic_sums_arcsec(kEclipticTerms, t);
    const double x =
        (5453.282155 + 0.4252841 * t - 0.00037173 * t2 - 0.000000152 * t3 + x_periodic) * kArcsecondsToRadians;
    const double y =
        (-73750.93035 - 0.7675452 * t - 0.00018725 * t2 + 0.000000231 * t3 + y_periodic) * kArcsecondsToRadians;
    const double p =
        (5851.607687 - 0.1189 * t - 0.00028913 * t2 + 0.000000101 * t3 + p_periodic) * kArcsecondsToRadians;
    const double q =
        (-1600.8863 + 1.1689818 * t - 0.0000002 * t2 - 0.000000437 * t3 + q_periodic) * kArcsecondsToRadians;

    const Vec3 equator_pole(x, y, unit_sphere_third_component(x, y));
    const double w = unit_sphere_third_component(p, q);
    const double c0 = std::cos(kLongTermEps0Rad);
    const double s0 = std::sin(kLongTermEps0Rad);
    // The ecliptic pole is moved into the equatorial frame by turning it about x through the J2000
    // obliquity. Its middle component is negated here, together with the rotation.
    const Vec3 ecliptic_pole(p, -q * c0 - w * s0, -q * s0 + w * c0);

    // The two poles are not perpendicular, so their cross product has to be normalised to give the
    // x axis of date. row_y needs no normalising, because it is the cross product of two
    // perpendicular unit vectors.
    const Vec3 row_x = cross(equator_pole, ecliptic_pole).unit();
    const Vec3 row_y = cross(equator_pole, row_x);
    const Vec3 rows[3] = {row_x, row_y, equator_pole};
    // The rows form the precession matrix. Each row is then multiplied by the small-angle bias
    // matrix, which puts the bias on the right (P·B), to first order in the three bias angles.
    Mat3 biased;
    for (int i = 0; i < 3; ++i) {
        const double r0 = rows[i].x;
        const double r1 = rows[i].y;
        const double r2 = rows[i].z;
        biased.data[i] = {r0 - r1 * kBiasDrRad + r2 * kBiasDxRad, r0 * kBiasDrRad + r1 + r2 * kBiasDeRad,
                          -r0 * kBiasDxRad - r1 * kBiasDeRad + r2};
    }
    return biased;
}

}  // namespace

Mat3 precession_bias_matrix(double jd_tt) {
    // The bound is inclusive: t of exactly ±50 still takes the Fukushima-Williams branch.
    const double t = (jd_tt - kJ2000Jd) / kDaysPerJulianCentury;
    if (std::fabs(t) <= kFukushimaWilliamsLimitCenturies) {
        return fukushima_williams_matrix(t, mean_obliquity_p03_arcsec(jd_tt) * kArcsecondsToRadians);
    }
    return long_term_matrix(t);
}

Mat3 nutation_matrix(double eps_rad, double dpsi_rad, double deps_rad) {
    // With dpsi = deps = 0 this matrix reduces to the identity. Then spsi = 0, e1 = eps and the
    // middle diagonal entry is ceps² + seps² = 1, while the off-diagonal entries cancel, for
    // example seps·ceps - ceps·seps = 0.
    const double e1 = eps_rad + deps_rad;
    const double cpsi = std::cos(dpsi_rad);
    const double spsi = std::sin(dpsi_rad);
    const double ceps = std::cos(eps_rad);
    const double seps = std::sin(eps_rad);
    const double ce1 = std::cos(e1);
    const double se1 = std::sin(e1);
    Mat3 n;
    n.data[0] = {cpsi, -spsi * ceps, -spsi * seps};
    n.data[1] = {spsi * ce1, cpsi * ceps * ce1 + se1 * seps, cpsi * seps * ce1 - se1 * ceps};
    n.data[2] = {spsi * se1, cpsi * ceps * se1 - ce1 * seps, cpsi * seps * se1 + ce1 * ceps};
    return n;
}

double ecliptic_longitude_of_date(const Vec3& v, double jd_tt, const std::pair<double, double>& nutation_rad) {
    const double eps_a = mean_obliquity_p03_arcsec(jd_tt) * kArcsecondsToRadians;
    const Mat3 pb = precession_bias_matrix(jd_tt);
    const Mat3 n = nutation_matrix(eps_a, nutation_rad.first, nutation_rad.second);
    // u is v expressed on the true equator and equinox of date.
    const Vec3 u = Mat3::mul_vec(Mat3::mul_mat(n, pb), v);
    // The true obliquity is the same angle that the nutation matrix's last rotation uses. This
    // makes the tilt into the ecliptic consistent with that matrix.
    const double eps = eps_a + nutation_rad.second;
    // Tilting about x gives the ecliptic y coordinate cos(eps)·u.y + sin(eps)·u.z. The length of v
    // cancels inside atan2. For example, u = (0, 1, 0) gives atan2(cos eps, 0) = 90 degrees.
    return std::atan2(std::sin(eps) * u.z + std::cos(eps) * u.y, u.x) * kRadiansToDegrees;
}

}  // namespace orvix::native

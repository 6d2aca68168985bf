// Precession-bias and nutation matrices and the true ecliptic longitude of
// date against ERFA.
//
// The expected values were computed with pyerfa 2.0: erfa.pmat06(jd, 0) within
// 50 Julian centuries of J2000 and erfa.ltpb(2000 + (jd - 2451545) / 365.25)
// beyond; erfa.numat(eps, dpsi, deps); and for the longitudes
// u = numat(obl06(jd), dpsi, deps) @ (the matrix above) @ v with (dpsi, deps) =
// erfa.nut06a(jd, 0), longitude = atan2(sin(eps) u_z + cos(eps) u_y, u_x) in
// degrees with eps = obl06(jd) + deps. Printed with repr(), so every constant is
// the double pyerfa returned.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>

#include "numerics/mat3.hpp"
#include "numerics/vec3.hpp"
#include "time_orientation/precession.hpp"

namespace orvix::native {
namespace {

using Rows = std::array<std::array<double, 3>, 3>;

// Checks precession_bias_matrix, nutation_matrix and ecliptic_longitude_of_date against tabulated
// ERFA values with tolerances between 1e-16 and 1e-14 per matrix entry and 1e-11 degrees for
// longitudes. Precession cases lie on both sides of the 50-century bound between the IAU 2006 form
// and the long-term one, and a separate test pins that the bound itself uses the IAU 2006 form.
// The longitude tests combine both matrices with a given nutation pair. The remaining tests pin
// the J2000 frame bias, NaN propagation and the first-order effect of nutation in longitude.
constexpr double kJ2000 = 2451545.0;
constexpr double kDaysPerCentury = 36525.0;
// Arcseconds per radian; a small rotation changes matrix entries by about its angle in radians, so
// differences times this read as arcseconds.
constexpr double kRadToArcsec = 206264.80624709636;

struct MatrixCase {
    double jd_tt;
    Rows expected;
};

// J2000, -1.234, 0.5 and 2 centuries, both bounds of the IAU 2006 form and one
// day beyond each, then 75, -120, 200 and -200 centuries.
const MatrixCase kPrecessionCases[] = {
    {2451545.0,
     {{{0.9999999999999941, -7.078368960971556e-08, 8.056213977613186e-08},
     {7.078368694637676e-08, 0.9999999999999969, 3.3059437354321375e-08},
     {-8.056214211620057e-08, -3.305943169218395e-08, 0.9999999999999962}}}},
    {2406473.15,
     {{{0.9995477181185686, 0.027578212662408466, 0.011991721740845167},
     {-0.0275782116160875, 0.9996196350915193, -0.00016547977552328064},
     {-0.011991724147143397, -0.0001653053077911859, 0.9999280830270415}}}},
    {2469807.5,
     {{{0.9999256843098003, -0.011181672440774467, -0.004857577483145684},
     {0.01118167289642969, 0.9999374827751564, -2.7065127424064084e-05},
     {0.004857576434271398, -2.725272642511989e-05, 0.9999882015346351}}}},
    {2524595.0,
     {{{0.9988103909856956, -0.04473007691895796, -0.019417082114104867},
     {0.04473007956245388, 0.9989990146596888, -0.0004343861269002214},
     {0.019417076024425804, -0.0004346582505866392, 0.9998113763259883}}}},
    {625295.0,
     {{{0.3564587200786628, 0.8530310550863014, 0.38114983922105106},
     {-0.853962227549354, 0.4629690092852614, -0.23750412703860307},
     {-0.3790589595284972, -0.24082714859370632, 0.8934856404561844}}}},
    {4277795.0,
     {{{0.3326677862525935, -0.86868467330651, -0.3670409818428464},
     {0.8677597274480195, 0.43435731726313775, -0.2415093711625055},
     {0.36922242538764855, -0.23816099450231523, 0.8983062625232725}}}},
    {4277796.0,
     {{{0.3325335316251828, -0.8687210918300341, -0.36707644293051256},
     {0.8677962402886928, 0.4342528095269224, -0.2415661043250814},
     {0.3692575465521378, -0.23821872728149168, 0.898276517719735}}}},
    {625294.0,
     {{{0.3564099530283807, 0.8530577843102071, 0.3811356215444492},
     {-0.85400511490962, 0.46290579564084966, -0.23747313125978933},
     {-0.379008191323784, -0.2408539827154173, 0.8934999439953003}}}},
    {5190920.0,
     {{{-0.2808698877508839, -0.886725740406787, -0.36719145885334264},
     {0.8831138089770295, -0.08897363944732366, -0.4606448652460897},
     {0.37579529873176976, -0.45365311944649855, 0.8080697622529712}}}},
    {-1931455.0,
     {{{-0.9632691799021669, 0.23853075696699508, 0.12335138844523766},
     {-0.24960756334955306, -0.6259064504444554, -0.7388756184979479},
     {-0.09903813088561865, -0.7425255505858239, 0.6624554742455637}}}},
    {9756545.0,
     {{{0.24870489772163026, 0.8992783194136835, 0.3597837935229698},
     {-0.900496025366819, 0.35148507301745224, -0.256056930670678},
     {-0.35672507922466856, -0.26030126330546943, 0.8972126114660561}}}},
    {-4853455.0,
     {{{0.08361752877710482, -0.8994264808259463, -0.42899896791282066},
     {0.9034238067535733, 0.25009400705076185, -0.34825050327054463},
     {0.4205157955084496, -0.35844803420628957, 0.8334755380342934}}}},
};

// All three angles are in radians: eps is the mean obliquity, and dpsi and deps are the nutations
// in longitude and obliquity. In the first case both nutations are zero, so the expected matrix is
// the identity up to last-bit rounding on the diagonal.
struct NutationCase {
    double eps_rad;
    double dpsi_rad;
    double deps_rad;
    Rows expected;
};

const NutationCase kNutationCases[] = {
    {0.4090926006005829, 0.0, 0.0,
     {{{1.0, 0.0, 0.0},
     {0.0, 0.9999999999999999, 0.0},
     {0.0, 0.0, 0.9999999999999999}}}},
    {0.4090926, -8e-05, 4.5e-05,
     {{{0.9999999968, 7.339857138603939e-05, 3.182215745098292e-05},
     {-7.339713931463852e-05, 0.9999999962938773, -4.500116781253061e-05},
     {-3.182546035447424e-05, 4.4998832013198875e-05, 0.9999999984811225}}}},
    {0.409, 3e-05, -9e-05,
     {{{0.99999999955, -2.752556920140461e-05, -1.1930760238504757e-05},
     {2.7526642858346068e-05, 0.9999999955711567, 8.999983567159475e-05},
     {1.1928282888960397e-05, -9.000016404486777e-05, 0.9999999958788434}}}},
    {0.3, 0.001, -0.002,
     {{{0.9999995000000417, -0.0009553363299028658, -0.00029552015740797426},
     {0.0009559254591516321, 0.9999975433853926, 0.0019998574190105978},
     {0.00029360889498183224, -0.002000138914324101, 0.9999979566169823}}}},
};

struct LongitudeCase {
    double jd_tt;
    double dpsi_rad;
    double deps_rad;
    // Any nonzero length works: the longitude comes from atan2 of the rotated components, so only
    // direction matters, as the case with components near 1e8 checks.
    Vec3 v;
    double expected_deg;
};

// Six directions at each of five epochs; 5190920 and -1931455 lie beyond 50 centuries, so the
// long-term precession path is also reached.
const LongitudeCase kLongitudeCases[] = {
    {2451545.0, -6.754425598969512e-05, -2.7970831192374137e-05, {1.0, 0.0, 0.0}, -0.003868115939068501},
    {2451545.0, -6.754425598969512e-05, -2.7970831192374137e-05, {0.0, 1.0, 0.0}, 89.9961344195673},
    {2451545.0, -6.754425598969512e-05, -2.7970831192374137e-05, {0.0, 0.0, 1.0}, 89.99611839503477},
    {2451545.0, -6.754425598969512e-05, -2.7970831192374137e-05, {-0.3, 0.8, 0.52}, 107.6819215270782},
    {2451545.0, -6.754425598969512e-05, -2.7970831192374137e-05, {120000000.0, -90000000.0, -39000000.0}, -39.26605849630233},
    {2451545.0, -6.754425598969512e-05, -2.7970831192374137e-05, {-1.0, -0.2, -0.1}, -167.41763980769335},
    {2460000.5, -4.4963372912472335e-05, 3.753544209495469e-05, {1.0, 0.0, 0.0}, 0.3208202218963579},
    {2460000.5, -4.4963372912472335e-05, 3.753544209495469e-05, {0.0, 1.0, 0.0}, 90.32070445272173},
    {2460000.5, -4.4963372912472335e-05, 3.753544209495469e-05, {0.0, 0.0, 1.0}, 90.32143629726406},
    {2460000.5, -4.4963372912472335e-05, 3.753544209495469e-05, {-0.3, 0.8, 0.52}, 108.00679881785446},
    {2460000.5, -4.4963372912472335e-05, 3.753544209495469e-05, {120000000.0, -90000000.0, -39000000.0}, -38.941370407146515},
    {2460000.5, -4.4963372912472335e-05, 3.753544209495469e-05, {-1.0, -0.2, -0.1}, -167.0929857292983},
    {2378496.5, -4.1343035366954164e-05, 3.504315965511712e-05, {1.0, 0.0, 0.0}, -2.7948577501190197},
    {2378496.5, -4.1343035366954164e-05, 3.504315965511712e-05, {0.0, 1.0, 0.0}, 87.20606365782865},
    {2378496.5, -4.1343035366954164e-05, 3.504315965511712e-05, {0.0, 0.0, 1.0}, 87.20025250997851},
    {2378496.5, -4.1343035366954164e-05, 3.504315965511712e-05, {-0.3, 0.8, 0.52}, 104.8893364033017},
    {2378496.5, -4.1343035366954164e-05, 3.504315965511712e-05, {120000000.0, -90000000.0, -39000000.0}, -42.05704234215669},
    {2378496.5, -4.1343035366954164e-05, 3.504315965511712e-05, {-1.0, -0.2, -0.1}, -170.20833346774464},
    {5190920.0, -3.264854604169098e-05, -3.998795298199603e-05, {1.0, 0.0, 0.0}, 106.3106110417036},
    {5190920.0, -3.264854604169098e-05, -3.998795298199603e-05, {0.0, 1.0, 0.0}, -163.8440551912835},
    {5190920.0, -3.264854604169098e-05, -3.998795298199603e-05, {0.0, 0.0, 1.0}, -162.79710936941822},
    {5190920.0, -3.264854604169098e-05, -3.998795298199603e-05, {-0.3, 0.8, 0.52}, -145.8992470902322},
    {5190920.0, -3.264854604169098e-05, -3.998795298199603e-05, {120000000.0, -90000000.0, -39000000.0}, 67.05288880144751},
    {5190920.0, -3.264854604169098e-05, -3.998795298199603e-05, {-1.0, -0.2, -0.1}, -61.11269420286959},
    {-1931455.0, -5.053984910743301e-05, 3.444770509506424e-05, {1.0, 0.0, 0.0}, -164.44163314400407},
    {-1931455.0, -5.053984910743301e-05, 3.444770509506424e-05, {0.0, 1.0, 0.0}, -74.7716288248205},
    {-1931455.0, -5.053984910743301e-05, 3.444770509506424e-05, {0.0, 0.0, 1.0}, -72.89347041674013},
    {-1931455.0, -5.053984910743301e-05, 3.444770509506424e-05, {-0.3, 0.8, 0.52}, -56.7238551956848},
    {-1931455.0, -5.053984910743301e-05, 3.444770509506424e-05, {120000000.0, -90000000.0, -39000000.0}, 156.29504317753083},
    {-1931455.0, -5.053984910743301e-05, 3.444770509506424e-05, {-1.0, -0.2, -0.1}, 28.15883486288555},

};

// Largest absolute difference over the nine entries; std::fmax returns the non-NaN argument, so
// NaN entries in actual never raise the result and NaN must be tested separately.
double largest_difference(const Mat3& actual, const Rows& expected) {
    double largest = 0.0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            largest = std::fmax(largest, std::fabs(actual.data[i][j] - expected[i][j]));
        }
    }
    return largest;
}

TEST(PrecessionBiasMatrix, MatchesErfaInBothRegimes) {
    for (const MatrixCase& c : kPrecessionCases) {
        // One 1e-14 bound serves both regimes; the one-day-beyond cases sit beside the bound
        // cases, so using the wrong form on either side would show as a mismatch.
        EXPECT_LT(largest_difference(precession_bias_matrix(c.jd_tt), c.expected), 1e-14) << "jd_tt " << c.jd_tt;
    }
}

TEST(PrecessionBiasMatrix, BoundOfTheIau2006FormIsInclusive) {
    for (double sign : {1.0, -1.0}) {
        // 50 centuries is 1826250 days from J2000; at_bound + sign lies one day outside the bound
        // and at_bound - sign one day inside.
        const double at_bound = kJ2000 + sign * 50.0 * kDaysPerCentury;
        const Mat3 inside = precession_bias_matrix(at_bound);
        const Mat3 beyond = precession_bias_matrix(at_bound + sign);
        const Mat3 one_day_on = precession_bias_matrix(at_bound - sign);
        // One day of precession is about 0.14 arcsec; the change of model at
        // the bound jumps by tens of arcseconds.
        const double step_rad = largest_difference(inside, one_day_on.data);
        const double jump_rad = largest_difference(inside, beyond.data);
        // With an exclusive bound, at_bound would take the long-term form, so step_rad would show
        // the jump and jump_rad only a day's motion, failing both checks.
        EXPECT_LT(step_rad * kRadToArcsec, 0.5);
        EXPECT_GT(jump_rad * kRadToArcsec, 10.0);
    }
}

TEST(PrecessionBiasMatrix, AtJ2000ItIsTheFrameBiasAlone) {
    const Mat3 pb = precession_bias_matrix(kJ2000);
    const Mat3 identity = Mat3::identity();
    // Only the frame bias separates the matrix from the identity at J2000: every entry is within
    // 1e-7 of it, yet at least one differs by more than 1e-8.
    EXPECT_LT(largest_difference(pb, identity.data), 1e-7);
    EXPECT_GT(largest_difference(pb, identity.data), 1e-8);
    EXPECT_TRUE(pb.is_orthonormal(1e-15));
}

TEST(PrecessionBiasMatrix, NanEpochGivesNan) {
    // Each of the nine entries must be NaN; largest_difference would report 0 here because fmax
    // skips NaN.
    const Mat3 pb = precession_bias_matrix(std::nan(""));
    for (const auto& row : pb.data) {
        for (double value : row) {
            EXPECT_TRUE(std::isnan(value));
        }
    }
}

TEST(NutationMatrix, MatchesErfa) {
    for (const NutationCase& c : kNutationCases) {
        EXPECT_LT(largest_difference(nutation_matrix(c.eps_rad, c.dpsi_rad, c.deps_rad), c.expected), 1e-15)
            << "eps " << c.eps_rad << " dpsi " << c.dpsi_rad << " deps " << c.deps_rad;
    }
}

TEST(NutationMatrix, IsTheProductOfItsThreeRotations) {
    const double eps = 0.4090926;
    const double dpsi = -7.1e-5;
    const double deps = 3.9e-5;
    const Mat3 product =
        Mat3::mul_mat(Mat3::rot_x(-(eps + deps)), Mat3::mul_mat(Mat3::rot_z(-dpsi), Mat3::rot_x(eps)));
    // The 1e-16 bound is below one unit in the last place of the diagonal entries near 1, so those
    // must agree exactly; the product applies rot_x(eps) first, then rot_z(-dpsi), then
    // rot_x(-(eps + deps)).
    EXPECT_LT(largest_difference(nutation_matrix(eps, dpsi, deps), product.data), 1e-16);
}

TEST(EclipticLongitudeOfDate, MatchesErfa) {
    for (const LongitudeCase& c : kLongitudeCases) {
        // The nutation pair is passed as (dpsi, deps) in radians; 1e-11 degrees is about 36
        // nanoarcseconds.
        const double longitude = ecliptic_longitude_of_date(c.v, c.jd_tt, {c.dpsi_rad, c.deps_rad});
        EXPECT_NEAR(longitude, c.expected_deg, 1e-11) << "jd_tt " << c.jd_tt << " v " << c.v.x << " " << c.v.y;
        EXPECT_GT(longitude, -180.0);
        EXPECT_LE(longitude, 180.0);
    }
}

TEST(EclipticLongitudeOfDate, PinnedFrameBiasAtJ2000) {
    const std::pair<double, double> no_nutation{0.0, 0.0};
    // With zero nutation at J2000 only the frame bias moves the axes, by about 1.88e-6 degrees for
    // the x axis; the zero vector must give exactly 0.0.
    EXPECT_NEAR(ecliptic_longitude_of_date(Vec3(1.0, 0.0, 0.0), kJ2000, no_nutation), 1.88e-6, 0.01e-6);
    EXPECT_NEAR(ecliptic_longitude_of_date(Vec3(0.0, 1.0, 0.0), kJ2000, no_nutation), 90.0000044, 1e-7);
    EXPECT_NEAR(ecliptic_longitude_of_date(Vec3(0.0, 0.0, 1.0), kJ2000, no_nutation), 89.9999884, 1e-7);
    EXPECT_EQ(ecliptic_longitude_of_date(Vec3(0.0, 0.0, 0.0), kJ2000, no_nutation), 0.0);
}

TEST(EclipticLongitudeOfDate, NutationInLongitudeShiftsEclipticVectors) {
    const double jd_tt = 2460000.5;
    const double dpsi_rad = 2e-6;
    // A direction in the ecliptic of date: take the mean ecliptic longitude
    // 40 degrees back to J2000 through the transposed matrices.
    const double eps = 84381.406 / 206264.80624709636;  // close to the obliquity of date; first order is enough
    // Unit vector at ecliptic longitude 0.7 rad, about 40.1 degrees, on a plane tilted by eps
    // about the x axis; the transposed precession-bias matrix, its inverse since it is
    // orthonormal, carries the vector back to the J2000 frame.
    const Vec3 in_ecliptic(std::cos(0.7), std::sin(0.7) * std::cos(eps), std::sin(0.7) * std::sin(eps));
    const Vec3 v = Mat3::mul_vec(precession_bias_matrix(jd_tt).transpose(), in_ecliptic);
    const double without = ecliptic_longitude_of_date(v, jd_tt, {0.0, 0.0});
    const double with = ecliptic_longitude_of_date(v, jd_tt, {dpsi_rad, 0.0});
    // Dividing the change in degrees by 57.29577951308232 degrees per radian must give dpsi within
    // 0.1 percent, since nutation in longitude shifts a point on the ecliptic of date by dpsi to
    // first order.
    EXPECT_NEAR((with - without) / 57.29577951308232, dpsi_rad, 1e-3 * dpsi_rad);
}

}  // namespace
}  // namespace orvix::native

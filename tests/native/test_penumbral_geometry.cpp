// The native-only parts of the penumbral geometry: the line-ellipsoid
// intersection with its tangent tolerance, the azimuth wrap, and the
// periodic root search with its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "events/penumbral_geometry.hpp"
#include "events/periodic_roots.hpp"
#include "native_test_support.hpp"

namespace orvix::native {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPiValue = 6.283185307179586;

TEST(EllipsoidLineIntersection, LineThroughTheCentreCrossesAtBothRadii) {
    const double d = 10000.0;
    const EllipsoidLineIntersection cut = ellipsoid_line_intersection(Vec3(-d, 0.0, 0.0), Vec3(1.0, 0.0, 0.0));
    ASSERT_TRUE(cut.hit);
    EXPECT_NEAR(cut.near, d - 6378.137, 1e-9);
    EXPECT_NEAR(cut.far, d + 6378.137, 1e-9);
}

// In the equatorial plane a line y = y0 along x has D = a^2 - y0^2 exactly.
TEST(EllipsoidLineIntersection, MissWithinToleranceIsTangent) {
    const double y0 = std::sqrt(kPenumbralEquatorialRadiusSq + 5e-7);
    const EllipsoidLineIntersection cut = ellipsoid_line_intersection(Vec3(-1e4, y0, 0.0), Vec3(1.0, 0.0, 0.0));
    EXPECT_LT(cut.scaled_discriminant, 0.0);
    EXPECT_GT(cut.scaled_discriminant, -1e-6);
    ASSERT_TRUE(cut.hit);
    EXPECT_EQ(cut.near, cut.far);
    EXPECT_EQ(cut.near, -cut.half_linear / cut.quadratic);
}

TEST(EllipsoidLineIntersection, MissBeyondToleranceKeepsItsCoefficients) {
    const double y0 = std::sqrt(kPenumbralEquatorialRadiusSq + 4e-6);
    const EllipsoidLineIntersection cut = ellipsoid_line_intersection(Vec3(-1e4, y0, 0.0), Vec3(1.0, 0.0, 0.0));
    EXPECT_FALSE(cut.hit);
    EXPECT_LT(cut.scaled_discriminant, -1e-6);
    EXPECT_DOUBLE_EQ(cut.quadratic, 1.0 / kPenumbralEquatorialRadiusSq);
    EXPECT_DOUBLE_EQ(cut.half_linear, -1e4 / kPenumbralEquatorialRadiusSq);
}

// A NaN discriminant is not "below the tolerance"; it must not pass as a hit
// with NaN crossings.
TEST(EllipsoidLineIntersection, NaNDiscriminantIsAMiss) {
    const EllipsoidLineIntersection cut = ellipsoid_line_intersection(Vec3(kNaN, 0.0, 0.0), Vec3(1.0, 0.0, 0.0));
    EXPECT_TRUE(std::isnan(cut.scaled_discriminant));
    EXPECT_FALSE(cut.hit);
}

class BadDirection : public ::testing::TestWithParam<Vec3> {};

TEST_P(BadDirection, IsRefused) {
    EXPECT_EQ(runtime_message([] { ellipsoid_line_intersection(Vec3(1e4, 0.0, 0.0), GetParam()); }),
              "ellipsoid-intersection line has no finite direction");
}

INSTANTIATE_TEST_SUITE_P(Table, BadDirection,
                         ::testing::Values(Vec3(0.0, 0.0, 0.0), Vec3(kInf, 0.0, 0.0), Vec3(0.0, kNaN, 1.0),
                                           Vec3(1e200, 1e200, 0.0)));

struct Wrap {
    double input;
    double expected;
};

class WrapAzimuth : public ::testing::TestWithParam<Wrap> {};

TEST_P(WrapAzimuth, StaysInHalfOpenCircle) {
    const double wrapped = wrap_azimuth(GetParam().input);
    EXPECT_EQ(wrapped, GetParam().expected) << GetParam().input;
    EXPECT_GE(wrapped, 0.0);
    EXPECT_LT(wrapped, kTwoPiValue);
}

// fmod(x, 2 pi) + 2 pi rounds to 2 pi itself for x in (-4.4e-16, 0).
INSTANTIATE_TEST_SUITE_P(Table, WrapAzimuth,
                         ::testing::Values(Wrap{-1e-17, 0.0}, Wrap{-4e-16, 0.0}, Wrap{-1e-300, 0.0},
                                           Wrap{kTwoPiValue, 0.0}, Wrap{0.0, 0.0}, Wrap{-1.0, kTwoPiValue - 1.0},
                                           Wrap{7.0, 7.0 - kTwoPiValue}, Wrap{-kTwoPiValue, 0.0}));

TEST(WrapHalfOpen, DegreesBelowTheTurnBecomeZero) {
    EXPECT_EQ(wrap_half_open(-1e-14, 360.0), 0.0);
    EXPECT_EQ(wrap_half_open(360.0, 360.0), 0.0);
    EXPECT_EQ(wrap_half_open(-90.0, 360.0), 270.0);
}

// An objective that counts its evaluations.
struct Counted {
    AzimuthObjective f;
    int* calls;
    double operator()(double x) const {
        ++*calls;
        return f(x);
    }
};

struct Domain {
    double a;
    double b;
};

class RefusedDomain : public ::testing::TestWithParam<Domain> {};

TEST_P(RefusedDomain, BeforeAnyEvaluation) {
    int calls = 0;
    const AzimuthObjective f = Counted{[](double x) { return std::sin(x); }, &calls};
    EXPECT_EQ(runtime_message([&] { find_azimuth_roots(f, GetParam().a, GetParam().b); }),
              "azimuth root domain must be finite and ordered");
    EXPECT_EQ(calls, 0);
}

// The last two are finite bounds whose width overflows or is too wide for a
// periodic search; both would size the grid without limit.
INSTANTIATE_TEST_SUITE_P(Table, RefusedDomain,
                         ::testing::Values(Domain{1.0, 1.0}, Domain{2.0, 1.0}, Domain{kNaN, 1.0}, Domain{0.0, kNaN},
                                           Domain{-kInf, 1.0}, Domain{0.0, kInf}, Domain{-1e308, 1e308},
                                           Domain{0.0, 2.0 * kTwoPiValue + 1e-9}));

TEST(FindAzimuthRoots, WidestDomainIsAccepted) {
    const std::vector<double> roots =
        find_azimuth_roots([](double x) { return std::sin(x - 0.25); }, 0.0, 2.0 * kTwoPiValue);
    ASSERT_EQ(roots.size(), 2U);
    EXPECT_NEAR(roots[0], 0.25, 1e-12);
    EXPECT_NEAR(roots[1], 0.25 + kPi, 1e-12);
}

// Identical before and after cones make the objective 0 everywhere; without
// the refusal every cell would split to the width limit (millions of
// evaluations and "roots").
TEST(FindAzimuthRoots, VanishingObjectiveIsRefusedAfterTheGrid) {
    int calls = 0;
    const AzimuthObjective f = Counted{[](double x) { return 1e-13 * std::sin(x); }, &calls};
    EXPECT_EQ(runtime_message([&] { find_azimuth_roots(f, 0.0, kTwoPiValue); }),
              "azimuth root objective vanishes on the whole domain");
    EXPECT_EQ(calls, 361);
}

TEST(FindAzimuthRoots, ObjectiveZeroOnPartOfTheGridIsSearched) {
    const std::vector<double> roots =
        find_azimuth_roots([](double x) { return x < 1.0 ? 0.0 : x - 1.0; }, 0.5, 1.5);
    ASSERT_FALSE(roots.empty());
    EXPECT_EQ(roots.front(), 0.5);
}

struct RootCase {
    const char* name;
    AzimuthObjective f;
    double a;
    double b;
    std::vector<double> expected;
    double tolerance;
};

class FindsRoots : public ::testing::TestWithParam<RootCase> {};

TEST_P(FindsRoots, AllAndOnlyTheZeros) {
    const RootCase& c = GetParam();
    const std::vector<double> roots = find_azimuth_roots(c.f, c.a, c.b);
    ASSERT_EQ(roots.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        EXPECT_NEAR(roots[i], c.expected[i], c.tolerance) << c.name << " root " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FindsRoots,
    ::testing::Values(
        // Simple zeros found by a cell and again by its neighbour or a probe
        // come out once; the root past 2 pi is wrapped.
        RootCase{"sine", [](double x) { return std::sin(x); }, 0.5, 7.0, {0.0, kPi}, 1e-12},
        // A zero exactly at the lower end.
        RootCase{"end", [](double x) { return x - 0.5; }, 0.5, 2.0, {0.5}, 0.0},
        // Extrema that reach just past zero between grid points (two
        // crossings 1.4e-6 apart, one root after the merge): the extremum
        // step finds them from a value within the tolerance.
        RootCase{"touch_min", [](double x) { return (x - 1.30001) * (x - 1.30001) - 5e-13; }, 0.0, 3.0, {1.30001},
                 1e-6},
        RootCase{"touch_max", [](double x) { return 5e-13 - (x - 2.00003) * (x - 2.00003); }, 0.0, 3.0, {2.00003},
                 1e-6},
        // A narrow dip below zero inside one cell: two crossings 2e-4 apart
        // (slope 2e-4 there, so the 1e-12 value tolerance is 5e-9 rad).
        RootCase{"dip", [](double x) { return (x - 1.0) * (x - 1.0) - 1e-8; }, 0.0, 3.0, {0.9999, 1.0001}, 1e-8},
        // An interval narrower than one degree is one cell.
        RootCase{"narrow", [](double x) { return x - 0.1; }, 0.095, 0.105, {0.1}, 1e-12},
        RootCase{"none", [](double x) { return 2.0 + std::cos(x); }, 0.0, kTwoPiValue, {}, 0.0}),
    [](const ::testing::TestParamInfo<RootCase>& info) { return std::string(info.param.name); });

TEST(BisectAzimuthRoot, RefusesABracketWithoutSignChange) {
    EXPECT_EQ(runtime_message([] { bisect_azimuth_root([](double x) { return x; }, 1.0, 2.0, 1.0, 2.0); }),
              "azimuth root bisection lost its sign bracket");
}

TEST(DedupePeriodicAngles, MergesAcrossTwoPi) {
    EXPECT_EQ(dedupe_periodic_angles({1e-7, kTwoPiValue - 1e-7}, kAzimuthMergeToleranceRad),
              (std::vector<double>{1e-7}));
    EXPECT_EQ(dedupe_periodic_angles({kTwoPiValue - 1e-7, 0.1}, kAzimuthMergeToleranceRad),
              (std::vector<double>{0.1, kTwoPiValue - 1e-7}));
    EXPECT_EQ(dedupe_periodic_angles({2.0, 1.0, 1.0 + 1e-7, -1e-17}, kAzimuthMergeToleranceRad),
              (std::vector<double>{0.0, 1.0, 2.0}));
}

}  // namespace
}  // namespace orvix::native

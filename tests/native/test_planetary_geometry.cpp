// Apparent-place geometry against closed forms: gravitational deflection of a
// distant source, aberration of a perpendicular ray, spherical angles in the
// ecliptic, and the two longitude rates.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "ephemeris/apparent_geometry.hpp"

namespace orvix::native {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kAuKm = 149597870.7;
constexpr double kSunDeflectionKm = 2.95325008;
constexpr double kLightKmPerDay = 299792.458 * 86400.0;

double angle_between(const Vec3& a, const Vec3& b) {
    const double c = dot(a, b) / (a.norm() * b.norm());
    const Vec3 n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    return std::atan2(n.norm() / (a.norm() * b.norm()), c);
}

struct ElongationCase {
    double elongation_deg;
};

class SunDeflection : public ::testing::TestWithParam<ElongationCase> {};

// A source at infinity seen at elongation E from the Sun is pushed away from
// the Sun by (2GM/c^2 / r) cot(E / 2): 1.75 arcsec at the limb, 4 mas at
// quadrature.
TEST_P(SunDeflection, FollowsTheCotangentLawAwayFromTheSun) {
    const double elongation = GetParam().elongation_deg * kPi / 180.0;
    const Vec3 sun_km(kAuKm, 0.0, 0.0);
    const double source_distance_km = 1e20;  // so far that it lies in one direction from the Sun and the Earth
    const Vec3 source_km(std::cos(elongation) * source_distance_km, std::sin(elongation) * source_distance_km, 0.0);
    const LightDeflector sun{sun_km, kSunDeflectionKm};

    const Vec3 deflected = deflect_light(source_km, &sun, 1);

    const double expected = kSunDeflectionKm / kAuKm / std::tan(elongation / 2.0);
    EXPECT_NEAR(angle_between(source_km, deflected), expected, 1e-6 * expected + 2e-15);
    EXPECT_GT(angle_between(sun_km, deflected), elongation);
    EXPECT_NEAR(deflected.norm(), source_distance_km, 1e-15 * source_distance_km * 4);
    EXPECT_EQ(deflected.z, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Elongations, SunDeflection,
                         ::testing::Values(ElongationCase{0.2666}, ElongationCase{1.0}, ElongationCase{45.0},
                                           ElongationCase{90.0}, ElongationCase{150.0}, ElongationCase{179.0}));

TEST(Deflection, LimbValueIsTheClassicalOneAndThreeQuarterArcseconds) {
    const double limb = 959.63 / 3600.0 * kPi / 180.0;
    const LightDeflector sun{Vec3(kAuKm, 0.0, 0.0), kSunDeflectionKm};
    const Vec3 source(std::cos(limb), std::sin(limb), 0.0);
    const double arcsec = angle_between(source, deflect_light(source * 1e16, &sun, 1)) * 180.0 / kPi * 3600.0;
    EXPECT_NEAR(arcsec, 1.750, 0.002);
}

TEST(Deflection, DegenerateGeometryIsLeftAlone) {
    // Exactly representable, so that "body minus deflector at the body" is 0.
    const Vec3 body(4.0e8, 0.0, 0.0);
    // Body at the observer: returned unchanged.
    const LightDeflector sun{Vec3(kAuKm, 0.0, 0.0), kSunDeflectionKm};
    const Vec3 tiny(1e-11, 0.0, 0.0);
    const Vec3 same_tiny = deflect_light(tiny, &sun, 1);
    EXPECT_EQ(same_tiny.x, tiny.x);
    EXPECT_EQ(same_tiny.y, 0.0);
    // Deflector at the observer, and a deflector at the body: both skipped,
    // so the body keeps its place.
    const LightDeflector degenerate[] = {{Vec3(0.0, 0.0, 0.0), 1.0}, {body, 1.0}};
    const Vec3 kept = deflect_light(body, degenerate, 2);
    EXPECT_EQ(kept.x, body.x);
    EXPECT_EQ(kept.y, 0.0);
    EXPECT_EQ(kept.z, 0.0);
    // A body exactly behind the deflector stays finite thanks to the limiter.
    const LightDeflector behind{Vec3(-kAuKm, 0.0, 0.0), kSunDeflectionKm};
    const Vec3 finite = deflect_light(Vec3(kAuKm, 0.0, 0.0), &behind, 1);
    EXPECT_TRUE(std::isfinite(finite.x) && std::isfinite(finite.y) && std::isfinite(finite.z));
}

TEST(Deflection, DeflectorsActInListOrderEachOnTheTurnedDirection) {
    const LightDeflector sun{Vec3(kAuKm, 0.0, 0.0), kSunDeflectionKm};
    const LightDeflector planet{Vec3(0.0, 6.0e8, 1.0e7), 0.00282};
    const LightDeflector both[] = {sun, planet};
    const Vec3 body(1.0e9, 2.0e9, 3.0e8);
    const Vec3 once = deflect_light(deflect_light(body, &sun, 1), &planet, 1);
    const Vec3 together = deflect_light(body, both, 2);
    EXPECT_NEAR(angle_between(once, together), 0.0, 1e-15);
}

TEST(Aberration, PerpendicularVelocityTurnsByArctanBeta) {
    const double speed_km_per_day = 29.78 * 86400.0;
    const Vec3 turned = aberrate(Vec3(1.0, 0.0, 0.0), Vec3(0.0, speed_km_per_day, 0.0));
    const double beta = speed_km_per_day / kLightKmPerDay;
    EXPECT_NEAR(std::atan2(turned.y, turned.x), std::atan(beta), 1e-18);
    EXPECT_NEAR(std::atan(beta) * 180.0 / kPi * 3600.0, 20.489, 0.001);
    EXPECT_NEAR(turned.norm(), 1.0, 1e-15);
    EXPECT_EQ(turned.z, 0.0);
}

TEST(Aberration, ParallelVelocityAndZeroVelocityKeepTheDirection) {
    const Vec3 p(2.0e8, -1.0e8, 5.0e7);
    const Vec3 along = aberrate(p, p * (1e-4 * kLightKmPerDay / p.norm()));
    EXPECT_NEAR(angle_between(p, along), 0.0, 1e-15);
    const Vec3 still = aberrate(p, Vec3());
    EXPECT_NEAR(angle_between(p, still), 0.0, 1e-16);
    EXPECT_NEAR(still.norm(), p.norm(), 1e-7);
    const Vec3 zero = aberrate(Vec3(), Vec3(0.0, 1e9, 0.0));
    EXPECT_EQ(zero.norm(), 0.0);
}

TEST(EclipticPlace, IdentityAndZeroObliquityGiveTheSphericalAngles) {
    const EclipticPlace place = ecliptic_place(Vec3(1.0, 1.0, std::sqrt(2.0)), Mat3::identity(), 0.0, false);
    EXPECT_NEAR(place.longitude_deg, 45.0, 1e-13);
    EXPECT_NEAR(place.latitude_deg, 45.0, 1e-13);
    EXPECT_NEAR(place.distance_km, 2.0, 1e-15);
    const EclipticPlace west = ecliptic_place(Vec3(0.0, -3.0, 0.0), Mat3::identity(), 0.0, false);
    EXPECT_NEAR(west.longitude_deg, 270.0, 1e-12);
}

TEST(EclipticPlace, ObliquityTiltsTheEquatorialPole) {
    const double eps = 23.4392911 * kPi / 180.0;
    const EclipticPlace pole = ecliptic_place(Vec3(0.0, 0.0, 5.0), Mat3::identity(), eps, false);
    EXPECT_NEAR(pole.longitude_deg, 90.0, 1e-12);
    EXPECT_NEAR(pole.latitude_deg, 90.0 - 23.4392911, 1e-12);
    EXPECT_NEAR(pole.distance_km, 5.0, 1e-15);
}

TEST(EclipticPlace, MatrixIsAppliedBeforeTheObliquity) {
    // In the frame turned by +90 degrees about z, the vector (0, 1, 0) lies
    // on the x axis, so no obliquity moves it.
    const EclipticPlace place = ecliptic_place(Vec3(0.0, 1.0, 0.0), Mat3::rot_z(kPi / 2.0), 0.4, false);
    EXPECT_NEAR(place.longitude_deg, 0.0, 1e-12);
    EXPECT_NEAR(place.latitude_deg, 0.0, 1e-12);
}

TEST(EclipticPlace, LongitudeRoundingToThreeSixtyBecomesZero) {
    const EclipticPlace place = ecliptic_place(Vec3(1.0, -1e-300, 0.0), Mat3::identity(), 0.0, false);
    EXPECT_EQ(place.longitude_deg, 0.0);
}

TEST(EclipticPlace, ZeroVectorFailsOnlyInAFullEvaluation) {
    const EclipticPlace longitude = ecliptic_place(Vec3(), Mat3::identity(), 0.4, true);
    EXPECT_EQ(longitude.longitude_deg, 0.0);
    EXPECT_EQ(longitude.latitude_deg, 0.0);
    EXPECT_EQ(longitude.distance_km, 0.0);
    try {
        ecliptic_place(Vec3(1.0, 2.0, 3.0), Mat3(), 0.4, false);
        FAIL() << "a zero matrix must leave a zero vector";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "native planetary evaluator received a zero-magnitude equatorial vector");
    }
}

struct RateCase {
    double obliquity_deg;
    double phase_deg;
    double latitude_rate;  // z motion added to the ecliptic orbit (km/day)
};

class EclipticRate : public ::testing::TestWithParam<RateCase> {};

// A body on a circle of radius R in the ecliptic moving at angular rate w:
// written in the equator (rotated back by the obliquity), its rate is w.
TEST_P(EclipticRate, RecoversTheAngularRateOfAnEclipticCircle) {
    const RateCase c = GetParam();
    const double eps = c.obliquity_deg * kPi / 180.0;
    const double phase = c.phase_deg * kPi / 180.0;
    const double radius_km = 1.5e8;
    const double rate_rad_per_day = 0.0172;
    const Vec3 ecl_p(radius_km * std::cos(phase), radius_km * std::sin(phase), 3.0e6);
    const Vec3 ecl_v(-radius_km * rate_rad_per_day * std::sin(phase), radius_km * rate_rad_per_day * std::cos(phase),
                     c.latitude_rate);
    // Equatorial = rot_x(-eps) applied to ecliptic.
    const auto to_equator = [&](const Vec3& v) {
        return Vec3(v.x, std::cos(eps) * v.y - std::sin(eps) * v.z, std::sin(eps) * v.y + std::cos(eps) * v.z);
    };
    const double rate = ecliptic_longitude_rate(to_equator(ecl_p), to_equator(ecl_v), eps);
    EXPECT_NEAR(rate, rate_rad_per_day * 180.0 / kPi, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Orbits, EclipticRate,
                         ::testing::Values(RateCase{0.0, 10.0, 0.0}, RateCase{23.44, 100.0, 5.0e4},
                                           RateCase{23.44, 250.0, -1.0e5}, RateCase{-40.0, 359.0, 1.0}));

TEST(EclipticRate, VanishingProjectionGivesZero) {
    EXPECT_EQ(ecliptic_longitude_rate(Vec3(0.0, 0.0, 4.0e8), Vec3(1e6, 1e6, 0.0), 0.0), 0.0);
    EXPECT_EQ(ecliptic_longitude_rate(Vec3(1e-10, 0.0, 0.0), Vec3(0.0, 1.0, 0.0), 0.0), 0.0);
    // Just above the threshold the ratio is used.
    EXPECT_NE(ecliptic_longitude_rate(Vec3(2e-9, 0.0, 0.0), Vec3(0.0, 1.0, 0.0), 0.0), 0.0);
}

struct CentralCase {
    double minus_deg;
    double plus_deg;
    double step_days;
    double expected;
};

class CentralRate : public ::testing::TestWithParam<CentralCase> {};

TEST_P(CentralRate, WrapsTheDifferenceIntoTheHalfOpenCircle) {
    const CentralCase c = GetParam();
    EXPECT_EQ(central_longitude_rate(c.minus_deg, c.plus_deg, c.step_days), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Differences, CentralRate,
                         ::testing::Values(CentralCase{359.5, 0.5, 0.5, 1.0}, CentralCase{0.5, 359.5, 0.5, -1.0},
                                           CentralCase{10.0, 190.0, 1.0, -90.0},  // +180 counts as -180
                                           CentralCase{190.0, 10.0, 1.0, -90.0},
                                           CentralCase{100.0, 101.0, 0.25, 2.0},
                                           CentralCase{100.0, 101.0, -0.25, -2.0}));

}  // namespace
}  // namespace orvix::native

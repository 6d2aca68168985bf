// Annual aberration of a direction by an Earth evaluator's velocity, which
// Python reaches only inside the topocentric altitude.
#include <gtest/gtest.h>

#include <cmath>

#include "events/topocentric_altitude.hpp"
#include "numerics/light_time.hpp"

namespace orvix::native {
namespace {

// Kilometres light travels in a day.
constexpr double kLightKmPerDay = 299792.458 * 86400.0;

// An Earth at rest at the origin with a fixed velocity (km per day), which
// records the epoch it was asked for.
class MovingEarth : public IEvaluator {
public:
    MovingEarth(double vx, double vy, double vz) : vx_(vx), vy_(vy), vz_(vz) {}
    mutable double asked_epoch = 0.0;

protected:
    void compute_state(double epoch, StateVessel& out) const override {
        asked_epoch = epoch;
        out = {0.0, 0.0, 0.0, vx_, vy_, vz_};
    }

private:
    double vx_, vy_, vz_;
};

TEST(StellarAberration, PerpendicularVelocityTurnsTheDirectionByBeta) {
    // beta = 1e-4 along y, the target along x: the place moves towards +y by
    // atan(beta) (20.6 arcsec), to 1e-11 rad.
    const MovingEarth earth(0.0, 1e-4 * kLightKmPerDay, 0.0);
    const Vec3 target(1.5e8, 0.0, 0.0);
    const Vec3 turned = apply_stellar_aberration(target, earth, 2460000.25);
    EXPECT_EQ(earth.asked_epoch, 2460000.25);
    EXPECT_NEAR(std::atan2(turned.y, turned.x), 1e-4, 1e-11);
    EXPECT_DOUBLE_EQ(turned.z, 0.0);
    EXPECT_NEAR(turned.norm(), target.norm(), 1e-7);
}

TEST(StellarAberration, VelocityAlongTheLineOfSightLeavesTheDirection) {
    const MovingEarth earth(-3e-4 * kLightKmPerDay, 0.0, 0.0);
    const Vec3 turned = apply_stellar_aberration(Vec3(2.0, 0.0, 0.0), earth, 2451545.0);
    EXPECT_DOUBLE_EQ(turned.x, 2.0);
    EXPECT_EQ(turned.y, 0.0);
    EXPECT_EQ(turned.z, 0.0);
}

TEST(StellarAberration, ObliqueVelocityKeepsTheLengthAndMovesTowardsTheApex) {
    // The classical displacement beta sin(theta), theta the angle between the
    // direction and the velocity, to first order in beta.
    const double beta = 1e-4;
    const MovingEarth earth(beta * kLightKmPerDay * 0.6, beta * kLightKmPerDay * 0.8, 0.0);
    const Vec3 target(0.0, 0.0, 3.8e5);
    const Vec3 turned = apply_stellar_aberration(target, earth, 2460000.5);
    EXPECT_NEAR(turned.norm(), target.norm(), 1e-9);
    EXPECT_NEAR(angular_separation_vectors(target, turned) * 0.017453292519943295, beta, 1e-11);
    EXPECT_NEAR(std::atan2(turned.y, turned.x), std::atan2(0.8, 0.6), 1e-9);
}

TEST(StellarAberration, TinyVectorsAreReturnedAsGiven) {
    const MovingEarth earth(1e9, 0.0, 0.0);
    const Vec3 tiny(1e-11, 0.0, 0.0);
    const Vec3 turned = apply_stellar_aberration(tiny, earth, 2451545.0);
    EXPECT_EQ(turned.x, tiny.x);
    EXPECT_EQ(turned.y, 0.0);
    EXPECT_EQ(turned.z, 0.0);
}

}  // namespace
}  // namespace orvix::native

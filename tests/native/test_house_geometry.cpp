// The intersection choice of the curved house systems where Python cannot
// steer it: both intersections on the horizon, where the bounding arc and its
// midpoint decide, and the tie rules shared with the chart angles.
#include <gtest/gtest.h>

#include <stdexcept>

#include "astrology/angles.hpp"
#include "astrology/houses.hpp"
#include "numerics/vec3.hpp"

namespace orvix::native {
namespace {

// Obliquity 0 and a circle of pole (1, 0, 0): the intersections are the
// longitudes 270 (the first candidate) and 90, both on the horizon of a
// zenith at the ecliptic pole.
const Vec3 kNormal(1.0, 0.0, 0.0);
const Vec3 kPoleZenith(0.0, 0.0, 1.0);
const Vec3 kPole = ecliptic_pole(0.0);

struct ArcCase {
    double arc_start_deg;
    double arc_end_deg;
    double expected_deg;
};

class IntersectionOnTheHorizon : public ::testing::TestWithParam<ArcCase> {};

TEST_P(IntersectionOnTheHorizon, TheBoundingArcDecides) {
    const ArcCase& c = GetParam();
    for (const HorizonSide side : {HorizonSide::above, HorizonSide::below}) {
        EXPECT_EQ(ecliptic_circle_intersection_deg(kNormal, kPoleZenith, kPole, side, c.arc_start_deg, c.arc_end_deg),
                  c.expected_deg)
            << c.arc_start_deg << " to " << c.arc_end_deg;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arcs, IntersectionOnTheHorizon,
    ::testing::Values(ArcCase{200.0, 300.0, 270.0},  // the first candidate inside
                      ArcCase{50.0, 120.0, 90.0},    // its opposite inside
                      ArcCase{100.0, 200.0, 90.0},   // neither: nearer the midpoint 150
                      ArcCase{300.0, 20.0, 270.0},   // neither, across 0: midpoint 340
                      ArcCase{140.0, 220.0, 270.0},  // neither, both 90 from the midpoint: the first
                      ArcCase{0.0, 0.0, 270.0}));    // an empty arc, midpoint 0: the first

TEST(IntersectionChoice, SideOfTheHorizonBeyondTheTolerance) {
    // The first candidate, (0, -1, 0), lies 1 above this horizon.
    const Vec3 zenith(0.0, -1.0, 0.0);
    EXPECT_EQ(ecliptic_circle_intersection_deg(kNormal, zenith, kPole, HorizonSide::above, 100.0, 200.0), 270.0);
    EXPECT_EQ(ecliptic_circle_intersection_deg(kNormal, zenith, kPole, HorizonSide::below, 200.0, 300.0), 90.0);
    // 1e-13 above counts as on the horizon: the arc decides.
    const Vec3 grazing(0.0, -1e-13, 1.0);
    EXPECT_EQ(ecliptic_circle_intersection_deg(kNormal, grazing, kPole, HorizonSide::above, 50.0, 120.0), 90.0);
    const Vec3 clear(0.0, -2e-12, 1.0);
    EXPECT_EQ(ecliptic_circle_intersection_deg(kNormal, clear, kPole, HorizonSide::above, 50.0, 120.0), 270.0);
}

TEST(IntersectionChoice, CircleParallelToTheEclipticFails) {
    EXPECT_THROW(ecliptic_circle_intersection_deg(Vec3(0.0, 0.0, 2.0), kPoleZenith, kPole, HorizonSide::above, 0.0,
                                                  90.0),
                 std::runtime_error);
}

TEST(NearerCandidate, StrictlyNearerSecondElseFirst) {
    EXPECT_EQ(nearer_candidate_deg(10.0, 190.0, 100.0), 10.0);
    EXPECT_EQ(nearer_candidate_deg(10.0, 190.0, 100.5), 190.0);
    EXPECT_EQ(nearer_candidate_deg(350.0, 170.0, 5.0), 350.0);
    EXPECT_EQ(circular_distance_deg(350.0, 10.0), 20.0);
    EXPECT_EQ(circular_distance_deg(0.0, 180.0), 180.0);
}

}  // namespace
}  // namespace orvix::native

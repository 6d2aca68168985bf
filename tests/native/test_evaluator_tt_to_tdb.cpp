// Stopping rules of the TT-to-TDB fixed point, driven by corrections that
// reach each rule; the real periodic term is checked against CSPICE in Python.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "ephemeris/tt_to_tdb_evaluator.hpp"

namespace orvix::native {
namespace {

constexpr double jd_tt = 2451545.0;
constexpr double one_ulp_days = 4.656612873077393e-10;  // spacing of doubles near 2451545

// Corrections that put the estimate one place above jd_tt from jd_tt and back
// onto jd_tt from there, 40 microseconds apart: far beyond the 1e-15 s
// tolerance, so only the repeated estimate can end the iteration.
double two_cycle_correction_s(double jd_estimate) { return jd_estimate == jd_tt ? 2.5e-5 : 1.0e-5; }

// A correction that never settles and never repeats an estimate.
int diverging_calls = 0;
double diverging_correction_s(double) { return 1.0 * ++diverging_calls; }

double constant_correction_s(double) { return 0.5; }

TEST(TtToTdbFixedPoint, StopsWhenTheEstimateStepsBackAndForth) {
    ASSERT_EQ(std::nextafter(jd_tt, 3e6) - jd_tt, one_ulp_days);
    ASSERT_EQ(jd_tt + 2.5e-5 / 86400.0, std::nextafter(jd_tt, 3e6));
    ASSERT_EQ(jd_tt + 1.0e-5 / 86400.0, jd_tt);
    const double jd_tdb = tdb_fixed_point(jd_tt, two_cycle_correction_s);
    EXPECT_TRUE(jd_tdb == jd_tt || jd_tdb == std::nextafter(jd_tt, 3e6));
}

TEST(TtToTdbFixedPoint, SettlesOnAConstantCorrection) {
    EXPECT_EQ(tdb_fixed_point(0.25, constant_correction_s), 0.25 + 0.5 / 86400.0);
}

TEST(TtToTdbFixedPoint, ReportsNonConvergence) {
    diverging_calls = 0;
    try {
        tdb_fixed_point(0.25, diverging_correction_s);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "NAIF LSK TT-to-TDB fixed-point iteration did not converge");
    }
    EXPECT_EQ(diverging_calls, 8);
}

TEST(TtToTdbFixedPoint, RefusesNonFiniteEpochs) {
    for (const double epoch : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        EXPECT_THROW(tdb_fixed_point(epoch, constant_correction_s), std::invalid_argument);
        EXPECT_THROW(tt_to_tdb_jd(epoch), std::invalid_argument);
    }
}

}  // namespace
}  // namespace orvix::native

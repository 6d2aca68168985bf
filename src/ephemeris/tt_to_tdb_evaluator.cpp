#include "ephemeris/tt_to_tdb_evaluator.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "numerics/conversions.hpp"
#include "numerics/epoch.hpp"
#include "numerics/require_present.hpp"
#include "time_orientation/lsk.hpp"

namespace orvix::native {
namespace {

constexpr double correction_tolerance_s = 1e-15;
constexpr int max_iterations = 8;

double periodic_tdb_minus_tt_s(double jd_tdb) {
    const double mean_anomaly =
        std::remainder((jd_tdb - kJ2000Jd) * kSecondsPerDay * kDefaultDeltetM1 + kDefaultDeltetM0,
                       kTwoPi);
    return kDefaultDeltetK * std::sin(mean_anomaly + kDefaultDeltetEb * std::sin(mean_anomaly));
}

}  // namespace

double tdb_fixed_point(double jd_tt, double (*correction_s)(double jd_tdb_estimate)) {
    if (!std::isfinite(jd_tt)) {
        throw std::invalid_argument("TT evaluator epoch must be finite");
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double estimate = jd_tt;
    double earlier_estimate = nan;
    double previous_correction = nan;
    for (int iteration = 0; iteration < max_iterations; ++iteration) {
        const double correction = correction_s(estimate);
        const double next = jd_tt + correction / kSecondsPerDay;
        if (std::isfinite(previous_correction) && std::fabs(correction - previous_correction) <= correction_tolerance_s) {
            return next;
        }
        // Near J2000 one unit in the last place of a JD is about 4e-5 s, so
        // neighbouring estimates give corrections some 1e-14 s apart: the
        // tolerance above may never be met while the estimate already stands
        // still, or steps back and forth between two neighbours. Either
        // repetition is the fixed point at the resolution of a double.
        if (next == estimate || next == earlier_estimate) {
            return next;
        }
        previous_correction = correction;
        earlier_estimate = estimate;
        estimate = next;
    }
    throw std::runtime_error("NAIF LSK TT-to-TDB fixed-point iteration did not converge");
}

double tt_to_tdb_jd(double jd_tt) { return tdb_fixed_point(jd_tt, periodic_tdb_minus_tt_s); }

TtToTdbEvaluator::TtToTdbEvaluator(std::shared_ptr<IEvaluator> raw_tdb_evaluator)
    : raw_tdb_evaluator_(std::move(raw_tdb_evaluator)) {
    require_present(raw_tdb_evaluator_, "TtToTdbEvaluator requires a raw evaluator");
}

void TtToTdbEvaluator::compute_state(double jd_tt, StateVessel& out) const {
    raw_tdb_evaluator_->evaluate(tt_to_tdb_jd(jd_tt), out);
}

}  // namespace orvix::native

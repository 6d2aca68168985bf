// TT epochs for TDB evaluators, through the periodic TDB - TT term of the NAIF
// leap-second model with its default constants (K, EB, M0, M1), so it works
// before any leap-second kernel is loaded.
#pragma once

#include <memory>

#include "ephemeris/evaluator.hpp"

namespace orvix::native {

// JD TT to JD TDB: a = jd_tt + K sin(M + EB sin M) / 86400 with M the mean
// anomaly at a, solved by fixed-point iteration (at most 8 steps, stop when
// the correction changes by <= 1e-15 s or the estimate repeats). Throws
// std::invalid_argument "TT evaluator epoch must be finite" for a non-finite
// jd_tt, std::runtime_error "NAIF LSK TT-to-TDB fixed-point iteration did not
// converge" otherwise.
double tt_to_tdb_jd(double jd_tt);

// The same iteration for any correction (seconds, as a function of the TDB
// estimate in JD): the schedule and the stopping rules of tt_to_tdb_jd.
double tdb_fixed_point(double jd_tt, double (*correction_s)(double jd_tdb_estimate));

// Evaluates a TDB evaluator at TT epochs: state at tt_to_tdb_jd(epoch).
class TtToTdbEvaluator final : public IEvaluator {
public:
    // Throws std::invalid_argument "TtToTdbEvaluator requires a raw evaluator"
    // for an empty pointer.
    explicit TtToTdbEvaluator(std::shared_ptr<IEvaluator> raw_tdb_evaluator);

protected:
    void compute_state(double jd_tt, StateVessel& out) const override;

private:
    std::shared_ptr<IEvaluator> raw_tdb_evaluator_;
};

}  // namespace orvix::native

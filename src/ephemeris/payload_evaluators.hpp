// Evaluators built directly from numbers the Python caller supplies: a table
// of equal-length Chebyshev records, and a table of discrete states
// interpolated by Hermite polynomials (SPK type 13).
#pragma once

#include <cstddef>
#include <vector>

#include "ephemeris/evaluator.hpp"

namespace orvix::native {

// Chebyshev records of `interval` seconds from `init` seconds past J2000 TDB;
// coefficients record-major, then component, then coefficient, highest degree
// first within a series. Evaluated at JD TDB: the component_count series of
// the record holding the epoch go to out[0 ..], zeros to the rest; no
// derivative is taken. Construction validates with the name
// "ChebyshevEvaluator" (std::invalid_argument).
class ChebyshevEvaluator final : public IEvaluator {
public:
    ChebyshevEvaluator(double init_s, double interval_s, std::size_t record_count, std::size_t component_count,
                       std::size_t coefficient_count, std::vector<double> coefficients);

protected:
    // Outside [init, init + record_count x interval]: std::invalid_argument
    // "ChebyshevEvaluator epoch is outside payload coverage".
    void compute_state(double jd_tdb, StateVessel& out) const override;

private:
    double init_s_;
    double interval_s_;
    std::size_t record_count_;
    std::size_t component_count_;
    std::size_t coefficient_count_;
    std::vector<double> coefficients_;
};

// N strictly increasing epochs (JD TDB) and 6 x N component-major states
// (km, km/s), interpolated over `window` states around the epoch; gives
// position in km and velocity in km/day. No coverage check: epochs beyond the
// table use its end windows. Construction validates with the name
// "Type13Evaluator". Python also knows this class as `LagrangeEvaluator`.
class Type13Evaluator final : public IEvaluator {
public:
    Type13Evaluator(std::vector<double> epochs_jd, std::vector<double> states, std::size_t window);

protected:
    void compute_state(double jd_tdb, StateVessel& out) const override;

private:
    std::vector<double> epochs_jd_;
    std::vector<double> states_;
    std::size_t window_;
};

}  // namespace orvix::native

/*
 * Wraps caller-supplied Chebyshev records and type-13 state tables as IEvaluator subclasses. Each
 * constructor moves its data into members and validates the stored copy, so bad data throws before
 * the object exists. compute_state then only reads those members.
 */
#include "ephemeris/payload_evaluators.hpp"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "ephemeris/payload_validation.hpp"
#include "numerics/chebyshev.hpp"
#include "numerics/epoch.hpp"
#include "numerics/hermite.hpp"

namespace orvix::native {

ChebyshevEvaluator::ChebyshevEvaluator(double init_s, double interval_s, std::size_t record_count,
                                       std::size_t component_count, std::size_t coefficient_count,
                                       std::vector<double> coefficients)
    : init_s_(init_s),
      interval_s_(interval_s),
      record_count_(record_count),
      component_count_(component_count),
      coefficient_count_(coefficient_count),
      coefficients_(std::move(coefficients)) {
    validate_chebyshev_payload(init_s_, interval_s_, record_count_, component_count_, coefficient_count_,
                               coefficients_, "ChebyshevEvaluator");
}

void ChebyshevEvaluator::compute_state(double jd_tdb, StateVessel& out) const {
    const double offset_s = (jd_tdb - kJ2000Jd) * kSecondsPerDay - init_s_;
    const double span_s = static_cast<double>(record_count_) * interval_s_;
    // The negated test also refuses a NaN offset; the end of coverage itself is accepted.
    if (!(offset_s >= 0.0) || offset_s > span_s) {
        throw std::invalid_argument("ChebyshevEvaluator epoch is outside payload coverage");
    }
    const double record = std::floor(offset_s / interval_s_);
    // The payload's very end belongs to the last record (at s = 1); the >=
    // also keeps a quotient rounded up past the last record inside it.
    const std::size_t record_index = record >= static_cast<double>(record_count_)
                                         ? record_count_ - 1
                                         : static_cast<std::size_t>(record);
    // s maps the record onto [-1, 1]. Example: init 0, interval 86400, 10 records: offset 43200
    // gives record 0 and s = 0; offset 864000 gives floor 10, which is clamped to record 9, and s
    // = 1.
    const double s = 2.0 * (offset_s - static_cast<double>(record_index) * interval_s_) / interval_s_ - 1.0;

    // Records are laid out record-major, so one record's series occupy component_count x
    // coefficient_count consecutive values.
    const double* block = coefficients_.data() + record_index * component_count_ * coefficient_count_;
    // Zeroing first leaves the components beyond component_count at 0.0, since compute_state must
    // write all six.
    out.fill(0.0);
    // Both branches evaluate the same block. The AVX2 routine is used only for exactly three
    // components on a processor that reports AVX2 at run time.
    if (component_count_ == 3 && runtime_avx2_available()) {
        clenshaw3_avx2_value(block, coefficient_count_, s, out.data(), coefficient_count_);
    } else {
        chebyshev_clenshaw_descending(block, coefficient_count_, component_count_, s, out.data(),
                                      coefficient_count_);
    }
}

Type13Evaluator::Type13Evaluator(std::vector<double> epochs_jd, std::vector<double> states, std::size_t window)
    : epochs_jd_(std::move(epochs_jd)), states_(std::move(states)), window_(window) {
    validate_type13_states(epochs_jd_, states_, window_, "Type13Evaluator");
}

void Type13Evaluator::compute_state(double jd_tdb, StateVessel& out) const {
    type13_interpolate(epochs_jd_.data(), states_.data(), epochs_jd_.size(), window_, jd_tdb, out.data());
}

}  // namespace orvix::native

/*
 * Builds states from the states of other evaluators, component by component. Each composite calls
 * its sources through their public evaluate, so each source's own finite-epoch check and memo
 * apply. It then writes the difference, sum or negation into out.
 */
#include "ephemeris/composite_evaluators.hpp"

#include <cstddef>
#include <utility>

#include "numerics/require_present.hpp"

namespace orvix::native {

RelativeEvaluator::RelativeEvaluator(std::shared_ptr<IEvaluator> first, std::shared_ptr<IEvaluator> second)
    : first_(std::move(first)), second_(std::move(second)) {
    // Empty sources are rejected here, so compute_state can dereference both pointers without
    // checking.
    require_present(first_, "RelativeEvaluator requires a first source evaluator");
    require_present(second_, "RelativeEvaluator requires a second source evaluator");
}

void RelativeEvaluator::compute_state(double epoch, StateVessel& out) const {
    // The sources fill zero-initialised locals. The loop then writes every element of out, so
    // nothing left in out from before survives.
    StateVessel first_state{};
    StateVessel second_state{};
    first_->evaluate(epoch, first_state);
    second_->evaluate(epoch, second_state);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = first_state[i] - second_state[i];
    }
}

SumEvaluator::SumEvaluator(std::shared_ptr<IEvaluator> first, std::shared_ptr<IEvaluator> second)
    : first_(std::move(first)), second_(std::move(second)) {
    require_present(first_, "SumEvaluator requires a first source evaluator");
    require_present(second_, "SumEvaluator requires a second source evaluator");
}

void SumEvaluator::compute_state(double epoch, StateVessel& out) const {
    StateVessel first_state{};
    StateVessel second_state{};
    first_->evaluate(epoch, first_state);
    second_->evaluate(epoch, second_state);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = first_state[i] + second_state[i];
    }
}

NegateEvaluator::NegateEvaluator(std::shared_ptr<IEvaluator> source) : source_(std::move(source)) {
    require_present(source_, "NegateEvaluator requires a source evaluator");
}

// A single source is evaluated and each component's sign is flipped.
void NegateEvaluator::compute_state(double epoch, StateVessel& out) const {
    StateVessel source_state{};
    source_->evaluate(epoch, source_state);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = -source_state[i];
    }
}

}  // namespace orvix::native

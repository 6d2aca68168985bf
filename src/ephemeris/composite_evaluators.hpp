// Evaluators composed of others: difference, sum and negation of states. The
// Python package chains kernel segments (each relative to its own centre) into
// the states it needs with these. A composite owns a share of each source and
// has its own memo, so a composite shared by several objectives is computed
// once per epoch.
#pragma once

#include <memory>

#include "ephemeris/evaluator.hpp"

namespace orvix::native {

// first(t) - second(t), all six components. Empty pointers throw
// std::invalid_argument "RelativeEvaluator requires a first source evaluator"
// (or "... a second source evaluator").
class RelativeEvaluator final : public IEvaluator {
public:
    RelativeEvaluator(std::shared_ptr<IEvaluator> first, std::shared_ptr<IEvaluator> second);

protected:
    void compute_state(double epoch, StateVessel& out) const override;

private:
    std::shared_ptr<IEvaluator> first_;
    std::shared_ptr<IEvaluator> second_;
};

// first(t) + second(t), all six components. Empty pointers throw
// std::invalid_argument "SumEvaluator requires a first source evaluator"
// (or "... a second source evaluator").
class SumEvaluator final : public IEvaluator {
public:
    SumEvaluator(std::shared_ptr<IEvaluator> first, std::shared_ptr<IEvaluator> second);

protected:
    void compute_state(double epoch, StateVessel& out) const override;

private:
    std::shared_ptr<IEvaluator> first_;
    std::shared_ptr<IEvaluator> second_;
};

// -source(t), all six components. An empty pointer throws
// std::invalid_argument "NegateEvaluator requires a source evaluator".
class NegateEvaluator final : public IEvaluator {
public:
    explicit NegateEvaluator(std::shared_ptr<IEvaluator> source);

protected:
    void compute_state(double epoch, StateVessel& out) const override;

private:
    std::shared_ptr<IEvaluator> source_;
};

}  // namespace orvix::native

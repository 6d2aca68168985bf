// Position evaluators: the interface every position source of the module
// implements, with its one-entry memo.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>

namespace orvix::native {

// Six-value state of a body: position x, y, z in km, then velocity x, y, z in
// km per day, whatever the source's own units.
using StateVessel = std::array<double, 6>;

// Abstract base of all position evaluators. Searches ask one evaluator for the
// same epoch several times in a row (often through composites sharing a
// source), so the last computed state is kept and a repeated request costs one
// locked copy. Subclass data is fixed at construction; only the memo changes.
class IEvaluator {
public:
    IEvaluator(const IEvaluator&) = delete;
    IEvaluator& operator=(const IEvaluator&) = delete;
    virtual ~IEvaluator();

    // Fills out with the state at epoch (Julian date in the evaluator's input
    // scale). A non-finite epoch throws std::invalid_argument "native evaluator
    // epoch must be finite". An epoch equal to the memo epoch (0.0 == -0.0)
    // is answered from the memo; otherwise compute_state runs with no lock held
    // and its result becomes the memo. Errors of compute_state propagate and
    // leave the memo as it was.
    void evaluate(double epoch, StateVessel& out) const;

    // out[i] = state at epochs[i] for i = 0 .. count - 1, in order, with the
    // memo rule of evaluate per epoch; a non-finite epochs[i] throws after
    // out[0 .. i-1] have been written.
    virtual void evaluate_batch(const double* epochs, std::size_t count, StateVessel* out) const;

protected:
    IEvaluator() = default;

    // The uncached state at epoch. Writes all six components (0.0 where the
    // source has fewer) and is safe to run on one object from several threads.
    virtual void compute_state(double epoch, StateVessel& out) const = 0;

private:
    // The flag, not a sentinel epoch, marks the empty memo: every finite epoch
    // is a valid request, so no epoch value can stand for "nothing stored".
    mutable bool memo_filled_ = false;
    mutable double memo_epoch_ = 0.0;
    mutable StateVessel memo_state_{};
    mutable std::mutex memo_mutex_;
};

}  // namespace orvix::native

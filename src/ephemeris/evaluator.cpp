#include "ephemeris/evaluator.hpp"

#include <cmath>
#include <stdexcept>

namespace orvix::native {
namespace {

#ifdef ORVIX_TEST_UNLOCKED_MEMO
// Test builds only (ORVIX_TEST_UNLOCKED_MEMO=ON, never shipped): the memo
// without its lock, to show that the thread sanitizer pass catches the race.
struct MemoLock {
    explicit MemoLock(std::mutex&) noexcept {}
};
#else
using MemoLock = std::lock_guard<std::mutex>;
#endif

}  // namespace

IEvaluator::~IEvaluator() = default;

void IEvaluator::evaluate(double epoch, StateVessel& out) const {
    if (!std::isfinite(epoch)) {
        throw std::invalid_argument("native evaluator epoch must be finite");
    }
    {
        MemoLock lock(memo_mutex_);
        if (memo_filled_ && memo_epoch_ == epoch) {
            out = memo_state_;
            return;
        }
    }
    // The computation runs unlocked: a composite evaluates its sources here,
    // and holding this mutex across that would nest evaluator locks.
    StateVessel computed{};
    compute_state(epoch, computed);
    {
        MemoLock lock(memo_mutex_);
        memo_state_ = computed;
        memo_epoch_ = epoch;
        memo_filled_ = true;
    }
    out = computed;
}

void IEvaluator::evaluate_batch(const double* epochs, std::size_t count, StateVessel* out) const {
    for (std::size_t i = 0; i < count; ++i) {
        evaluate(epochs[i], out[i]);
    }
}

}  // namespace orvix::native

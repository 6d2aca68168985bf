// The one-entry memo of every evaluator, seen through a subclass that counts
// its computations (Python cannot subclass the interface).
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ephemeris/composite_evaluators.hpp"
#include "ephemeris/evaluator.hpp"
#include "ephemeris/fixed_star_evaluator.hpp"
#include "ephemeris/tt_to_tdb_evaluator.hpp"

namespace orvix::native {
namespace {

// State (epoch, 2 epoch, ..., 6 epoch) plus a per-object offset; counts every
// uncached computation.
class CountingEvaluator : public IEvaluator {
public:
    // The offset is added to every component, so a computed state differs from the zero state an
    // empty memo would hold.
    explicit CountingEvaluator(double offset = 0.0) : offset_(offset) {}
    // computations_ is atomic and mutable because compute_state is const and may run on several
    // threads at once in the concurrency test.
    int computations() const { return computations_.load(); }

protected:
    void compute_state(double epoch, StateVessel& out) const override {
        ++computations_;
        // Component i receives (i + 1) * epoch + offset. For example, epoch 2 with offset 0 gives
        // 2, 4, 6, 8, 10, 12.
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = static_cast<double>(i + 1) * epoch + offset_;
        }
    }

private:
    double offset_;
    mutable std::atomic<int> computations_{0};
};

// Throws for negative epochs, after scribbling on its output.
class FailingBelowZero : public CountingEvaluator {
protected:
    void compute_state(double epoch, StateVessel& out) const override {
        // The base computation runs and counts first, so a throw arrives after the output has
        // already been written.
        CountingEvaluator::compute_state(epoch, out);
        if (epoch < 0.0) {
            throw std::domain_error("negative epoch");
        }
    }
};

// Writes only its first component.
class WritesOneComponent : public IEvaluator {
protected:
    // Components 1 through 5 are never written by this computation.
    void compute_state(double epoch, StateVessel& out) const override { out[0] = epoch; }
};

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Returns a fresh zero-initialized vessel filled by the public evaluate path, which applies the
// memo.
StateVessel evaluate(const IEvaluator& evaluator, double epoch) {
    StateVessel out{};
    evaluator.evaluate(epoch, out);
    return out;
}

TEST(EvaluatorMemo, RepeatedEpochIsAnsweredFromTheMemo) {
    CountingEvaluator evaluator;
    const StateVessel first = evaluate(evaluator, 2451545.25);
    const StateVessel second = evaluate(evaluator, 2451545.25);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first[5], 6.0 * 2451545.25);
    EXPECT_EQ(evaluator.computations(), 1);
}

// The memo holds one entry: alternating between 1.0 and 2.0 misses on every call, giving 6
// computations for 6 calls.
TEST(EvaluatorMemo, AlternatingEpochsRecomputeEveryTime) {
    CountingEvaluator evaluator;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(evaluate(evaluator, 1.0)[0], 1.0);
        EXPECT_EQ(evaluate(evaluator, 2.0)[0], 2.0);
    }
    EXPECT_EQ(evaluator.computations(), 6);
}

// An empty memo holds epoch 0.0 and a zero state: a request for 0.0 (or any
// value the empty memo could be mistaken for) must still be computed.
TEST(EvaluatorMemo, EmptyMemoNeverAnswers) {
    // Each epoch gets a fresh evaluator, so every call here is the first one. An offset of 5 makes
    // a real computation distinguishable from a memo hit returning zeros.
    for (const double epoch : {0.0, -0.0, -1.0}) {
        CountingEvaluator evaluator(5.0);
        EXPECT_EQ(evaluate(evaluator, epoch)[0], epoch + 5.0);
        EXPECT_EQ(evaluator.computations(), 1) << epoch;
    }
}

// -0.0 compares equal to 0.0, so the second request is answered from the memo and only one
// computation is counted.
TEST(EvaluatorMemo, NegativeZeroHitsZero) {
    CountingEvaluator evaluator;
    evaluate(evaluator, 0.0);
    evaluate(evaluator, -0.0);
    EXPECT_EQ(evaluator.computations(), 1);
}

// NaN and both infinities are refused with the epoch message before compute_state is reached, so
// the counter stays at zero.
TEST(EvaluatorMemo, NonFiniteEpochIsRefusedBeforeAnyComputation) {
    CountingEvaluator evaluator;
    for (const double epoch : {nan, inf, -inf}) {
        try {
            evaluate(evaluator, epoch);
            FAIL() << "no exception for " << epoch;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "native evaluator epoch must be finite");
        }
    }
    EXPECT_EQ(evaluator.computations(), 0);
}

// Trace: 3.0 computes (1), then -1.0 computes and throws (2), then 3.0 is answered from the memo.
// The failed computation therefore replaced neither the caller's output nor the memo entry.
TEST(EvaluatorMemo, FailedComputationLeavesTheMemo) {
    FailingBelowZero evaluator;
    evaluate(evaluator, 3.0);
    StateVessel out{};
    EXPECT_THROW(evaluator.evaluate(-1.0, out), std::domain_error);
    EXPECT_EQ(out, StateVessel{}) << "a failed computation must not leave partial values";
    EXPECT_EQ(evaluate(evaluator, 3.0)[1], 6.0);
    EXPECT_EQ(evaluator.computations(), 2);
}

// The output is prefilled with 99, yet every unwritten component comes back as zero, so the result
// replaces all six values.
TEST(EvaluatorMemo, UnwrittenComponentsAreZero) {
    WritesOneComponent evaluator;
    StateVessel out;
    out.fill(99.0);
    evaluator.evaluate(4.0, out);
    EXPECT_EQ(out, (StateVessel{4.0, 0.0, 0.0, 0.0, 0.0, 0.0}));
}

TEST(EvaluatorBatch, AppliesTheMemoPerEpochInOrder) {
    CountingEvaluator evaluator;
    const std::vector<double> epochs = {7.0, 7.0, 7.0, 8.0, 7.0, -0.0, 0.0};
    std::vector<StateVessel> out(epochs.size());
    evaluator.evaluate_batch(epochs.data(), epochs.size(), out.data());
    for (std::size_t i = 0; i < epochs.size(); ++i) {
        EXPECT_EQ(out[i][2], 3.0 * epochs[i]) << i;
    }
    EXPECT_EQ(evaluator.computations(), 4);
}

// Rows 0 and 1 are computed and written; the NaN at row 2 throws, and row 3 keeps its zeros.
TEST(EvaluatorBatch, NonFiniteEpochStopsAfterTheEarlierRows) {
    CountingEvaluator evaluator;
    const std::vector<double> epochs = {1.0, 2.0, nan, 4.0};
    std::vector<StateVessel> out(epochs.size(), StateVessel{});
    EXPECT_THROW(evaluator.evaluate_batch(epochs.data(), epochs.size(), out.data()), std::invalid_argument);
    EXPECT_EQ(out[1][0], 2.0);
    EXPECT_EQ(out[3], StateVessel{});
    EXPECT_EQ(evaluator.computations(), 2);
}

// A zero count with null pointers is accepted without any computation.
TEST(EvaluatorBatch, EmptyBatchTouchesNothing) {
    CountingEvaluator evaluator;
    evaluator.evaluate_batch(nullptr, 0, nullptr);
    EXPECT_EQ(evaluator.computations(), 0);
}

// compute_state asks the same object for another epoch. If the memo mutex
// were held across the computation this would deadlock, so the call runs on a
// helper thread with a deadline.
class AsksItselfForTheDayBefore : public IEvaluator {
protected:
    // evaluate(10) recurses through 9, 8 and so on down to 0. Each level is a memo miss while the
    // outer call is still computing, and out[5] receives the previous day's first component.
    void compute_state(double epoch, StateVessel& out) const override {
        out.fill(epoch);
        if (epoch > 0.0) {
            StateVessel day_before{};
            evaluate(epoch - 1.0, day_before);
            out[5] = day_before[0];
        }
    }
};

TEST(EvaluatorMemo, NoLockIsHeldWhileComputing) {
    auto evaluator = std::make_shared<AsksItselfForTheDayBefore>();
    // The shared_ptr is captured by value so the evaluator outlives the test body if the thread
    // hangs. std::_Exit ends the process because the destructor of a std::async future would
    // otherwise block on the stuck task.
    auto pending = std::async(std::launch::async, [evaluator] {
        StateVessel out{};
        evaluator->evaluate(10.0, out);
        return out;
    });
    if (pending.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        std::fprintf(stderr, "evaluate deadlocked: the memo mutex is held across compute_state\n");
        std::_Exit(1);
    }
    const StateVessel out = pending.get();
    EXPECT_EQ(out[0], 10.0);
    EXPECT_EQ(out[5], 9.0);
}

// Composites over shared sources, asked by many threads at once for
// overlapping epochs: every result must equal the serial one bit for bit.
// Run under ThreadSanitizer this is also the data-race check of the memo.
TEST(EvaluatorConcurrency, SharedCompositeMatchesSerialResults) {
    // source feeds both sum and negated, so one memo is reached through two paths of the
    // composite.
    auto source = std::make_shared<CountingEvaluator>(0.125);
    auto star = std::make_shared<FixedStarEvaluator>(83.6, -5.4, 12.0, -30.0, 2.5, 21.0);
    auto sum = std::make_shared<SumEvaluator>(source, star);
    auto negated = std::make_shared<NegateEvaluator>(source);
    auto relative = std::make_shared<RelativeEvaluator>(sum, negated);
    auto shared = std::make_shared<TtToTdbEvaluator>(relative);

    // Few distinct epochs, so that threads collide on memo hits and misses.
    std::vector<double> epochs;
    // (i * 7) % 13 ranges over 0 to 12, giving 13 distinct epochs half a day apart among 2000
    // requests.
    for (int i = 0; i < 2000; ++i) {
        epochs.push_back(2451545.0 + 0.5 * static_cast<double>((i * 7) % 13));
    }
    // shift rotates each thread's sequence, so threads request different epochs at the same moment
    // and overwrite one another's memo entries.
    auto run = [&](const IEvaluator& evaluator, std::size_t shift) {
        std::vector<StateVessel> out(epochs.size());
        for (std::size_t i = 0; i < epochs.size(); ++i) {
            evaluator.evaluate(epochs[(i + shift) % epochs.size()], out[i]);
        }
        return out;
    };

    constexpr std::size_t thread_count = 8;
    std::vector<std::vector<StateVessel>> serial;
    {
        // The reference graph uses its own source and composites so its memos never interact with
        // those of shared. star is reused, but the serial pass finishes before any thread starts.
        auto fresh_source = std::make_shared<CountingEvaluator>(0.125);
        auto fresh = std::make_shared<TtToTdbEvaluator>(std::make_shared<RelativeEvaluator>(
            std::make_shared<SumEvaluator>(fresh_source, star), std::make_shared<NegateEvaluator>(fresh_source)));
        for (std::size_t t = 0; t < thread_count; ++t) {
            serial.push_back(run(*fresh, t * 31));
        }
    }

    std::vector<std::vector<StateVessel>> parallel(thread_count);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] { parallel[t] = run(*shared, t * 31); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (std::size_t t = 0; t < thread_count; ++t) {
        ASSERT_EQ(parallel[t].size(), serial[t].size());
        for (std::size_t i = 0; i < serial[t].size(); ++i) {
            for (std::size_t c = 0; c < 6; ++c) {
                // Comparing bit patterns is stricter than ==: a -0.0 where 0.0 was expected, or a
                // different NaN payload, counts as a mismatch.
                ASSERT_EQ(std::bit_cast<std::uint64_t>(parallel[t][i][c]),
                          std::bit_cast<std::uint64_t>(serial[t][i][c]))
                    << "thread " << t << " row " << i;
            }
        }
    }
}

}  // namespace
}  // namespace orvix::native

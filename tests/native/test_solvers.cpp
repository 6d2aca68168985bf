// The solvers as the searches use them: native objectives, several threads
// at once, and native exceptions leaving the solver unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "numerics/solvers.hpp"

namespace orvix::native {
namespace {

// Each thread scans its own shifted sine; the results must equal those of a
// run alone, bit for bit (no shared state between calls).
TEST(SolversConcurrency, ThreadsRunIndependentScans) {
    // Each thread repeats its scan 20 times, so the scans overlap in time.
    constexpr std::size_t kThreads = 8;
    auto scan = [](std::size_t i) {
        const double shift = 0.1 * static_cast<double>(i);
        // shift is captured by value, so the objective shares nothing across threads.
        ScalarObjective f = [shift](double t) { return std::sin(t + shift); };
        // sin has a root and an extremum every pi, about 12 of each on [0, 40]; together with the
        // three single results this is why more than 20 values are expected.
        std::vector<double> out = find_roots(f, 0.0, 40.0, 0.7, 1e-12);
        const std::vector<double> extrema = find_extrema(f, 0.0, 40.0, 0.7, 1e-10);
        out.insert(out.end(), extrema.begin(), extrema.end());
        // The root lies at pi - shift, between 2.44 and 3.14 for shifts 0 to 0.7, so [2, 4] always
        // brackets it.
        out.push_back(brent_root(f, 2.0, 4.0, 1e-12, 100));
        // The minimum lies at 3pi/2 - shift, between 4.01 and 4.71, inside [3, 6.5].
        out.push_back(brent_minimize(f, 3.0, 6.5, 1e-12, 100));
        out.push_back(newton_safe(f, [shift](double t) { return std::cos(t + shift); }, 2.0, 4.0, 1e-12, 100));
        return out;
    };
    std::vector<std::vector<double>> alone(kThreads);
    for (std::size_t i = 0; i < kThreads; ++i) {
        alone[i] = scan(i);
    }
    std::vector<std::vector<double>> together(kThreads);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < kThreads; ++i) {
        threads.emplace_back([&together, &scan, i] {
            for (int repeat = 0; repeat < 20; ++repeat) {
                together[i] = scan(i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 0; i < kThreads; ++i) {
        // Vector equality is exact, so any value that depended on another thread's run would show
        // here.
        EXPECT_EQ(together[i], alone[i]) << "thread " << i;
        EXPECT_GT(alone[i].size(), 20u) << "thread " << i;
    }
}

// The objective throws on its fourth call; each solver must let that exception through with its
// type and message and must not call again.
TEST(SolversExceptions, NativeObjectiveErrorsPassUnchanged) {
    int calls = 0;
    ScalarObjective failing = [&calls](double t) {
        if (++calls == 4) {
            throw std::out_of_range("epoch outside segment");
        }
        return t - 0.3;
    };
    const auto expect_passes = [&](const std::function<void()>& run) {
        // calls is reset before each run, so the check of exactly 4 calls applies to each solver
        // on its own.
        calls = 0;
        try {
            run();
            FAIL() << "no exception";
        } catch (const std::out_of_range& error) {
            EXPECT_EQ(std::string(error.what()), "epoch outside segment");
        }
        EXPECT_EQ(calls, 4);
    };
    expect_passes([&] { brent_root(failing, 0.0, 1.0, 0.0, 100); });
    expect_passes([&] { brent_minimize(failing, 0.0, 1.0, 1e-12, 100); });
    // [0, 0.7] brackets the root at 0.3, so the solver gets far enough to make a fourth call.
    expect_passes([&] { newton_safe(failing, [](double) { return 1.0; }, 0.0, 0.7, 0.0, 100); });
    expect_passes([&] { find_roots(failing, 0.0, 10.0, 1.0, 1e-12); });
    expect_passes([&] { find_extrema(failing, 0.0, 10.0, 1.0, 1e-12); });
}

TEST(SolversArguments, RefusalsAreInvalidArgument) {
    ScalarObjective f = [](double t) { return t; };
    // A zero or negative step and an infinite end are argument errors.
    EXPECT_THROW(find_roots(f, 0.0, 1.0, 0.0, 1e-12), std::invalid_argument);
    EXPECT_THROW(find_extrema(f, 0.0, 1.0, -1.0, 1e-12), std::invalid_argument);
    EXPECT_THROW(find_roots(f, 0.0, HUGE_VAL, 1.0, 1e-12), std::invalid_argument);
    // f(t) = t is positive at both 1 and 2, so nothing is bracketed, which gives runtime_error
    // rather than invalid_argument.
    EXPECT_THROW(brent_root(f, 1.0, 2.0, 1e-12, 100), std::runtime_error);
}

}  // namespace
}  // namespace orvix::native

// The type-13 kernel's own checks and window choice, which the Python entry
// (validating first) cannot reach.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "numerics/hermite.hpp"

namespace orvix::native {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr const char* kKernelMessage =
    "SPK type-13 interpolation requires a finite epoch and a window in [1, state_count]";

// Parallel node arrays: states[c * n + k] holds component c (three positions, then three
// velocities) of the node at epochs[k].
struct Table {
    std::vector<double> epochs;
    std::vector<double> states;  // 6 x N, component-major
};

// N nodes one day apart from JD 2451545.5 with irregular, per-node
// positions and velocities, so that every choice of nodes gives another result.
Table irregular_table(std::size_t n) {
    Table table;
    table.epochs.resize(n);
    table.states.resize(6 * n);
    for (std::size_t k = 0; k < n; ++k) {
        // Consecutive epochs differ by 1 + 0.1 (sin(k + 1) - sin(k)), which is at least 0.8 days,
        // so the epochs stay strictly increasing despite the jitter.
        table.epochs[k] = 2451545.5 + static_cast<double>(k) + 0.1 * std::sin(static_cast<double>(k));
        for (std::size_t c = 0; c < 6; ++c) {
            // Positions scale to 1e4 and velocities to 0.05, each with a different cosine phase
            // per node and component.
            table.states[c * n + k] = std::cos(1.7 * static_cast<double>(k * (c + 1)) + 0.3) * (c < 3 ? 1e4 : 0.05);
        }
    }
    return table;
}

Table sub_table(const Table& table, std::size_t first, std::size_t count) {
    const std::size_t n = table.epochs.size();
    Table sub;
    // The range must fit the table (first + count <= n); the states are then re-strided from n to
    // count columns.
    sub.epochs.assign(table.epochs.begin() + first, table.epochs.begin() + first + count);
    sub.states.resize(6 * count);
    for (std::size_t c = 0; c < 6; ++c) {
        for (std::size_t k = 0; k < count; ++k) {
            sub.states[c * count + k] = table.states[c * n + first + k];
        }
    }
    return sub;
}

std::array<double, 6> interpolate(const Table& table, std::size_t window, double jd) {
    std::array<double, 6> out{};
    // The state count passed is the table's own node count, so the window is the only free choice
    // here.
    type13_interpolate(table.epochs.data(), table.states.data(), table.epochs.size(), window, jd, out.data());
    return out;
}

struct WindowCase {
    std::size_t window;
    double jd_offset_from_first;  // days after epochs[0]
    std::size_t expected_first;
};

class Type13WindowChoice : public ::testing::TestWithParam<WindowCase> {};

// N = 10: the window holds window/2 nodes before the first epoch not below jd,
// and is pushed inside the table at both ends.
TEST_P(Type13WindowChoice, UsesExactlyTheExpectedNodes) {
    const WindowCase& param = GetParam();
    const Table table = irregular_table(10);
    const double jd = table.epochs[0] + param.jd_offset_from_first;
    const Table expected_nodes = sub_table(table, param.expected_first, param.window);
    const std::array<double, 6> windowed = interpolate(table, param.window, jd);
    const std::array<double, 6> direct = interpolate(expected_nodes, param.window, jd);
    // Exact equality holds only if the full table and the sub-table feed the same nodes, in the
    // same order, into the same arithmetic.
    EXPECT_EQ(windowed, direct);
}

// Offsets are measured against the jittered epochs: node 4 lies about 3.924 days and node 5 about
// 4.904 days after node 0, so 4.5 falls between them and the first epoch not below jd is node 5.
INSTANTIATE_TEST_SUITE_P(
    TenNodes, Type13WindowChoice,
    ::testing::Values(WindowCase{4, 4.5, 3},     // between epochs 4 and 5: lb = 5, nodes 3..6
                      WindowCase{3, 4.5, 4},     // lb = 5, nodes 4..6
                      WindowCase{4, -3.0, 0},    // before the table: nodes 0..3
                      WindowCase{5, 0.0, 0},     // lb = 0 minus 2 is raised to 0
                      WindowCase{4, 20.0, 6},    // after the table: nodes 6..9
                      WindowCase{3, 8.95, 7},    // lb = 9, 9 - 1 = 8 lowered to 7
                      WindowCase{1, 4.5, 5},     // the first node not before jd
                      WindowCase{1, 20.0, 9},    // lb = N, lowered to N - 1
                      WindowCase{10, 4.5, 0}),  // the whole table
    [](const ::testing::TestParamInfo<WindowCase>& info) {
        // The case index keeps each generated test name unique even if two cases share a window
        // and a first node.
        return "window" + std::to_string(info.param.window) + "_first" + std::to_string(info.param.expected_first) +
               "_case" + std::to_string(info.index);
    });

TEST(Type13Kernel, NodeEpochGivesNodeStateAndDailyVelocity) {
    const Table table = irregular_table(7);
    for (std::size_t k = 0; k < 7; ++k) {
        const std::array<double, 6> out = interpolate(table, 4, table.epochs[k]);
        for (std::size_t c = 0; c < 3; ++c) {
            // Tolerances are 1e-9 relative to each component's scale: positions near 1e4, and
            // velocities near 0.05 per second, which becomes 4320 per day.
            EXPECT_NEAR(out[c], table.states[c * 7 + k], 1e-9 * 1e4) << "node " << k;
            EXPECT_NEAR(out[c + 3], table.states[(c + 3) * 7 + k] * 86400.0, 1e-9 * 0.05 * 86400.0) << "node " << k;
        }
    }
}

TEST(Type13Kernel, WindowOfOneExtrapolatesLinearly) {
    const Table table = irregular_table(3);
    const double jd = table.epochs[1] - 0.25;  // lb = 1: node 1 alone
    const std::array<double, 6> out = interpolate(table, 1, jd);
    // jd is 0.25 days before node 1, so dt_s is about -21600 seconds.
    const double dt_s = (jd - 2451545.0) * 86400.0 - (table.epochs[1] - 2451545.0) * 86400.0;
    for (std::size_t c = 0; c < 3; ++c) {
        // Position uses DOUBLE_EQ, which allows a few ULPs of rounding, while the velocity on the
        // next line must match the node's velocity times 86400 exactly.
        EXPECT_DOUBLE_EQ(out[c], table.states[c * 3 + 1] + table.states[(c + 3) * 3 + 1] * dt_s);
        EXPECT_EQ(out[c + 3], table.states[(c + 3) * 3 + 1] * 86400.0);
    }
}

struct BadCall {
    std::size_t state_count;
    std::size_t window;
    double jd;
};

// Names are picked by instantiation index, so this list must stay in the same order as the cases
// in the Values list of Calls.
std::string bad_call_name(const ::testing::TestParamInfo<BadCall>& info) {
    static const char* const names[] = {"empty_table", "window_zero",   "window_above_count",
                                        "nan_epoch",   "plus_infinity", "minus_infinity"};
    return names[info.index];
}

class Type13KernelRefuses : public ::testing::TestWithParam<BadCall> {};

TEST_P(Type13KernelRefuses, WithItsMessageAndWritesNothing) {
    const BadCall& call = GetParam();
    const Table table = irregular_table(4);
    std::array<double, 6> out;
    // The -1 sentinel shows whether the kernel wrote anything to the output before it threw.
    out.fill(-1.0);
    try {
        type13_interpolate(table.epochs.data(), table.states.data(), call.state_count, call.window, call.jd,
                           out.data());
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        // The whole message is compared, so every refusal must use this single text.
        EXPECT_EQ(std::string(error.what()), kKernelMessage);
    }
    for (double value : out) {
        EXPECT_EQ(value, -1.0);
    }
}

// Each case breaks one rule: no nodes, a window of 0, a window of 5 over 4 nodes, or a non-finite
// epoch; the table always has 4 nodes, so state_count alone sets what the kernel sees.
INSTANTIATE_TEST_SUITE_P(Calls, Type13KernelRefuses,
                         ::testing::Values(BadCall{0, 1, 2451546.0}, BadCall{4, 0, 2451546.0},
                                           BadCall{4, 5, 2451546.0}, BadCall{4, 2, kNaN}, BadCall{4, 2, kInf},
                                           BadCall{4, 2, -kInf}),
                         bad_call_name);

}  // namespace
}  // namespace orvix::native

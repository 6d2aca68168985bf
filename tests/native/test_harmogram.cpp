// Pair counts of the harmogram trace: the normalisation 1/|D| of a sample
// with tens of thousands of longitudes, which Python cannot reach in a test's
// time (the sums over two billion pairs would run for minutes).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "astrology/harmogram.hpp"

namespace orvix::native {
namespace {

struct PairCase {
    std::size_t sources;
    std::size_t targets;
    bool same;
    bool ordered;
    bool include_self;
    std::uint64_t expected;
};

void PrintTo(const PairCase& c, std::ostream* os) {
    *os << c.sources << " x " << c.targets << (c.same ? " same" : " two sets") << (c.ordered ? " ordered" : "")
        << (c.include_self ? " self" : "");
}

class HarmogramPairCount : public ::testing::TestWithParam<PairCase> {};

TEST_P(HarmogramPairCount, CountsEveryEnumeratedDifference) {
    const PairCase& c = GetParam();
    EXPECT_EQ(harmogram_pair_count(c.sources, c.targets, c.same, c.ordered, c.include_self), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Enumerations, HarmogramPairCount,
    ::testing::Values(
        // Three longitudes: 3, 6, 6 and 9 differences; two sets ignore both flags.
        PairCase{3, 99, true, false, false, 3}, PairCase{3, 99, true, false, true, 6},
        PairCase{3, 99, true, true, false, 6}, PairCase{3, 99, true, true, true, 9},
        PairCase{3, 2, false, false, false, 6}, PairCase{3, 2, false, true, true, 6},
        // Empty and single sets have no differences without self-pairs.
        PairCase{0, 0, true, false, false, 0}, PairCase{0, 0, true, true, false, 0},
        PairCase{0, 0, true, false, true, 0}, PairCase{1, 0, true, false, false, 0},
        PairCase{1, 0, true, true, false, 0}, PairCase{0, 5, false, false, false, 0},
        // Past INT_MAX (2147483647): 46341^2 ordered with self-pairs, and more.
        PairCase{46341, 0, true, true, true, 2147488281ULL},
        PairCase{46341, 0, true, true, false, 2147441940ULL},
        PairCase{100000, 0, true, false, false, 4999950000ULL},
        PairCase{100000, 0, true, false, true, 5000050000ULL},
        PairCase{70000, 80000, false, false, false, 5600000000ULL}));

}  // namespace
}  // namespace orvix::native

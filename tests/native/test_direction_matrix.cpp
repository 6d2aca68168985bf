// The parallel loop of the direction matrices: every cell written once, the
// diagonal left alone, and a failure carried out of the loop as that of the
// first failing cell in row order, whichever thread met it.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "astrology/direction_matrix.hpp"

namespace orvix::native {
namespace {

// GCC's libgomp is not instrumented: under the thread sanitizer its barriers
// are invisible, so there the loops are run on one thread only.
#if defined(__SANITIZE_THREAD__)
constexpr bool kTeamsVisibleToSanitizer = false;
#else
constexpr bool kTeamsVisibleToSanitizer = true;
#endif

DirectionArcs cell_code(std::size_t i, std::size_t j) {
    return DirectionArcs{static_cast<double>(i * 1000 + j), -static_cast<double>(j * 1000 + i)};
}

TEST(DirectionMatrix, FillsEveryOffDiagonalCellOnce) {
    for (const std::size_t size : {0, 1, 4, 5, 33}) {
        const DirectionMatrix matrix = direction_matrix(size, cell_code);
        ASSERT_EQ(matrix.size, size);
        ASSERT_EQ(matrix.cells.size(), size * size);
        for (std::size_t i = 0; i < size; ++i) {
            for (std::size_t j = 0; j < size; ++j) {
                const DirectionArcs expected = i == j ? DirectionArcs{} : cell_code(i, j);
                EXPECT_EQ(matrix.at(i, j).direct, expected.direct);
                EXPECT_EQ(matrix.at(i, j).converse, expected.converse);
            }
        }
    }
}

// Cells fail in rows 2, 5 and 7 (a later row being met first by its own
// thread); the first in row order is (2, 6), not (2, 9) or a later row's.
TEST(DirectionMatrix, RethrowsTheFirstFailingCellInRowOrder) {
    auto failing = [](std::size_t i, std::size_t j) {
        if ((i == 2 && (j == 6 || j == 9)) || (i == 5 && j == 0) || (i == 7 && j == 1)) {
            throw std::domain_error("cell " + std::to_string(i) + "," + std::to_string(j));
        }
        return cell_code(i, j);
    };
    const std::vector<int> thread_counts = kTeamsVisibleToSanitizer ? std::vector<int>{1, 3, 8} : std::vector<int>{1};
    for (const int threads : thread_counts) {
        omp_set_num_threads(threads);
        for (const std::size_t size : {std::size_t{8}, std::size_t{10}}) {
            try {
                direction_matrix(size, failing);
                ADD_FAILURE() << "no failure with " << threads << " threads";
            } catch (const std::domain_error& error) {
                EXPECT_STREQ(error.what(), "cell 2,6");
            }
        }
    }
}

// Small matrices run on the calling thread; others are spread over threads.
TEST(DirectionMatrix, RunsInParallelAboveFourPoints) {
    if (!kTeamsVisibleToSanitizer) {
        GTEST_SKIP() << "OpenMP teams are not run under the thread sanitizer";
    }
    omp_set_num_threads(4);
    for (const std::size_t size : {std::size_t{4}, std::size_t{64}}) {
        std::vector<int> row_thread(size, -1);
        direction_matrix(size, [&](std::size_t i, std::size_t j) {
            if (j == (i == 0 ? 1 : 0)) {
                row_thread[i] = omp_get_thread_num();
            }
            return cell_code(i, j);
        });
        EXPECT_EQ(row_thread.front(), 0);
        EXPECT_EQ(row_thread.back(), size > 4 ? 3 : 0);
    }
}

}  // namespace
}  // namespace orvix::native

// The N x N matrix of (direct, converse) arcs shared by the under-pole and the
// Placidian directions: row i has point i as significator, column j point j
// as promissor, and the diagonal stays (0, 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "astrology/parallel_loops.hpp"

namespace orvix::native {

struct DirectionArcs {
    double direct = 0.0;
    double converse = 0.0;
};

// Row-major: cell (i, j) at i * size + j.
struct DirectionMatrix {
    std::vector<DirectionArcs> cells;
    std::size_t size = 0;

    const DirectionArcs& at(std::size_t row, std::size_t column) const { return cells[row * size + column]; }
};

// Fills the matrix with cell_arcs(i, j) for every i != j of `size` points,
// rows spread over threads above 4 points (parallel_rows; no locks: each row
// writes only its own pre-sized cells). A row stops at its first failing
// cell, so the failure reported is always that of the first failing cell in
// row order, whatever the thread count.
template <typename CellArcs>
DirectionMatrix direction_matrix(std::size_t size, const CellArcs& cell_arcs) {
    DirectionMatrix matrix;
    // size * size may not wrap: a huge list ends in a failed allocation.
    if (size != 0 && size > matrix.cells.max_size() / size) {
        throw std::bad_alloc();
    }
    matrix.size = size;
    matrix.cells.assign(size * size, DirectionArcs{});

    const std::int64_t count = static_cast<std::int64_t>(size);
    DirectionArcs* const cells = matrix.cells.data();
    parallel_rows(count, count > 4 && parallel_loops_allowed(), [&](std::int64_t i) {
        DirectionArcs* const row = cells + i * count;
        for (std::int64_t j = 0; j < count; ++j) {
            if (j != i) {
                row[j] = cell_arcs(static_cast<std::size_t>(i), static_cast<std::size_t>(j));
            }
        }
    });
    return matrix;
}

}  // namespace orvix::native

// When the OpenMP loops of the direction matrices and the harmogram traces
// may run in parallel, and the loop they share.
//
// libgomp's worker pool does not survive fork(): a child forked after its
// parent ran a parallel region hangs in the first region it enters (Python's
// multiprocessing forks by default on Linux). A child-after-fork handler
// marks such a process once, and there every loop runs with its if-clause
// false: serially, with the same results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "numerics/thread_exception_state.hpp"

namespace orvix::native {

// False in a process forked from this one's ancestor after the module was
// loaded; true otherwise.
bool parallel_loops_allowed() noexcept;

// Calls row(i) for every i in [0, count), rows spread over threads (static
// schedule) when `parallel` holds. An exception may not leave an OpenMP
// region (it aborts the process, even with the if-clause false), so each row
// keeps the exception it ends with, and after the loop the one of the first
// failing row in index order is rethrown, whatever the thread count.
template <typename Row>
void parallel_rows(std::int64_t count, bool parallel, const Row& row) {
    std::vector<std::exception_ptr> row_failures(static_cast<std::size_t>(count));
    std::exception_ptr* const failures = row_failures.data();
#pragma omp parallel for schedule(static) if (parallel)
    for (std::int64_t i = 0; i < count; ++i) {
        reserve_thread_exception_state();
        try {
            row(i);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    }
    for (const std::exception_ptr& failure : row_failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

}  // namespace orvix::native

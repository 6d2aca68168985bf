// When the OpenMP loops of the direction matrices and the harmogram traces
// may run in parallel.
//
// libgomp's worker pool does not survive fork(): a child forked after its
// parent ran a parallel region hangs in the first region it enters (Python's
// multiprocessing forks by default on Linux). A child-after-fork handler
// marks such a process once, and there every loop runs with its if-clause
// false: serially, with the same results.
#pragma once

namespace orvix::native {

// False in a process forked from this one's ancestor after the module was
// loaded; true otherwise.
bool parallel_loops_allowed() noexcept;

}  // namespace orvix::native

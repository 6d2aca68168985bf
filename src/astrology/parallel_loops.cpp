#include "astrology/parallel_loops.hpp"

#include <pthread.h>

#include <atomic>

namespace orvix::native {
namespace {

std::atomic<bool> in_forked_child{false};

void mark_forked_child() noexcept { in_forked_child.store(true, std::memory_order_relaxed); }

// Installed once, when the library is loaded; the handler is inherited by
// every later child, grandchildren included.
const bool fork_handler_installed = pthread_atfork(nullptr, nullptr, &mark_forked_child) == 0;

}  // namespace

bool parallel_loops_allowed() noexcept {
    return fork_handler_installed && !in_forked_child.load(std::memory_order_relaxed);
}

}  // namespace orvix::native

// The C++ runtime keeps its exception bookkeeping per thread and, loaded with
// this module after the interpreter started, allocates it the first time a
// thread throws. When that allocation fails the dynamic loader ends the
// process (exit status 127, "cannot allocate memory for thread-local data")
// instead of letting the exception through, so a thread's first exception
// must not come when memory has run out. Every thread that runs native work
// makes the allocation before the work starts.
#pragma once

#include <exception>

namespace orvix::native {

inline void reserve_thread_exception_state() noexcept {
    // Reading the count allocates the state; volatile keeps the read.
    volatile int uncaught = std::uncaught_exceptions();
    static_cast<void>(uncaught);
}

}  // namespace orvix::native

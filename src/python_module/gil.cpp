#include "python_module/gil.hpp"

#include <cxxabi.h>

#include <chrono>
#include <thread>

namespace orvix::native {

namespace {

[[noreturn]] void park_thread_until_process_exit() noexcept {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

}  // namespace

// CPython decides whether this thread may still run (the finalising thread
// itself may, and takes the lock back as usual). The forced unwind of a thread
// it ends is caught here and never finished: leaving the handler would resume
// the unwind, so the thread stays in it.
void InterpreterLockRelease::retake_interpreter_lock(PyThreadState* thread_state) noexcept {
    try {
        PyEval_RestoreThread(thread_state);
    } catch (abi::__forced_unwind&) {
        park_thread_until_process_exit();
    }
}

}  // namespace orvix::native

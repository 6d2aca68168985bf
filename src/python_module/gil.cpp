#include "python_module/gil.hpp"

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
// itself may, and takes the lock back as usual). The only exception that can
// leave PyEval_RestoreThread is the forced unwind of the pthread_exit that
// ends a thread; it is caught here and never finished: leaving the handler
// would resume the unwind, so the thread stays in it. (It is caught with
// `...`: the forced unwind carries no exception object to bind a reference
// to.)
void InterpreterLockRelease::retake_interpreter_lock(PyThreadState* thread_state) noexcept {
    try {
        PyEval_RestoreThread(thread_state);
    } catch (...) {
        park_thread_until_process_exit();
    }
}

}  // namespace orvix::native

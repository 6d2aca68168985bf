// Running native work with the interpreter lock released.
//
// The caller converts and copies everything it needs from Python objects
// first; `without_gil` releases the lock, runs the work, and takes the lock
// again on return or when the work throws, so the exception is translated
// with the lock held. The result is turned into Python objects afterwards.
// Every release of the lock in the module goes through
// `InterpreterLockRelease`, directly or as a call guard.
#pragma once

#include <utility>

#include "numerics/thread_exception_state.hpp"
#include "python_module/pybind_common.hpp"

namespace orvix::native {

// Releases the interpreter lock for its lifetime.
//
// Taking the lock back can end the thread: once the interpreter finalises,
// CPython 3.11 ends every other thread that asks for the lock with
// pthread_exit, whose forced unwind would leave through this destructor
// (std::terminate) and run the destructors of Python objects in the frames
// above without the lock. Such a thread is parked instead, as later CPython
// versions do: it never comes back to Python, touches nothing, and ends with
// the process.
class InterpreterLockRelease {
public:
    InterpreterLockRelease() noexcept : thread_state_(PyEval_SaveThread()) { reserve_thread_exception_state(); }
    ~InterpreterLockRelease() { retake_interpreter_lock(thread_state_); }
    InterpreterLockRelease(const InterpreterLockRelease&) = delete;
    InterpreterLockRelease& operator=(const InterpreterLockRelease&) = delete;

private:
    static void retake_interpreter_lock(PyThreadState* thread_state) noexcept;

    PyThreadState* thread_state_;
};

template <typename Work>
decltype(auto) without_gil(Work&& work) {
    InterpreterLockRelease released;
    return std::forward<Work>(work)();
}

}  // namespace orvix::native

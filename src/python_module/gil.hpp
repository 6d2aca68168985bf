// The interpreter lock around native work and around calls back into Python.
//
// The caller converts and copies everything it needs from Python objects
// first; `without_gil` releases the lock, runs the work, and takes the lock
// again on return or when the work throws, so the exception is translated
// with the lock held. The result is turned into Python objects afterwards.
// Every release of the lock in the module goes through
// `InterpreterLockRelease`, directly or as a call guard; every call from
// native code into a Python callable goes through `run_python_step`.
#pragma once

#include <utility>

#include "numerics/thread_exception_state.hpp"
#include "python_module/pybind_common.hpp"

namespace orvix::native {

// Never returns: the thread sleeps until the process ends.
[[noreturn]] void park_thread_until_process_exit() noexcept;

// Runs `step`: calls of CPython's C API that report failure through their
// results (a null object, -1 with the error set), never by a C++ exception.
//
// Any such call may run Python code, and Python code may give up the lock.
// Once the interpreter finalises, CPython 3.11 ends every other thread that
// asks for the lock back with pthread_exit. Its forced unwind is the one
// exception that can leave `step`; were it let through, it would end in
// std::terminate at the first noexcept frame above (a destructor releasing a
// Python reference) and run the destructors of Python objects in the frames
// above without the lock. Such a thread is parked here instead, as later
// CPython versions do: it never comes back to Python, touches nothing, and
// ends with the process. (The handler catches with `...`: the forced unwind
// carries no exception object to bind a reference to.)
//
// The step must hold no C++ object whose destructor touches Python, and must
// throw nothing itself: a C++ exception would park the thread too.
template <typename Step>
decltype(auto) run_python_step(Step&& step) noexcept {
    try {
        return std::forward<Step>(step)();
    } catch (...) {
        park_thread_until_process_exit();
    }
}

// Releases the interpreter lock for its lifetime. Taking it back is a Python
// step: CPython decides whether this thread may still run (the finalising
// thread itself may, and takes the lock back as usual).
class InterpreterLockRelease {
public:
    InterpreterLockRelease() noexcept : thread_state_(PyEval_SaveThread()) { reserve_thread_exception_state(); }
    ~InterpreterLockRelease() {
        run_python_step([this] { PyEval_RestoreThread(thread_state_); });
    }
    InterpreterLockRelease(const InterpreterLockRelease&) = delete;
    InterpreterLockRelease& operator=(const InterpreterLockRelease&) = delete;

private:
    PyThreadState* thread_state_;
};

// Holds the interpreter lock for its lifetime, taking it first when this
// thread does not hold it: for native code that calls back into Python.
//
// A thread without the lock can no longer take it once the interpreter
// finalises (only the finalising thread runs, and it holds the lock). CPython
// would end it on asking, or has ended it already and this is the unwind of
// its pthread_exit passing through: Python code run by an argument conversion
// of the binding library gave up the lock, and the unwind is releasing the
// arguments converted before. Its thread state, and by then the interpreter's,
// may be gone, so such a thread is parked before it calls CPython again.
class InterpreterLockHold {
public:
    InterpreterLockHold() noexcept : state_(take_interpreter_lock()) {}
    ~InterpreterLockHold() {
        run_python_step([this] { PyGILState_Release(state_); });
    }
    InterpreterLockHold(const InterpreterLockHold&) = delete;
    InterpreterLockHold& operator=(const InterpreterLockHold&) = delete;

private:
    static PyGILState_STATE take_interpreter_lock() noexcept;

    PyGILState_STATE state_;
};

template <typename Work>
decltype(auto) without_gil(Work&& work) {
    InterpreterLockRelease released;
    return std::forward<Work>(work)();
}

}  // namespace orvix::native

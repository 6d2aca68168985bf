#include "python_module/gil.hpp"

#include <chrono>
#include <thread>

namespace orvix::native {

void park_thread_until_process_exit() noexcept {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

namespace {

// Whether this thread's own thread state is the current one. Told without
// calling into the interpreter, which may be gone: both reads stay valid
// after it is deleted (this thread's state then reads as none), where
// PyGILState_Check answers yes for every thread once its thread-state key is
// deleted.
bool holds_interpreter_lock() noexcept {
    PyThreadState* const own = PyGILState_GetThisThreadState();
    return own != nullptr && own == _PyThreadState_UncheckedGet();
}

}  // namespace

// The interpreter reports itself uninitialised from the moment it starts to
// finalise.
PyGILState_STATE InterpreterLockHold::take_interpreter_lock() noexcept {
    if (Py_IsInitialized() == 0 && !holds_interpreter_lock()) {
        park_thread_until_process_exit();
    }
    return run_python_step([] { return PyGILState_Ensure(); });
}

}  // namespace orvix::native

// Running native work with the interpreter lock released.
//
// The caller converts and copies everything it needs from Python objects
// first; `without_gil` releases the lock, runs the work, and takes the lock
// again on return or when the work throws, so the exception is translated
// with the lock held. The result is turned into Python objects afterwards.
#pragma once

#include <utility>

#include "python_module/pybind_common.hpp"

namespace orvix::native {

template <typename Work>
decltype(auto) without_gil(Work&& work) {
    py::gil_scoped_release released;
    return std::forward<Work>(work)();
}

}  // namespace orvix::native

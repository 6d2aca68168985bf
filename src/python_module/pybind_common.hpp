// The one pybind11 include of the bindings. Every binding file includes this
// header so that the STL and std::function casters are the same in all of
// them, the module's own Python-callback casters included.
#pragma once

#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "python_module/python_callbacks.hpp"

namespace orvix::native {
namespace py = pybind11;
}  // namespace orvix::native

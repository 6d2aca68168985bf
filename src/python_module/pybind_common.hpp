// The one pybind11 include of the bindings. Every binding file includes this
// header so that the STL and std::function casters are the same in all of
// them.
#pragma once

#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace orvix::native {
namespace py = pybind11;
}  // namespace orvix::native

// Bindings of the astrological techniques.
#include "python_module/bindings.hpp"

namespace orvix::native {

void register_angles_and_houses(py::module_&) {}

void register_speculum_point(py::module_&) {}

void register_primary_directions(py::module_&) {}

void register_harmograms(py::module_&) {}

}  // namespace orvix::native

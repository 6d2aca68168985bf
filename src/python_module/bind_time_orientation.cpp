// Bindings of the time scales and Earth orientation.
#include "python_module/bindings.hpp"

namespace orvix::native {

void register_time_scales_and_nutation(py::module_&) {}

void register_nutation_readiness(py::module_&) {}

void register_nutation_epoch_cache(py::module_&) {}

void register_rotation_helpers(py::module_&) {}

void register_mean_obliquity(py::module_&) {}

}  // namespace orvix::native

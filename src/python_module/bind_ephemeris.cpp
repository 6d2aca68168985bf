// Bindings of the ephemeris kernels and position evaluators.
#include "python_module/bindings.hpp"

namespace orvix::native {

void register_evaluator_interface(py::module_&) {}

void register_tt_to_tdb_evaluator(py::module_&) {}

void register_chebyshev_evaluator(py::module_&) {}

void register_segment_evaluator(py::module_&) {}

void register_spk_kernel_handle(py::module_&) {}

void register_pck_kernel_handle(py::module_&) {}

void register_planetary_evaluator(py::module_&) {}

void register_type13_evaluator(py::module_&) {}

void register_composite_evaluators(py::module_&) {}

void register_kernel_functions(py::module_&) {}

void register_topocentric_and_fixed_star(py::module_&) {}

}  // namespace orvix::native

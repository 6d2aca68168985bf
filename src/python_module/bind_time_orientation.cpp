// Bindings of the time scales and Earth orientation.
#include "python_module/bindings.hpp"
#include "time_orientation/sidereal.hpp"

namespace orvix::native {

void register_time_scales_and_nutation(py::module_& m) {
    m.def("earth_rotation_angle", &earth_rotation_angle, py::arg("jd_ut"));
    m.def("greenwich_mean_sidereal_time", &greenwich_mean_sidereal_time, py::arg("jd_ut"));
    m.def("apparent_sidereal_time", &apparent_sidereal_time, py::arg("jd_ut"), py::arg("nutation_longitude"),
          py::arg("obliquity"));
}

void register_nutation_readiness(py::module_&) {}

void register_nutation_epoch_cache(py::module_&) {}

void register_rotation_helpers(py::module_&) {}

void register_mean_obliquity(py::module_& m) {
    m.def("mean_obliquity_p03", &mean_obliquity_p03, py::arg("jd_tt"), "IAU 2006 Mean Obliquity (P03 model).");
}

}  // namespace orvix::native

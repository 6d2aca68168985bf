// Bindings of the astrological techniques.
#include <array>
#include <cstddef>
#include <string>

#include "astrology/angles.hpp"
#include "astrology/houses.hpp"
#include "python_module/bindings.hpp"
#include "python_module/converters.hpp"
#include "python_module/gil.hpp"

namespace orvix::native {

void register_angles_and_houses(py::module_& m) {
    m.def("mc_from_armc", &mc_from_armc, py::arg("armc"), py::arg("obliquity"));
    m.def("asc_from_armc", &asc_from_armc, py::arg("armc"), py::arg("obliquity"), py::arg("lat"));
    m.def("vertex_from_armc", &vertex_from_armc, py::arg("armc"), py::arg("obliquity"), py::arg("lat"));
    m.def("east_point_from_armc", &east_point_from_armc, py::arg("armc"), py::arg("obliquity"));
    m.def(
        "reduce_local_angles",
        [](double jd_ut, double jd_tt, double lat, double lon) {
            const LocalAngles angles = without_gil([&] { return reduce_local_angles(jd_ut, jd_tt, lat, lon); });
            return py::make_tuple(angles.armc, angles.obliquity, angles.nutation_longitude, angles.mc, angles.asc,
                                  angles.vertex, angles.east_point);
        },
        py::arg("jd_ut"), py::arg("jd_tt"), py::arg("lat"), py::arg("lon"));
    m.def(
        "calculate_houses_cusps",
        [](double armc, double obliquity, double lat, double asc, double mc, const std::string& system) {
            // The code is refused with the lock still held.
            const HouseSystem house_system = house_system_from_code(system);
            const HouseCusps cusps =
                without_gil([&] { return calculate_houses_cusps(armc, obliquity, lat, asc, mc, house_system); });
            return build_list(cusps.size(), [&cusps](std::size_t i) { return cusps[i]; });
        },
        py::arg("armc"), py::arg("obliquity"), py::arg("lat"), py::arg("asc"), py::arg("mc"), py::arg("system"));
}

void register_speculum_point(py::module_&) {}

void register_primary_directions(py::module_&) {}

void register_harmograms(py::module_&) {}

}  // namespace orvix::native

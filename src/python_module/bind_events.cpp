// Bindings of the event searches, eclipses and visibility.
#include <array>
#include <stdexcept>
#include <utility>
#include <vector>

#include "events/penumbral_envelope.hpp"
#include "events/penumbral_interval.hpp"
#include "events/penumbral_scanner.hpp"
#include "events/search_records.hpp"
#include "python_module/bindings.hpp"
#include "python_module/converters.hpp"
#include "python_module/gil.hpp"

namespace orvix::native {

void register_penumbral_scanner(py::module_& m) {
    py::class_<PenumbralClearanceScan>(m, "PenumbralClearanceScan")
        .def_readonly("sampled_maximum", &PenumbralClearanceScan::sampled_maximum)
        .def_property_readonly("local_maximum_brackets", [](const PenumbralClearanceScan& scan) {
            const auto& brackets = scan.local_maximum_brackets;
            return build_list(brackets.size(), [&brackets](std::size_t i) { return brackets[i]; });
        });
    py::class_<PenumbralClearanceScanner>(m, "PenumbralClearanceScanner")
        .def(py::init<std::vector<double>, std::vector<PenumbralConeRow>>(), py::arg("epochs"),
             py::arg("shadow_rows"))
        .def_property_readonly("size", &PenumbralClearanceScanner::size)
        .def(
            "scan",
            [](const PenumbralClearanceScanner& scanner, const std::array<double, 3>& site_xyz_itrf_km,
               double witness_epoch, const PenumbralConeRow& witness_shadow_row) {
                const Vec3 site(site_xyz_itrf_km[0], site_xyz_itrf_km[1], site_xyz_itrf_km[2]);
                return without_gil([&] { return scanner.scan(site, witness_epoch, witness_shadow_row); });
            },
            py::arg("site_xyz_itrf_km"), py::arg("witness_epoch"), py::arg("witness_shadow_row"));
}

void register_penumbral_envelope_candidate(py::module_& m) {
    py::class_<PenumbralEnvelopeCandidate>(m, "PenumbralEnvelopeCandidate")
        .def_readonly("azimuth_rad", &PenumbralEnvelopeCandidate::azimuth_rad)
        .def_property_readonly("xyz_itrf_km",
                               [](const PenumbralEnvelopeCandidate& candidate) { return candidate.xyz_itrf_km; })
        .def_readonly("latitude_deg", &PenumbralEnvelopeCandidate::latitude_deg)
        .def_readonly("longitude_deg", &PenumbralEnvelopeCandidate::longitude_deg)
        .def_readonly("signed_half_chord_sq_km2", &PenumbralEnvelopeCandidate::signed_half_chord_sq_km2);
}

namespace {

// The penumbral entry points report numeric failures of the geometry
// (std::runtime_error) as ArithmeticError with the same text; row errors
// (std::invalid_argument) keep their ValueError. The work runs with the lock
// released; `without_gil` has taken it again by the time the handler runs.
template <typename Work>
decltype(auto) run_reporting_arithmetic_errors(Work&& work) {
    try {
        return without_gil(std::forward<Work>(work));
    } catch (const std::runtime_error& error) {
        PyErr_SetString(PyExc_ArithmeticError, error.what());
        throw py::error_already_set();
    }
}

std::array<double, 3> penumbral_lawful_azimuth_interval_guarded(const PythonShadowRow& python_row) {
    const PenumbralShadowRow row = shadow_row_from_python(python_row);
    const LawfulAzimuthInterval arc = run_reporting_arithmetic_errors([&row] {
        validate_shadow_basis(row);
        return penumbral_lawful_azimuth_interval_core(row);
    });
    return {arc.start_rad, arc.end_rad, arc.full_circle};
}

py::list penumbral_envelope_candidates_guarded(const PythonShadowRow& python_row,
                                               const PenumbralConeRow& before_shadow_row,
                                               const PenumbralConeRow& after_shadow_row) {
    const PenumbralShadowRow row = shadow_row_from_python(python_row);
    const std::vector<PenumbralEnvelopeCandidate> candidates = run_reporting_arithmetic_errors(
        [&] { return penumbral_envelope_candidates_core(row, before_shadow_row, after_shadow_row); });
    return build_list(candidates.size(), [&candidates](std::size_t i) { return candidates[i]; });
}

}  // namespace

void register_penumbral_functions(py::module_& m) {
    m.def("penumbral_lawful_azimuth_interval", &penumbral_lawful_azimuth_interval_guarded, py::arg("shadow_row"));
    m.def("penumbral_envelope_candidates", &penumbral_envelope_candidates_guarded, py::arg("shadow_row"),
          py::arg("before_shadow_row"), py::arg("after_shadow_row"));
}

void register_longitude_searches(py::module_&) {}

void register_occultation_search(py::module_&) {}

void register_event_type(py::module_&) {}

void register_search_result(py::module_&) {}

void register_search_pool(py::module_&) {}

void register_eclipse_functions(py::module_&) {}

void register_event_record(py::module_& m) {
    py::class_<Event>(m, "Event")
        .def_readwrite("type", &Event::type)
        .def_readwrite("t_mid", &Event::t_mid)
        .def_readwrite("t_start", &Event::t_start)
        .def_readwrite("t_end", &Event::t_end)
        .def_readwrite("value", &Event::value)
        .def_readwrite("description", &Event::description);
}

void register_physical_visibility(py::module_&) {}

void register_heliacal_event(py::module_&) {}

void register_altitude_and_heliacal_functions(py::module_&) {}

}  // namespace orvix::native

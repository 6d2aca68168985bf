// Bindings of the event searches, eclipses and visibility.
#include "events/search_records.hpp"
#include "python_module/bindings.hpp"

namespace orvix::native {

void register_penumbral_scanner(py::module_&) {}

void register_penumbral_envelope_candidate(py::module_&) {}

void register_penumbral_functions(py::module_&) {}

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

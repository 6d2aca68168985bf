// Bindings of the event searches, eclipses and visibility.
#include <memory>
#include <utility>
#include <vector>

#include "events/eclipses.hpp"
#include "events/search_records.hpp"
#include "events/topocentric_altitude.hpp"
#include "python_module/bindings.hpp"
#include "python_module/converters.hpp"
#include "python_module/gil.hpp"

namespace orvix::native {

void register_penumbral_scanner(py::module_&) {}

void register_penumbral_envelope_candidate(py::module_&) {}

void register_penumbral_functions(py::module_&) {}

void register_longitude_searches(py::module_&) {}

void register_occultation_search(py::module_&) {}

void register_event_type(py::module_&) {}

void register_search_result(py::module_&) {}

void register_search_pool(py::module_&) {}

namespace {

using EvaluatorPointer = std::shared_ptr<IEvaluator>;

// Events become Python objects only after the lock is taken back. The list is
// built untyped: `Event` is registered after these functions, so their
// signatures cannot name it.
py::list eclipse_events_to_list(const std::vector<Event>& events) {
    return build_list(events.size(), [&](std::size_t i) { return events[i]; });
}

py::list syzygy_epochs_to_list(const std::vector<double>& epochs) {
    return build_list(epochs.size(), [&](std::size_t i) { return epochs[i]; });
}

}  // namespace

void register_eclipse_functions(py::module_& m) {
    m.def(
        "find_solar_eclipses",
        [](const EvaluatorPointer& sun, const EvaluatorPointer& moon, double jd_start, double jd_end, double r_sun_km,
           double r_moon_km, double dt_days) {
            return eclipse_events_to_list(without_gil([&] {
                return find_solar_eclipses_core(sun, moon, jd_start, jd_end, r_sun_km, r_moon_km, dt_days);
            }));
        },
        py::arg("sun"), py::arg("moon"), py::arg("jd_start"), py::arg("jd_end"), py::arg("r_sun_km"),
        py::arg("r_moon_km"), py::arg("dt_days"));
    m.def(
        "find_lunar_eclipses",
        [](const EvaluatorPointer& sun, const EvaluatorPointer& moon, double jd_start, double jd_end, double r_sun_km,
           double r_moon_km, double r_earth_km, double dt_days) {
            return eclipse_events_to_list(without_gil([&] {
                return find_lunar_eclipses_core(sun, moon, jd_start, jd_end, r_sun_km, r_moon_km, r_earth_km,
                                                dt_days);
            }));
        },
        py::arg("sun"), py::arg("moon"), py::arg("jd_start"), py::arg("jd_end"), py::arg("r_sun_km"),
        py::arg("r_moon_km"), py::arg("r_earth_km"), py::arg("dt_days"));
    for (const auto& [name, lunar] : {std::pair{"find_solar_syzygy_candidates", false},
                                      std::pair{"find_lunar_syzygy_candidates", true}}) {
        m.def(
            name,
            [lunar = lunar](const EvaluatorPointer& sun, const EvaluatorPointer& moon, double jd_start_tt,
                            double jd_end_tt, double max_separation_deg, double step_days) {
                return syzygy_epochs_to_list(without_gil([&] {
                    return find_syzygy_candidates(sun, moon, jd_start_tt, jd_end_tt, lunar, max_separation_deg,
                                                  step_days);
                }));
            },
            py::arg("sun"), py::arg("moon"), py::arg("jd_start_tt"), py::arg("jd_end_tt"),
            py::arg("max_separation_deg") = 3.0, py::arg("step_days") = 2.0);
    }
}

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

void register_altitude_and_heliacal_functions(py::module_& m) {
    // The first evaluator is taken by reference, so None for it fails the
    // binding's conversion; `earth_eval` None means no aberration.
    m.def(
        "target_topocentric_altitude",
        [](const IEvaluator& target_eval, double jd_ut, double lat_deg, double lon_deg, double pressure_mbar,
           double temperature_c, bool use_refraction, double delta_t, const IEvaluator* earth_eval) {
            return without_gil([&] {
                return target_topocentric_altitude_core(target_eval, jd_ut, lat_deg, lon_deg, pressure_mbar,
                                                        temperature_c, use_refraction, delta_t, earth_eval);
            });
        },
        py::arg("target_eval"), py::arg("jd_ut"), py::arg("lat_deg"), py::arg("lon_deg"),
        py::arg("pressure_mbar") = 1013.25, py::arg("temperature_c") = 10.0, py::arg("use_refraction") = true,
        py::arg("delta_t") = 64.184, py::arg("earth_eval") = py::none(),
        "Compute topocentric altitude with optional annual aberration via Earth evaluator.");
    m.def(
        "find_sun_at_alt",
        [](const IEvaluator& sun_eval, double jd_midnight, double lat_deg, double lon_deg, double target_alt,
           bool morning, double delta_t, const IEvaluator* earth_eval) {
            return without_gil([&] {
                return find_sun_at_alt_core(sun_eval, jd_midnight, lat_deg, lon_deg, target_alt, morning, delta_t,
                                            earth_eval);
            });
        },
        py::arg("sun_eval"), py::arg("jd_midnight"), py::arg("lat_deg"), py::arg("lon_deg"), py::arg("target_alt"),
        py::arg("morning"), py::arg("delta_t") = 64.184, py::arg("earth_eval") = py::none(),
        "Solve for JD within a half-day window where the Sun reaches a target altitude.");
}

}  // namespace orvix::native

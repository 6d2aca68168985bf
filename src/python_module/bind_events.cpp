// Bindings of the event searches, eclipses and visibility.
#include <cstddef>
#include <memory>
#include <vector>

#include "ephemeris/evaluator.hpp"
#include "events/evaluator_geometry.hpp"
#include "events/longitude_searches.hpp"
#include "events/occultations.hpp"
#include "events/search_pool.hpp"
#include "events/search_records.hpp"
#include "numerics/require_present.hpp"
#include "python_module/bindings.hpp"
#include "python_module/converters.hpp"
#include "python_module/gil.hpp"

namespace orvix::native {

void register_penumbral_scanner(py::module_&) {}

void register_penumbral_envelope_candidate(py::module_&) {}

void register_penumbral_functions(py::module_&) {}

namespace {

using EvaluatorPointer = std::shared_ptr<IEvaluator>;

// None reaches a shared evaluator argument as an empty pointer; it is refused
// before anything is evaluated.
const IEvaluator& present(const EvaluatorPointer& evaluator, const char* message) {
    return *require_present(evaluator, message);
}

py::list float_list(const std::vector<double>& values) {
    return build_list(values.size(), [&values](std::size_t i) { return values[i]; });
}

}  // namespace

void register_longitude_searches(py::module_& m) {
    m.def("longitude_difference", [](const EvaluatorPointer& target, const EvaluatorPointer& reference,
                                     const EvaluatorPointer& observer, double jd) {
        return longitude_difference_core(present(target, "longitude_difference requires a target evaluator"),
                                         present(reference, "longitude_difference requires a reference evaluator"),
                                         present(observer, "longitude_difference requires an observer evaluator"),
                                         jd);
    });
    m.def("longitude_difference_batch", [](const EvaluatorPointer& target, const EvaluatorPointer& reference,
                                           const EvaluatorPointer& observer, const std::vector<double>& epochs) {
        const IEvaluator& t = present(target, "longitude_difference_batch requires a target evaluator");
        const IEvaluator& r = present(reference, "longitude_difference_batch requires a reference evaluator");
        const IEvaluator& o = present(observer, "longitude_difference_batch requires an observer evaluator");
        return float_list(without_gil([&] { return longitude_difference_batch(t, r, o, epochs); }));
    });
    m.def("ecliptic_longitude_batch",
          [](const EvaluatorPointer& target, const EvaluatorPointer& observer, const std::vector<double>& epochs) {
              const IEvaluator& t = present(target, "ecliptic_longitude_batch requires a target evaluator");
              const IEvaluator& o = present(observer, "ecliptic_longitude_batch requires an observer evaluator");
              return float_list(without_gil([&] { return ecliptic_longitude_batch(t, o, epochs); }));
          });
    m.def("find_aspects_to_longitude", [](const EvaluatorPointer& target, const EvaluatorPointer& observer,
                                          double angle_a, double angle_b, double start, double end, double step) {
        const IEvaluator& t = present(target, "find_aspects_to_longitude requires a target evaluator");
        const IEvaluator& o = present(observer, "find_aspects_to_longitude requires an observer evaluator");
        return float_list(
            without_gil([&] { return find_aspects_to_longitude(t, o, angle_a, angle_b, start, end, step); }));
    });
    m.def("declination_batch",
          [](const EvaluatorPointer& target, const EvaluatorPointer& observer, const std::vector<double>& epochs) {
              const IEvaluator& t = present(target, "declination_batch requires a target evaluator");
              const IEvaluator& o = present(observer, "declination_batch requires an observer evaluator");
              return float_list(without_gil([&] { return declination_batch(t, o, epochs); }));
          });
    // The Vec3 form is added to this function later in the body, as its
    // second overload.
    m.def("angular_separation", [](const EvaluatorPointer& target, const EvaluatorPointer& other,
                                   const EvaluatorPointer& observer, double jd) {
        return angular_separation_evaluators(present(target, "angular_separation requires a target evaluator"),
                                             present(other, "angular_separation requires an other evaluator"),
                                             present(observer, "angular_separation requires an observer evaluator"),
                                             jd);
    });
    m.def("find_conjunctions", [](const EvaluatorPointer& target, const EvaluatorPointer& reference,
                                  const EvaluatorPointer& observer, double start, double end, double step) {
        const IEvaluator& t = present(target, "find_conjunctions requires a target evaluator");
        const IEvaluator& r = present(reference, "find_conjunctions requires a reference evaluator");
        const IEvaluator& o = present(observer, "find_conjunctions requires an observer evaluator");
        return float_list(without_gil([&] { return find_conjunctions(t, r, o, start, end, step); }));
    });
    m.def("find_aspects",
          [](const EvaluatorPointer& target, const EvaluatorPointer& reference, const EvaluatorPointer& observer,
             double aspect, double start, double end, double step) {
              const IEvaluator& t = present(target, "find_aspects requires a target evaluator");
              const IEvaluator& r = present(reference, "find_aspects requires a reference evaluator");
              const IEvaluator& o = present(observer, "find_aspects requires an observer evaluator");
              return float_list(without_gil([&] { return find_aspects(t, r, o, aspect, start, end, step); }));
          });
    m.def("find_stations", [](const EvaluatorPointer& target, const EvaluatorPointer& observer, double start,
                              double end, double step) {
        const IEvaluator& t = present(target, "find_stations requires a target evaluator");
        const IEvaluator& o = present(observer, "find_stations requires an observer evaluator");
        return float_list(without_gil([&] { return find_stations(t, o, start, end, step); }));
    });
    m.def("find_ingresses", [](const EvaluatorPointer& target, const EvaluatorPointer& observer, double start,
                               double end, double step) {
        const IEvaluator& t = present(target, "find_ingresses requires a target evaluator");
        const IEvaluator& o = present(observer, "find_ingresses requires an observer evaluator");
        return float_list(without_gil([&] { return find_ingresses(t, o, start, end, step); }));
    });
}

void register_occultation_search(py::module_& m) {
    py::class_<OccultationEvent>(m, "OccultationEvent")
        .def_readonly("t_mid", &OccultationEvent::t_mid)
        .def_readonly("separation_min", &OccultationEvent::separation_min)
        .def_readonly("t_start", &OccultationEvent::t_start)
        .def_readonly("t_end", &OccultationEvent::t_end)
        .def_readonly("is_total", &OccultationEvent::is_total);
    m.def(
        "find_occultations",
        [](const IEvaluator& target1, double r1_km, const IEvaluator& target2, double r2_km,
           const IEvaluator& observer, double a, double b, double dt) {
            // The Python arguments keep the evaluators alive for the call.
            std::vector<OccultationEvent> events = without_gil(
                [&] { return find_occultations_core(target1, r1_km, target2, r2_km, observer, a, b, dt); });
            return build_list(events.size(), [&events](std::size_t i) { return events[i]; });
        },
        py::arg("target1"), py::arg("r1_km"), py::arg("target2"), py::arg("r2_km"), py::arg("observer"), py::arg("a"),
        py::arg("b"), py::arg("dt"));
}

void register_event_type(py::module_& m) {
    py::enum_<EventType>(m, "EventType")
        .value("STATION", EventType::STATION)
        .value("INGRESS", EventType::INGRESS)
        .value("OCCULTATION", EventType::OCCULTATION)
        .export_values();
}

void register_search_result(py::module_& m) {
    py::class_<SearchResult>(m, "SearchResult")
        .def_readonly("type", &SearchResult::type)
        .def_readonly("jd", &SearchResult::jd)
        .def_readonly("description", &SearchResult::description)
        .def_readonly("value", &SearchResult::value);
}

void register_search_pool(py::module_& m) {
    py::class_<SearchPool>(m, "SearchPool")
        .def(py::init<>())
        .def("add_station_task", &SearchPool::add_station_task)
        .def("add_ingress_task", &SearchPool::add_ingress_task)
        .def("add_occultation_task", &SearchPool::add_occultation_task)
        .def(
            "run",
            [](const SearchPool& self, double a, double b, double dt) {
                // The copy shares the evaluators; tasks added by other threads
                // while this run goes on are not part of it.
                const std::vector<SearchTask> tasks = self.tasks();
                std::vector<SearchResult> results = without_gil([&] { return run_search_tasks(tasks, a, b, dt); });
                return build_list(results.size(), [&results](std::size_t i) { return std::move(results[i]); });
            },
            py::arg("a"), py::arg("b"), py::arg("dt") = 0.5);
}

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

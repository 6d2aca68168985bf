// Bindings of the event searches, eclipses and visibility.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ephemeris/evaluator.hpp"
#include "events/eclipses.hpp"
#include "events/evaluator_geometry.hpp"
#include "events/heliacal.hpp"
#include "events/longitude_searches.hpp"
#include "events/occultations.hpp"
#include "events/penumbral_envelope.hpp"
#include "events/penumbral_interval.hpp"
#include "events/penumbral_scanner.hpp"
#include "events/physical_visibility.hpp"
#include "events/search_pool.hpp"
#include "events/search_records.hpp"
#include "events/topocentric_altitude.hpp"
#include "numerics/require_present.hpp"
#include "python_module/bindings.hpp"
#include "python_module/converters.hpp"
#include "python_module/gil.hpp"
#include "time_orientation/nutation.hpp"

namespace orvix::native {

// Registers the scan result and the scanner. The result's `sampled_maximum` is read-only, and its
// brackets are rebuilt as a Python list on each read. The scanner is built once from epochs and
// shadow rows and then scanned per site.
void register_penumbral_scanner(py::module_& m) {
    py::class_<PenumbralClearanceScan>(m, "PenumbralClearanceScan")
        .def_readonly("sampled_maximum", &PenumbralClearanceScan::sampled_maximum)
        .def_property_readonly("local_maximum_brackets", [](const PenumbralClearanceScan& scan) {
            // Each read of `local_maximum_brackets` builds a fresh list, so editing the returned
            // list never changes the scan record.
            const auto& brackets = scan.local_maximum_brackets;
            return build_list(brackets.size(), [&brackets](std::size_t i) { return brackets[i]; });
        });
    // The constructor takes both vectors by value, so the Python sequences are converted and
    // copied into the scanner; later edits to those sequences do not reach it.
    py::class_<PenumbralClearanceScanner>(m, "PenumbralClearanceScanner")
        .def(py::init<std::vector<double>, std::vector<PenumbralConeRow>>(), py::arg("epochs"),
             py::arg("shadow_rows"))
        .def_property_readonly("size", &PenumbralClearanceScanner::size)
        .def(
            "scan",
            [](const PenumbralClearanceScanner& scanner, const std::array<double, 3>& site_xyz_itrf_km,
               double witness_epoch, const PenumbralConeRow& witness_shadow_row) {
                // The site is turned into a Vec3 while the lock is still held, so a bad
                // `site_xyz_itrf_km` fails during argument conversion before any scanning starts.
                const Vec3 site(site_xyz_itrf_km[0], site_xyz_itrf_km[1], site_xyz_itrf_km[2]);
                // The lambda captures the scanner, site and witness row by reference. They stay
                // valid because the Python call keeps its arguments alive until `without_gil`
                // returns.
                return without_gil([&] { return scanner.scan(site, witness_epoch, witness_shadow_row); });
            },
            py::arg("site_xyz_itrf_km"), py::arg("witness_epoch"), py::arg("witness_shadow_row"));
}

// Envelope candidates are exposed read-only. The ITRF position goes out through `PythonResult` as
// a three-element array, and the other fields are plain scalars.
void register_penumbral_envelope_candidate(py::module_& m) {
    py::class_<PenumbralEnvelopeCandidate>(m, "PenumbralEnvelopeCandidate")
        .def_readonly("azimuth_rad", &PenumbralEnvelopeCandidate::azimuth_rad)
        .def_property_readonly("xyz_itrf_km",
                               [](const PenumbralEnvelopeCandidate& candidate) {
                                   return PythonResult<std::array<double, 3>>{candidate.xyz_itrf_km};
                               })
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
    // `decltype(auto)` returns exactly what the work returns, so one wrapper serves both the
    // interval and the candidate vector. `std::invalid_argument` derives from `std::logic_error`,
    // not `std::runtime_error`, so it skips this handler. `std::range_error` and
    // `std::overflow_error` do derive from it, so they also become ArithmeticError.
    try {
        return without_gil(std::forward<Work>(work));
    } catch (const std::runtime_error& error) {
        // The Python error is set first. Throwing `error_already_set` then makes pybind11 raise
        // that pending error instead of translating the C++ exception by its own rules.
        PyErr_SetString(PyExc_ArithmeticError, error.what());
        throw py::error_already_set();
    }
}

// The Python row is converted before the lock is released, so conversion errors surface with their
// own type and never pass through the ArithmeticError handler.
PythonResult<std::array<double, 3>> penumbral_lawful_azimuth_interval_guarded(const PythonShadowRow& python_row) {
    const PenumbralShadowRow row = shadow_row_from_python(python_row);
    const LawfulAzimuthInterval arc = run_reporting_arithmetic_errors([&row] {
        // Validation runs inside the guarded work, so a `std::runtime_error` from the basis check
        // is reported as ArithmeticError just like one from the core computation.
        validate_shadow_basis(row);
        return penumbral_lawful_azimuth_interval_core(row);
    });
    // The result is packed as (start_rad, end_rad, full_circle). The flag travels as the third
    // double, so a full-circle arc arrives in Python with 1.0 there.
    return {{arc.start_rad, arc.end_rad, arc.full_circle}};
}

py::list penumbral_envelope_candidates_guarded(const PythonShadowRow& python_row,
                                               const PenumbralConeRow& before_shadow_row,
                                               const PenumbralConeRow& after_shadow_row) {
    // As in the azimuth interval, the row is converted with the lock held. Unlike it, no separate
    // `validate_shadow_basis` call precedes the core here.
    const PenumbralShadowRow row = shadow_row_from_python(python_row);
    const std::vector<PenumbralEnvelopeCandidate> candidates = run_reporting_arithmetic_errors(
        [&] { return penumbral_envelope_candidates_core(row, before_shadow_row, after_shadow_row); });
    // The list is built after `without_gil` has taken the lock back. Each candidate becomes a copy
    // owned by Python.
    return build_list(candidates.size(), [&candidates](std::size_t i) { return candidates[i]; });
}

}  // namespace

// Both functions go through the guarded wrappers above, so runtime errors from their geometry
// arrive in Python as ArithmeticError.
void register_penumbral_functions(py::module_& m) {
    m.def("penumbral_lawful_azimuth_interval", &penumbral_lawful_azimuth_interval_guarded, py::arg("shadow_row"));
    m.def("penumbral_envelope_candidates", &penumbral_envelope_candidates_guarded, py::arg("shadow_row"),
          py::arg("before_shadow_row"), py::arg("after_shadow_row"));
}

namespace {

using EvaluatorPointer = std::shared_ptr<IEvaluator>;

// None reaches a shared evaluator argument as an empty pointer; it is refused
// before anything is evaluated.
const IEvaluator& present(const EvaluatorPointer& evaluator, const char* message) {
    // The returned reference points into the object owned by the caller's shared pointer. It is
    // valid only while that pointer argument lives, which covers the duration of one bound call.
    return *require_present(evaluator, message);
}

}  // namespace

// None of these functions declare `py::arg` names, so Python callers must pass every argument
// positionally. Each one checks its evaluators with `present` before any work. The batch and
// search forms then release the lock, while the two single-epoch forms compute with it held.
void register_longitude_searches(py::module_& m) {
    m.def("longitude_difference", [](const EvaluatorPointer& target, const EvaluatorPointer& reference,
                                     const EvaluatorPointer& observer, double jd) {
        // C++ leaves the evaluation order of function arguments unspecified. When several
        // evaluators are None, which of the three messages is raised is therefore not fixed here.
        return longitude_difference_core(present(target, "longitude_difference requires a target evaluator"),
                                         present(reference, "longitude_difference requires a reference evaluator"),
                                         present(observer, "longitude_difference requires an observer evaluator"),
                                         jd);
    });
    m.def("longitude_difference_batch", [](const EvaluatorPointer& target, const EvaluatorPointer& reference,
                                           const EvaluatorPointer& observer, const std::vector<double>& epochs) {
        // The batch form checks in separate statements, so with several evaluators missing the
        // target's message always wins, then the reference's.
        const IEvaluator& t = present(target, "longitude_difference_batch requires a target evaluator");
        const IEvaluator& r = present(reference, "longitude_difference_batch requires a reference evaluator");
        const IEvaluator& o = present(observer, "longitude_difference_batch requires an observer evaluator");
        // The epochs were already copied into a C++ vector during argument conversion. Only the
        // computation runs without the lock, and the result vector becomes a Python list after the
        // lock is back.
        return double_vector_to_list(without_gil([&] { return longitude_difference_batch(t, r, o, epochs); }));
    });
    // Takes only a target and an observer, with no reference evaluator. It returns one value per
    // epoch, in epoch order as handed to `ecliptic_longitude_batch`.
    m.def("ecliptic_longitude_batch",
          [](const EvaluatorPointer& target, const EvaluatorPointer& observer, const std::vector<double>& epochs) {
              const IEvaluator& t = present(target, "ecliptic_longitude_batch requires a target evaluator");
              const IEvaluator& o = present(observer, "ecliptic_longitude_batch requires an observer evaluator");
              return double_vector_to_list(without_gil([&] { return ecliptic_longitude_batch(t, o, epochs); }));
          });
    // `angle_a`, `angle_b`, `start`, `end` and `step` are passed through unchanged. The found
    // epochs come back as a plain list of doubles.
    m.def("find_aspects_to_longitude", [](const EvaluatorPointer& target, const EvaluatorPointer& observer,
                                          double angle_a, double angle_b, double start, double end, double step) {
        const IEvaluator& t = present(target, "find_aspects_to_longitude requires a target evaluator");
        const IEvaluator& o = present(observer, "find_aspects_to_longitude requires an observer evaluator");
        return double_vector_to_list(
            without_gil([&] { return find_aspects_to_longitude(t, o, angle_a, angle_b, start, end, step); }));
    });
    // Has the same shape as `ecliptic_longitude_batch`: the two evaluators are checked, then one
    // result is returned per epoch with the lock released.
    m.def("declination_batch",
          [](const EvaluatorPointer& target, const EvaluatorPointer& observer, const std::vector<double>& epochs) {
              const IEvaluator& t = present(target, "declination_batch requires a target evaluator");
              const IEvaluator& o = present(observer, "declination_batch requires an observer evaluator");
              return double_vector_to_list(without_gil([&] { return declination_batch(t, o, epochs); }));
          });
    // The Vec3 form is added to this function later in the body, as its
    // second overload.
    m.def("angular_separation", [](const EvaluatorPointer& target, const EvaluatorPointer& other,
                                   const EvaluatorPointer& observer, double jd) {
        // This overload runs `angular_separation_evaluators` with the lock held. Its fourth
        // pointer is named `other` rather than `reference` in the message text.
        return angular_separation_evaluators(present(target, "angular_separation requires a target evaluator"),
                                             present(other, "angular_separation requires an other evaluator"),
                                             present(observer, "angular_separation requires an observer evaluator"),
                                             jd);
    });
    // Conjunction search over [start, end] with the given step. All three evaluators must be
    // present before the lock is released.
    m.def("find_conjunctions", [](const EvaluatorPointer& target, const EvaluatorPointer& reference,
                                  const EvaluatorPointer& observer, double start, double end, double step) {
        const IEvaluator& t = present(target, "find_conjunctions requires a target evaluator");
        const IEvaluator& r = present(reference, "find_conjunctions requires a reference evaluator");
        const IEvaluator& o = present(observer, "find_conjunctions requires an observer evaluator");
        return double_vector_to_list(without_gil([&] { return find_conjunctions(t, r, o, start, end, step); }));
    });
    // `aspect` is forwarded as given. The result list holds only the epochs returned by
    // `find_aspects`.
    m.def("find_aspects",
          [](const EvaluatorPointer& target, const EvaluatorPointer& reference, const EvaluatorPointer& observer,
             double aspect, double start, double end, double step) {
              const IEvaluator& t = present(target, "find_aspects requires a target evaluator");
              const IEvaluator& r = present(reference, "find_aspects requires a reference evaluator");
              const IEvaluator& o = present(observer, "find_aspects requires an observer evaluator");
              return double_vector_to_list(
                  without_gil([&] { return find_aspects(t, r, o, aspect, start, end, step); }));
          });
    // Station search needs no reference evaluator, only the target and the observer.
    m.def("find_stations", [](const EvaluatorPointer& target, const EvaluatorPointer& observer, double start,
                              double end, double step) {
        const IEvaluator& t = present(target, "find_stations requires a target evaluator");
        const IEvaluator& o = present(observer, "find_stations requires an observer evaluator");
        return double_vector_to_list(without_gil([&] { return find_stations(t, o, start, end, step); }));
    });
    // Ingress search mirrors `find_stations` in its arguments and its lock handling.
    m.def("find_ingresses", [](const EvaluatorPointer& target, const EvaluatorPointer& observer, double start,
                               double end, double step) {
        const IEvaluator& t = present(target, "find_ingresses requires a target evaluator");
        const IEvaluator& o = present(observer, "find_ingresses requires an observer evaluator");
        return double_vector_to_list(without_gil([&] { return find_ingresses(t, o, start, end, step); }));
    });
}

// Occultation events are exposed read-only. `find_occultations` takes its evaluators by reference,
// not through the shared-pointer path.
void register_occultation_search(py::module_& m) {
    py::class_<OccultationEvent>(m, "OccultationEvent")
        .def_readonly("t_mid", &OccultationEvent::t_mid)
        .def_readonly("separation_min", &OccultationEvent::separation_min)
        .def_readonly("t_start", &OccultationEvent::t_start)
        .def_readonly("t_end", &OccultationEvent::t_end)
        .def_readonly("is_total", &OccultationEvent::is_total);
    // With reference parameters, passing None fails pybind11's argument conversion, so no
    // `present` check is needed.
    m.def(
        "find_occultations",
        [](const IEvaluator& target1, double r1_km, const IEvaluator& target2, double r2_km,
           const IEvaluator& observer, double a, double b, double dt) {
            // The Python arguments keep the evaluators alive for the call.
            std::vector<OccultationEvent> events = without_gil(
                [&] { return find_occultations_core(target1, r1_km, target2, r2_km, observer, a, b, dt); });
            // The events are copied into Python objects only after `without_gil` returns with the
            // lock held.
            return build_list(events.size(), [&events](std::size_t i) { return events[i]; });
        },
        py::arg("target1"), py::arg("r1_km"), py::arg("target2"), py::arg("r2_km"), py::arg("observer"), py::arg("a"),
        py::arg("b"), py::arg("dt"));
}

// `export_values` also places STATION, INGRESS and OCCULTATION directly on the module, next to
// `EventType.STATION` and the other names.
void register_event_type(py::module_& m) {
    py::enum_<EventType>(m, "EventType")
        .value("STATION", EventType::STATION)
        .value("INGRESS", EventType::INGRESS)
        .value("OCCULTATION", EventType::OCCULTATION)
        .export_values();
}

// Search results are read-only records, so Python cannot change the type, epoch, description or
// value they carry.
void register_search_result(py::module_& m) {
    py::class_<SearchResult>(m, "SearchResult")
        .def_readonly("type", &SearchResult::type)
        .def_readonly("jd", &SearchResult::jd)
        .def_readonly("description", &SearchResult::description)
        .def_readonly("value", &SearchResult::value);
}

// Tasks are added through the pool's own methods, bound directly. `run` searches over [a, b] with
// step `dt`, which defaults to 0.5.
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
                // The search runs over the local task copy, so the pool object itself is not read
                // while the lock is released.
                std::vector<SearchResult> results = without_gil([&] { return run_search_tasks(tasks, a, b, dt); });
                // `results` is a local vector discarded after this line, so each record is moved
                // into its Python object rather than copied.
                return build_list(results.size(), [&results](std::size_t i) { return std::move(results[i]); });
            },
            py::arg("a"), py::arg("b"), py::arg("dt") = 0.5);
}

namespace {

// Events become Python objects only after the lock is taken back. The list is
// built untyped: `Event` is registered after these functions, so their
// signatures cannot name it.
py::list eclipse_events_to_list(const std::vector<Event>& events) {
    // The lambda's return type is deduced by value, so each Python Event wraps its own copy of the
    // record.
    return build_list(events.size(), [&](std::size_t i) { return events[i]; });
}

}  // namespace

// The eclipse functions hand their shared pointers to the core routines unchanged. Unlike the
// longitude searches, there is no `present` check here.
void register_eclipse_functions(py::module_& m) {
    m.def(
        "find_solar_eclipses",
        [](const EvaluatorPointer& sun, const EvaluatorPointer& moon, double jd_start, double jd_end, double r_sun_km,
           double r_moon_km, double dt_days) {
            // The search result is converted to a list only after the lock has been taken back.
            return eclipse_events_to_list(without_gil([&] {
                return find_solar_eclipses_core(sun, moon, jd_start, jd_end, r_sun_km, r_moon_km, dt_days);
            }));
        },
        py::arg("sun"), py::arg("moon"), py::arg("jd_start"), py::arg("jd_end"), py::arg("r_sun_km"),
        py::arg("r_moon_km"), py::arg("dt_days"));
    // The lunar search adds `r_earth_km` between the Moon radius and the step. Otherwise it
    // follows the solar binding.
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
    // Registers two functions that share one body and differ only in the `lunar` flag passed to
    // `find_syzygy_candidates`: false for solar, true for lunar.
    for (const auto& [name, lunar] : {std::pair{"find_solar_syzygy_candidates", false},
                                      std::pair{"find_lunar_syzygy_candidates", true}}) {
        m.def(
            name,
            [lunar = lunar](const EvaluatorPointer& sun, const EvaluatorPointer& moon, double jd_start_tt,
                            double jd_end_tt, double max_separation_deg, double step_days) {
                return double_vector_to_list(without_gil([&] {
                    return find_syzygy_candidates(sun, moon, jd_start_tt, jd_end_tt, lunar, max_separation_deg,
                                                  step_days);
                }));
            },
            py::arg("sun"), py::arg("moon"), py::arg("jd_start_tt"), py::arg("jd_end_tt"),
            py::arg("max_separation_deg") = 3.0, py::arg("step_days") = 2.0);
    }
}

// Event fields are read-write, so Python code can edit the returned copies. The edits stay in
// those objects.
void register_event_record(py::module_& m) {
    py::class_<Event>(m, "Event")
        .def_readwrite("type", &Event::type)
        .def_readwrite("t_mid", &Event::t_mid)
        .def_readwrite("t_start", &Event::t_start)
        .def_readwrite("t_end", &Event::t_end)
        .def_readwrite("value", &Event::value)
        .def_readwrite("description", &Event::description);
}

// The kernel is built from a flat vector of extinction magnitudes plus a spectral bin count.
// `interpolate` returns a pair of tuples: magnitudes, then transmissions.
void register_physical_visibility(py::module_& m) {
    py::class_<PhysicalVisibilityDirectExtinctionKernel>(m, "_PhysicalVisibilityDirectExtinctionKernel")
        .def(py::init<std::vector<double>, std::size_t>(), py::arg("extinction_magnitude"),
             py::arg("spectral_bin_count"))
        .def(
            "interpolate",
            [](const PhysicalVisibilityDirectExtinctionKernel& self, std::size_t low, std::size_t high,
               double fraction) {
                // `low`, `high` and `fraction` go to `interpolate` unchanged. Only the
                // interpolation itself runs without the lock.
                const DirectExtinctionRow row = without_gil([&] { return self.interpolate(low, high, fraction); });
                return result_tuple(double_vector_to_tuple(row.magnitudes), double_vector_to_tuple(row.transmissions));
            },
            py::arg("low"), py::arg("high"), py::arg("fraction"));

    // Each sequence is converted under the lock, with its own label as the second argument, so
    // conversion failures arise before any work starts.
    m.def(
        "_physical_visibility_resolve_response_weights",
        [](const py::object& band_wavelength_nm, const py::object& band_differential_magnitude,
           const py::object& spectral_bin_start_nm, double base_scotopic_to_photopic_ratio,
           const py::object& base_photopic, const py::object& base_scotopic) {
            const std::vector<double> wavelengths = sequence_to_double_vector(band_wavelength_nm, "Band wavelengths");
            const std::vector<double> magnitudes =
                sequence_to_double_vector(band_differential_magnitude, "Band differential magnitudes");
            const std::vector<double> bins = sequence_to_double_vector(spectral_bin_start_nm, "Spectral bins");
            const std::vector<double> photopic = sequence_to_double_vector(base_photopic, "Base photopic weights");
            const std::vector<double> scotopic = sequence_to_double_vector(base_scotopic, "Base scotopic weights");
            // The lambda captures only the local vectors and a double, so the computation touches
            // no Python objects while the lock is released.
            const ResolvedResponseWeights resolved = without_gil([&] {
                return resolve_response_weights(wavelengths, magnitudes, bins, base_scotopic_to_photopic_ratio,
                                                photopic, scotopic);
            });
            // Result order is (scotopic_to_photopic_ratio, photopic weights, scotopic weights).
            // The last two are tuples, not lists.
            return result_tuple(resolved.scotopic_to_photopic_ratio, double_vector_to_tuple(resolved.photopic),
                                double_vector_to_tuple(resolved.scotopic));
        },
        py::arg("band_wavelength_nm"), py::arg("band_differential_magnitude"), py::arg("spectral_bin_start_nm"),
        py::arg("base_scotopic_to_photopic_ratio"), py::arg("base_photopic"), py::arg("base_scotopic"),
        "Resolve one doctrine-free physical-visibility response-weight kernel.");
}

// Heliacal events are read-only records. `arcus_visionis` is bound directly, with no lock release,
// and takes `mag`, `limiting_mag` and `extinction_k`.
void register_heliacal_event(py::module_& m) {
    py::class_<HeliacalEvent>(m, "HeliacalEvent")
        .def_readonly("event_kind", &HeliacalEvent::event_kind)
        .def_readonly("jd_ut", &HeliacalEvent::jd_ut)
        .def_readonly("is_found", &HeliacalEvent::is_found)
        .def_readonly("arcus_visionis", &HeliacalEvent::arcus_visionis)
        .def_readonly("elongation", &HeliacalEvent::elongation)
        .def_readonly("star_altitude", &HeliacalEvent::star_altitude)
        .def_readonly("day_offset", &HeliacalEvent::day_offset);
    m.def("arcus_visionis", &arcus_visionis, py::arg("mag"), py::arg("limiting_mag"), py::arg("extinction_k"),
          "Compute required Arcus Visionis for visibility via Schoch/Ptolemy logic.");
}

void register_altitude_and_heliacal_functions(py::module_& m) {
    // The first evaluator is taken by reference, so None for it fails the
    // binding's conversion; `earth_eval` None means no aberration.
    m.def(
        "target_topocentric_altitude",
        [](const IEvaluator& target_eval, double jd_ut, double lat_deg, double lon_deg, double pressure_mbar,
           double temperature_c, bool use_refraction, double delta_t, const IEvaluator* earth_eval) {
            // `earth_eval` reaches the core as a null pointer when the caller passes None or omits
            // it.
            return without_gil([&] {
                return target_topocentric_altitude_core(target_eval, jd_ut, lat_deg, lon_deg, pressure_mbar,
                                                        temperature_c, use_refraction, delta_t, earth_eval);
            });
        },
        py::arg("target_eval"), py::arg("jd_ut"), py::arg("lat_deg"), py::arg("lon_deg"),
        py::arg("pressure_mbar") = 1013.25, py::arg("temperature_c") = 10.0, py::arg("use_refraction") = true,
        py::arg("delta_t") = 64.184, py::arg("earth_eval") = py::none(),
        "Compute topocentric altitude with optional annual aberration via Earth evaluator.");
    // Takes the same optional `earth_eval` as the altitude function. `morning` and `target_alt`
    // are forwarded unchanged.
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

    // Star and Sun by reference (None fails the conversion); `earth_eval` and
    // `nutation_cache` None mean no aberration and the nutation series. The
    // searches check their arguments after the lock is released.
    m.def(
        "search_heliacal_rising",
        [](const IEvaluator& star_eval, const IEvaluator& sun_eval, double jd_start, double lat, double lon,
           double arcus_visionis_val, std::int32_t search_days, double delta_t, const IEvaluator* earth_eval,
           double delta_t_rate_seconds_per_day, NutationEpochCache* nutation_cache) {
            // Aggregate initialization is positional, so this brace list must follow the member
            // order of HeliacalSearch. The struct holds the evaluator references and pointers for
            // the single call.
            const HeliacalSearch search{star_eval, sun_eval, jd_start, lat, lon, arcus_visionis_val, search_days,
                                        delta_t, earth_eval, delta_t_rate_seconds_per_day, nutation_cache};
            return without_gil([&] { return search_heliacal_rising(search); });
        },
        py::arg("star_eval"), py::arg("sun_eval"), py::arg("jd_start"), py::arg("lat"), py::arg("lon"),
        py::arg("arcus_visionis_val"), py::arg("search_days"), py::arg("delta_t") = 64.184,
        py::arg("earth_eval") = py::none(), py::arg("delta_t_rate_seconds_per_day") = 0.0,
        py::arg("nutation_cache") = py::none(),
        "Native fast-path search for star heliacal rising (morning appearance).");
    m.def(
        "search_heliacal_setting",
        [](const IEvaluator& star_eval, const IEvaluator& sun_eval, double jd_start, double lat, double lon,
           double arcus_visionis_val, std::int32_t search_days, double delta_t, const IEvaluator* earth_eval,
           double setting_elongation_threshold, double setting_visibility_factor,
           double delta_t_rate_seconds_per_day, NutationEpochCache* nutation_cache) {
            // Setting search builds the same struct as rising. Its two extra tuning values are
            // passed beside the struct, not inside it.
            const HeliacalSearch search{star_eval, sun_eval, jd_start, lat, lon, arcus_visionis_val, search_days,
                                        delta_t, earth_eval, delta_t_rate_seconds_per_day, nutation_cache};
            return without_gil([&] {
                return search_heliacal_setting(search, setting_elongation_threshold, setting_visibility_factor);
            });
        },
        py::arg("star_eval"), py::arg("sun_eval"), py::arg("jd_start"), py::arg("lat"), py::arg("lon"),
        py::arg("arcus_visionis_val"), py::arg("search_days"), py::arg("delta_t") = 64.184,
        py::arg("earth_eval") = py::none(), py::arg("setting_elongation_threshold") = 12.0,
        py::arg("setting_visibility_factor") = 0.5, py::arg("delta_t_rate_seconds_per_day") = 0.0,
        py::arg("nutation_cache") = py::none(),
        "Native fast-path search for star heliacal setting (morning disappearance).");
    // Bound directly without `without_gil`, so the elongation is computed with the lock held. None
    // for `earth_eval` or `nutation_cache` arrives as a null pointer.
    m.def("heliacal_signed_elongation", &heliacal_signed_elongation, py::arg("star_eval"), py::arg("sun_eval"),
          py::arg("jd_ut"), py::arg("delta_t") = 64.184, py::arg("earth_eval") = py::none(),
          py::arg("nutation_cache") = py::none(), "Compute signed ecliptic elongation between star and Sun.");
}

}  // namespace orvix::native

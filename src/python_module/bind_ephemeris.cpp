// Bindings of the ephemeris kernels and position evaluators.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ephemeris/composite_evaluators.hpp"
#include "ephemeris/daf.hpp"
#include "ephemeris/evaluator.hpp"
#include "ephemeris/fixed_star_evaluator.hpp"
#include "ephemeris/payload_evaluators.hpp"
#include "ephemeris/pck_kernel_handle.hpp"
#include "ephemeris/planetary_evaluator.hpp"
#include "ephemeris/spk_kernel_handle.hpp"
#include "ephemeris/spk_payload.hpp"
#include "ephemeris/spk_segment_evaluator.hpp"
#include "ephemeris/topocentric_evaluator.hpp"
#include "ephemeris/tt_to_tdb_evaluator.hpp"
#include "python_module/bindings.hpp"
#include "python_module/converters.hpp"
#include "python_module/gil.hpp"

namespace orvix::native {

namespace {

// Every evaluator class has IEvaluator as its Python base and is shared with
// the native objects built on it.
template <typename Evaluator>
using evaluator_class = py::class_<Evaluator, IEvaluator, std::shared_ptr<Evaluator>>;

using EvaluatorPointer = std::shared_ptr<IEvaluator>;

}  // namespace

// Defines the shared Python base for every evaluator class in this module, so any evaluator built
// here can be passed wherever an EvaluatorPointer is expected. Both methods release the
// interpreter lock only for the native evaluation and turn results into Python objects after it is
// held again.
void register_evaluator_interface(py::module_& m) {
    py::class_<IEvaluator, std::shared_ptr<IEvaluator>>(m, "IEvaluator")
        .def("evaluate",
             [](const IEvaluator& self, double epoch) {
                 // The result is created before the lock is released so the native call can write
                 // straight into state.value; the conversion to Python happens only when the
                 // wrapped value is returned with the lock held again.
                 PythonResult<StateVessel> state{};
                 // The lambda captures epoch and state by reference, which is sound because both
                 // outlive the call; no Python object is touched inside it.
                 without_gil([&] { self.evaluate(epoch, state.value); });
                 return state;
             })
        .def("evaluate_batch", [](const IEvaluator& self, const std::vector<double>& epochs) {
            // The result storage exists before the lock is released; only the
            // finished array is turned into Python lists.
            PythonResult<std::vector<StateVessel>> states{std::vector<StateVessel>(epochs.size())};
            // states is sized to epochs.size() before the release, so evaluate_batch can write the
            // StateVessel for epoch i into slot i; for example, three epochs give three slots
            // filled in order.
            without_gil([&] { self.evaluate_batch(epochs.data(), epochs.size(), states.value.data()); });
            return states;
        });
}

// The converter wraps another evaluator given as raw_tdb_evaluator and keeps it through a shared
// pointer, so the wrapped evaluator stays alive as long as this one. The static convert method
// exposes the plain TT-to-TDB Julian date function without needing an instance.
void register_tt_to_tdb_evaluator(py::module_& m) {
    evaluator_class<TtToTdbEvaluator>(m, "TtToTdbEvaluator")
        .def(py::init<EvaluatorPointer>(), py::arg("raw_tdb_evaluator"))
        .def_static("convert", &tt_to_tdb_jd, py::arg("jd_tt"));
}

// A factory lambda is used instead of py::init<...> so the coefficients vector, already converted
// from Python, can be moved into the evaluator.
void register_chebyshev_evaluator(py::module_& m) {
    evaluator_class<ChebyshevEvaluator>(m, "ChebyshevEvaluator")
        .def(py::init([](double init_s, double interval_s, std::size_t record_count, std::size_t component_count,
                         std::size_t coefficient_count, std::vector<double> coefficients) {
            // The coefficient vector passed by value is moved in, so the converted list is not
            // copied again here.
            return std::make_shared<ChebyshevEvaluator>(init_s, interval_s, record_count, component_count,
                                                        coefficient_count, std::move(coefficients));
        }));
}

// No py::init is registered, so Python cannot construct this class directly; instances come from a
// kernel handle's load_segment_evaluator or from load_spk_segment_evaluator below.
void register_segment_evaluator(py::module_& m) {
    evaluator_class<SpkSegmentEvaluator>(m, "SpkSegmentEvaluator")
        .def("chebyshev_metadata",
             [](const SpkSegmentEvaluator& self) {
                 // The tuple order is init_s, intlen_s, record_count, component_count,
                 // coefficient_count, and callers index it by position.
                 const SpkSegmentEvaluator::ChebyshevMetadata metadata = self.chebyshev_metadata();
                 return result_tuple(metadata.init_s, metadata.intlen_s, metadata.record_count,
                                     metadata.component_count, metadata.coefficient_count);
             })
        .def(
            "chebyshev_records",
            [](const SpkSegmentEvaluator& self, std::int64_t first, std::int64_t count) {
                // values is one flat array laid out record by record, each record holding
                // component_count series of coefficient_count doubles.
                const std::vector<double> values = self.chebyshev_records(first, count);
                const SpkSegmentEvaluator::ChebyshevMetadata metadata = self.chebyshev_metadata();
                // The outer tuple length comes from the requested count, so values is expected to
                // hold count × component_count × coefficient_count doubles.
                const std::size_t records = static_cast<std::size_t>(count);
                const std::size_t series = metadata.component_count;
                const std::size_t width = metadata.coefficient_count;
                return build_tuple(records, [&](std::size_t r) {
                    return build_tuple(series, [&](std::size_t c) {
                        // Series c of record r starts at (r × series + c) × width; for example,
                        // with 3 series of 13 coefficients, record 1, series 2 starts at (1 × 3 +
                        // 2) × 13 = 65.
                        return doubles_to_tuple(values.data() + (r * series + c) * width, width);
                    });
                });
            },
            py::arg("first"), py::arg("count") = 1)
        .def(
            "position",
            [](const SpkSegmentEvaluator& self, double jd, double jd2) {
                // jd and jd2 are passed separately, with jd2 defaulting to 0.0, so a caller can
                // split an epoch into two parts and keep more precision than one double gives.
                return PythonResult<std::array<double, 3>>{without_gil([&] { return self.position(jd, jd2); })};
            },
            py::arg("jd"), py::arg("jd2") = 0.0)
        .def(
            "position_and_velocity",
            [](const SpkSegmentEvaluator& self, double jd, double jd2) {
                // Position and velocity come from one native call made without the lock, and are
                // copied into a pair only after it returns.
                const SpkSegmentEvaluator::PositionVelocity state =
                    without_gil([&] { return self.position_and_velocity(jd, jd2); });
                return PythonResult<std::pair<std::array<double, 3>, std::array<double, 3>>>{
                    {state.position, state.velocity}};
            },
            py::arg("jd"), py::arg("jd2") = 0.0);
}

// Python forms of kernel catalogues and payloads, shared by the kernel
// handles and the one-shot kernel functions. All run with the lock held.
namespace {

// The doubles of the descriptor, then its integers.
py::tuple descriptor_to_tuple(const DafSummary& summary) {
    // The descriptor tuple holds doubles in slots below double_count and integers after; with 2
    // doubles and 6 ints, slot 5 becomes ints[3].
    const std::size_t double_count = summary.doubles.size();
    return build_tuple(double_count + summary.ints.size(), [&](std::size_t slot) {
        return slot < double_count ? result_item(summary.doubles[slot])
                                   : result_item(summary.ints[slot - double_count]);
    });
}

// The keys both catalogue dictionaries begin with.
py::dict new_catalog_dict(const DafCatalog& catalog) {
    // The SPK catalog dictionary and the PCK catalog dictionary both start from these four entries
    // and then add their own.
    py::dict result = new_result_dict();
    set_result_entry(result, "locidw", catalog.locidw);
    set_result_entry(result, "locfmt", catalog.locfmt);
    set_result_entry(result, "nd", catalog.nd);
    set_result_entry(result, "ni", catalog.ni);
    return result;
}

// One entry of a catalogue's summaries.
py::dict summary_entry(const std::string& name, py::tuple descriptor) {
    py::dict entry = new_result_dict();
    // The segment name is stored as bytes, not str, so Python callers compare it against bytes.
    set_result_entry(entry, "name", result_bytes(name));
    set_result_entry(entry, "descriptor", std::move(descriptor));
    return entry;
}

// Used by both NativeSpkKernelHandle.catalog and read_daf_catalog, so the two give the same
// dictionary shape, with every catalog summary turned into a name plus a flat descriptor tuple.
py::dict catalog_to_dict(const DafCatalog& catalog) {
    py::dict result = new_catalog_dict(catalog);
    set_result_entry(result, "fward", catalog.fward);
    set_result_entry(result, "bward", catalog.bward);
    set_result_entry(result, "free", catalog.free);
    set_result_entry(result, "little_endian", catalog.little_endian);
    // The summaries list keeps the catalog's order, and entry i describes catalog.summaries[i].
    set_result_entry(result, "summaries", build_list(catalog.summaries.size(), [&](std::size_t i) {
                         const DafSummary& summary = catalog.summaries[i];
                         return summary_entry(summary.name, descriptor_to_tuple(summary));
                     }));
    return result;
}

// The count fields are cast to size_t before the offsets are computed, and the nested tuple is
// built before the dictionary so that it can be moved in.
py::dict chebyshev_payload_to_dict(const SpkChebyshevPayload& payload) {
    const auto records = static_cast<std::size_t>(payload.record_count);
    const auto components = static_cast<std::size_t>(payload.component_count);
    const auto per_series = static_cast<std::size_t>(payload.coefficient_count);
    py::tuple coefficients = build_tuple(records, [&](std::size_t k) {
        return build_tuple(components, [&](std::size_t j) {
            // Uses the same record-major layout as chebyshev_records: record k, component j starts
            // at per_series × (k × components + j); with 3 components of 11 coefficients, record
            // 2, component 1 starts at 11 × 7 = 77.
            return doubles_to_tuple(payload.coefficients.data() + per_series * (k * components + j), per_series);
        });
    });
    py::dict result = new_result_dict();
    set_result_entry(result, "init", payload.init);
    set_result_entry(result, "intlen", payload.intlen);
    set_result_entry(result, "record_count", payload.record_count);
    set_result_entry(result, "component_count", payload.component_count);
    set_result_entry(result, "coefficient_count", payload.coefficient_count);
    set_result_entry(result, "coefficients", std::move(coefficients));
    return result;
}

// Unlike the Chebyshev form, epochs come back as a tuple and states as a list of six tuples, one
// for each state component.
py::dict type13_payload_to_dict(const SpkType13Payload& payload) {
    const auto count = static_cast<std::size_t>(payload.state_count);
    py::tuple epochs = doubles_to_tuple(payload.epochs_jd.data(), count);
    // states is stored component by component: component c takes the count doubles starting at c ×
    // count; with 10 states, component 3 starts at offset 30.
    py::list states = build_list(6, [&](std::size_t c) { return doubles_to_tuple(payload.states.data() + c * count, count); });
    py::dict result = new_result_dict();
    set_result_entry(result, "epochs_jd", std::move(epochs));
    set_result_entry(result, "states", std::move(states));
    set_result_entry(result, "window_size", payload.window_size);
    return result;
}

// The PCK dictionary takes its summaries from the handle's parsed segments instead of the raw
// catalog summaries. It carries no fward, bward or free keys.
py::dict pck_catalog_to_dict(const NativePckKernelHandle& handle) {
    const DafCatalog& catalog = handle.catalog();
    py::dict result = new_catalog_dict(catalog);
    set_result_entry(result, "little_endian", catalog.little_endian);
    const auto& segments = handle.segments();
    set_result_entry(result, "summaries", build_list(segments.size(), [&](std::size_t i) {
                         const PckSegment& segment = segments[i];
                         // The descriptor order here is start_et, end_et, frame_class_id,
                         // inertial_frame, data_type, start_i, end_i, which differs from the raw
                         // doubles-then-ints descriptor used for SPK catalogs.
                         return summary_entry(segment.name, result_tuple(segment.start_et, segment.end_et,
                                                                         segment.frame_class_id,
                                                                         segment.inertial_frame, segment.data_type,
                                                                         segment.start_i, segment.end_i));
                     }));
    return result;
}

// Reads exactly three doubles from the pointer, so the caller must pass a pointer to at least
// three values.
py::list vector3_to_list(const double* values) { return doubles_to_list(values, 3); }

// A state becomes a tuple of two 3-element lists, position first, then velocity.
py::tuple position_velocity_to_tuple(const double* position, const double* velocity) {
    return result_tuple(vector3_to_list(position), vector3_to_list(velocity));
}

// A spec or request item as a tuple: a tuple as it is, anything else through
// the interpreter's tuple() (so a list of ints serves too).
py::tuple as_tuple(const py::handle& item) { return py::tuple(py::reinterpret_borrow<py::object>(item)); }

// Only the first three items are read, as int32 start_i, end_i and data_type; extra items such as
// a request's epochs are ignored here, so callers check the tuple length first. A non-integer item
// makes the cast throw.
SegmentKey segment_key_from(const py::tuple& items) {
    return SegmentKey{items[0].cast<std::int32_t>(), items[1].cast<std::int32_t>(), items[2].cast<std::int32_t>()};
}

}  // namespace

// The handle has no Python constructor; open_spk_kernel creates it. Every native kernel call below
// runs without the lock, and Python arguments are converted before that.
void register_spk_kernel_handle(py::module_& m) {
    py::class_<NativeSpkKernelHandle, std::shared_ptr<NativeSpkKernelHandle>>(m, "NativeSpkKernelHandle")
        .def("catalog", [](const NativeSpkKernelHandle& handle) { return catalog_to_dict(handle.catalog()); })
        .def("load_segment_evaluator",
             [](NativeSpkKernelHandle& handle, std::int32_t start_i, std::int32_t end_i, std::int32_t data_type) {
                 // The argument order is start_i, end_i, data_type, matching the SegmentKey fields
                 // built by segment_key_from.
                 return without_gil([&] { return handle.load_segment_evaluator(start_i, end_i, data_type); });
             })
        .def(
            "batch_segment_position_and_velocity",
            [](NativeSpkKernelHandle& handle, const py::iterable& specs, double jd, double jd2) {
                // Every spec is converted and its length checked with the lock held, before any
                // native work starts, so one malformed spec raises before any segment is
                // evaluated.
                std::vector<SegmentKey> keys;
                for (const py::handle item : specs) {
                    const py::tuple spec = as_tuple(item);
                    if (spec.size() != 3) {
                        throw std::runtime_error("segment spec must be a 3-tuple of (start_i, end_i, data_type)");
                    }
                    keys.push_back(segment_key_from(spec));
                }
                // Each key gets three doubles in each buffer; key i writes positions and
                // velocities at offsets 3i to 3i + 2.
                std::vector<double> positions(3 * keys.size());
                std::vector<double> velocities(3 * keys.size());
                without_gil([&] {
                    handle.batch_position_and_velocity(keys, jd, jd2, positions.data(), velocities.data());
                });
                // Result i matches the spec at the same index; for example, the second spec's
                // state is read from offset 3 in both buffers.
                return build_list(keys.size(), [&](std::size_t i) {
                    return position_velocity_to_tuple(&positions[3 * i], &velocities[3 * i]);
                });
            },
            py::arg("specs"), py::arg("jd"), py::arg("jd2") = 0.0)
        .def("batch_segment_position_requests",
             [](NativeSpkKernelHandle& handle, const py::iterable& requests) {
                 // Each request carries its own epoch, unlike batch_segment_position_and_velocity,
                 // where one jd and jd2 apply to every spec.
                 std::vector<SegmentRequest> parsed;
                 for (const py::handle item : requests) {
                     const py::tuple request = as_tuple(item);
                     if (request.size() != 4 && request.size() != 5) {
                         throw std::runtime_error(
                             "segment request must be a 4-tuple of (start_i, end_i, data_type, jd) or 5-tuple of "
                             "(start_i, end_i, data_type, jd, jd2)");
                     }
                     const SegmentKey key = segment_key_from(request);
                     const double jd = request[3].cast<double>();
                     // A 4-tuple gets jd2 = 0.0, so (s, e, t, jd) and (s, e, t, jd, 0.0) request
                     // the same epoch.
                     const double jd2 = request.size() == 5 ? request[4].cast<double>() : 0.0;
                     parsed.push_back(SegmentRequest{key, jd, jd2});
                 }
                 // Three doubles per request; request i's position is at offsets 3i to 3i + 2.
                 std::vector<double> positions(3 * parsed.size());
                 without_gil([&] { handle.batch_positions(parsed, positions.data()); });
                 return build_list(parsed.size(), [&](std::size_t i) { return vector3_to_list(&positions[3 * i]); });
             })
        .def(
            "segment_position",
            [](NativeSpkKernelHandle& handle, std::int32_t start_i, std::int32_t end_i, std::int32_t data_type,
               double jd, double jd2) {
                // The segment evaluator is fetched and queried inside one unlocked block, so the
                // evaluator pointer never needs the lock; only the returned array crosses back.
                const std::array<double, 3> position = without_gil(
                    [&] { return handle.load_segment_evaluator(start_i, end_i, data_type)->position(jd, jd2); });
                return vector3_to_list(position.data());
            },
            py::arg("start_i"), py::arg("end_i"), py::arg("data_type"), py::arg("jd"), py::arg("jd2") = 0.0)
        .def(
            "segment_position_and_velocity",
            [](NativeSpkKernelHandle& handle, std::int32_t start_i, std::int32_t end_i, std::int32_t data_type,
               double jd, double jd2) {
                // Same as segment_position, but the evaluator call returns velocity together with
                // position.
                const SpkSegmentEvaluator::PositionVelocity state = without_gil([&] {
                    return handle.load_segment_evaluator(start_i, end_i, data_type)->position_and_velocity(jd, jd2);
                });
                return position_velocity_to_tuple(state.position.data(), state.velocity.data());
            },
            py::arg("start_i"), py::arg("end_i"), py::arg("data_type"), py::arg("jd"), py::arg("jd2") = 0.0)
        .def("close", [](NativeSpkKernelHandle& handle) { without_gil([&] { handle.close(); }); })
        .def("segment_cache_size",
             [](NativeSpkKernelHandle& handle) { return without_gil([&] { return handle.segment_cache_size(); }); })
        .def("segment_cache_limit", &NativeSpkKernelHandle::segment_cache_limit);
}

// Created only by open_pck_kernel. The query methods default frame_class_id to
// kDefaultPckFrameClassId when it is omitted.
void register_pck_kernel_handle(py::module_& m) {
    py::class_<NativePckKernelHandle, std::shared_ptr<NativePckKernelHandle>>(m, "NativePckKernelHandle")
        .def("catalog", [](const NativePckKernelHandle& handle) { return pck_catalog_to_dict(handle); })
        .def(
            "coverage",
            [](const NativePckKernelHandle& handle, std::int32_t frame_class_id) {
                // coverage runs with the lock held and returns its start and end Julian dates as a
                // 2-tuple.
                const auto [start_jd, end_jd] = handle.coverage(frame_class_id);
                return result_tuple(start_jd, end_jd);
            },
            py::arg("frame_class_id") = kDefaultPckFrameClassId)
        .def(
            "euler_angles",
            [](NativePckKernelHandle& handle, double jd_tdb, std::int32_t frame_class_id) {
                // The three angles come back as a plain tuple in the order the handle returns
                // them.
                const std::array<double, 3> angles =
                    without_gil([&] { return handle.euler_angles(jd_tdb, frame_class_id); });
                return result_tuple(angles[0], angles[1], angles[2]);
            },
            py::arg("jd_tdb"), py::arg("frame_class_id") = kDefaultPckFrameClassId)
        .def(
            "rotation_matrix",
            [](NativePckKernelHandle& handle, double jd_tdb, std::int32_t frame_class_id) {
                // The matrix is computed without the lock, and the tuple conversion runs after
                // without_gil returns, with the lock held again.
                return mat3_to_tuple(without_gil([&] { return handle.rotation_matrix(jd_tdb, frame_class_id); }));
            },
            py::arg("jd_tdb"), py::arg("frame_class_id") = kDefaultPckFrameClassId)
        .def("close", [](NativePckKernelHandle& handle) { without_gil([&] { handle.close(); }); })
        .def("segment_cache_size",
             [](NativePckKernelHandle& handle) { return without_gil([&] { return handle.segment_cache_size(); }); });
}

namespace {

// The caller supplies the error text so that public and per-body specs report which input was
// malformed.
SegmentKey segment_spec_from(py::handle item, const char* shape_message) {
    const py::tuple spec = as_tuple(item);
    if (spec.size() != 3) {
        throw std::runtime_error(shape_message);
    }
    return segment_key_from(spec);
}

// Keeps the iteration order of public_specs, and the first malformed item raises before later ones
// are read.
std::vector<SegmentKey> public_specs_from(const py::iterable& public_specs) {
    std::vector<SegmentKey> keys;
    for (const py::handle item : public_specs) {
        keys.push_back(segment_spec_from(item, "public segment spec must be a 3-tuple"));
    }
    return keys;
}

// Turns a dict of name to iterable of 3-item specs into routes; each route keeps its specs in the
// order given.
BodyRouteMap body_specs_from(const py::dict& body_specs) {
    BodyRouteMap routes;
    for (const auto& [key, value] : body_specs) {
        // A key that cannot be cast to a string raises instead of being skipped.
        std::string name = key.cast<std::string>();
        SegmentRoute route;
        for (const py::handle item : py::reinterpret_borrow<py::iterable>(value)) {
            route.push_back(segment_spec_from(item, "body segment spec must be a 3-tuple"));
        }
        // The first key that converts to a name keeps its route.
        routes.emplace(std::move(name), std::move(route));
    }
    return routes;
}

// The matrix is filled by sequence_to_mat3 while the lock is still held, since it reads Python
// objects.
Mat3 mat3_from(const py::sequence& rows) {
    Mat3 matrix;
    sequence_to_mat3(rows, matrix);
    return matrix;
}

// Each record becomes (name, longitude_deg, latitude_deg, distance_km, speed_deg_per_day,
// retrograde) in the order the evaluator returned them.
py::list apparent_positions_to_list(const std::vector<ApparentBodyPosition>& records) {
    return build_list(records.size(), [&](std::size_t i) {
        const ApparentBodyPosition& record = records[i];
        return result_tuple(record.name, record.longitude_deg, record.latitude_deg, record.distance_km,
                            record.speed_deg_per_day, record.retrograde);
    });
}

}  // namespace

// The evaluator keeps the kernel handle through a shared pointer, so the handle lives at least as
// long as the evaluator.
void register_planetary_evaluator(py::module_& m) {
    py::class_<NativePlanetaryEvaluator, std::shared_ptr<NativePlanetaryEvaluator>>(m, "NativePlanetaryEvaluator")
        .def(py::init([](std::shared_ptr<NativeSpkKernelHandle> kernel_handle) {
            // The handle pointer is moved into the new evaluator instead of copied.
            return std::make_shared<NativePlanetaryEvaluator>(std::move(kernel_handle));
        }))
        .def(
            "evaluate_all_planets_apparent_geocentric_ecliptic",
            [](NativePlanetaryEvaluator& self, const std::vector<std::string>& bodies,
               const py::iterable& public_specs, const py::dict& body_specs, double epoch_tdb, double obliquity_deg,
               const py::sequence& rotation_matrix) {
                // Every Python input is turned into a native value before the lock is released,
                // because the evaluation below must not touch Python objects.
                const std::vector<SegmentKey> public_keys = public_specs_from(public_specs);
                const BodyRouteMap routes = body_specs_from(body_specs);
                const Mat3 matrix = mat3_from(rotation_matrix);
                // The records vector is returned out of the unlocked block and converted to Python
                // only afterwards.
                const std::vector<ApparentBodyPosition> records = without_gil([&] {
                    return self.evaluate_all_planets_apparent_geocentric_ecliptic(bodies, public_keys, routes,
                                                                                  epoch_tdb, obliquity_deg, matrix);
                });
                return apparent_positions_to_list(records);
            },
            py::arg("bodies"), py::arg("public_specs"), py::arg("body_specs"), py::arg("epoch_tdb"),
            py::arg("obliquity_deg"), py::arg("rotation_matrix"))
        .def(
            "evaluate_all_planets_apparent_with_speed",
            [](NativePlanetaryEvaluator& self, const std::vector<std::string>& bodies,
               const py::iterable& public_specs, const py::dict& body_specs, double epoch_tdb, double obliquity_deg,
               const py::sequence& rotation_matrix, double rate_step_days, double rate_minus_epoch_tdb,
               double rate_minus_obliquity_deg, const py::sequence& rate_minus_rotation_matrix,
               double rate_plus_epoch_tdb, double rate_plus_obliquity_deg,
               const py::sequence& rate_plus_rotation_matrix) {
                // Three full frames are converted: the evaluation epoch and one before and one
                // after, each with its own epoch, obliquity and rotation matrix, all passed
                // together with rate_step_days.
                const std::vector<SegmentKey> public_keys = public_specs_from(public_specs);
                const BodyRouteMap routes = body_specs_from(body_specs);
                const Mat3 matrix = mat3_from(rotation_matrix);
                const Mat3 minus_matrix = mat3_from(rate_minus_rotation_matrix);
                const Mat3 plus_matrix = mat3_from(rate_plus_rotation_matrix);
                // As in the geocentric method, all conversion is done before this point, so the
                // whole multi-epoch evaluation runs without the lock.
                const std::vector<ApparentBodyPosition> records = without_gil([&] {
                    return self.evaluate_all_planets_apparent_with_speed(
                        bodies, public_keys, routes, epoch_tdb, obliquity_deg, matrix, rate_step_days,
                        rate_minus_epoch_tdb, rate_minus_obliquity_deg, minus_matrix, rate_plus_epoch_tdb,
                        rate_plus_obliquity_deg, plus_matrix);
                });
                // Records share the tuple shape of the geocentric method, so both methods can be
                // consumed by the same Python code.
                return apparent_positions_to_list(records);
            },
            py::arg("bodies"), py::arg("public_specs"), py::arg("body_specs"), py::arg("epoch_tdb"),
            py::arg("obliquity_deg"), py::arg("rotation_matrix"), py::arg("rate_step_days"),
            py::arg("rate_minus_epoch_tdb"), py::arg("rate_minus_obliquity_deg"),
            py::arg("rate_minus_rotation_matrix"), py::arg("rate_plus_epoch_tdb"), py::arg("rate_plus_obliquity_deg"),
            py::arg("rate_plus_rotation_matrix"));
}

// Built from a flat epoch list, a flat state array and a window size, all moved into the
// evaluator.
void register_type13_evaluator(py::module_& m) {
    evaluator_class<Type13Evaluator>(m, "Type13Evaluator")
        .def(py::init([](std::vector<double> epochs_jd, std::vector<double> states, std::size_t window) {
            return std::make_shared<Type13Evaluator>(std::move(epochs_jd), std::move(states), window);
        }));
    // LagrangeEvaluator is bound to the same class object, not a subclass, so isinstance checks
    // and construction behave the same under either name.
    m.attr("LagrangeEvaluator") = m.attr("Type13Evaluator");
}

// These composites hold their inputs as evaluator pointers, so any IEvaluator, including another
// composite, can be nested inside.
void register_composite_evaluators(py::module_& m) {
    // The two operands are positional and their order is passed through unchanged to the
    // constructors.
    evaluator_class<RelativeEvaluator>(m, "RelativeEvaluator").def(py::init<EvaluatorPointer, EvaluatorPointer>());
    evaluator_class<SumEvaluator>(m, "SumEvaluator").def(py::init<EvaluatorPointer, EvaluatorPointer>());
    evaluator_class<NegateEvaluator>(m, "NegateEvaluator").def(py::init<EvaluatorPointer>());
}

// One-shot functions that take a file path; each one reads the file without the lock and builds
// the Python result afterwards.
void register_kernel_functions(py::module_& m) {
    m.def(
        "read_daf_catalog",
        [](const std::string& path) {
            // The catalog is read without the lock and converted with the same catalog_to_dict
            // used by the SPK handle.
            DafCatalog catalog = without_gil([&] { return load_daf_catalog(path); });
            return catalog_to_dict(catalog);
        },
        py::arg("path"));
    m.def(
        "open_spk_kernel",
        [](const std::string& path) {
            // Read with the interpreter lock held: os.environ writes happen
            // under it, so a read after the release could race one.
            const std::uint64_t limit = parse_segment_cache_limit(std::getenv("ORVIX_NATIVE_SEGMENT_CACHE_MAX"));
            // The limit parsed above is passed in by value, so only the file open runs without the
            // lock.
            return without_gil([&] { return NativeSpkKernelHandle::open(path, limit); });
        },
        py::arg("path"));
    // Unlike the SPK open, no cache limit is read or passed.
    m.def(
        "open_pck_kernel",
        [](const std::string& path) { return without_gil([&] { return NativePckKernelHandle::open(path); }); },
        py::arg("path"));
    // The caller supplies the byte order and data type instead of having them read from the
    // catalog.
    m.def(
        "read_spk_chebyshev_segment_payload",
        [](const std::string& path, std::int32_t start_i, std::int32_t end_i, bool little_endian,
           std::int32_t data_type) {
            SpkChebyshevPayload payload = without_gil(
                [&] { return load_spk_chebyshev_payload(path, start_i, end_i, little_endian, data_type); });
            return chebyshev_payload_to_dict(payload);
        },
        py::arg("path"), py::arg("start_i"), py::arg("end_i"), py::arg("little_endian"), py::arg("data_type"));
    m.def(
        "load_spk_segment_evaluator",
        [](const std::string& path, std::int32_t start_i, std::int32_t end_i, bool little_endian,
           std::int32_t data_type) -> std::shared_ptr<SpkSegmentEvaluator> {
            // The catalog is loaded only to find the coverage of the requested segment; the
            // payload is read afterwards in a separate call.
            const DafCatalog catalog = without_gil([&] { return load_daf_catalog(path); });
            // Coverage is looked up from the catalog by (start_i, end_i, data_type), so the three
            // values must match one summary in the file.
            const auto [start_jd, end_jd] = spk_descriptor_coverage_jd(catalog, SegmentKey{start_i, end_i, data_type});
            // Data type 13 is read as a Type13 payload; every other data type goes through the
            // Chebyshev payload reader.
            if (data_type == 13) {
                SpkType13Payload payload =
                    without_gil([&] { return read_spk_type13_payload(path, start_i, end_i, little_endian); });
                return SpkSegmentEvaluator::from_type13_payload(start_jd, end_jd, std::move(payload));
            }
            SpkChebyshevPayload payload = without_gil(
                [&] { return load_spk_chebyshev_payload(path, start_i, end_i, little_endian, data_type); });
            return SpkSegmentEvaluator::from_chebyshev_payload(start_jd, end_jd, data_type, false, std::move(payload));
        },
        py::arg("path"), py::arg("start_i"), py::arg("end_i"), py::arg("little_endian"), py::arg("data_type"));
    // Returns the raw Type13 payload in the dictionary form built by type13_payload_to_dict,
    // without building an evaluator.
    m.def(
        "read_spk_type13_segment_payload",
        [](const std::string& path, std::int32_t start_i, std::int32_t end_i, bool little_endian) {
            SpkType13Payload payload =
                without_gil([&] { return read_spk_type13_payload(path, start_i, end_i, little_endian); });
            return type13_payload_to_dict(payload);
        },
        py::arg("path"), py::arg("start_i"), py::arg("end_i"), py::arg("little_endian"));
}

// The topocentric evaluator wraps another evaluator and takes three unnamed doubles, while the
// fixed-star evaluator takes six named arguments, so Python callers can pass them by keyword.
void register_topocentric_and_fixed_star(py::module_& m) {
    evaluator_class<TopocentricEvaluator>(m, "TopocentricEvaluator")
        .def(py::init<EvaluatorPointer, double, double, double>());
    evaluator_class<FixedStarEvaluator>(m, "FixedStarEvaluator")
        .def(py::init<double, double, double, double, double, double>(), py::arg("ra_deg"), py::arg("dec_deg"),
             py::arg("pmra_mas"), py::arg("pmdec_mas"), py::arg("parallax"), py::arg("rv"));
}

}  // namespace orvix::native

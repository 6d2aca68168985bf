// Bindings of the ephemeris kernels and position evaluators.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ephemeris/composite_evaluators.hpp"
#include "ephemeris/daf.hpp"
#include "ephemeris/evaluator.hpp"
#include "ephemeris/fixed_star_evaluator.hpp"
#include "ephemeris/spk_payload.hpp"
#include "ephemeris/spk_segment_evaluator.hpp"
#include "ephemeris/tt_to_tdb_evaluator.hpp"
#include "python_module/bindings.hpp"
#include "python_module/gil.hpp"

namespace orvix::native {

namespace {

// Every evaluator class has IEvaluator as its Python base and is shared with
// the native objects built on it.
template <typename Evaluator>
using evaluator_class = py::class_<Evaluator, IEvaluator, std::shared_ptr<Evaluator>>;

using EvaluatorPointer = std::shared_ptr<IEvaluator>;

}  // namespace

void register_evaluator_interface(py::module_& m) {
    py::class_<IEvaluator, std::shared_ptr<IEvaluator>>(m, "IEvaluator")
        .def("evaluate",
             [](const IEvaluator& self, double epoch) {
                 StateVessel state{};
                 without_gil([&] { self.evaluate(epoch, state); });
                 return state;
             })
        .def("evaluate_batch", [](const IEvaluator& self, const std::vector<double>& epochs) {
            // The result storage exists before the lock is released; only the
            // finished array is turned into Python lists.
            std::vector<StateVessel> states(epochs.size(), StateVessel{});
            without_gil([&] { self.evaluate_batch(epochs.data(), epochs.size(), states.data()); });
            return states;
        });
}

void register_tt_to_tdb_evaluator(py::module_& m) {
    evaluator_class<TtToTdbEvaluator>(m, "TtToTdbEvaluator")
        .def(py::init<EvaluatorPointer>(), py::arg("raw_tdb_evaluator"))
        .def_static("convert", &tt_to_tdb_jd, py::arg("jd_tt"));
}

void register_chebyshev_evaluator(py::module_&) {}

void register_segment_evaluator(py::module_& m) {
    evaluator_class<SpkSegmentEvaluator>(m, "SpkSegmentEvaluator")
        .def("chebyshev_metadata",
             [](const SpkSegmentEvaluator& self) {
                 const SpkSegmentEvaluator::ChebyshevMetadata metadata = self.chebyshev_metadata();
                 return py::make_tuple(metadata.init_s, metadata.intlen_s, metadata.record_count,
                                       metadata.component_count, metadata.coefficient_count);
             })
        .def(
            "chebyshev_records",
            [](const SpkSegmentEvaluator& self, std::int64_t first, std::int64_t count) {
                const std::vector<double> values = self.chebyshev_records(first, count);
                const SpkSegmentEvaluator::ChebyshevMetadata metadata = self.chebyshev_metadata();
                const std::size_t records = static_cast<std::size_t>(count);
                const std::size_t series = metadata.component_count;
                const std::size_t width = metadata.coefficient_count;
                py::tuple result(records);
                for (std::size_t r = 0; r < records; ++r) {
                    py::tuple record(series);
                    for (std::size_t c = 0; c < series; ++c) {
                        py::tuple coefficients(width);
                        for (std::size_t k = 0; k < width; ++k) {
                            coefficients[k] = py::float_(values[(r * series + c) * width + k]);
                        }
                        record[c] = std::move(coefficients);
                    }
                    result[r] = std::move(record);
                }
                return result;
            },
            py::arg("first"), py::arg("count") = 1)
        .def(
            "position",
            [](const SpkSegmentEvaluator& self, double jd, double jd2) {
                return without_gil([&] { return self.position(jd, jd2); });
            },
            py::arg("jd"), py::arg("jd2") = 0.0)
        .def(
            "position_and_velocity",
            [](const SpkSegmentEvaluator& self, double jd, double jd2) {
                const SpkSegmentEvaluator::PositionVelocity state =
                    without_gil([&] { return self.position_and_velocity(jd, jd2); });
                return std::make_pair(state.position, state.velocity);
            },
            py::arg("jd"), py::arg("jd2") = 0.0);
}

// Python forms of kernel catalogues and payloads, shared by the kernel
// handles and the one-shot kernel functions. All run with the lock held.
namespace {

py::tuple descriptor_to_tuple(const DafSummary& summary) {
    py::tuple descriptor(summary.doubles.size() + summary.ints.size());
    std::size_t slot = 0;
    for (const double value : summary.doubles) {
        descriptor[slot++] = py::float_(value);
    }
    for (const std::int32_t value : summary.ints) {
        descriptor[slot++] = py::int_(value);
    }
    return descriptor;
}

py::dict catalog_to_dict(const DafCatalog& catalog) {
    py::dict result;
    result["locidw"] = py::str(catalog.locidw);
    result["locfmt"] = py::str(catalog.locfmt);
    result["nd"] = py::int_(catalog.nd);
    result["ni"] = py::int_(catalog.ni);
    result["fward"] = py::int_(catalog.fward);
    result["bward"] = py::int_(catalog.bward);
    result["free"] = py::int_(catalog.free);
    result["little_endian"] = py::bool_(catalog.little_endian);
    py::list summaries;
    for (const DafSummary& summary : catalog.summaries) {
        py::dict entry;
        entry["name"] = py::bytes(summary.name);
        entry["descriptor"] = descriptor_to_tuple(summary);
        summaries.append(std::move(entry));
    }
    result["summaries"] = std::move(summaries);
    return result;
}

py::dict chebyshev_payload_to_dict(const SpkChebyshevPayload& payload) {
    const auto records = static_cast<std::size_t>(payload.record_count);
    const auto components = static_cast<std::size_t>(payload.component_count);
    const auto per_series = static_cast<std::size_t>(payload.coefficient_count);
    py::tuple coefficients(records);
    for (std::size_t k = 0; k < records; ++k) {
        py::tuple record(components);
        for (std::size_t j = 0; j < components; ++j) {
            py::tuple series(per_series);
            const double* source = payload.coefficients.data() + per_series * (k * components + j);
            for (std::size_t m = 0; m < per_series; ++m) {
                series[m] = py::float_(source[m]);
            }
            record[j] = std::move(series);
        }
        coefficients[k] = std::move(record);
    }
    py::dict result;
    result["init"] = py::float_(payload.init);
    result["intlen"] = py::float_(payload.intlen);
    result["record_count"] = py::int_(payload.record_count);
    result["component_count"] = py::int_(payload.component_count);
    result["coefficient_count"] = py::int_(payload.coefficient_count);
    result["coefficients"] = std::move(coefficients);
    return result;
}

py::dict type13_payload_to_dict(const SpkType13Payload& payload) {
    const auto count = static_cast<std::size_t>(payload.state_count);
    py::tuple epochs(count);
    for (std::size_t j = 0; j < count; ++j) {
        epochs[j] = py::float_(payload.epochs_jd[j]);
    }
    py::list states;
    for (std::size_t c = 0; c < 6; ++c) {
        py::tuple component(count);
        for (std::size_t j = 0; j < count; ++j) {
            component[j] = py::float_(payload.states[c * count + j]);
        }
        states.append(std::move(component));
    }
    py::dict result;
    result["epochs_jd"] = std::move(epochs);
    result["states"] = std::move(states);
    result["window_size"] = py::int_(payload.window_size);
    return result;
}

}  // namespace

void register_spk_kernel_handle(py::module_&) {}

void register_pck_kernel_handle(py::module_&) {}

void register_planetary_evaluator(py::module_&) {}

void register_type13_evaluator(py::module_&) {}

void register_composite_evaluators(py::module_& m) {
    evaluator_class<RelativeEvaluator>(m, "RelativeEvaluator").def(py::init<EvaluatorPointer, EvaluatorPointer>());
    evaluator_class<SumEvaluator>(m, "SumEvaluator").def(py::init<EvaluatorPointer, EvaluatorPointer>());
    evaluator_class<NegateEvaluator>(m, "NegateEvaluator").def(py::init<EvaluatorPointer>());
}

void register_kernel_functions(py::module_& m) {
    m.def(
        "read_daf_catalog",
        [](const std::string& path) {
            DafCatalog catalog = without_gil([&] { return load_daf_catalog(path); });
            return catalog_to_dict(catalog);
        },
        py::arg("path"));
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
        "read_spk_type13_segment_payload",
        [](const std::string& path, std::int32_t start_i, std::int32_t end_i, bool little_endian) {
            SpkType13Payload payload =
                without_gil([&] { return read_spk_type13_payload(path, start_i, end_i, little_endian); });
            return type13_payload_to_dict(payload);
        },
        py::arg("path"), py::arg("start_i"), py::arg("end_i"), py::arg("little_endian"));
}

void register_topocentric_and_fixed_star(py::module_& m) {
    evaluator_class<FixedStarEvaluator>(m, "FixedStarEvaluator")
        .def(py::init<double, double, double, double, double, double>(), py::arg("ra_deg"), py::arg("dec_deg"),
             py::arg("pmra_mas"), py::arg("pmdec_mas"), py::arg("parallax"), py::arg("rv"));
}

}  // namespace orvix::native

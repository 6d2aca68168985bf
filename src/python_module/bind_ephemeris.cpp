// Bindings of the ephemeris kernels and position evaluators.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ephemeris/composite_evaluators.hpp"
#include "ephemeris/evaluator.hpp"
#include "ephemeris/fixed_star_evaluator.hpp"
#include "ephemeris/payload_evaluators.hpp"
#include "ephemeris/spk_segment_evaluator.hpp"
#include "ephemeris/topocentric_evaluator.hpp"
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

void register_chebyshev_evaluator(py::module_& m) {
    evaluator_class<ChebyshevEvaluator>(m, "ChebyshevEvaluator")
        .def(py::init([](double init_s, double interval_s, std::size_t record_count, std::size_t component_count,
                         std::size_t coefficient_count, std::vector<double> coefficients) {
            return std::make_shared<ChebyshevEvaluator>(init_s, interval_s, record_count, component_count,
                                                        coefficient_count, std::move(coefficients));
        }));
}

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

void register_spk_kernel_handle(py::module_&) {}

void register_pck_kernel_handle(py::module_&) {}

void register_planetary_evaluator(py::module_&) {}

void register_type13_evaluator(py::module_& m) {
    evaluator_class<Type13Evaluator>(m, "Type13Evaluator")
        .def(py::init([](std::vector<double> epochs_jd, std::vector<double> states, std::size_t window) {
            return std::make_shared<Type13Evaluator>(std::move(epochs_jd), std::move(states), window);
        }));
    m.attr("LagrangeEvaluator") = m.attr("Type13Evaluator");
}

void register_composite_evaluators(py::module_& m) {
    evaluator_class<RelativeEvaluator>(m, "RelativeEvaluator").def(py::init<EvaluatorPointer, EvaluatorPointer>());
    evaluator_class<SumEvaluator>(m, "SumEvaluator").def(py::init<EvaluatorPointer, EvaluatorPointer>());
    evaluator_class<NegateEvaluator>(m, "NegateEvaluator").def(py::init<EvaluatorPointer>());
}

void register_kernel_functions(py::module_&) {}

void register_topocentric_and_fixed_star(py::module_& m) {
    evaluator_class<TopocentricEvaluator>(m, "TopocentricEvaluator")
        .def(py::init<EvaluatorPointer, double, double, double>());
    evaluator_class<FixedStarEvaluator>(m, "FixedStarEvaluator")
        .def(py::init<double, double, double, double, double, double>(), py::arg("ra_deg"), py::arg("dec_deg"),
             py::arg("pmra_mas"), py::arg("pmdec_mas"), py::arg("parallax"), py::arg("rv"));
}

}  // namespace orvix::native

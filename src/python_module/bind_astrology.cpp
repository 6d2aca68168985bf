// Bindings of the astrological techniques.
#include <cstddef>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "astrology/harmogram.hpp"
#include "python_module/bindings.hpp"
#include "python_module/converters.hpp"
#include "python_module/gil.hpp"

namespace orvix::native {

void register_angles_and_houses(py::module_&) {}

void register_speculum_point(py::module_&) {}

void register_primary_directions(py::module_&) {}

namespace {

// (harmonic, amplitude, phase_deg). Built with the C API directly: a trace
// batch returns one such tuple per sample and harmonic, and the generic
// make_tuple path takes about half as long again per tuple.
py::tuple harmonic_component_tuple(const HarmonicComponent& component) {
    py::tuple tuple(3);  // unset slots are NULL, which the tuple's deallocation skips on a throw
    const auto set = [&](Py_ssize_t k, PyObject* item) {
        if (item == nullptr) {
            throw py::error_already_set();
        }
        PyTuple_SET_ITEM(tuple.ptr(), k, item);
    };
    set(0, PyLong_FromLong(component.harmonic));
    set(1, PyFloat_FromDouble(component.amplitude));
    set(2, PyFloat_FromDouble(component.phase_deg));
    return tuple;
}

py::list harmonic_component_list(const HarmonicComponent* components, std::size_t count) {
    return build_list(count, [&](std::size_t j) { return harmonic_component_tuple(components[j]); });
}

using IntensityTuple = std::tuple<int, double, double>;

}  // namespace

void register_harmograms(py::module_& m) {
    m.def(
        "harmogram_compute_components",
        [](const std::vector<double>& longitudes_deg, const std::vector<int>& harmonics, bool raw_sum) {
            const std::vector<HarmonicComponent> components =
                without_gil([&] { return harmogram_compute_components(longitudes_deg, harmonics, raw_sum); });
            return harmonic_component_list(components.data(), components.size());
        },
        py::arg("longitudes_deg"), py::arg("harmonics"), py::arg("raw_sum"),
        "Compute harmonic vector components (amplitude, phase) for a set of ecliptic longitudes. Returns list of "
        "(harmonic, amplitude, phase_deg).");
    m.def(
        "harmogram_trace_batch",
        [](const std::vector<std::vector<double>>& samples_source_lons,
           const std::vector<std::vector<double>>& samples_target_lons, bool same_source_target, bool ordered,
           bool include_self, bool raw_sum, double h0_contribution, const std::vector<int>& harmonics,
           const std::vector<IntensityTuple>& intensity_components) {
            std::vector<HarmonicComponent> weights;
            weights.reserve(intensity_components.size());
            for (const IntensityTuple& entry : intensity_components) {
                weights.push_back({std::get<0>(entry), std::get<1>(entry), std::get<2>(entry)});
            }
            const HarmogramTraceBatchResult batch = without_gil([&] {
                return harmogram_trace_batch_core(samples_source_lons, samples_target_lons, same_source_target,
                                                  ordered, include_self, raw_sum, h0_contribution, harmonics,
                                                  weights);
            });
            const std::size_t width = batch.harmonic_count;
            py::list trace = build_list(batch.trace.size(), [&](std::size_t i) { return batch.trace[i]; });
            py::list components = build_list(batch.trace.size(), [&](std::size_t i) {
                return harmonic_component_list(batch.components.data() + i * width, width);
            });
            return py::make_tuple(std::move(trace), std::move(components));
        },
        py::arg("samples_source_lons"), py::arg("samples_target_lons"), py::arg("same_source_target"),
        py::arg("ordered"), py::arg("include_self"), py::arg("raw_sum"), py::arg("h0_contribution"),
        py::arg("harmonics"), py::arg("intensity_components"),
        "Batch ZA-parts Fourier + intensity projection for N time samples, parallelised via OpenMP. Returns "
        "(total_strengths[N], sample_components[N][H]) where each component is (harmonic, amplitude, phase_deg).");
    m.def(
        "harmogram_intensity_components",
        [](int harmonic_number, int harmonic_start, int harmonic_stop, int sample_count, const std::string& orb_mode,
           double orb_width_deg, bool include_conjunction, const std::string& orb_scaling_mode,
           double gaussian_width_deg, bool gaussian_fwhm_mode) {
            const HarmogramIntensity intensity = without_gil([&] {
                return harmogram_intensity_components(harmonic_number, harmonic_start, harmonic_stop, sample_count,
                                                      orb_mode, orb_width_deg, include_conjunction,
                                                      orb_scaling_mode, gaussian_width_deg, gaussian_fwhm_mode);
            });
            return py::make_tuple(intensity.h0_amplitude, harmonic_component_list(intensity.components.data(),
                                                                                  intensity.components.size()));
        },
        py::arg("harmonic_number"), py::arg("harmonic_start"), py::arg("harmonic_stop"), py::arg("sample_count"),
        py::arg("orb_mode"), py::arg("orb_width_deg"), py::arg("include_conjunction"), py::arg("orb_scaling_mode"),
        py::arg("gaussian_width_deg") = 0.0, py::arg("gaussian_fwhm_mode") = false,
        "Sample the intensity orb function and compute its DFT spectrum. Returns (h0_amplitude, [(harmonic, "
        "amplitude, phase_deg), ...]).");
}

}  // namespace orvix::native

// Bindings of the astrological techniques.
#include <array>
#include <cstddef>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "astrology/angles.hpp"
#include "astrology/direction_point.hpp"
#include "astrology/harmogram.hpp"
#include "astrology/houses.hpp"
#include "astrology/placidian_directions.hpp"
#include "astrology/primary_directions.hpp"
#include "python_module/bindings.hpp"
#include "python_module/converters.hpp"
#include "python_module/gil.hpp"

namespace orvix::native {

// The four angle functions are bound as plain function pointers with no call guard, so they run
// with the interpreter lock held; only the two lambdas below drop it, and only around the native
// computation.
void register_angles_and_houses(py::module_& m) {
    m.def("mc_from_armc", &mc_from_armc, py::arg("armc"), py::arg("obliquity"));
    m.def("asc_from_armc", &asc_from_armc, py::arg("armc"), py::arg("obliquity"), py::arg("lat"));
    m.def("vertex_from_armc", &vertex_from_armc, py::arg("armc"), py::arg("obliquity"), py::arg("lat"));
    m.def("east_point_from_armc", &east_point_from_armc, py::arg("armc"), py::arg("obliquity"));
    m.def(
        "reduce_local_angles",
        [](double jd_ut, double jd_tt, double lat, double lon) {
            // The arguments are already plain doubles, so the callable touches no Python object;
            // the seven-element tuple is built outside it, in the order armc, obliquity,
            // nutation_longitude, mc, asc, vertex, east_point.
            const LocalAngles angles = without_gil([&] { return reduce_local_angles(jd_ut, jd_tt, lat, lon); });
            return result_tuple(angles.armc, angles.obliquity, angles.nutation_longitude, angles.mc, angles.asc,
                                angles.vertex, angles.east_point);
        },
        py::arg("jd_ut"), py::arg("jd_tt"), py::arg("lat"), py::arg("lon"));
    m.def(
        "calculate_houses_cusps",
        [](double armc, double obliquity, double lat, double asc, double mc, const std::string& system) {
            // The code is refused with the lock still held.
            const HouseSystem house_system = house_system_from_code(system);
            // Only the cusp computation runs inside without_gil; doubles_to_list creates Python
            // floats, so it is called after the callable returns, with a list length taken from
            // the cusp container's size.
            const HouseCusps cusps =
                without_gil([&] { return calculate_houses_cusps(armc, obliquity, lat, asc, mc, house_system); });
            return doubles_to_list(cusps.data(), cusps.size());
        },
        py::arg("armc"), py::arg("obliquity"), py::arg("lat"), py::arg("asc"), py::arg("mc"), py::arg("system"));
}

namespace {

// The attribute, or an empty object when the object has none. Only an
// AttributeError means absent, as for Python's hasattr; anything else the
// lookup raises (a getter's KeyboardInterrupt or MemoryError among them)
// propagates unchanged.
py::object attribute_if_present(py::handle object, const char* name) {
    // Returns a new reference, or null with a Python error pending; the error is inspected before
    // anything else can overwrite it.
    PyObject* value = PyObject_GetAttrString(object.ptr(), name);
    if (value == nullptr) {
        // Any other pending error is captured by error_already_set and reaches the Python caller
        // as the original exception.
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) {
            throw py::error_already_set();
        }
        // The AttributeError is cleared so that a normal return leaves no stale error set for the
        // next C API call.
        PyErr_Clear();
        // An empty object tests false, unlike None, which lets callers tell an absent attribute
        // from one that is None.
        return py::object();
    }
    // reinterpret_steal adopts the reference returned above without adding one, so it is released
    // exactly once.
    return py::reinterpret_steal<py::object>(value);
}

// Absent and None both count as not given, so the field keeps the value of a default-constructed
// point.
bool present_and_not_none(const py::object& value) { return value && !value.is_none(); }

// A NativeSpeculumPoint (or subclass) instance is copied; any other object is
// read attribute by attribute, in this order, with the binding library's
// float, bool and str casters. lon and lat are never read from it.
NativeSpeculumPoint speculum_point_from_object(py::handle object) {
    // isinstance also accepts subclasses; the C++ point is copied out, so later changes to the
    // Python object do not reach the result.
    if (py::isinstance<NativeSpeculumPoint>(object)) {
        return py::cast<NativeSpeculumPoint>(object);
    }
    NativeSpeculumPoint point;
    // name is only checked for presence, not for None as the numeric fields below are.
    if (const py::object name = attribute_if_present(object, "name")) {
        point.name = py::cast<std::string>(name);
    }
    // ra, dec and ha are required: .attr raises when one is missing, and a value the float caster
    // rejects raises too.
    point.ra = py::cast<double>(object.attr("ra"));
    point.dec = py::cast<double>(object.attr("dec"));
    point.ha = py::cast<double>(object.attr("ha"));
    // dsa, nsa, upper and f are optional; each keeps its default-constructed value when absent or
    // None.
    if (const py::object dsa = attribute_if_present(object, "dsa"); present_and_not_none(dsa)) {
        point.dsa = py::cast<double>(dsa);
    }
    if (const py::object nsa = attribute_if_present(object, "nsa"); present_and_not_none(nsa)) {
        point.nsa = py::cast<double>(nsa);
    }
    if (const py::object upper = attribute_if_present(object, "upper"); present_and_not_none(upper)) {
        point.upper = py::cast<bool>(upper);
    }
    if (const py::object f = attribute_if_present(object, "f"); present_and_not_none(f)) {
        point.f = py::cast<double>(f);
    }
    // The bool caster reads None as false.
    if (const py::object is_eastern = attribute_if_present(object, "is_eastern")) {
        point.is_eastern = py::cast<bool>(is_eastern);
    } else {
        // ha was read above, so it can decide the side: ha = -30 gives true, while ha = 0 or 15
        // gives false.
        point.is_eastern = point.ha < 0.0;
    }
    return point;
}

// Every element of a sequence converted in order. The element references are
// all taken before any attribute is read: a getter runs Python code, which may
// shrink or refill the sequence under the loop.
std::vector<NativeSpeculumPoint> speculum_points_from_sequence(py::handle points) {
    const std::vector<py::object> items = sequence_to_object_vector(points);
    std::vector<NativeSpeculumPoint> converted;
    // One point is produced per captured item, so reserving items.size() avoids regrowth during
    // the loop.
    converted.reserve(items.size());
    for (const py::object& item : items) {
        converted.push_back(speculum_point_from_object(item));
    }
    return converted;
}

// The direct arc comes first and the converse arc second.
py::tuple arcs_to_tuple(const DirectionArcs& arcs) { return result_tuple(arcs.direct, arcs.converse); }

// Builds size rows of size tuples; entry [i][j] is matrix.at(i, j), so a 3 x 3 matrix becomes
// three lists of three (direct, converse) tuples.
py::list matrix_to_list(const DirectionMatrix& matrix) {
    return build_list(matrix.size, [&](std::size_t i) {
        return build_list(matrix.size, [&](std::size_t j) { return arcs_to_tuple(matrix.at(i, j)); });
    });
}

py::tuple under_pole_pair_entry(const py::object& sig, const py::object& prom, double geo_lat,
                                const std::string& method) {
    // The method code is checked before either point is converted, so a bad code fails before any
    // attribute getter runs.
    require_under_pole_method_code(method);
    const NativeSpeculumPoint significator = speculum_point_from_object(sig);
    const NativeSpeculumPoint promissor = speculum_point_from_object(prom);
    // The single-pair computation runs with the lock held; only the matrix entries release it.
    return arcs_to_tuple(under_pole_pair_arcs(significator, promissor, geo_lat, under_pole_method(method)));
}

py::list under_pole_matrix_entry(const py::object& points, double geo_lat, const std::string& method) {
    // Validated here, with the lock still held, because the matrix function below receives the
    // code string itself.
    require_under_pole_method_code(method);
    const std::vector<NativeSpeculumPoint> converted = speculum_points_from_sequence(points);
    // Conversion reads Python attributes and so happens before the release; the callable captures
    // only the C++ vector, a double and the string.
    const DirectionMatrix matrix = without_gil([&] { return under_pole_arcs_matrix(converted, geo_lat, method); });
    return matrix_to_list(matrix);
}

py::tuple placidian_pair_entry(const py::object& sig, const py::object& prom, const std::string& converse_mode) {
    // The converse mode is parsed first, so an unknown mode raises before any point is read.
    const PlacidianConverse converse = placidian_converse_mode(converse_mode);
    const NativeSpeculumPoint significator = speculum_point_from_object(sig);
    const NativeSpeculumPoint promissor = speculum_point_from_object(prom);
    return arcs_to_tuple(placidian_pair_arcs(significator, promissor, converse));
}

py::list placidian_matrix_entry(const py::object& points, const std::string& converse_mode) {
    const PlacidianConverse converse = placidian_converse_mode(converse_mode);
    const std::vector<NativeSpeculumPoint> converted = speculum_points_from_sequence(points);
    // As in the under-pole matrix, only the matrix computation runs unlocked.
    const DirectionMatrix matrix = without_gil([&] { return placidian_arcs_matrix(converted, converse); });
    return matrix_to_list(matrix);
}

}  // namespace

// Exposes the point as a Python class whose eleven fields are all readable and writable as
// attributes, so instances can be passed straight to the direction functions above.
void register_speculum_point(py::module_& m) {
    py::class_<NativeSpeculumPoint>(m, "NativeSpeculumPoint")
        .def(py::init([](std::string name, double lon, double lat, double ra, double dec, double ha, double dsa,
                         double nsa, bool upper, double f, bool is_eastern) {
                 // Brace initialisation fills members in declaration order, so the argument order
                 // here must match the struct's member order.
                 return NativeSpeculumPoint{std::move(name), lon, lat, ra, dec, ha, dsa, nsa, upper, f, is_eastern};
             }),
             py::arg("name") = "", py::arg("lon") = 0.0, py::arg("lat") = 0.0, py::arg("ra") = 0.0,
             py::arg("dec") = 0.0, py::arg("ha") = 0.0, py::arg("dsa") = 0.0, py::arg("nsa") = 0.0,
             py::arg("upper") = true, py::arg("f") = 0.0, py::arg("is_eastern") = false)
        .def_readwrite("name", &NativeSpeculumPoint::name)
        .def_readwrite("lon", &NativeSpeculumPoint::lon)
        .def_readwrite("lat", &NativeSpeculumPoint::lat)
        .def_readwrite("ra", &NativeSpeculumPoint::ra)
        .def_readwrite("dec", &NativeSpeculumPoint::dec)
        .def_readwrite("ha", &NativeSpeculumPoint::ha)
        .def_readwrite("dsa", &NativeSpeculumPoint::dsa)
        .def_readwrite("nsa", &NativeSpeculumPoint::nsa)
        .def_readwrite("upper", &NativeSpeculumPoint::upper)
        .def_readwrite("f", &NativeSpeculumPoint::f)
        .def_readwrite("is_eastern", &NativeSpeculumPoint::is_eastern);
}

// Scalar helpers are bound directly and run with the lock held; the pair and matrix entries go
// through the converters above and accept any object carrying ra, dec and ha.
void register_primary_directions(py::module_& m) {
    m.def("campanus_regio_sin_zenith_distance", &campanus_regio_sin_zenith_distance, py::arg("dec"), py::arg("ha"),
          py::arg("geo_lat"), "Branch-independent sine of zenith distance for Campanus/Regiomontanus.");
    m.def("regiomontanus_pole_height", &regiomontanus_pole_height, py::arg("dec"), py::arg("ha"), py::arg("geo_lat"),
          "Pole height in degrees under the Regiomontanus circle of position.");
    m.def("topocentric_pole_height", &topocentric_pole_height, py::arg("ha"), py::arg("dsa"), py::arg("nsa"),
          py::arg("upper"), py::arg("geo_lat"), "Pole height in degrees under the Topocentric proportional semi-arc law.");
    m.def("under_pole_w", &under_pole_w, py::arg("ra"), py::arg("dec"), py::arg("pole_deg"), py::arg("is_eastern"),
          "Oblique ascension/descension under pole height in degrees [0, 360).");
    m.def("under_pole_arc_native", &under_pole_arc, py::arg("sig_ra"), py::arg("sig_dec"),
          py::arg("sig_is_eastern"), py::arg("prom_ra"), py::arg("prom_dec"), py::arg("pole_deg"),
          "Direct arc under pole in degrees [0, 360).");
    m.def("regiomontanus_under_pole_arc", &regiomontanus_under_pole_arc, py::arg("sig_ra"), py::arg("sig_dec"),
          py::arg("sig_ha"), py::arg("sig_is_eastern"), py::arg("prom_ra"), py::arg("prom_dec"), py::arg("geo_lat"),
          "Regiomontanus under-pole direct arc in degrees [0, 360).");
    m.def("topocentric_under_pole_arc", &topocentric_under_pole_arc, py::arg("sig_ra"), py::arg("sig_dec"),
          py::arg("sig_ha"), py::arg("sig_dsa"), py::arg("sig_nsa"), py::arg("sig_upper"), py::arg("sig_is_eastern"),
          py::arg("prom_ra"), py::arg("prom_dec"), py::arg("geo_lat"),
          "Topocentric under-pole direct arc in degrees [0, 360).");
    m.def("compute_under_pole_pair_arcs", &under_pole_pair_entry, py::arg("sig"), py::arg("prom"), py::arg("geo_lat"),
          py::arg("method"),
          "Compute traditional (direct, converse) primary direction under-pole arcs for a single pair.");
    m.def("compute_under_pole_arcs_matrix", &under_pole_matrix_entry, py::arg("points"), py::arg("geo_lat"),
          py::arg("method"),
          "Compute NxN matrix of (direct, converse) primary direction under-pole arcs with GIL released.");
    m.def("placidian_required_ha", &placidian_required_ha, py::arg("f"), py::arg("dsa"), py::arg("nsa"),
          "Required hour angle for temporal fraction under Placidian semi-arcs.");
    m.def("placidian_mundane_arc", &placidian_mundane_arc, py::arg("sig_f"), py::arg("prom_ha"), py::arg("prom_dsa"),
          py::arg("prom_nsa"), "Direct Placidian mundane primary direction arc in degrees [0, 360).");
    m.def("compute_placidian_pair_arcs", &placidian_pair_entry, py::arg("sig"), py::arg("prom"),
          py::arg("converse_mode") = "T",
          "Compute Placidian (direct, converse) primary direction arcs for a single pair.");
    // With converse_mode defaulting to "T", the matrix and pair functions share the same default
    // mode.
    m.def("compute_placidian_arcs_matrix", &placidian_matrix_entry, py::arg("points"), py::arg("converse_mode") = "T",
          "Compute NxN matrix of Placidian (direct, converse) primary direction arcs with GIL released.");
}

namespace {

// (harmonic, amplitude, phase_deg).
py::tuple harmonic_component_tuple(const HarmonicComponent& component) {
    return result_tuple(component.harmonic, component.amplitude, component.phase_deg);
}

// Reads count contiguous components; count 0 gives an empty list.
py::list harmonic_component_list(const HarmonicComponent* components, std::size_t count) {
    return build_list(count, [&](std::size_t j) { return harmonic_component_tuple(components[j]); });
}

using IntensityTuple = std::tuple<int, double, double>;

}  // namespace

// Each harmogram entry does its numeric work inside without_gil and builds the returned Python
// lists only afterwards.
void register_harmograms(py::module_& m) {
    m.def(
        "harmogram_compute_components",
        [](const std::vector<double>& longitudes_deg, const std::vector<int>& harmonics, bool raw_sum) {
            // The arguments arrive as C++ vectors, so the unlocked call sees no Python object.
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
            // Each (harmonic, amplitude, phase) tuple fills the component's first three members in
            // that order, e.g. (3, 0.5, 90.0) gives harmonic 3, amplitude 0.5 and phase 90; this
            // runs before the release.
            for (const IntensityTuple& entry : intensity_components) {
                weights.push_back({std::get<0>(entry), std::get<1>(entry), std::get<2>(entry)});
            }
            const HarmogramTraceBatchResult batch = without_gil([&] {
                return harmogram_trace_batch_core(samples_source_lons, samples_target_lons, same_source_target,
                                                  ordered, include_self, raw_sum, h0_contribution, harmonics,
                                                  weights);
            });
            // Components are stored flat, one row of width entries per sample: with width 4,
            // sample 2 occupies entries 8 to 11.
            const std::size_t width = batch.harmonic_count;
            py::list trace = double_vector_to_list(batch.trace);
            // The row count follows the trace length, so the flat component array must hold
            // trace.size() * width entries.
            py::list components = build_list(batch.trace.size(), [&](std::size_t i) {
                return harmonic_component_list(batch.components.data() + i * width, width);
            });
            // The trace list and the per-sample component lists are moved into the pair rather
            // than copied.
            return result_tuple(std::move(trace), std::move(components));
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
            // The mode strings are already C++ strings here, so the call releases the lock without
            // touching Python objects.
            const HarmogramIntensity intensity = without_gil([&] {
                return harmogram_intensity_components(harmonic_number, harmonic_start, harmonic_stop, sample_count,
                                                      orb_mode, orb_width_deg, include_conjunction,
                                                      orb_scaling_mode, gaussian_width_deg, gaussian_fwhm_mode);
            });
            // The zero-harmonic amplitude is returned apart from the component list, which covers
            // only the listed harmonics.
            return result_tuple(intensity.h0_amplitude,
                                harmonic_component_list(intensity.components.data(), intensity.components.size()));
        },
        py::arg("harmonic_number"), py::arg("harmonic_start"), py::arg("harmonic_stop"), py::arg("sample_count"),
        py::arg("orb_mode"), py::arg("orb_width_deg"), py::arg("include_conjunction"), py::arg("orb_scaling_mode"),
        py::arg("gaussian_width_deg") = 0.0, py::arg("gaussian_fwhm_mode") = false,
        "Sample the intensity orb function and compute its DFT spectrum. Returns (h0_amplitude, [(harmonic, "
        "amplitude, phase_deg), ...]).");
}

}  // namespace orvix::native

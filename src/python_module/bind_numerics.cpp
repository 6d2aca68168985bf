// Bindings of the numeric kernels and vector geometry.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "ephemeris/payload_validation.hpp"
#include "numerics/chebyshev.hpp"
#include "numerics/conversions.hpp"
#include "numerics/hermite.hpp"
#include "numerics/interval_enclosure.hpp"
#include "numerics/light_time.hpp"
#include "numerics/mat3.hpp"
#include "numerics/record_evaluators.hpp"
#include "numerics/smoothing_spline.hpp"
#include "numerics/solvers.hpp"
#include "numerics/vec3.hpp"
#include "python_module/bindings.hpp"
#include "python_module/converters.hpp"
#include "python_module/gil.hpp"

namespace orvix::native {

namespace {

// Turns Python sequences into packed row-major double buffers through the converters, checks their
// shapes and hands them to the numeric kernels. The register functions then attach these entry
// points, the Vec3, Mat3 and CubicSmoothingSpline classes, the solvers and the coordinate
// conversions to the module. Every Chebyshev entry ends in one of the two evaluate_record helpers
// and differs only in where the record comes from: a whole matrix, one block of a cube picked by
// index, or many blocks at once. Only the bulk path releases the interpreter lock, and it does so
// after every Python conversion has finished.
double horner_entry(const py::object& coeffs, double x) {
    const std::vector<double> values = sequence_to_double_vector(coeffs, "Horner coefficients");
    return horner(values.data(), values.size(), x);
}

// Each list goes through the converter, which refuses an empty sequence, so the kernel always gets
// at least one point. The kernel takes a single count for both arrays, so unequal lengths are
// refused before the call.
double lagrange_entry(const py::object& x_pts, const py::object& y_pts, double x) {
    const std::vector<double> xs = sequence_to_double_vector(x_pts, "Lagrange x points");
    const std::vector<double> ys = sequence_to_double_vector(y_pts, "Lagrange y points");
    if (xs.size() != ys.size()) {
        throw std::runtime_error("Lagrange points must have same size");
    }
    return lagrange_interpolate(xs.data(), ys.data(), xs.size(), x);
}

// One descending record of `components` rows of `count` coefficients.
std::vector<double> evaluate_record(const double* record, std::size_t components, std::size_t count, double s) {
    // One zero-filled output slot per component row, so a 3-row record of 13 coefficients yields
    // exactly three values.
    std::vector<double> values(components, 0.0);
    // The coefficient count is also passed as the final argument, which fits the converters'
    // layout, where component rows sit back to back with no gap.
    chebyshev_clenshaw_descending(record, count, components, s, values.data(), count);
    return values;
}

// Values come back unscaled, and only the derivatives are multiplied by derivative_scale after the
// kernel returns. For example, a raw derivative of 3.0 with a scale of 0.25 is reported as 0.75.
// The tuple holds the values list first.
py::tuple evaluate_record_with_derivative(const double* record, std::size_t components, std::size_t count, double s,
                                          double derivative_scale) {
    std::vector<double> values(components, 0.0);
    std::vector<double> derivatives(components, 0.0);
    chebyshev_clenshaw_with_derivative(record, count, components, s, values.data(), derivatives.data(), count);
    for (double& derivative : derivatives) {
        derivative = derivative * derivative_scale;
    }
    return result_tuple(double_vector_to_list(values), double_vector_to_list(derivatives));
}

// The matrix rows are the components and its width is the coefficient count per component.
PythonResult<std::vector<double>> chebyshev_record_entry(const py::object& coeff_record, double s) {
    const DoubleMatrix record = sequence_to_double_matrix(coeff_record, "Evaluator coefficients");
    return {evaluate_record(record.values.data(), record.rows, record.width, s)};
}

py::tuple chebyshev_record_with_derivative_entry(const py::object& coeff_record, double s, double derivative_scale) {
    const DoubleMatrix record = sequence_to_double_matrix(coeff_record, "Evaluator coefficients");
    return evaluate_record_with_derivative(record.values.data(), record.rows, record.width, s, derivative_scale);
}

// The range is checked in the signed type first, so a negative index is refused instead of
// wrapping to a huge unsigned value. Records are packed one after another, each middle*inner
// doubles long: in a 10×3×13 cube, index 2 starts at offset 2*3*13 = 78.
const double* series_record(const DoubleCube& series, std::int32_t record_index) {
    if (record_index < 0 || static_cast<std::size_t>(record_index) >= series.outer) {
        throw std::runtime_error("Series evaluator record index is out of range");
    }
    return series.values.data() + static_cast<std::size_t>(record_index) * series.middle * series.inner;
}

PythonResult<std::vector<double>> chebyshev_series_record_entry(const py::object& coefficients,
                                                                std::int32_t record_index, double s) {
    // The whole cube is converted on each call, although only one record is read from it.
    const DoubleCube series = sequence_to_double_cube(coefficients, "Series evaluator coefficients");
    return {evaluate_record(series_record(series, record_index), series.middle, series.inner, s)};
}

py::tuple chebyshev_series_record_with_derivative_entry(const py::object& coefficients, std::int32_t record_index,
                                                        double s, double derivative_scale) {
    const DoubleCube series = sequence_to_double_cube(coefficients, "Series evaluator coefficients");
    return evaluate_record_with_derivative(series_record(series, record_index), series.middle, series.inner, s,
                                           derivative_scale);
}

py::tuple chebyshev_series_bulk_entry(const py::object& coeff_series, const py::object& record_indices,
                                      const py::object& s_values, const py::object& derivative_scales,
                                      bool need_rates) {
    // Every Python input is copied into C++ storage before the lock is released below, because
    // code running without the lock must not touch Python objects.
    const DoubleCube series = sequence_to_double_cube(coeff_series, "Bulk evaluator coefficients");
    const std::vector<std::int32_t> indices = sequence_to_int_vector(record_indices);
    const std::vector<double> s = sequence_to_double_vector(s_values, "Bulk evaluator s values");
    const std::vector<double> scales = sequence_to_double_vector(derivative_scales, "Bulk evaluator derivative scales");
    // The three workload arrays are parallel: item k uses indices[k], s[k] and scales[k].
    if (indices.size() != s.size() || indices.size() != scales.size()) {
        throw std::runtime_error("Bulk evaluator workload arrays must have matching length");
    }
    const std::size_t items = indices.size();
    const std::size_t components = series.middle;
    // Output is packed as items*components doubles. With 4 items and 3 components that is 12
    // doubles, later split into 4 lists of 3. The rate buffer stays empty unless rates are
    // requested, and the kernel then gets a null pointer in its place.
    std::vector<double> values(items * components, 0.0);
    std::vector<double> rates(need_rates ? items * components : 0, 0.0);
    // The view only points into series.values, which stays alive as a local until the kernel call
    // has returned.
    const ChebyshevSeriesView view{series.values.data(), series.outer, series.middle, series.inner};
    without_gil([&] {
        chebyshev_series_bulk_evaluate(view, indices.data(), s.data(), scales.data(), items, values.data(),
                                       need_rates ? rates.data() : nullptr);
    });
    // Without rates, the second tuple element is None, not an empty list.
    py::object rate_rows = py::none();
    if (need_rates) {
        rate_rows = rows_to_nested_list(rates.data(), items, components);
    }
    return result_tuple(rows_to_nested_list(values.data(), items, components), rate_rows);
}

PythonResult<std::vector<double>> type13_record_entry(const py::object& epochs, const py::object& states,
                                                      std::int64_t window_size, double jd) {
    const std::vector<double> epoch_values = sequence_to_double_vector(epochs, "Type13 epochs");
    const DoubleMatrix state_table = sequence_to_double_matrix(states, "Type13 states");
    const std::size_t epoch_count = epoch_values.size();
    // The state table must be six rows with one column per epoch. Any other row count, or a column
    // count that differs from the number of epochs, is refused before validation.
    if (state_table.rows != 6 || state_table.width != epoch_count) {
        throw std::invalid_argument("Type13 states must have shape (6, epoch_count)");
    }
    // A negative window converts to a huge one and is refused as too wide.
    const auto window = static_cast<std::size_t>(window_size);
    // Validation reads the same epochs, states and window that the interpolator uses next, so it
    // must stay ahead of that call.
    validate_type13_states(epoch_values, state_table.values, window, "spk_type13_record");
    PythonResult<std::vector<double>> out{std::vector<double>(6, 0.0)};
    type13_interpolate(epoch_values.data(), state_table.values.data(), epoch_count, window, jd, out.value.data());
    return out;
}

}  // namespace

// Registers one private function whose result pairs the value record and the derivative record,
// each in the seven-numbers-plus-flag form.
void register_interval_enclosure(py::module_& m) {
    // Python form of a record: [value.lo, value.hi, derivative.lo,
    // derivative.hi, center.lo, center.hi, radius] and the flag.
    using PythonForm = std::pair<std::array<double, 7>, bool>;
    static constexpr auto python_form = [](const CenteredDifferential& r) {
        return PythonForm{{r.value.lo, r.value.hi, r.derivative.lo, r.derivative.hi, r.center.lo, r.center.hi,
                           r.radius},
                          r.centered};
    };
    m.def(
        "_tessmere_chebyshev_enclosure",
        [](const std::vector<double>& coefficients, const std::array<double, 7>& argument, bool centered) {
            const auto [value, derivative] = tessmere_chebyshev_enclosure(coefficients, argument, centered);
            return PythonResult<std::pair<PythonForm, PythonForm>>{{python_form(value), python_form(derivative)}};
        },
        py::arg("coefficients"), py::arg("argument"), py::arg("centered"),
        "Private exact-schedule interval Chebyshev value/derivative recurrence.");
}

// Mat3Rows is whatever type Mat3::data has, so the data property follows that member's type.
void register_vector_geometry(py::module_& m) {
    using Mat3Rows = decltype(Mat3::data);
    py::class_<Vec3>(m, "Vec3")
        .def(py::init<double, double, double>())
        .def_readwrite("x", &Vec3::x)
        .def_readwrite("y", &Vec3::y)
        .def_readwrite("z", &Vec3::z)
        .def("norm", &Vec3::norm)
        .def("unit", &Vec3::unit);

    // The class object is kept in a variable so that the separately built getter and setter below
    // can be marked with py::is_method(mat3).
    py::class_<Mat3> mat3(m, "Mat3");
    // The data getter returns a copy of the rows wrapped in PythonResult, and the setter replaces
    // all nine entries at once. compose is a second name for mul_mat.
    mat3.def(py::init<>())
        .def(py::init<const std::array<std::array<double, 3>, 3>&>())
        .def_property(
            "data",
            py::cpp_function([](const Mat3& matrix) { return PythonResult<Mat3Rows>{matrix.data}; },
                             py::is_method(mat3)),
            py::cpp_function([](Mat3& matrix, const Mat3Rows& rows) { matrix.data = rows; }, py::is_method(mat3)))
        .def_static("identity", &Mat3::identity)
        .def_static("mul_vec", &Mat3::mul_vec)
        .def_static("mul_mat", &Mat3::mul_mat)
        .def_static("compose", &Mat3::mul_mat)
        .def("transpose", &Mat3::transpose)
        .def("determinant", &Mat3::determinant)
        .def("inverse", &Mat3::inverse)
        .def("is_orthonormal", &Mat3::is_orthonormal, py::arg("epsilon") = 1e-12)
        .def("orthonormalize", &Mat3::orthonormalize)
        .def_static("rot_x", &Mat3::rot_x)
        .def_static("rot_y", &Mat3::rot_y)
        .def_static("rot_z", &Mat3::rot_z);
}

void register_avx2_probe(py::module_& m) { m.def("_runtime_avx2_available", &runtime_avx2_available); }

void register_record_evaluators(py::module_& m) {
    m.def("horner", &horner_entry, py::arg("coeffs"), py::arg("x"));
    m.def("lagrange_interpolate", &lagrange_entry, py::arg("x_pts"), py::arg("y_pts"), py::arg("x"));
    m.def("spk_chebyshev_record", &chebyshev_record_entry, py::arg("coeff_record"), py::arg("s"));
    m.def("spk_chebyshev_record_with_derivative", &chebyshev_record_with_derivative_entry, py::arg("coeff_record"),
          py::arg("s"), py::arg("derivative_scale"));
    m.def("spk_chebyshev_series_record", &chebyshev_series_record_entry, py::arg("coefficients"),
          py::arg("record_index"), py::arg("s"));
    m.def("spk_chebyshev_series_record_with_derivative", &chebyshev_series_record_with_derivative_entry,
          py::arg("coefficients"), py::arg("record_index"), py::arg("s"), py::arg("derivative_scale"));
    m.def("spk_chebyshev_series_bulk_evaluate", &chebyshev_series_bulk_entry, py::arg("coeff_series"),
          py::arg("record_indices"), py::arg("s_values"), py::arg("derivative_scales"), py::arg("need_rates"));
    m.def("spk_type13_record", &type13_record_entry, py::arg("epochs"), py::arg("states"), py::arg("window_size"),
          py::arg("jd"));
}

// The solvers keep the interpreter lock: a Python objective is called
// directly on this thread, and an exception it raises ends the solver.
void register_solvers_and_light_time(py::module_& m) {
    // Every solver defaults tol to 1e-12. The Brent and Newton solvers cap iterations at 100, and
    // the light-time solver caps them at 10, starting from a tau of 0.
    m.def("brent_root", &brent_root, py::arg("f"), py::arg("a"), py::arg("b"), py::arg("tol") = 1e-12,
          py::arg("max_iter") = 100);
    m.def("brent_minimize", &brent_minimize, py::arg("f"), py::arg("a"), py::arg("b"), py::arg("tol") = 1e-12,
          py::arg("max_iter") = 100);
    m.def("newton_safe", &newton_safe, py::arg("f"), py::arg("df"), py::arg("a"), py::arg("b"),
          py::arg("tol") = 1e-12, py::arg("max_iter") = 100);
    // find_roots and find_extrema take a sampling step dt and no iteration cap, and their results
    // pass through returning_python_result.
    m.def("find_roots", returning_python_result(&find_roots), py::arg("f"), py::arg("a"), py::arg("b"), py::arg("dt"), py::arg("tol") = 1e-12);
    m.def("find_extrema", returning_python_result(&find_extrema), py::arg("f"), py::arg("a"), py::arg("b"), py::arg("dt"),
          py::arg("tol") = 1e-12);
    m.def("solve_light_time", &solve_light_time, py::arg("target_ephemeris"), py::arg("observer_pos"),
          py::arg("t_obs"), py::arg("initial_tau") = 0.0, py::arg("tol") = 1e-12, py::arg("max_iter") = 10);
    // The event searches register the evaluator form under this name earlier
    // in the body; pybind11 adds this Vec3 form to that function as its
    // second overload.
    m.def("angular_separation", &angular_separation_vectors);
}

// The lon/lat names reuse the RA/Dec kernels under different keyword names, so a change to
// radec_to_vec3 or vec3_to_radec changes both pairs; only vec3_to_lonlat_signed has its own
// kernel.
void register_coordinate_conversions(py::module_& m) {
    m.def("radec_to_vec3", &radec_to_vec3, py::arg("ra_deg"), py::arg("dec_deg"), py::arg("dist") = 1.0);
    m.def("vec3_to_radec", returning_python_result(&vec3_to_radec), py::arg("v"));
    m.def("lonlat_to_vec3", &radec_to_vec3, py::arg("lon_deg"), py::arg("lat_deg"), py::arg("dist") = 1.0);
    m.def("vec3_to_lonlat", returning_python_result(&vec3_to_radec), py::arg("v"));
    m.def("vec3_to_lonlat_signed", returning_python_result(&vec3_to_lonlat_signed), py::arg("v"));
    m.def("geodetic_to_cartesian_wgs84", &geodetic_to_cartesian_wgs84, py::arg("lon_deg"), py::arg("lat_deg"),
          py::arg("elevation_m") = 0.0);
    m.def("ecliptic_to_equatorial", returning_python_result(&ecliptic_to_equatorial), py::arg("lon_deg"), py::arg("lat_deg"),
          py::arg("obliquity_deg"));
    m.def("equatorial_to_ecliptic", returning_python_result(&equatorial_to_ecliptic), py::arg("ra_deg"), py::arg("dec_deg"),
          py::arg("obliquity_deg"));
}

void register_smoothing_spline(py::module_& m) {
    py::class_<CubicSmoothingSpline>(m, "CubicSmoothingSpline")
        .def(py::init<std::vector<double>, std::vector<double>, double>(), py::arg("x"), py::arg("y"), py::arg("p"))
        .def("evaluate", &CubicSmoothingSpline::evaluate, py::arg("target"))
        .def("get_knots", returning_python_result(&CubicSmoothingSpline::get_knots))
        .def("get_y_hat", returning_python_result(&CubicSmoothingSpline::get_y_hat))
        .def("get_M", returning_python_result(&CubicSmoothingSpline::get_M));
}

}  // namespace orvix::native

// Bindings of the numeric kernels and vector geometry.
#include "numerics/interval_enclosure.hpp"
#include "numerics/mat3.hpp"
#include "numerics/smoothing_spline.hpp"
#include "numerics/vec3.hpp"
#include "python_module/bindings.hpp"

namespace orvix::native {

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
            return std::pair<PythonForm, PythonForm>{python_form(value), python_form(derivative)};
        },
        py::arg("coefficients"), py::arg("argument"), py::arg("centered"),
        "Private exact-schedule interval Chebyshev value/derivative recurrence.");
}

void register_vector_geometry(py::module_& m) {
    py::class_<Vec3>(m, "Vec3")
        .def(py::init<double, double, double>())
        .def_readwrite("x", &Vec3::x)
        .def_readwrite("y", &Vec3::y)
        .def_readwrite("z", &Vec3::z)
        .def("norm", &Vec3::norm)
        .def("unit", &Vec3::unit);

    py::class_<Mat3>(m, "Mat3")
        .def(py::init<>())
        .def(py::init<const std::array<std::array<double, 3>, 3>&>())
        .def_readwrite("data", &Mat3::data)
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

void register_avx2_probe(py::module_&) {}

void register_record_evaluators(py::module_&) {}

void register_solvers_and_light_time(py::module_&) {}

void register_coordinate_conversions(py::module_&) {}

void register_smoothing_spline(py::module_& m) {
    py::class_<CubicSmoothingSpline>(m, "CubicSmoothingSpline")
        .def(py::init<std::vector<double>, std::vector<double>, double>(), py::arg("x"), py::arg("y"), py::arg("p"))
        .def("evaluate", &CubicSmoothingSpline::evaluate, py::arg("target"))
        .def("get_knots", &CubicSmoothingSpline::get_knots)
        .def("get_y_hat", &CubicSmoothingSpline::get_y_hat)
        .def("get_M", &CubicSmoothingSpline::get_M);
}

}  // namespace orvix::native

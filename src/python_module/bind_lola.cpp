// Bindings of the lunar limb profile.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "lola/bulk_ops.hpp"
#include "lola/convex_hull.hpp"
#include "lola/point_cloud.hpp"
#include "lola/sky_plane.hpp"
#include "python_module/bindings.hpp"
#include "python_module/converters.hpp"
#include "python_module/gil.hpp"

namespace orvix::native {

namespace {

using DoubleColumn = std::vector<double>;

// The lambda returns each element by value, so the list holds copies independent of the vector.
template <typename T>
py::list to_list(const std::vector<T>& values) {
    return build_list(values.size(), [&](std::size_t i) { return values[i]; });
}

// A read-write list property over one vector field of a result record: the
// getter builds a new list (large results go through the result builder), the
// setter replaces the whole field.
template <typename Record, typename T>
void def_list_property(py::class_<Record>& cls, const char* name, std::vector<T> Record::*field) {
    // The getter returns a new list on every read, so `record.lon_deg.append(x)` changes only that
    // temporary list. Assigning a whole list is the way to change a field, and the setter moves it
    // in.
    cls.def_property(
        name, [field](const Record& record) { return to_list(record.*field); },
        [field](Record& record, std::vector<T> values) { record.*field = std::move(values); });
}

// Tuple order follows the fields: first, second, third.
py::tuple columns_to_tuple(const lola::Columns3& columns) {
    return result_tuple(to_list(columns.first), to_list(columns.second), to_list(columns.third));
}

// The three-column functions check the lengths and allocate their outputs
// with the lock held, and release it for the loop over the points only.
template <typename Loop>
py::tuple three_column_entry(const DoubleColumn& a, const DoubleColumn& b, const DoubleColumn& c, Loop&& loop) {
    // Lengths are compared while the lock is held, so a mismatch raises before the output is
    // allocated or the loop runs. `out` takes the length of `a`, which the check makes equal to
    // that of `b` and `c`.
    lola::require_same_size(a, b, c);
    lola::Columns3 out(a.size());
    // The loop only writes into `out` and reads the input vectors, so no Python object is touched
    // while the lock is released.
    without_gil([&] { loop(out); });
    return columns_to_tuple(out);
}

py::list dot_product_entry(const DoubleColumn& x, const DoubleColumn& y, const DoubleColumn& z,
                           const Vec3& reference) {
    lola::require_same_size(x, y, z);
    // Zero-filled to the point count, then overwritten by `dot_product_into`, one value per point.
    DoubleColumn out(x.size(), 0.0);
    without_gil([&] { lola::dot_product_into(x, y, z, reference, out); });
    return to_list(out);
}

// The column is taken by value, so the in-place normalization edits the converted copy and never
// the caller's Python list.
py::list normalize_longitude_entry(DoubleColumn lon_deg) {
    without_gil([&] { lola::normalize_longitudes_in_place(lon_deg); });
    return to_list(lon_deg);
}

// With a single column there is nothing to compare lengths against, so the call goes straight to
// the binning.
py::list bin_by_position_angle_entry(const DoubleColumn& pa_deg, double target_pa_deg, double bin_width_deg) {
    return to_list(without_gil([&] { return lola::bin_by_position_angle(pa_deg, target_pa_deg, bin_width_deg); }));
}

// Returns the MaxPerBin record itself. Its list fields become Python lists on read through the
// properties registered below.
lola::MaxPerBin select_max_radius_entry(const std::vector<std::int32_t>& bin_indices, const DoubleColumn& radius_km) {
    lola::require_same_size(bin_indices, radius_km);
    return without_gil([&] { return lola::select_max_radius_per_bin(bin_indices, radius_km); });
}

// Both columns must match in length before the sort runs without the lock. The result is converted
// to a list afterwards.
py::list lexsort_entry(const std::vector<std::int32_t>& bin_indices, const DoubleColumn& radius_km) {
    lola::require_same_size(bin_indices, radius_km);
    return to_list(without_gil([&] { return lola::lexsort_by_bin_and_radius(bin_indices, radius_km); }));
}

}  // namespace

// No constructor is bound, so Python cannot create SphericalCoords directly. It only sees
// instances handed back by C++ code.
void register_spherical_coords(py::module_& m) {
    py::class_<lola::SphericalCoords> cls(m, "SphericalCoords");
    def_list_property(cls, "lon_deg", &lola::SphericalCoords::lon_deg);
    def_list_property(cls, "lat_deg", &lola::SphericalCoords::lat_deg);
    def_list_property(cls, "radius_km", &lola::SphericalCoords::radius_km);
}

// Neither record binds a constructor. The maxima record adds two scalar fields, `bin_count` and
// `admitted_source_point_count`, that are read-write in place.
void register_sky_plane_records(py::module_& m) {
    py::class_<lola::SkyPlaneProjection> projection(m, "SkyPlaneProjection");
    def_list_property(projection, "east_km", &lola::SkyPlaneProjection::east_km);
    def_list_property(projection, "north_km", &lola::SkyPlaneProjection::north_km);
    def_list_property(projection, "radius_km", &lola::SkyPlaneProjection::radius_km);
    def_list_property(projection, "pa_deg", &lola::SkyPlaneProjection::pa_deg);

    using Maxima = lola::SkyPlanePaBinMaxima;
    py::class_<Maxima> maxima(m, "SkyPlanePaBinMaxima");
    def_list_property(maxima, "bin_indices", &Maxima::bin_indices);
    def_list_property(maxima, "bin_centers_unwrapped_deg", &Maxima::bin_centers_unwrapped_deg);
    def_list_property(maxima, "radii_km", &Maxima::radii_km);
    def_list_property(maxima, "point_indices", &Maxima::point_indices);
    maxima.def_readwrite("bin_count", &Maxima::bin_count)
        .def_readwrite("admitted_source_point_count", &Maxima::admitted_source_point_count);
}

// MaxPerBin is the record returned by `select_max_radius_per_bin`. Its three lists are exposed
// through the same rebuild-on-read properties.
void register_max_per_bin(py::module_& m) {
    py::class_<lola::MaxPerBin> cls(m, "MaxPerBin");
    def_list_property(cls, "bins", &lola::MaxPerBin::bins);
    def_list_property(cls, "radii_km", &lola::MaxPerBin::radii_km);
    def_list_property(cls, "point_indices", &lola::MaxPerBin::point_indices);
}

// Point2D is constructed from x and y. Both fields stay writable afterwards.
void register_point2d(py::module_& m) {
    py::class_<lola::Point2D>(m, "Point2D")
        .def(py::init<double, double>())
        .def_readwrite("x", &lola::Point2D::x)
        .def_readwrite("y", &lola::Point2D::y);
}

// Every member keeps the interpreter lock except the binning, whose release is
// a call guard around the whole member call: its arguments are converted
// before and its result record after.
void register_lola_point_cloud(py::module_& m) {
    using Cloud = lola::LolaPointCloud;
    // The cloud can be built from three columns or empty. `get_x`, `get_y` and `get_z` build lists
    // through `to_list`, while `x_data`, `y_data` and `z_data` return whatever the member
    // functions return. The projection arguments default to an infinite observer distance and no
    // raw radius limits.
    py::class_<Cloud>(m, "LolaPointCloud")
        .def(py::init<const DoubleColumn&, const DoubleColumn&, const DoubleColumn&>())
        .def(py::init<>())
        .def("size", &Cloud::size)
        .def("x_data", &Cloud::x_data)
        .def("y_data", &Cloud::y_data)
        .def("z_data", &Cloud::z_data)
        .def("get_x", [](const Cloud& cloud) { return to_list(cloud.x()); })
        .def("get_y", [](const Cloud& cloud) { return to_list(cloud.y()); })
        .def("get_z", [](const Cloud& cloud) { return to_list(cloud.z()); })
        .def("filter_by_visibility", &Cloud::filter_by_visibility)
        .def("filter_by_position_angle", &Cloud::filter_by_position_angle)
        .def("filter_by_radius", &Cloud::filter_by_radius)
        .def("filter_combined", &Cloud::filter_combined)
        .def("to_spherical", &Cloud::to_spherical)
        .def("project_to_sky_plane", &Cloud::project_to_sky_plane, py::arg("observer_dir"), py::arg("sky_east"),
             py::arg("sky_north"), py::arg("observer_distance_km") = std::numeric_limits<double>::infinity())
        .def("project_max_radius_per_pa_bin", &Cloud::project_max_radius_per_pa_bin, py::arg("observer_dir"),
             py::arg("sky_east"), py::arg("sky_north"), py::arg("pa_lower_unwrapped_deg"),
             py::arg("pa_upper_unwrapped_deg"), py::arg("bin_width_deg"),
             py::arg("observer_distance_km") = std::numeric_limits<double>::infinity(),
             py::arg("raw_radius_min_km") = py::none(), py::arg("raw_radius_max_km") = py::none(),
             py::call_guard<InterpreterLockRelease>());
}

void register_lola_bulk_and_hull(py::module_& m) {
    m.def(
        "normalize_vectors_bulk",
        [](const DoubleColumn& x, const DoubleColumn& y, const DoubleColumn& z) {
            // The lambda captures the input columns by reference. `three_column_entry` has already
            // checked their lengths when the loop runs.
            return three_column_entry(x, y, z,
                                      [&](lola::Columns3& out) { lola::normalize_vectors_into(x, y, z, out); });
        },
        py::arg("x"), py::arg("y"), py::arg("z"));
    // The dot product yields one value per point, so it returns a single list rather than a tuple
    // of three.
    m.def("dot_product_bulk", &dot_product_entry, py::arg("x"), py::arg("y"), py::arg("z"), py::arg("reference"));
    m.def(
        "cross_product_bulk",
        [](const DoubleColumn& x, const DoubleColumn& y, const DoubleColumn& z, const Vec3& reference) {
            return three_column_entry(
                x, y, z, [&](lola::Columns3& out) { lola::cross_product_into(x, y, z, reference, out); });
        },
        py::arg("x"), py::arg("y"), py::arg("z"), py::arg("reference"));
    m.def(
        "project_onto_plane_bulk",
        [](const DoubleColumn& x_in, const DoubleColumn& y_in, const DoubleColumn& z_in, const Vec3& plane_normal) {
            return three_column_entry(x_in, y_in, z_in, [&](lola::Columns3& out) {
                lola::project_onto_plane_into(x_in, y_in, z_in, plane_normal, out);
            });
        },
        py::arg("x_in"), py::arg("y_in"), py::arg("z_in"), py::arg("plane_normal"));
    m.def(
        "cartesian_to_spherical_bulk",
        [](const DoubleColumn& x, const DoubleColumn& y, const DoubleColumn& z) {
            return three_column_entry(
                x, y, z, [&](lola::Columns3& out) { lola::cartesian_to_spherical_into(x, y, z, out); });
        },
        py::arg("x"), py::arg("y"), py::arg("z"));
    m.def(
        "spherical_to_cartesian_bulk",
        [](const DoubleColumn& lon_deg, const DoubleColumn& lat_deg, const DoubleColumn& radius_km) {
            return three_column_entry(lon_deg, lat_deg, radius_km, [&](lola::Columns3& out) {
                lola::spherical_to_cartesian_into(lon_deg, lat_deg, radius_km, out);
            });
        },
        py::arg("lon_deg"), py::arg("lat_deg"), py::arg("radius_km"));
    // Bound to the by-value entry above, so the caller's list is left untouched.
    m.def("normalize_longitude_bulk", &normalize_longitude_entry, py::arg("lon_deg"));
    m.def("bin_by_position_angle", &bin_by_position_angle_entry, py::arg("pa_deg"), py::arg("target_pa_deg"),
          py::arg("bin_width_deg"));
    m.def("select_max_radius_per_bin", &select_max_radius_entry, py::arg("bin_indices"), py::arg("radius_km"));
    m.def("lexsort_by_bin_and_radius", &lexsort_entry, py::arg("bin_indices"), py::arg("radius_km"));
    // Computed with the lock held. The hull is returned as a list of Point2D objects.
    m.def(
        "convex_hull_2d",
        [](const std::vector<lola::Point2D>& points) { return to_list(lola::convex_hull_2d(points)); },
        py::arg("points"));
    // Bound directly and run with the lock held. `fallback_radius_km` is forwarded unchanged.
    m.def("ray_hull_intersection", &lola::ray_hull_intersection, py::arg("hull"), py::arg("position_angle_deg"),
          py::arg("fallback_radius_km"));
}

}  // namespace orvix::native

// Bindings of the time scales and Earth orientation.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "numerics/conversions.hpp"
#include "numerics/mat3.hpp"
#include "numerics/vec3.hpp"
#include "python_module/bindings.hpp"
#include "python_module/converters.hpp"
#include "python_module/gil.hpp"
#include "time_orientation/calendar.hpp"
#include "time_orientation/lsk.hpp"
#include "time_orientation/nutation.hpp"
#include "time_orientation/rotations.hpp"
#include "time_orientation/sidereal.hpp"

namespace orvix::native {

namespace {

// A Python row [S, C, k1, ..., kN] of a nutation table.
NutationTerm parse_nutation_term_row(py::handle row) {
    // A row needs S, C and at least one multiplier, so a row shorter than 3 is refused. A row of 7
    // entries gives argument_count 5, with the multipliers read from indices 2 to 6.
    const std::size_t length = py::len(row);
    if (length < 3) {
        throw std::runtime_error("Nutation term rows must contain at least 3 entries");
    }
    NutationTerm term;
    term.sin_uas = py::cast<double>(row[py::int_(0)]);
    term.cos_uas = py::cast<double>(row[py::int_(1)]);
    term.argument_count = length - 2;
    // The limit is checked before any multiplier is written, so the loop below only runs for
    // counts within kNutationArgumentCount.
    if (term.argument_count > kNutationArgumentCount) {
        throw std::runtime_error("Nutation term rows exceed the supported 14 arguments");
    }
    for (std::size_t j = 0; j < term.argument_count; ++j) {
        term.multipliers[j] = py::cast<std::int32_t>(row[py::int_(j + 2)]);
    }
    return term;
}

// Rows are parsed in order. A bad row throws, and the partly built table is discarded with it.
std::vector<NutationTerm> parse_nutation_table(const py::sequence& rows) {
    std::vector<NutationTerm> table;
    table.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        table.push_back(parse_nutation_term_row(rows[i]));
    }
    return table;
}

// Only length 3 passes. Each component goes through py::cast, so a non-numeric entry raises from
// the cast.
Vec3 sequence_to_vec3(const py::sequence& seq) {
    if (py::len(seq) != 3) {
        throw std::runtime_error("vec3 must have exactly 3 components");
    }
    return Vec3(py::cast<double>(seq[0]), py::cast<double>(seq[1]), py::cast<double>(seq[2]));
}

py::tuple vec3_to_tuple(const Vec3& v) { return result_tuple(v.x, v.y, v.z); }

}  // namespace

void register_time_scales_and_nutation(py::module_& m) {
    m.def("julian_day", &julian_day, py::arg("year"), py::arg("month"), py::arg("day"), py::arg("hour") = 0.0);
    m.def("calendar_from_jd", returning_python_result(&calendar_from_jd), py::arg("jd"));

    m.def("load_naif_lsk", &load_naif_lsk, py::arg("path"));
    m.def("jd_utc_to_et_seconds_past_j2000", &jd_utc_to_et_seconds_past_j2000, py::arg("jd_utc"));

    m.def("earth_rotation_angle", &earth_rotation_angle, py::arg("jd_ut"));
    m.def("greenwich_mean_sidereal_time", &greenwich_mean_sidereal_time, py::arg("jd_ut"));
    m.def("apparent_sidereal_time", &apparent_sidereal_time, py::arg("jd_ut"), py::arg("nutation_longitude"),
          py::arg("obliquity"));

    // Both tables are parsed completely before set_nutation_2000a_tables is called, so a malformed
    // row in either table raises before that call is made.
    m.def(
        "set_nutation_2000a_tables",
        [](const py::sequence& ls_terms, const py::sequence& pl_terms, std::size_t ls_j0_count,
           std::size_t pl_j0_count) {
            std::vector<NutationTerm> longitude = parse_nutation_table(ls_terms);
            std::vector<NutationTerm> obliquity = parse_nutation_table(pl_terms);
            set_nutation_2000a_tables(std::move(longitude), std::move(obliquity), ls_j0_count, pl_j0_count);
        },
        py::arg("ls_terms"), py::arg("pl_terms"), py::arg("ls_j0_count"), py::arg("pl_j0_count"));
    m.def(
        "nutation_2000a",
        [](double jd_tt) {
            // The series is evaluated without the interpreter lock. Both results are converted
            // from radians to degrees and returned as a two-element tuple in the kernel's order.
            const std::pair<double, double> nutation = without_gil([jd_tt] { return evaluate_nutation_series(jd_tt); });
            return result_tuple(nutation.first * kRadiansToDegrees, nutation.second * kRadiansToDegrees);
        },
        py::arg("jd_tt"));
}

void register_nutation_readiness(py::module_& m) {
    m.def("nutation_2000r06_series_ready", &nutation_2000r06_series_ready);
}

// Python sees only construction and the read-only size.
void register_nutation_epoch_cache(py::module_& m) {
    py::class_<NutationEpochCache>(m, "NutationEpochCache")
        .def(py::init<>())
        .def_property_readonly("size", &NutationEpochCache::size);
}

void register_rotation_helpers(py::module_& m) {
    m.def(
        "rotation_matrix_multiply",
        [](const py::sequence& a, const py::sequence& b) {
            // left and right are default-constructed, and sequence_to_mat3 then writes every
            // entry; any shape other than 3×3 throws.
            Mat3 left;
            Mat3 right;
            sequence_to_mat3(a, left);
            sequence_to_mat3(b, right);
            return mat3_to_tuple(Mat3::mul_mat(left, right));
        },
        py::arg("a"), py::arg("b"));
    m.def(
        "rotation_matrix_apply",
        [](const py::sequence& matrix, const py::sequence& vector) {
            Mat3 rotation;
            sequence_to_mat3(matrix, rotation);
            const Vec3 v = sequence_to_vec3(vector);
            return vec3_to_tuple(Mat3::mul_vec(rotation, v));
        },
        py::arg("matrix"), py::arg("vector"));
    m.def(
        "apply_aberration_velocity",
        [](const py::sequence& xyz, const py::sequence& velocity) {
            const Vec3 position = sequence_to_vec3(xyz);
            const Vec3 observer_velocity = sequence_to_vec3(velocity);
            return vec3_to_tuple(apply_aberration_velocity(position, observer_velocity));
        },
        py::arg("xyz"), py::arg("velocity"));
    m.def(
        "apply_frame_bias", [](const py::sequence& xyz) { return vec3_to_tuple(apply_frame_bias(sequence_to_vec3(xyz))); },
        py::arg("xyz"));
}

void register_mean_obliquity(py::module_& m) {
    m.def("mean_obliquity_p03", &mean_obliquity_p03, py::arg("jd_tt"), "IAU 2006 Mean Obliquity (P03 model).");
}

}  // namespace orvix::native

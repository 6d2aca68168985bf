// Shared converters between nested Python sequences and flat native storage.
//
// Input converters run with the interpreter lock held, use only the length
// and index protocols, and build every shape message from the caller's label.
// Output converters build new lists and tuples of floats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "numerics/mat3.hpp"
#include "python_module/pybind_common.hpp"

namespace orvix::native {

// Row-major table: entry (i, j) at i * width + j.
struct DoubleMatrix {
    std::vector<double> values;
    std::size_t rows = 0;
    std::size_t width = 0;
};

// Outer-major table: entry (i, j, k) at (i * middle + j) * inner + k.
struct DoubleCube {
    std::vector<double> values;
    std::size_t outer = 0;
    std::size_t middle = 0;
    std::size_t inner = 0;
};

std::vector<double> sequence_to_double_vector(py::handle seq, const char* label);
std::vector<std::int32_t> sequence_to_int_vector(py::handle seq);
DoubleMatrix sequence_to_double_matrix(py::handle seq, const char* label);
DoubleCube sequence_to_double_cube(py::handle seq, const char* label);
void sequence_to_mat3(py::handle seq, Mat3& out);

py::list rows_to_nested_list(const double* values, std::size_t rows, std::size_t width);
py::list double_vector_to_list(const std::vector<double>& values);
py::tuple double_vector_to_tuple(const std::vector<double>& values);
// Three row tuples of three floats.
py::tuple mat3_to_tuple(const Mat3& m);

}  // namespace orvix::native

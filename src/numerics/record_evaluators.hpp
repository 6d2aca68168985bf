// Polynomial and Chebyshev record evaluation over flat native tables: the
// kernels behind the Python record functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvix::native {

// sum of coeffs[i] * x^i, coefficients ascending (constant term first), by
// Horner's scheme from the highest term.
double horner(const double* coeffs, std::size_t count, double x);

// Lagrange interpolating polynomial through (x_pts[i], y_pts[i]) evaluated at
// x, term by term in index order. Repeated abscissae are not detected (they
// give infinite or NaN results).
double lagrange_interpolate(const double* x_pts, const double* y_pts, std::size_t count, double x);

// A series of Chebyshev records: `records` blocks of `components` rows of
// `coefficient_count` descending coefficients, row-major.
struct ChebyshevSeriesView {
    const double* coefficients;
    std::size_t records;
    std::size_t components;
    std::size_t coefficient_count;
};

// For each item i: record record_indices[i] at s_values[i] into row i of
// `values` (items x components). With `rates` non-null, also d/ds times
// derivative_scales[i] into row i of `rates`, through the derivative kernel
// (the AVX2 path for three components). Throws std::runtime_error "Bulk
// evaluator record index is out of range" at the first index outside
// [0, records); rows before it are already written. Touches no Python object.
void chebyshev_series_bulk_evaluate(const ChebyshevSeriesView& series, const std::int32_t* record_indices,
                                    const double* s_values, const double* derivative_scales, std::size_t items,
                                    double* values, double* rates);

}  // namespace orvix::native

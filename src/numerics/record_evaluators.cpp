/*
 * Evaluates polynomials held in flat double arrays: ascending coefficients by Horner's scheme, a
 * Lagrange interpolant through given points, and a bulk loop that looks up one Chebyshev record
 * per item and fills caller-owned rows of values and, when asked, scaled rates.
 */
#include "numerics/record_evaluators.hpp"

#include <stdexcept>

#include "numerics/chebyshev.hpp"

namespace orvix::native {

double horner(const double* coeffs, std::size_t count, double x) {
    double r = 0.0;
    // i-- > 0 steps i from count - 1 down to 0 with no unsigned wraparound; count 0 returns 0.
    // Example coeffs {1, 2, 3} at x = 2: r = 3, then 3*2 + 2 = 8, then 8*2 + 1 = 17.
    for (std::size_t i = count; i-- > 0;) {
        r = r * x + coeffs[i];
    }
    return r;
}

double lagrange_interpolate(const double* x_pts, const double* y_pts, std::size_t count, double x) {
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        double term = y_pts[i];
        for (std::size_t j = 0; j < count; ++j) {
            if (j != i) {
                term = term * ((x - x_pts[j]) / (x_pts[i] - x_pts[j]));
            }
        }
        sum = sum + term;
    }
    return sum;
}

void chebyshev_series_bulk_evaluate(const ChebyshevSeriesView& series, const std::int32_t* record_indices,
                                    const double* s_values, const double* derivative_scales, std::size_t items,
                                    double* values, double* rates) {
    const std::size_t count = series.coefficient_count;
    const std::size_t components = series.components;
    // Records sit back to back, each components x count doubles, so record k begins k *
    // record_size doubles into series.coefficients.
    const std::size_t record_size = components * count;
    for (std::size_t i = 0; i < items; ++i) {
        const std::int32_t index = record_indices[i];
        if (index < 0 || static_cast<std::size_t>(index) >= series.records) {
            throw std::runtime_error("Bulk evaluator record index is out of range");
        }
        const double* record = series.coefficients + static_cast<std::size_t>(index) * record_size;
        double* value_row = values + i * components;
        if (rates != nullptr) {
            double* rate_row = rates + i * components;
            // derivative_scales is read only on this branch, so it may be null whenever rates is
            // null.
            chebyshev_clenshaw_with_derivative(record, count, components, s_values[i], value_row, rate_row, count);
            for (std::size_t c = 0; c < components; ++c) {
                rate_row[c] *= derivative_scales[i];
            }
        } else {
            chebyshev_clenshaw_descending(record, count, components, s_values[i], value_row, count);
        }
    }
}

}  // namespace orvix::native

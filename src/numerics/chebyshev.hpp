// Chebyshev Clenshaw kernels for multi-component records, with a 256-bit
// path for three-component records on processors with AVX2.
//
// Coefficient block: `count` coefficients per component, component i starting
// `stride` doubles after component i - 1. Descending storage holds T(count-1)
// first and c0 last; ascending storage (the order of SPK files) c0 first.
// `s` is the normalised argument, neither tested nor clamped. Derivatives are
// d/ds, unscaled. No kernel allocates, keeps state or fails.
#pragma once

#include <cstddef>

namespace orvix::native {

// Scalar always. count == 0 writes nothing.
void chebyshev_clenshaw_descending(const double* coefficients, std::size_t count, std::size_t components, double s,
                                   double* values, std::size_t stride);
// Vector path when components == 3 and the processor test passes, else scalar.
void chebyshev_clenshaw_ascending(const double* coefficients, std::size_t count, std::size_t components, double s,
                                  double* values, std::size_t stride);
// Descending storage; vector path as above.
void chebyshev_clenshaw_with_derivative(const double* coefficients, std::size_t count, std::size_t components,
                                        double s, double* values, double* derivatives, std::size_t stride);

// The vector kernel (count >= 1); `derivatives` may be null.
void clenshaw3_avx2(const double* coefficients, std::size_t count, double s, double* values, double* derivatives,
                    std::size_t stride, bool ascending);
void clenshaw3_avx2_value(const double* coefficients, std::size_t count, double s, double* values,
                          std::size_t stride);
void clenshaw3_avx2_value_ascending(const double* coefficients, std::size_t count, double s, double* values,
                                    std::size_t stride);
void clenshaw3_avx2_value_derivative(const double* coefficients, std::size_t count, double s, double* values,
                                     double* derivatives, std::size_t stride);
void clenshaw3_avx2_value_derivative_ascending(const double* coefficients, std::size_t count, double s,
                                               double* values, double* derivatives, std::size_t stride);

// Whether the processor and the operating system support AVX2 (CPUID and
// XGETBV). Python name `_runtime_avx2_available`.
bool runtime_avx2_available();

namespace detail {

// The scalar loop for every component, whatever the processor: the path the
// dispatching kernels take without AVX2 or for other than three components.
// `derivatives` may be null (values only).
void chebyshev_clenshaw_scalar(const double* coefficients, std::size_t count, std::size_t components, double s,
                               double* values, double* derivatives, std::size_t stride, bool ascending);

}  // namespace detail

}  // namespace orvix::native

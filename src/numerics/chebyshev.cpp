/*
 * Evaluates Chebyshev series for records with several components by Clenshaw's recurrence,
 * optionally with the derivative. The dispatching entry points return early on count == 0. They
 * send three-component records to the AVX2 kernel when runtime_avx2_available allows it, and every
 * other case to the scalar loop, one component at a time. The AVX2 kernel holds the three
 * components in lanes 0 to 2 of one register and runs the recurrence on all of them at once. The
 * processor probe runs once per process and its answer is cached.
 */
#include "numerics/chebyshev.hpp"

#include <cpuid.h>
#include <immintrin.h>

#include <cstdint>

namespace orvix::native {

namespace {

// Coefficient c(k) of one component, k = 0 for the constant term.
inline double coefficient_at(const double* component, std::size_t count, std::size_t k, bool ascending) {
    // Descending storage is read back to front, so k = 0 reaches the last stored coefficient.
    return ascending ? component[k] : component[count - 1 - k];
}

// Clenshaw's recurrence for one component. The parentheses fix the order of
// the floating-point operations; the vector kernel groups differently, so the
// two paths may differ in the last bits.
void clenshaw_component(const double* component, std::size_t count, double s, bool ascending, double* value,
                       double* derivative) {
    const double t = s + s;
    double b1 = 0.0;
    double b2 = 0.0;
    double q1 = 0.0;
    double q2 = 0.0;
    // Unsigned countdown: with count = 1 the body never runs. With count = 0, count - 1 would
    // wrap, which is why every caller returns early on zero.
    for (std::size_t k = count - 1; k >= 1; --k) {
        if (derivative != nullptr) {
            // q tracks d/ds of b: differentiating b_k = 2s b_{k+1} - b_{k+2} + c_k adds 2 b_{k+1}.
            // b1 still holds b_{k+1} here because b is updated after q.
            const double q_new = (t * q1 - q2) + (b1 + b1);
            q2 = q1;
            q1 = q_new;
        }
        // Worked case: c0 = 1, c1 = 2, s = 0.5. The single pass (k = 1) leaves b1 = 2 and b2 = 0,
        // so the value is 0.5 * 2 + 1 - 0 = 2, matching 1 + 2s.
        const double b_new = (t * b1 + coefficient_at(component, count, k, ascending)) - b2;
        b2 = b1;
        b1 = b_new;
    }
    *value = (s * b1 + coefficient_at(component, count, 0, ascending)) - b2;
    // The derivative of s b1 - b2 + c0 is b1 + s q1 - q2; in the worked case this gives 0 + 2 - 0
    // = 2.
    if (derivative != nullptr) {
        *derivative = (s * q1 + b1) - q2;
    }
}

// Lanes 0, 1, 2 hold components 0, 1, 2 of coefficient c(k); lane 3 is 0.
__attribute__((target("avx2"))) inline __m256d load3(const double* coefficients, std::size_t stride,
                                                       std::size_t index) {
    return _mm256_set_pd(0.0, coefficients[2 * stride + index], coefficients[stride + index], coefficients[index]);
}

__attribute__((target("avx2"))) inline void store3(__m256d lanes, double* out) {
    // The aligned store needs a 32-byte buffer. Copying three lanes out lets out be unaligned and
    // only three doubles long, and drops lane 3.
    alignas(32) double buffer[4];
    _mm256_store_pd(buffer, lanes);
    out[0] = buffer[0];
    out[1] = buffer[1];
    out[2] = buffer[2];
}

// Separate multiplies and adds only: the target enables AVX2 but not FMA, and
// the build never contracts, so every lane follows the grouping below.
template <bool kWithDerivative>
__attribute__((target("avx2"))) void clenshaw3_avx2_loop(const double* coefficients, std::size_t count, double s,
                                                          double* values, double* derivatives, std::size_t stride,
                                                          bool ascending) {
    const __m256d s_lanes = _mm256_set1_pd(s);
    const __m256d t_lanes = _mm256_set1_pd(s + s);
    const __m256d two = _mm256_set1_pd(2.0);
    __m256d b1 = _mm256_setzero_pd();
    __m256d b2 = _mm256_setzero_pd();
    __m256d q1 = _mm256_setzero_pd();
    __m256d q2 = _mm256_setzero_pd();
    // Lane 3 starts at zero and only ever loads zero coefficients, so it stays zero and is never
    // stored.
    for (std::size_t k = count - 1; k >= 1; --k) {
        if constexpr (kWithDerivative) {
            // b1 * 2 is exact, just like b1 + b1, so this term matches the scalar one.
            const __m256d q_new = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(t_lanes, q1), q2), _mm256_mul_pd(b1, two));
            q2 = q1;
            q1 = q_new;
        }
        const __m256d c_k = load3(coefficients, stride, ascending ? k : count - 1 - k);
        const __m256d b_new = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(t_lanes, b1), b2), c_k);
        b2 = b1;
        b1 = b_new;
    }
    const __m256d c_0 = load3(coefficients, stride, ascending ? 0 : count - 1);
    store3(_mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(s_lanes, b1), b2), c_0), values);
    if constexpr (kWithDerivative) {
        store3(_mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(s_lanes, q1), q2), b1), derivatives);
    }
}

void xgetbv0(std::uint32_t& eax, std::uint32_t& edx) {
    // Reads XCR0 (ECX = 0): EAX receives the low 32 bits and EDX the high 32 bits.
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
}

bool probe_avx2() {
    unsigned int eax = 0;
    unsigned int ebx = 0;
    unsigned int ecx = 0;
    unsigned int edx = 0;
    // Leaf 0 reports the highest basic leaf; leaf 7 is queried below only when it exists.
    __cpuid(0, eax, ebx, ecx, edx);
    if (eax < 7) {
        return false;
    }
    __cpuid(1, eax, ebx, ecx, edx);
    constexpr unsigned int kOsXsave = 1u << 27;
    constexpr unsigned int kAvx = 1u << 28;
    // XGETBV may only run when OSXSAVE is set, so this test must come before xgetbv0.
    if ((ecx & kOsXsave) == 0 || (ecx & kAvx) == 0) {
        return false;
    }
    std::uint32_t xcr0_low = 0;
    std::uint32_t xcr0_high = 0;
    xgetbv0(xcr0_low, xcr0_high);
    constexpr std::uint32_t kSseAndAvxState = (1u << 1) | (1u << 2);
    // The operating system must have enabled both SSE and AVX register state; otherwise the
    // 256-bit registers are not saved and AVX code may not be used.
    if ((xcr0_low & kSseAndAvxState) != kSseAndAvxState) {
        return false;
    }
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    constexpr unsigned int kAvx2 = 1u << 5;
    // Leaf 7, subleaf 0, EBX bit 5 is the AVX2 feature flag.
    return (ebx & kAvx2) != 0;
}

}  // namespace

namespace detail {

void chebyshev_clenshaw_scalar(const double* coefficients, std::size_t count, std::size_t components, double s,
                               double* values, double* derivatives, std::size_t stride, bool ascending) {
    // Zero coefficients write nothing, and this return also protects the unsigned countdown in
    // clenshaw_component.
    if (count == 0) {
        return;
    }
    for (std::size_t i = 0; i < components; ++i) {
        // Component i starts i * stride doubles in; its results go to values[i] and
        // derivatives[i], which are contiguous.
        clenshaw_component(coefficients + i * stride, count, s, ascending, values + i,
                           derivatives != nullptr ? derivatives + i : nullptr);
    }
}

}  // namespace detail

void chebyshev_clenshaw_descending(const double* coefficients, std::size_t count, std::size_t components, double s,
                                   double* values, std::size_t stride) {
    // Relies on the scalar routine's own count == 0 guard and never takes the vector path.
    detail::chebyshev_clenshaw_scalar(coefficients, count, components, s, values, nullptr, stride, false);
}

void chebyshev_clenshaw_ascending(const double* coefficients, std::size_t count, std::size_t components, double s,
                                  double* values, std::size_t stride) {
    if (count == 0) {
        return;
    }
    // Only three-component records fit the three-lane kernel; the probe result is cached after the
    // first call.
    if (components == 3 && runtime_avx2_available()) {
        clenshaw3_avx2_value_ascending(coefficients, count, s, values, stride);
        return;
    }
    detail::chebyshev_clenshaw_scalar(coefficients, count, components, s, values, nullptr, stride, true);
}

void chebyshev_clenshaw_with_derivative(const double* coefficients, std::size_t count, std::size_t components,
                                        double s, double* values, double* derivatives, std::size_t stride) {
    if (count == 0) {
        return;
    }
    if (components == 3 && runtime_avx2_available()) {
        clenshaw3_avx2_value_derivative(coefficients, count, s, values, derivatives, stride);
        return;
    }
    detail::chebyshev_clenshaw_scalar(coefficients, count, components, s, values, derivatives, stride, false);
}

__attribute__((target("avx2"))) void clenshaw3_avx2(const double* coefficients, std::size_t count, double s,
                                                     double* values, double* derivatives, std::size_t stride,
                                                     bool ascending) {
    if (count == 0) {
        return;  // nothing to evaluate, and count - 1 would wrap
    }
    // The branch is taken once here; the instantiation without derivatives contains no derivative
    // recurrence.
    if (derivatives != nullptr) {
        clenshaw3_avx2_loop<true>(coefficients, count, s, values, derivatives, stride, ascending);
    } else {
        clenshaw3_avx2_loop<false>(coefficients, count, s, values, nullptr, stride, ascending);
    }
}

// Wrappers over clenshaw3_avx2 that fix the storage order and whether derivatives are written;
// each relies on its count == 0 guard.
void clenshaw3_avx2_value(const double* coefficients, std::size_t count, double s, double* values,
                          std::size_t stride) {
    clenshaw3_avx2(coefficients, count, s, values, nullptr, stride, false);
}

void clenshaw3_avx2_value_ascending(const double* coefficients, std::size_t count, double s, double* values,
                                    std::size_t stride) {
    clenshaw3_avx2(coefficients, count, s, values, nullptr, stride, true);
}

void clenshaw3_avx2_value_derivative(const double* coefficients, std::size_t count, double s, double* values,
                                     double* derivatives, std::size_t stride) {
    clenshaw3_avx2(coefficients, count, s, values, derivatives, stride, false);
}

void clenshaw3_avx2_value_derivative_ascending(const double* coefficients, std::size_t count, double s,
                                               double* values, double* derivatives, std::size_t stride) {
    clenshaw3_avx2(coefficients, count, s, values, derivatives, stride, true);
}

// CPUID and XGETBV cost microseconds each under virtualisation and the answer
// cannot change while the process runs, so the probe runs once; the static's
// initialisation is thread-safe.
bool runtime_avx2_available() {
    static const bool available = probe_avx2();
    return available;
}

}  // namespace orvix::native

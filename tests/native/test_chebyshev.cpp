// Both Chebyshev paths called directly: from Python an AVX2 machine never
// reaches the scalar three-component loop, and a machine without AVX2 never
// reaches the vector kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "numerics/chebyshev.hpp"

namespace orvix::native {
namespace {

// Machine epsilon, about 2.2e-16, scales the tolerances in the comparison with the
// extended-precision reference.
constexpr double kEps = std::numeric_limits<double>::epsilon();
// NaN fills the stride gaps and presets the count-zero outputs, so any read of a gap or any write
// to an output shows up in the result.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Three components of `count` descending coefficients, stride = count, with
// magnitudes falling like an SPK position record.
std::vector<double> descending_record(std::size_t count, std::mt19937_64& rng) {
    // Each coefficient c(k) is a draw from [-1, 1) times 1e8 / 3^k, so c(0) reaches 1e8 and c(5)
    // only about 4.1e5; for count 3 a row reads c2, c1, c0.
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> record(3 * count);
    for (std::size_t c = 0; c < 3; ++c) {
        for (std::size_t k = 0; k < count; ++k) {
            // Position count - 1 - k holds c(k).
            record[c * count + (count - 1 - k)] = unit(rng) * 1.0e8 / std::pow(3.0, static_cast<double>(k));
        }
    }
    return record;
}

// Reverses each component's row separately, turning a descending record into an ascending one (c0
// first) with the same stride; rows must lie back to back at stride count.
std::vector<double> reversed_rows(const std::vector<double>& record, std::size_t count, std::size_t components) {
    std::vector<double> reversed(record.size());
    for (std::size_t c = 0; c < components; ++c) {
        std::reverse_copy(record.begin() + c * count, record.begin() + (c + 1) * count, reversed.begin() + c * count);
    }
    return reversed;
}

// Sum of |c_k| over one component; since |T_k(s)| <= 1 on [-1, 1], it bounds the value and sets
// the scale of the rounding tolerance.
double magnitude_sum(const std::vector<double>& record, std::size_t count, std::size_t component) {
    double sum = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        sum += std::fabs(record[component * count + k]);
    }
    return sum;
}

// Extended-precision Clenshaw of one descending component: the reference both
// paths are measured against.
void reference_clenshaw(const double* component, std::size_t count, double s, long double& value,
                        long double& derivative) {
    // Direct sums of T_k(s) and T_k'(s) = k U_{k-1}(s).
    long double t_prev = 1.0L;
    long double t_curr = s;
    long double u_prev = 0.0L;  // U_{-1}
    long double u_curr = 1.0L;  // U_0
    // Value starts at c0 times T_0 = 1 and derivative at 0 because T_0' = 0; count must be at
    // least 1 for component[count - 1] to exist.
    value = component[count - 1];
    derivative = 0.0L;
    for (std::size_t k = 1; k < count; ++k) {
        // In a descending row c(k) sits at position count - 1 - k, so k = 1 reads the entry just
        // before c0.
        const long double c_k = component[count - 1 - k];
        value += c_k * t_curr;
        derivative += c_k * static_cast<long double>(k) * u_curr;
        // T and U share the recurrence X_{k+1} = 2 s X_k - X_{k-1}; at step k u_curr holds
        // U_{k-1}, which is why the derivative term above uses it before the update.
        const long double t_next = 2.0L * s * t_curr - t_prev;
        const long double u_next = 2.0L * s * u_curr - u_prev;
        t_prev = t_curr;
        t_curr = t_next;
        u_prev = u_curr;
        u_curr = u_next;
    }
}

// Every vector-kernel call below is guarded by this probe, because calling an AVX2 kernel without
// AVX2 cannot run.
bool have_avx2() { return runtime_avx2_available(); }

TEST(ChebyshevClosedForms, LowDegreesOnEveryKernel) {
    const double s = 0.375;
    // Rows c2, c1, c0 (descending) for each of three components.
    const std::array<double, 9> three = {2.0, -1.5, 0.25, 0.5, 3.0, -7.0, -4.0, 0.125, 1.0};
    // Count 1, 2 and 3 keep only the last count entries of each row, so the highest degrees drop
    // off while c0 stays in place.
    for (std::size_t count = 1; count <= 3; ++count) {
        std::vector<double> record;
        for (std::size_t c = 0; c < 3; ++c) {
            record.insert(record.end(), three.begin() + c * 3 + (3 - count), three.begin() + c * 3 + 3);
        }
        std::array<double, 3> expected_value{};
        std::array<double, 3> expected_derivative{};
        for (std::size_t c = 0; c < 3; ++c) {
            // Closed forms T0 = 1, T1 = s, T2 = 2 s^2 - 1 with derivatives 0, 1 and 4 s. Component
            // 0 at count 3 has c2 = 2, c1 = -1.5, c0 = 0.25: value 0.25 - 0.5625 - 1.4375 = -1.75
            // and derivative -1.5 + 4 * 0.375 * 2 = 1.5.
            const double c0 = three[c * 3 + 2];
            const double c1 = count >= 2 ? three[c * 3 + 1] : 0.0;
            const double c2 = count >= 3 ? three[c * 3] : 0.0;
            expected_value[c] = c0 + c1 * s + c2 * (2.0 * s * s - 1.0);
            expected_derivative[c] = c1 + 4.0 * s * c2;
        }
        std::array<double, 3> value{};
        std::array<double, 3> derivative{};
        // Arguments are record, count, component count, s, outputs, stride and an ascending flag;
        // false reads rows as descending, and stride equals count because rows are packed.
        detail::chebyshev_clenshaw_scalar(record.data(), count, 3, s, value.data(), derivative.data(), count, false);
        for (std::size_t c = 0; c < 3; ++c) {
            // EXPECT_DOUBLE_EQ allows four ulps, since the kernels round differently from the
            // closed-form expressions.
            EXPECT_DOUBLE_EQ(value[c], expected_value[c]) << "scalar count " << count;
            EXPECT_DOUBLE_EQ(derivative[c], expected_derivative[c]) << "scalar count " << count;
        }
        if (have_avx2()) {
            // The vector kernel overwrites the same output arrays, so its results are checked
            // independently of the scalar ones.
            clenshaw3_avx2_value_derivative(record.data(), count, s, value.data(), derivative.data(), count);
            for (std::size_t c = 0; c < 3; ++c) {
                EXPECT_DOUBLE_EQ(value[c], expected_value[c]) << "vector count " << count;
                EXPECT_DOUBLE_EQ(derivative[c], expected_derivative[c]) << "vector count " << count;
            }
        }
    }
}

TEST(ChebyshevClosedForms, CountOneGivesConstantAndZeroDerivative) {
    const std::array<double, 3> c0 = {4.5, -0.0625, 1e300};
    std::array<double, 3> value{};
    // Presetting 9 shows that count 1 writes a zero derivative rather than leaving the output
    // alone.
    std::array<double, 3> derivative = {9.0, 9.0, 9.0};
    detail::chebyshev_clenshaw_scalar(c0.data(), 1, 3, 0.7, value.data(), derivative.data(), 1, true);
    // With count 1 the recurrence loop runs zero times and b1 = b2 = 0, so the value is (s * 0 +
    // c0) - 0, exactly c0 even at 1e300.
    EXPECT_EQ(value, c0);
    EXPECT_EQ(derivative, (std::array<double, 3>{0.0, 0.0, 0.0}));
    if (have_avx2()) {
        derivative = {9.0, 9.0, 9.0};
        // With a single coefficient the ascending and descending layouts coincide, so the
        // ascending vector kernel must give the same exact results.
        clenshaw3_avx2_value_derivative_ascending(c0.data(), 1, 0.7, value.data(), derivative.data(), 1);
        EXPECT_EQ(value, c0);
        EXPECT_EQ(derivative, (std::array<double, 3>{0.0, 0.0, 0.0}));
    }
}

TEST(ChebyshevClosedForms, ArgumentOutsideTheIntervalIsNotClamped) {
    // T2 alone, descending: 1, 0, 0. T2(2) = 7, T2'(2) = 8.
    const std::array<double, 9> t2 = {1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
    std::array<double, 3> value{};
    std::array<double, 3> derivative{};
    // At s = 2, T2 = 2 * 4 - 1 = 7 and T2' = 4 * 2 = 8; every intermediate is a small integer, so
    // exact equality holds, and clamping s to 1 would give 1 and 4 instead.
    chebyshev_clenshaw_with_derivative(t2.data(), 3, 3, 2.0, value.data(), derivative.data(), 3);
    EXPECT_EQ(value, (std::array<double, 3>{7.0, 7.0, 7.0}));
    EXPECT_EQ(derivative, (std::array<double, 3>{8.0, 8.0, 8.0}));
    // With one component only the first row is evaluated, so only value[0] is checked.
    chebyshev_clenshaw_descending(t2.data(), 3, 1, 2.0, value.data(), 3);
    EXPECT_EQ(value[0], 7.0);
}

TEST(ChebyshevCountZero, LeavesOutputsUntouched) {
    const std::array<double, 3> coefficients = {1.0, 2.0, 3.0};
    for (std::size_t components : {1u, 2u, 3u, 4u}) {
        // NaN and -5 are sentinels: count 0 must write nothing to either output, for every
        // component count from 1 to 4.
        std::vector<double> value(components, kNaN);
        std::vector<double> derivative(components, -5.0);
        chebyshev_clenshaw_descending(coefficients.data(), 0, components, 0.5, value.data(), 0);
        chebyshev_clenshaw_ascending(coefficients.data(), 0, components, 0.5, value.data(), 0);
        chebyshev_clenshaw_with_derivative(coefficients.data(), 0, components, 0.5, value.data(), derivative.data(),
                                           0);
        detail::chebyshev_clenshaw_scalar(coefficients.data(), 0, components, 0.5, value.data(), derivative.data(), 0,
                                          false);
        for (std::size_t c = 0; c < components; ++c) {
            EXPECT_TRUE(std::isnan(value[c]));
            EXPECT_EQ(derivative[c], -5.0);
        }
    }
}

TEST(ChebyshevScalarPath, DescendingEqualsReversedAscendingBitForBit) {
    std::mt19937_64 rng(20240517);
    std::uniform_real_distribution<double> argument(-1.0, 1.0);
    // The ascending flag may change only the indexing, not the arithmetic, so reversed rows give
    // identical bits for every count from 1 to 24.
    for (std::size_t count = 1; count <= 24; ++count) {
        const std::vector<double> descending = descending_record(count, rng);
        const std::vector<double> ascending = reversed_rows(descending, count, 3);
        for (int trial = 0; trial < 8; ++trial) {
            const double s = argument(rng);
            std::array<double, 3> from_descending{};
            std::array<double, 3> from_ascending{};
            std::array<double, 3> derivative_descending{};
            std::array<double, 3> derivative_ascending{};
            detail::chebyshev_clenshaw_scalar(descending.data(), count, 3, s, from_descending.data(),
                                              derivative_descending.data(), count, false);
            detail::chebyshev_clenshaw_scalar(ascending.data(), count, 3, s, from_ascending.data(),
                                              derivative_ascending.data(), count, true);
            EXPECT_EQ(from_descending, from_ascending) << "count " << count << " s " << s;
            EXPECT_EQ(derivative_descending, derivative_ascending) << "count " << count << " s " << s;
        }
    }
}

TEST(ChebyshevVectorPath, DescendingEqualsReversedAscendingBitForBit) {
    if (!have_avx2()) {
        GTEST_SKIP() << "no AVX2 on this processor";
    }
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> argument(-1.0, 1.0);
    for (std::size_t count = 1; count <= 24; ++count) {
        const std::vector<double> descending = descending_record(count, rng);
        const std::vector<double> ascending = reversed_rows(descending, count, 3);
        const double s = argument(rng);
        std::array<double, 3> v_desc{};
        std::array<double, 3> v_asc{};
        std::array<double, 3> d_desc{};
        std::array<double, 3> d_asc{};
        std::array<double, 3> v_only_desc{};
        std::array<double, 3> v_only_asc{};
        // All four vector entry points, descending and ascending, with and without derivative,
        // must give bit-identical values; the value-only kernels must match the value half of the
        // pair.
        clenshaw3_avx2_value_derivative(descending.data(), count, s, v_desc.data(), d_desc.data(), count);
        clenshaw3_avx2_value_derivative_ascending(ascending.data(), count, s, v_asc.data(), d_asc.data(), count);
        clenshaw3_avx2_value(descending.data(), count, s, v_only_desc.data(), count);
        clenshaw3_avx2_value_ascending(ascending.data(), count, s, v_only_asc.data(), count);
        EXPECT_EQ(v_desc, v_asc);
        EXPECT_EQ(d_desc, d_asc);
        EXPECT_EQ(v_desc, v_only_desc);
        EXPECT_EQ(v_desc, v_only_asc);
    }
}

// The two groupings round differently; both stay within a few ulps of the
// record's scale of the extended-precision value, and so of each other.
TEST(ChebyshevVectorPath, AgreesWithScalarPathAndExtendedReference) {
    if (!have_avx2()) {
        GTEST_SKIP() << "no AVX2 on this processor";
    }
    std::mt19937_64 rng(4242);
    std::uniform_real_distribution<double> argument(-1.0, 1.0);
    for (std::size_t count : {2u, 3u, 5u, 8u, 11u, 13u, 18u, 32u}) {
        const std::vector<double> record = descending_record(count, rng);
        for (int trial = 0; trial < 16; ++trial) {
            const double s = argument(rng);
            std::array<double, 3> scalar_value{};
            std::array<double, 3> scalar_derivative{};
            std::array<double, 3> vector_value{};
            std::array<double, 3> vector_derivative{};
            detail::chebyshev_clenshaw_scalar(record.data(), count, 3, s, scalar_value.data(),
                                              scalar_derivative.data(), count, false);
            clenshaw3_avx2_value_derivative(record.data(), count, s, vector_value.data(), vector_derivative.data(),
                                            count);
            for (std::size_t c = 0; c < 3; ++c) {
                long double reference_value = 0.0L;
                long double reference_derivative = 0.0L;
                reference_clenshaw(record.data() + c * count, count, s, reference_value, reference_derivative);
                const double scale = magnitude_sum(record, count, c);
                // Value tolerance 4 * count * eps * scale: count 8 with scale near 1e8 gives about
                // 4 * 8 * 2.2e-16 * 1e8, roughly 7.1e-7.
                const double value_tolerance = 4.0 * static_cast<double>(count) * kEps * scale;
                // Multiplied by count^2 because |T_k'(s)| <= k^2 on [-1, 1]; count 8 raises the
                // example to about 4.5e-5.
                const double derivative_tolerance = value_tolerance * static_cast<double>(count * count);
                // Each path is checked against the reference and against the other, all within the
                // same tolerance.
                EXPECT_NEAR(scalar_value[c], static_cast<double>(reference_value), value_tolerance);
                EXPECT_NEAR(vector_value[c], static_cast<double>(reference_value), value_tolerance);
                EXPECT_NEAR(vector_value[c], scalar_value[c], value_tolerance);
                EXPECT_NEAR(scalar_derivative[c], static_cast<double>(reference_derivative), derivative_tolerance);
                EXPECT_NEAR(vector_derivative[c], static_cast<double>(reference_derivative), derivative_tolerance);
                EXPECT_NEAR(vector_derivative[c], scalar_derivative[c], derivative_tolerance);
            }
        }
    }
}

// The operation order is the contract: each path equals, bit for bit, plain
// double arithmetic written with its own grouping.
struct Grouped {
    double value;
    double derivative;
};

// Clenshaw recurrence b_k = 2 s b_{k+1} - b_{k+2} + c_k, with q_k = db_k/ds, in exactly the scalar
// path's grouping.
Grouped scalar_grouping(const double* descending, std::size_t count, double s) {
    const double t = s + s;
    double b1 = 0.0, b2 = 0.0, q1 = 0.0, q2 = 0.0;
    // k runs from count - 1 down to 1 and count 1 skips the loop; as k is unsigned, count 0 would
    // wrap, so callers pass at least 1.
    for (std::size_t k = count - 1; k >= 1; --k) {
        // q_k = 2 s q_{k+1} - q_{k+2} + 2 b_{k+1} needs b1 before it is replaced, so the q update
        // must come first.
        const double q = (t * q1 - q2) + (b1 + b1);
        q2 = q1;
        q1 = q;
        // The scalar grouping adds the coefficient before subtracting b2.
        const double b = (t * b1 + descending[count - 1 - k]) - b2;
        b2 = b1;
        b1 = b;
    }
    // Value s b1 - b2 + c0 and derivative s q1 - q2 + b1, each grouped as in the loop.
    return {(s * b1 + descending[count - 1]) - b2, (s * q1 + b1) - q2};
}

Grouped vector_grouping(const double* descending, std::size_t count, double s) {
    const double t = s + s;
    double b1 = 0.0, b2 = 0.0, q1 = 0.0, q2 = 0.0;
    for (std::size_t k = count - 1; k >= 1; --k) {
        // b1 * 2.0 and b1 + b1 are both exact and equal, so the groupings split only where b2 is
        // subtracted before the coefficient or b1 is added.
        const double q = (t * q1 - q2) + b1 * 2.0;
        q2 = q1;
        q1 = q;
        const double b = (t * b1 - b2) + descending[count - 1 - k];
        b2 = b1;
        b1 = b;
    }
    return {(s * b1 - b2) + descending[count - 1], (s * q1 - q2) + b1};
}

TEST(ChebyshevGrouping, EachPathFollowsItsOwnOperationOrder) {
    std::mt19937_64 rng(31337);
    std::uniform_real_distribution<double> argument(-1.0, 1.0);
    // Counts the cases where the two groupings round to different values.
    std::size_t vector_differs_from_scalar = 0;
    for (std::size_t count : {1u, 2u, 7u, 13u, 27u}) {
        const std::vector<double> record = descending_record(count, rng);
        for (int trial = 0; trial < 32; ++trial) {
            const double s = argument(rng);
            std::array<double, 3> value{};
            std::array<double, 3> derivative{};
            detail::chebyshev_clenshaw_scalar(record.data(), count, 3, s, value.data(), derivative.data(), count,
                                              false);
            std::array<double, 3> vector_value{};
            std::array<double, 3> vector_derivative{};
            // Without AVX2 the vector outputs stay zero, and every read of them is under the same
            // check.
            if (have_avx2()) {
                clenshaw3_avx2_value_derivative(record.data(), count, s, vector_value.data(),
                                                vector_derivative.data(), count);
            }
            for (std::size_t c = 0; c < 3; ++c) {
                const Grouped scalar = scalar_grouping(record.data() + c * count, count, s);
                EXPECT_EQ(value[c], scalar.value);
                EXPECT_EQ(derivative[c], scalar.derivative);
                if (have_avx2()) {
                    const Grouped vector = vector_grouping(record.data() + c * count, count, s);
                    EXPECT_EQ(vector_value[c], vector.value);
                    EXPECT_EQ(vector_derivative[c], vector.derivative);
                    vector_differs_from_scalar += vector.value != scalar.value;
                }
            }
        }
    }
    if (have_avx2()) {
        // Otherwise the cases could not tell the two groupings apart.
        EXPECT_GT(vector_differs_from_scalar, 0u);
    }
}

TEST(ChebyshevVectorPath, ReadsComponentsByStrideAndIgnoresTheGaps) {
    if (!have_avx2()) {
        GTEST_SKIP() << "no AVX2 on this processor";
    }
    const std::size_t count = 4;
    // Stride 7 leaves three NaN words after each four-coefficient row.
    const std::size_t stride = 7;
    std::vector<double> padded(3 * stride, kNaN);
    const std::array<double, 12> dense = {0.5, -1.0, 2.0, 3.0, 0.25, 0.75, -0.5, 1.5, -2.0, 0.0, 1.0, -3.0};
    for (std::size_t c = 0; c < 3; ++c) {
        std::copy(dense.begin() + c * count, dense.begin() + (c + 1) * count, padded.begin() + c * stride);
    }
    std::array<double, 3> from_dense{};
    std::array<double, 3> from_padded{};
    std::array<double, 3> d_dense{};
    std::array<double, 3> d_padded{};
    clenshaw3_avx2_value_derivative(dense.data(), count, -0.3, from_dense.data(), d_dense.data(), count);
    // If the kernel read a gap, NaN would spread into the result and break bit-for-bit equality
    // with the packed call.
    clenshaw3_avx2_value_derivative(padded.data(), count, -0.3, from_padded.data(), d_padded.data(), stride);
    EXPECT_EQ(from_dense, from_padded);
    EXPECT_EQ(d_dense, d_padded);
    // The scalar loop reads the same padded record and reuses from_padded as output; here only the
    // absence of NaN is checked.
    detail::chebyshev_clenshaw_scalar(padded.data(), count, 3, -0.3, from_padded.data(), d_padded.data(), stride,
                                      false);
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_FALSE(std::isnan(from_padded[c]));
        EXPECT_FALSE(std::isnan(d_padded[c]));
    }
}

// The dispatching kernels take the vector path exactly for three components
// on an AVX2 processor; two, four or more components always run the scalar
// loop, bit for bit.
TEST(ChebyshevDispatch, ChoosesThePathByComponentCountAndProcessor) {
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const std::size_t count = 13;
    const double s = 0.6180339887;
    // Components 1, 2, 4 and 6 must run the scalar loop; 3 takes the vector kernel only when the
    // probe reports AVX2.
    for (std::size_t components : {1u, 2u, 3u, 4u, 6u}) {
        std::vector<double> descending(components * count);
        for (double& value : descending) {
            value = unit(rng) * 1.0e5;
        }
        const std::vector<double> ascending = reversed_rows(descending, count, components);
        std::vector<double> dispatched_ascending(components);
        std::vector<double> dispatched_value(components);
        std::vector<double> dispatched_derivative(components);
        chebyshev_clenshaw_ascending(ascending.data(), count, components, s, dispatched_ascending.data(), count);
        chebyshev_clenshaw_with_derivative(descending.data(), count, components, s, dispatched_value.data(),
                                           dispatched_derivative.data(), count);
        std::vector<double> scalar_value(components);
        std::vector<double> scalar_derivative(components);
        detail::chebyshev_clenshaw_scalar(descending.data(), count, components, s, scalar_value.data(),
                                          scalar_derivative.data(), count, false);
        std::vector<double> descending_only(components);
        chebyshev_clenshaw_descending(descending.data(), count, components, s, descending_only.data(), count);
        // Asserted for every component count, three included, so the value-only descending entry
        // point must give the scalar loop's bits even where the others take the vector kernel.
        EXPECT_EQ(descending_only, scalar_value) << components;

        if (components == 3 && have_avx2()) {
            std::array<double, 3> vector_value{};
            std::array<double, 3> vector_derivative{};
            std::array<double, 3> vector_ascending{};
            clenshaw3_avx2_value_derivative(descending.data(), count, s, vector_value.data(),
                                            vector_derivative.data(), count);
            clenshaw3_avx2_value_ascending(ascending.data(), count, s, vector_ascending.data(), count);
            // std::equal compares the fixed arrays with the dispatched vectors, whose types
            // differ.
            EXPECT_TRUE(std::equal(vector_value.begin(), vector_value.end(), dispatched_value.begin()));
            EXPECT_TRUE(std::equal(vector_derivative.begin(), vector_derivative.end(), dispatched_derivative.begin()));
            EXPECT_TRUE(std::equal(vector_ascending.begin(), vector_ascending.end(), dispatched_ascending.begin()));
        } else {
            EXPECT_EQ(dispatched_value, scalar_value) << components;
            EXPECT_EQ(dispatched_derivative, scalar_derivative) << components;
            // The ascending result must equal the descending scalar value, since the scalar loop
            // gives the same bits for either layout.
            EXPECT_EQ(dispatched_ascending, scalar_value) << components;
        }
    }
}

TEST(ChebyshevProbe, OneAnswerForEveryThreadAndCall) {
    // The main thread's answer is the one every other call must repeat.
    const bool first = runtime_avx2_available();
    std::vector<std::thread> threads;
    std::array<bool, 8> answers{};
    for (std::size_t i = 0; i < answers.size(); ++i) {
        // Each thread writes only its own slot, and all are joined before the answers are read.
        threads.emplace_back([&answers, i] { answers[i] = runtime_avx2_available(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (bool answer : answers) {
        EXPECT_EQ(answer, first);
    }
#if defined(__GNUC__)
    // The processor's own flag: the probe may only say yes where it does.
    __builtin_cpu_init();
    // Only the no case can be checked: a processor that reports AVX2 still leaves the probe free
    // to say no.
    if (!__builtin_cpu_supports("avx2")) {
        EXPECT_FALSE(first);
    }
#endif
}

}  // namespace
}  // namespace orvix::native

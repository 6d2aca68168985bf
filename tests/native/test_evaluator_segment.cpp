// SPK segment evaluators (types 2, 3 and 13) against Chebyshev and Hermite
// closed forms: T_k(cos q) = cos(k q), the exact derivative series, and
// cubics that a Hermite window reproduces exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ephemeris/spk_segment_evaluator.hpp"
#include "native_test_support.hpp"

namespace orvix::native {
namespace {

constexpr double j2000 = 2451545.0;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Payload: three records of four days from JD 2451543.0, five coefficients per
// series, constant term first (the file's order).
constexpr double init_s = -172800.0;
// 345600 seconds is four days; init_s of -172800 seconds puts the payload start two days before
// J2000, at JD 2451543.0.
constexpr double intlen_s = 345600.0;
constexpr std::size_t record_count = 3;
constexpr std::size_t coefficient_count = 5;
constexpr double payload_start_jd = j2000 + init_s / 86400.0;
// Three records of four days each make the payload end 12 days after its start.
constexpr double payload_end_jd = payload_start_jd + 12.0;

// Gives a fixed, distinct value for each record, component and degree. The amplitude of 1e5
// shrinks as 1 / (1 + degree^2), so the degree-4 coefficient is at most 1e5 / 17.
double coefficient(std::size_t record, std::size_t component, std::size_t degree) {
    return std::sin(1.0 + 3.1 * record + 1.7 * component + 0.9 * degree) * (1e5 / (1.0 + degree * degree));
}

// Layout is record-major, then component, then degree with the constant term first: the value for
// (r, c, k) sits at index (r * components + c) * 5 + k.
std::vector<double> ascending_payload(std::size_t components) {
    std::vector<double> values;
    for (std::size_t r = 0; r < record_count; ++r) {
        for (std::size_t c = 0; c < components; ++c) {
            for (std::size_t k = 0; k < coefficient_count; ++k) {
                values.push_back(coefficient(r, c, k));
            }
        }
    }
    return values;
}

// Reverses each consecutive block of five so the highest degree comes first. The input length must
// be a multiple of coefficient_count.
std::vector<double> reversed_series(std::vector<double> values) {
    for (std::size_t start = 0; start < values.size(); start += coefficient_count) {
        std::reverse(values.begin() + static_cast<std::ptrdiff_t>(start),
                     values.begin() + static_cast<std::ptrdiff_t>(start + coefficient_count));
    }
    return values;
}

// T_k(s) and dT_k/ds from their trigonometric and hyperbolic forms.
double chebyshev_t(std::size_t k, double s) {
    // Inside [-1, 1] uses cos(k acos s); beyond 1, as in the extrapolation test at s = 2, uses
    // cosh(k acosh s).
    if (std::fabs(s) <= 1.0) {
        return std::cos(static_cast<double>(k) * std::acos(s));
    }
    return std::cosh(static_cast<double>(k) * std::acosh(s));
}

double chebyshev_t_derivative(std::size_t k, double s) {
    const double n = static_cast<double>(k);
    // At s = plus or minus 1 the sine quotient is 0 / 0, so the limit k^2 * s^(k+1) is used
    // instead. For example, T_3' at s = -1 is 9.
    if (std::fabs(s) == 1.0) {
        return n * n * std::pow(s, static_cast<double>(k + 1));
    }
    // Inside the interval the derivative is k sin(k q) / sin(q), with s = cos q.
    if (std::fabs(s) < 1.0) {
        const double q = std::acos(s);
        return n * std::sin(n * q) / std::sin(q);
    }
    const double q = std::acosh(s);
    return n * std::sinh(n * q) / std::sinh(q);
}

// Sums c_k T_k(s) over the five degrees of one record and component.
double series_value(std::size_t record, std::size_t component, double s) {
    double sum = 0.0;
    for (std::size_t k = 0; k < coefficient_count; ++k) {
        sum += coefficient(record, component, k) * chebyshev_t(k, s);
    }
    return sum;
}

// Converts d/ds to a per-day rate: s runs over 2 units per record of intlen_s seconds, so the
// factor is 2 / 345600 * 86400 = 0.5.
double series_rate_per_day(std::size_t record, std::size_t component, double s) {
    double sum = 0.0;
    for (std::size_t k = 0; k < coefficient_count; ++k) {
        sum += coefficient(record, component, k) * chebyshev_t_derivative(k, s);
    }
    return sum * 2.0 / intlen_s * 86400.0;
}

// Builds a three-component type-2 segment. When the constant term is not first, it is handed
// reversed blocks that describe the same series. end_jd can extend coverage past the payload.
std::shared_ptr<SpkSegmentEvaluator> type2(bool constant_term_first, double end_jd = payload_end_jd) {
    const std::vector<double> file_order = ascending_payload(3);
    return std::make_shared<SpkSegmentEvaluator>(payload_start_jd, end_jd, 2, constant_term_first, init_s,
                                                 intlen_s, record_count, 3, coefficient_count,
                                                 constant_term_first ? file_order : reversed_series(file_order));
}

struct EpochCase {
    double jd;
    std::size_t record;
    double s;
};

// Epochs whose offsets from init are exact in binary, so record and s are known.
const EpochCase epoch_cases[] = {
    {payload_start_jd, 0, -1.0},
    {payload_start_jd + 1.0, 0, -0.5},
    {payload_start_jd + 3.5, 0, 0.75},
    {payload_start_jd + 4.0, 1, -1.0},
    {payload_start_jd + 6.0, 1, 0.0},
    {payload_start_jd + 11.0, 2, 0.5},
    {payload_end_jd, 2, 1.0},
};

// Each epoch is an exact binary offset from init, so record and s are compared exactly. For
// example, start + 3.5 lies 1.5 days past record 0's midpoint at start + 2, giving s = 1.5 / 2 =
// 0.75. A record boundary such as start + 4 opens record 1 at s = -1, while the payload end stays
// in record 2 at s = 1.
TEST(SpkSegmentType2, PositionAndVelocityMatchTheSeries) {
    for (const bool constant_term_first : {true, false}) {
        const auto segment = type2(constant_term_first);
        for (const EpochCase& c : epoch_cases) {
            const auto at = segment->chebyshev_normalized_time(c.jd, 0.0);
            EXPECT_EQ(at.record, c.record) << c.jd;
            EXPECT_EQ(at.s, c.s) << c.jd;
            const auto position = segment->position(c.jd, 0.0);
            const auto state = segment->position_and_velocity(c.jd, 0.0);
            for (std::size_t i = 0; i < 3; ++i) {
                const double expected = series_value(c.record, i, c.s);
                // The tolerance is absolute even though coefficients reach 1e5, so the evaluator's
                // sums must agree closely with the closed form.
                EXPECT_NEAR(position[i], expected, 1e-9) << c.jd;
                EXPECT_NEAR(state.position[i], expected, 1e-9) << c.jd;
                EXPECT_NEAR(state.velocity[i], series_rate_per_day(c.record, i, c.s), 1e-9) << c.jd;
            }
        }
    }
}

// Over 241 epochs at 0.05-day steps both storage orders give bit-identical results.
// chebyshev_records returns coefficients constant term first whichever order is stored. For
// example, records(1, 2) holds 2 * 3 * 5 values, ending with record 2, component 2, degree 4.
TEST(SpkSegmentType2, BothCoefficientOrdersGiveIdenticalResults) {
    const auto file_order = type2(true);
    const auto reversed = type2(false);
    for (int i = 0; i <= 240; ++i) {
        const double jd = payload_start_jd + 0.05 * i;
        EXPECT_EQ(file_order->position(jd, 0.0), reversed->position(jd, 0.0)) << jd;
        const auto a = file_order->position_and_velocity(jd, 0.0);
        const auto b = reversed->position_and_velocity(jd, 0.0);
        EXPECT_EQ(a.position, b.position) << jd;
        EXPECT_EQ(a.velocity, b.velocity) << jd;
    }
    EXPECT_EQ(file_order->chebyshev_records(0, 3), reversed->chebyshev_records(0, 3));
    const std::vector<double> records = reversed->chebyshev_records(1, 2);
    EXPECT_EQ(records.size(), 2 * 3 * coefficient_count);
    EXPECT_EQ(records[0], coefficient(1, 0, 0));
    EXPECT_EQ(records[coefficient_count + 4], coefficient(1, 1, 4));
    EXPECT_EQ(records.back(), coefficient(2, 2, 4));
}

// evaluate places the three position values followed by the three velocity values in the six
// slots.
TEST(SpkSegmentType2, EvaluateIsPositionAndVelocity) {
    const auto segment = type2(true);
    const double jd = payload_start_jd + 5.3;
    StateVessel state{};
    segment->evaluate(jd, state);
    const auto direct = segment->position_and_velocity(jd, 0.0);
    EXPECT_EQ((StateVessel{direct.position[0], direct.position[1], direct.position[2], direct.velocity[0],
                           direct.velocity[1], direct.velocity[2]}),
              state);
}

// jd2 is split into whole records and a remainder apart from jd, so the pair
// selects the record of their sum.
TEST(SpkSegmentType2, TwoPartEpochSelectsTheRecordOfTheSum) {
    const auto segment = type2(true);
    struct Split {
        double jd;
        double jd2;
    };
    // The pairs' sums land, in order, at offset 2.25 days in record 0, start + 3.999 in record 0,
    // the boundary start + 4 in record 1, start + 4.5 in record 1, and the payload end in record
    // 2. s is compared with a tolerance because summing first rounds differently.
    for (const Split split : {Split{j2000, 0.25}, Split{payload_start_jd, 3.999}, Split{payload_start_jd + 8.0, -4.0},
                              Split{payload_start_jd - 100.0, 104.5}, Split{payload_end_jd - 0.5, 0.5}}) {
        const auto pair = segment->chebyshev_normalized_time(split.jd, split.jd2);
        const auto single = segment->chebyshev_normalized_time(split.jd + split.jd2, 0.0);
        EXPECT_EQ(pair.record, single.record) << split.jd << " + " << split.jd2;
        EXPECT_NEAR(pair.s, single.s, 1e-9) << split.jd << " + " << split.jd2;
    }
}

// Coverage extends 10 days past the payload. At end + 2 the last record, whose midpoint is end -
// 2, is extrapolated to s = (4 days) / 2 = 2. The 1e-6 tolerance allows for the growth of T_k at s
// = 2, where T_4 is 97. End + 4 and end + 9 lie inside coverage but are refused with the payload
// message.
TEST(SpkSegmentType2, CoverageBeyondThePayloadUsesTheLastRecordForOneRecordLength) {
    const auto segment = type2(true, payload_end_jd + 10.0);
    const auto at = segment->chebyshev_normalized_time(payload_end_jd + 2.0, 0.0);
    EXPECT_EQ(at.record, 2u);
    EXPECT_EQ(at.s, 2.0);
    const auto position = segment->position(payload_end_jd + 2.0, 0.0);
    EXPECT_NEAR(position[1], series_value(2, 1, 2.0), 1e-6);
    for (const double jd : {payload_end_jd + 4.0, payload_end_jd + 9.0}) {
        try {
            segment->position(jd, 0.0);
            FAIL() << jd;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "SPK evaluator record index is outside descriptor payload");
        }
    }
}

// Coverage begins five days before init, yet an epoch just before init is refused; init itself is
// accepted.
TEST(SpkSegmentType2, EpochsBeforeInitHaveNoRecord) {
    const auto segment = std::make_shared<SpkSegmentEvaluator>(payload_start_jd - 5.0, payload_end_jd, 2, true,
                                                               init_s, intlen_s, record_count, 3,
                                                               coefficient_count, ascending_payload(3));
    EXPECT_THROW(segment->position(payload_start_jd - 0.001, 0.0), std::invalid_argument);
    EXPECT_NO_THROW(segment->position(payload_start_jd, 0.0));
}

// Coverage is tested first, so NaN parts, infinite parts, epochs just outside either end and a
// pair whose sum overflows to -inf all produce the coverage message.
TEST(SpkSegmentEpochs, CoverageIsCheckedBeforeTheRecordRule) {
    const auto segment = type2(false);
    const std::string coverage = "SPK evaluator epoch is outside descriptor coverage";
    struct Case {
        double jd;
        double jd2;
    };
    for (const Case c : {Case{payload_start_jd - 1e-6, 0.0}, Case{payload_end_jd, 1e-6}, Case{nan, 0.0},
                         Case{payload_start_jd, nan}, Case{inf, -inf}, Case{inf, 0.0}, Case{-1e308, -1e308}}) {
        EXPECT_EQ(invalid_argument_message([&] { segment->position(c.jd, c.jd2); }), coverage) << c.jd << " " << c.jd2;
        EXPECT_EQ(invalid_argument_message([&] { segment->position_and_velocity(c.jd, c.jd2); }), coverage);
    }
}

// Parts whose seconds overflow while their sum stays inside the coverage
// would give a NaN index, which no range comparison catches.
TEST(SpkSegmentEpochs, OverflowingPartsAndHugeIndicesAreRefused) {
    // Coverage of plus or minus 1e300 lets every case pass the coverage test, so the record rule
    // alone must refuse them. 1e305 days in seconds overflows to infinity, and the two parts then
    // combine to NaN.
    const auto wide = std::make_shared<SpkSegmentEvaluator>(-1e300, 1e300, 2, true, init_s, intlen_s, record_count,
                                                            3, coefficient_count, ascending_payload(3));
    const std::string record = "SPK evaluator record index is outside descriptor payload";
    struct Case {
        double jd;
        double jd2;
    };
    for (const Case c : {Case{1e305, -1e305}, Case{-1e305, 1e305 + payload_start_jd}, Case{1e200, 0.0},
                         Case{payload_start_jd, 1e200}}) {
        EXPECT_EQ(invalid_argument_message([&] { wide->position(c.jd, c.jd2); }), record) << c.jd << " " << c.jd2;
        EXPECT_EQ(invalid_argument_message([&] { wide->position_and_velocity(c.jd, c.jd2); }), record);
    }
    // chebyshev_normalized_time reports NaN and infinite parts with the record message, not the
    // coverage message.
    for (const Case c : {Case{nan, 0.0}, Case{0.0, inf}, Case{-inf, 1.0}}) {
        EXPECT_EQ(invalid_argument_message([&] { wide->chebyshev_normalized_time(c.jd, c.jd2); }), record);
    }
}

// Type 3 with velocity series that are the exact per-second derivatives of its
// position series, from the Chebyshev derivative recurrence
// d(k-1) = d(k+1) + 2 k c(k).
TEST(SpkSegmentType3, VelocitySeriesAgreeWithTheDifferentiatedPositions) {
    std::vector<double> payload;
    for (std::size_t r = 0; r < record_count; ++r) {
        for (std::size_t c = 0; c < 3; ++c) {
            for (std::size_t k = 0; k < coefficient_count; ++k) {
                payload.push_back(coefficient(r, c, k));
            }
        }
        for (std::size_t c = 0; c < 3; ++c) {
            // One extra slot keeps d[k + 1] in range for k = 4, where it reads the trailing zero.
            std::vector<double> d(coefficient_count + 1, 0.0);
            // Runs k from 4 down to 1. The recurrence yields twice the constant derivative term in
            // d[0], which is then halved.
            for (std::size_t k = coefficient_count - 1; k >= 1; --k) {
                d[k - 1] = d[k + 1] + 2.0 * static_cast<double>(k) * coefficient(r, c, k);
            }
            d[0] /= 2.0;
            for (std::size_t k = 0; k < coefficient_count; ++k) {
                // Multiplying by 2 / intlen_s turns d/ds into a per-second rate, the unit of
                // type-3 velocity series.
                payload.push_back(d[k] * 2.0 / intlen_s);
            }
        }
    }
    for (const bool constant_term_first : {true, false}) {
        const auto type3 = std::make_shared<SpkSegmentEvaluator>(
            payload_start_jd, payload_end_jd, 3, constant_term_first, init_s, intlen_s, record_count, 6,
            coefficient_count, constant_term_first ? payload : reversed_series(payload));
        // The type-2 segment holds the same position series, so positions and velocities must
        // agree; velocity uses a tolerance relative to its size.
        const auto reference = type2(true);
        for (int i = 0; i <= 48; ++i) {
            const double jd = payload_start_jd + 0.25 * i;
            const auto a = type3->position_and_velocity(jd, 0.0);
            const auto b = reference->position_and_velocity(jd, 0.0);
            // The position from type 3's position() call must equal the position half of
            // position_and_velocity exactly.
            EXPECT_EQ(a.position, type3->position(jd, 0.0));
            for (std::size_t c = 0; c < 3; ++c) {
                EXPECT_NEAR(a.position[c], b.position[c], 1e-9);
                EXPECT_NEAR(a.velocity[c], b.velocity[c], 1e-9 * (1.0 + std::fabs(b.velocity[c])));
            }
        }
    }
}

// Metadata reports the descriptor values independent of storage order. Refused selections cover a
// zero count, a count of 257, a negative first record, a first record past the last, a range
// running past record 2, a negative count, and sums that overflow int64.
TEST(SpkSegmentMetadata, ChebyshevMetadataAndRecordSelection) {
    const auto segment = type2(false);
    const auto metadata = segment->chebyshev_metadata();
    EXPECT_EQ(metadata.init_s, init_s);
    EXPECT_EQ(metadata.intlen_s, intlen_s);
    EXPECT_EQ(metadata.record_count, record_count);
    EXPECT_EQ(metadata.component_count, 3u);
    EXPECT_EQ(metadata.coefficient_count, coefficient_count);
    EXPECT_EQ(segment->data_type(), 2);
    const std::string refused = "invalid bounded Chebyshev record selection";
    struct Selection {
        std::int64_t first;
        std::int64_t count;
    };
    for (const Selection bad : {Selection{0, 0}, Selection{0, 257}, Selection{-1, 1}, Selection{3, 1},
                                Selection{2, 2}, Selection{0, -1}, Selection{INT64_MAX, 1},
                                Selection{1, INT64_MAX}}) {
        EXPECT_EQ(invalid_argument_message([&] { segment->chebyshev_records(bad.first, bad.count); }), refused)
            << bad.first << " " << bad.count;
    }
    // A single record holds three components of five coefficients, 15 values.
    EXPECT_EQ(segment->chebyshev_records(2, 1).size(), 3 * coefficient_count);
}

// Six unevenly spaced epochs over 7 days. The states are component-major: row c holds component c
// at every epoch, and rows 3 to 5 hold per-second derivatives. Two points, each with a value and a
// derivative, fix a cubic, so windows of 2, 3 and 6 all reproduce it.
std::shared_ptr<SpkSegmentEvaluator> cubic_type13(std::size_t window) {
    // x(t) = a + b t + c t^2 + d t^3 per component, t in seconds past J2000.
    const std::vector<double> epochs = {j2000 - 3.0, j2000 - 1.5, j2000, j2000 + 0.5, j2000 + 2.0, j2000 + 4.0};
    std::vector<double> states(6 * epochs.size());
    for (std::size_t c = 0; c < 3; ++c) {
        for (std::size_t k = 0; k < epochs.size(); ++k) {
            const double t = (epochs[k] - j2000) * 86400.0;
            const double a = 1e4 * (c + 1), b = 3.0 - c, q = 2e-6 * (c + 1), d = -1e-12 * (2.0 + c);
            states[c * epochs.size() + k] = a + t * (b + t * (q + t * d));
            states[(c + 3) * epochs.size() + k] = b + t * (2.0 * q + t * 3.0 * d);
        }
    }
    return SpkSegmentEvaluator::from_type13(j2000 - 3.0, j2000 + 4.0, epochs, states, window);
}

// Velocities are stored per second and returned per day, hence the factor of 86400. A type-13
// segment refuses Chebyshev metadata and record access, and refuses an epoch 1e-3 day past its end
// as outside coverage.
TEST(SpkSegmentType13, ReproducesACubicAndItsDerivativeInKmPerDay) {
    for (const std::size_t window : {2u, 3u, 6u}) {
        const auto segment = cubic_type13(window);
        EXPECT_EQ(segment->data_type(), 13);
        for (const double jd : {j2000 - 3.0, j2000 - 2.2, j2000 + 0.3, j2000 + 3.99, j2000 + 4.0}) {
            const auto state = segment->position_and_velocity(jd, 0.0);
            const double t = (jd - j2000) * 86400.0;
            for (std::size_t c = 0; c < 3; ++c) {
                const double a = 1e4 * (c + 1), b = 3.0 - c, q = 2e-6 * (c + 1), d = -1e-12 * (2.0 + c);
                EXPECT_NEAR(state.position[c], a + t * (b + t * (q + t * d)), 1e-6) << window << " " << jd;
                EXPECT_NEAR(state.velocity[c], (b + t * (2.0 * q + t * 3.0 * d)) * 86400.0, 1e-6);
            }
        }
        EXPECT_EQ(invalid_argument_message([&] { segment->position(j2000 + 4.0, 1e-3); }),
                  "SPK evaluator epoch is outside descriptor coverage");
        EXPECT_EQ(invalid_argument_message([&] { segment->chebyshev_metadata(); }),
                  "Chebyshev metadata requires an SPK type 2 or 3 segment");
        EXPECT_EQ(invalid_argument_message([&] { segment->chebyshev_records(0, 1); }),
                  "invalid bounded Chebyshev record selection");
    }
}

TEST(SpkSegmentConstruction, RefusesBadDescriptorsAndPayloads) {
    const std::vector<double> good = ascending_payload(3);
    struct Case {
        double start;
        double end;
        std::int32_t type;
        double init;
        double intlen;
        std::size_t records;
        std::size_t components;
        std::size_t coefficients;
        std::vector<double> values;
        const char* message;
    };
    // Most cases keep the 45 valid values, so only the field under test is wrong. Type 13 through
    // the general constructor is refused as metadata. Three records of four coefficients need 36
    // values, not 45. The pairs 1 x 5 x 9 and 15 x 1 x 3 also give 45 values but a component count
    // the data type does not accept, as does type 3 with 3 components.
    const std::vector<Case> cases = {
        {nan, payload_end_jd, 2, init_s, intlen_s, 3, 3, 5, good, "SpkSegmentEvaluator: invalid descriptor metadata"},
        {payload_start_jd, inf, 2, init_s, intlen_s, 3, 3, 5, good, "SpkSegmentEvaluator: invalid descriptor metadata"},
        {payload_end_jd, payload_start_jd, 2, init_s, intlen_s, 3, 3, 5, good,
         "SpkSegmentEvaluator: invalid descriptor metadata"},
        {payload_start_jd, payload_end_jd, 13, init_s, intlen_s, 3, 3, 5, good,
         "SpkSegmentEvaluator: invalid descriptor metadata"},
        {payload_start_jd, payload_end_jd, 2, init_s, 0.0, 3, 3, 5, good,
         "SpkSegmentEvaluator: init and interval must be finite with interval > 0"},
        {payload_start_jd, payload_end_jd, 2, init_s, intlen_s, 3, 7, 5, good,
         "SpkSegmentEvaluator: component count exceeds the six-value result vessel"},
        {payload_start_jd, payload_end_jd, 2, init_s, intlen_s, SIZE_MAX / 2, 3, 5, good,
         "SpkSegmentEvaluator: invalid payload dimensions"},
        {payload_start_jd, payload_end_jd, 2, init_s, intlen_s, 3, 3, 4, good,
         "SpkSegmentEvaluator: coefficient payload size does not match dimensions"},
        {payload_start_jd, payload_end_jd, 2, init_s, intlen_s, 1, 5, 9, good,
         "SpkSegmentEvaluator: component count does not match the data type"},
        {payload_start_jd, payload_end_jd, 3, init_s, intlen_s, 3, 3, 5, good,
         "SpkSegmentEvaluator: component count does not match the data type"},
        {payload_start_jd, payload_end_jd, 2, init_s, intlen_s, 15, 1, 3, good,
         "SpkSegmentEvaluator: component count does not match the data type"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(invalid_argument_message([&] {
                      SpkSegmentEvaluator(c.start, c.end, c.type, true, c.init, c.intlen, c.records, c.components,
                                          c.coefficients, c.values);
                  }),
                  c.message);
    }
    std::vector<double> with_nan = good;
    // A single NaN coefficient is refused whatever the dimensions, here with the constant term
    // stored last.
    with_nan[7] = nan;
    EXPECT_EQ(invalid_argument_message([&] {
                  SpkSegmentEvaluator(payload_start_jd, payload_end_jd, 2, false, init_s, intlen_s, 3, 3, 5, with_nan);
              }),
              "SpkSegmentEvaluator: coefficients must be finite");

    const std::vector<double> epochs = {1.0, 2.0, 3.0};
    const std::vector<double> states(18, 1.0);
    struct Type13Case {
        double start;
        double end;
        std::vector<double> epochs;
        std::vector<double> states;
        std::size_t window;
        const char* message;
    };
    // Refusals cover NaN or reversed coverage, a window of 4 over 3 epochs, a window of 1 over no
    // epochs, 17 state values instead of 18, a repeated epoch, and an infinite epoch.
    const std::vector<Type13Case> type13_cases = {
        {nan, 3.0, epochs, states, 2, "SpkSegmentEvaluator: invalid type-13 descriptor coverage"},
        {3.0, 1.0, epochs, states, 2, "SpkSegmentEvaluator: invalid type-13 descriptor coverage"},
        {1.0, 3.0, epochs, states, 4, "SpkSegmentEvaluator: window must be in [1, epoch_count]"},
        {1.0, 3.0, {}, {}, 1, "SpkSegmentEvaluator: window must be in [1, epoch_count]"},
        {1.0, 3.0, epochs, std::vector<double>(17, 1.0), 2, "SpkSegmentEvaluator: states must contain six rows per epoch"},
        {1.0, 3.0, {1.0, 1.0, 3.0}, states, 2, "SpkSegmentEvaluator: epochs must be finite and strictly increasing"},
        {1.0, 3.0, {1.0, 2.0, inf}, states, 2, "SpkSegmentEvaluator: epochs must be finite and strictly increasing"},
    };
    for (const Type13Case& c : type13_cases) {
        EXPECT_EQ(invalid_argument_message(
                      [&] { SpkSegmentEvaluator::from_type13(c.start, c.end, c.epochs, c.states, c.window); }),
                  c.message);
    }
    std::vector<double> bad_states = states;
    // An infinite value in the last state row is refused with the finite-states message.
    bad_states[17] = -inf;
    EXPECT_EQ(invalid_argument_message([&] { SpkSegmentEvaluator::from_type13(1.0, 3.0, epochs, bad_states, 2); }),
              "SpkSegmentEvaluator: states must be finite");
}

}  // namespace
}  // namespace orvix::native

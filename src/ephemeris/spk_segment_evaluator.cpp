/*
 * Builds one segment evaluator from either Chebyshev records (types 2 and 3) or discrete type-13
 * states, validates that data once in a constructor, and then answers position and velocity
 * queries without changing any member. Each query first checks the summed epoch against the
 * descriptor coverage. Type 13 is then interpolated over its states. Types 2 and 3 instead find a
 * record and a normalised time s through chebyshev_normalized_time and sum that record's series
 * with a Clenshaw kernel chosen by storage order and AVX2 availability. The factories only move
 * payload vectors into the constructors.
 */
#include "ephemeris/spk_segment_evaluator.hpp"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "ephemeris/payload_validation.hpp"
#include "numerics/chebyshev.hpp"
#include "numerics/epoch.hpp"
#include "numerics/hermite.hpp"

namespace orvix::native {
namespace {

// d/ds to a rate per day: ds/dt = 2 / intlen per second, 86400 s per day.
constexpr double two_seconds_per_day = 1.728e5;
// Cap on the records one chebyshev_records call copies, which bounds the size of the vector it
// returns.
constexpr std::int64_t max_records_per_selection = 256;

// Every path of the record rule that finds no record ends here, so all of them throw the same
// message.
[[noreturn]] void refuse_record_index() {
    throw std::invalid_argument("SPK evaluator record index is outside descriptor payload");
}

}  // namespace

SpkSegmentEvaluator::SpkSegmentEvaluator(double start_jd, double end_jd, std::int32_t data_type,
                                         bool constant_term_first, double init_s, double intlen_s,
                                         std::size_t record_count, std::size_t component_count,
                                         std::size_t coefficient_count, std::vector<double> coefficients)
    : data_type_(data_type),
      constant_term_first_(constant_term_first),
      start_jd_(start_jd),
      end_jd_(end_jd),
      init_s_(init_s),
      intlen_s_(intlen_s),
      record_count_(record_count),
      component_count_(component_count),
      coefficient_count_(coefficient_count),
      coefficients_(std::move(coefficients)) {
    // Coverage must be finite with start <= end; equal ends pass, so a zero-length coverage is
    // accepted. Type 13 never reaches this constructor, so 13 is refused here like any other type.
    if (!std::isfinite(start_jd_) || !std::isfinite(end_jd_) || start_jd_ > end_jd_ ||
        (data_type_ != 2 && data_type_ != 3)) {
        throw std::invalid_argument("SpkSegmentEvaluator: invalid descriptor metadata");
    }
    validate_chebyshev_payload(init_s_, intlen_s_, record_count_, component_count_, coefficient_count_,
                               coefficients_, "SpkSegmentEvaluator");
    // The evaluation reads three series for type 2 (the vector kernel always
    // three) and six for type 3; any other count would read past a record or
    // drop a velocity series.
    if (component_count_ != (data_type_ == 2 ? 3u : 6u)) {
        throw std::invalid_argument("SpkSegmentEvaluator: component count does not match the data type");
    }
}

// Only the type-13 fields are filled; the Chebyshev fields keep their zero defaults, which is why
// chebyshev_metadata and chebyshev_records refuse a type-13 object.
SpkSegmentEvaluator::SpkSegmentEvaluator(Type13Construction, double start_jd, double end_jd,
                                         std::vector<double> epochs_jd, std::vector<double> states,
                                         std::size_t window)
    : data_type_(13),
      constant_term_first_(false),
      start_jd_(start_jd),
      end_jd_(end_jd),
      epochs_jd_(std::move(epochs_jd)),
      states_(std::move(states)),
      window_(window) {
    if (!std::isfinite(start_jd_) || !std::isfinite(end_jd_) || start_jd_ > end_jd_) {
        throw std::invalid_argument("SpkSegmentEvaluator: invalid type-13 descriptor coverage");
    }
    validate_type13_states(epochs_jd_, states_, window_, "SpkSegmentEvaluator");
}

std::shared_ptr<SpkSegmentEvaluator> SpkSegmentEvaluator::from_type13(double start_jd, double end_jd,
                                                                      std::vector<double> epochs_jd,
                                                                      std::vector<double> states,
                                                                      std::size_t window) {
    return std::make_shared<SpkSegmentEvaluator>(Type13Construction{}, start_jd, end_jd, std::move(epochs_jd),
                                                 std::move(states), window);
}

std::shared_ptr<SpkSegmentEvaluator> SpkSegmentEvaluator::from_chebyshev_payload(double start_jd, double end_jd,
                                                                                  std::int32_t data_type,
                                                                                  bool constant_term_first,
                                                                                  SpkChebyshevPayload payload) {
    return std::make_shared<SpkSegmentEvaluator>(
        start_jd, end_jd, data_type, constant_term_first, payload.init, payload.intlen,
        static_cast<std::size_t>(payload.record_count), static_cast<std::size_t>(payload.component_count),
        static_cast<std::size_t>(payload.coefficient_count), std::move(payload.coefficients));
}

std::shared_ptr<SpkSegmentEvaluator> SpkSegmentEvaluator::from_type13_payload(double start_jd, double end_jd,
                                                                               SpkType13Payload payload) {
    return from_type13(start_jd, end_jd, std::move(payload.epochs_jd), std::move(payload.states),
                       static_cast<std::size_t>(payload.window_size));
}

// The two parts are summed before comparing, so the test sees the epoch only to the precision of
// one double. Both ends are inclusive, and a NaN sum fails isfinite and is refused.
void SpkSegmentEvaluator::check_coverage(double jd, double jd2) const {
    const double jd_tdb = jd + jd2;
    if (!std::isfinite(jd_tdb) || jd_tdb < start_jd_ || jd_tdb > end_jd_) {
        throw std::invalid_argument("SPK evaluator epoch is outside descriptor coverage");
    }
}

SpkSegmentEvaluator::RecordTime SpkSegmentEvaluator::chebyshev_normalized_time(double jd, double jd2) const {
    // A part or a step that overflows to infinity would make the index NaN,
    // which passes both range comparisons and then cannot be converted to an
    // integer; it is refused like any other index outside the payload.
    if (!std::isfinite(jd) || !std::isfinite(jd2)) {
        refuse_record_index();
    }
    const double jd2_s = jd2 * kSecondsPerDay;
    const double g = std::floor(jd2_s / intlen_s_);
    const double e = (jd - kJ2000Jd) * kSecondsPerDay - init_s_;
    const double h = std::floor(e / intlen_s_);
    // Each remainder is nominally in [0, intlen), so r lies in [0, 2 intlen) and l is 0 or 1,
    // carrying one whole record when the two remainders together pass a record boundary.
    const double r = (jd2_s - intlen_s_ * g) + (e - intlen_s_ * h);
    const double l = std::floor(r / intlen_s_);
    // Example: init 0, intlen 1000 s, jd = J2000, jd2 = 0.03 day. Then jd2_s = 2592, g = 2, e = 0,
    // h = 0, r = 592, l = 0, so index 2 with offset 592 s.
    const double index = g + h + l;
    const double records = static_cast<double>(record_count_);
    // Only -1 and record_count lie outside the payload yet are still served below. Because index
    // is a sum of floors, the equality tests against them are exact.
    if (!std::isfinite(r) || !std::isfinite(index) || index < -1.0 || index > records) {
        refuse_record_index();
    }
    RecordTime result{};
    double offset_s = 0.0;
    if (index == -1.0) {
        // A Julian date carries the payload's first second only to within its
        // last place: the descriptor start itself, turned into days and back,
        // may land a few microseconds before INIT. Such an epoch is INIT and is
        // served by the first record (s just below -1); anything earlier is
        // outside the payload.
        const double before_init_s = intlen_s_ - (r - intlen_s_ * l);
        // This is the spacing of doubles at |jd| plus that at |jd2|, in seconds, and it bounds how
        // far before INIT an epoch that means INIT can land.
        const double resolution_s =
            (std::nextafter(std::fabs(jd), INFINITY) - std::fabs(jd) +
             (std::nextafter(std::fabs(jd2), INFINITY) - std::fabs(jd2))) * kSecondsPerDay;
        // Written as a negated <= so that a NaN on either side is refused too.
        if (!(before_init_s <= resolution_s)) {
            refuse_record_index();
        }
        // offset_s is negative here, so s comes out just below -1.
        result.record = 0;
        offset_s = -before_init_s;
    } else if (index == records) {
        // The segment's end (and, when the coverage reaches past the payload,
        // up to one record beyond it) is served by the last record, s >= 1.
        result.record = record_count_ - 1;
        // With a zero remainder the offset is exactly intlen, giving s = 1; any remainder pushes s
        // above 1.
        offset_s = intlen_s_ + (r - intlen_s_ * l);
    } else {
        result.record = static_cast<std::size_t>(index);
        offset_s = r - intlen_s_ * l;
    }
    // Maps offset 0 .. intlen onto s from -1 to 1. For example, offset 592 of 1000 s gives s =
    // 0.184, and 250 gives s = -0.5.
    result.s = 2.0 * offset_s / intlen_s_ - 1.0;
    return result;
}

void SpkSegmentEvaluator::record_values(std::size_t record, double s, double* values) const {
    // The records before this one hold record * component_count * coefficient_count values. For
    // example, record 2 of a type-3 segment with 13 coefficients starts at index 156.
    const double* block = coefficients_.data() + record * component_count_ * coefficient_count_;
    // Ascending storage always takes the scalar ascending kernel. The AVX2 kernel serves
    // descending storage with three series only, so type 3 always uses the general descending
    // kernel.
    if (constant_term_first_) {
        chebyshev_clenshaw_ascending(block, coefficient_count_, component_count_, s, values, coefficient_count_);
    } else if (component_count_ == 3 && runtime_avx2_available()) {
        clenshaw3_avx2_value(block, coefficient_count_, s, values, coefficient_count_);
    } else {
        chebyshev_clenshaw_descending(block, coefficient_count_, component_count_, s, values, coefficient_count_);
    }
}

std::array<double, 3> SpkSegmentEvaluator::position(double jd, double jd2) const {
    check_coverage(jd, jd2);
    // Six slots are the most any path writes (type 3 and type 13); only the first three are
    // returned.
    std::array<double, 6> values{};
    if (data_type_ == 13) {
        // Type 13 receives the summed epoch jd + jd2, so the finer split the Chebyshev path keeps
        // is not used there.
        type13_interpolate(epochs_jd_.data(), states_.data(), epochs_jd_.size(), window_, jd + jd2,
                           values.data());
    } else {
        const RecordTime at = chebyshev_normalized_time(jd, jd2);
        record_values(at.record, at.s, values.data());
    }
    return {values[0], values[1], values[2]};
}

SpkSegmentEvaluator::PositionVelocity SpkSegmentEvaluator::position_and_velocity(double jd, double jd2) const {
    check_coverage(jd, jd2);
    std::array<double, 6> values{};
    PositionVelocity result{};
    if (data_type_ == 13) {
        type13_interpolate(epochs_jd_.data(), states_.data(), epochs_jd_.size(), window_, jd + jd2,
                           values.data());
        result.position = {values[0], values[1], values[2]};
        result.velocity = {values[3], values[4], values[5]};
        return result;
    }
    const RecordTime at = chebyshev_normalized_time(jd, jd2);
    if (data_type_ == 3) {
        record_values(at.record, at.s, values.data());
        for (std::size_t i = 0; i < 3; ++i) {
            result.position[i] = values[i];
            // Type 3's velocity series is per second, so scaling by kSecondsPerDay gives per day.
            result.velocity[i] = values[i + 3] * kSecondsPerDay;
        }
        return result;
    }
    // Type 2 stores no velocity series, so the derivative d/ds of its three position series is
    // taken together with the values. Unlike record_values, AVX2 serves the ascending order here.
    const double* block = coefficients_.data() + at.record * component_count_ * coefficient_count_;
    std::array<double, 3> derivatives{};
    if (!constant_term_first_) {
        chebyshev_clenshaw_with_derivative(block, coefficient_count_, 3, at.s, values.data(), derivatives.data(),
                                           coefficient_count_);
    } else if (runtime_avx2_available()) {
        clenshaw3_avx2_value_derivative_ascending(block, coefficient_count_, at.s, values.data(),
                                                  derivatives.data(), coefficient_count_);
    } else {
        detail::chebyshev_clenshaw_scalar(block, coefficient_count_, 3, at.s, values.data(), derivatives.data(),
                                          coefficient_count_, true);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        result.position[i] = values[i];
        // ds/dt is 2 / intlen per second. For example, intlen 691200 s and a derivative of 100 km
        // give 100 * 172800 / 691200 = 25 km/day.
        result.velocity[i] = derivatives[i] * two_seconds_per_day / intlen_s_;
    }
    return result;
}

void SpkSegmentEvaluator::compute_state(double jd_tdb, StateVessel& out) const {
    // The whole epoch goes in as jd with jd2 = 0, so the split in the record rule gains nothing on
    // this path.
    const PositionVelocity state = position_and_velocity(jd_tdb, 0.0);
    for (std::size_t i = 0; i < 3; ++i) {
        out[i] = state.position[i];
        out[i + 3] = state.velocity[i];
    }
}

SpkSegmentEvaluator::ChebyshevMetadata SpkSegmentEvaluator::chebyshev_metadata() const {
    if (data_type_ == 13) {
        throw std::invalid_argument("Chebyshev metadata requires an SPK type 2 or 3 segment");
    }
    return {init_s_, intlen_s_, record_count_, component_count_, coefficient_count_};
}

std::vector<double> SpkSegmentEvaluator::chebyshev_records(std::int64_t first, std::int64_t count) const {
    // first >= 0 and count >= 1 are checked before the unsigned casts, and testing record_count -
    // first < count avoids forming first + count. For example, with 10 records, first 8 and count
    // 3, 2 < 3 is refused.
    if ((data_type_ != 2 && data_type_ != 3) || first < 0 || count < 1 || count > max_records_per_selection ||
        static_cast<std::uint64_t>(first) >= record_count_ ||
        record_count_ - static_cast<std::uint64_t>(first) < static_cast<std::uint64_t>(count)) {
        throw std::invalid_argument("invalid bounded Chebyshev record selection");
    }
    const std::size_t per_record = component_count_ * coefficient_count_;
    std::vector<double> records;
    records.reserve(static_cast<std::size_t>(count) * per_record);
    for (std::size_t record = static_cast<std::size_t>(first); record < static_cast<std::size_t>(first + count);
         ++record) {
        for (std::size_t component = 0; component < component_count_; ++component) {
            const double* series = coefficients_.data() + record * per_record + component * coefficient_count_;
            for (std::size_t degree = 0; degree < coefficient_count_; ++degree) {
                // Descending storage is read from its last coefficient backward, so every series
                // comes out constant term first.
                records.push_back(constant_term_first_ ? series[degree]
                                                       : series[coefficient_count_ - 1 - degree]);
            }
        }
    }
    return records;
}

}  // namespace orvix::native

// One SPK segment as a position evaluator: Chebyshev types 2 (position series)
// and 3 (position and velocity series), and type 13 (discrete states with
// Hermite interpolation). The evaluator owns a copy of the segment's data and
// its descriptor coverage, so it stays valid after the kernel handle that
// built it evicts it or is closed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ephemeris/evaluator.hpp"
#include "ephemeris/spk_payload.hpp"

namespace orvix::native {

class SpkSegmentEvaluator final : public IEvaluator {
    // Only from_type13 can name this, so the type-13 constructor is reachable
    // through it alone (make_shared needs a public constructor).
    struct Type13Construction {
        explicit Type13Construction() = default;
    };

public:
    struct PositionVelocity {
        std::array<double, 3> position;  // km (radians for a PCK orientation segment)
        std::array<double, 3> velocity;  // per day
    };

    struct ChebyshevMetadata {
        double init_s;
        double intlen_s;
        std::size_t record_count;
        std::size_t component_count;
        std::size_t coefficient_count;
    };

    // Record and normalised time of the record holding an epoch.
    struct RecordTime {
        std::size_t record;
        double s;
    };

    // Chebyshev segment. start_jd, end_jd: descriptor coverage, JD TDB.
    // data_type 2 (three series) or 3 (six series: position km, velocity
    // km/s). constant_term_first: true for the file's order, false when each
    // series begins with its highest degree. init_s, intlen_s: first record
    // start (seconds past J2000 TDB) and record length (s). coefficients:
    // record-major, then series, then coefficient. Throws std::invalid_argument
    // "SpkSegmentEvaluator: invalid descriptor metadata", the payload
    // validator's messages, or "SpkSegmentEvaluator: component count does not
    // match the data type".
    SpkSegmentEvaluator(double start_jd, double end_jd, std::int32_t data_type, bool constant_term_first,
                        double init_s, double intlen_s, std::size_t record_count, std::size_t component_count,
                        std::size_t coefficient_count, std::vector<double> coefficients);

    // Type-13 segment: start_jd, end_jd as above; epochs_jd strictly
    // increasing JD TDB; states 6 x N component-major (km, km/s); window states
    // per interpolation. Throws std::invalid_argument "SpkSegmentEvaluator:
    // invalid type-13 descriptor coverage" or the state validator's messages.
    static std::shared_ptr<SpkSegmentEvaluator> from_type13(double start_jd, double end_jd,
                                                            std::vector<double> epochs_jd,
                                                            std::vector<double> states, std::size_t window);

    // The two constructors above on a payload as the kernel readers return it.
    static std::shared_ptr<SpkSegmentEvaluator> from_chebyshev_payload(double start_jd, double end_jd,
                                                                       std::int32_t data_type,
                                                                       bool constant_term_first,
                                                                       SpkChebyshevPayload payload);
    static std::shared_ptr<SpkSegmentEvaluator> from_type13_payload(double start_jd, double end_jd,
                                                                    SpkType13Payload payload);

    SpkSegmentEvaluator(Type13Construction, double start_jd, double end_jd, std::vector<double> epochs_jd,
                        std::vector<double> states, std::size_t window);

    // Position at the epoch jd + jd2 (JD TDB), bypassing the memo. Throws
    // std::invalid_argument "SPK evaluator epoch is outside descriptor
    // coverage" outside [start, end], or "SPK evaluator record index is
    // outside descriptor payload" when the record rule finds no record.
    std::array<double, 3> position(double jd, double jd2) const;

    // Position and velocity per day at jd + jd2, bypassing the memo; type 2
    // differentiates its series, type 3 scales its velocity series from per
    // second, type 13 interpolates. Same failures as position.
    PositionVelocity position_and_velocity(double jd, double jd2) const;

    // Record rule of types 2 and 3: the whole days of jd2 and the seconds of
    // jd past init are split into record counts and remainders separately, so
    // a small jd2 is not lost in a large jd. No coverage check.
    RecordTime chebyshev_normalized_time(double jd, double jd2) const;

    // Throws std::invalid_argument "Chebyshev metadata requires an SPK type 2
    // or 3 segment" for type 13.
    ChebyshevMetadata chebyshev_metadata() const;

    // Records first .. first + count - 1, count x component_count x
    // coefficient_count values with the constant term first in every series,
    // whatever the stored order. Valid for types 2 and 3 with first >= 0,
    // 1 <= count <= 256 and first + count <= record_count; otherwise
    // std::invalid_argument "invalid bounded Chebyshev record selection".
    std::vector<double> chebyshev_records(std::int64_t first, std::int64_t count) const;

    std::int32_t data_type() const { return data_type_; }
    double start_jd() const { return start_jd_; }
    double end_jd() const { return end_jd_; }

protected:
    // position_and_velocity(epoch, 0.0).
    void compute_state(double jd_tdb, StateVessel& out) const override;

private:
    void check_coverage(double jd, double jd2) const;
    // The component_count series of one record at s, stored order.
    void record_values(std::size_t record, double s, double* values) const;

    std::int32_t data_type_;
    bool constant_term_first_;
    double start_jd_;
    double end_jd_;
    double init_s_ = 0.0;
    double intlen_s_ = 0.0;
    std::size_t record_count_ = 0;
    std::size_t component_count_ = 0;
    std::size_t coefficient_count_ = 0;
    std::vector<double> coefficients_;
    std::vector<double> epochs_jd_;
    std::vector<double> states_;
    std::size_t window_ = 0;
};

}  // namespace orvix::native

// PCK kernel handle: segment list at opening, segment selection by epoch,
// cached evaluators of the Euler-angle series.
#include "ephemeris/pck_kernel_handle.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "ephemeris/spk_payload.hpp"
#include "numerics/epoch.hpp"

namespace orvix::native {

namespace {

// Only inertial frame 1 and data type 2 are accepted by open.
constexpr std::int32_t kJ2000FrameId = 1;
constexpr std::int32_t kPckChebyshevType = 2;

// Each int is cast to uint32_t before widening, so a value cannot sign-extend into the other half.
// Two segments with the same address range share one cache entry.
std::uint64_t segment_cache_key(const PckSegment& segment) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(segment.start_i)) << 32) |
           static_cast<std::uint32_t>(segment.end_i);
}

}  // namespace

NativePckKernelHandle::NativePckKernelHandle(std::string path) : path_(std::move(path)) {}

NativePckKernelHandle::~NativePckKernelHandle() = default;

std::shared_ptr<NativePckKernelHandle> NativePckKernelHandle::open(const std::string& path) {
    // The constructor is private, so open builds the object with new; std::make_shared cannot
    // reach it.
    std::shared_ptr<NativePckKernelHandle> handle(new NativePckKernelHandle(path));
    open_daf_stream(handle->path_, handle->stream_);
    handle->catalog_ = parse_daf_catalog(handle->stream_);
    const DafCatalog& catalog = handle->catalog_;
    if (catalog.locidw != "DAF/PCK" || catalog.nd != 2 || catalog.ni != 5) {
        throw std::runtime_error("PCK catalog requires a DAF/PCK ND=2 NI=5 kernel");
    }
    for (const DafSummary& summary : catalog.summaries) {
        PckSegment segment;
        segment.name = summary.name;
        // Summary layout: two doubles for the start and end epoch, then five ints for frame class,
        // inertial frame, data type, and the payload's first and last address.
        segment.start_et = summary.doubles[0];
        segment.end_et = summary.doubles[1];
        segment.frame_class_id = summary.ints[0];
        segment.inertial_frame = summary.ints[1];
        segment.data_type = summary.ints[2];
        segment.start_i = summary.ints[3];
        segment.end_i = summary.ints[4];
        // Every descriptor is validated in this loop before the type and frame pass below, so
        // malformed metadata is reported even when another segment has an unsupported type.
        if (!std::isfinite(segment.start_et) || !std::isfinite(segment.end_et) ||
            segment.start_et > segment.end_et || segment.start_i < 1 || segment.end_i < segment.start_i) {
            throw std::runtime_error("PCK descriptor metadata is invalid");
        }
        // Converted once, so select_segment and the segment's evaluator compare against identical
        // JD bounds.
        segment.start_jd = et_seconds_to_jd(segment.start_et);
        segment.end_jd = et_seconds_to_jd(segment.end_et);
        handle->segments_.push_back(std::move(segment));
    }
    if (handle->segments_.empty()) {
        throw std::runtime_error("PCK kernel contains no segments");
    }
    // The whole kernel is refused if any segment is not type 2 or not relative to frame 1.
    for (const PckSegment& segment : handle->segments_) {
        if (segment.data_type != kPckChebyshevType) {
            throw std::runtime_error("only PCK type 2 segments are supported");
        }
        if (segment.inertial_frame != kJ2000FrameId) {
            throw std::runtime_error("PCK segment inertial frame must be J2000 (frame 1)");
        }
    }
    return handle;
}

std::pair<double, double> NativePckKernelHandle::coverage(std::int32_t frame_class_id) const {
    bool found = false;
    double earliest_et = 0.0;
    double latest_et = 0.0;
    for (const PckSegment& segment : segments_) {
        if (segment.frame_class_id != frame_class_id) {
            continue;
        }
        // The first matching segment seeds both bounds and later ones widen them. Example:
        // segments over [0, 100] and [200, 300] seconds give the JD of 0 and of 300.
        earliest_et = found ? std::min(earliest_et, segment.start_et) : segment.start_et;
        latest_et = found ? std::max(latest_et, segment.end_et) : segment.end_et;
        found = true;
    }
    if (!found) {
        throw std::invalid_argument("PCK frame class ID is not present in the kernel");
    }
    return {et_seconds_to_jd(earliest_et), et_seconds_to_jd(latest_et)};
}

const PckSegment& NativePckKernelHandle::select_segment(double jd_tdb, std::int32_t frame_class_id) const {
    // Bounds are compared in Julian days, as the evaluator compares them: an
    // epoch converted to seconds could fall on the other side of a bound
    // than the same epoch in days, and be selected here only to be refused
    // by the evaluator (or the reverse).
    for (auto segment = segments_.rbegin(); segment != segments_.rend(); ++segment) {
        // Scanning from the back makes the segment latest in the file win when several cover the
        // epoch. Both bounds are inclusive. No lock is taken, since segments_ is only filled in
        // open.
        if (segment->frame_class_id == frame_class_id && segment->start_jd <= jd_tdb && jd_tdb <= segment->end_jd) {
            return *segment;
        }
    }
    throw std::out_of_range("PCK epoch is outside descriptor coverage");
}

std::shared_ptr<SpkSegmentEvaluator> NativePckKernelHandle::segment_evaluator(const PckSegment& segment) {
    // The lock serialises stream reads and cache access, and makes close wait for a load in
    // progress.
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) {
        throw std::runtime_error("native PCK kernel handle is closed");
    }
    const std::uint64_t key = segment_cache_key(segment);
    // A hit returns the shared evaluator without touching the stream.
    if (const auto hit = segment_cache_.find(key); hit != segment_cache_.end()) {
        return hit->second;
    }
    stream_.clear();  // a failed earlier read must not fail this one's seek
    // The payload is read once per address range and handed to the evaluator together with the
    // segment's JD bounds.
    auto evaluator = SpkSegmentEvaluator::from_chebyshev_payload(
        segment.start_jd, segment.end_jd, kPckChebyshevType, true,
        read_spk_chebyshev_payload(stream_, segment.start_i, segment.end_i, catalog_.little_endian, segment.data_type,
                                   false));
    segment_cache_.emplace(key, evaluator);
    return evaluator;
}

std::array<double, 3> NativePckKernelHandle::euler_angles(double jd_tdb, std::int32_t frame_class_id) {
    // This is checked before selection, so a NaN or infinite epoch gets this message instead of
    // out_of_range.
    if (!std::isfinite(jd_tdb)) {
        throw std::invalid_argument("PCK evaluation epoch must be finite JD TDB");
    }
    const PckSegment& segment = select_segment(jd_tdb, frame_class_id);
    // The evaluator's three-value position holds the segment's three Euler angles.
    const std::array<double, 3> angles = segment_evaluator(segment)->position(jd_tdb, 0.0);
    for (const double angle : angles) {
        if (!std::isfinite(angle)) {
            throw std::runtime_error("PCK type 2 evaluation produced non-finite Euler angles");
        }
    }
    return angles;
}

Mat3 NativePckKernelHandle::rotation_matrix(double jd_tdb, std::int32_t frame_class_id) {
    const std::array<double, 3> angles = euler_angles(jd_tdb, frame_class_id);
    // The rightmost rotation applies first: R3 by angles[0], then R1 by angles[1], then R3 by
    // angles[2].
    return Mat3::mul_mat(Mat3::rot_z(angles[2]), Mat3::mul_mat(Mat3::rot_x(angles[1]), Mat3::rot_z(angles[0])));
}

void NativePckKernelHandle::close() {
    // A second close does nothing. Afterwards, evaluation throws from segment_evaluator, while
    // coverage and segments still answer from the list in memory.
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) {
        return;
    }
    segment_cache_.clear();
    stream_.close();
    closed_ = true;
}

std::size_t NativePckKernelHandle::segment_cache_size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return segment_cache_.size();
}

}  // namespace orvix::native

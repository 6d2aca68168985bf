// Long-lived handle on one binary PCK kernel of type-2 segments: Chebyshev
// series of the three Euler angles (radians) of a body-fixed frame relative to
// J2000, with one cached evaluator per segment used.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ephemeris/daf.hpp"
#include "ephemeris/spk_segment_evaluator.hpp"
#include "numerics/mat3.hpp"

namespace orvix::native {

// One PCK summary (ND 2, NI 5).
struct PckSegment {
    std::string name;
    double start_et = 0.0;  // TDB seconds past J2000
    double end_et = 0.0;
    std::int32_t frame_class_id = 0;
    std::int32_t inertial_frame = 0;
    std::int32_t data_type = 0;
    std::int32_t start_i = 0;
    std::int32_t end_i = 0;
    // The coverage as JD TDB, the very values the segment's evaluator checks.
    double start_jd = 0.0;
    double end_jd = 0.0;
};

inline constexpr std::int32_t kDefaultPckFrameClassId = 31008;

class NativePckKernelHandle {
public:
    // Opens the "DAF/PCK" kernel (ND 2, NI 5) at `path` and keeps it open.
    // Throws std::runtime_error "unable to open DAF file", the catalogue's
    // messages, "PCK catalog requires a DAF/PCK ND=2 NI=5 kernel", "PCK
    // descriptor metadata is invalid", "PCK kernel contains no segments",
    // "only PCK type 2 segments are supported" or "PCK segment inertial frame
    // must be J2000 (frame 1)".
    static std::shared_ptr<NativePckKernelHandle> open(const std::string& path);

    NativePckKernelHandle(const NativePckKernelHandle&) = delete;
    NativePckKernelHandle& operator=(const NativePckKernelHandle&) = delete;
    ~NativePckKernelHandle();

    // (earliest start, latest end) of the frame's segments, JD TDB; gaps are
    // not reported. Throws std::invalid_argument "PCK frame class ID is not
    // present in the kernel".
    std::pair<double, double> coverage(std::int32_t frame_class_id) const;

    // The three Euler angles (radians) at jd_tdb, from the last segment in the
    // file that covers it. Throws std::invalid_argument "PCK evaluation epoch
    // must be finite JD TDB", std::out_of_range "PCK epoch is outside
    // descriptor coverage", std::runtime_error "native PCK kernel handle is
    // closed" or "PCK type 2 evaluation produced non-finite Euler angles", and
    // the payload and evaluator messages.
    std::array<double, 3> euler_angles(double jd_tdb, std::int32_t frame_class_id);

    // J2000-to-body rotation R3(a3) * R1(a2) * R3(a1) of the angles above.
    Mat3 rotation_matrix(double jd_tdb, std::int32_t frame_class_id);

    void close();
    std::size_t segment_cache_size();
    const DafCatalog& catalog() const noexcept { return catalog_; }
    const std::vector<PckSegment>& segments() const noexcept { return segments_; }

private:
    explicit NativePckKernelHandle(std::string path);
    const PckSegment& select_segment(double jd_tdb, std::int32_t frame_class_id) const;
    std::shared_ptr<SpkSegmentEvaluator> segment_evaluator(const PckSegment& segment);

    const std::string path_;
    std::ifstream stream_;
    DafCatalog catalog_;
    std::vector<PckSegment> segments_;
    std::mutex mutex_;
    bool closed_ = false;
    // Keyed by start_i in the upper and end_i in the lower 32 bits.
    std::unordered_map<std::uint64_t, std::shared_ptr<SpkSegmentEvaluator>> segment_cache_;
};

}  // namespace orvix::native

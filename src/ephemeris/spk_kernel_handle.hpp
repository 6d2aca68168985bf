// Long-lived handle on one SPK kernel: the open file, its catalogue, and a
// least-recently-used cache of segment evaluators.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ephemeris/daf.hpp"
#include "ephemeris/spk_segment_evaluator.hpp"

namespace orvix::native {

// One SPK segment, named by its payload addresses and data type.
struct SegmentKey {
    std::int32_t start_i = 0;
    std::int32_t end_i = 0;
    std::int32_t data_type = 0;

    bool operator==(const SegmentKey&) const = default;
};

// 64-bit FNV-1a of the value's four bytes, least significant first.
std::uint64_t fnv1a_int32(std::int32_t value) noexcept;

struct SegmentKeyHash {
    std::size_t operator()(const SegmentKey& key) const noexcept;
};

// Coverage (JD TDB) of the segment `key` from the first summary in catalogue
// order that carries it. Throws std::invalid_argument "SPK segment payload has
// no matching descriptor coverage" or "SPK descriptor coverage is invalid"
// (a bound that is not finite, or start after end).
std::pair<double, double> spk_descriptor_coverage_jd(const DafCatalog& catalog, const SegmentKey& key);

// One epoch request of a batch: a segment and the two-part epoch jd + jd2.
struct SegmentRequest {
    SegmentKey key;
    double jd = 0.0;
    double jd2 = 0.0;
};

// The segment-cache bound from the text of ORVIX_NATIVE_SEGMENT_CACHE_MAX
// (null when unset): strtoull base 10, 16 when the text is empty, consumes
// nothing or is followed by other characters.
std::uint64_t parse_segment_cache_limit(const char* text);

inline constexpr std::uint64_t kDefaultSegmentCacheLimit = 16;

class NativeSpkKernelHandle {
public:
    // Opens the SPK kernel at `path` ("DAF/SPK" or "NAIF/DAF", ND 2, NI 6) and
    // keeps it open. Throws std::runtime_error "unable to open DAF file", the
    // catalogue's messages, or "native SPK handle requires a DAF/SPK ND=2 NI=6
    // kernel".
    static std::shared_ptr<NativeSpkKernelHandle> open(const std::string& path, std::uint64_t segment_cache_limit);

    NativeSpkKernelHandle(const NativeSpkKernelHandle&) = delete;
    NativeSpkKernelHandle& operator=(const NativeSpkKernelHandle&) = delete;
    ~NativeSpkKernelHandle();

    // The evaluator of the segment (start_i, end_i, data_type), from the cache
    // or read from the file, under the handle's mutex for the whole call.
    // Throws std::runtime_error "native SPK kernel handle is closed" and the
    // payload readers' messages, std::invalid_argument "SPK segment payload has
    // no matching descriptor coverage", "SPK descriptor coverage is invalid"
    // and the evaluator's construction messages.
    std::shared_ptr<SpkSegmentEvaluator> load_segment_evaluator(std::int32_t start_i, std::int32_t end_i,
                                                                std::int32_t data_type);

    // Positions (km) and velocities (km/day) of each segment at jd + jd2 (JD
    // TDB), three doubles per key into each array, in key order.
    void batch_position_and_velocity(const std::vector<SegmentKey>& keys, double jd, double jd2, double* positions,
                                     double* velocities);
    // Positions (km) of each request at its own epoch, three doubles each.
    void batch_positions(const std::vector<SegmentRequest>& requests, double* positions);

    // Empties the cache and closes the file; later calls change nothing.
    void close();
    std::size_t segment_cache_size();
    std::uint64_t segment_cache_limit() const noexcept { return segment_cache_limit_; }
    const DafCatalog& catalog() const noexcept { return catalog_; }

private:
    struct SegmentCacheEntry {
        std::shared_ptr<SpkSegmentEvaluator> evaluator;
        std::list<SegmentKey>::iterator lru_position;
    };

    NativeSpkKernelHandle(std::string path, std::uint64_t segment_cache_limit);
    std::shared_ptr<SpkSegmentEvaluator> build_evaluator(const SegmentKey& key);

    const std::string path_;
    std::ifstream stream_;
    DafCatalog catalog_;
    std::mutex mutex_;
    bool closed_ = false;
    const std::uint64_t segment_cache_limit_;
    std::list<SegmentKey> lru_order_;  // most recently used first
    std::unordered_map<SegmentKey, SegmentCacheEntry, SegmentKeyHash> segment_cache_;
};

}  // namespace orvix::native

// SPK kernel handle: catalogue at opening, cached segment lookups, closing.
#include "ephemeris/spk_kernel_handle.hpp"

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "ephemeris/spk_payload.hpp"
#include "numerics/epoch.hpp"

namespace orvix::native {

std::pair<double, double> spk_descriptor_coverage_jd(const DafCatalog& catalog, const SegmentKey& key) {
    for (const DafSummary& summary : catalog.summaries) {
        if (summary.start_i == key.start_i && summary.end_i == key.end_i && summary.data_type == key.data_type) {
            const double start_jd = et_seconds_to_jd(summary.start_et);
            const double end_jd = et_seconds_to_jd(summary.end_et);
            // The negated finiteness test also rejects NaN bounds, while equal bounds pass as a
            // zero-length coverage.
            if (!std::isfinite(start_jd) || !std::isfinite(end_jd) || start_jd > end_jd) {
                throw std::invalid_argument("SPK descriptor coverage is invalid");
            }
            return {start_jd, end_jd};
        }
    }
    throw std::invalid_argument("SPK segment payload has no matching descriptor coverage");
}

// These are the standard 64-bit FNV-1a offset basis and prime; each of the four bytes is XORed in
// and then multiplied.
std::uint64_t fnv1a_int32(std::int32_t value) noexcept {
    std::uint64_t hash = 14695981039346656037ull;
    // Working on the unsigned bits makes the right shifts below yield a negative value's low bytes
    // without sign extension.
    const auto bits = static_cast<std::uint32_t>(value);
    for (int byte = 0; byte < 4; ++byte) {
        hash ^= (bits >> (8 * byte)) & 0xFFu;
        hash *= 1099511628211ull;
    }
    return hash;
}

// The shifts stop equal members from cancelling: without them a key with start_i == end_i would
// XOR those two hashes to zero.
std::size_t SegmentKeyHash::operator()(const SegmentKey& key) const noexcept {
    return static_cast<std::size_t>(fnv1a_int32(key.start_i) ^ (fnv1a_int32(key.end_i) << 1) ^
                                    (fnv1a_int32(key.data_type) << 2));
}

// A parsed 0 is returned as is, and load_segment_evaluator then caches nothing.
std::uint64_t parse_segment_cache_limit(const char* text) {
    if (text == nullptr || *text == '\0') {
        return kDefaultSegmentCacheLimit;
    }
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // end == text means no digits were consumed; a non-null *end rejects trailing text such as
    // "16k".
    if (end == text || *end != '\0') {
        return kDefaultSegmentCacheLimit;
    }
    return static_cast<std::uint64_t>(value);
}

NativeSpkKernelHandle::NativeSpkKernelHandle(std::string path, std::uint64_t segment_cache_limit)
    : path_(std::move(path)), segment_cache_limit_(segment_cache_limit) {}

NativeSpkKernelHandle::~NativeSpkKernelHandle() = default;

std::shared_ptr<NativeSpkKernelHandle> NativeSpkKernelHandle::open(const std::string& path,
                                                                   std::uint64_t segment_cache_limit) {
    // Built with new because the constructor is private; if opening or parsing throws below, the
    // shared_ptr frees the partly built handle.
    std::shared_ptr<NativeSpkKernelHandle> handle(new NativeSpkKernelHandle(path, segment_cache_limit));
    open_daf_stream(handle->path_, handle->stream_);
    handle->catalog_ = parse_daf_catalog(handle->stream_);
    const DafCatalog& catalog = handle->catalog_;
    if ((catalog.locidw != "DAF/SPK" && catalog.locidw != "NAIF/DAF") || catalog.nd != 2 || catalog.ni != 6) {
        throw std::runtime_error("native SPK handle requires a DAF/SPK ND=2 NI=6 kernel");
    }
    return handle;
}

std::shared_ptr<SpkSegmentEvaluator> NativeSpkKernelHandle::build_evaluator(const SegmentKey& key) {
    const auto [start_jd, end_jd] = spk_descriptor_coverage_jd(catalog_, key);
    // Type 13 payloads are read through their own stream opened from path_, so they neither use
    // nor disturb the shared stream_.
    if (key.data_type == 13) {
        return SpkSegmentEvaluator::from_type13_payload(
            start_jd, end_jd, read_spk_type13_payload(path_, key.start_i, key.end_i, catalog_.little_endian));
    }
    // One failed read (a segment running past the end of the file) leaves the
    // shared stream failed; without clearing it every later load would fail
    // at its first seek.
    stream_.clear();
    return SpkSegmentEvaluator::from_chebyshev_payload(
        start_jd, end_jd, key.data_type, true,
        read_spk_chebyshev_payload(stream_, key.start_i, key.end_i, catalog_.little_endian, key.data_type, false));
}

std::shared_ptr<SpkSegmentEvaluator> NativeSpkKernelHandle::load_segment_evaluator(std::int32_t start_i,
                                                                                   std::int32_t end_i,
                                                                                   std::int32_t data_type) {
    const SegmentKey key{start_i, end_i, data_type};
    // The lock is held through the build as well, so concurrent misses take turns on stream_ and
    // never interleave its seeks and reads.
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) {
        throw std::runtime_error("native SPK kernel handle is closed");
    }
    if (const auto hit = segment_cache_.find(key); hit != segment_cache_.end()) {
        // splice moves the hit to the front without invalidating the iterator stored in its cache
        // entry.
        lru_order_.splice(lru_order_.begin(), lru_order_, hit->second.lru_position);
        return hit->second.evaluator;
    }
    // Building before touching the list or map means a throwing build leaves the cache exactly as
    // it was.
    std::shared_ptr<SpkSegmentEvaluator> evaluator = build_evaluator(key);
    // With a limit of 0 nothing is stored, and every call builds a new evaluator.
    if (segment_cache_limit_ > 0) {
        lru_order_.push_front(key);
        // If emplace throws, the key pushed onto the list is removed again, keeping list and map
        // the same size.
        try {
            segment_cache_.emplace(key, SegmentCacheEntry{evaluator, lru_order_.begin()});
        } catch (...) {
            lru_order_.pop_front();
            throw;
        }
        // Example: with limit 2, a third distinct key makes the size 3, and the back of the list
        // (least recently used) is erased, leaving 2. Callers that still hold an evicted evaluator
        // keep using it through their shared_ptr.
        while (segment_cache_.size() > segment_cache_limit_) {
            segment_cache_.erase(lru_order_.back());
            lru_order_.pop_back();
        }
    }
    return evaluator;
}

void NativeSpkKernelHandle::batch_position_and_velocity(const std::vector<SegmentKey>& keys, double jd, double jd2,
                                                        double* positions, double* velocities) {
    // Each key takes the mutex separately, so a throw part way leaves earlier slots written; both
    // arrays need 3 × keys.size() doubles.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const SegmentKey& key = keys[i];
        const SpkSegmentEvaluator::PositionVelocity state =
            load_segment_evaluator(key.start_i, key.end_i, key.data_type)->position_and_velocity(jd, jd2);
        for (std::size_t c = 0; c < 3; ++c) {
            positions[3 * i + c] = state.position[c];
            velocities[3 * i + c] = state.velocity[c];
        }
    }
}

void NativeSpkKernelHandle::batch_positions(const std::vector<SegmentRequest>& requests, double* positions) {
    // Each request locks and may load on its own; positions needs 3 × requests.size() doubles.
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const SegmentRequest& request = requests[i];
        const std::array<double, 3> position =
            load_segment_evaluator(request.key.start_i, request.key.end_i, request.key.data_type)
                ->position(request.jd, request.jd2);
        for (std::size_t c = 0; c < 3; ++c) {
            positions[3 * i + c] = position[c];
        }
    }
}

void NativeSpkKernelHandle::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) {
        return;
    }
    // Evaluators already returned outlive the clear through their shared_ptrs; later loads throw
    // because closed_ is set.
    segment_cache_.clear();
    lru_order_.clear();
    stream_.close();
    closed_ = true;
}

std::size_t NativeSpkKernelHandle::segment_cache_size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return segment_cache_.size();
}

}  // namespace orvix::native

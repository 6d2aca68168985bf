// The planetary evaluator's segment map, reached natively: hashing, lookups of
// keys never loaded, map hits when the handle caches nothing, survival after
// close, route sums and concurrent loads of one key. Runs on the NAIF
// toolkit's type 2 example kernel of the shared reference data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ephemeris/planetary_evaluator.hpp"
#include "ephemeris/spk_kernel_handle.hpp"

namespace orvix::native {
namespace {

// ORVIX_SHARED_DATA, or the first shared/data beside an ancestor of this
// source file (the checkout's sibling, as for the Python tests).
std::string example_kernel_path() {
    // Both branches append this same relative part, so an ORVIX_SHARED_DATA directory must hold
    // kernels/spkw02_ex.bsp directly beneath it.
    const std::filesystem::path relative = std::filesystem::path("kernels") / "spkw02_ex.bsp";
    const char* override_dir = std::getenv("ORVIX_SHARED_DATA");
    // A variable that is set but empty counts as unset, so the search below still runs.
    if (override_dir != nullptr && *override_dir != '\0') {
        return (std::filesystem::path(override_dir) / relative).string();
    }
    // std::filesystem::absolute resolves a relative __FILE__ against the current directory, and
    // the search starts in the folder holding this source file.
    std::filesystem::path dir = std::filesystem::absolute(std::filesystem::path(__FILE__)).parent_path();
    // has_relative_path turns false only at the root, so the root itself is never tried; from
    // /a/b/tests/native the loop tries /a/b/tests/native, /a/b/tests, /a/b and /a.
    for (; dir.has_relative_path(); dir = dir.parent_path()) {
        const std::filesystem::path candidate = dir / "shared" / "data" / relative;
        if (std::filesystem::exists(candidate)) {
            return candidate.string();
        }
    }
    // When no ancestor has the file, the relative path is returned without any existence check, so
    // it resolves against the current directory.
    return (std::filesystem::path("shared") / "data" / relative).string();
}

// Holds the opened handle together with the first segment's key and its coverage in Julian days,
// so each test can pick epochs inside or past it.
struct ExampleKernel {
    std::shared_ptr<NativeSpkKernelHandle> handle;
    SegmentKey key;
    double start_jd;
    double end_jd;
};

// cache_limit goes straight to the handle; the tests that pass 0 rely on the handle then keeping
// no segments of its own.
ExampleKernel open_example(std::uint64_t cache_limit) {
    auto handle = NativeSpkKernelHandle::open(example_kernel_path(), cache_limit);
    // at(0) throws std::out_of_range on a kernel with no summaries, so such a kernel fails here
    // and not inside a test body.
    const DafSummary& summary = handle->catalog().summaries.at(0);
    // start_et and end_et are seconds past J2000; dividing by 86400 and adding 2451545.0 gives
    // Julian days, e.g. 0 s gives 2451545.0 and 86400 s gives 2451546.0.
    return ExampleKernel{handle, SegmentKey{summary.start_i, summary.end_i, summary.data_type},
                         summary.start_et / 86400.0 + 2451545.0, summary.end_et / 86400.0 + 2451545.0};
}

TEST(SegmentSpecHash, IsTheKernelHandlesFnv1aCombination) {
    // FNV-1a of the four little-endian bytes of each member, combined as
    // H(a) ^ (H(b) << 1) ^ (H(c) << 2), computed independently.
    const SegmentKey forward{1, 2, 3};
    // Swapping start_i and data_type must change the hash, because each member's hash is shifted
    // by a different amount before the XOR.
    const SegmentKey reversed{3, 2, 1};
    // Covers a negative member and the largest int, so all four bytes of each value take part.
    const SegmentKey extremes{-1, 2147483647, 13};
    EXPECT_EQ(SegmentSpecHash{}(forward), 261170604783439698ULL);
    EXPECT_EQ(SegmentSpecHash{}(reversed), 4881504498961454904ULL);
    EXPECT_EQ(SegmentSpecHash{}(extremes), 2271908566086819923ULL);
    // The two hashers must stay identical, since this line pins SegmentSpecHash to SegmentKeyHash
    // on the same key.
    EXPECT_EQ(SegmentSpecHash{}(forward), SegmentKeyHash{}(forward));
    EXPECT_FALSE(forward == reversed);
}

// No ensure call comes first, so the direct lookup, the route sum and the apparent-place call must
// all throw out_of_range rather than load on demand.
TEST(PlanetarySegmentMap, LookupOfAKeyNeverLoadedIsOutOfRange) {
    const ExampleKernel kernel = open_example(16);
    NativePlanetaryEvaluator planetary(kernel.handle);
    EXPECT_THROW(planetary.segment_evaluator(kernel.key), std::out_of_range);
    const std::vector<SegmentKey> route{kernel.key};
    EXPECT_THROW(planetary.route_state(route, kernel.start_jd), std::out_of_range);
    std::vector<ApparentTriple> out;
    // Fourteen specs pass the public count check, which otherwise throws runtime_error, so the
    // out_of_range here can only come from the map lookup.
    const std::vector<SegmentKey> public_specs(14, kernel.key);
    EXPECT_THROW(planetary.apparent_ecliptic_at({}, public_specs, {}, kernel.start_jd, 0.0, Mat3::identity(), out,
                                                false),
                 std::out_of_range);
}

TEST(PlanetarySegmentMap, SecondEnsureIsAMapHitEvenWithoutHandleCache) {
    const ExampleKernel kernel = open_example(0);
    // Without a cache the handle builds a new evaluator per request.
    EXPECT_NE(kernel.handle->load_segment_evaluator(kernel.key.start_i, kernel.key.end_i, kernel.key.data_type),
              kernel.handle->load_segment_evaluator(kernel.key.start_i, kernel.key.end_i, kernel.key.data_type));
    NativePlanetaryEvaluator planetary(kernel.handle);
    planetary.ensure_segment_evaluator(kernel.key);
    // Pointer equality after a second ensure shows the stored evaluator was reused; a fresh load
    // from this uncached handle would return a different pointer.
    const std::shared_ptr<SpkSegmentEvaluator> first = planetary.segment_evaluator(kernel.key);
    planetary.ensure_segment_evaluator(kernel.key);
    EXPECT_EQ(planetary.segment_evaluator(kernel.key), first);
    // A zero size confirms the handle's own cache took no part in the hit.
    EXPECT_EQ(kernel.handle->segment_cache_size(), 0U);
}

TEST(PlanetarySegmentMap, EnsuredKeysOutliveTheHandlesClose) {
    const ExampleKernel kernel = open_example(16);
    NativePlanetaryEvaluator planetary(kernel.handle);
    planetary.ensure_segment_evaluator(kernel.key);
    // The midpoint keeps the epoch well inside the segment's coverage.
    const double mid_jd = 0.5 * (kernel.start_jd + kernel.end_jd);
    const RouteState before = planetary.route_state(std::vector<SegmentKey>{kernel.key}, mid_jd);
    // Once the handle is closed, ensuring a key already held must not reach the handle, and the
    // route state must come out bit for bit the same.
    kernel.handle->close();
    planetary.ensure_segment_evaluator(kernel.key);
    EXPECT_EQ(planetary.route_state(std::vector<SegmentKey>{kernel.key}, mid_jd), before);
    // Changing only data_type gives a key not yet in the map, so ensure has to ask the closed
    // handle and fails with its error.
    const SegmentKey other{kernel.key.start_i, kernel.key.end_i, 3};
    try {
        planetary.ensure_segment_evaluator(other);
        FAIL() << "a closed handle cannot load";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "native SPK kernel handle is closed");
    }
    // The failed load must not have inserted anything for the new key.
    EXPECT_THROW(planetary.segment_evaluator(other), std::out_of_range);
}

TEST(PlanetarySegmentMap, FailedLoadLeavesTheMapAsItWas) {
    const ExampleKernel kernel = open_example(16);
    NativePlanetaryEvaluator planetary(kernel.handle);
    // Moving start_i by one gives a key the handle refuses with invalid_argument.
    const SegmentKey missing{kernel.key.start_i + 1, kernel.key.end_i, kernel.key.data_type};
    EXPECT_THROW(planetary.ensure_segment_evaluator(missing), std::invalid_argument);
    EXPECT_THROW(planetary.segment_evaluator(missing), std::out_of_range);
    // The lock is free again: a later ensure works.
    planetary.ensure_segment_evaluator(kernel.key);
    EXPECT_NE(planetary.segment_evaluator(kernel.key), nullptr);
}

TEST(PlanetarySegmentMap, RouteStateSumsTheRouteAndIsZeroWhenEmpty) {
    const ExampleKernel kernel = open_example(16);
    NativePlanetaryEvaluator planetary(kernel.handle);
    planetary.ensure_segment_evaluator(kernel.key);
    const double jd = kernel.start_jd + 0.25 * (kernel.end_jd - kernel.start_jd);
    const auto pv = planetary.segment_evaluator(kernel.key)->position_and_velocity(jd, 0.0);
    // Listing one key twice adds its state twice; exact equality holds because x + x is an exact
    // doubling in floating point.
    const RouteState twice = planetary.route_state(std::vector<SegmentKey>{kernel.key, kernel.key}, jd);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(twice[i], pv.position[i] + pv.position[i]);
        EXPECT_EQ(twice[i + 3], pv.velocity[i] + pv.velocity[i]);
    }
    // An empty route yields a value-initialised, all-zero RouteState.
    EXPECT_EQ(planetary.route_state(std::vector<SegmentKey>{}, jd), RouteState{});
    // One day past the segment's end is refused with invalid_argument.
    EXPECT_THROW(planetary.route_state(std::vector<SegmentKey>{kernel.key}, kernel.end_jd + 1.0),
                 std::invalid_argument);
}

TEST(PlanetarySegmentMap, ConcurrentLoadsOfOneKeyKeepOneEvaluator) {
    const ExampleKernel kernel = open_example(0);
    NativePlanetaryEvaluator planetary(kernel.handle);
    // Each thread writes only its own slot, and the joins come before any read, so the vector
    // needs no lock.
    std::vector<std::shared_ptr<SpkSegmentEvaluator>> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
        // t is captured by value because the loop variable keeps changing while the threads run.
        threads.emplace_back([&, t] {
            planetary.ensure_segment_evaluator(kernel.key);
            seen[t] = planetary.segment_evaluator(kernel.key);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const auto& evaluator : seen) {
        EXPECT_EQ(evaluator, seen[0]);
    }
}

TEST(NativePlanetaryEvaluator, RefusesAnEmptyHandle) {
    try {
        // A null handle must be refused in the constructor with a runtime_error.
        NativePlanetaryEvaluator planetary(nullptr);
        FAIL() << "an empty handle must be refused";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "NativePlanetaryEvaluator requires a live NativeSpkKernelHandle");
    }
}

TEST(NativePlanetaryEvaluator, ApparentEclipticAtChecksThePublicCount) {
    const ExampleKernel kernel = open_example(16);
    NativePlanetaryEvaluator planetary(kernel.handle);
    std::vector<ApparentTriple> out;
    try {
        // Three specs fail the count check before any segment lookup, even though the key was
        // never ensured.
        planetary.apparent_ecliptic_at({"Sun"}, std::vector<SegmentKey>(3, kernel.key), {}, kernel.start_jd, 0.0,
                                       Mat3::identity(), out, true);
        FAIL() << "three public specs must be refused";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "admitted planetary evaluator requires 14 public route specs");
    }
}

}  // namespace
}  // namespace orvix::native

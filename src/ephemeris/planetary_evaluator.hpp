// Apparent geocentric ecliptic positions of the Sun, the Moon and the planets
// from the segments of one open SPK kernel.
//
// The planetary evaluator keeps every segment evaluator it has ever used in
// its own map, so a call never depends on the kernel handle's bounded cache,
// and segments already used keep working after the handle is closed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "ephemeris/spk_kernel_handle.hpp"
#include "ephemeris/spk_segment_evaluator.hpp"
#include "numerics/mat3.hpp"

namespace orvix::native {

// Hash of the segment map: the kernel handle's SegmentKeyHash, 64-bit FNV-1a
// of each member's four bytes (least significant first), combined as
// H(start_i) ^ (H(end_i) << 1) ^ (H(data_type) << 2).
using SegmentSpecHash = SegmentKeyHash;

// Segment keys whose states are summed, in order.
using SegmentRoute = std::vector<SegmentKey>;
// Body name -> its route to the common origin, for the retarded position.
using BodyRouteMap = std::unordered_map<std::string, SegmentRoute>;
// Position (km) then velocity (km per day).
using RouteState = std::array<double, 6>;

// One apparent place: longitude [0, 360) and latitude in degrees, distance in
// km, longitude speed in degrees per day, and whether that speed is negative.
struct ApparentBodyPosition {
    std::string name;
    double longitude_deg = 0.0;
    double latitude_deg = 0.0;
    double distance_km = 0.0;
    double speed_deg_per_day = 0.0;
    bool retrograde = false;
};

// (longitude deg, latitude deg, distance km) of apparent_ecliptic_at.
using ApparentTriple = std::array<double, 3>;

class NativePlanetaryEvaluator {
public:
    // Throws std::runtime_error "NativePlanetaryEvaluator requires a live
    // NativeSpkKernelHandle" for an empty pointer. A closed handle is accepted.
    explicit NativePlanetaryEvaluator(std::shared_ptr<NativeSpkKernelHandle> kernel_handle);

    NativePlanetaryEvaluator(const NativePlanetaryEvaluator&) = delete;
    NativePlanetaryEvaluator& operator=(const NativePlanetaryEvaluator&) = delete;

    // Makes sure the map holds an evaluator for key, loading it from the
    // kernel handle (outside this object's lock) on a miss. The handle's
    // errors propagate unchanged and leave the map as it was.
    void ensure_segment_evaluator(const SegmentKey& key);

    // The evaluator kept for key; std::out_of_range when key was never ensured.
    std::shared_ptr<SpkSegmentEvaluator> segment_evaluator(const SegmentKey& key) const;

    // Sum over the route of each segment's position and velocity (km, km per
    // day) at JD TDB epoch_tdb; six zeros for an empty route. Every key must
    // have been ensured.
    RouteState route_state(std::span<const SegmentKey> route, double epoch_tdb) const;

    // Apparent geocentric places of `bodies` (names "Sun", "Moon", "Mercury",
    // "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune", "Pluto") at
    // JD TDB epoch_tdb: light time along each body's route, deflection by the
    // Sun, Jupiter and Saturn, annual aberration, then `rotation_matrix` and
    // the turn by obliquity_deg into the ecliptic. public_specs: the 14
    // one-segment states P0..P13 that make the observer (P1 + P2), the
    // geometric bodies and the deflectors. The speed is the geometric
    // geocentric longitude rate in the kernel frame turned by the obliquity.
    // Ensures every key first. One record per entry of bodies, in order.
    std::vector<ApparentBodyPosition> evaluate_all_planets_apparent_geocentric_ecliptic(
        const std::vector<std::string>& bodies, const std::vector<SegmentKey>& public_specs,
        const BodyRouteMap& body_specs, double epoch_tdb, double obliquity_deg, const Mat3& rotation_matrix);

    // The same places without speed into out (cleared first), one triple per
    // entry of bodies; with longitude_only each is (longitude, 0, 0). Every key
    // must have been ensured.
    void apparent_ecliptic_at(const std::vector<std::string>& bodies, const std::vector<SegmentKey>& public_specs,
                              const BodyRouteMap& body_specs, double epoch_tdb, double obliquity_deg,
                              const Mat3& rotation_matrix, std::vector<ApparentTriple>& out,
                              bool longitude_only);

    // Places at the centre epoch with the speed taken as the central
    // difference of the longitudes at the minus and plus arguments over
    // 2 rate_step_days. Ensures every key first. rate_step_days must be finite
    // and non-zero (std::invalid_argument); the epochs are not related to it.
    std::vector<ApparentBodyPosition> evaluate_all_planets_apparent_with_speed(
        const std::vector<std::string>& bodies, const std::vector<SegmentKey>& public_specs,
        const BodyRouteMap& body_specs, double epoch_tdb, double obliquity_deg, const Mat3& rotation_matrix,
        double rate_step_days, double rate_minus_epoch_tdb, double rate_minus_obliquity_deg,
        const Mat3& rate_minus_rotation_matrix, double rate_plus_epoch_tdb, double rate_plus_obliquity_deg,
        const Mat3& rate_plus_rotation_matrix);

private:
    void ensure_all(const std::vector<SegmentKey>& public_specs, const BodyRouteMap& body_specs);

    std::shared_ptr<NativeSpkKernelHandle> kernel_handle_;
    mutable std::mutex segment_mutex_;
    std::unordered_map<SegmentKey, std::shared_ptr<SpkSegmentEvaluator>, SegmentSpecHash> segment_evaluators_;
};

}  // namespace orvix::native

// Envelope candidates of the penumbral outline at one epoch: the Earth
// points of the generators over the lawful azimuth arc whose clearance from
// an earlier cone equals their clearance from a later one.
#pragma once

#include <array>
#include <map>
#include <memory_resource>
#include <optional>
#include <vector>

#include "events/penumbral_geometry.hpp"

namespace orvix::native {

struct PenumbralEnvelopeCandidate {
    double azimuth_rad = 0.0;                         // generator azimuth in [0, 2 pi)
    std::array<double, 3> xyz_itrf_km{0.0, 0.0, 0.0};  // Earth point, ITRF km
    double latitude_deg = 0.0;                        // geodetic latitude
    double longitude_deg = 0.0;                       // in [-180, 180)
    double signed_half_chord_sq_km2 = 0.0;            // D |G|^2, unclamped
};

// Moon radius, km: an Earth point closer than this beyond the Moon's axial
// coordinate cannot lie in the physical shadow.
inline constexpr double kLunarRadiusKm = 1737.4;

// The clearance difference before - after at the Earth point of the
// generator at an azimuth, remembered for one root search. The key of an
// azimuth is its value rounded to a multiple of 1e-15 rad; only successful
// evaluations are stored. The map's nodes come from a buffer that grows with
// the search and is released with it at once: a search stores a few thousand
// values, and a heap allocation and release for each was a tenth of its time.
class AzimuthObjectiveMemo {
public:
    AzimuthObjectiveMemo(const PenumbralShadowRow& shadow, const PenumbralConeRow& before,
                         const PenumbralConeRow& after)
        : shadow_(shadow), before_(before), after_(after), memo_(&nodes_) {}

    // Throws std::runtime_error when the generator has no Earth point beyond
    // the Moon, when the point lies within a lunar radius of it, or when the
    // value is not finite.
    double operator()(double theta_rad);

private:
    const PenumbralShadowRow& shadow_;
    const PenumbralConeRow& before_;
    const PenumbralConeRow& after_;
    std::pmr::monotonic_buffer_resource nodes_;
    std::pmr::map<double, double> memo_;
};

// The candidate of the generator at theta, or none when it meets the Earth
// only before the Moon or not at all. Throws std::runtime_error for an Earth
// point within a lunar radius beyond the Moon.
std::optional<PenumbralEnvelopeCandidate> envelope_candidate_at_azimuth(const PenumbralShadowRow& shadow,
                                                                        double theta_rad);

// Candidates in ascending azimuth. Validates the three rows first
// (std::invalid_argument), then throws std::runtime_error for the failures
// of the lawful interval, the root search and the objective.
std::vector<PenumbralEnvelopeCandidate> penumbral_envelope_candidates_core(const PenumbralShadowRow& shadow,
                                                                           const PenumbralConeRow& before,
                                                                           const PenumbralConeRow& after);

}  // namespace orvix::native

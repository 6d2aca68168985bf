/*
 * Finds the Earth points on the penumbral outline at one epoch where the clearance from the
 * earlier cone equals the clearance from the later one. penumbral_envelope_candidates_core
 * validates the three rows and takes the lawful azimuth arc from the interval code. It then runs
 * the periodic root search over that arc with an AzimuthObjectiveMemo as the objective, and turns
 * each root into a candidate with envelope_candidate_at_azimuth. The memo and the candidate
 * builder both go through generator_earth_point, so a root and its candidate use the same
 * generator and the same ellipsoid crossing.
 */
#include "events/penumbral_envelope.hpp"

#include <cmath>
#include <stdexcept>

#include "events/penumbral_interval.hpp"
#include "events/periodic_roots.hpp"
#include "numerics/conversions.hpp"

namespace orvix::native {
namespace {

// Keys round theta to the nearest multiple of 1 / kMemoKeyScale rad. For example,
// 1.0000000000000004 times 1e15 rounds to 1e15, so that azimuth shares the key 1.0.
constexpr double kMemoKeyScale = 1e15;

// Earth point of one generator: the wrapped azimuth it was built at, the crossing in ITRF km, and
// D |G|^2 unclamped, whose sign tells a crossing from a miss.
struct EarthPoint {
    double azimuth_rad;  // wrapped
    Vec3 xyz_km;
    double signed_half_chord_sq_km2;
};

// The generator's crossing with the ellipsoid that lies beyond the Moon's
// axial coordinate: the near one when it does, else the far one.
std::optional<EarthPoint> generator_earth_point(const PenumbralShadowRow& shadow, double theta_rad) {
    // Wrapping first makes theta and theta + 2 pi give the same generator, and keeps the stored
    // azimuth in [0, 2 pi).
    const double azimuth = wrap_azimuth(theta_rad);
    const ConeGenerator gen = cone_generator(shadow, azimuth);
    const EllipsoidLineIntersection cut = ellipsoid_line_intersection(gen.origin_km, gen.direction);
    if (!cut.hit) {
        return std::nullopt;
    }
    // t is the axial coordinate, so comparing each crossing with the Moon's axial coordinate keeps
    // only crossings at or beyond it. If near lies below moon_h but far does not, the far crossing
    // is taken.
    const double moon_h = shadow[shadow_row::kAxisProjection];
    double t = 0.0;
    if (cut.near >= moon_h) {
        t = cut.near;
    } else if (cut.far >= moon_h) {
        t = cut.far;
    } else {
        return std::nullopt;
    }
    // A crossing beyond the Moon but within one lunar radius of its axial coordinate raises an
    // error; it is not returned as a miss.
    if (t - moon_h <= kLunarRadiusKm) {
        throw std::runtime_error("penumbral generator has no physical Earth intersection beyond the Moon");
    }
    const Vec3& q = gen.origin_km;
    const Vec3& g = gen.direction;
    // The point is Q + t G. Multiplying D by |G|^2 converts it from units of t squared to km^2.
    return EarthPoint{azimuth, Vec3(q.x + t * g.x, q.y + t * g.y, q.z + t * g.z),
                      cut.scaled_discriminant * dot(g, g)};
}

}  // namespace

// lower_bound serves both as the hit test and as the insertion hint, so a miss is stored without a
// second search of the map.
double AzimuthObjectiveMemo::operator()(double theta_rad) {
    const double key = std::nearbyint(theta_rad * kMemoKeyScale) / kMemoKeyScale;
    const auto slot = memo_.lower_bound(key);
    if (slot != memo_.end() && slot->first == key) {
        return slot->second;
    }
    const std::optional<EarthPoint> point = generator_earth_point(shadow_, theta_rad);
    // Inside a root search, an azimuth with no qualifying Earth point fails the search. It cannot
    // be skipped, because the objective has no value there to bracket with.
    if (!point) {
        throw std::runtime_error("penumbral envelope root escaped its cone arc");
    }
    // Positive where the point clears the earlier cone by more than the later one; a root is a
    // point with equal clearance from both cones.
    const double value = cone_clearance(before_, point->xyz_km) - cone_clearance(after_, point->xyz_km);
    if (!std::isfinite(value)) {
        throw std::runtime_error("azimuth root objective must remain finite");
    }
    // Only finite values reach this line, so a throw leaves nothing stored for that key.
    memo_.emplace_hint(slot, key, value);
    return value;
}

std::optional<PenumbralEnvelopeCandidate> envelope_candidate_at_azimuth(const PenumbralShadowRow& shadow,
                                                                        double theta_rad) {
    const std::optional<EarthPoint> point = generator_earth_point(shadow, theta_rad);
    if (!point) {
        return std::nullopt;
    }
    const Vec3& x = point->xyz_km;
    // rho is the distance from the polar axis. At rho = 0 the longitude is undefined and is
    // reported as 0.
    const double rho = std::hypot(x.x, x.y);
    PenumbralEnvelopeCandidate candidate;
    candidate.azimuth_rad = point->azimuth_rad;
    candidate.xyz_itrf_km = {x.x, x.y, x.z};
    // On the ellipsoid the surface normal is (x/a^2, y/a^2, z/c^2), so this
    // angle is the geodetic latitude, not the geocentric one.
    candidate.latitude_deg =
        std::atan2(x.z / kPenumbralPolarRadiusSq, rho / kPenumbralEquatorialRadiusSq) * kRadiansToDegrees;
    // Shifting by 180, wrapping into [0, 360) and shifting back gives [-180, 180): an atan2 result
    // of exactly 180 becomes -180.
    candidate.longitude_deg =
        rho == 0.0 ? 0.0 : wrap_half_open(std::atan2(x.y, x.x) * kRadiansToDegrees + 180.0, 360.0) - 180.0;
    candidate.signed_half_chord_sq_km2 = point->signed_half_chord_sq_km2;
    return candidate;
}

std::vector<PenumbralEnvelopeCandidate> penumbral_envelope_candidates_core(const PenumbralShadowRow& shadow,
                                                                           const PenumbralConeRow& before,
                                                                           const PenumbralConeRow& after) {
    // The rows are validated before any geometry is evaluated, so a malformed row raises
    // std::invalid_argument before any search starts.
    validate_shadow_basis(shadow);
    validate_shadow_row(before);
    validate_shadow_row(after);
    const LawfulAzimuthInterval arc = penumbral_lawful_azimuth_interval_core(shadow);
    // The roots come wrapped, ascending and already merged at 1e-4 degree.
    std::vector<double> roots;
    {
        // The memo and its node buffer are scoped to this block, so both are released once the
        // roots are found.
        AzimuthObjectiveMemo objective(shadow, before, after);
        roots = find_azimuth_roots([&objective](double theta) { return objective(theta); }, arc.start_rad,
                                   arc.end_rad);
    }
    std::vector<PenumbralEnvelopeCandidate> candidates;
    candidates.reserve(roots.size());
    for (double root : roots) {
        // The candidate is rebuilt from the shadow row at each root; a root that yields no
        // candidate is dropped.
        if (std::optional<PenumbralEnvelopeCandidate> candidate = envelope_candidate_at_azimuth(shadow, root)) {
            candidates.push_back(*candidate);
        }
    }
    return candidates;
}

}  // namespace orvix::native

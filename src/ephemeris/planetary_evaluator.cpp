/*
 * Computes apparent geocentric ecliptic places of up to ten named bodies from SPK segment
 * evaluators loaded through a shared kernel handle. Fourteen public route specs are summed in
 * fixed pairs into Earth's and each body's geometric state, and each name's route in body_specs
 * drives the light-time passes. ensure_all must load every key before apparent_places runs,
 * because segment_evaluator only looks keys up. apparent_places iterates light time, deflects and
 * aberrates each place, and converts it to ecliptic coordinates. Speeds come either analytically
 * from geometric states or from two extra longitude-only passes given to central_longitude_rate.
 */
#include "ephemeris/planetary_evaluator.hpp"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "ephemeris/apparent_geometry.hpp"
#include "numerics/conversions.hpp"
#include "time_orientation/rotations.hpp"

namespace orvix::native {

namespace {

// At most three light-time passes run, stopping once every body's light time changes by less than
// 1e-14 day.
constexpr std::size_t kPublicSpecCount = 14;
constexpr std::size_t kBodyCount = 10;
constexpr int kMaxLightTimeIterations = 3;
constexpr double kLightTimeToleranceDays = 1e-14;

// 2GM/c^2 of the deflectors, km.
constexpr double kSunDeflectionKm = 2.95325008;
constexpr double kJupiterDeflectionKm = 0.00282;
constexpr double kSaturnDeflectionKm = 0.000838;

// The enum values index kBodyNames, geometric and the per-body arrays, so the enum and kBodyNames
// must list the bodies in the same order.
enum Body : std::size_t { kSun, kMoon, kMercury, kVenus, kMars, kJupiter, kSaturn, kUranus, kNeptune, kPluto };

const char* const kBodyNames[kBodyCount] = {"Sun",     "Moon",   "Mercury", "Venus",   "Mars",
                                            "Jupiter", "Saturn", "Uranus",  "Neptune", "Pluto"};

// Component-wise sum of two six-value states, used to join two route legs.
RouteState sum_states(const RouteState& a, const RouteState& b) {
    RouteState sum;
    for (std::size_t i = 0; i < 6; ++i) {
        sum[i] = a[i] + b[i];
    }
    return sum;
}

Vec3 position_of(const RouteState& state) { return Vec3(state[0], state[1], state[2]); }
Vec3 velocity_of(const RouteState& state) { return Vec3(state[3], state[4], state[5]); }

// Both ensure_all and apparent_places call this, so a wrong count fails before any segment is
// loaded or read.
void require_public_spec_count(const std::vector<SegmentKey>& public_specs) {
    if (public_specs.size() != kPublicSpecCount) {
        throw std::runtime_error("admitted planetary evaluator requires 14 public route specs");
    }
}

std::size_t body_index(const std::string& name) {
    for (std::size_t i = 0; i < kBodyCount; ++i) {
        if (name == kBodyNames[i]) {
            return i;
        }
    }
    throw std::runtime_error("admitted evaluator received unsupported body: " + name);
}

// Whole apparent-place computation at one epoch. Writes one triple per body
// into places and, when speeds is given, one analytic speed per body.
void apparent_places(const NativePlanetaryEvaluator& evaluator, const std::vector<std::string>& bodies,
                     const std::vector<SegmentKey>& public_specs, const BodyRouteMap& body_specs,
                     double epoch_tdb, double obliquity_deg, const Mat3& rotation_matrix, bool longitude_only,
                     std::vector<ApparentTriple>& places, std::vector<double>* speeds) {
    require_public_spec_count(public_specs);

    std::array<RouteState, kPublicSpecCount> p;
    for (std::size_t i = 0; i < kPublicSpecCount; ++i) {
        // Each public spec is evaluated on its own as a one-element route, so p holds fourteen
        // separate states at epoch_tdb.
        p[i] = evaluator.route_state(std::span<const SegmentKey>(&public_specs[i], 1), epoch_tdb);
    }

    // Earth is the sum of specs 1 and 2. The Moon reuses spec 1 with spec 3, Mercury and Venus are
    // also two-spec sums, and every other body uses a single spec.
    const RouteState earth = sum_states(p[1], p[2]);
    const Vec3 earth_position = position_of(earth);
    const std::array<RouteState, kBodyCount> geometric = {
        p[0], sum_states(p[1], p[3]), sum_states(p[4], p[5]), sum_states(p[6], p[7]), p[8],
        p[9], p[10], p[11], p[12], p[13]};

    // Every name is checked before any light-time work.
    std::vector<std::size_t> indices;
    indices.reserve(bodies.size());
    std::array<double, kBodyCount> light_time_days{};
    std::array<Vec3, kBodyCount> corrected_km{};
    // Each named body is seeded with its geometric offset from Earth and the light time that
    // distance implies, the starting guess for the passes below.
    for (const std::string& name : bodies) {
        const std::size_t index = body_index(name);
        indices.push_back(index);
        corrected_km[index] = position_of(geometric[index]) - earth_position;
        light_time_days[index] = corrected_km[index].norm() / kSpeedOfLightKmPerDay;
    }

    // Light time and corrected position are kept per name, so a repeated
    // name refines its own light time once more within an iteration.
    for (int iteration = 0; iteration < kMaxLightTimeIterations; ++iteration) {
        bool converged = true;
        for (std::size_t k = 0; k < bodies.size(); ++k) {
            // The light-time route comes from body_specs, not from the public specs. A name
            // missing there throws only now, after the seeds were computed.
            const auto route = body_specs.find(bodies[k]);
            if (route == body_specs.end()) {
                throw std::runtime_error("missing admitted route specs for body: " + bodies[k]);
            }
            const std::size_t index = indices[k];
            const double previous_days = light_time_days[index];
            Vec3 retarded_km;
            for (const SegmentKey& key : route->second) {
                const std::array<double, 3> position =
                    evaluator.segment_evaluator(key)->position(epoch_tdb - previous_days, 0.0);
                retarded_km = retarded_km + Vec3(position[0], position[1], position[2]);
            }
            const Vec3 relative_km = retarded_km - earth_position;
            const double days = relative_km.norm() / kSpeedOfLightKmPerDay;
            // A single body still changing by the tolerance forces another pass. After three
            // passes, the latest values are used whether or not they converged.
            if (std::fabs(days - previous_days) >= kLightTimeToleranceDays) {
                converged = false;
            }
            light_time_days[index] = days;
            corrected_km[index] = relative_km;
        }
        if (converged) {
            break;
        }
    }

    // Deflector positions are geometric and Earth-relative at epoch_tdb, without light-time
    // correction.
    const LightDeflector sun{position_of(p[0]) - earth_position, kSunDeflectionKm};
    const LightDeflector jupiter{position_of(p[9]) - earth_position, kJupiterDeflectionKm};
    const LightDeflector saturn{position_of(p[10]) - earth_position, kSaturnDeflectionKm};
    const Vec3 earth_velocity = velocity_of(earth);
    const double obliquity_rad = obliquity_deg * kDegreesToRadians;

    places.clear();
    places.reserve(bodies.size());
    if (speeds != nullptr) {
        speeds->clear();
        speeds->reserve(bodies.size());
    }
    for (const std::size_t index : indices) {
        Vec3 apparent_km = corrected_km[index];
        // The Sun and the Moon are not deflected. Every other body is deflected by the Sun and by
        // whichever of Jupiter and Saturn it is not, so Jupiter gets two deflectors and Mercury
        // three.
        if (index != kSun && index != kMoon) {
            std::array<LightDeflector, 3> deflectors;
            std::size_t count = 0;
            deflectors[count++] = sun;
            if (index != kJupiter) {
                deflectors[count++] = jupiter;
            }
            if (index != kSaturn) {
                deflectors[count++] = saturn;
            }
            apparent_km = deflect_light(apparent_km, deflectors.data(), count);
        }
        // Aberration uses Earth's velocity from the summed public states.
        apparent_km = aberrate(apparent_km, earth_velocity);
        const EclipticPlace place = ecliptic_place(apparent_km, rotation_matrix, obliquity_rad, longitude_only);
        // Places are pushed in the order of bodies, duplicates included, so places[i] belongs to
        // bodies[i].
        places.push_back(ApparentTriple{place.longitude_deg, place.latitude_deg, place.distance_km});
        if (speeds != nullptr) {
            const RouteState& body = geometric[index];
            // The analytic speed uses the geometric Earth-relative position and velocity at
            // epoch_tdb, not the corrected apparent place.
            speeds->push_back(ecliptic_longitude_rate(position_of(body) - earth_position,
                                                      velocity_of(body) - earth_velocity, obliquity_rad));
        }
    }
}

}  // namespace

// Holding the kernel handle by shared_ptr keeps it alive for as long as this evaluator exists.
NativePlanetaryEvaluator::NativePlanetaryEvaluator(std::shared_ptr<NativeSpkKernelHandle> kernel_handle)
    : kernel_handle_(std::move(kernel_handle)) {
    if (!kernel_handle_) {
        throw std::runtime_error("NativePlanetaryEvaluator requires a live NativeSpkKernelHandle");
    }
}

void NativePlanetaryEvaluator::ensure_segment_evaluator(const SegmentKey& key) {
    {
        // A key already present costs one map lookup and no kernel access.
        const std::lock_guard<std::mutex> lock(segment_mutex_);
        if (segment_evaluators_.find(key) != segment_evaluators_.end()) {
            return;
        }
    }
    // The kernel handle takes its own lock for the load; ours is not held, so
    // the two are never taken together.
    std::shared_ptr<SpkSegmentEvaluator> loaded =
        kernel_handle_->load_segment_evaluator(key.start_i, key.end_i, key.data_type);
    const std::lock_guard<std::mutex> lock(segment_mutex_);
    // A thread that loaded the same key meanwhile keeps its entry; both are
    // equivalent.
    segment_evaluators_.emplace(key, std::move(loaded));
}

// Only looks keys up; a key that ensure_all never loaded throws. The returned shared_ptr keeps the
// evaluator alive after the lock is released.
std::shared_ptr<SpkSegmentEvaluator> NativePlanetaryEvaluator::segment_evaluator(const SegmentKey& key) const {
    const std::lock_guard<std::mutex> lock(segment_mutex_);
    const auto found = segment_evaluators_.find(key);
    if (found == segment_evaluators_.end()) {
        throw std::out_of_range("NativePlanetaryEvaluator: segment spec was never loaded");
    }
    return found->second;
}

// Sums the position and velocity of every leg at one epoch; an empty route gives the zero state.
RouteState NativePlanetaryEvaluator::route_state(std::span<const SegmentKey> route, double epoch_tdb) const {
    RouteState state{};
    for (const SegmentKey& key : route) {
        const SpkSegmentEvaluator::PositionVelocity pv = segment_evaluator(key)->position_and_velocity(epoch_tdb, 0.0);
        for (std::size_t i = 0; i < 3; ++i) {
            state[i] += pv.position[i];
            state[i + 3] += pv.velocity[i];
        }
    }
    return state;
}

void NativePlanetaryEvaluator::ensure_all(const std::vector<SegmentKey>& public_specs,
                                          const BodyRouteMap& body_specs) {
    // Public specs load first, then every leg of every body route; keys already loaded cost only a
    // lookup.
    require_public_spec_count(public_specs);
    for (const SegmentKey& key : public_specs) {
        ensure_segment_evaluator(key);
    }
    for (const auto& [name, route] : body_specs) {
        for (const SegmentKey& key : route) {
            ensure_segment_evaluator(key);
        }
    }
}

std::vector<ApparentBodyPosition> NativePlanetaryEvaluator::evaluate_all_planets_apparent_geocentric_ecliptic(
    const std::vector<std::string>& bodies, const std::vector<SegmentKey>& public_specs,
    const BodyRouteMap& body_specs, double epoch_tdb, double obliquity_deg, const Mat3& rotation_matrix) {
    // Loading first lets apparent_places, which only looks evaluators up, run afterwards.
    ensure_all(public_specs, body_specs);
    std::vector<ApparentTriple> places;
    std::vector<double> speeds;
    apparent_places(*this, bodies, public_specs, body_specs, epoch_tdb, obliquity_deg, rotation_matrix, false,
                    places, &speeds);
    std::vector<ApparentBodyPosition> records;
    records.reserve(bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        // The final flag is true exactly when the analytic speed is negative.
        records.push_back(ApparentBodyPosition{bodies[i], places[i][0], places[i][1], places[i][2], speeds[i],
                                               speeds[i] < 0.0});
    }
    return records;
}

void NativePlanetaryEvaluator::apparent_ecliptic_at(const std::vector<std::string>& bodies,
                                                    const std::vector<SegmentKey>& public_specs,
                                                    const BodyRouteMap& body_specs, double epoch_tdb,
                                                    double obliquity_deg, const Mat3& rotation_matrix,
                                                    std::vector<ApparentTriple>& out, bool longitude_only) {
    // This does not load evaluators itself; callers run ensure_all first, as both public evaluate
    // methods do.
    apparent_places(*this, bodies, public_specs, body_specs, epoch_tdb, obliquity_deg, rotation_matrix,
                    longitude_only, out, nullptr);
}

std::vector<ApparentBodyPosition> NativePlanetaryEvaluator::evaluate_all_planets_apparent_with_speed(
    const std::vector<std::string>& bodies, const std::vector<SegmentKey>& public_specs,
    const BodyRouteMap& body_specs, double epoch_tdb, double obliquity_deg, const Mat3& rotation_matrix,
    double rate_step_days, double rate_minus_epoch_tdb, double rate_minus_obliquity_deg,
    const Mat3& rate_minus_rotation_matrix, double rate_plus_epoch_tdb, double rate_plus_obliquity_deg,
    const Mat3& rate_plus_rotation_matrix) {
    // A zero or non-finite step would report an infinite or NaN speed as a
    // result.
    if (!std::isfinite(rate_step_days) || rate_step_days == 0.0) {
        throw std::invalid_argument("rate_step_days must be finite and non-zero");
    }
    // The step is checked before any segment is loaded or read.
    ensure_all(public_specs, body_specs);
    std::vector<ApparentTriple> centre;
    std::vector<ApparentTriple> minus;
    std::vector<ApparentTriple> plus;
    // The centre pass gives full places. The minus and plus passes ask only for longitude, the
    // only value read from them below.
    apparent_ecliptic_at(bodies, public_specs, body_specs, epoch_tdb, obliquity_deg, rotation_matrix, centre, false);
    apparent_ecliptic_at(bodies, public_specs, body_specs, rate_minus_epoch_tdb, rate_minus_obliquity_deg,
                         rate_minus_rotation_matrix, minus, true);
    apparent_ecliptic_at(bodies, public_specs, body_specs, rate_plus_epoch_tdb, rate_plus_obliquity_deg,
                         rate_plus_rotation_matrix, plus, true);
    std::vector<ApparentBodyPosition> records;
    records.reserve(bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        // The speed uses only the two offset longitudes and rate_step_days; the central place does
        // not enter it.
        const double speed = central_longitude_rate(minus[i][0], plus[i][0], rate_step_days);
        records.push_back(
            ApparentBodyPosition{bodies[i], centre[i][0], centre[i][1], centre[i][2], speed, speed < 0.0});
    }
    return records;
}

}  // namespace orvix::native

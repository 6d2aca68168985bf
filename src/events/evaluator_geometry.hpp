// Geometry of three position evaluators at one epoch: the angle between two
// bodies and the signed difference of their longitudes, both seen from an
// observer. The event searches are built on these two measures.
#pragma once

#include <utility>

#include "ephemeris/evaluator.hpp"
#include "numerics/vec3.hpp"

namespace orvix::native {

// Position (km) of the evaluator at jd; its velocity is not used.
Vec3 position_at(const IEvaluator& evaluator, double jd);

// Longitude in degrees, in [0, 360), of v in its own x-y plane; 0 for a zero
// vector.
double longitude_deg(const Vec3& v);

// Position (km) of body minus position of observer at jd, evaluating body
// first. Velocities are not used.
Vec3 relative_position(const IEvaluator& body, const IEvaluator& observer, double jd);

// Positions (km) of first and second minus that of the observer at jd,
// evaluated first, second, observer.
std::pair<Vec3, Vec3> positions_seen_from(const IEvaluator& first, const IEvaluator& second,
                                          const IEvaluator& observer, double jd);

// Angle in degrees, in [0, 180], between the directions from the observer to
// the target and to the other body at jd (evaluated target, other, observer);
// 0 when either direction is a zero vector.
double angular_separation_evaluators(const IEvaluator& target, const IEvaluator& other, const IEvaluator& observer,
                                     double jd);

// Longitude of the target minus longitude of the reference, both seen from
// the observer at jd (evaluated target, reference, observer), in degrees in
// (-180, 180]. Longitudes are atan2(y, x) in the evaluators' own x-y plane.
double longitude_difference_core(const IEvaluator& target, const IEvaluator& reference, const IEvaluator& observer,
                                 double jd);

// x reduced to (-180, 180]: 360 subtracted while above 180, added while at or
// below -180. Values far out are first reduced by the exact remainder, which
// gives the same bits as the repeated subtraction wherever that is exact and
// ends (an offset of 1e17 would never leave the loop). NaN stays NaN.
double wrap_signed_degrees(double x_deg);

// Throws std::invalid_argument "<name> must be finite" for NaN or an infinity.
void require_finite(double value, const char* name);

}  // namespace orvix::native

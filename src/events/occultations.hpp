// Occultations and partial overlaps of two bodies of given radii seen from an
// observer: every refined extremum of their angular separation is tested
// against the sum of their apparent radii, and the contacts of an overlap are
// sought within min(dt, 0.1) day on either side.
#pragma once

#include <vector>

#include "ephemeris/evaluator.hpp"
#include "events/search_records.hpp"

namespace orvix::native {

// Apparent radius in degrees of a body of radius_km at distance_km:
// asin(r / d) with the ratio limited to 1 from above first (a body at the
// observer is 90 degrees across, as is a NaN ratio), then to 0 from below.
double apparent_radius_deg(double radius_km, double distance_km);

// The occultations of target1 (radius r1_km) and target2 (r2_km) seen from
// observer in [a, b], scanning the separation with step dt, in increasing
// order of t_mid. Non-finite radii are refused before any evaluation
// (std::invalid_argument), as are bounds and steps find_extrema refuses.
// Failures of the contact searches are absorbed (both contacts = t_mid);
// every other failure propagates.
std::vector<OccultationEvent> find_occultations_core(const IEvaluator& target1, double r1_km,
                                                     const IEvaluator& target2, double r2_km,
                                                     const IEvaluator& observer, double a, double b, double dt);

}  // namespace orvix::native

// Longitude searches (conjunctions, aspects, aspects to a longitude of date,
// stations, sign ingresses) and the batch tabulations built on the same
// geometry. Every search hands its objective to find_roots at tolerance
// 1e-12 d and returns the roots unfiltered, in increasing order, in the
// evaluators' time scale.
//
// Frames: conjunctions, aspects, stations and ingresses measure longitudes in
// the x-y plane of the evaluators' own frame (right ascension for ICRF
// evaluators, ecliptic longitude for ecliptic ones). Only the aspect to a
// longitude and the ecliptic longitude batch rotate the ICRF difference
// vector to the true ecliptic and equinox of date.
//
// The objectives keep references to their evaluators: the caller keeps them
// alive for as long as the objective is used. They touch no Python object.
#pragma once

#include <vector>

#include "ephemeris/evaluator.hpp"
#include "numerics/solvers.hpp"

namespace orvix::native {

// Root tolerance of every longitude and occultation search, days.
inline constexpr double kSearchToleranceDays = 1e-12;

// longitude_difference_core(target, reference, observer, t).
ScalarObjective conjunction_objective(const IEvaluator& target, const IEvaluator& reference,
                                      const IEvaluator& observer);
// wrap(longitude difference - aspect_deg); aspect_deg must be finite.
ScalarObjective aspect_objective(const IEvaluator& target, const IEvaluator& reference, const IEvaluator& observer,
                                 double aspect_deg);
// wrap(L - angle_a_deg - angle_b_deg), L the true ecliptic longitude of date
// of target minus observer, with t taken as JD TT for the nutation (the
// calling thread's cache); both angles must be finite.
ScalarObjective aspect_to_longitude_objective(const IEvaluator& target, const IEvaluator& observer,
                                              double angle_a_deg, double angle_b_deg);
// Longitude rate of target minus observer in the x-y plane, degrees per day;
// 0 on the z axis.
ScalarObjective station_objective(const IEvaluator& target, const IEvaluator& observer);
// Longitude of target minus observer within its 30-degree sign, in (-15, 15].
ScalarObjective ingress_objective(const IEvaluator& target, const IEvaluator& observer);

// The searches: find_roots of the objective over [start, end] with the given
// step (its refusals of non-finite bounds and bad steps apply before any
// evaluation). Conjunctions include oppositions, aspects the aspect + 180
// passages, aspects to a longitude the opposite point, ingresses the middles
// of the signs: each reduced objective jumps there and the jump is refined
// like a root.
std::vector<double> find_conjunctions(const IEvaluator& target, const IEvaluator& reference,
                                      const IEvaluator& observer, double start, double end, double step);
std::vector<double> find_aspects(const IEvaluator& target, const IEvaluator& reference, const IEvaluator& observer,
                                 double aspect_deg, double start, double end, double step);
std::vector<double> find_aspects_to_longitude(const IEvaluator& target, const IEvaluator& observer,
                                              double angle_a_deg, double angle_b_deg, double start, double end,
                                              double step);
std::vector<double> find_stations(const IEvaluator& target, const IEvaluator& observer, double start, double end,
                                  double step);
std::vector<double> find_ingresses(const IEvaluator& target, const IEvaluator& observer, double start, double end,
                                   double step);

// One value per epoch, in order; the first failing epoch ends the batch.
// Longitude differences in (-180, 180].
std::vector<double> longitude_difference_batch(const IEvaluator& target, const IEvaluator& reference,
                                               const IEvaluator& observer, const std::vector<double>& epochs);
// True ecliptic longitudes of date of target minus observer in [0, 360),
// nutation from a cache local to the call; coincident bodies give 0.
std::vector<double> ecliptic_longitude_batch(const IEvaluator& target, const IEvaluator& observer,
                                             const std::vector<double>& epochs);
// Declinations (degrees) of target minus observer; NaN for coincident bodies.
std::vector<double> declination_batch(const IEvaluator& target, const IEvaluator& observer,
                                      const std::vector<double>& epochs);

}  // namespace orvix::native

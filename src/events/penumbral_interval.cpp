/*
 * Finds the arc of azimuths whose cone generators strictly cross the WGS-84 ellipsoid, using the
 * signed half chord squared as the objective. azimuth_extrema_scan samples the objective on a grid
 * of 360 points and refines the highest and lowest samples by golden section. From the two refined
 * values, penumbral_lawful_azimuth_interval_core chooses among no intersection, a full circle and
 * a partial arc. For a partial arc, lawful_arc_endpoint walks from the maximum in each direction
 * to a sample with no positive half chord, then bisects back to the limb.
 */
#include "events/penumbral_interval.hpp"

#include <cmath>
#include <stdexcept>

#include "events/periodic_roots.hpp"
#include "numerics/conversions.hpp"

namespace orvix::native {
namespace {

// The walk may take as many steps as the scan has samples. 52 halvings shrink a one-step bracket
// by a factor of 2^52, below the double spacing of angles near one radian.
constexpr int kScanSamples = 360;
constexpr int kEndpointWalkSteps = 360;
constexpr int kEndpointBisections = 52;

// Every evaluation wraps theta first, so grids, walks and brackets may run past 0 or 2 pi.
double objective_at(const PenumbralShadowRow& row, double theta_rad) {
    return generator_half_chord_sq(row, wrap_azimuth(theta_rad));
}

[[noreturn]] void throw_not_finite() { throw std::runtime_error("penumbral azimuth objective must remain finite"); }

// Golden section of sign * F over the two degrees around grid sample `best`.
AzimuthSample refine_extremum(const PenumbralShadowRow& row, int best, double sign) {
    // The bracket runs one grid step on either side of best; for best = 0 it starts below zero,
    // which the wrapped objective allows.
    const double theta = wrap_azimuth(golden_section_midpoint(
        [&row, sign](double x) { return sign * objective_at(row, x); }, (best - 1) * kAzimuthGridStepRad,
        (best + 1) * kAzimuthGridStepRad));
    // The value is recomputed at the wrapped theta, so the sample holds the objective at exactly
    // its stored azimuth.
    const double value = generator_half_chord_sq(row, theta);
    // The refined value decides between "no intersection" and "full
    // circle"; a NaN would pass both tests, so it is refused here.
    if (!std::isfinite(value)) {
        throw_not_finite();
    }
    return {theta, value};
}

}  // namespace

AzimuthExtrema azimuth_extrema_scan(const PenumbralShadowRow& row) {
    int highest = 0;
    int lowest = 0;
    double highest_value = 0.0;
    double lowest_value = 0.0;
    for (int i = 0; i < kScanSamples; ++i) {
        const double value = objective_at(row, i * kAzimuthGridStepRad);
        if (!std::isfinite(value)) {
            throw_not_finite();
        }
        // i == 0 seeds both extremes with the first value. The strict comparisons keep the first
        // of several equal samples.
        if (i == 0 || value > highest_value) {
            highest = i;
            highest_value = value;
        }
        if (i == 0 || value < lowest_value) {
            lowest = i;
            lowest_value = value;
        }
    }
    // Flipping the sign of F lets one golden-section search refine both the maximum and the
    // minimum.
    const AzimuthSample refined_highest = refine_extremum(row, highest, -1.0);
    const AzimuthSample refined_lowest = refine_extremum(row, lowest, 1.0);
    return {refined_highest, refined_lowest};
}

double lawful_arc_endpoint(const PenumbralShadowRow& row, double theta_max_rad, int direction) {
    double outside = 0.0;
    bool found = false;
    // Steps away from the maximum one grid step at a time; the loop stops at the first sample
    // whose half chord is at most zero, leaving it in outside.
    for (int i = 1; i <= kEndpointWalkSteps && !found; ++i) {
        outside = theta_max_rad + i * direction * kAzimuthGridStepRad;
        found = objective_at(row, outside) <= 0.0;
    }
    if (!found) {
        throw std::runtime_error("partial penumbral cone arc has no limb endpoint");
    }
    // Orders the bracket so that lo < hi in either direction. The maximum end has positive F, and
    // the outside end has F <= 0.
    double lo = direction < 0 ? outside : theta_max_rad;
    double hi = direction < 0 ? theta_max_rad : outside;
    double f_lo = objective_at(row, lo);
    const double f_hi = objective_at(row, hi);
    double root = 0.0;
    if (f_lo == 0.0) {
        root = wrap_azimuth(lo);
    } else if (f_hi == 0.0) {
        root = wrap_azimuth(hi);
    } else if (f_lo * f_hi > 0.0) {
        throw std::runtime_error("periodic azimuth root requires a sign-changing bracket");
    } else {
        bool exact = false;
        for (int i = 0; i < kEndpointBisections && !exact; ++i) {
            const double m = (lo + hi) / 2.0;
            const double f_m = objective_at(row, m);
            if (f_m == 0.0) {
                root = wrap_azimuth(m);
                exact = true;
            } else if (f_m * f_lo <= 0.0) {
                hi = m;
            } else {
                lo = m;
                f_lo = f_m;
            }
        }
        // Without an exact zero, the endpoint is the midpoint of the final bracket.
        if (!exact) {
            root = wrap_azimuth((lo + hi) / 2.0);
        }
    }
    // Into [-pi, pi) through the same wrap as every other reduction, then
    // onto the requested side.
    double delta = wrap_azimuth(root - theta_max_rad + kPi) - kPi;
    // Puts the start below the maximum and the end above it, adding or removing one turn when the
    // short way round lands on the wrong side.
    if (direction < 0 && delta > 0.0) {
        delta -= kTwoPi;
    } else if (direction > 0 && delta < 0.0) {
        delta += kTwoPi;
    }
    // Example: theta_max = 0.1 and a root at 6.2 with direction -1 give delta of about -0.183, so
    // the start is about -0.083, outside [0, 2 pi).
    return theta_max_rad + delta;
}

LawfulAzimuthInterval penumbral_lawful_azimuth_interval_core(const PenumbralShadowRow& row) {
    const AzimuthExtrema extrema = azimuth_extrema_scan(row);
    const AzimuthSample& highest = extrema.highest;
    const AzimuthSample& lowest = extrema.lowest;
    // A nonpositive maximum means that no generator strictly crosses the ellipsoid, so there is no
    // arc.
    if (highest.value_km2 <= 0.0) {
        throw std::runtime_error("penumbral cone has no strict WGS-84 intersection");
    }
    // If even the minimum is nonnegative, every generator crosses; the arc is one full turn
    // starting at the maximum, flagged with 1.0.
    if (lowest.value_km2 >= 0.0) {
        return {highest.theta_rad, highest.theta_rad + kTwoPi, 1.0};
    }
    const double start = lawful_arc_endpoint(row, highest.theta_rad, -1);
    const double end = lawful_arc_endpoint(row, highest.theta_rad, +1);
    // This also refuses a zero delta, where an endpoint lands on the maximum itself.
    if (start < highest.theta_rad && highest.theta_rad < end) {
        return {start, end, 0.0};
    }
    throw std::runtime_error("lawful penumbral arc does not contain its maximum");
}

}  // namespace orvix::native

// The lawful azimuth interval of a penumbral shadow row: the arc of azimuths
// around the most deeply crossing generator on which the generators strictly
// cross the WGS-84 ellipsoid, or the full circle when all of them do. The
// objective is the signed half chord squared F(theta) of each generator.
#pragma once

#include "events/penumbral_geometry.hpp"

namespace orvix::native {

// [start, end, full_circle]: radians, unwrapped so that start < end;
// full_circle 1.0 for the whole circle, else 0.0.
struct LawfulAzimuthInterval {
    double start_rad = 0.0;
    double end_rad = 0.0;
    double full_circle = 0.0;
};

struct AzimuthSample {
    double theta_rad;
    double value_km2;
};

struct AzimuthExtrema {
    AzimuthSample highest;
    AzimuthSample lowest;
};

// The largest and the smallest F over the circle: one pass of 360 one-degree
// samples (the first non-finite one throws), then for each, the largest
// first, golden section over the two degrees around its best sample (lowest
// index on ties). Returns the refined azimuths in [0, 2 pi) and F there.
// Throws std::runtime_error "penumbral azimuth objective must remain finite"
// for a non-finite sample or refined value.
AzimuthExtrema azimuth_extrema_scan(const PenumbralShadowRow& row);

// The limb end of the lawful arc on one side (direction -1 or +1) of
// theta_max: a one-degree walk to the first F <= 0, then at most 52
// bisections. The result is unwrapped, on the requested side of theta_max
// and within pi of it. Throws std::runtime_error when the walk finds no
// F <= 0 in a full turn or the bracket has no sign change.
double lawful_arc_endpoint(const PenumbralShadowRow& row, double theta_max_rad, int direction);

// The interval of a validated shadow row. Throws std::runtime_error (no
// strict intersection, or the failures of the two operations above).
LawfulAzimuthInterval penumbral_lawful_azimuth_interval_core(const PenumbralShadowRow& row);

}  // namespace orvix::native

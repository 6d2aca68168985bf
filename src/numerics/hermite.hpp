// SPK type 13 interpolation: Hermite polynomial through a window of states.
#pragma once

#include <cstddef>

namespace orvix::native {

// epochs: state_count Julian dates TDB, strictly increasing (not checked).
// states: 6 x state_count, component-major (x of every node, then y, z, then
// vx, vy, vz in km/s). Fills out[0..5] with position (km) and velocity
// (km/day) at jd. Throws std::invalid_argument for an empty table, a window
// outside [1, state_count] or a non-finite jd.
void type13_interpolate(const double* epochs, const double* states, std::size_t state_count, std::size_t window,
                        double jd, double* out);

}  // namespace orvix::native

#include "numerics/hermite.hpp"
#include "numerics/epoch.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace orvix::native {

namespace {

// First node of the window: centred on the first epoch not before jd, then
// pushed inside the table. Signed arithmetic, since lb - window / 2 may be
// negative near the start of the table.
std::size_t window_start(const double* epochs, std::size_t state_count, std::size_t window, double jd) {
    const std::ptrdiff_t lower_bound =
        std::lower_bound(epochs, epochs + state_count, jd) - epochs;
    std::ptrdiff_t first = lower_bound - static_cast<std::ptrdiff_t>(window / 2);
    if (first < 0) {
        first = 0;
    }
    const std::ptrdiff_t last_first = static_cast<std::ptrdiff_t>(state_count - window);
    if (first > last_first) {
        first = last_first;
    }
    return static_cast<std::size_t>(first);
}

}  // namespace

void type13_interpolate(const double* epochs, const double* states, std::size_t state_count, std::size_t window,
                        double jd, double* out) {
    if (state_count == 0 || window == 0 || window > state_count || !std::isfinite(jd)) {
        throw std::invalid_argument(
            "SPK type-13 interpolation requires a finite epoch and a window in [1, state_count]");
    }
    const std::size_t first = window_start(epochs, state_count, window, jd);
    const std::size_t node_count = 2 * window;

    // Every node appears twice, so the divided differences of the doubled
    // pair are the velocity at that node (Hermite interpolation).
    std::vector<double> z(node_count);
    for (std::size_t m = 0; m < window; ++m) {
        const double t_s = (epochs[first + m] - kJ2000Jd) * kSecondsPerDay;
        z[2 * m] = t_s;
        z[2 * m + 1] = t_s;
    }
    const double t_request_s = (jd - kJ2000Jd) * kSecondsPerDay;

    std::vector<double> differences(node_count - 1);
    std::vector<double> newton(node_count);
    for (std::size_t c = 0; c < 3; ++c) {
        const double* position_km = states + c * state_count + first;
        const double* velocity_km_s = states + (c + 3) * state_count + first;

        for (std::size_t k = 0; k + 1 < node_count; ++k) {
            const std::size_t m = k / 2;
            if (k % 2 == 0) {
                differences[k] = velocity_km_s[m];
            } else {
                differences[k] = (position_km[m + 1] - position_km[m]) / (z[k + 1] - z[k]);
            }
        }
        newton[0] = position_km[0];
        newton[1] = differences[0];
        // Level l overwrites level l - 1 in place, ascending in m, so each
        // entry still reads the old value of its right neighbour.
        for (std::size_t level = 2; level < node_count; ++level) {
            for (std::size_t m = 0; m + level < node_count; ++m) {
                differences[m] = (differences[m + 1] - differences[m]) / (z[m + level] - z[m]);
            }
            newton[level] = differences[0];
        }

        double u = newton[node_count - 1];
        double slope = 0.0;
        for (std::size_t j = node_count - 1; j-- > 0;) {
            const double h = t_request_s - z[j];
            slope = slope * h + u;
            u = u * h + newton[j];
        }
        out[c] = u;
        out[c + 3] = slope * kSecondsPerDay;
    }
}

}  // namespace orvix::native

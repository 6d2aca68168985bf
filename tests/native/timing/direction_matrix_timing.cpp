// Wall-clock time of the direction matrix cores on one thread and on all
// cores, without the Python result building. Run by hand; not a test:
//   cmake -DORVIX_NATIVE_TESTS=ON -DORVIX_DIRECTION_TIMING=ON ... && ./direction_matrix_timing [threads]
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "astrology/placidian_directions.hpp"
#include "astrology/primary_directions.hpp"
#include "numerics/conversions.hpp"

namespace {

using orvix::native::DirectionMatrix;
using orvix::native::NativeSpeculumPoint;

// Times under_pole_arcs_matrix with methods R and T, and placidian_arcs_matrix, over synthetic
// skies of 100, 300 and 1000 points. sky_points derives every speculum field from a fixed seed, so
// runs are comparable. best_seconds keeps the fastest of several runs, and main times each
// function on one OpenMP thread and then on the requested count, printing nanoseconds per cell and
// their ratio.
constexpr double kGeoLatDeg = 47.0;

// Points of one sky at one sidereal time, with their own semi-arcs.
std::vector<NativeSpeculumPoint> sky_points(std::size_t count) {
    std::mt19937_64 rng(20260601);
    std::uniform_real_distribution<double> ra_deg(0.0, 360.0);
    // Declinations within 24 degrees keep |tan(dec) tan(47 deg)| below about 0.48, so the acos
    // argument stays inside [-1, 1] and every semi-arc is finite.
    std::uniform_real_distribution<double> dec_deg(-24.0, 24.0);
    const double lst_deg = 133.0;
    std::vector<NativeSpeculumPoint> points(count);
    for (NativeSpeculumPoint& point : points) {
        point.ra = ra_deg(rng);
        point.dec = dec_deg(rng);
        // std::remainder maps the hour angle into [-180, 180]; negative values are east of the
        // meridian.
        point.ha = std::remainder(lst_deg - point.ra, 360.0);
        point.dsa = std::acos(-std::tan(point.dec * orvix::native::kDegreesToRadians) *
                              std::tan(kGeoLatDeg * orvix::native::kDegreesToRadians)) *
                    orvix::native::kRadiansToDegrees;
        point.nsa = 180.0 - point.dsa;
        point.upper = std::fabs(point.ha) <= point.dsa;
        // f runs from -1 to 1 across the diurnal semi-arc and grows past 1 in magnitude below the
        // horizon, keeping the hour angle's sign; with dec 0, dsa = nsa = 90, and ha = 135 gives f
        // = 1 + 45 / 90 = 1.5.
        point.f = point.upper ? point.ha / point.dsa
                              : std::copysign(1.0 + (std::fabs(point.ha) - point.dsa) / point.nsa, point.ha);
        point.is_eastern = point.ha < 0.0;
    }
    return points;
}

// Best of `repeats` runs, in seconds.
double best_seconds(const std::function<DirectionMatrix()>& run, int repeats) {
    double best = 1e300;
    for (int k = 0; k < repeats; ++k) {
        const auto start = std::chrono::steady_clock::now();
        const DirectionMatrix matrix = run();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        // An empty result aborts, so a broken call cannot pass as a fast one.
        if (matrix.cells.empty()) {
            std::abort();
        }
        best = std::min(best, elapsed.count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    // The optional first argument sets the parallel thread count; without it, all processors are
    // used.
    const int many = argc > 1 ? std::atoi(argv[1]) : omp_get_num_procs();
    std::printf("cores: %d, parallel run on %d threads\n", omp_get_num_procs(), many);
    std::printf("%-10s %6s %14s %14s %14s %8s\n", "method", "N", "1 thread ns/c", "many ns/cell", "many s", "ratio");
    for (const std::size_t count : {100, 300, 1000}) {
        const std::vector<NativeSpeculumPoint> points = sky_points(count);
        const std::pair<const char*, std::function<DirectionMatrix()>> runs[] = {
            {"R", [&] { return orvix::native::under_pole_arcs_matrix(points, kGeoLatDeg, "R"); }},
            {"T", [&] { return orvix::native::under_pole_arcs_matrix(points, kGeoLatDeg, "T"); }},
            {"Placidian", [&] {
                 return orvix::native::placidian_arcs_matrix(points, orvix::native::PlacidianConverse::swapped_roles);
             }},
        };
        // Three repeats at 1000 points, where each matrix has a million cells, and ten otherwise.
        const int repeats = count >= 1000 ? 3 : 10;
        const double cells = static_cast<double>(count * count);
        for (const auto& [name, run] : runs) {
            // omp_set_num_threads sets the count for later parallel regions, so it is set before
            // each of the two timings; the last column is serial time over parallel time.
            omp_set_num_threads(1);
            const double serial = best_seconds(run, repeats);
            omp_set_num_threads(many);
            const double parallel = best_seconds(run, repeats);
            std::printf("%-10s %6zu %14.1f %14.1f %14.6f %8.2f\n", name, count, serial / cells * 1e9,
                        parallel / cells * 1e9, parallel, serial / parallel);
        }
    }
    return 0;
}

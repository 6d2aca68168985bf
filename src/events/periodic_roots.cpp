/*
 * Finds every zero of a periodic azimuth objective on an interval by sampling a grid and then
 * running three searches that push candidates into one RootSearch. The first recursively splits
 * cells whose samples look suspicious, the second takes golden-section looks at sampled extrema
 * that may only touch zero, and the third probes geometrically inward from both ends. The passes
 * can find the same root more than once, so dedupe_periodic_angles wraps, sorts and merges the
 * candidates at the end. RootSearch holds the objective by reference, which stays valid because
 * the search lives only inside find_azimuth_roots.
 */
#include "events/periodic_roots.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "events/penumbral_geometry.hpp"
#include "numerics/conversions.hpp"

namespace orvix::native {
namespace {

// Grid cells are at most one degree wide, and one degree reaches this width after 14 halvings
// (about 6.1e-5 degree), so this limit, not the depth of 24, is what stops the splitting.
constexpr double kMinimumSplitWidthRad = 1e-4 * kDegreesToRadians;
constexpr int kMaximumSplitDepth = 24;
constexpr double kDipFactor = 0.8;
constexpr int kBisectionEvaluations = 56;
constexpr int kGoldenReductions = 56;
constexpr int kEndProbeHalvings = 44;
// Widest domain accepted: twice the full circle. Anything wider is a caller
// error, and an unbounded width would size the grid without limit.
constexpr double kMaximumDomainWidthRad = 2.0 * kTwoPi;

bool is_zero(double value) { return std::fabs(value) <= kAzimuthValueTolerance; }

class RootSearch {
public:
    explicit RootSearch(const AzimuthObjective& f) : f_(f) {}

    // Besides sign changes and near-zero values, a cell is suspicious when its midpoint is not
    // between its ends, since (f_hi - f_m)(f_m - f_lo) <= 0 means the three samples are not
    // monotone and may hide a pair of roots. At a leaf, each half with a sign change is bisected,
    // and values within tolerance are taken directly. Neighbouring leaves can therefore both
    // record their shared end.
    void bracket(double lo, double hi, double f_lo, double f_hi, int depth) {
        const double m = (lo + hi) / 2.0;
        const double f_m = f_(m);
        const bool left_changes = f_lo * f_m < 0.0;
        const bool right_changes = f_m * f_hi < 0.0;
        const bool suspicious = left_changes || right_changes || is_zero(f_lo) || is_zero(f_m) || is_zero(f_hi) ||
                                (f_hi - f_m) * (f_m - f_lo) <= 0.0 ||
                                std::fabs(f_m) <= kDipFactor * std::min(std::fabs(f_lo), std::fabs(f_hi));
        if (suspicious && hi - lo > kMinimumSplitWidthRad && depth < kMaximumSplitDepth) {
            bracket(lo, m, f_lo, f_m, depth + 1);
            bracket(m, hi, f_m, f_hi, depth + 1);
            return;
        }
        if (left_changes) {
            roots_.push_back(bisect_azimuth_root(f_, lo, m, f_lo, f_m));
        } else if (is_zero(f_lo)) {
            roots_.push_back(lo);
        }
        if (right_changes) {
            roots_.push_back(bisect_azimuth_root(f_, m, hi, f_m, f_hi));
        } else if (is_zero(f_m)) {
            roots_.push_back(m);
        }
        if (is_zero(f_hi)) {
            roots_.push_back(hi);
        }
    }

    // A sampled extremum may touch 0 between grid points without any sign
    // change on the grid: refine it and bisect on both sides.
    void touching_extremum(double x_prev, double x_next, double f_prev, double f_j, double f_next) {
        double m = 0.0;
        double v = 0.0;
        // A sampled maximum is refined by minimising -f. If the refined peak is still below
        // -tolerance, the objective never reaches zero there and nothing is added.
        if (f_j >= f_prev && f_j >= f_next) {
            m = golden_section_midpoint([this](double x) { return -f_(x); }, x_prev, x_next);
            v = f_(m);
            if (!(v >= -kAzimuthValueTolerance)) {
                return;
            }
        } else if (f_j <= f_prev && f_j <= f_next) {
            m = golden_section_midpoint(f_, x_prev, x_next);
            v = f_(m);
            if (!(v <= kAzimuthValueTolerance)) {
                return;
            }
        } else {
            return;
        }
        // The test includes v at zero, where bisect_azimuth_root returns an end directly.
        if (v * f_prev <= 0.0) {
            roots_.push_back(bisect_azimuth_root(f_, x_prev, m, f_prev, v));
        }
        if (v * f_next <= 0.0) {
            roots_.push_back(bisect_azimuth_root(f_, m, x_next, v, f_next));
        }
    }

    // Dense probes from an end inwards, for roots where the objective turns
    // steep against the end of the domain.
    void end_probes(double end, double direction, double half_width) {
        // Offsets are 0, outer and outer/2 down to outer/2^44, so the probes crowd towards the
        // end. Capping at half the width keeps the sweeps from the two ends within their own
        // halves.
        const double outer = std::min(half_width, kAzimuthGridStepRad);
        std::vector<double> offsets{0.0, outer};
        double offset = outer;
        for (int i = 1; i <= kEndProbeHalvings; ++i) {
            offset /= 2.0;
            offsets.push_back(offset);
        }
        std::sort(offsets.begin(), offsets.end());
        offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
        std::vector<double> points(offsets.size());
        std::vector<double> values(offsets.size());
        for (std::size_t k = 0; k < offsets.size(); ++k) {
            points[k] = end + direction * offsets[k];
            values[k] = f_(points[k]);
        }
        for (std::size_t k = 0; k + 1 < points.size(); ++k) {
            // With direction -1 the points run downwards, so each pair is reordered into an
            // ascending bracket.
            const bool ascending = points[k] < points[k + 1];
            const double lo = ascending ? points[k] : points[k + 1];
            const double hi = ascending ? points[k + 1] : points[k];
            const double f_lo = ascending ? values[k] : values[k + 1];
            const double f_hi = ascending ? values[k + 1] : values[k];
            if (f_lo * f_hi < 0.0) {
                roots_.push_back(bisect_azimuth_root(f_, lo, hi, f_lo, f_hi));
            } else if (is_zero(f_lo)) {
                roots_.push_back(lo);
            } else if (is_zero(f_hi)) {
                roots_.push_back(hi);
            }
        }
    }

    std::vector<double>& roots() { return roots_; }

private:
    const AzimuthObjective& f_;
    std::vector<double> roots_;
};

}  // namespace

// r is the inverse golden ratio, about 0.618, so each reduction reuses one interior point and
// needs one new evaluation. After 56 reductions the bracket is about 2e-12 of its starting width.
double golden_section_midpoint(const AzimuthObjective& g, double lo, double hi) {
    const double r = (std::sqrt(5.0) - 1.0) / 2.0;
    double x1 = hi - r * (hi - lo);
    double x2 = lo + r * (hi - lo);
    double g1 = g(x1);
    double g2 = g(x2);
    for (int i = 0; i < kGoldenReductions; ++i) {
        if (g2 < g1) {
            lo = x1;
            x1 = x2;
            g1 = g2;
            x2 = lo + r * (hi - lo);
            g2 = g(x2);
        } else {
            hi = x2;
            x2 = x1;
            g2 = g1;
            x1 = hi - r * (hi - lo);
            g1 = g(x1);
        }
    }
    return (lo + hi) / 2.0;
}

double bisect_azimuth_root(const AzimuthObjective& f, double lo, double hi, double f_lo, double f_hi) {
    if (is_zero(f_lo)) {
        return lo;
    }
    if (is_zero(f_hi)) {
        return hi;
    }
    if (f_lo * f_hi > 0.0) {
        throw std::runtime_error("azimuth root bisection lost its sign bracket");
    }
    for (int i = 0; i < kBisectionEvaluations; ++i) {
        const double m = (lo + hi) / 2.0;
        const double value = f(m);
        // Keeps the sign change inside [lo, hi]. f_lo is updated only when lo moves, since only
        // its sign is used.
        if (value * f_lo <= 0.0) {
            hi = m;
        } else {
            lo = m;
            f_lo = value;
        }
        if (is_zero(value)) {
            return m;
        }
    }
    return (lo + hi) / 2.0;
}

std::vector<double> find_azimuth_roots(const AzimuthObjective& f, double a, double b) {
    const double width = b - a;
    if (!std::isfinite(a) || !std::isfinite(b) || a >= b || !std::isfinite(width) ||
        width > kMaximumDomainWidthRad) {
        throw std::runtime_error("azimuth root domain must be finite and ordered");
    }
    // cells ranges from 1 to 720 (4 pi over one degree), so h never exceeds one degree. For
    // example, a width of 2.5 degrees gives 3 cells of about 0.833 degree.
    const auto cells = std::max<unsigned>(1U, static_cast<unsigned>(std::ceil(width / kAzimuthGridStepRad)));
    const double h = width / cells;
    std::vector<double> x(cells + 1);
    std::vector<double> values(cells + 1);
    for (unsigned j = 0; j <= cells; ++j) {
        x[j] = a + j * h;
        values[j] = f(x[j]);
    }
    if (std::all_of(values.begin(), values.end(), is_zero)) {
        throw std::runtime_error("azimuth root objective vanishes on the whole domain");
    }
    RootSearch search(f);
    for (unsigned j = 0; j < cells; ++j) {
        search.bracket(x[j], x[j + 1], values[j], values[j + 1], 0);
    }
    // An extremum check needs a sample on each side of it.
    if (cells > 1) {
        for (unsigned j = 1; j < cells; ++j) {
            search.touching_extremum(x[j - 1], x[j + 1], values[j - 1], values[j], values[j + 1]);
        }
    }
    search.end_probes(a, +1.0, width / 2.0);
    search.end_probes(b, -1.0, width / 2.0);
    return dedupe_periodic_angles(std::move(search.roots()), kAzimuthMergeToleranceRad);
}

std::vector<double> dedupe_periodic_angles(std::vector<double> angles, double tol) {
    for (double& angle : angles) {
        angle = wrap_azimuth(angle);
    }
    std::sort(angles.begin(), angles.end());
    std::vector<double> kept;
    for (double angle : angles) {
        // Each angle is compared with the last kept angle: with 0, 0.6 tol and 1.2 tol, the middle
        // one is dropped and the third is kept.
        if (kept.empty() || angle - kept.back() > tol) {
            kept.push_back(angle);
        }
    }
    // Across the seam, with tol 0.01, the kept set {0.001, 2 pi - 0.002} has a gap of 0.003 and
    // keeps only 0.001.
    if (kept.size() >= 2 && tol >= std::min(kept.back() - kept.front(), kept.front() + kTwoPi - kept.back())) {
        kept.pop_back();
    }
    return kept;
}

}  // namespace orvix::native

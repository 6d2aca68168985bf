#include "lola/convex_hull.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

#include "numerics/conversions.hpp"

namespace orvix::native::lola {

namespace {

// Edges this close to parallel to the ray (or of no length) are skipped.
constexpr double kParallelFloor = 1e-12;
// Slack of the second pass along an edge. A ray aimed at a vertex can miss
// both edges that meet there by a rounding of e (about one ray in a hundred);
// the widened pass runs only when the exact one finds nothing.
constexpr double kEdgeSlack = 1e-9;

double turn(const Point2D& a, const Point2D& b, const Point2D& p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

void append_to_chain(std::vector<Point2D>& chain, const Point2D& p) {
    while (chain.size() >= 2 && turn(chain[chain.size() - 2], chain.back(), p) <= 0.0) {
        chain.pop_back();
    }
    chain.push_back(p);
}

// Farthest crossing with e in [-slack, 1 + slack], or -1 when there is none.
double farthest_crossing(const std::vector<Point2D>& hull, double s, double c, double slack) {
    double best = -1.0;
    const std::size_t count = hull.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Point2D& p = hull[i];
        const Point2D& q = hull[(i + 1) % count];
        const double dx = q.x - p.x;
        const double dy = q.y - p.y;
        const double den = dx * c - dy * s;
        if (std::fabs(den) < kParallelFloor) {
            continue;
        }
        const double u = (p.y * dx - p.x * dy) / den;
        if (!(u >= 0.0)) {
            continue;
        }
        const double e = (p.y * s - p.x * c) / den;
        if (!(e >= -slack && e <= 1.0 + slack)) {
            continue;
        }
        if (best < 0.0 || u > best) {
            best = u;
        }
    }
    return best;
}

}  // namespace

std::vector<Point2D> convex_hull_2d(const std::vector<Point2D>& points) {
    std::vector<Point2D> sorted;
    sorted.reserve(points.size());
    std::copy_if(points.begin(), points.end(), std::back_inserter(sorted),
                 [](const Point2D& p) { return !std::isnan(p.x) && !std::isnan(p.y); });
    if (sorted.size() < 2) {
        return sorted;
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const Point2D& a, const Point2D& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    sorted.erase(std::unique(sorted.begin(), sorted.end(),
                             [](const Point2D& a, const Point2D& b) { return a.x == b.x && a.y == b.y; }),
                 sorted.end());
    if (sorted.size() < 3) {
        return sorted;
    }
    std::vector<Point2D> lower;
    std::vector<Point2D> upper;
    for (const Point2D& p : sorted) {
        append_to_chain(lower, p);
    }
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        append_to_chain(upper, *it);
    }
    lower.pop_back();
    upper.pop_back();
    lower.insert(lower.end(), upper.begin(), upper.end());
    return lower;
}

double ray_hull_intersection(const std::vector<Point2D>& hull, double position_angle_deg,
                             double fallback_radius_km) {
    if (hull.empty()) {
        return fallback_radius_km;
    }
    const double t = position_angle_deg * kDegreesToRadians;
    const double s = std::sin(t);
    const double c = std::cos(t);
    double best = farthest_crossing(hull, s, c, 0.0);
    if (best < 0.0) {
        best = farthest_crossing(hull, s, c, kEdgeSlack);
    }
    return best >= 0.0 ? best : fallback_radius_km;
}

}  // namespace orvix::native::lola

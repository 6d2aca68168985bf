// Convex hull of sky-plane limb points and the hull radius along a position
// angle. x is east and y north, in km; position angle t points along
// (sin t, cos t).
#pragma once

#include <vector>

namespace orvix::native::lola {

struct Point2D {
    double x = 0.0;
    double y = 0.0;

    Point2D() = default;
    Point2D(double x_km, double y_km) : x(x_km), y(y_km) {}
};

// Monotone chain (Andrew): the hull counter-clockwise from the smallest
// (x, y) point, each vertex once, points on edges left out. Points with a NaN
// coordinate are dropped first (they have no place in the sort order); with
// fewer than two points left the input is returned as it is, and with fewer
// than three distinct points those points, sorted.
std::vector<Point2D> convex_hull_2d(const std::vector<Point2D>& points);

// Distance from the origin to the farthest crossing of the ray at
// position_angle_deg with the closed polygon `hull`, or fallback_radius_km
// when the ray meets no edge.
double ray_hull_intersection(const std::vector<Point2D>& hull, double position_angle_deg,
                             double fallback_radius_km);

}  // namespace orvix::native::lola

#include "events/heliacal.hpp"

namespace orvix::native {

namespace {

constexpr double kArcusVisionisFloorDeg = 3.0;

// Base arcus visionis by magnitude: the first row whose bound the magnitude
// does not exceed.
double arcus_visionis_base_deg(double mag) {
    struct Row {
        double max_mag;
        double base_deg;
    };
    constexpr Row kRows[] = {{-4.0, 5.0}, {-2.0, 6.5}, {-1.0, 7.5}, {0.0, 9.0},
                             {1.0, 10.0}, {2.0, 11.0}, {3.0, 12.0}, {4.0, 13.0}};
    for (const Row& row : kRows) {
        if (mag <= row.max_mag) {
            return row.base_deg;
        }
    }
    return 14.5;
}

}  // namespace

double arcus_visionis(double mag, double limiting_mag, double extinction_k) {
    const double required =
        (6.5 - limiting_mag) * 0.8 + arcus_visionis_base_deg(mag) + (extinction_k - 0.25) * 4.0;
    return required > kArcusVisionisFloorDeg ? required : kArcusVisionisFloorDeg;
}

}  // namespace orvix::native

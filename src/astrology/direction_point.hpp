// One body or chart point as the primary directions read it. Degrees.
#pragma once

#include <string>

namespace orvix::native {

// A plain value record, copied wherever it goes. lon and lat are carried for
// the caller only; no direction reads them.
struct NativeSpeculumPoint {
    std::string name;
    double lon = 0.0;
    double lat = 0.0;
    double ra = 0.0;
    double dec = 0.0;
    // Negative east of the meridian.
    double ha = 0.0;
    double dsa = 0.0;
    double nsa = 0.0;
    // Above the horizon: the hour angle is measured in the diurnal semi-arc.
    bool upper = true;
    // Placidian position in semi-arcs: 0 on the upper meridian, +-1 on the
    // horizon, +-2 on the lower meridian; its sign follows the hour angle.
    double f = 0.0;
    bool is_eastern = false;
};

}  // namespace orvix::native

// States seen from an observer on the WGS-84 ellipsoid instead of the
// geocentre.
#pragma once

#include <memory>

#include "ephemeris/evaluator.hpp"

namespace orvix::native {

// Source state minus the site's position and velocity. The site (geodetic
// latitude and east longitude in degrees, elevation in metres) is turned by
// IAU 2006 Greenwich mean sidereal time, taking the epoch itself as JD UT; no
// polar motion, equation of the equinoxes or nutation. The source's frame is
// taken to be equatorial with its z axis along the rotation axis; the site
// moves at 6.30038736 rad/day about it. An empty source throws
// std::invalid_argument "TopocentricEvaluator requires a source evaluator".
class TopocentricEvaluator final : public IEvaluator {
public:
    TopocentricEvaluator(std::shared_ptr<IEvaluator> source, double lat_deg, double lon_deg, double elevation_m);

protected:
    void compute_state(double jd, StateVessel& out) const override;

private:
    std::shared_ptr<IEvaluator> source_;
    double lat_deg_;
    double lon_deg_;
    double elevation_m_;
};

}  // namespace orvix::native

// A star from catalogue data as a position evaluator, so that stars take part
// in the same computations as bodies of the kernels.
#pragma once

#include <array>

#include "ephemeris/evaluator.hpp"

namespace orvix::native {

// Position in km at JD (years counted from J2000), velocity zero. ra_deg,
// dec_deg: direction at J2000; pmra_mas, pmdec_mas: proper motion in mas per
// Julian year along the east and north vectors (pmra without a cos(dec)
// factor); parallax in mas (at most 1e-9: a fixed distance of 9.4607e18 km
// and no radial motion); rv in km/s. Any floats are accepted: a NaN in the data
// gives NaN positions.
class FixedStarEvaluator final : public IEvaluator {
public:
    FixedStarEvaluator(double ra_deg, double dec_deg, double pmra_mas, double pmdec_mas, double parallax_mas,
                       double rv_km_per_s);

protected:
    void compute_state(double jd, StateVessel& out) const override;

private:
    double pm_east_rad_per_year_;
    double pm_north_rad_per_year_;
    double parallax_mas_;
    double rv_km_per_s_;
    std::array<double, 3> unit_;
    std::array<double, 3> east_;
    std::array<double, 3> north_;
};

}  // namespace orvix::native

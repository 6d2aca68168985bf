// A time series of penumbral cones, scanned for one site's clearance:
// the largest sampled clearance and the epoch triples around every local
// maximum, for the caller to refine.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "events/penumbral_geometry.hpp"
#include "numerics/vec3.hpp"

namespace orvix::native {

struct PenumbralClearanceScan {
    double sampled_maximum = 0.0;  // km; minus infinity when every clearance is NaN
    // [epoch before, epoch at, epoch after] of each local maximum, in epoch order.
    std::vector<std::array<double, 3>> local_maximum_brackets;
};

class PenumbralClearanceScanner {
public:
    // At least three strictly increasing finite epochs (any time scale), one
    // valid cone row each. Throws std::invalid_argument with the first
    // failure in index order.
    PenumbralClearanceScanner(std::vector<double> epochs, std::vector<PenumbralConeRow> rows);

    std::size_t size() const { return epochs_.size(); }

    // Clearances (km) of the site from every cone, plus the witness cone at
    // its epoch unless a scanner epoch equals it. The witness epoch must lie
    // in [first, last]. Throws std::invalid_argument, before any sampling, on
    // a non-finite site or epoch, an epoch outside, or an invalid row.
    PenumbralClearanceScan scan(const Vec3& site_xyz_itrf_km, double witness_epoch,
                                const PenumbralConeRow& witness_row) const;

private:
    std::vector<double> epochs_;
    std::vector<PenumbralConeRow> rows_;
};

}  // namespace orvix::native

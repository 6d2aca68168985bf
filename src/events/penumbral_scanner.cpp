/*
 * Validates paired epochs and cone rows once, then for each call computes one site's cone
 * clearance at every epoch and at a witness cone placed at its epoch. It reports the largest
 * sample and the epoch triples around interior local maxima. The constructor's checks are what
 * scan relies on: three or more strictly increasing finite epochs bound the witness interval and
 * give lower_bound a sorted range. A NaN clearance stays in the sample list but never becomes the
 * maximum, nor the centre or a neighbour of a bracket.
 */
#include "events/penumbral_scanner.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace orvix::native {
namespace {

struct ClearanceSample {
    double epoch;
    double clearance_km;
};

}  // namespace

PenumbralClearanceScanner::PenumbralClearanceScanner(std::vector<double> epochs, std::vector<PenumbralConeRow> rows)
    : epochs_(std::move(epochs)), rows_(std::move(rows)) {
    // Three samples give at least one interior point with a neighbour on each side.
    if (epochs_.size() < 3 || rows_.size() != epochs_.size()) {
        throw std::invalid_argument("penumbral clearance scanner requires at least three paired epochs and shadows");
    }
    for (std::size_t i = 0; i < epochs_.size(); ++i) {
        if (!std::isfinite(epochs_[i])) {
            throw std::invalid_argument("penumbral clearance epochs must be finite");
        }
        if (i > 0 && !(epochs_[i] > epochs_[i - 1])) {
            throw std::invalid_argument("penumbral clearance epochs must be strictly increasing");
        }
        validate_shadow_row(rows_[i]);
    }
}

PenumbralClearanceScan PenumbralClearanceScanner::scan(const Vec3& site_xyz_itrf_km, double witness_epoch,
                                                       const PenumbralConeRow& witness_row) const {
    if (!is_finite(site_xyz_itrf_km)) {
        throw std::invalid_argument("penumbral clearance site must be finite");
    }
    if (!std::isfinite(witness_epoch)) {
        throw std::invalid_argument("penumbral clearance witness epoch must be finite");
    }
    if (witness_epoch < epochs_.front() || witness_epoch > epochs_.back()) {
        throw std::invalid_argument("penumbral clearance witness epoch must lie inside the scanner interval");
    }
    validate_shadow_row(witness_row);

    // The witness goes straight to its place in epoch order, which is what
    // appending it and sorting by epoch would give.
    const auto witness_slot = std::lower_bound(epochs_.begin(), epochs_.end(), witness_epoch);
    // The witness lies in [front, back], so the slot is never end(). On an exact epoch match the
    // scanner's own row is sampled instead. For epochs {0, 1, 2}, witness 0.5 gives four samples
    // with the witness at index 1, and witness 1 gives three.
    const bool add_witness = *witness_slot != witness_epoch;
    const auto witness_index = static_cast<std::size_t>(witness_slot - epochs_.begin());
    std::vector<ClearanceSample> samples;
    samples.reserve(epochs_.size() + 1);
    for (std::size_t i = 0; i < epochs_.size(); ++i) {
        if (add_witness && i == witness_index) {
            samples.push_back({witness_epoch, cone_clearance(witness_row, site_xyz_itrf_km)});
        }
        samples.push_back({epochs_[i], cone_clearance(rows_[i], site_xyz_itrf_km)});
    }

    PenumbralClearanceScan result;
    // Starts at minus infinity, so any non-NaN clearance replaces it.
    result.sampled_maximum = -std::numeric_limits<double>::infinity();
    for (const ClearanceSample& sample : samples) {
        if (sample.clearance_km > result.sampled_maximum) {
            result.sampled_maximum = sample.clearance_km;
        }
    }
    // Ties count as maxima: clearances 1, 3, 3, 2 give brackets centred on both 3s.
    for (std::size_t i = 1; i + 1 < samples.size(); ++i) {
        const double before = samples[i - 1].clearance_km;
        const double here = samples[i].clearance_km;
        const double after = samples[i + 1].clearance_km;
        // A NaN fails every "less than" test and would pass as a maximum;
        // a sample next to a NaN has no defined neighbour either.
        if (std::isnan(before) || std::isnan(here) || std::isnan(after) || here < before || here < after) {
            continue;
        }
        result.local_maximum_brackets.push_back({samples[i - 1].epoch, samples[i].epoch, samples[i + 1].epoch});
    }
    return result;
}

}  // namespace orvix::native

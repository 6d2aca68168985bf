// Spectral pieces of the physical visibility model: a table of direct
// extinction magnitudes interpolated between two rows, and the colour warp of
// photopic and scotopic response weights by a band's differential magnitudes.
#pragma once

#include <cstddef>
#include <vector>

namespace orvix::native {

// Kahan-compensated sum of a[i] * b[i] for i = 0 .. a.size() - 1, strictly in
// index order; 0 for an empty a. b must be at least as long as a. Built
// without fused multiply-add or reassociation, so the compensation survives.
double compensated_dot(const std::vector<double>& a, const std::vector<double>& b);

// Magnitudes of one interpolated row and their transmissions 10^(-0.4 m).
struct DirectExtinctionRow {
    std::vector<double> magnitudes;
    std::vector<double> transmissions;
};

// Extinction magnitudes, rows x spectral bins, row-major. Immutable after
// construction, so several threads may interpolate one kernel at once.
class PhysicalVisibilityDirectExtinctionKernel {
public:
    // std::invalid_argument unless the storage is a nonzero whole number of
    // nonempty rows of finite, nonnegative magnitudes.
    PhysicalVisibilityDirectExtinctionKernel(std::vector<double> extinction_magnitude, std::size_t spectral_bin_count);

    // Row low, moved towards row high by `fraction` in [0, 1] bin by bin.
    // std::out_of_range when either row is missing, high < low, or fraction
    // is not a finite value in [0, 1].
    DirectExtinctionRow interpolate(std::size_t low, std::size_t high, double fraction) const;

    std::size_t row_count() const { return storage_.size() / spectral_bin_count_; }

private:
    std::vector<double> storage_;
    std::size_t spectral_bin_count_;
};

// Response weights warped by a band's colour and renormalised.
struct ResolvedResponseWeights {
    double scotopic_to_photopic_ratio = 0.0;
    std::vector<double> photopic;
    std::vector<double> scotopic;
};

// Warps the base photopic and scotopic weights of each spectral bin (bin
// start wavelengths in nm, domain [first band, last band)) by the band's
// differential magnitude interpolated linearly in wavelength (factor
// 10^(-0.4 m), scaled by the largest factor), renormalises each set to unit
// sum and scales the base ratio by the change of the scotopic-to-photopic
// integral ratio. std::invalid_argument for malformed input,
// std::out_of_range for a bin outside the band, std::runtime_error for a
// nonfinite or nonpositive result.
ResolvedResponseWeights resolve_response_weights(const std::vector<double>& band_wavelength_nm,
                                                 const std::vector<double>& band_differential_magnitude,
                                                 const std::vector<double>& spectral_bin_start_nm,
                                                 double base_scotopic_to_photopic_ratio,
                                                 const std::vector<double>& base_photopic,
                                                 const std::vector<double>& base_scotopic);

}  // namespace orvix::native

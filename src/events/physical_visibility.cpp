/*
 * Provides two spectral helpers. The first is an extinction table, validated once and interpolated
 * between two rows into magnitudes and transmissions. The second is a colour warp that reshapes
 * photopic and scotopic bin weights by a band's differential magnitude. The warp interpolates a
 * magnitude at each bin start and converts it into a log factor. It then shifts the factors by
 * their maximum before exponentiating and renormalises each weight set with compensated_dot; the
 * same two integrals rescale the base scotopic-to-photopic ratio. All inputs are checked before
 * any arithmetic.
 */
#include "events/physical_visibility.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

namespace orvix::native {

namespace {

// -0.4 ln 10: exp(kColorWarpPerMagnitude * m) is 10^(-0.4 m).
constexpr double kColorWarpPerMagnitude = -0.9210340371976184;
// A magnitude of 0 gives transmission 1, and 5 gives 0.01.
constexpr double kTransmissionExponentPerMagnitude = -0.4;

// NaN and infinities fail isfinite, so only real values of 0 or more pass.
bool finite_nonnegative(double value) { return std::isfinite(value) && value >= 0.0; }

}  // namespace

double compensated_dot(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0.0;
    double compensation = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double term = a[i] * b[i] - compensation;
        const double next = sum + term;
        // (next - sum) is what was really added, so subtracting term leaves the rounding error,
        // which is removed from the next term.
        compensation = (next - sum) - term;
        sum = next;
    }
    return sum;
}

PhysicalVisibilityDirectExtinctionKernel::PhysicalVisibilityDirectExtinctionKernel(
    std::vector<double> extinction_magnitude, std::size_t spectral_bin_count)
    : storage_(std::move(extinction_magnitude)), spectral_bin_count_(spectral_bin_count) {
    // The bin count is tested first, so the modulo never divides by zero. Twelve values with 4
    // bins make 3 rows, while 10 values are rejected.
    if (spectral_bin_count_ == 0 || storage_.empty() || storage_.size() % spectral_bin_count_ != 0) {
        throw std::invalid_argument("direct-extinction storage must contain complete nonempty rows");
    }
    if (!std::all_of(storage_.begin(), storage_.end(), finite_nonnegative)) {
        throw std::invalid_argument("direct-extinction storage must be finite and nonnegative");
    }
}

DirectExtinctionRow PhysicalVisibilityDirectExtinctionKernel::interpolate(std::size_t low, std::size_t high,
                                                                          double fraction) const {
    const std::size_t rows = row_count();
    // low == high is allowed and returns that row exactly, but fraction must still be valid.
    if (low >= rows || high >= rows || high < low || !std::isfinite(fraction) || fraction < 0.0 || fraction > 1.0) {
        throw std::out_of_range("direct-extinction interpolation bracket is invalid");
    }
    DirectExtinctionRow out;
    out.magnitudes.reserve(spectral_bin_count_);
    out.transmissions.reserve(spectral_bin_count_);
    // Row r starts at r * spectral_bin_count_ in the row-major storage.
    const double* low_row = storage_.data() + low * spectral_bin_count_;
    const double* high_row = storage_.data() + high * spectral_bin_count_;
    for (std::size_t i = 0; i < spectral_bin_count_; ++i) {
        double magnitude = low_row[i];
        if (low != high) {
            // With low 1.0, high 3.0 and fraction 0.25, the result is 1.5 magnitudes, a
            // transmission of about 0.251.
            magnitude = magnitude + (high_row[i] - magnitude) * fraction;
        }
        out.magnitudes.push_back(magnitude);
        // pow rather than exp of the warp coefficient: 2.5 magnitudes must
        // give exactly 0.1, which exp(-0.921... * 2.5) misses by one ulp.
        out.transmissions.push_back(std::pow(10.0, magnitude * kTransmissionExponentPerMagnitude));
    }
    return out;
}

ResolvedResponseWeights resolve_response_weights(const std::vector<double>& band_wavelength_nm,
                                                 const std::vector<double>& band_differential_magnitude,
                                                 const std::vector<double>& spectral_bin_start_nm,
                                                 double base_scotopic_to_photopic_ratio,
                                                 const std::vector<double>& base_photopic,
                                                 const std::vector<double>& base_scotopic) {
    const std::size_t bands = band_wavelength_nm.size();
    const std::size_t bins = spectral_bin_start_nm.size();
    if (bands < 2 || band_differential_magnitude.size() != bands) {
        throw std::invalid_argument("band wavelengths and differential magnitudes must have equal length >= 2");
    }
    if (bins == 0 || base_photopic.size() != bins || base_scotopic.size() != bins) {
        throw std::invalid_argument("spectral bins and response weights must have equal nonzero length");
    }
    if (!std::isfinite(base_scotopic_to_photopic_ratio) || base_scotopic_to_photopic_ratio <= 0.0) {
        throw std::invalid_argument("base scotopic-to-photopic ratio must be positive and finite");
    }
    for (std::size_t i = 0; i < bands; ++i) {
        if (!std::isfinite(band_wavelength_nm[i]) || !std::isfinite(band_differential_magnitude[i]) ||
            (i > 0 && !(band_wavelength_nm[i] > band_wavelength_nm[i - 1]))) {
            throw std::invalid_argument(
                "band wavelengths must be finite and strictly increasing; magnitudes must be finite");
        }
    }
    for (std::size_t j = 0; j < bins; ++j) {
        if (!std::isfinite(spectral_bin_start_nm[j]) || !finite_nonnegative(base_photopic[j]) ||
            !finite_nonnegative(base_scotopic[j])) {
            throw std::invalid_argument("spectral bins and response weights must be finite; weights must be nonnegative");
        }
    }

    std::vector<double> log_correction(bins);
    for (std::size_t j = 0; j < bins; ++j) {
        const double x = spectral_bin_start_nm[j];
        // upper_bound finds the first band strictly above x. With bands {400, 500, 600}, x = 400
        // and x = 450 use k = 1, while x = 600 or below 400 throws.
        const auto upper = std::upper_bound(band_wavelength_nm.begin(), band_wavelength_nm.end(), x);
        if (upper == band_wavelength_nm.end() || upper == band_wavelength_nm.begin()) {
            throw std::out_of_range("spectral wavelength is outside the color-warp domain");
        }
        const std::size_t k = static_cast<std::size_t>(upper - band_wavelength_nm.begin());
        const double w0 = band_wavelength_nm[k - 1];
        const double m0 = band_differential_magnitude[k - 1];
        // Magnitudes 0 at 400 nm and 1 at 500 nm give 0.5 at 450 nm, a log correction of about
        // -0.4605.
        const double magnitude = (band_differential_magnitude[k] - m0) * ((x - w0) / (band_wavelength_nm[k] - w0)) + m0;
        log_correction[j] = magnitude * kColorWarpPerMagnitude;
        if (!std::isfinite(log_correction[j])) {
            throw std::runtime_error("color warp produced a nonfinite logarithmic correction");
        }
    }
    // Subtracting the largest log correction puts every factor in (0, 1], so exp cannot overflow.
    // The common scale cancels in both normalisations and in the ratio below.
    const double largest = *std::max_element(log_correction.begin(), log_correction.end());
    std::vector<double> warp(bins);
    for (std::size_t j = 0; j < bins; ++j) {
        warp[j] = std::exp(log_correction[j] - largest);
    }

    const double photopic_integral = compensated_dot(base_photopic, warp);
    const double scotopic_integral = compensated_dot(base_scotopic, warp);
    // All-zero weights give a zero integral and are rejected here.
    if (!std::isfinite(photopic_integral) || !std::isfinite(scotopic_integral) || photopic_integral <= 0.0 ||
        scotopic_integral <= 0.0) {
        throw std::runtime_error("resolved response integral is nonpositive or nonfinite");
    }
    ResolvedResponseWeights out;
    // A base ratio of 2.0 with warped integrals of 0.3 (scotopic) and 0.6 (photopic) gives 1.0.
    out.scotopic_to_photopic_ratio = scotopic_integral * base_scotopic_to_photopic_ratio / photopic_integral;
    if (!std::isfinite(out.scotopic_to_photopic_ratio) || out.scotopic_to_photopic_ratio <= 0.0) {
        throw std::runtime_error("resolved scotopic-to-photopic ratio is nonpositive or nonfinite");
    }
    out.photopic.resize(bins);
    out.scotopic.resize(bins);
    for (std::size_t j = 0; j < bins; ++j) {
        // Dividing by its own warped integral makes each set sum to 1 up to rounding.
        out.photopic[j] = warp[j] * base_photopic[j] / photopic_integral;
        out.scotopic[j] = warp[j] * base_scotopic[j] / scotopic_integral;
    }
    return out;
}

}  // namespace orvix::native

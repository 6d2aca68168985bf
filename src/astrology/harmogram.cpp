#include "astrology/harmogram.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>

#include "astrology/parallel_loops.hpp"
#include "numerics/conversions.hpp"

namespace orvix::native {

namespace {

// Below this amplitude a resultant has no meaningful direction.
constexpr double kPhaseAmplitudeFloor = 1e-12;
// A reduced phase this close below 360 is reported as 0.
constexpr double kPhaseWrapTolerance = 1e-12;

enum class OrbKernel { cosine_bell, top_hat, triangular, gaussian, unknown };

OrbKernel orb_kernel_from_mode(const std::string& orb_mode) {
    if (orb_mode == "cosine_bell") {
        return OrbKernel::cosine_bell;
    }
    if (orb_mode == "top_hat") {
        return OrbKernel::top_hat;
    }
    if (orb_mode == "triangular") {
        return OrbKernel::triangular;
    }
    if (orb_mode == "gaussian") {
        return OrbKernel::gaussian;
    }
    return OrbKernel::unknown;
}

// Strength of aspect at a folded separation `separation_deg` <= `orb_deg`.
// May be NaN (a zero orb or width); the caller never takes a NaN.
double orb_kernel_value(OrbKernel kernel, const std::string& orb_mode, double separation_deg, double orb_deg,
                        double sigma_deg) {
    switch (kernel) {
        case OrbKernel::cosine_bell:
            return (std::cos(kPi * separation_deg / orb_deg) + 1.0) / 2.0;
        case OrbKernel::top_hat:
            return 1.0;
        case OrbKernel::triangular:
            return 1.0 - separation_deg / orb_deg;
        case OrbKernel::gaussian: {
            const double z = separation_deg / sigma_deg;
            return std::exp(-0.5 * (z * z));
        }
        case OrbKernel::unknown:
            break;
    }
    // Reported only here, when a value is needed: with no sample in any orb
    // the result is the same whatever the mode.
    throw std::invalid_argument("unknown orb_mode: " + orb_mode);
}

// Count of harmonic_start .. harmonic_stop in 64 bits: stop - start + 1
// overflows an int when the range spans more than half of it.
std::size_t harmonic_range_count(int harmonic_start, int harmonic_stop) {
    if (harmonic_stop < harmonic_start) {
        return 0;
    }
    return static_cast<std::size_t>(static_cast<std::int64_t>(harmonic_stop) - harmonic_start + 1);
}

// Harmonic number j of the range starting at harmonic_start, in 64 bits.
std::int64_t harmonic_at(int harmonic_start, std::size_t j) {
    return static_cast<std::int64_t>(harmonic_start) + static_cast<std::int64_t>(j);
}

// Calls visit(d) for every difference of one trace sample, in the order the
// pairs are enumerated: every (j, k) in row order, or each unordered pair
// j <= k (j < k without self-pairs) when a set meets itself unordered. Each
// d is reduced to [0, 360).
template <typename Visit>
void for_each_difference(const std::vector<double>& a, const std::vector<double>& b, bool same_source_target,
                         bool ordered, bool include_self, Visit&& visit) {
    const std::size_t n_a = a.size();
    const std::size_t n_b = b.size();
    if (!same_source_target || ordered) {
        const bool skip_self = same_source_target && !include_self;
        for (std::size_t j = 0; j < n_a; ++j) {
            for (std::size_t k = 0; k < n_b; ++k) {
                if (skip_self && j == k) {
                    continue;
                }
                visit(normalize_degrees(a[j] - b[k]));
            }
        }
        return;
    }
    for (std::size_t j = 0; j < n_a; ++j) {
        for (std::size_t k = include_self ? j : j + 1; k < n_a; ++k) {
            visit(normalize_degrees(a[j] - a[k]));
        }
    }
}

}  // namespace

HarmonicComponent harmonic_component(int harmonic, double x, double y) {
    HarmonicComponent component;
    component.harmonic = harmonic;
    component.amplitude = std::hypot(x, y);
    // Written negated so that a NaN amplitude (an empty sampling) takes the
    // zero-phase branch too.
    if (!(component.amplitude >= kPhaseAmplitudeFloor)) {
        component.phase_deg = 0.0;
        return component;
    }
    const double phase_deg = normalize_degrees(std::atan2(y, x) * kRadiansToDegrees);
    component.phase_deg = (360.0 - phase_deg <= kPhaseWrapTolerance) ? 0.0 : phase_deg;
    return component;
}

std::vector<HarmonicComponent> harmogram_compute_components(const std::vector<double>& longitudes_deg,
                                                            const std::vector<int>& harmonics, bool raw_sum) {
    if (longitudes_deg.empty()) {
        throw std::invalid_argument("longitudes_deg must not be empty");
    }
    const double count = static_cast<double>(longitudes_deg.size());
    std::vector<HarmonicComponent> components;
    components.reserve(harmonics.size());
    for (const int harmonic : harmonics) {
        const double h = harmonic;
        double x = 0.0;
        double y = 0.0;
        for (const double lon_deg : longitudes_deg) {
            const double angle_rad = h * lon_deg * kDegreesToRadians;
            x += std::cos(angle_rad);
            y += std::sin(angle_rad);
        }
        if (!raw_sum) {
            x /= count;
            y /= count;
        }
        components.push_back(harmonic_component(harmonic, x, y));
    }
    return components;
}

HarmogramIntensity harmogram_intensity_components(int harmonic_number, int harmonic_start, int harmonic_stop,
                                                  int sample_count, const std::string& orb_mode,
                                                  double orb_width_deg, bool include_conjunction,
                                                  const std::string& orb_scaling_mode, double gaussian_width_deg,
                                                  bool gaussian_fwhm_mode) {
    if (harmonic_number < 1) {
        throw std::invalid_argument("harmonic_number must be positive");
    }
    if (orb_scaling_mode != "equated_to_harmonic_one") {
        throw std::invalid_argument("unsupported orb_scaling_mode: " + orb_scaling_mode);
    }
    const double n = harmonic_number;
    const double aspect_step_deg = 360.0 / n;
    const std::int64_t first_aspect = include_conjunction ? 0 : 1;
    const double orb_deg = orb_width_deg / n;
    double sigma_deg = gaussian_width_deg / n;
    if (gaussian_fwhm_mode) {
        sigma_deg /= 2.0 * std::sqrt(2.0 * std::log(2.0));
    }
    if (sample_count < 0) {
        throw std::length_error("sample_count must not be negative");
    }
    const OrbKernel kernel = orb_kernel_from_mode(orb_mode);

    const std::size_t harmonic_count = harmonic_range_count(harmonic_start, harmonic_stop);
    // Per-harmonic running sums over the samples, filled in one pass so that
    // no per-sample storage is needed however many samples there are. Each
    // sum still runs over the samples in ascending order.
    std::vector<double> sum_cos(harmonic_count, 0.0);
    std::vector<double> sum_sin(harmonic_count, 0.0);
    double weight_sum = 0.0;
    const double samples = sample_count;
    for (std::int64_t i = 0; i < sample_count; ++i) {
        const double theta_deg = static_cast<double>(i) * 360.0 / samples;
        double weight = 0.0;
        for (std::int64_t k = first_aspect; k < harmonic_number; ++k) {
            const double b_deg = normalize_degrees(theta_deg - static_cast<double>(k) * aspect_step_deg);
            const double separation_deg = b_deg >= 180.0 ? std::abs(b_deg - 360.0) : b_deg;
            if (separation_deg <= orb_deg) {
                const double value = orb_kernel_value(kernel, orb_mode, separation_deg, orb_deg, sigma_deg);
                if (value > weight) {
                    weight = value;
                }
            }
        }
        weight_sum += weight;
        // A zero weight adds +0 or -0 to every sum, which leaves a sum that
        // started at +0 bit for bit unchanged: skipping it only saves time.
        if (weight == 0.0) {
            continue;
        }
        for (std::size_t j = 0; j < harmonic_count; ++j) {
            const double h = static_cast<double>(harmonic_at(harmonic_start, j));
            const double angle_rad = -h * theta_deg * kDegreesToRadians;
            sum_cos[j] += weight * std::cos(angle_rad);
            sum_sin[j] += weight * std::sin(angle_rad);
        }
    }

    HarmogramIntensity result;
    const double inverse_samples = 1.0 / samples;  // infinite for no samples: every mean is then NaN
    result.h0_amplitude = weight_sum / samples;
    result.components.reserve(harmonic_count);
    for (std::size_t j = 0; j < harmonic_count; ++j) {
        const int harmonic = static_cast<int>(harmonic_at(harmonic_start, j));
        result.components.push_back(
            harmonic_component(harmonic, inverse_samples * sum_cos[j], inverse_samples * sum_sin[j]));
    }
    return result;
}

std::uint64_t harmogram_pair_count(std::size_t source_count, std::size_t target_count, bool same_source_target,
                                   bool ordered, bool include_self) {
    const std::uint64_t n = source_count;
    if (!same_source_target) {
        return n * static_cast<std::uint64_t>(target_count);
    }
    if (ordered) {
        return include_self ? n * n : n * (n == 0 ? 0 : n - 1);
    }
    // n (n +- 1) is even, so the halving is exact.
    return include_self ? n * (n + 1) / 2 : (n == 0 ? 0 : n * (n - 1) / 2);
}

HarmogramTraceBatchResult harmogram_trace_batch_core(const std::vector<std::vector<double>>& samples_source_lons,
                                                     const std::vector<std::vector<double>>& samples_target_lons,
                                                     bool same_source_target, bool ordered, bool include_self,
                                                     bool raw_sum, double h0_contribution,
                                                     const std::vector<int>& harmonics,
                                                     const std::vector<HarmonicComponent>& intensity_components) {
    const std::size_t sample_count = samples_source_lons.size();
    const std::size_t harmonic_count = harmonics.size();
    if (intensity_components.size() < harmonic_count) {
        throw std::invalid_argument("intensity_components must hold at least one entry per harmonic");
    }
    if (!same_source_target && samples_target_lons.size() < sample_count) {
        throw std::invalid_argument("samples_target_lons must hold at least as many samples as samples_source_lons");
    }

    // The spectrum as complex weights, once; entry j belongs to harmonics[j]
    // whatever harmonic it names.
    std::vector<double> weight_re(harmonic_count);
    std::vector<double> weight_im(harmonic_count);
    for (std::size_t j = 0; j < harmonic_count; ++j) {
        const double phase_rad = intensity_components[j].phase_deg * kDegreesToRadians;
        weight_re[j] = intensity_components[j].amplitude * std::cos(phase_rad);
        weight_im[j] = intensity_components[j].amplitude * std::sin(phase_rad);
    }

    HarmogramTraceBatchResult result;
    result.harmonic_count = harmonic_count;
    if (harmonic_count != 0 && sample_count > std::numeric_limits<std::size_t>::max() / harmonic_count) {
        throw std::bad_alloc();
    }
    result.trace.assign(sample_count, h0_contribution);
    result.components.resize(sample_count * harmonic_count);

    parallel_rows(static_cast<std::int64_t>(sample_count), parallel_loops_allowed(), [&](std::int64_t i) {
        const std::size_t row = static_cast<std::size_t>(i);
        const std::vector<double>& a = samples_source_lons[row];
        const std::vector<double>& b = same_source_target ? a : samples_target_lons[row];
        const std::uint64_t pair_count = harmogram_pair_count(a.size(), b.size(), same_source_target, ordered,
                                                              include_self);
        const double m = (raw_sum || pair_count == 0) ? 1.0 : 1.0 / static_cast<double>(pair_count);
        HarmonicComponent* out = result.components.data() + row * harmonic_count;
        // Until the pass over the differences ends, the row's amplitude
        // and phase slots hold the running sums of cos and sin. Each
        // difference is formed once for all harmonics and nothing is
        // allocated inside the parallel loop; every harmonic's sums still
        // run over the differences in their enumeration order.
        for (std::size_t j = 0; j < harmonic_count; ++j) {
            out[j] = HarmonicComponent{harmonics[j], 0.0, 0.0};
        }
        for_each_difference(a, b, same_source_target, ordered, include_self, [&](double d_deg) {
            for (std::size_t j = 0; j < harmonic_count; ++j) {
                const double angle_rad = static_cast<double>(harmonics[j]) * d_deg * kDegreesToRadians;
                out[j].amplitude += std::cos(angle_rad);
                out[j].phase_deg += std::sin(angle_rad);
            }
        });
        double total = h0_contribution;
        for (std::size_t j = 0; j < harmonic_count; ++j) {
            const double mc = m * out[j].amplitude;
            const double ms = m * out[j].phase_deg;
            out[j] = harmonic_component(harmonics[j], mc, ms);
            total += 2.0 * (mc * weight_re[j] - ms * weight_im[j]);
        }
        result.trace[row] = total;
    });
    return result;
}

}  // namespace orvix::native

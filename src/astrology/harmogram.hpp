// Harmonic analysis of ecliptic longitudes for harmograms: mean resultant
// vectors of chosen harmonics, the spectrum of a sampled orb (intensity)
// kernel, and the batch trace that projects the harmonics of pairwise
// longitude differences onto such a spectrum. Degrees at every interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvix::native {

// One harmonic of a resultant: amplitude = hypot(x, y); phase in [0, 360)
// degrees, 0.0 when the amplitude is below 1e-12 (or NaN) and when the
// reduced phase lies within 1e-12 of 360.
struct HarmonicComponent {
    int harmonic = 0;
    double amplitude = 0.0;
    double phase_deg = 0.0;
};

// The component of harmonic h for the resultant (x, y), by the phase rule above.
HarmonicComponent harmonic_component(int harmonic, double x, double y);

// For every entry h of `harmonics`, in order (zero, negatives and duplicates
// included): the resultant (sum cos(h L), sum sin(h L)) over the longitudes,
// divided by their count unless raw_sum. Throws std::invalid_argument
// "longitudes_deg must not be empty".
std::vector<HarmonicComponent> harmogram_compute_components(const std::vector<double>& longitudes_deg,
                                                            const std::vector<int>& harmonics, bool raw_sum);

struct HarmogramIntensity {
    double h0_amplitude = 0.0;
    std::vector<HarmonicComponent> components;  // harmonic_start .. harmonic_stop, ascending
};

// The orb function of harmonic N sampled at theta_i = i * 360 / S degrees
// (i = 0 .. S - 1): per sample the largest kernel value over the aspects
// k * 360 / N (k from 0 with the conjunction, else from 1) whose orb
// C = orb_width_deg / N holds the folded separation; kernels "cosine_bell",
// "top_hat", "triangular" and "gaussian" (sigma = gaussian_width_deg / N, a
// full width at half maximum when gaussian_fwhm_mode). Returns sum(w) / S and
// the direct DFT (1/S) sum w_i exp(-i h theta_i) for every h in
// [harmonic_start, harmonic_stop]. Throws, in this order: std::invalid_argument
// for N < 1 and for an orb_scaling_mode other than "equated_to_harmonic_one",
// std::length_error for S < 0, and std::invalid_argument "unknown orb_mode: "
// when a kernel value of an unknown mode is needed.
HarmogramIntensity harmogram_intensity_components(int harmonic_number, int harmonic_start, int harmonic_stop,
                                                  int sample_count, const std::string& orb_mode,
                                                  double orb_width_deg, bool include_conjunction,
                                                  const std::string& orb_scaling_mode, double gaussian_width_deg,
                                                  bool gaussian_fwhm_mode);

// Number of longitude differences one trace sample forms from `source_count`
// source and `target_count` target longitudes (the target count is not read
// when same_source_target). 64-bit: a few tens of thousands of longitudes
// already give more pairs than an int holds.
std::uint64_t harmogram_pair_count(std::size_t source_count, std::size_t target_count, bool same_source_target,
                                   bool ordered, bool include_self);

struct HarmogramTraceBatchResult {
    std::vector<double> trace;                 // one total strength per sample
    std::vector<HarmonicComponent> components;  // row-major: sample i, harmonic j at i * harmonic_count + j
    std::size_t harmonic_count = 0;
};

// For every source sample (in parallel, OpenMP static schedule; serially in
// a forked child): the mean (or, with raw_sum, the sum) of exp(i h d) over
// the pairwise differences d = A[j] - B[k] reduced to [0, 360), for each h of
// `harmonics`, and the total h0_contribution + sum_j 2 Re((m c + i m s) W_j),
// W_j being intensity_components[j] (matched by position) as a complex
// number. Throws std::invalid_argument, before any work, when there are fewer
// intensity components than harmonics or (unless same_source_target) fewer
// target samples than source samples. Reads its inputs only; touches nothing
// outside them, so it may run with the interpreter lock released.
HarmogramTraceBatchResult harmogram_trace_batch_core(const std::vector<std::vector<double>>& samples_source_lons,
                                                     const std::vector<std::vector<double>>& samples_target_lons,
                                                     bool same_source_target, bool ordered, bool include_self,
                                                     bool raw_sum, double h0_contribution,
                                                     const std::vector<int>& harmonics,
                                                     const std::vector<HarmonicComponent>& intensity_components);

}  // namespace orvix::native

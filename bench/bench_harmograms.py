"""Harmogram trace batch, intensity spectrum and components against numpy.

Trace batch: 10,000 samples of 15 longitudes (one set, unordered, no
self-pairs: 105 differences) x 24 harmonics, end to end (lists in, lists
out). Run in child processes with OMP_NUM_THREADS=1 and =8 (the thread count
is fixed when the OpenMP runtime starts), and against a numpy vectorised
re-implementation looping over the samples (resultants, components and
totals). Goals on 8 cores: 8 threads at least 5x faster than 1, and at least
5x faster than numpy.
For information: the intensity spectrum (S = 3600, harmonics 1..1799, a
direct sum) against np.fft of weights built in numpy, and one components call
(12 longitudes x 12 harmonics) against numpy.
Ratios are numpy / ours or 1 thread / 8 threads: above 1 means we are faster.

Run by hand:  PYTHONPATH=build/dev python3 bench/bench_harmograms.py
"""

import os
import sys

import numpy as np

import _orvix_native as native
from bench_support import best_of, output_with_threads

SAMPLES = 10_000
LONGITUDES = 15
HARMONICS = list(range(1, 25))
H0 = 0.2
SPECTRUM_SAMPLES = 3600
PER_CALL_REPEATS = 5_000


def trace_inputs():
    rng = np.random.default_rng(45)
    sources = rng.uniform(0.0, 360.0, size=(SAMPLES, LONGITUDES)).tolist()
    amplitudes = rng.uniform(0.0, 0.3, len(HARMONICS))
    phases_deg = rng.uniform(0.0, 360.0, len(HARMONICS))
    weights = [(h, float(a), float(p)) for h, a, p in zip(HARMONICS, amplitudes, phases_deg)]
    return sources, weights


def ours_trace(sources, weights, targets=None):
    return native.harmogram_trace_batch(
        samples_source_lons=sources, samples_target_lons=targets or [], same_source_target=targets is None,
        ordered=False, include_self=False, raw_sum=False, h0_contribution=H0, harmonics=HARMONICS,
        intensity_components=weights)


def numpy_trace(sources, weights):
    j, k = np.triu_indices(LONGITUDES, 1)
    h = np.array(HARMONICS, dtype=float)[:, None]
    w = np.array([a * np.exp(1j * np.radians(p)) for _, a, p in weights])
    trace, components = [], []
    for sample in sources:
        a = np.asarray(sample)
        d = np.mod(a[j] - a[k], 360.0)
        z = np.exp(1j * h * np.radians(d)).mean(axis=1)
        amplitude = np.abs(z)
        phase = np.where(amplitude < 1e-12, 0.0, np.mod(np.degrees(np.angle(z)), 360.0))
        trace.append(H0 + 2.0 * float(np.real(z @ w)))
        components.append(list(zip(HARMONICS, amplitude.tolist(), phase.tolist())))
    return trace, components


def trace_child():
    """Time the batch in this process; print the seconds."""
    sources, weights = trace_inputs()
    ours_trace(sources, weights)  # start the thread pool
    print(best_of(5, lambda: ours_trace(sources, weights)))


def trace_seconds(threads):
    return float(output_with_threads(__file__, threads, "--trace-child").strip())


def numpy_weights(n, orb_deg):
    theta = np.arange(SPECTRUM_SAMPLES) * 360.0 / SPECTRUM_SAMPLES
    c = orb_deg / n
    w = np.zeros(SPECTRUM_SAMPLES)
    for a in np.arange(n) * (360.0 / n):
        b = np.mod(theta - a, 360.0)
        e = np.minimum(b, 360.0 - b)
        w = np.maximum(w, np.where(e <= c, (np.cos(np.pi * e / c) + 1.0) / 2.0, 0.0))
    return w


def main():
    print(f"cores: os.cpu_count() = {os.cpu_count()}, usable by this process = {len(os.sched_getaffinity(0))}, "
          f"load average (1 min) = {os.getloadavg()[0]:.1f}")

    sources, weights = trace_inputs()
    ours_trace_result = ours_trace(sources, weights)
    numpy_trace_result = numpy_trace(sources, weights)
    assert np.allclose(ours_trace_result[0], numpy_trace_result[0], rtol=0.0, atol=1e-12)
    one = trace_seconds(1)
    eight = trace_seconds(8)
    numpy_s = best_of(3, lambda: numpy_trace(sources, weights))
    # The serial share: the same lists in and out around an almost empty core
    # (one longitude per sample meets one target: one difference).
    singles = [[sample[0]] for sample in sources]
    serial = best_of(5, lambda: ours_trace(singles, weights, targets=singles))
    print(f"trace batch {SAMPLES} x 105 pairs x {len(HARMONICS)} harmonics, end to end:")
    print(f"  1 thread {one * 1e3:8.1f} ms   8 threads {eight * 1e3:8.1f} ms   numpy {numpy_s * 1e3:8.1f} ms")
    print(f"  1 thread / 8 threads = {one / eight:6.2f}   (goal >= 5)")
    print(f"  numpy / 8 threads    = {numpy_s / eight:6.2f}   (goal >= 5)")
    print(f"  numpy / 1 thread     = {numpy_s / one:6.2f}")
    print(f"  serial share (conversion and result lists): {serial * 1e3:.1f} ms; with it, perfect scaling of the "
          f"rest would give 1 thread / 8 threads = {one / (serial + (one - serial) / 8):.2f}")

    n, orb = 4, 40.0
    stop = SPECTRUM_SAMPLES // 2 - 1

    def ours_spectrum():
        return native.harmogram_intensity_components(
            harmonic_number=n, harmonic_start=1, harmonic_stop=stop, sample_count=SPECTRUM_SAMPLES,
            orb_mode="cosine_bell", orb_width_deg=orb, include_conjunction=True,
            orb_scaling_mode="equated_to_harmonic_one")

    def numpy_spectrum():
        w = numpy_weights(n, orb)
        spectrum = np.fft.fft(w)[1:stop + 1] / SPECTRUM_SAMPLES
        return w.mean(), spectrum

    h0, components = ours_spectrum()
    reference_h0, reference = numpy_spectrum()
    ours_complex = np.array([a * np.exp(1j * np.radians(p)) for _, a, p in components])
    assert abs(h0 - reference_h0) < 1e-13 and np.max(np.abs(ours_complex - reference)) < 1e-12
    ours_s = best_of(3, ours_spectrum)
    fft_s = best_of(5, numpy_spectrum)
    print(f"intensity spectrum S = {SPECTRUM_SAMPLES}, harmonics 1..{stop} (direct sum, serial):")
    print(f"  ours {ours_s * 1e3:8.2f} ms   numpy fft {fft_s * 1e3:8.3f} ms   fft / ours = {fft_s / ours_s:6.3f}")

    rng = np.random.default_rng(7)
    longitudes = rng.uniform(0.0, 360.0, 12).tolist()
    harmonics = list(range(1, 13))
    h_column = np.array(harmonics, dtype=float)[:, None]

    def ours_components():
        for _ in range(PER_CALL_REPEATS):
            native.harmogram_compute_components(longitudes_deg=longitudes, harmonics=harmonics, raw_sum=False)

    def numpy_components():
        for _ in range(PER_CALL_REPEATS):
            z = np.exp(1j * h_column * np.radians(longitudes)).mean(axis=1)
            amplitude = np.abs(z)
            phase = np.where(amplitude < 1e-12, 0.0, np.mod(np.degrees(np.angle(z)), 360.0))
            list(zip(harmonics, amplitude.tolist(), phase.tolist()))

    ours_call = best_of(3, ours_components) / PER_CALL_REPEATS
    numpy_call = best_of(3, numpy_components) / PER_CALL_REPEATS
    print("components per call, 12 longitudes x 12 harmonics:")
    print(f"  ours {ours_call * 1e6:7.2f} us   numpy {numpy_call * 1e6:7.2f} us   numpy / ours = "
          f"{numpy_call / ours_call:6.2f}")


if __name__ == "__main__":
    if sys.argv[1:] == ["--trace-child"]:
        trace_child()
    else:
        main()

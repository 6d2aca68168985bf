"""Harmonic components of longitudes and the spectrum of the sampled orb
kernel, against numpy (mean resultants, an FFT of weights rebuilt from the
kernel definitions) and closed forms."""

import math

import numpy as np
import pytest

from _orvix_native import harmogram_compute_components, harmogram_intensity_components
from thread_support import ran_alongside

SCALING = "equated_to_harmonic_one"
INT_MAX = 2**31 - 1
INT_MIN = -(2**31)


def as_complex(component):
    _, amplitude, phase_deg = component
    return amplitude * np.exp(1j * np.radians(phase_deg))


def intensity(n, start, stop, samples, mode="top_hat", orb=40.0, conjunction=True, **kw):
    return harmogram_intensity_components(
        harmonic_number=n, harmonic_start=start, harmonic_stop=stop, sample_count=samples, orb_mode=mode,
        orb_width_deg=orb, include_conjunction=conjunction, orb_scaling_mode=SCALING, **kw)


# -- components of longitudes -------------------------------------------------

LONGITUDES = [12.5, 359.75, -47.0, 181.0, 725.25, 90.0, 0.0, 233.3, 1e-9]
HARMONICS = [1, 2, 0, -3, 7, 7, 12, -1, 180, 45]


@pytest.mark.parametrize("raw_sum", [False, True])
def test_components_match_numpy_mean_resultant(raw_sum):
    components = harmogram_compute_components(LONGITUDES, HARMONICS, raw_sum)
    assert [c[0] for c in components] == HARMONICS
    scale = len(LONGITUDES) if raw_sum else 1
    for h, component in zip(HARMONICS, components):
        expected = np.mean(np.exp(1j * h * np.radians(LONGITUDES))) * scale
        assert abs(as_complex(component) - expected) < 1e-13 * scale
        assert 0.0 <= component[2] < 360.0


@pytest.mark.parametrize(
    "longitudes, harmonics, raw_sum, expected",
    [
        # Two opposite longitudes cancel harmonic 1 to rounding noise (phase 0)
        # and add up in harmonic 2.
        ([0.0, 180.0], [1, 2], False, [(1, 0.0, 0.0), (2, 1.0, 0.0)]),
        ([0.0, 180.0], [1, 2], True, [(1, 0.0, 0.0), (2, 2.0, 0.0)]),
        # 2L = 20, 200 (which cancel) and 141 degrees.
        ([10.0, 100.0, 250.5], [2], False, [(2, 1.0 / 3.0, 141.0)]),
        ([33.0, 271.0, 95.5], [0, 0], False, [(0, 1.0, 0.0), (0, 1.0, 0.0)]),
        ([33.0, 271.0, 95.5], [0], True, [(0, 3.0, 0.0)]),
        ([45.0], [-1], False, [(-1, 1.0, 315.0)]),
        ([33.0], [], False, []),
    ],
)
def test_components_closed_forms(longitudes, harmonics, raw_sum, expected):
    components = harmogram_compute_components(longitudes, harmonics, raw_sum)
    assert [c[0] for c in components] == [e[0] for e in expected]
    for (_, amplitude, phase), (_, want_amplitude, want_phase) in zip(components, expected):
        assert amplitude == pytest.approx(want_amplitude, abs=1e-12)
        assert phase == pytest.approx(want_phase, abs=1e-9)


def test_cancelled_harmonic_leaves_noise_with_zero_phase():
    [(_, amplitude, phase)] = harmogram_compute_components([0.0, 180.0], [1], False)
    assert 0.0 < amplitude < 1e-12
    assert phase == 0.0


@pytest.mark.parametrize(
    "lon_deg, expected_phase",
    [
        (-1e-13, 0.0),  # atan2 gives 359.9999999999999 after the reduction: within 1e-12 of 360
        (-1e-9, 360.0 - 1e-9),  # far enough from 360 to stay
        (-1e-20, 0.0),  # rounds to 360 in the reduction itself
    ],
)
def test_phase_next_to_360_becomes_zero(lon_deg, expected_phase):
    [(_, amplitude, phase)] = harmogram_compute_components([lon_deg], [1], False)
    assert amplitude == pytest.approx(1.0)
    assert phase == pytest.approx(expected_phase, abs=1e-12)
    if expected_phase == 0.0:
        assert phase == 0.0


@pytest.mark.parametrize("longitudes", [[float("nan"), 10.0], [float("inf")], [1e300, 5.0]])
def test_non_finite_longitudes_give_nan_amplitude_and_zero_phase(longitudes):
    components = harmogram_compute_components(longitudes, [1, 3], False)
    for h, (harmonic, amplitude, phase) in zip([1, 3], components):
        assert harmonic == h
        if not math.isnan(amplitude):  # 1e300 is finite: an ordinary resultant
            assert 0.0 <= phase < 360.0
        else:
            assert phase == 0.0


def test_empty_longitudes_refused():
    with pytest.raises(ValueError, match="^longitudes_deg must not be empty$"):
        harmogram_compute_components([], [1], False)


@pytest.mark.parametrize(
    "kwargs",
    [
        dict(longitudes_deg=None, harmonics=[1], raw_sum=False),
        dict(longitudes_deg=[1.0, "a"], harmonics=[1], raw_sum=False),
        dict(longitudes_deg=[1.0], harmonics=[1.5], raw_sum=False),
        dict(longitudes_deg=[1.0], harmonics=[2**31], raw_sum=False),
    ],
)
def test_components_arguments_that_do_not_convert(kwargs):
    with pytest.raises(TypeError):
        harmogram_compute_components(**kwargs)


# -- intensity spectrum ---------------------------------------------------------

def reference_weights(mode, n, samples, orb_deg, conjunction, gaussian_width_deg=0.0, fwhm=False):
    """The orb function rebuilt from the kernel definitions."""
    theta = np.arange(samples) * 360.0 / samples
    aspects = np.arange(0 if conjunction else 1, n) * (360.0 / n)
    c = orb_deg / n
    sigma = gaussian_width_deg / n / (2.0 * np.sqrt(2.0 * np.log(2.0)) if fwhm else 1.0)
    w = np.zeros(samples)
    for a in aspects:
        b = np.mod(theta - a, 360.0)
        e = np.minimum(b, 360.0 - b)
        kernel = {
            "cosine_bell": lambda: (np.cos(np.pi * e / c) + 1.0) / 2.0,
            "top_hat": lambda: np.ones(samples),
            "triangular": lambda: 1.0 - e / c,
            "gaussian": lambda: np.exp(-0.5 * (e / sigma) ** 2),
        }[mode]()
        w = np.maximum(w, np.where(e <= c, kernel, 0.0))
    return w


SPECTRUM_SAMPLES = 1000
SPECTRUM_START, SPECTRUM_STOP = -6, 45


@pytest.mark.parametrize("conjunction", [True, False])
@pytest.mark.parametrize("n", [1, 3, 7])
@pytest.mark.parametrize(
    "mode, extra",
    [
        ("cosine_bell", {}),
        ("top_hat", {}),
        ("triangular", {}),
        ("gaussian", {"gaussian_width_deg": 9.0}),
        ("gaussian", {"gaussian_width_deg": 21.0, "gaussian_fwhm_mode": True}),
    ],
)
def test_spectrum_matches_fft_of_rebuilt_weights(mode, extra, n, conjunction):
    orb = 29.0
    h0, components = intensity(n, SPECTRUM_START, SPECTRUM_STOP, SPECTRUM_SAMPLES, mode, orb, conjunction, **extra)
    w = reference_weights(mode, n, SPECTRUM_SAMPLES, orb, conjunction, extra.get("gaussian_width_deg", 0.0),
                          extra.get("gaussian_fwhm_mode", False))
    spectrum = np.fft.fft(w) / SPECTRUM_SAMPLES
    assert h0 == pytest.approx(w.mean(), abs=1e-13)
    assert [c[0] for c in components] == list(range(SPECTRUM_START, SPECTRUM_STOP + 1))
    for h, component in zip(range(SPECTRUM_START, SPECTRUM_STOP + 1), components):
        assert abs(as_complex(component) - spectrum[h % SPECTRUM_SAMPLES]) < 1e-13
    if n == 1 and not conjunction:
        assert h0 == 0.0


@pytest.mark.parametrize(
    "args, extra, expected_h0",
    [
        # Within 10 degrees of 0, 90, 180 and 270, edges included: 4 x 21.
        ((4, 1, 3, 360, "top_hat", 40.0, True), {}, 84 / 360),
        # No aspects at all: an unknown mode is never needed, hence unreported.
        ((1, 1, 3, 360, "no_such_mode", 40.0, False), {}, 0.0),
        # E <= C never holds for a negative orb, whatever the mode.
        ((4, 1, 3, 360, "no_such_mode", -5.0, True), {}, 0.0),
        # A zero width makes every Gaussian value NaN (0/0 at E = 0) or 0: none is taken.
        ((4, 1, 3, 360, "gaussian", 40.0, True), {}, 0.0),
    ],
)
def test_spectra_with_closed_form_weights(args, extra, expected_h0):
    h0, components = intensity(*args, **extra)
    assert h0 == expected_h0
    assert [c[0] for c in components] == [1, 2, 3]
    if expected_h0 == 0.0:
        assert components == [(1, 0.0, 0.0), (2, 0.0, 0.0), (3, 0.0, 0.0)]


@pytest.mark.parametrize(
    "start, stop, expected",
    [
        (5, 4, []),
        (5, 5, [5]),
        (-2, 1, [-2, -1, 0, 1]),
        # An int counter would overflow stepping past INT_MAX and never stop.
        (INT_MAX - 2, INT_MAX, [INT_MAX - 2, INT_MAX - 1, INT_MAX]),
        (INT_MAX, INT_MAX, [INT_MAX]),
        (INT_MIN, INT_MIN + 1, [INT_MIN, INT_MIN + 1]),
        (INT_MAX, INT_MIN, []),
    ],
)
def test_harmonic_range(start, stop, expected):
    _, components = intensity(4, start, stop, 16)
    assert [c[0] for c in components] == expected


def test_no_samples_give_nan_amplitudes_with_zero_phase():
    h0, components = intensity(4, 0, 2, 0)
    assert math.isnan(h0)
    assert [c[0] for c in components] == [0, 1, 2]
    assert all(math.isnan(amplitude) and phase == 0.0 for _, amplitude, phase in components)


def test_sample_angles_past_int_range_of_index_times_360():
    # i * 360 leaves the int range beyond 5.96 million samples. One aspect,
    # orb 1 degree: 20001 samples from 0 to 1 degree and 20000 from 359 up.
    samples = 7_200_000
    h0, components = intensity(1, 1, 0, samples, "top_hat", 1.0, True)
    assert components == []
    assert h0 == 40001 / samples


@pytest.mark.parametrize(
    "args, error, message",
    [
        # The checks run in order: harmonic number, scaling mode, sample count, orb mode.
        (dict(harmonic_number=0, orb_scaling_mode="other", sample_count=-1, orb_mode="x"),
         ValueError, "^harmonic_number must be positive$"),
        (dict(harmonic_number=-3), ValueError, "^harmonic_number must be positive$"),
        (dict(orb_scaling_mode="other", sample_count=-1, orb_mode="x"),
         ValueError, "^unsupported orb_scaling_mode: other$"),
        (dict(sample_count=-1, orb_mode="x"), ValueError, None),
        (dict(orb_mode="cosine"), ValueError, "^unknown orb_mode: cosine$"),
        (dict(orb_mode="Top_hat"), ValueError, "^unknown orb_mode: Top_hat$"),
        (dict(orb_mode=None), TypeError, None),
        (dict(sample_count=2**31), TypeError, None),
        (dict(orb_width_deg="wide"), TypeError, None),
    ],
)
def test_intensity_refusals(args, error, message):
    kwargs = dict(harmonic_number=4, harmonic_start=1, harmonic_stop=3, sample_count=360, orb_mode="top_hat",
                  orb_width_deg=40.0, include_conjunction=True, orb_scaling_mode=SCALING)
    kwargs.update(args)
    with pytest.raises(error, match=message):
        harmogram_intensity_components(**kwargs)


def test_defaults_are_a_zero_gaussian_width_without_fwhm():
    # The defaults give a zero width: no Gaussian weight anywhere.
    assert intensity(4, 1, 2, 90, "gaussian") == (0.0, [(1, 0.0, 0.0), (2, 0.0, 0.0)])
    assert intensity(4, 1, 2, 90, "gaussian", gaussian_width_deg=8.0) == intensity(
        4, 1, 2, 90, "gaussian", gaussian_width_deg=8.0, gaussian_fwhm_mode=False)


@pytest.mark.parametrize(
    "work",
    [
        lambda: harmogram_compute_components(list(np.linspace(0.0, 359.0, 2000)), list(range(1, 401)), False),
        lambda: intensity(4, 1, 1799, 3600, "cosine_bell", 120.0),
    ],
    ids=["components", "intensity"],
)
def test_lock_released(work):
    assert ran_alongside(work)

"""Direct-extinction kernel and colour-warped response weights.

References: mpmath at 50 digits for the transmissions and the warped weights,
and a plain-Python replica (math.exp, math.pow, Kahan summation in index
order) that the native results must equal bit for bit: any fused
multiply-add, reassociation or vectorised exp shows there first.
"""

import bisect
import math

import mpmath
import pytest

from _orvix_native import _PhysicalVisibilityDirectExtinctionKernel as Kernel
from _orvix_native import _physical_visibility_resolve_response_weights as resolve_weights
from thread_support import ran_alongside, results_on_threads

MPMATH_DIGITS = 50

ROWS_MESSAGE = "^direct-extinction storage must contain complete nonempty rows$"
VALUES_MESSAGE = "^direct-extinction storage must be finite and nonnegative$"
BRACKET_MESSAGE = "^direct-extinction interpolation bracket is invalid$"

# Three rows of four bins.
STORAGE = [0.0, 0.3, 2.5, 1.25,
           0.5, 0.125, 3.0, 0.0,
           4.0, 1e-3, 0.75, 10.0]
BINS = 4


def ulps(value, reference):
    return abs(value - float(reference)) / math.ulp(float(reference))


@pytest.fixture(scope="module")
def kernel():
    return Kernel(STORAGE, BINS)


@pytest.mark.parametrize("storage, count, message", [
    ([1.0] * 6, 4, ROWS_MESSAGE),
    ([1.0] * 6, 0, ROWS_MESSAGE),  # count 0 is refused before the remainder is taken
    ([], 3, ROWS_MESSAGE),
    ([-1.0] * 6, 4, ROWS_MESSAGE),  # the shape is checked before the values
    ([1.0, float("nan")], 2, VALUES_MESSAGE),
    ([1.0, float("inf")], 1, VALUES_MESSAGE),
    ([0.0, -1e-300, 1.0, 1.0], 2, VALUES_MESSAGE),
])
def test_construction_refuses(storage, count, message):
    with pytest.raises(ValueError, match=message):
        Kernel(storage, count)


def test_negative_bin_count_is_a_type_error():
    with pytest.raises(TypeError):
        Kernel([1.0], -1)


@pytest.mark.parametrize("low, high, fraction", [
    (1, 1, 0.7), (0, 1, 0.5), (0, 2, 0.25), (1, 2, 1.0), (0, 2, 0.0), (0, 1, 1.0 / 3.0),
])
def test_interpolate_matches_replica_and_mpmath(kernel, low, high, fraction):
    magnitudes, transmissions = kernel.interpolate(low, high, fraction)
    expected_magnitudes, expected_transmissions = [], []
    for i in range(BINS):
        m = STORAGE[low * BINS + i]
        if low != high:
            m = m + (STORAGE[high * BINS + i] - m) * fraction
        expected_magnitudes.append(m)
        expected_transmissions.append(math.pow(10.0, m * -0.4))
    assert magnitudes == tuple(expected_magnitudes)
    assert transmissions == tuple(expected_transmissions)
    with mpmath.workdps(MPMATH_DIGITS):
        for m, t in zip(magnitudes, transmissions):
            assert ulps(t, mpmath.power(10, mpmath.mpf(m) * mpmath.mpf(-0.4))) <= 4


def test_interpolate_equal_rows_return_the_row_unchanged(kernel):
    assert kernel.interpolate(1, 1, 0.7)[0] == tuple(STORAGE[4:8])


def test_transmission_of_zero_and_two_and_a_half_magnitudes_is_exact():
    # exp(-0.4 ln10 * 2.5) gives 0.09999999999999998; the power form gives 0.1.
    assert Kernel([0.0, 2.5, 5.0], 3).interpolate(0, 0, 0.0)[1] == (1.0, 0.1, 0.01)


@pytest.mark.parametrize("low, high, fraction", [
    (1, 0, 0.5), (0, 1, 1.5), (0, 1, -0.1), (0, 1, float("nan")), (0, 1, float("inf")),
    (3, 3, 0.0), (0, 3, 0.5),
])
def test_interpolate_refuses_bad_brackets(kernel, low, high, fraction):
    with pytest.raises(IndexError, match=BRACKET_MESSAGE):
        kernel.interpolate(low, high, fraction)


def test_interpolate_releases_the_lock_and_construction_keeps_it():
    storage = [0.001 * (i % 4000) for i in range(2 * 400_000)]
    wide = Kernel(storage, 400_000)
    assert ran_alongside(lambda: [wide.interpolate(0, 1, 0.3) for _ in range(3)])
    assert not ran_alongside(lambda: [Kernel(storage, 400_000) for _ in range(3)])


@pytest.mark.threads
def test_threads_interpolating_one_kernel_match_serial_runs():
    shared = Kernel([0.01 * (i % 997) for i in range(8 * 5000)], 5000)
    cases = [(r, r + 1, 0.125 * r) for r in range(7)]
    serial = [shared.interpolate(*case) for case in cases]
    results = results_on_threads(lambda _: [[shared.interpolate(*case) for case in cases] for _ in range(5)], range(4))
    assert all(run == serial for rounds in results for run in rounds)


# Response weights ------------------------------------------------------------

COLOR_WARP_PER_MAGNITUDE = -0.9210340371976184


def kahan_dot(a, b):
    s = c = 0.0
    for x, y in zip(a, b):
        term = x * y - c
        t = s + term
        c = (t - s) - term
        s = t
    return s


def replica_weights(wavelengths, magnitudes, bins, ratio, photopic, scotopic):
    corrections = []
    for x in bins:
        k = bisect.bisect_right(wavelengths, x)
        m = (magnitudes[k] - magnitudes[k - 1]) * ((x - wavelengths[k - 1]) / (wavelengths[k] - wavelengths[k - 1]))
        corrections.append((m + magnitudes[k - 1]) * COLOR_WARP_PER_MAGNITUDE)
    largest = max(corrections)
    warp = [math.exp(c - largest) for c in corrections]
    p, s = kahan_dot(photopic, warp), kahan_dot(scotopic, warp)
    return (s * ratio / p, tuple(w * v / p for w, v in zip(warp, photopic)),
            tuple(w * v / s for w, v in zip(warp, scotopic)))


@mpmath.workdps(MPMATH_DIGITS)
def mpmath_weights(wavelengths, magnitudes, bins, ratio, photopic, scotopic):
    mp = mpmath.mpf
    warp = []
    for x in bins:
        k = bisect.bisect_right(wavelengths, x)
        m = mp(magnitudes[k - 1]) + (mp(magnitudes[k]) - mp(magnitudes[k - 1])) * (
            (mp(x) - mp(wavelengths[k - 1])) / (mp(wavelengths[k]) - mp(wavelengths[k - 1])))
        warp.append(mpmath.power(10, mp(-0.4) * m))
    largest = max(warp)
    warp = [w / largest for w in warp]
    p = mpmath.fsum(mp(v) * w for v, w in zip(photopic, warp))
    s = mpmath.fsum(mp(v) * w for v, w in zip(scotopic, warp))
    return s * mp(ratio) / p, [w * mp(v) / p for w, v in zip(warp, photopic)], \
        [w * mp(v) / s for w, v in zip(warp, scotopic)]


def visual_band(magnitude_scale=1.0):
    """A V-like band over 380-780 nm, 40 bins, smooth photopic and scotopic curves."""
    wavelengths = [380.0, 450.0, 510.0, 555.0, 600.0, 680.0, 780.0]
    magnitudes = [magnitude_scale * m for m in (0.9, 0.35, 0.1, 0.0, -0.15, -0.4, -0.7)]
    bins = [380.0 + 10.0 * j for j in range(40)]
    photopic = [math.exp(-0.5 * ((x - 555.0) / 45.0) ** 2) for x in bins]
    scotopic = [math.exp(-0.5 * ((x - 507.0) / 40.0) ** 2) for x in bins]
    return wavelengths, magnitudes, bins, 2.26, photopic, scotopic


# (arguments, agreement with mpmath in ulp). Large magnitudes make exp's
# argument large, and its rounding (about |L| ulp of L) is then amplified by
# the exponential: the bound grows with the colour, not with the code.
CASES = {
    "visual band": (visual_band(), 4),
    "strong colour": (visual_band(25.0), 64),
    # exp(L) alone overflows here; only the shift by the largest L keeps it finite.
    "overflowing warp": (([400.0, 700.0], [-2000.0, -1990.0], [400.0, 500.0, 600.0], 1.5, [1.0, 2.0, 1.0],
                          [2.0, 1.0, 0.5]), 1024),
    "bin at first band": (([500.0, 600.0], [1.0, 0.0], [500.0, 550.0, 599.0], 0.7, [0.2, 0.5, 0.3],
                           [0.6, 0.3, 0.1]), 4),
}


@pytest.mark.parametrize("name", list(CASES))
def test_weights_match_replica_bit_for_bit_and_mpmath(name):
    args, max_ulps = CASES[name]
    ratio, photopic, scotopic = resolve_weights(*args)
    assert (ratio, photopic, scotopic) == replica_weights(*args)
    ref_ratio, ref_photopic, ref_scotopic = mpmath_weights(*args)
    assert ulps(ratio, ref_ratio) <= max_ulps
    for got, ref in zip(photopic + scotopic, ref_photopic + ref_scotopic):
        assert ulps(got, ref) <= max_ulps


def test_compensated_sum_keeps_what_a_plain_sum_loses():
    # Plain sums give 27.5 and 1.0: the ten 1e-16 photopic terms vanish one by one.
    ratio, photopic, scotopic = resolve_weights([400.0, 700.0], [0.0, 0.0], [500.0] * 11, 2.5,
                                                [1.0] + [1e-16] * 10, [1.0] * 11)
    assert ratio == 27.499999999999968
    assert photopic[0] == 0.9999999999999989
    assert scotopic == (1.0 / 11.0,) * 11


def test_zero_magnitudes_divide_weights_by_their_sums():
    photopic, scotopic = [0.1, 0.4, 0.3, 0.2], [0.5, 0.25, 0.125, 0.125]
    ratio, p, s = resolve_weights([350.0, 500.0, 800.0], [0.0, 0.0, 0.0], [350.0, 420.0, 500.0, 799.0], 3.0,
                                  photopic, scotopic)
    assert ratio == pytest.approx(3.0 * sum(scotopic) / sum(photopic), rel=1e-15)
    assert p == pytest.approx([v / sum(photopic) for v in photopic], rel=1e-15)
    assert s == pytest.approx([v / sum(scotopic) for v in scotopic], rel=1e-15)


NAN, INF = float("nan"), float("inf")
GOOD = dict(band_wavelength_nm=[400.0, 500.0, 700.0], band_differential_magnitude=[0.2, 0.0, -0.3],
            spectral_bin_start_nm=[400.0, 550.0, 650.0], base_scotopic_to_photopic_ratio=2.0,
            base_photopic=[0.2, 0.5, 0.3], base_scotopic=[0.5, 0.4, 0.1])
LENGTHS = "^band wavelengths and differential magnitudes must have equal length >= 2$"
BIN_LENGTHS = "^spectral bins and response weights must have equal nonzero length$"
RATIO = "^base scotopic-to-photopic ratio must be positive and finite$"
BANDS = "^band wavelengths must be finite and strictly increasing; magnitudes must be finite$"
BIN_VALUES = "^spectral bins and response weights must be finite; weights must be nonnegative$"
DOMAIN = "^spectral wavelength is outside the color-warp domain$"
INTEGRAL = "^resolved response integral is nonpositive or nonfinite$"
RESOLVED_RATIO = "^resolved scotopic-to-photopic ratio is nonpositive or nonfinite$"


@pytest.mark.parametrize("changes, error, message", [
    # Conversions, in argument order except the ratio, each with its label.
    (dict(band_wavelength_nm=[], base_scotopic=[]), RuntimeError, "^Band wavelengths cannot be empty$"),
    (dict(band_differential_magnitude=[], spectral_bin_start_nm=[]), RuntimeError,
     "^Band differential magnitudes cannot be empty$"),
    (dict(spectral_bin_start_nm=[], base_photopic=[]), RuntimeError, "^Spectral bins cannot be empty$"),
    (dict(base_photopic=[], base_scotopic=[]), RuntimeError, "^Base photopic weights cannot be empty$"),
    (dict(base_scotopic=[]), RuntimeError, "^Base scotopic weights cannot be empty$"),
    # Checks, in order: each case would also fail every later check.
    (dict(band_wavelength_nm=[400.0], band_differential_magnitude=[0.0], base_photopic=[1.0],
          base_scotopic_to_photopic_ratio=NAN), ValueError, LENGTHS),
    (dict(band_differential_magnitude=[0.0, 0.0], base_photopic=[1.0]), ValueError, LENGTHS),
    (dict(base_photopic=[1.0, 1.0], base_scotopic_to_photopic_ratio=0.0), ValueError, BIN_LENGTHS),
    (dict(base_scotopic=[1.0] * 4), ValueError, BIN_LENGTHS),
    (dict(base_scotopic_to_photopic_ratio=0.0, band_wavelength_nm=[400.0, 400.0, 700.0]), ValueError, RATIO),
    (dict(base_scotopic_to_photopic_ratio=-1.0), ValueError, RATIO),
    (dict(base_scotopic_to_photopic_ratio=INF), ValueError, RATIO),
    (dict(base_scotopic_to_photopic_ratio=NAN), ValueError, RATIO),
    (dict(band_wavelength_nm=[400.0, 400.0, 700.0], base_photopic=[-1.0, 0.0, 0.0]), ValueError, BANDS),
    (dict(band_wavelength_nm=[400.0, 500.0, NAN]), ValueError, BANDS),
    (dict(band_differential_magnitude=[0.0, INF, 0.0]), ValueError, BANDS),
    (dict(spectral_bin_start_nm=[400.0, NAN, 900.0]), ValueError, BIN_VALUES),
    (dict(base_photopic=[0.2, -1e-300, 0.3], spectral_bin_start_nm=[300.0, 550.0, 650.0]), ValueError, BIN_VALUES),
    (dict(base_scotopic=[0.5, INF, 0.1]), ValueError, BIN_VALUES),
    # Domain [first band, last band).
    (dict(spectral_bin_start_nm=[400.0, 550.0, 700.0]), IndexError, DOMAIN),
    (dict(spectral_bin_start_nm=[399.999, 550.0, 650.0]), IndexError, DOMAIN),
    # Finite magnitudes whose difference overflows.
    (dict(band_differential_magnitude=[-1.7e308, 1.7e308, 0.0]), RuntimeError,
     "^color warp produced a nonfinite logarithmic correction$"),
    (dict(base_photopic=[0.0, 0.0, 0.0]), RuntimeError, INTEGRAL),
    (dict(base_scotopic=[1e308, 1e308, 1e308]), RuntimeError, INTEGRAL),
    (dict(base_scotopic_to_photopic_ratio=1e308, base_scotopic=[10.0, 10.0, 10.0]), RuntimeError, RESOLVED_RATIO),
    (dict(base_scotopic_to_photopic_ratio=5e-324, base_scotopic=[0.1, 0.0, 0.0]), RuntimeError, RESOLVED_RATIO),
])
def test_weights_refuse(changes, error, message):
    with pytest.raises(error, match=message):
        resolve_weights(**{**GOOD, **changes})


def test_weights_take_tuples_and_return_tuples():
    ratio, photopic, scotopic = resolve_weights(*(tuple(v) if isinstance(v, list) else v for v in GOOD.values()))
    assert isinstance(ratio, float) and isinstance(photopic, tuple) and isinstance(scotopic, tuple)
    assert len(photopic) == len(scotopic) == 3


def test_weights_release_the_lock():
    bins = [400.0 + 300.0 * j / 200_000 for j in range(200_000)]
    args = ([400.0, 550.0, 700.0], [0.3, 0.0, -0.2], bins, 2.0, [1.0] * len(bins), [0.5] * len(bins))
    assert ran_alongside(lambda: resolve_weights(*args))

"""The penumbral clearance scanner: construction checks, scan checks in their
order, the witness sample, the maximum and the brackets, bit for bit against
numpy in the same operation order."""

import math

import mpmath
import numpy as np
import pytest

from thread_support import ran_alongside, results_on_threads
from penumbral_support import clearance, cone_row, native_clearance

NAN, INF = math.nan, math.inf
ORIGIN = [0.0, 0.0, 0.0]


def level_cone(clearance_km):
    """A cylinder around the x axis through the origin: a site at the origin
    has exactly this clearance."""
    return cone_row(ORIGIN, [1.0, 0.0, 0.0], clearance_km, 0.0)


# The clearance of a site at the origin from this valid cone is inf - inf:
# the site lies 1e200 km along and beside the axis, and c1 h overflows.
NAN_CONE = cone_row([-1e200, -1e200, 0.0], [1.0, 0.0, 0.0], 0.0, 1e200)


def scanner_of(native, clearances, epochs=None):
    epochs = list(range(len(clearances))) if epochs is None else epochs
    rows = [NAN_CONE if math.isnan(c) else level_cone(c) for c in clearances]
    return native.PenumbralClearanceScanner([float(e) for e in epochs], rows)


@pytest.mark.parametrize("epochs, rows, message", [
    ([0.0, 1.0], [level_cone(1.0)] * 2, "penumbral clearance scanner requires at least three paired epochs and shadows"),
    ([0.0, 1.0, 2.0], [level_cone(1.0)] * 2,
     "penumbral clearance scanner requires at least three paired epochs and shadows"),
    ([0.0, 1.0, 1.0], [level_cone(1.0)] * 3, "penumbral clearance epochs must be strictly increasing"),
    ([0.0, NAN, 2.0], [level_cone(1.0)] * 3, "penumbral clearance epochs must be finite"),
    ([0.0, 1.0, INF], [level_cone(1.0)] * 3, "penumbral clearance epochs must be finite"),
    # Index order: the bad row 1 is reported before the bad epoch 2.
    ([0.0, 1.0, 0.5], [level_cone(1.0), level_cone(NAN), level_cone(1.0)],
     "penumbral shadow cone terms must be finite"),
    ([0.0, 1.0, 2.0], [level_cone(1.0), cone_row([NAN, 0, 0], [1, 0, 0], 1, 0), level_cone(1.0)],
     "penumbral shadow plane point must be finite"),
], ids=["two", "rows_unpaired", "repeated", "nan_epoch", "inf_epoch", "row_before_epoch", "row_point"])
def test_constructor_refusals(native, epochs, rows, message):
    with pytest.raises(ValueError) as caught:
        native.PenumbralClearanceScanner(epochs, rows)
    assert type(caught.value) is ValueError and str(caught.value) == message


def test_size_is_the_number_of_epochs(native):
    assert scanner_of(native, [1.0] * 5).size == 5


@pytest.mark.parametrize("site, witness_epoch, witness_row, message", [
    ([NAN, 0.0, 0.0], NAN, level_cone(NAN), "penumbral clearance site must be finite"),
    (ORIGIN, INF, level_cone(NAN), "penumbral clearance witness epoch must be finite"),
    (ORIGIN, -1e-9, level_cone(NAN), "penumbral clearance witness epoch must lie inside the scanner interval"),
    (ORIGIN, 4.0 + 1e-9, level_cone(1.0), "penumbral clearance witness epoch must lie inside the scanner interval"),
    (ORIGIN, 2.5, cone_row(ORIGIN, [1.0, 0.0, 1e-6], 1.0, 0.0), "penumbral shadow axis must be unit length"),
], ids=["site_first", "epoch", "below", "above", "witness_row"])
def test_scan_refusals_in_order(native, site, witness_epoch, witness_row, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        scanner_of(native, [1.0] * 5).scan(site, witness_epoch, witness_row)


@pytest.mark.parametrize("clearances, witness, expected_max, expected_brackets", [
    ([1, 3, 2, 5, 4], (0.0, 0.0), 5.0, [[0, 1, 2], [2, 3, 4]]),
    ([2, 2, 2, 2], (0.0, 0.0), 2.0, [[0, 1, 2], [1, 2, 3]]),
    ([9, 1, 2, 3], (0.0, 0.0), 9.0, []),
    ([1, 2, 3, 9], (3.0, 100.0), 9.0, []),
    # A witness between epochs joins the samples in epoch order.
    ([1, 2, 3, 1], (1.5, 7.0), 7.0, [[1, 1.5, 2]]),
    # A witness on an epoch adds nothing, however deep its cone.
    ([1, 2, 3, 1], (2.0, 7.0), 3.0, [[1, 2, 3]]),
    # NaN never wins and never makes a maximum, nor does its neighbour.
    ([1, NAN, 0.5, 2, 1], (0.0, 0.0), 2.0, [[2, 3, 4]]),
    ([1, 2, NAN, 0.5], (0.0, 0.0), 2.0, []),
    ([NAN, NAN, NAN], (0.0, 0.0), -INF, []),
], ids=["peaks", "plateau", "first", "last", "witness_between", "witness_on_epoch", "nan", "nan_neighbour",
        "all_nan"])
def test_maximum_and_brackets(native, clearances, witness, expected_max, expected_brackets):
    witness_epoch, witness_clearance = witness
    scan = scanner_of(native, clearances).scan(ORIGIN, witness_epoch, level_cone(witness_clearance))
    assert scan.sampled_maximum == expected_max
    assert scan.local_maximum_brackets == [[float(v) for v in b] for b in expected_brackets]


def numpy_scan(epochs, rows, site, witness_epoch, witness_row):
    """The scan as numpy computes it, in the native operation order."""
    values = clearance(rows, site)
    epochs = np.asarray(epochs)
    if witness_epoch not in epochs:
        k = np.searchsorted(epochs, witness_epoch)
        epochs = np.insert(epochs, k, witness_epoch)
        values = np.insert(values, k, clearance(witness_row, site))
    finite = values[~np.isnan(values)]
    maximum = finite.max() if finite.size else -INF
    mid, left, right = values[1:-1], values[:-2], values[2:]
    keep = ~(np.isnan(mid) | np.isnan(left) | np.isnan(right) | (mid < left) | (mid < right))
    idx = np.nonzero(keep)[0] + 1
    return maximum, [[epochs[i - 1], epochs[i], epochs[i + 1]] for i in idx]


@pytest.fixture(scope="module")
def wobbling_cones():
    """Cones whose axes sweep past a site, with a few plateaus in between."""
    rng = np.random.default_rng(7)
    epochs = np.cumsum(rng.uniform(0.5, 1.5, 400))
    rows = []
    for k, e in enumerate(epochs):
        u = np.array([1.0, 0.0, 0.0])
        p = np.array([0.0, 3000.0 * math.sin(e / 7.0), 2000.0 * math.cos(e / 3.0)])
        rows.append(cone_row(p, u, 3500.0 + rng.normal(0, 1.0) * (k % 5 != 0), 0.0046))
    return epochs.tolist(), rows


@pytest.mark.parametrize("site, witness_index", [
    ([1000.0, 500.0, -200.0], 100), ([-6000.0, 2000.0, 1000.0], None), ([0.0, 0.0, 6356.0], 0),
])
def test_scan_is_bit_equal_to_numpy(native, wobbling_cones, site, witness_index):
    epochs, rows = wobbling_cones
    if witness_index is None:
        witness_epoch, witness_row = (epochs[10] + epochs[11]) / 2, rows[10]
    else:
        witness_epoch, witness_row = epochs[witness_index], rows[witness_index]
    scan = native.PenumbralClearanceScanner(epochs, rows).scan(site, witness_epoch, witness_row)
    expected_max, expected_brackets = numpy_scan(epochs, rows, site, witness_epoch, witness_row)
    assert scan.sampled_maximum == expected_max
    assert scan.local_maximum_brackets == expected_brackets
    assert len(expected_brackets) > 10


def test_brackets_are_a_fresh_list(native):
    scan = scanner_of(native, [1, 3, 2]).scan(ORIGIN, 0.0, level_cone(0.0))
    scan.local_maximum_brackets.append([0.0, 0.0, 0.0])
    assert scan.local_maximum_brackets == [[0.0, 1.0, 2.0]]
    with pytest.raises(AttributeError):
        scan.sampled_maximum = 1.0


@pytest.mark.threads
def test_threads_share_one_scanner(native, wobbling_cones):
    epochs, rows = wobbling_cones
    scanner = native.PenumbralClearanceScanner(epochs, rows)
    sites = [[1000.0 * k, 500.0, -200.0] for k in range(6)]
    expected = [numpy_scan(epochs, rows, s, epochs[0], rows[0]) for s in sites]

    def work(site):
        for _ in range(20):
            scan = scanner.scan(site, epochs[0], rows[0])
        return scan.sampled_maximum, scan.local_maximum_brackets

    results = results_on_threads(work, sites)
    assert [(m, b) for m, b in results] == [(m, b) for m, b in expected]


def test_scan_releases_the_interpreter_lock(native):
    epochs = [float(k) for k in range(20000)]
    scanner = native.PenumbralClearanceScanner(epochs, [level_cone(1.0)] * len(epochs))
    assert ran_alongside(lambda: [scanner.scan(ORIGIN, 0.5, level_cone(1.0)) for _ in range(20)])


@pytest.mark.parametrize("call", [
    lambda n: n.PenumbralClearanceScanner([0.0, 1.0, 2.0], [level_cone(1.0)[:7]] * 3),
    lambda n: scanner_of(n, [1.0] * 3).scan([0.0, 0.0], 0.0, level_cone(1.0)),
    lambda n: scanner_of(n, [1.0] * 3).scan(ORIGIN, 0.0, level_cone(1.0) + [0.0]),
    lambda n: scanner_of(n, [1.0] * 3).scan(ORIGIN, None, level_cone(1.0)),
], ids=["row_of_7", "site_of_2", "witness_of_9", "witness_none"])
def test_other_shapes_match_no_signature(native, call):
    with pytest.raises(TypeError):
        call(native)


@pytest.mark.parametrize("site", [[1000.0, 500.0, -200.0], [-6378.0, 10.0, 0.0], [0.0, 4000.0, 5000.0]])
def test_clearance_agrees_with_mpmath(native, wobbling_cones, site):
    _, rows = wobbling_cones
    with mpmath.workdps(50):
        for cone in rows[:5]:
            c = [mpmath.mpf(v) for v in cone]
            d = [mpmath.mpf(site[i]) - c[i] for i in range(3)]
            h = sum(c[3 + i] * d[i] for i in range(3))
            r = mpmath.sqrt(sum((d[i] - h * c[3 + i]) ** 2 for i in range(3)))
            # Good to a few ulp of the larger of the radius and the distance.
            largest = float(max(abs(c[6] + c[7] * h), r))
            assert abs(native_clearance(native, cone, site) - ((c[6] + c[7] * h) - r)) <= 4 * math.ulp(largest)

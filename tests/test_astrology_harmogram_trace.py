"""The harmogram trace batch against direct numpy sums over the pair lists,
the continuous orb kernel it approximates, and its parallel behaviour:
thread-count independence, a forked child, the released lock."""

import itertools
import textwrap

import numpy as np
import pytest

from _orvix_native import harmogram_intensity_components, harmogram_trace_batch
from astrology_support import run_python_child
from thread_support import ran_alongside


def trace_batch(sources, targets=(), same=False, ordered=False, include_self=False, raw_sum=False, h0=0.0,
                harmonics=(), weights=()):
    return harmogram_trace_batch(
        samples_source_lons=list(sources), samples_target_lons=list(targets), same_source_target=same,
        ordered=ordered, include_self=include_self, raw_sum=raw_sum, h0_contribution=h0,
        harmonics=list(harmonics), intensity_components=list(weights))


def reference_pairs(a, b, same, ordered, include_self):
    """The difference list of one sample, spelled out."""
    if not same:
        return [x - y for x in a for y in b]
    n = len(a)
    if ordered:
        return [a[j] - a[k] for j in range(n) for k in range(n) if include_self or j != k]
    return [a[j] - a[k] for j in range(n) for k in range(j if include_self else j + 1, n)]


def reference_sample(a, b, same, ordered, include_self, raw_sum, h0, harmonics, weights):
    d = np.mod(np.array(reference_pairs(a, b, same, ordered, include_self), dtype=float), 360.0)
    m = 1.0 if raw_sum or d.size == 0 else 1.0 / d.size
    total = h0
    resultants = []
    for h, (_, amplitude, phase_deg) in zip(harmonics, weights):
        z = m * np.sum(np.exp(1j * h * np.radians(d)))
        w = amplitude * np.exp(1j * np.radians(phase_deg))
        total += 2.0 * (z * w).real
        resultants.append(z)
    return total, resultants


def as_complex(component):
    _, amplitude, phase_deg = component
    return amplitude * np.exp(1j * np.radians(phase_deg))


RNG = np.random.default_rng(1707)
SOURCES = [list(RNG.uniform(-400.0, 800.0, size=n)) for n in (5, 0, 1, 4, 7)]
TARGETS = [list(RNG.uniform(0.0, 360.0, size=n)) for n in (3, 2, 0, 4, 6)] + [[1.0, 2.0]]  # one extra: ignored
HARMONICS = [1, 0, -2, 5, 5, 12]
# The harmonic numbers carried here are deliberately wrong: only positions count.
WEIGHTS = [(99, 0.3, 10.0), (-7, 0.25, 0.0), (0, 0.1, 200.0), (3, 0.05, 95.0), (5, 0.05, 275.0), (1, 0.02, 33.0),
           (42, 9.0, 9.0)]


@pytest.mark.parametrize("same, ordered, include_self, raw_sum", list(itertools.product([False, True], repeat=4)))
def test_trace_matches_direct_sums_over_the_pairs(same, ordered, include_self, raw_sum):
    h0 = 0.375
    trace, components = trace_batch(SOURCES, [] if same else TARGETS, same, ordered, include_self, raw_sum, h0,
                                    HARMONICS, WEIGHTS)
    assert len(trace) == len(components) == len(SOURCES)
    for i, a in enumerate(SOURCES):
        b = a if same else TARGETS[i]
        total, resultants = reference_sample(a, b, same, ordered, include_self, raw_sum, h0, HARMONICS, WEIGHTS)
        assert trace[i] == pytest.approx(total, abs=1e-12)
        assert [c[0] for c in components[i]] == HARMONICS
        for component, z in zip(components[i], resultants):
            assert abs(as_complex(component) - z) < 1e-12
            assert 0.0 <= component[2] < 360.0


@pytest.mark.parametrize(
    "same, ordered, include_self, expected_pairs",
    [
        (True, False, False, 3),
        (True, False, True, 6),
        (True, True, False, 6),
        (True, True, True, 9),
        # Two separate sets: every source meets every target, equal indices included.
        (False, False, False, 6),
        (False, True, True, 6),
    ],
)
def test_pair_enumerations(same, ordered, include_self, expected_pairs):
    sources, targets = [[10.0, 50.0, 200.0]], [[0.0, 120.0]]
    # Harmonic 0 with the raw sum counts the differences.
    _, [[(_, raw_count, _)]] = trace_batch(sources, targets, same, ordered, include_self, True, 0.0, [0],
                                           [(0, 0.0, 0.0)])
    assert raw_count == expected_pairs
    _, [[(_, mean, phase)]] = trace_batch(sources, targets, same, ordered, include_self, False, 0.0, [0],
                                          [(0, 0.0, 0.0)])
    assert (mean, phase) == (1.0, 0.0)


def test_imaginary_weight_sign():
    # One pair at 30 degrees against the weight i: 2 Re(e^{i 30} i) = -2 sin 30 = -1.
    [total], [[component]] = trace_batch([[30.0]], [[0.0]], harmonics=[1], weights=[(1, 1.0, 90.0)], h0=0.25)
    assert total == pytest.approx(0.25 - 1.0, abs=1e-15)
    assert component[0] == 1 and component[1] == pytest.approx(1.0) and component[2] == pytest.approx(30.0)


@pytest.mark.parametrize(
    "kwargs, expected",
    [
        (dict(sources=[]), ([], [])),
        (dict(sources=[], targets=[], harmonics=[1, 2], weights=[(1, 1.0, 0.0), (2, 1.0, 0.0)]), ([], [])),
        # No harmonics: the total is the h0 term alone.
        (dict(sources=[[1.0, 2.0], [3.0]], targets=[[5.0], [6.0]], h0=0.5), ([0.5, 0.5], [[], []])),
        # An empty sample has no differences: zero resultants, h0 total.
        (dict(sources=[[]], targets=[[3.0]], h0=0.5, harmonics=[1, 4], weights=[(1, 1.0, 0.0), (4, 2.0, 0.0)]),
         ([0.5], [[(1, 0.0, 0.0), (4, 0.0, 0.0)]])),
        (dict(sources=[[7.0]], same=True, h0=0.5, harmonics=[3], weights=[(3, 1.0, 0.0)]),
         ([0.5], [[(3, 0.0, 0.0)]])),
        # -1e-14 reduces to 360 after rounding, which counts as 0: with d = 360
        # itself harmonic 10**9 would come out some 1e-5 degrees below 360.
        (dict(sources=[[0.0]], targets=[[1e-14]], harmonics=[10**9], weights=[(0, 0.0, 0.0)]),
         ([0.0], [[(10**9, 1.0, 0.0)]])),
    ],
)
def test_edge_cases(kwargs, expected):
    assert trace_batch(**kwargs) == expected


def test_with_one_set_the_targets_are_not_read():
    # Fewer target samples than sources is no error, and their values do not matter.
    sources = [[10.0, 70.0], [5.0, 300.0, 20.0]]
    one_set = trace_batch(sources, [], same=True, harmonics=[2], weights=[(2, 1.0, 0.0)])
    ignored = trace_batch(sources, [[1.0]], same=True, harmonics=[2], weights=[(2, 1.0, 0.0)])
    assert one_set == ignored
    assert one_set[1][1][0][1] == pytest.approx(abs(np.mean(np.exp(2j * np.radians([-295.0, -15.0, 280.0])))))


def test_non_finite_longitudes_do_not_fail():
    [total], [[component]] = trace_batch([[float("nan"), 3.0]], [[float("inf")]], harmonics=[1],
                                         weights=[(1, 1.0, 0.0)], h0=0.5)
    assert np.isnan(total)
    assert component[0] == 1 and np.isnan(component[1]) and component[2] == 0.0


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        (dict(sources=[[1.0]], targets=[[2.0]], harmonics=[1, 2], weights=[(1, 1.0, 0.0)]),
         ValueError, "intensity_components"),
        (dict(sources=[[1.0], [2.0]], targets=[[2.0]], harmonics=[1], weights=[(1, 1.0, 0.0)]),
         ValueError, "samples_target_lons"),
        (dict(sources=[[1.0]], targets=[[2.0]], harmonics=[1], weights=[(1, 1.0)]), TypeError, None),
        (dict(sources=[[1.0]], targets=[[2.0]], harmonics=[1], weights=[(1, 1.0, 0.0, 4.0)]), TypeError, None),
        (dict(sources=[[1.0, "x"]], targets=[[2.0]]), TypeError, None),
        (dict(sources=[1.0], targets=[[2.0]]), TypeError, None),
        (dict(sources=[[1.0]], targets=[[2.0]], harmonics=[None], weights=[(1, 1.0, 0.0)]), TypeError, None),
    ],
)
def test_refusals(kwargs, error, message):
    with pytest.raises(error, match=message):
        trace_batch(**kwargs)


def test_trace_reproduces_the_continuous_orb_kernel():
    # With every harmonic below Nyquist and the h0 term of the same spectrum,
    # each trace is the orb function evaluated at its pair separations and
    # averaged: a band-limited reconstruction of the sampled kernel.
    n, orb, samples = 4, 40.0, 3600
    h0, spectrum = harmogram_intensity_components(
        harmonic_number=n, harmonic_start=1, harmonic_stop=samples // 2 - 1, sample_count=samples,
        orb_mode="cosine_bell", orb_width_deg=orb, include_conjunction=True,
        orb_scaling_mode="equated_to_harmonic_one")
    sources = [[0.0, 3.7, 95.2, 181.25], [12.0, 100.0, 200.0, 300.0, 47.5], [5.0, 359.0, 87.0]]
    sources += np.random.default_rng(4).uniform(0.0, 360.0, size=(10, 5)).tolist()
    harmonics = [c[0] for c in spectrum]
    trace, _ = trace_batch(sources, same=True, h0=h0, harmonics=harmonics, weights=spectrum)

    def kernel(d_deg):
        e = np.abs(np.mod(d_deg - np.arange(n)[:, None] * 90.0 + 180.0, 360.0) - 180.0)
        values = np.where(e <= orb / n, (np.cos(np.pi * e / (orb / n)) + 1.0) / 2.0, 0.0)
        return values.max(axis=0)

    for value, a in zip(trace, sources):
        expected = kernel(np.array(reference_pairs(a, a, True, False, False))).mean()
        assert value == pytest.approx(expected, abs=1e-6)


# -- parallel behaviour --------------------------------------------------------

PARALLEL_SETUP = textwrap.dedent("""
    import numpy as np
    import _orvix_native as native
    rng = np.random.default_rng(45)
    sources = rng.uniform(0.0, 360.0, size=(2000, 6)).tolist()
    targets = rng.uniform(0.0, 360.0, size=(2000, 5)).tolist()
    harmonics = list(range(1, 25))
    weights = [(h, float(a), float(p)) for h, a, p in zip(harmonics, rng.uniform(0, 1, 24), rng.uniform(0, 360, 24))]

    def run(same):
        return native.harmogram_trace_batch(
            samples_source_lons=sources, samples_target_lons=targets, same_source_target=same, ordered=False,
            include_self=False, raw_sum=False, h0_contribution=0.1, harmonics=harmonics,
            intensity_components=weights)
""")


def run_python(script, threads):
    return run_python_child(PARALLEL_SETUP + textwrap.dedent(script), threads, timeout=120)


def test_results_do_not_depend_on_the_thread_count():
    script = """
        for same in (False, True):
            trace, components = run(same)
            print(repr(trace))
            print(repr(components))
    """
    outputs = [run_python(script, threads) for threads in (1, 8)]
    assert outputs[0] == outputs[1]
    assert outputs[0].count("\n") == 4


def test_forked_child_runs_a_batch_after_the_parent_ran_one():
    # The parent's OpenMP workers do not exist in the child; a parallel region
    # there would wait for them forever. The child must run the batch serially.
    script = """
        from astrology_support import exit_with_forked_child
        expected = run(False)
        exit_with_forked_child(lambda: run(False) == expected and run(True) == run(True), seconds=60.0)
    """
    run_python(script, threads=4)


def test_lock_released():
    rng = np.random.default_rng(3)
    sources = rng.uniform(0.0, 360.0, size=(400, 12)).tolist()
    weights = [(h, 0.5, 0.0) for h in range(1, 41)]
    assert ran_alongside(lambda: trace_batch(sources, same=True, ordered=True, harmonics=range(1, 41),
                                             weights=weights))

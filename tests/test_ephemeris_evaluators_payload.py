"""Chebyshev and type-13 evaluators built from numbers, against numpy's
Chebyshev series and scipy's Hermite (Krogh) interpolation."""

import math

import numpy as np
import pytest
from numpy.polynomial import chebyshev
from scipy.interpolate import KroghInterpolator

from _orvix_native import ChebyshevEvaluator, IEvaluator, LagrangeEvaluator, Type13Evaluator

J2000 = 2451545.0
DAY = 86400.0

# Records of eight days from JD 2451541.0: every epoch below maps to an exact
# offset, so the record and s are known without rounding.
INIT_S = -4 * DAY
INTERVAL_S = 8 * DAY
START_JD = J2000 + INIT_S / DAY


def epoch_of(record, s):
    return START_JD + 8.0 * record + 4.0 * (s + 1.0)


def payload(records, components, degree_count, seed):
    rng = np.random.default_rng(seed)
    return rng.normal(scale=1e4, size=(records, components, degree_count)) / (1.0 + np.arange(degree_count))


def descending(table):
    """Flat payload, each series with its highest degree first."""
    return table[:, :, ::-1].ravel().tolist()


@pytest.mark.parametrize("components", [1, 2, 3, 6])
@pytest.mark.parametrize("degree_count", [1, 2, 7, 15])
def test_chebyshev_evaluator_matches_numpy(components, degree_count):
    records = 3
    table = payload(records, components, degree_count, seed=components * 100 + degree_count)
    evaluator = ChebyshevEvaluator(INIT_S, INTERVAL_S, records, components, degree_count, descending(table))
    for record in range(records):
        for s in (-1.0, -0.625, 0.0, 0.3125, 0.875):
            state = evaluator.evaluate(epoch_of(record, s))
            expected = [chebyshev.chebval(s, table[record, c]) for c in range(components)]
            np.testing.assert_allclose(state[:components], expected, rtol=1e-13, atol=1e-9)
            assert state[components:] == [0.0] * (6 - components)


def test_payload_end_uses_the_last_record_at_s_one():
    table = payload(2, 3, 5, seed=7)
    evaluator = ChebyshevEvaluator(INIT_S, INTERVAL_S, 2, 3, 5, descending(table))
    np.testing.assert_allclose(evaluator.evaluate(epoch_of(2, -1.0))[:3], table[1].sum(axis=1), rtol=1e-14)


def test_six_series_are_returned_unscaled():
    # The last three series here are the derivatives of the first three: the
    # evaluator takes no derivative itself and returns them as they stand.
    positions = payload(1, 3, 9, seed=11)[0]
    rates = np.array([np.append(chebyshev.chebder(series), 0.0) for series in positions])
    table = np.concatenate([positions, rates])[None, :, :]
    evaluator = ChebyshevEvaluator(INIT_S, INTERVAL_S, 1, 6, 9, descending(table))
    s = 0.4375
    state = evaluator.evaluate(epoch_of(0, s))
    np.testing.assert_allclose(state[3:], [chebyshev.chebval(s, chebyshev.chebder(p)) for p in positions],
                               rtol=1e-13)


@pytest.mark.parametrize("offset_s, inside", [(0.0, True), (INTERVAL_S, True), (0.5 * INTERVAL_S, True),
                                               (-1.0, False), (INTERVAL_S + 1.0, False)])
def test_constant_payload_covers_both_ends_and_no_more(offset_s, inside):
    evaluator = ChebyshevEvaluator(INIT_S, INTERVAL_S, 1, 3, 1, [5.0, -2.0, 0.25])
    jd = START_JD + offset_s / DAY
    if inside:
        assert evaluator.evaluate(jd) == [5.0, -2.0, 0.25, 0.0, 0.0, 0.0]
    else:
        with pytest.raises(ValueError, match="^ChebyshevEvaluator epoch is outside payload coverage$"):
            evaluator.evaluate(jd)


def test_coverage_failure_keeps_the_memo():
    evaluator = ChebyshevEvaluator(INIT_S, INTERVAL_S, 1, 1, 2, [1.0, 3.0])
    inside = evaluator.evaluate(START_JD + 1.0)
    with pytest.raises(ValueError):
        evaluator.evaluate(START_JD - 1.0)
    assert evaluator.evaluate(START_JD + 1.0) == inside


BIG = 2**63
CHEBYSHEV_REFUSALS = [
    ((math.nan, 1.0, 1, 1, 1, [1.0]), ": init and interval must be finite with interval > 0"),
    ((0.0, math.inf, 1, 1, 1, [1.0]), ": init and interval must be finite with interval > 0"),
    ((0.0, 0.0, 1, 1, 1, [1.0]), ": init and interval must be finite with interval > 0"),
    ((0.0, -5.0, 1, 1, 1, [1.0]), ": init and interval must be finite with interval > 0"),
    ((0.0, math.nan, 0, 9, 0, []), ": init and interval must be finite with interval > 0"),
    ((0.0, 1.0, 1, 7, 1, [1.0] * 7), ": component count exceeds the six-value result vessel"),
    ((0.0, 1.0, 0, 3, 1, []), ": invalid payload dimensions"),
    ((0.0, 1.0, 1, 0, 1, []), ": invalid payload dimensions"),
    ((0.0, 1.0, 1, 3, 0, []), ": invalid payload dimensions"),
    # Products that wrap around 64 bits to small or zero sizes.
    ((0.0, 1.0, 2**62, 4, 1, []), ": invalid payload dimensions"),
    ((0.0, 1.0, BIG, 2, 1, []), ": invalid payload dimensions"),
    ((0.0, 1.0, BIG + 1, 6, BIG + 1, [1.0] * 6), ": invalid payload dimensions"),
    ((0.0, 1.0, 2**64 - 1, 1, 1, [1.0]), ": coefficient payload size does not match dimensions"),
    ((0.0, 1.0, 2, 3, 4, [1.0] * 23), ": coefficient payload size does not match dimensions"),
    ((0.0, 1.0, 1, 2, 2, [1.0, 2.0, math.nan, 4.0]), ": coefficients must be finite"),
    ((0.0, 1.0, 1, 1, 2, [-math.inf, 4.0]), ": coefficients must be finite"),
]


@pytest.mark.parametrize("arguments, suffix", CHEBYSHEV_REFUSALS)
def test_chebyshev_payload_refusals(arguments, suffix):
    with pytest.raises(ValueError) as raised:
        ChebyshevEvaluator(*arguments)
    assert str(raised.value) == "ChebyshevEvaluator" + suffix


# Type 13: N = 10 nodes a little over a day apart, and the window the table
# chooses for each epoch (first node of the window).
NODES_JD = np.array([J2000 - 4.0 + 1.1 * k + 0.05 * k * k for k in range(10)])
WINDOW_CASES = [
    # (epoch, window, first node)
    (0.5 * (NODES_JD[4] + NODES_JD[5]), 4, 3),
    (0.5 * (NODES_JD[4] + NODES_JD[5]), 3, 4),
    (NODES_JD[0] - 2.0, 5, 0),
    (NODES_JD[-1] + 3.0, 5, 5),
    (NODES_JD[6], 2, 5),
    (NODES_JD[7] - 0.01, 10, 0),
    (NODES_JD[2] + 0.3, 1, 3),
    (NODES_JD[9], 6, 4),
]


def node_states(seed):
    rng = np.random.default_rng(seed)
    positions = rng.normal(scale=1e5, size=(3, 10))
    velocities = rng.normal(scale=1.0, size=(3, 10))
    return positions, velocities


@pytest.mark.parametrize("jd, window, first", WINDOW_CASES)
def test_type13_matches_krogh_with_doubled_nodes(jd, window, first):
    positions, velocities = node_states(seed=window)
    states = np.concatenate([positions, velocities]).ravel().tolist()
    evaluator = Type13Evaluator(NODES_JD.tolist(), states, window)
    nodes_s = (NODES_JD[first:first + window] - J2000) * DAY
    expected_position, expected_rate = [], []
    for c in range(3):
        xi = np.repeat(nodes_s, 2)
        yi = np.empty(2 * window)
        yi[0::2] = positions[c, first:first + window]
        yi[1::2] = velocities[c, first:first + window]
        hermite = KroghInterpolator(xi, yi)
        t = (jd - J2000) * DAY
        expected_position.append(float(hermite(t)))
        expected_rate.append(float(hermite.derivative(t)) * DAY)
    state = evaluator.evaluate(jd)
    # Positions are of order 1e5 km; the twenty-node window is poorly
    # conditioned, and both interpolations round at about 1e-10 of that.
    np.testing.assert_allclose(state[:3], expected_position, rtol=0, atol=1e-4)
    np.testing.assert_allclose(state[3:], expected_rate, rtol=0, atol=1e-4)


@pytest.mark.parametrize("window", [2, 3, 5])
def test_type13_reproduces_a_cubic(window):
    epochs = [J2000 - 2.0, J2000 - 0.75, J2000 + 0.5, J2000 + 1.25, J2000 + 3.0]
    t = (np.array(epochs) - J2000) * DAY
    coefficients = [(7e3, -2.5, 3e-6, -4e-12), (-1e4, 1.0, -1e-6, 2e-12), (500.0, 0.25, 0.0, 1e-12)]
    positions = [a + t * (b + t * (c + t * d)) for a, b, c, d in coefficients]
    velocities = [b + t * (2 * c + t * 3 * d) for a, b, c, d in coefficients]
    evaluator = LagrangeEvaluator(epochs, np.concatenate([positions, velocities]).ravel().tolist(), window)
    for jd in (J2000 - 2.0, J2000 - 1.3, J2000, J2000 + 2.9, J2000 + 3.0):
        x = (jd - J2000) * DAY
        state = evaluator.evaluate(jd)
        for axis, (a, b, c, d) in enumerate(coefficients):
            assert state[axis] == pytest.approx(a + x * (b + x * (c + x * d)), abs=1e-8)
            assert state[axis + 3] == pytest.approx((b + x * (2 * c + x * 3 * d)) * DAY, abs=1e-8)


TYPE13_REFUSALS = [
    (([], [], 1), ": window must be in [1, epoch_count]"),
    (([1.0, 2.0], [0.0] * 12, 0), ": window must be in [1, epoch_count]"),
    (([1.0, 2.0], [0.0] * 12, 3), ": window must be in [1, epoch_count]"),
    (([1.0, 2.0], [0.0] * 11, 2), ": states must contain six rows per epoch"),
    (([1.0, 2.0], [0.0] * 13, 1), ": states must contain six rows per epoch"),
    (([1.0, 1.0], [0.0] * 12, 1), ": epochs must be finite and strictly increasing"),
    (([2.0, 1.0], [0.0] * 12, 1), ": epochs must be finite and strictly increasing"),
    (([1.0, math.nan], [0.0] * 12, 1), ": epochs must be finite and strictly increasing"),
    (([1.0, 2.0], [0.0] * 11 + [math.inf], 1), ": states must be finite"),
]


@pytest.mark.parametrize("arguments, suffix", TYPE13_REFUSALS)
def test_type13_refusals(arguments, suffix):
    with pytest.raises(ValueError) as raised:
        Type13Evaluator(*arguments)
    assert str(raised.value) == "Type13Evaluator" + suffix


def test_payload_evaluators_are_evaluators():
    assert isinstance(ChebyshevEvaluator(0.0, 1.0, 1, 1, 1, [1.0]), IEvaluator)
    assert isinstance(Type13Evaluator([1.0], [0.0] * 6, 1), IEvaluator)

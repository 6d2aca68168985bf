"""CubicSmoothingSpline against scipy, a dense penalised solve and hand examples.

Parameter convention: scipy's make_smoothing_spline minimises
    sum w_i (y_i - g(x_i))^2 + lam * integral g''(u)^2 du,
and the spline here minimises the same sum with unit weights and p in place
of lam (its system (R + p Q^T Q) gamma = Q^T y, y_hat = y - p Q gamma is that
problem's normal equation). So every comparison passes w=None and lam=p.
"""

import math

import numpy as np
import pytest
from scipy.interpolate import make_smoothing_spline

from _orvix_native import CubicSmoothingSpline

NOT_POSITIVE_DEFINITE = "^CubicSmoothingSpline Cholesky: system is not positive-definite$"


def noisy_sine(n, seed):
    rng = np.random.default_rng(seed)
    x = np.sort(rng.uniform(0.0, 10.0, n))
    return x, np.sin(x) + rng.normal(0.0, 0.1, n)


def uneven_spacing():
    # Spacings over four decades in one fit.
    x = np.cumsum([0.0, 1e-3, 0.5, 2.0, 0.01, 3.0, 7.5, 0.2, 1.0])
    return x, np.cos(x) * 3.0 + x


def julian_days():
    # Large abscissae with day-sized spacings, as for a series of epochs.
    rng = np.random.default_rng(3)
    x = 2451545.0 + np.sort(rng.uniform(0.0, 30.0, 15))
    return x, 100.0 * np.sin(x / 5.0)


DATASETS = {
    "five points": noisy_sine(5, 1),
    "twelve noisy": noisy_sine(12, 2),
    "uneven spacing": uneven_spacing(),
    "julian days": julian_days(),
}


@pytest.mark.parametrize("p", [0.0, 1e-4, 0.1, 1.0, 1e3])
@pytest.mark.parametrize("name", list(DATASETS))
def test_matches_scipy_smoothing_spline(name, p):
    x, y = DATASETS[name]
    ours = CubicSmoothingSpline(list(x), list(y), p)
    reference = make_smoothing_spline(x, y, lam=p)
    y_scale = np.max(np.abs(y))
    np.testing.assert_allclose(ours.get_y_hat(), reference(x), rtol=0, atol=1e-10 * y_scale)
    # Natural ends: exactly 0 here; scipy's B-spline second derivative at a
    # boundary knot carries its own rounding, so only the interior is compared.
    m = ours.get_M()
    assert m[0] == m[-1] == 0.0
    m_reference = reference(x[1:-1], 2)
    np.testing.assert_allclose(m[1:-1], m_reference, rtol=0, atol=1e-8 * np.max(np.abs(m_reference)))
    targets = np.linspace(x[0], x[-1], 41)[1:-1]
    np.testing.assert_allclose(
        [ours.evaluate(t) for t in targets], reference(targets), rtol=0, atol=1e-10 * y_scale
    )


def dense_penalised_fit(x, y, p):
    """The same minimiser through the hat matrix: y_hat = (I + p Q R^-1 Q^T)^-1 y."""
    n = len(x)
    h = np.diff(x)
    q = np.zeros((n, n - 2))
    r = np.zeros((n - 2, n - 2))
    for k in range(n - 2):
        q[k, k], q[k + 1, k], q[k + 2, k] = 1 / h[k], -1 / h[k] - 1 / h[k + 1], 1 / h[k + 1]
        r[k, k] = (h[k] + h[k + 1]) / 3
        if k + 1 < n - 2:
            r[k, k + 1] = r[k + 1, k] = h[k + 1] / 6
    y_hat = np.linalg.solve(np.eye(n) + p * q @ np.linalg.solve(r, q.T), y)
    gamma = np.linalg.solve(r, q.T @ y_hat)
    return y_hat, np.concatenate([[0.0], gamma, [0.0]])


def documented_value(x, y_hat, m, target):
    i = next(k for k, knot in enumerate(x) if knot > target)
    hh = x[i] - x[i - 1]
    d, e = (target - x[i - 1]) / hh, (x[i] - target) / hh
    return ((d * d * d - d) * m[i] + (e * e * e - e) * m[i - 1]) * (hh * hh) / 6.0 + (d * y_hat[i] + e * y_hat[i - 1])


@pytest.mark.parametrize("name", list(DATASETS))
def test_evaluation_follows_the_documented_operation_order_to_the_bit(name):
    # In Python floats (IEEE doubles, no fused operations) from the fitted
    # values and second derivatives the spline reports.
    x, y = DATASETS[name]
    spline = CubicSmoothingSpline(list(x), list(y), 0.2)
    knots, y_hat, m = spline.get_knots(), spline.get_y_hat(), spline.get_M()
    rng = np.random.default_rng(len(knots))
    for target in rng.uniform(knots[0], knots[-1], 300):
        assert spline.evaluate(float(target)) == documented_value(knots, y_hat, m, float(target))


@pytest.mark.parametrize("p", [0.0, 0.3, 25.0])
@pytest.mark.parametrize(
    "x, y",
    [([0.0, 1.0, 3.0], [1.0, -2.0, 0.5]), ([-1.0, 0.0, 0.25, 2.0], [3.0, 1.0, 1.5, -4.0])],
    ids=["three knots", "four knots"],
)
def test_few_knots_match_dense_penalised_fit(x, y, p):
    spline = CubicSmoothingSpline(x, y, p)
    y_hat, m = dense_penalised_fit(np.array(x), np.array(y), p)
    np.testing.assert_allclose(spline.get_y_hat(), y_hat, rtol=1e-13, atol=1e-14)
    np.testing.assert_allclose(spline.get_M(), m, rtol=1e-13, atol=1e-14)


@pytest.mark.parametrize(
    "p, m_expected, y_hat_expected",
    [
        # A00 = 2/3 + 6p, b(0) = -2, gamma = -2 / A00, y_hat = y - p (gamma, -2 gamma, gamma).
        (0.0, [0.0, -3.0, 0.0], [0.0, 1.0, 0.0]),
        (1.0, [0.0, -0.3, 0.0], [0.3, 0.4, 0.3]),
    ],
)
def test_three_knot_hand_example(p, m_expected, y_hat_expected):
    spline = CubicSmoothingSpline([0.0, 1.0, 2.0], [0.0, 1.0, 0.0], p)
    assert spline.get_M() == pytest.approx(m_expected, rel=1e-15, abs=1e-16)
    assert spline.get_y_hat() == pytest.approx(y_hat_expected, rel=1e-15)


def test_one_knot_is_a_constant():
    spline = CubicSmoothingSpline([2.0], [7.5], 3.0)
    assert spline.get_M() == [0.0]
    assert spline.get_y_hat() == [7.5]
    assert [spline.evaluate(t) for t in (-1e300, 2.0, 5.0)] == [7.5] * 3


def test_two_knots_are_the_straight_line():
    spline = CubicSmoothingSpline([1.0, 3.0], [2.0, -4.0], 10.0)
    assert spline.get_M() == [0.0, 0.0]
    assert spline.get_y_hat() == [2.0, -4.0]
    target = 1.5
    d, e = (target - 1.0) / 2.0, (3.0 - target) / 2.0
    assert spline.evaluate(target) == d * -4.0 + e * 2.0


def test_p_zero_interpolates_the_data_exactly():
    x, y = DATASETS["twelve noisy"]
    spline = CubicSmoothingSpline(list(x), list(y), 0.0)
    assert spline.get_y_hat() == list(y)
    assert [spline.evaluate(v) for v in x] == list(y)


@pytest.mark.parametrize("p", [0.0, 0.5, 1e4])
def test_straight_line_data_is_reproduced_for_every_p(p):
    x = [0.0, 0.5, 2.0, 2.5, 4.0, 7.0]
    y = [3.0 - 2.0 * v for v in x]
    spline = CubicSmoothingSpline(x, y, p)
    assert spline.get_y_hat() == pytest.approx(y, rel=0, abs=1e-11)
    assert spline.get_M() == pytest.approx([0.0] * len(x), abs=1e-12)


def test_knot_targets_return_fitted_values_exactly_and_ends_continue_constant():
    x, y = DATASETS["uneven spacing"]
    spline = CubicSmoothingSpline(list(x), list(y), 0.7)
    y_hat = spline.get_y_hat()
    assert [spline.evaluate(v) for v in x] == y_hat
    for target in (x[0] - 1.0, -1e300, np.nextafter(x[0], -np.inf)):
        assert spline.evaluate(target) == y_hat[0]
    for target in (x[-1] + 1e-9, 1e300):
        assert spline.evaluate(target) == y_hat[-1]


def test_getters_return_copies():
    spline = CubicSmoothingSpline([0.0, 1.0, 2.0], [0.0, 1.0, 0.0], 0.0)
    for getter in (spline.get_knots, spline.get_y_hat, spline.get_M):
        first = getter()
        first[0] = 99.0
        assert getter()[0] != 99.0
    assert spline.get_knots() == [0.0, 1.0, 2.0]


@pytest.mark.parametrize(
    "x, y, p",
    [
        # 2/3 + 6p overflows: an infinite first pivot would make gamma 0
        # and the fit the interpolant of the data.
        ([0.0, 1.0, 2.0], [0.0, 1.0, 0.0], 1e308),
        # (1/h)^2 overflows for spacings of 1e-200 at any positive p.
        ([0.0, 1e-200, 2e-200], [0.0, 1.0, 0.0], 1.0),
        # Only the last pivot overflows, from the square of the last
        # reciprocal spacing; every other band entry stays finite.
        ([-3.0, -2.0, -1.0, 0.0, 1e-156], [0.0, 1.0, 0.0, 1.0, 0.0], 1e-3),
    ],
    ids=["huge p", "tiny spacings", "tiny last spacing"],
)
def test_overflowing_pivot_is_not_positive_definite(x, y, p):
    with pytest.raises(RuntimeError, match=NOT_POSITIVE_DEFINITE):
        CubicSmoothingSpline(x, y, p)


@pytest.mark.parametrize("p", [0.0, 1e-30])
def test_overflowing_fit_is_refused(p):
    # The band is positive-definite, but y / h overflows in Q^T y; the fit
    # would hold infinite second derivatives and NaN values.
    with pytest.raises(RuntimeError, match="^CubicSmoothingSpline: fit is not finite$"):
        CubicSmoothingSpline([0.0, 1e-10, 2e-10], [0.0, 1e300, 0.0], p)


@pytest.mark.parametrize(
    "x, y",
    [
        # The one spacing overflows: d and e are 0 between the knots.
        ([-1e308, 1e308], [0.0, 1.0]),
        # A finite spacing whose square overflows: the curvature term of every
        # target between those knots is 0 or its bracket times infinity.
        ([0.0, 1e200, 2e200], [0.0, 1.0, 2.0]),
        ([0.0, 1.0, 2.0, 2.0 + 2e154], [0.0, 1.0, 0.0, 1.0]),
    ],
    ids=["two knots", "straight line", "last spacing"],
)
def test_spacing_whose_square_overflows_is_refused(x, y):
    # Accepted, such a spline would evaluate to NaN or infinity between
    # finite data at finite knots.
    with pytest.raises(RuntimeError, match="^CubicSmoothingSpline: fit is not finite$"):
        CubicSmoothingSpline(x, y, 0.0)


NAN, INF = math.nan, math.inf
SAME_LENGTH = "CubicSmoothingSpline: x and y must have the same non-zero length"
P_MESSAGE = "CubicSmoothingSpline: p must be finite and non-negative"
FINITE = "CubicSmoothingSpline: x and y values must be finite"
INCREASING = "CubicSmoothingSpline: x values must be strictly increasing"
TARGET = "CubicSmoothingSpline: target must be finite"


@pytest.mark.parametrize(
    "x, y, p, error, message",
    [
        (None, [1.0], 0.0, TypeError, None),
        ([1.0], None, 0.0, TypeError, None),
        ([1.0], [1.0], None, TypeError, None),
        ([None], [1.0], 0.0, TypeError, None),
        ([[1.0], [2.0]], [1.0, 2.0], 0.0, TypeError, None),
        ("12", [1.0, 2.0], 0.0, TypeError, None),
        ([1.0], [1.0], "0", TypeError, None),
        ([], [], 0.0, ValueError, SAME_LENGTH),
        ([], [], NAN, ValueError, SAME_LENGTH),  # length before p
        ([0.0, 1.0], [0.0], 0.0, ValueError, SAME_LENGTH),
        ([0.0], [0.0, 1.0], 0.0, ValueError, SAME_LENGTH),
        ([0.0], [0.0], -1e-300, ValueError, P_MESSAGE),
        ([0.0], [0.0], NAN, ValueError, P_MESSAGE),
        ([0.0], [0.0], INF, ValueError, P_MESSAGE),
        ([NAN], [0.0], -1.0, ValueError, P_MESSAGE),  # p before the values
        ([0.0, NAN], [0.0, 1.0], 0.0, ValueError, FINITE),
        ([0.0, 1.0], [0.0, INF], 0.0, ValueError, FINITE),
        ([-INF, 1.0], [0.0, 1.0], 0.0, ValueError, FINITE),
        ([0.0, -INF], [0.0, 1.0], 0.0, ValueError, FINITE),  # finiteness before order, same index
        ([0.0, 1.0, 1.0], [0.0, 1.0, 2.0], 0.0, ValueError, INCREASING),
        ([0.0, 0.0, NAN], [0.0, 1.0, 2.0], 0.0, ValueError, INCREASING),  # lower index first
        ([0.0, 0.0, 1.0], [0.0, 1.0, NAN], 0.0, ValueError, INCREASING),
        ([2.0, 1.0], [0.0, 1.0], 0.0, ValueError, INCREASING),
    ],
)
def test_construction_refusals(x, y, p, error, message):
    with pytest.raises(error) as raised:
        CubicSmoothingSpline(x, y, p)
    if message is not None:
        assert str(raised.value) == message


@pytest.mark.parametrize(
    "target, error, message",
    [(NAN, ValueError, TARGET), (INF, ValueError, TARGET), (-INF, ValueError, TARGET), (None, TypeError, None),
     ("1.0", TypeError, None), ([1.0], TypeError, None)],
)
def test_evaluate_refusals(target, error, message):
    spline = CubicSmoothingSpline([0.0, 1.0, 2.0], [0.0, 1.0, 0.0], 0.5)
    with pytest.raises(error) as raised:
        spline.evaluate(target)
    if message is not None:
        assert str(raised.value) == message


def test_keywords_and_large_fit():
    rng = np.random.default_rng(5)
    n = 20000
    x = np.linspace(0.0, 10.0, n) + rng.uniform(0.0, 1e-4, n)
    y = np.sin(x) + rng.normal(0.0, 0.1, n)
    spline = CubicSmoothingSpline(x=x, y=y, p=0.05)
    reference = make_smoothing_spline(x, y, lam=0.05)
    targets = np.linspace(x[0], x[-1], 7)[1:-1]
    # At this size scipy's own solve drifts by about 1e-7 from a direct
    # sparse solve of the same normal equations.
    np.testing.assert_allclose([spline.evaluate(target=t) for t in targets], reference(targets), rtol=0, atol=1e-6)

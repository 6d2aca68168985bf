"""Root finders, minimiser and scans: results against SciPy, evaluation
schedules pinned by counting objectives, argument refusal, and exceptions."""

import functools
import math
import operator

import numpy as np
import pytest
import scipy.optimize

from _orvix_native import brent_minimize, brent_root, find_extrema, find_roots, newton_safe
from number_support import Floaty, Index

GOLDEN = (3.0 - math.sqrt(5.0)) / 2.0


class Counting:
    """An objective that records every abscissa it is called with."""

    def __init__(self, f):
        self.f = f
        self.calls = []

    def __call__(self, x):
        self.calls.append(x)
        return self.f(x)

    @property
    def count(self):
        return len(self.calls)


# Reference transcriptions of the documented schedules, in plain Python floats
# (IEEE doubles, no fused operations), to pin the abscissae of every call.
def reference_brent_root(f, a, b, tol=1e-12, max_iter=100, stop_when_collapsed=True):
    # stop_when_collapsed=False runs the schedule without the early stop on a
    # bracket with no double strictly inside, to show the stop changes no bit.
    fa, fb = f(a), f(b)
    if fa * fb > 0:
        raise RuntimeError("brent_root: root not bracketed")
    if abs(fb) > abs(fa):
        a, b, fa, fb = b, a, fb, fa
    c, fc, flag, d = a, fa, True, None
    for _ in range(max(max_iter, 0)):
        if abs(fb) < tol or abs(b - a) < tol:
            break
        if stop_when_collapsed and abs(a) < 2.0**1021 and abs(b) < 2.0**1021 \
                and math.nextafter(min(a, b), math.inf) >= max(a, b):
            break
        if fa != fc and fb != fc:
            s = (a * fb * fc / ((fa - fb) * (fa - fc)) + b * fa * fc / ((fb - fa) * (fb - fc))
                 + c * fa * fb / ((fc - fa) * (fc - fb)))
        else:
            s = b - fb * (b - a) / (fb - fa)
        q = (3 * a + b) * 0.25
        outside = not (min(q, b) <= s <= max(q, b))
        if (outside or (flag and abs(s - b) >= abs(b - c) * 0.5)
                or (not flag and abs(s - b) >= abs(c - d) * 0.5)
                or (flag and abs(b - c) < tol) or (not flag and abs(c - d) < tol)):
            s, flag = (a + b) * 0.5, True
        else:
            flag = False
        fs = f(s)
        d, c, fc = c, b, fb
        if fa * fs < 0:
            b, fb = s, fs
        else:
            a, fa = s, fs
        if abs(fb) > abs(fa):
            a, b, fa, fb = b, a, fb, fa
    return b


def reference_brent_minimize(f, a, b, tol=1e-12, max_iter=100):
    x = w = v = a + GOLDEN * (b - a)
    fx = fw = fv = f(x)
    d = e = 0.0
    for _ in range(max(max_iter, 0)):
        xm = (a + b) * 0.5
        tol1 = tol * abs(x) + tol / 10
        tol2 = 2 * tol1
        if abs(x - xm) <= tol2 - (b - a) * 0.5:
            break
        golden = True
        if abs(e) > tol1:
            r = (x - w) * (fx - fv)
            q = (x - v) * (fx - fw)
            p = (x - v) * q - (x - w) * r
            q = 2 * (q - r)
            if q > 0:
                p = -p
            q = abs(q)
            if not (abs(p) >= abs(0.5 * q * e) or p <= q * (a - x) or p >= q * (b - x)):
                golden = False
                e, d = d, p / q
                u = x + d
                if u - a < tol2 or b - u < tol2:
                    d = tol1 if xm - x >= 0 else -tol1
        if golden:
            e = a - x if x >= xm else b - x
            d = GOLDEN * e
        u = x + d
        fu = f(u)
        if fu <= fx:
            if u >= x:
                a = x
            else:
                b = x
            v, fv, w, fw, x, fx = w, fw, x, fx, u, fu
        else:
            if u < x:
                a = u
            else:
                b = u
            if fu <= fw or w == x:
                v, fv, w, fw = w, fw, u, fu
            elif fu <= fv or v == x or v == w:
                v, fv = u, fu
    return x


ROOT_CASES = [
    # name, f, a, b, agreement with SciPy
    ("linear", lambda x: x - 1.0, 0.0, 3.0, 1e-12),
    ("cosine", math.cos, 0.0, 3.0, 1e-12),
    ("cubic", lambda x: x**3 - 2 * x - 5, 2.0, 3.0, 1e-12),
    ("reversed bracket", lambda x: x**3 - 2 * x - 5, 3.0, 2.0, 1e-12),
    ("steep exponential", lambda x: math.exp(20 * x) - 2.0, -1.0, 1.0, 1e-12),
    # |f| < tol already 1e-5 from the root: the value test stops first
    ("flat near root", lambda x: (x - 0.3) ** 3, 0.0, 1.0, 2e-5),
    ("one-sided kink", lambda x: x - 0.7 if x > 0.7 else 1e-3 * (x - 0.7), 0.0, 1.0, 1e-9),
    ("large abscissae", lambda x: x - 2451545.123456, 2451540.0, 2451550.0, 1e-9),
]


@pytest.mark.parametrize("name, f, a, b, agreement", ROOT_CASES, ids=[c[0] for c in ROOT_CASES])
def test_brent_root_follows_the_schedule_and_agrees_with_scipy(name, f, a, b, agreement):
    ours, reference = Counting(f), Counting(f)
    root = brent_root(ours, a, b)
    assert root == reference_brent_root(reference, a, b)
    assert ours.calls == reference.calls
    assert ours.count <= 100 + 2
    assert min(a, b) <= root <= max(a, b)
    expected = scipy.optimize.brentq(f, min(a, b), max(a, b), xtol=1e-13, maxiter=1000)
    assert root == pytest.approx(expected, abs=agreement)


def test_brent_root_published_values():
    assert brent_root(lambda x: x - 1.0, 0.0, 3.0) == 1.0
    assert brent_root(math.cos, 0.0, 3.0) == pytest.approx(math.pi / 2, abs=1e-12)
    cubic = Counting(lambda x: x**3 - 2 * x - 5)
    assert brent_root(cubic, 2.0, 3.0) == pytest.approx(2.0945514815423265, abs=1e-12)
    assert cubic.count <= 12  # a handful of iterations


@pytest.mark.parametrize(
    "f, a, b, kwargs, expected, calls",
    [
        (lambda x: x, 0.0, 1.0, {}, 0.0, 2),  # f(a) = 0: swapped to b, stops at once
        (lambda x: x - 0.25, 0.0, 1.0, {"max_iter": 0}, 0.0, 2),  # smaller |f| at a
        (lambda x: x - 0.5, 0.0, 1.0, {"max_iter": 0}, 1.0, 2),  # a tie keeps b
        (lambda x: x - 0.5, 0.0, 1.0, {"max_iter": -3}, 1.0, 2),
    ],
)
def test_brent_root_edge_cases(f, a, b, kwargs, expected, calls):
    counting = Counting(f)
    assert brent_root(counting, a, b, **kwargs) == expected
    assert counting.count == calls


def test_brent_root_refuses_an_unbracketed_interval_after_two_calls():
    counting = Counting(lambda x: x * x + 1.0)
    with pytest.raises(RuntimeError, match="^brent_root: root not bracketed$"):
        brent_root(counting, -1.0, 2.0)
    assert counting.calls == [-1.0, 2.0]


@pytest.mark.parametrize("max_iter, calls", [(0, 2), (1, 3), (7, 9), (100, 55)])
def test_nan_objective_runs_brent_root_until_the_bracket_collapses(max_iter, calls):
    # NaN passes the bracket test and never meets |f| < tol; with tol = 0 the
    # bracket width cannot stop it either. It bisects a towards b = 1 until no
    # double lies between them (53 halvings), or until max_iter.
    counting = Counting(lambda x: math.nan)
    assert brent_root(counting, 0.0, 1.0, tol=0.0, max_iter=max_iter) == 1.0
    assert counting.count == calls


COLLAPSE_CASES = [
    # name, f, a, b, whether the bracket collapses before max_iter
    # Degrees per day as in the searches, with roots between two doubles
    # (4.7e-10 d apart there): |f| < 1e-12 is never met.
    ("linear at a Julian date", lambda t: 13.2 * (t - 2460000.123456789 - 2.3e-10), 2460000.0, 2460001.0, True),
    ("sine of a Julian date", lambda t: 50.0 * math.sin(0.7 * (t - 2460310.3) - 1.7e-10), 2460310.0, 2460311.0,
     True),
    ("reversed bracket", lambda t: 50.0 * math.sin(0.7 * (t - 2460310.3) - 1.7e-10), 2460311.0, 2460310.0, True),
    ("sign jump", lambda t: 1.0 if t > 2460100.5000001 else -1.0, 2460100.0, 2460101.0, True),
    ("one-sided kink", lambda t: 30.0 * (t - 2460200.3 - 2e-10) if t > 2460200.3 else 0.9 * (t - 2460200.3 - 2e-10),
     2460200.0, 2460200.5, True),
    ("cubic near zero", lambda x: x**3 - 2 * x - 5, 2.0, 3.0, False),
    ("huge abscissae keep the full schedule", lambda x: -1.0 if x < 1.5e308 else 1.0, 1e308, 1.7e308, False),
]


@pytest.mark.parametrize("name, f, a, b, collapses", COLLAPSE_CASES, ids=[c[0] for c in COLLAPSE_CASES])
def test_brent_root_stops_on_a_collapsed_bracket_with_the_same_bits(name, f, a, b, collapses):
    ours, full = Counting(f), Counting(f)
    root = brent_root(ours, a, b, tol=1e-12)
    full_root = reference_brent_root(full, a, b, tol=1e-12, stop_when_collapsed=False)
    assert root.hex() == full_root.hex()
    assert ours.calls == full.calls[: ours.count]  # the same steps, cut short
    if collapses:
        assert ours.count < full.count
    else:
        assert ours.count == full.count


def test_brent_root_at_a_julian_date_costs_a_few_dozen_calls_not_102():
    # Doubles near JD 2.46e6 are 4.7e-10 d apart: |b - a| < 1e-12 never holds.
    f = lambda t: 50.0 * math.sin(0.7 * (t - 2460310.3) - 1.7e-10)  # noqa: E731
    ours, full = Counting(f), Counting(f)
    brent_root(ours, 2460310.0, 2460311.0)
    reference_brent_root(full, 2460310.0, 2460311.0, stop_when_collapsed=False)
    assert full.count == 102
    assert ours.count <= 30


MINIMUM_CASES = [
    ("parabola", lambda x: (x - 2.0) ** 2, 0.0, 5.0),
    ("cosine", math.cos, 2.0, 4.5),
    ("quartic", lambda x: (x - 0.3) ** 4 + 0.1 * x, -1.0, 2.0),
    ("asymmetric", lambda x: math.exp(x) - 3.0 * x, 0.0, 3.0),
    ("abs kink", lambda x: abs(x - 1.234), 0.0, 2.0),
]


@pytest.mark.parametrize("name, f, a, b", MINIMUM_CASES, ids=[c[0] for c in MINIMUM_CASES])
def test_brent_minimize_follows_the_schedule_and_agrees_with_scipy(name, f, a, b):
    ours, reference = Counting(f), Counting(f)
    x = brent_minimize(ours, a, b)
    assert x == reference_brent_minimize(reference, a, b)
    assert ours.calls == reference.calls
    assert ours.count <= 101
    expected = scipy.optimize.minimize_scalar(f, bounds=(a, b), method="bounded", options={"xatol": 1e-12}).x
    assert x == pytest.approx(expected, abs=1e-7)


def test_brent_minimize_has_no_minimum_step():
    # With tol = 0 a minimiser with a minimum step would move by at least that
    # step; here every step is the computed one, however small.
    f = lambda x: (x - 1.0) ** 2  # noqa: E731
    ours, reference = Counting(f), Counting(f)
    assert brent_minimize(ours, 0.0, 3.0, tol=0.0, max_iter=60) == reference_brent_minimize(
        reference, 0.0, 3.0, tol=0.0, max_iter=60
    )
    assert ours.calls == reference.calls


@pytest.mark.parametrize(
    "a, b, kwargs, expected, calls",
    [
        (0.0, 5.0, {}, 2.0, None),
        (0.0, 5.0, {"max_iter": 0}, 1.9098300562505255, 1),
        (5.0, 0.0, {}, 5.0 + GOLDEN * (0.0 - 5.0), 1),  # a > b: the stop test holds at once
    ],
)
def test_brent_minimize_edge_cases(a, b, kwargs, expected, calls):
    counting = Counting(lambda x: (x - 2.0) ** 2)
    x = brent_minimize(counting, a, b, **kwargs)
    if calls is None:
        assert x == pytest.approx(expected, abs=1e-8)
    else:
        assert x == expected
        assert counting.count == calls


def test_brent_minimize_returns_the_abscissa_not_the_value():
    assert brent_minimize(lambda x: (x - 2.0) ** 2 + 10.0, 0.0, 5.0) == pytest.approx(2.0, abs=1e-6)


def newton_counting(f, df):
    return Counting(f), Counting(df)


@pytest.mark.parametrize(
    "f, df, a, b, expected",
    [
        (lambda x: x * x - 2.0, lambda x: 2.0 * x, 0.0, 2.0, math.sqrt(2.0)),
        (lambda x: math.cos(x) - x, lambda x: -math.sin(x) - 1.0, 0.0, 1.0, 0.7390851332151607),
        (lambda x: math.exp(x) - 5.0, math.exp, -2.0, 4.0, math.log(5.0)),
        (lambda x: math.atan(x - 0.4), lambda x: 1.0 / (1.0 + (x - 0.4) ** 2), -20.0, 30.0, 0.4),
    ],
)
def test_newton_safe_converges_like_scipy(f, df, a, b, expected):
    root = newton_safe(f, df, a, b)
    assert root == pytest.approx(expected, abs=1e-12)
    assert root == pytest.approx(scipy.optimize.brentq(f, a, b, xtol=1e-15), abs=1e-12)


@pytest.mark.parametrize(
    "f, a, b, expected",
    [
        (lambda x: x - 1.0, 1.0, 5.0, 1.0),  # f(a) = 0
        (lambda x: x - 5.0, 1.0, 5.0, 5.0),  # f(b) = 0
        (lambda x: x - 3.0, 1.0, 5.0, 3.0),  # f(midpoint) = 0
        (lambda x: (x - 1.0) ** 2, 1.0, 5.0, 1.0),  # |f(a)| < tol though unbracketed
    ],
)
def test_newton_safe_tests_ends_and_midpoint_before_the_bracket(f, a, b, expected):
    f_count, df_count = newton_counting(f, lambda x: 1.0)
    assert newton_safe(f_count, df_count, a, b) == expected
    assert f_count.calls == [a, b, (a + b) * 0.5]
    assert df_count.count == 0


def test_newton_safe_refuses_an_unbracketed_interval_after_three_calls():
    f_count, df_count = newton_counting(lambda x: x * x + 1.0, lambda x: 2.0 * x)
    with pytest.raises(RuntimeError, match="^newton_safe: root not bracketed$"):
        newton_safe(f_count, df_count, -1.0, 2.0)
    assert f_count.count == 3 and df_count.count == 0


@pytest.mark.parametrize("max_iter", [0, 1, 3])
def test_newton_safe_evaluates_f_twice_per_iteration(max_iter):
    # tol = 0 never stops early: three calls to start, then f(x), df(x) and
    # f at the new x in every iteration.
    f_count, df_count = newton_counting(lambda x: x * x - 2.0, lambda x: 2.0 * x)
    newton_safe(f_count, df_count, 0.0, 2.0, tol=0.0, max_iter=max_iter)
    assert f_count.count == 3 + 2 * max_iter
    assert df_count.count == max_iter
    assert f_count.calls[3::2] == df_count.calls  # f is evaluated again where df is


def test_find_roots_of_sine():
    roots = find_roots(math.sin, 0.0, 10.0, 1.0)
    assert roots == pytest.approx([0.0, math.pi, 2 * math.pi, 3 * math.pi], abs=1e-12)


@pytest.mark.parametrize(
    "f, a, b, dt, expected",
    [
        (lambda x: x - 2.0, 0.0, 5.0, 1.0, [2.0]),  # on an interior grid point: reported once
        (lambda x: (x - 2.0) * (x - 3.0), 0.0, 5.0, 1.0, [2.0, 3.0]),
        (lambda x: (x - 1.0) * (x - 4.0), 0.0, 5.0, 0.5, [1.0, 4.0]),
        (lambda x: x - 5.0, 0.0, 5.0, 1.0, [5.0]),  # at the end b
        (lambda x: x, 0.0, 5.0, 1.0, [0.0]),  # at the start a
        (lambda x: x - 4.5, 0.0, 5.0, 2.0, [4.5]),  # in the shortened last step
        (lambda x: x * x + 1.0, 0.0, 5.0, 1.0, []),
        (lambda x: math.nan, 0.0, 5.0, 1.0, []),  # a NaN product is no sign change
    ],
)
def test_find_roots_cases(f, a, b, dt, expected):
    assert find_roots(f, a, b, dt) == pytest.approx(expected, abs=1e-12)


def test_find_roots_costs_one_call_per_step_plus_each_refinement():
    f = lambda x: math.sin(3.0 * x) + 0.2  # noqa: E731
    a, b, dt = 0.0, 7.0, 0.4
    scan = Counting(f)
    roots = find_roots(scan, a, b, dt)
    grid = [a]
    while grid[-1] < b:
        grid.append(b if b < grid[-1] + dt else grid[-1] + dt)
    refinement_calls, expected_roots = 0, []
    for left, right in zip(grid, grid[1:]):
        if f(left) * f(right) <= 0:
            refine = Counting(f)
            expected_roots.append(brent_root(refine, left, right, 1e-12, 100))
            refinement_calls += refine.count
    assert roots == expected_roots
    assert len(roots) == 6
    assert scan.count == len(grid) + refinement_calls
    assert all(x < y for x, y in zip(roots, roots[1:]))


@pytest.mark.parametrize("b", [0.0, -3.0])
def test_find_roots_with_empty_interval_calls_f_once(b):
    counting = Counting(math.sin)
    assert find_roots(counting, 0.0, b, 1.0) == []
    assert counting.calls == [0.0]


def test_find_extrema_of_cosine():
    extrema = find_extrema(math.cos, 0.5, 7.0, 0.5)
    assert extrema == pytest.approx([math.pi, 2 * math.pi], abs=1e-8)


def test_find_extrema_costs_one_call_per_grid_point_plus_each_refinement():
    f = lambda x: math.sin(2.0 * x) * math.exp(-0.1 * x)  # noqa: E731
    a, b, dt = 0.1, 9.0, 0.3
    scan = Counting(f)
    extrema = find_extrema(scan, a, b, dt)
    grid = [a, a + dt]
    x2 = (dt + dt) + a
    while x2 <= b:
        grid.append(x2)
        x2 = x2 + dt
    refinement_calls, expected = 0, []
    for x0, x1, x2 in zip(grid, grid[1:], grid[2:]):
        y0, y1, y2 = f(x0), f(x1), f(x2)
        if y0 > y1 and y2 > y1:
            refine = Counting(f)
            expected.append(brent_minimize(refine, x0, x2, 1e-12, 100))
            refinement_calls += refine.count
        if y1 > y0 and y1 > y2:
            refine = Counting(lambda t: -f(t))
            expected.append(brent_minimize(refine, x0, x2, 1e-12, 100))
            refinement_calls += refine.count
    assert extrema == expected
    assert len(extrema) == 6
    assert scan.count == len(grid) + refinement_calls
    stationary = [scipy.optimize.brentq(lambda x: 2 * math.cos(2 * x) - 0.1 * math.sin(2 * x), lo, lo + 1.0)
                  for lo in [0.2, 1.8, 3.4, 4.9, 6.5, 8.1]]
    assert extrema == pytest.approx(stationary, abs=1e-7)


@pytest.mark.parametrize(
    "f, dt, expected",
    [
        (lambda x: 1.0, 1.0, []),  # constant
        # a plateau of three equal values is not a maximum
        (lambda x: 0.0 if 1.0 <= x <= 3.0 else -1.0, 1.0, []),
        # nor is a flat-bottomed valley a minimum
        (lambda x: 0.0 if 1.0 <= x <= 3.0 else 1.0, 1.0, []),
        # nor are the flat ends of a valley; its strict minimum is
        (lambda x: min(abs(x - 2.5), 1.0), 0.5, [2.5]),
    ],
)
def test_find_extrema_plateaus(f, dt, expected):
    assert find_extrema(f, 0.0, 5.0, dt) == pytest.approx(expected, abs=1e-8)


@pytest.mark.parametrize("a, b, dt", [(0.0, 1.9, 1.0), (0.0, 0.0, 0.1), (3.0, 1.0, 0.5)])
def test_find_extrema_on_too_short_an_interval_never_calls_f(a, b, dt):
    counting = Counting(math.cos)
    assert find_extrema(counting, a, b, dt) == []
    assert counting.count == 0


BAD_SCANS = [
    (0.0, 1.0, 0.0, "dt must be finite and positive"),
    (0.0, 1.0, -0.5, "dt must be finite and positive"),
    (0.0, 1.0, math.nan, "dt must be finite and positive"),
    (0.0, 1.0, math.inf, "dt must be finite and positive"),
    (1.0, 2.0, 1e-17, "dt is too small to advance the scan"),  # a + dt == a
    (2451545.0, 2451546.0, 1e-11, "dt is too small to advance the scan"),
    # a + dt != a, but the scan would stall further on
    (0.0, 1.0, 1e-17, "dt is too small to advance the scan"),
    (1.0 + 2.0**-52, 2.0, 2.0**-53, "dt is too small to advance the scan"),  # a tie that rounds up once only
    (-math.inf, 1.0, 0.5, "a and b must be finite"),
    (0.0, math.inf, 0.5, "a and b must be finite"),
    (math.nan, 1.0, 0.5, "a and b must be finite"),
    (0.0, math.nan, 0.5, "a and b must be finite"),
]


@pytest.mark.parametrize("scan", [find_roots, find_extrema], ids=["find_roots", "find_extrema"])
@pytest.mark.parametrize("a, b, dt, message", BAD_SCANS)
def test_scans_refuse_steps_that_cannot_finish_before_any_call(scan, a, b, dt, message):
    counting = Counting(math.sin)
    with pytest.raises(ValueError, match=f"^{scan.__name__}: {message}$"):
        scan(counting, a, b, dt)
    assert counting.count == 0


ULP_AT_ONE = 2.0**-52


@pytest.mark.parametrize("scan", [find_roots, find_extrema], ids=["find_roots", "find_extrema"])
def test_scans_take_a_step_just_over_half_the_gap_between_doubles(scan):
    # Over [1, 1 + 4096 ulp] each step of 0.75 ulp rounds up to one ulp.
    counting = Counting(lambda x: 1.0)
    assert scan(counting, 1.0, 1.0 + 4096 * ULP_AT_ONE, 0.75 * ULP_AT_ONE) == []
    assert counting.count == 4097
    with pytest.raises(ValueError, match="too small to advance"):
        scan(counting, 1.0, 1.0 + 4096 * ULP_AT_ONE, 0.5 * ULP_AT_ONE)


class Boom(Exception):
    pass


def raising_after(n):
    """A sine that raises Boom on call n + 1; keeps the instance it raised."""
    calls, raised = [], []

    def f(x):
        calls.append(x)
        if len(calls) > n:
            raised.append(Boom(f"call {len(calls)}"))
            raise raised[-1]
        return math.sin(x)

    f.raised = raised
    return f


CALLERS = [
    ("brent_root", lambda f: brent_root(f, 3.0, 4.0)),
    ("brent_minimize", lambda f: brent_minimize(f, 4.0, 5.0)),
    ("newton_safe f", lambda f: newton_safe(f, math.cos, 3.0, 4.0)),
    ("newton_safe df", lambda f: newton_safe(math.sin, f, 3.0, 4.0)),
    ("find_roots", lambda f: find_roots(f, 0.0, 10.0, 1.0)),
    ("find_extrema", lambda f: find_extrema(f, 0.0, 10.0, 1.0)),
]


@pytest.mark.parametrize("after", [0, 3])
@pytest.mark.parametrize("name, call", CALLERS, ids=[c[0] for c in CALLERS])
def test_exception_in_the_objective_propagates_unchanged(name, call, after):
    f = raising_after(after)
    with pytest.raises(Boom, match=f"^call {after + 1}$") as info:
        call(f)
    assert info.value is f.raised[0]


def test_none_objective_fails_when_called():
    with pytest.raises(RuntimeError):
        brent_root(None, 0.0, 1.0)


def test_objectives_may_return_ints():
    assert brent_root(lambda x: 1 if x > 0.5 else -1, 0.0, 1.0) == pytest.approx(0.5, abs=1e-11)


CAST_ERROR = "^Unable to cast Python instance of type "


class RefusingFloat:
    def __float__(self):
        raise ValueError("no float")


def sign(x):
    return 1 if x > 0.3 else -1


# Each result form against the same objective converted by float() itself.
RESULT_FORMS = [
    ("numpy float64", lambda x: np.float64(x - 0.3)),
    ("numpy float32", lambda x: np.float32(x - 0.3)),
    ("__float__", lambda x: Floaty(x - 0.3)),
    ("bool", lambda x: x > 0.3),
    ("__index__", lambda x: Index(sign(x))),
    ("numpy int64", lambda x: np.int64(sign(x))),
]


@pytest.mark.parametrize("name, objective", RESULT_FORMS, ids=[r[0] for r in RESULT_FORMS])
def test_objective_results_convert_as_float_does(name, objective):
    assert brent_root(objective, 0.0, 1.0) == brent_root(lambda x: float(objective(x)), 0.0, 1.0)


@pytest.mark.parametrize("result", ["0.5", None, (0.5,), RefusingFloat(), 10**400], ids=repr)
def test_results_that_do_not_convert_raise_the_cast_error(result):
    with pytest.raises(RuntimeError, match=CAST_ERROR):
        brent_root(lambda x: result, 0.0, 1.0)


class Shift:
    def __call__(self, x):
        return x - 0.5


@pytest.mark.parametrize("objective", [Shift(), (0.5).__rsub__, functools.partial(operator.add, -0.5)],
                         ids=["instance", "bound method", "partial"])
def test_any_callable_is_an_objective(objective):
    assert brent_root(objective, 0.0, 1.0) == brent_root(lambda x: x - 0.5, 0.0, 1.0)


@pytest.mark.parametrize("call", [lambda: brent_root(None, 0.0, 1.0), lambda: newton_safe(math.sin, None, 3.0, 4.0),
                                  lambda: find_extrema(None, 0.0, 1.0, 0.5)], ids=["brent_root", "newton_safe df",
                                                                                   "find_extrema"])
def test_none_objective_raises_bad_function_call(call):
    with pytest.raises(RuntimeError, match="^bad_function_call$"):
        call()

"""Interval Chebyshev enclosure against mpmath at 50 digits, with zero tolerance.

The reference sums the basis by the forward three-term recurrences of T_k, T_k'
and T_k'' in 50-digit arithmetic, independent of the backward Clenshaw
schedule under test. An enclosure passes only if every bound lies on the
correct side of the reference value; nothing is widened for the comparison.
"""

import ctypes
import ctypes.util
import math
from fractions import Fraction

import mpmath
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from _orvix_native import _tessmere_chebyshev_enclosure as enclosure

# <fenv.h> values of x86-64 glibc.
FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO = 0x000, 0x400, 0x800, 0xC00

NAN, INF = math.nan, math.inf


def argument_over(lo, hi):
    """X = [lo, hi] with dX/dX = 1, centre the rounded midpoint and a radius
    that covers both ends in exact arithmetic."""
    center = min(max(lo + (hi - lo) / 2, lo), hi)
    radius = max(hi - center, center - lo)
    while Fraction(center) - Fraction(radius) > lo or Fraction(center) + Fraction(radius) < hi:
        radius = math.nextafter(radius, INF)
    return [lo, hi, 1.0, 1.0, center, center, radius]


def series_and_derivatives(coefficients, x):
    """(f, f', f'') of sum c_k T_k at the double x, 50 significant digits."""
    with mpmath.workdps(50):
        x = mpmath.mpf(x)
        t, t_prev = mpmath.mpf(1), None
        d1, d1_prev = mpmath.mpf(0), None
        d2, d2_prev = mpmath.mpf(0), None
        f = f1 = f2 = mpmath.mpf(0)
        for k, c in enumerate(coefficients):
            if k == 1:
                t_prev, t = t, x
                d1_prev, d1 = d1, mpmath.mpf(1)
                d2_prev, d2 = d2, mpmath.mpf(0)
            elif k > 1:
                t_prev, t = t, 2 * x * t - t_prev
                d1_prev, d1 = d1, 2 * t_prev + 2 * x * d1 - d1_prev
                d2_prev, d2 = d2, 4 * d1_prev + 2 * x * d2 - d2_prev
            f += c * t
            f1 += c * d1
            f2 += c * d2
        return f, f1, f2


def contains(lo, hi, exact):
    return mpmath.mpf(lo) <= exact <= mpmath.mpf(hi)


def sample_points(lo, hi, center):
    return [lo, hi, center] + [min(max(lo + (hi - lo) * k / 4, lo), hi) for k in (1, 2, 3)]


coefficient_lists = st.lists(
    st.one_of(
        st.floats(-1e3, 1e3, allow_nan=False),
        st.floats(-1e-300, 1e-300, allow_nan=False),
        st.sampled_from([0.0, 1.0, -1.0, 0.5]),
    ),
    min_size=1,
    max_size=10,
)
domains = st.tuples(st.floats(-2.0, 2.0), st.floats(-2.0, 2.0)).map(sorted)


@settings(max_examples=300, deadline=None)
@given(coefficients=coefficient_lists, domain=domains, centered=st.booleans())
def test_value_and_derivative_enclosures_hold_the_exact_series(coefficients, domain, centered):
    lo, hi = domain
    argument = argument_over(lo, hi)
    (value, value_flag), (derivative, derivative_flag) = enclosure(coefficients, argument, centered)
    assert value_flag is centered and derivative_flag is centered
    assert value[6] == derivative[6] == argument[6]
    center = argument[4]
    for x in sample_points(lo, hi, center):
        f, f1, f2 = series_and_derivatives(coefficients, x)
        assert contains(value[0], value[1], f), x
        assert contains(value[2], value[3], f1), x
        assert contains(derivative[0], derivative[1], f1), x
        assert contains(derivative[2], derivative[3], f2), x
    f_c, f1_c, _ = series_and_derivatives(coefficients, center)
    assert contains(value[4], value[5], f_c)
    assert contains(derivative[4], derivative[5], f1_c)


def clenshaw_both_groupings(coefficients, s):
    """Double-precision value and derivative by the scalar and the vector
    grouping of the Clenshaw recurrences."""
    results = []
    for vector in (False, True):
        t = s + s
        b1 = b2 = q1 = q2 = 0.0
        for c in reversed(coefficients[1:]):
            if vector:
                q_new = (t * q1 - q2) + b1 * 2.0
                b_new = (t * b1 - b2) + c
            else:
                q_new = (t * q1 - q2) + (b1 + b1)
                b_new = (t * b1 + c) - b2
            q2, q1, b2, b1 = q1, q_new, b1, b_new
        if vector:
            results.append(((s * b1 - b2) + coefficients[0], (s * q1 - q2) + b1))
        else:
            results.append(((s * b1 + coefficients[0]) - b2, (s * q1 + b1) - q2))
    return results


@settings(max_examples=200, deadline=None)
@given(coefficients=coefficient_lists, domain=domains)
def test_uncentred_enclosures_hold_both_double_groupings(coefficients, domain):
    # Without the centred narrowing every bound is a monotone outward-rounded
    # image of the double operations, so the kernels' own results at any
    # point of the domain, with either grouping, lie inside too.
    lo, hi = domain
    (value, _), (derivative, _) = enclosure(coefficients, argument_over(lo, hi), False)
    for s in sample_points(lo, hi, lo):
        for f, f1 in clenshaw_both_groupings(coefficients, s):
            assert value[0] <= f <= value[1]
            assert derivative[0] <= f1 <= derivative[1]


def steps(v, count):
    """The double `count` places from v (negative: downward)."""
    for _ in range(abs(count)):
        v = math.nextafter(v, INF if count > 0 else -INF)
    return v


@pytest.mark.parametrize("centered", [True, False])
def test_constant_series_follows_the_exact_schedule(centered):
    # Value: X*0 is [-3t, 3t] (t the smallest subnormal: one outward step for
    # the product, one for the pad of t); adding 5 and subtracting 0 then
    # cost three and three more doubles of 5 in the scalar grouping, while
    # the vector grouping stays at three, so the hull is six doubles out.
    # The derivative record only ever holds subnormals: nine steps of t.
    # The mean-value form is no narrower here, so the flag changes nothing.
    (value, value_flag), (derivative, derivative_flag) = enclosure(
        [5.0], [0.0, 1.0, 1.0, 1.0, 0.5, 0.5, 0.5], centered
    )
    t = math.ulp(0.0)
    assert value == [steps(5.0, -6), steps(5.0, 6), -5 * t, 5 * t, steps(5.0, -6), steps(5.0, 6), 0.5]
    assert derivative == [-9 * t, 9 * t, -5 * t, 5 * t, -9 * t, 9 * t, 0.5]
    assert value_flag is derivative_flag is centered
    assert value[1] - value[0] < 1e-13


def test_identity_series_holds_its_argument():
    (value, _), (derivative, _) = enclosure([0.0, 1.0], [0.0, 1.0, 1.0, 1.0, 0.5, 0.5, 0.5], True)
    assert value[0] <= 0.0 and value[1] >= 1.0
    assert derivative[0] <= 1.0 <= derivative[1]


@pytest.mark.parametrize(
    "coefficients, lo, hi",
    [([1.0, 2.0, 3.0, 4.0], 0.3, 0.3 + 1e-6), ([0.5, -1.0, 0.25, 2.0, -0.75], 0.9, 0.95)],
)
def test_centred_form_narrows_the_value(coefficients, lo, hi):
    argument = argument_over(lo, hi)
    (centred, _), _ = enclosure(coefficients, argument, True)
    (plain, _), _ = enclosure(coefficients, argument, False)
    assert plain[0] <= centred[0] and centred[1] <= plain[1]
    assert centred[1] - centred[0] < plain[1] - plain[0]


ORDERED = "finite ordered interval required"
RADIUS = "finite nonnegative radius required"
X = [0.0, 1.0, 1.0, 1.0, 0.5, 0.5, 0.5]


@pytest.mark.parametrize(
    "coefficients, argument, centered, error, message",
    [
        (None, X, True, TypeError, None),
        ([1.0], None, True, TypeError, None),
        ([None], X, True, TypeError, None),
        ("1", X, True, TypeError, None),
        ([[1.0]], X, True, TypeError, None),
        ([1.0], X[:6], True, TypeError, None),
        ([1.0], X + [0.0], True, TypeError, None),
        ([1.0], [], True, TypeError, None),
        ([], X, True, ValueError, "nonempty Chebyshev coefficients required"),
        ([], [NAN] * 7, True, ValueError, "nonempty Chebyshev coefficients required"),
        ([NAN], X, True, ValueError, "finite Chebyshev coefficients required"),
        ([1.0, INF], X, True, ValueError, "finite Chebyshev coefficients required"),
        ([1.0, -INF], [1.0, 0.0] + X[2:], True, ValueError, "finite Chebyshev coefficients required"),
        ([1.0], [1.0, 0.0, 1.0, 1.0, 0.5, 0.5, 0.5], True, ValueError, ORDERED),
        ([1.0], [NAN, 1.0, 1.0, 1.0, 0.5, 0.5, 0.5], True, ValueError, ORDERED),
        ([1.0], [0.0, INF, 1.0, 1.0, 0.5, 0.5, 0.5], True, ValueError, ORDERED),
        ([1.0], [0.0, 1.0, NAN, 1.0, 0.5, 0.5, 0.5], True, ValueError, ORDERED),
        ([1.0], [0.0, 1.0, 1.0, 1.0, 0.5, -INF, 0.5], True, ValueError, ORDERED),
        ([1.0], [0.0, 1.0, 1.0, 1.0, 0.5, 0.5, -0.5], True, ValueError, RADIUS),
        ([1.0], [0.0, 1.0, 1.0, 1.0, 0.5, 0.5, NAN], False, ValueError, RADIUS),
        ([1.0], [0.0, 1.0, 1.0, 1.0, 0.5, 0.5, INF], True, ValueError, RADIUS),
        ([1.0], [0.0, 1.0, 0.0, 0.0, 5.0, 5.0, 1.0], True, ValueError, "inconsistent_centered_differential"),
        # 2 * X * b1 overflows in the second recurrence step.
        ([0.0, 0.0, 1e308], [1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.0], True, ValueError, ORDERED),
    ],
)
def test_refusals(coefficients, argument, centered, error, message):
    with pytest.raises(error) as raised:
        enclosure(coefficients, argument, centered)
    if message is not None:
        assert str(raised.value) == message


def test_none_flag_converts_as_false():
    # The binding library's bool conversion reads None as False.
    assert enclosure([1.0, 2.0, 3.0], X, None) == enclosure([1.0, 2.0, 3.0], X, False)


@pytest.fixture
def libm():
    lib = ctypes.CDLL(ctypes.util.find_library("m"))
    lib.fesetround.argtypes = [ctypes.c_int]
    lib.fegetround.restype = ctypes.c_int
    return lib


@pytest.mark.parametrize("mode", [FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO], ids=["downward", "upward", "toward zero"])
@pytest.mark.parametrize("coefficients", [[1.0, 2.0], []], ids=["valid", "empty"])
def test_refuses_directed_rounding(libm, mode, coefficients):
    saved = libm.fegetround()
    assert saved == FE_TONEAREST
    try:
        assert libm.fesetround(mode) == 0
        with pytest.raises(ValueError) as raised:
            enclosure(coefficients, X, True)
    finally:
        libm.fesetround(saved)
    assert str(raised.value) == "tessmere_arithmetic_model_requires_round_to_nearest"
    assert libm.fegetround() == FE_TONEAREST
    enclosure([1.0, 2.0], X, True)

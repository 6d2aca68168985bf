"""Horner, Lagrange and Chebyshev record functions against NumPy and SciPy,
with the labelled shape messages of their sequence arguments."""

import math
import re
from pathlib import Path

import numpy as np
import numpy.polynomial.chebyshev as cheb
import numpy.polynomial.polynomial as poly
import pytest
import scipy.interpolate

from _orvix_native import (
    _runtime_avx2_available,
    horner,
    lagrange_interpolate,
    spk_chebyshev_record,
    spk_chebyshev_record_with_derivative,
    spk_chebyshev_series_bulk_evaluate,
    spk_chebyshev_series_record,
    spk_chebyshev_series_record_with_derivative,
)

CAST_ERROR = "^Unable to cast Python instance of type "


def record_rows(rng, components, count):
    """Descending rows (highest degree first) with falling magnitudes."""
    scale = 1.0e6 / 3.0 ** np.arange(count)  # ascending degree
    ascending = rng.uniform(-1.0, 1.0, size=(components, count)) * scale
    return ascending[:, ::-1].tolist(), ascending


def scale_of(ascending_row):
    return float(np.sum(np.abs(ascending_row)))


# A Clenshaw value differs from NumPy's evaluation by rounding only: a few
# ulps of the size of the coefficients.
def assert_close_to_numpy(values, ascending, s, derivative=False, factor=1.0):
    for value, row in zip(values, ascending):
        expected = cheb.chebval(s, cheb.chebder(row) if derivative else row) * factor
        tolerance = 8 * np.finfo(float).eps * scale_of(row) * len(row) ** (2 if derivative else 1) * abs(factor)
        assert value == pytest.approx(expected, abs=tolerance)


@pytest.mark.parametrize("coeffs, x, expected", [
    ([1, 2, 3], 2, 17.0),
    ([4.5], 1e300, 4.5),
    ((1.0, 2), 2.0, 5.0),  # a tuple with an int element
    ([True, False, True], 3.0, 10.0),
    ([0.5, -1.25, 2.0, 0.125], -1.5, None),
])
def test_horner(coeffs, x, expected):
    if expected is None:
        expected = poly.polyval(x, [float(c) for c in coeffs])
    assert horner(coeffs, x) == pytest.approx(expected, rel=1e-15)
    assert horner(coeffs=coeffs, x=x) == horner(coeffs, x)


@pytest.mark.parametrize("n", [2, 5, 9])
def test_lagrange_matches_scipy(n):
    x_pts = np.cos(np.linspace(0.1, 3.0, n)) * 4.0
    y_pts = np.sin(x_pts) + 0.1 * x_pts**2
    reference = scipy.interpolate.BarycentricInterpolator(x_pts, y_pts)
    for x in (-3.7, -1.0, 0.3, 2.9, 5.0):
        assert lagrange_interpolate(list(x_pts), list(y_pts), x) == pytest.approx(float(reference(x)), rel=1e-11,
                                                                                   abs=1e-11)
    for xi, yi in zip(x_pts, y_pts):
        assert lagrange_interpolate(list(x_pts), list(y_pts), xi) == yi


def test_lagrange_single_point_is_constant():
    for x in (-1e9, 0.0, 3.5):
        assert lagrange_interpolate([2.0], [7.25], x) == 7.25


def test_lagrange_repeated_abscissae_are_not_detected():
    assert not math.isfinite(lagrange_interpolate([1.0, 1.0], [2.0, 3.0], 0.5))


@pytest.mark.parametrize("count", [1, 2, 3, 7, 13])
@pytest.mark.parametrize("s", [-1.0, -0.37, 0.0, 0.81, 1.0])
def test_chebyshev_record_matches_numpy(count, s):
    rng = np.random.default_rng(count)
    for components in (1, 3, 6):
        rows, ascending = record_rows(rng, components, count)
        values = spk_chebyshev_record(rows, s)
        assert isinstance(values, list) and len(values) == components
        assert_close_to_numpy(values, ascending, s)
        values_d, rates = spk_chebyshev_record_with_derivative(rows, s, 2.5)
        assert_close_to_numpy(values_d, ascending, s)
        assert_close_to_numpy(rates, ascending, s, derivative=True, factor=2.5)


@pytest.mark.parametrize("call, expected", [
    (lambda: spk_chebyshev_record([[1, 0, 0]], 0.5), [-0.5]),  # T2(0.5)
    (lambda: spk_chebyshev_record_with_derivative([[1, 0, 0]], 0.5, 2.0), ([-0.5], [4.0])),
    (lambda: spk_chebyshev_record([[1, 0, 0]], 2.0), [7.0]),  # no clamping of s
    (lambda: spk_chebyshev_record([[2.5], [-1.0]], 0.3), [2.5, -1.0]),
    (lambda: spk_chebyshev_record_with_derivative([[3.0, 0.25]] * 3, -0.5, 1.0), ([-1.25] * 3, [3.0] * 3)),
    (lambda: spk_chebyshev_series_record([[[1.0]], [[2.0, ]]], 1, 0.0), [2.0]),
])
def test_record_closed_forms(call, expected):
    assert call() == expected


def test_series_record_selects_its_record():
    rng = np.random.default_rng(5)
    records = [record_rows(rng, 3, 9) for _ in range(4)]
    series = [rows for rows, _ in records]
    for index, (rows, ascending) in enumerate(records):
        assert spk_chebyshev_series_record(series, index, 0.4) == spk_chebyshev_record(rows, 0.4)
        values, rates = spk_chebyshev_series_record_with_derivative(series, index, 0.4, -3.0)
        assert (values, rates) == spk_chebyshev_record_with_derivative(rows, 0.4, -3.0)
        assert_close_to_numpy(rates, ascending, 0.4, derivative=True, factor=-3.0)


@pytest.mark.parametrize("record_index", [-1, 3])
def test_series_record_index_out_of_range(record_index):
    series = [[[1.0, 2.0]]] * 3
    message = "^Series evaluator record index is out of range$"
    with pytest.raises(RuntimeError, match=message):
        spk_chebyshev_series_record(series, record_index, 0.0)
    with pytest.raises(RuntimeError, match=message):
        spk_chebyshev_series_record_with_derivative(series, record_index, 0.0, 1.0)


@pytest.mark.parametrize("need_rates", [False, True])
@pytest.mark.parametrize("components", [1, 3, 4])
def test_bulk_matches_the_series_record(need_rates, components):
    rng = np.random.default_rng(11 + components)
    records = [record_rows(rng, components, 11) for _ in range(5)]
    series = [rows for rows, _ in records]
    indices = [4, 0, 2, 2, 1, 3, 0]
    s_values = list(rng.uniform(-1.0, 1.0, size=len(indices)))
    scales = list(rng.uniform(0.5, 3.0, size=len(indices)))
    values, rates = spk_chebyshev_series_bulk_evaluate(series, indices, s_values, scales, need_rates)
    assert len(values) == len(indices)
    for row, index, s, scale in zip(values, indices, s_values, scales):
        assert len(row) == components
        assert_close_to_numpy(row, records[index][1], s)
        if not need_rates or components != 3:
            # The descending kernel and, for other than three components, the
            # derivative kernel run the same scalar loop as the record function.
            assert row == spk_chebyshev_series_record(series, index, s)
    if need_rates:
        for row, index, s, scale in zip(rates, indices, s_values, scales):
            assert row == spk_chebyshev_series_record_with_derivative(series, index, s, scale)[1]
            assert_close_to_numpy(row, records[index][1], s, derivative=True, factor=scale)
    else:
        assert rates is None


def test_bulk_record_index_out_of_range_returns_nothing():
    series = [[[1.0, 2.0]]] * 2
    for indices in ([0, 2], [-1, 0]):
        with pytest.raises(RuntimeError, match="^Bulk evaluator record index is out of range$"):
            spk_chebyshev_series_bulk_evaluate(series, indices, [0.0, 0.0], [1.0, 1.0], True)


@pytest.mark.parametrize("indices, s_values, scales", [
    ([0, 0, 0], [0.1, 0.2], [1.0, 1.0, 1.0]),
    ([0, 0], [0.1, 0.2], [1.0]),
])
def test_bulk_workload_lengths_must_match(indices, s_values, scales):
    with pytest.raises(RuntimeError, match="^Bulk evaluator workload arrays must have matching length$"):
        spk_chebyshev_series_bulk_evaluate([[[1.0]]], indices, s_values, scales, False)


SHAPE_ERRORS = [
    (lambda: horner([], 2.0), "Horner coefficients cannot be empty"),
    (lambda: lagrange_interpolate([], [1.0], 0.0), "Lagrange x points cannot be empty"),
    (lambda: lagrange_interpolate([1.0], [], 0.0), "Lagrange y points cannot be empty"),
    (lambda: lagrange_interpolate([1.0, 2.0], [1.0], 0.0), "Lagrange points must have same size"),
    (lambda: spk_chebyshev_record([[1.0, 2.0], [3.0]], 0.5), "Evaluator coefficients rows must have consistent length"),
    (lambda: spk_chebyshev_record([[]], 0.5), "Evaluator coefficients rows cannot be empty"),
    (lambda: spk_chebyshev_record([], 0.5), "Evaluator coefficients cannot be empty"),
    (lambda: spk_chebyshev_record_with_derivative([], 0.5, 1.0), "Evaluator coefficients cannot be empty"),
    (lambda: spk_chebyshev_series_record([[[1.0]], []], 0, 0.0),
     "Series evaluator coefficients mid dimensions must have consistent length"),
    (lambda: spk_chebyshev_series_record([[[]]], 0, 0.0), "Series evaluator coefficients innermost dimension cannot be empty"),
    (lambda: spk_chebyshev_series_record([[]], 0, 0.0), "Series evaluator coefficients inner dimensions cannot be empty"),
    (lambda: spk_chebyshev_series_record_with_derivative([[[1.0, 2.0]], [[1.0]]], 0, 0.0, 1.0),
     "Series evaluator coefficients inner dimensions must have consistent length"),
    (lambda: spk_chebyshev_series_bulk_evaluate([], [0], [0.0], [1.0], False), "Bulk evaluator coefficients cannot be empty"),
    (lambda: spk_chebyshev_series_bulk_evaluate([[[1.0]]], [], [0.0], [1.0], False),
     "Bulk evaluator record indices cannot be empty"),
    (lambda: spk_chebyshev_series_bulk_evaluate([[[1.0]]], [0], [], [1.0], False), "Bulk evaluator s values cannot be empty"),
    # the scales are converted and checked even when no rates are wanted
    (lambda: spk_chebyshev_series_bulk_evaluate([[[1.0]]], [0], [0.0], [], False),
     "Bulk evaluator derivative scales cannot be empty"),
    # converted in order: the coefficients before the indices
    (lambda: spk_chebyshev_series_bulk_evaluate([], [], [], [], False), "Bulk evaluator coefficients cannot be empty"),
]


@pytest.mark.parametrize("call, message", SHAPE_ERRORS, ids=[m for _, m in SHAPE_ERRORS])
def test_labelled_shape_messages(call, message):
    with pytest.raises(RuntimeError, match=f"^{re.escape(message)}$"):
        call()


CAST_ERRORS = [
    lambda: spk_chebyshev_series_bulk_evaluate([[[1.0]]], [0.0], [0.0], [1.0], False),  # float index
    lambda: spk_chebyshev_series_bulk_evaluate([[[1.0]]], [2**31], [0.0], [1.0], False),  # beyond 32 bits
    lambda: spk_chebyshev_record([["x", 1.0], [1.0]], 0.5),  # row 0 converted before row 1 is measured
    lambda: horner([1.0, None], 2.0),
]


@pytest.mark.parametrize("call", CAST_ERRORS)
def test_unconvertible_elements_raise_the_cast_error(call):
    with pytest.raises(RuntimeError, match=CAST_ERROR):
        call()


def test_flat_list_for_a_matrix_raises_the_interpreters_type_error():
    with pytest.raises(TypeError):
        spk_chebyshev_record([1.0, 2.0], 0.5)


def test_bulk_three_component_rates_take_the_derivative_kernel():
    # With rates, three-component values come from the derivative kernel (the
    # vector path on AVX2); they agree with the plain values to rounding.
    rng = np.random.default_rng(3)
    series = [record_rows(rng, 3, 15)[0] for _ in range(3)]
    indices = [0, 1, 2, 1]
    s_values = [-0.9, 0.1, 0.55, 0.99]
    plain, _ = spk_chebyshev_series_bulk_evaluate(series, indices, s_values, [1.0] * 4, False)
    with_rates, rates = spk_chebyshev_series_bulk_evaluate(series, indices, s_values, [1.0] * 4, True)
    for a, b, index in zip(plain, with_rates, indices):
        for x, y, row in zip(a, b, series[index]):
            assert x == pytest.approx(y, abs=8 * np.finfo(float).eps * sum(abs(c) for c in row) * len(row))


def cpu_flags():
    path = Path("/proc/cpuinfo")
    if not path.exists():
        return None
    for line in path.read_text().splitlines():
        if line.startswith("flags"):
            return set(line.split(":", 1)[1].split())
    return None


def test_runtime_avx2_probe():
    answer = _runtime_avx2_available()
    assert answer is True or answer is False
    assert all(_runtime_avx2_available() is answer for _ in range(100))
    flags = cpu_flags()
    if flags is None:
        pytest.skip("no /proc/cpuinfo")
    # Linux lists avx2 only where the processor has it and the kernel keeps
    # the wide register state enabled.
    assert answer == ("avx2" in flags and "avx" in flags)

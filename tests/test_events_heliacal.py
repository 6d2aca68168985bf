"""Heliacal rising and setting, the signed elongation and the arcus visionis."""

import math

import pytest

import _orvix_native as native

NAN = float("nan")


@pytest.mark.parametrize("mag, limiting_mag, extinction_k, expected", [
    (1.0, 6.5, 0.25, 10.0),
    (-5.0, 6.5, 0.25, 5.0),
    (5.0, 6.5, 0.25, 14.5),
    (-5.0, 12.0, 0.0, 3.0),            # the floor
    # Band edges: a magnitude on a bound takes that row.
    (-4.0, 6.5, 0.25, 5.0), (-3.999, 6.5, 0.25, 6.5), (-2.0, 6.5, 0.25, 6.5), (-1.46, 6.5, 0.25, 7.5),
    (-1.0, 6.5, 0.25, 7.5), (0.0, 6.5, 0.25, 9.0), (0.5, 6.5, 0.25, 10.0), (2.0, 6.5, 0.25, 11.0),
    (3.0, 6.5, 0.25, 12.0), (4.0, 6.5, 0.25, 13.0), (4.0001, 6.5, 0.25, 14.5),
    (NAN, 6.5, 0.25, 14.5),            # no row matches NaN
    (1.0, NAN, 0.25, 3.0), (1.0, 6.5, NAN, 3.0),  # a NaN sum fails "> 3"
    # Summed as (6.5 - lim) * 0.8 + base, then + (k - 0.25) * 4; grouping the
    # last two first gives 8.780000000000001 and 16.740000000000002.
    (-1.5, 5.9, 0.45, 8.78), (5.0, 4.7, 0.45, 16.74),
])
def test_arcus_visionis(mag, limiting_mag, extinction_k, expected):
    assert native.arcus_visionis(mag, limiting_mag, extinction_k) == expected

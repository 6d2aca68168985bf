"""The geometry of three evaluators at one epoch: longitude difference and
angular separation, the two forms of angular_separation, and refusals."""

import math

import numpy as np
import pytest

import _orvix_native as native

JD = 2460310.5


def fixed(x, y, z):
    """An evaluator at rest at (x, y, z) km (one constant Chebyshev record)."""
    return native.ChebyshevEvaluator(0.0, 1e10, 1, 3, 1, [x, y, z])


def at_longitude(lon_deg, lat_deg=0.0, distance_km=1e6, around=(0.0, 0.0, 0.0)):
    lon, lat = math.radians(lon_deg), math.radians(lat_deg)
    return fixed(around[0] + distance_km * math.cos(lat) * math.cos(lon),
                 around[1] + distance_km * math.cos(lat) * math.sin(lon),
                 around[2] + distance_km * math.sin(lat))


ORIGIN = fixed(0.0, 0.0, 0.0)
SITE = (3e5, -2e5, 1e5)


@pytest.mark.parametrize(
    "target_lon, reference_lon, expected",
    [
        (10.0, 350.0, 20.0),
        (350.0, 10.0, -20.0),
        (100.0, 40.0, 60.0),
        (5.0, 5.0, 0.0),
    ],
)
def test_longitude_difference_wraps_to_the_signed_range(target_lon, reference_lon, expected):
    observer = fixed(*SITE)
    target = at_longitude(target_lon, 20.0, around=SITE)  # latitude does not enter
    reference = at_longitude(reference_lon, -35.0, 3e7, around=SITE)
    assert native.longitude_difference(target, reference, observer, JD) == pytest.approx(expected, abs=1e-9)


def test_exact_opposition_is_plus_180_either_way():
    east, west = fixed(1.0, 0.0, 0.0), fixed(-1.0, 0.0, 0.0)
    assert native.longitude_difference(east, west, ORIGIN, JD) == 180.0
    assert native.longitude_difference(west, east, ORIGIN, JD) == 180.0


def test_observer_at_the_target():
    target, other = fixed(*SITE), at_longitude(70.0, around=SITE)
    assert native.angular_separation(target, other, target, JD) == 0.0
    # The target's longitude is that of a zero vector, 0.
    assert native.longitude_difference(target, other, target, JD) == pytest.approx(-70.0, abs=1e-12)


@pytest.mark.parametrize(
    "u, v",
    [
        ((1.0, 2.0, 3.0), (1.0, 2.0, 3.0)),
        ((1.0, 0.0, 0.0), (-1.0, 0.0, 0.0)),
        ((3e8, -1e8, 2e7), (-4e5, 2e6, 9e5)),
        ((1.0, 1e-9, 0.0), (1.0, 0.0, 0.0)),
    ],
)
def test_angular_separation_against_numpy(u, v):
    observer = fixed(*SITE)
    target = fixed(*np.add(SITE, u))
    other = fixed(*np.add(SITE, v))
    expected = math.degrees(math.atan2(np.linalg.norm(np.cross(u, v)), np.dot(u, v)))
    assert native.angular_separation(target, other, observer, JD) == pytest.approx(expected, abs=1e-7)


def test_both_forms_of_angular_separation():
    a, b = native.Vec3(1.0, 0.0, 0.0), native.Vec3(0.0, 1.0, 0.0)
    assert native.angular_separation(a, b) == 90.0
    # An int epoch reaches the evaluator form in the converting pass.
    assert native.angular_separation(fixed(1.0, 0.0, 0.0), fixed(0.0, 1.0, 0.0), ORIGIN, 2460310) == 90.0
    with pytest.raises(TypeError):
        native.angular_separation(a, b, ORIGIN, JD)


@pytest.mark.parametrize("jd", [math.nan, math.inf, -math.inf])
@pytest.mark.parametrize("function", [native.longitude_difference, native.angular_separation])
def test_non_finite_epoch(function, jd):
    with pytest.raises(ValueError, match="^native evaluator epoch must be finite$"):
        function(fixed(1.0, 0.0, 0.0), fixed(0.0, 1.0, 0.0), ORIGIN, jd)


@pytest.mark.parametrize("position", [0, 1, 2])
def test_none_is_refused_before_any_evaluation(position):
    # A failing evaluator in another place would raise its own error first if
    # anything were evaluated before the refusal.
    failing = native.ChebyshevEvaluator(0.0, 1.0, 1, 3, 1, [1.0, 0.0, 0.0])  # covers no JD
    args = [failing, failing, failing]
    args[position] = None
    role = ("target", "other", "observer")[position]
    article = "an" if role[0] in "aeiou" else "a"
    with pytest.raises(ValueError, match=f"^angular_separation requires {article} {role} evaluator$"):
        native.angular_separation(*args, JD)

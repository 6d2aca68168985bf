"""The lawful azimuth interval of a penumbral shadow row, against CSPICE's
nearest-point routine and 50-digit mpmath roots of the half chord."""

import math
import sys

import mpmath
import numpy as np
import pytest
import spiceypy

from penumbral_support import (
    A2, C2, TWO_PI, generator, generator_mp, memory_order, rows_from_bodies, shadow_row, synthetic_bodies,
)

EQUATORIAL_KM = math.sqrt(A2)
POLAR_KM = math.sqrt(C2)


def half_chord_sq_mp(row15, theta):
    """D |G|^2 of the generator at theta, at 50 digits."""
    with mpmath.workdps(50):
        _, g, (a, b, c) = generator_mp(row15, theta)
        return (b * b - a * c) / (a * a) * (g[0] ** 2 + g[1] ** 2 + g[2] ** 2)


def line_distance_km(row15, theta):
    """CSPICE's distance between the generator line and the ellipsoid."""
    q, g = generator(row15, theta)
    _, distance = spiceypy.npedln(EQUATORIAL_KM, EQUATORIAL_KM, POLAR_KM, q.tolist(), g.tolist())
    return distance


@pytest.fixture(scope="module")
def grazing_row():
    return rows_from_bodies(*synthetic_bodies(9000.0))[0]


def rotated_basis(row15, angle):
    """The same cone with its azimuth origin turned by `angle`."""
    p, u, moon_h, c0, c1, e1, e2 = memory_order(row15)
    new_e1 = math.cos(angle) * e1 + math.sin(angle) * e2
    new_e2 = -math.sin(angle) * e1 + math.cos(angle) * e2
    return [*p, *u, moon_h, c0, c1, *new_e1, *new_e2]


def test_cone_missing_the_earth(native):
    row, _ = rows_from_bodies(*synthetic_bodies(12000.0))
    with pytest.raises(ArithmeticError, match="^penumbral cone has no strict WGS-84 intersection$"):
        native.penumbral_lawful_azimuth_interval(row)


@pytest.mark.parametrize("offset_km", [0.0, 2000.0])
def test_cone_inside_the_earth_gives_the_full_circle(native, offset_km):
    row, _ = rows_from_bodies(*synthetic_bodies(offset_km))
    start, end, full = native.penumbral_lawful_azimuth_interval(row)
    assert full == 1.0
    assert 0.0 <= start < TWO_PI
    assert end == start + TWO_PI
    # start is the most deeply crossing generator: the mpmath half chord
    # is no larger one milliradian to either side.
    assert half_chord_sq_mp(row, start) >= max(half_chord_sq_mp(row, start - 1e-3),
                                                half_chord_sq_mp(row, start + 1e-3))


@pytest.mark.parametrize("basis_turn", [0.0, 2.0, 3.25, 4.0])
def test_grazing_cone_arc_ends_are_tangent_generators(native, grazing_row, basis_turn):
    """Turning the basis by a moves the arc by -a; 3.25 puts its maximum
    near 0, so the arc reaches below 0 or above 2 pi."""
    row = rotated_basis(grazing_row, basis_turn)
    start, end, full = native.penumbral_lawful_azimuth_interval(row)
    assert full == 0.0
    assert start < end < start + TWO_PI
    middle = (start + end) / 2
    assert line_distance_km(row, middle) == 0.0
    assert half_chord_sq_mp(row, middle) > 0
    for end_rad, outward in ((start, -1.0), (end, 1.0)):
        assert line_distance_km(row, end_rad) <= 1e-6
        assert line_distance_km(row, end_rad + outward * 1e-4) > 0.0
        assert line_distance_km(row, end_rad - outward * 1e-4) == 0.0
        with mpmath.workdps(50):
            root = mpmath.findroot(lambda t: half_chord_sq_mp(row, t), end_rad)
        assert abs(float(root) - end_rad) <= 1e-9


def test_arc_across_zero_is_unwrapped(native, grazing_row):
    start, end, _ = native.penumbral_lawful_azimuth_interval(rotated_basis(grazing_row, 3.25))
    assert start < 0.0 < end or start < TWO_PI < end


def test_refined_extremum_must_be_finite(native):
    """Every one-degree sample of this valid row is finite, but at the
    smallest half chord, half a degree from the nearest sample, |Q|^2
    overflows: the refined minimum is -inf. It is refused rather than
    taken as a value that decides the arc."""
    phi = math.radians(0.5)
    half = math.sqrt(sys.float_info.max) * (1 + 2.5e-6) / 2
    row = [half, 0.0, 0.0, 0.0, 0.0, 1.0, -1e5, half, 0.01,
           math.cos(phi), math.sin(phi), 0.0, -math.sin(phi), math.cos(phi), 0.0]
    with np.errstate(over="ignore"):
        q, _ = generator(row, np.arange(360) * math.radians(1.0))
        assert np.isfinite(q[:, 0] ** 2 + q[:, 1] ** 2).all()
        q, _ = generator(row, [TWO_PI - phi])
        assert not np.isfinite(q[:, 0] ** 2 + q[:, 1] ** 2).all()
    with pytest.raises(ArithmeticError, match="^penumbral azimuth objective must remain finite$"):
        native.penumbral_lawful_azimuth_interval(row)


@pytest.mark.parametrize("c0, c1, message", [
    # |Q|^2 overflows on every sample.
    (1e200, 0.0047, "penumbral azimuth objective must remain finite"),
    # |G|^2, and with it A, overflows.
    (3000.0, 1e200, "ellipsoid-intersection line has no finite direction"),
], ids=["overflowing_cone", "overflowing_direction"])
def test_overflowing_rows_are_arithmetic_errors(native, c0, c1, message):
    row = shadow_row([0.0, 0.0, 0.0], [1.0, 0.0, 0.0], -380000.0, c0, c1)
    with pytest.raises(ArithmeticError, match=f"^{message}$"):
        native.penumbral_lawful_azimuth_interval(row)

"""Penumbral envelope candidates: completeness against a dense numpy sampling
of the objective, the Earth points against CSPICE and ERFA, the values
against 50-digit mpmath, and the failures of the search."""

import math

import erfa
import mpmath
import numpy as np
import pytest
import spiceypy

from kernel_support import de421_path, spice  # noqa: F401  (fixture)
from penumbral_support import (
    A2, C2, TWO_PI, EclipseRows, axis_x_row, clearance, cone_row, earth_points, generator, generator_mp,
    memory_order, rows_from_bodies, synthetic_bodies,
)

JD_2024_04_08 = 2460408.5
STEP_DAYS = 60.0 / 86400.0


def utc(hours, minutes):
    return JD_2024_04_08 + (hours * 60 + minutes) / 1440.0


@pytest.fixture(scope="module")
def eclipse_cases():
    """(shadow row, before cone, after cone) one minute apart, 2024-04-08."""
    rows = EclipseRows(de421_path())
    try:
        cases = {}
        for name, jd in (("partial_start", utc(15, 50)), ("full_circle", utc(18, 0)),
                         ("partial_end", utc(19, 30))):
            (shadow, _), (_, before), (_, after) = rows.rows([jd, jd - STEP_DAYS, jd + STEP_DAYS])
            cases[name] = (shadow, before, after)
        return cases
    finally:
        rows.close()


def synthetic_case():
    """The Moon moving 60 km in y across a shadow through the Earth."""
    sun, moon = synthetic_bodies(0.0)
    shadow, _ = rows_from_bodies(sun, moon)
    _, before = rows_from_bodies(sun, moon - [0.0, 60.0, 0.0])
    _, after = rows_from_bodies(sun, moon + [0.0, 60.0, 0.0])
    return shadow, before, after


CASE_NAMES = ["synthetic", "partial_start", "full_circle", "partial_end"]


@pytest.fixture(params=CASE_NAMES)
def case(request, eclipse_cases):
    return synthetic_case() if request.param == "synthetic" else eclipse_cases[request.param]


def objective(shadow, before, after, theta):
    x = earth_points(shadow, theta)
    return clearance(before, x) - clearance(after, x)


def circle_distance(a, b):
    d = np.abs(np.asarray(a) - b) % TWO_PI
    return np.minimum(d, TWO_PI - d)


def test_every_sign_change_has_a_candidate(native, case):
    shadow, before, after = case
    start, end, full = native.penumbral_lawful_azimuth_interval(shadow)
    candidates = native.penumbral_envelope_candidates(shadow, before, after)
    azimuths = np.array([c.azimuth_rad for c in candidates])
    assert np.all(np.diff(azimuths) > 0) and np.all((azimuths >= 0) & (azimuths < TWO_PI))
    if full:
        # The whole closed circle, its seam moved off the interval's ends.
        theta = np.linspace(start, end, 100001) + 1e-3
    else:
        theta = np.linspace(start, end, 100001)[1:-1]
    values = objective(shadow, before, after, theta)
    assert np.isfinite(values).all()
    changes = np.nonzero(np.sign(values[:-1]) != np.sign(values[1:]))[0]
    half_spacing = (theta[1] - theta[0]) / 2
    for k in changes:
        # Within 1e-6 rad of the pair of samples that brackets the change.
        assert circle_distance(azimuths, theta[k] + half_spacing).min() <= half_spacing + 1e-6
    for c in candidates:
        assert abs(objective(shadow, before, after, [c.azimuth_rad])[0]) <= 1e-6
    # Each candidate is a zero the sampling sees, so none is spurious.
    assert len(candidates) == len(changes)


def earth_point_mp(shadow, theta):
    q, g, (a, b, c) = generator_mp(shadow, theta)
    d = (b * b - a * c) / (a * a)
    s = mpmath.sqrt(max(d, 0))
    near, far = -b / a - s, -b / a + s
    t = near if near >= shadow[6] else far
    return [q[i] + t * g[i] for i in range(3)], d * (g[0] ** 2 + g[1] ** 2 + g[2] ** 2), (a, b, c)


def clearance_mp(cone, x):
    r = [mpmath.mpf(v) for v in cone]
    d = [x[i] - r[i] for i in range(3)]
    h = sum(r[3 + i] * d[i] for i in range(3))
    return (r[6] + r[7] * h) - mpmath.sqrt(sum((d[i] - h * r[3 + i]) ** 2 for i in range(3)))


def test_candidates_agree_with_mpmath(native, case):
    shadow, before, after = case
    with mpmath.workdps(50):
        for c in native.penumbral_envelope_candidates(shadow, before, after):
            x, half_chord_sq, (a, b, q) = earth_point_mp(shadow, c.azimuth_rad)
            # D |G|^2 is a difference of terms of size (B/A)^2 and q/A
            # (times |G|^2); it is good to a few ulp of the larger.
            largest = max(abs(b / a) ** 2, abs(q / a)) * (1 + memory_order(shadow)[4] ** 2)
            assert abs(c.signed_half_chord_sq_km2 - half_chord_sq) <= 8 * math.ulp(float(largest))
            assert c.signed_half_chord_sq_km2 > 0
            assert max(abs(c.xyz_itrf_km[i] - x[i]) for i in range(3)) <= 1e-7
            root = mpmath.findroot(
                lambda t: (lambda xp: clearance_mp(before, xp) - clearance_mp(after, xp))(earth_point_mp(shadow, t)[0]),
                c.azimuth_rad)
            assert abs(float(root) - c.azimuth_rad) <= 1e-9


def test_earth_points_agree_with_cspice_and_erfa(native, case, spice):
    shadow, before, after = case
    moon_h = memory_order(shadow)[2]
    for c in native.penumbral_envelope_candidates(shadow, before, after):
        x = np.array(c.xyz_itrf_km)
        assert (x[0] ** 2 + x[1] ** 2) / A2 + x[2] ** 2 / C2 == pytest.approx(1.0, abs=1e-12)
        q, g = generator(shadow, c.azimuth_rad)
        # The first crossing of the generator ray leaving the Moon's side.
        surface = spiceypy.surfpt((q + moon_h * g).tolist(), g.tolist(), math.sqrt(A2), math.sqrt(A2),
                                  math.sqrt(C2))
        assert np.max(np.abs(np.array(surface) - x)) <= 1e-6
        lon, lat, height = erfa.gc2gd(1, x * 1000.0)
        assert abs(height) <= 1e-5
        assert abs(math.degrees(lat) - c.latitude_deg) <= 1e-9
        assert abs(math.degrees(lon) - c.longitude_deg) <= 1e-9
        assert -180.0 <= c.longitude_deg < 180.0
        assert c.xyz_itrf_km == list(x)


def test_result_records_are_read_only(native):
    candidate = native.penumbral_envelope_candidates(*synthetic_case())[0]
    with pytest.raises(AttributeError):
        candidate.azimuth_rad = 0.0
    candidate.xyz_itrf_km.append(1.0)
    assert len(candidate.xyz_itrf_km) == 3


def shifted_cone(dy_km, c0_km=3000.0):
    return cone_row([0.0, dy_km, 0.0], [1.0, 0.0, 0.0], c0_km, 0.0047)


@pytest.mark.parametrize("moon_h, before, after, message", [
    # The near side lies about 1370 km beyond the Moon: within a lunar radius.
    (-7000.0, shifted_cone(-10.0), shifted_cone(10.0),
     "penumbral generator has no physical Earth intersection beyond the Moon"),
    # The Moon beyond the Earth: no generator meets the Earth after it.
    (8000.0, shifted_cone(-10.0), shifted_cone(10.0), "penumbral envelope root escaped its cone arc"),
    # One epoch passed twice: the objective is 0 everywhere.
    (-380000.0, shifted_cone(0.0), shifted_cone(0.0), "azimuth root objective vanishes on the whole domain"),
], ids=["within_lunar_radius", "moon_beyond_earth", "same_epoch_twice"])
def test_search_failures_are_arithmetic_errors(native, moon_h, before, after, message):
    with pytest.raises(ArithmeticError) as caught:
        native.penumbral_envelope_candidates(axis_x_row(moon_h), before, after)
    assert type(caught.value) is ArithmeticError
    assert str(caught.value) == message


def test_objective_without_zero_gives_no_candidate(native):
    # The difference is 100 km give or take 20: it varies, but never vanishes.
    assert native.penumbral_envelope_candidates(
        axis_x_row(-380000.0), shifted_cone(-10.0, 3100.0), shifted_cone(10.0)) == []


def test_shadow_moving_sideways_has_its_limits_on_both_sides(native):
    """A shadow through the Earth's centre moving in y: the clearance
    difference vanishes where the outline runs along y, at e2 (+z) and -e2."""
    candidates = native.penumbral_envelope_candidates(axis_x_row(-380000.0), shifted_cone(-10.0),
                                                      shifted_cone(10.0))
    assert [c.azimuth_rad for c in candidates] == pytest.approx([math.pi / 2, 3 * math.pi / 2], abs=1e-9)
    # On the x < 0 meridian, y being a rounding residue of either sign.
    assert [abs(c.longitude_deg) for c in candidates] == pytest.approx([180.0, 180.0])
    assert candidates[0].latitude_deg > 0 > candidates[1].latitude_deg

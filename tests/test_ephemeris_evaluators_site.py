"""Fixed stars and topocentric sites against closed forms and ERFA."""

import math

import erfa
import numpy as np
import pytest

from _orvix_native import FixedStarEvaluator, IEvaluator

J2000 = 2451545.0
AU_KM = 149597870.7
PARSEC_KM = 206264.80624709636 * AU_KM
NO_PARALLAX_KM = 9.4607e18
MAS = math.radians(1.0 / 3.6e6)


@pytest.mark.parametrize("jd", [J2000, 0.0, 2460000.5, -1e6])
def test_star_without_parallax_or_motion_sits_at_the_fixed_distance(jd):
    assert FixedStarEvaluator(0, 0, 0, 0, 0, 0).evaluate(jd) == [NO_PARALLAX_KM, 0, 0, 0, 0, 0]


def test_one_parsec():
    assert FixedStarEvaluator(0, 0, 0, 0, 1000, 0).evaluate(2455000.0) == [PARSEC_KM, 0, 0, 0, 0, 0]


@pytest.mark.parametrize("ra_deg, dec_deg", [(0, 0), (101.287, -16.716), (279.23, 38.78), (350, 89.9), (45, -90)])
def test_direction_is_the_catalogue_place(ra_deg, dec_deg):
    x, y, z = FixedStarEvaluator(ra_deg, dec_deg, 0, 0, 0, 0).evaluate(J2000)[:3]
    expected = erfa.s2c(math.radians(ra_deg), math.radians(dec_deg))
    np.testing.assert_allclose(np.array([x, y, z]) / NO_PARALLAX_KM, expected, atol=1e-15)


@pytest.mark.parametrize("parallax, distance_km", [(1e-9, NO_PARALLAX_KM), (0.0, NO_PARALLAX_KM),
                                                   (-3.0, NO_PARALLAX_KM), (2e-9, 5e11 * PARSEC_KM),
                                                   (379.21, PARSEC_KM * 1000 / 379.21)])
def test_parallax_threshold(parallax, distance_km):
    x = FixedStarEvaluator(0, 0, 0, 0, parallax, 0).evaluate(J2000)[0]
    assert x == pytest.approx(distance_km, rel=1e-15)


def test_motion_at_the_origin_of_right_ascension():
    # At ra = dec = 0 the east vector is +y and the north vector +z, so after T
    # years the star has moved D pm T along each, and rv T along the line of
    # sight.
    pmra, pmdec, parallax, rv = 500.0, -1200.0, 100.0, 40.0
    years = 10.0
    state = FixedStarEvaluator(0, 0, pmra, pmdec, parallax, rv).evaluate(J2000 + 365.25 * years)
    distance_km = PARSEC_KM * 1000 / parallax
    expected = [distance_km + rv * 3.15576e7 * years, distance_km * pmra * MAS * years,
                distance_km * pmdec * MAS * years]
    np.testing.assert_allclose(state[:3], expected, rtol=1e-12)
    assert state[3:] == [0.0, 0.0, 0.0]


@pytest.mark.parametrize("ra_deg, dec_deg, pmra, pmdec", [(88.79, 7.41, 27.5, 10.9), (201.3, -11.2, -42.5, -31.7),
                                                          (14.0, 60.0, 3000.0, 0.0), (300.0, -75.0, 0.0, -900.0)])
def test_proper_motion_moves_the_star_by_its_angle(ra_deg, dec_deg, pmra, pmdec):
    star = FixedStarEvaluator(ra_deg, dec_deg, pmra, pmdec, 0, 0)
    years = 50.0
    before = star.evaluate(J2000)[:3]
    after = star.evaluate(J2000 + 365.25 * years)[:3]
    # pmra is taken along the east vector as it stands (no cos dec factor).
    moved = math.hypot(pmra, pmdec) * MAS * years
    assert erfa.sepp(before, after) == pytest.approx(math.atan(moved), rel=1e-9)
    assert star.evaluate(J2000 + 365.25 * years)[3:] == [0.0, 0.0, 0.0]


def test_nan_catalogue_data_gives_nan_positions():
    state = FixedStarEvaluator(math.nan, 0, 0, 0, 0, 0).evaluate(J2000)
    assert all(math.isnan(v) for v in state[:2])
    assert state[3:] == [0.0, 0.0, 0.0]


def test_star_is_an_evaluator():
    assert isinstance(FixedStarEvaluator(ra_deg=1, dec_deg=2, pmra_mas=3, pmdec_mas=4, parallax=5, rv=6), IEvaluator)

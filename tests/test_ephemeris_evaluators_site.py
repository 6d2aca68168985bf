"""Fixed stars and topocentric sites against closed forms and ERFA."""

import math

import erfa
import numpy as np
import pytest

from _orvix_native import FixedStarEvaluator, IEvaluator, RelativeEvaluator, TopocentricEvaluator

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


# A NaN parallax fails the parallax test and a NaN radial velocity is unused
# without parallax: neither may fall through to a finite place.
@pytest.mark.parametrize("parallax, rv", [(math.nan, 0.0), (0.0, math.nan), (5.0, math.nan)])
def test_nan_parallax_or_radial_velocity_gives_nan_positions(parallax, rv):
    state = FixedStarEvaluator(10.0, 20.0, 1.0, 2.0, parallax, rv).evaluate(J2000 + 100.0)
    assert all(math.isnan(v) for v in state[:3])
    assert state[3:] == [0.0, 0.0, 0.0]


def test_star_is_an_evaluator():
    assert isinstance(FixedStarEvaluator(ra_deg=1, dec_deg=2, pmra_mas=3, pmdec_mas=4, parallax=5, rv=6), IEvaluator)


# Topocentric sites. A source of exact zeros (a star minus itself) leaves the
# site itself: position -r(t), velocity -(w x r(t)).
EARTH_RATE_RAD_PER_DAY = 6.30038736
WGS84_A_KM = 6378.137
WGS84_E2 = 0.0066943799901413165


def zero_source():
    star = FixedStarEvaluator(10, 20, 0, 0, 0, 0)
    return RelativeEvaluator(star, star)


def gmst_rad(jd):
    # The epoch serves as UT and as the time argument of the same date.
    return erfa.gmst06(jd, 0.0, jd, 0.0)


SITES = [(0.0, 0.0, 0.0), (51.4779, -0.0015, 45.0), (-33.9, 18.4, 1200.0), (19.82, -155.47, 4205.0),
         (89.99, 120.0, 0.0), (-90.0, 0.0, -30.0), (45.0, 179.99, 10000.0)]


@pytest.mark.parametrize("lat_deg, lon_deg, elevation_m", SITES)
@pytest.mark.parametrize("jd", [2451545.0, 2460310.37, 2433282.9])
def test_site_matches_erfa(lat_deg, lon_deg, elevation_m, jd):
    site_itrs_km = erfa.gd2gc(1, math.radians(lon_deg), math.radians(lat_deg), elevation_m) / 1000.0
    site_km = erfa.rz(-gmst_rad(jd), np.eye(3)) @ site_itrs_km
    state = TopocentricEvaluator(zero_source(), lat_deg, lon_deg, elevation_m).evaluate(jd)
    np.testing.assert_allclose(state[:3], -site_km, rtol=0, atol=1e-7)
    expected_velocity = -np.cross([0.0, 0.0, EARTH_RATE_RAD_PER_DAY], site_km)
    np.testing.assert_allclose(state[3:], expected_velocity, rtol=0, atol=1e-6)


def test_pole_subtracts_the_polar_radius_and_keeps_the_velocity():
    source = FixedStarEvaluator(30, -10, 0, 0, 1e10, 0)  # 3e6 km away
    jd = 2455197.5
    topo = TopocentricEvaluator(source, 90.0, 37.0, 0.0).evaluate(jd)
    x = source.evaluate(jd)
    polar_km = WGS84_A_KM * math.sqrt(1.0 - WGS84_E2)
    np.testing.assert_allclose(np.array(x[:3]) - topo[:3], [0.0, 0.0, polar_km], rtol=0, atol=1e-5)
    np.testing.assert_allclose(topo[3:], x[3:], rtol=0, atol=1e-9)


def test_equator_at_zero_sidereal_time():
    jd = 2451545.0
    for _ in range(4):  # Newton steps on GMST, in radians per day
        jd -= math.remainder(gmst_rad(jd), 2 * math.pi) / (2 * math.pi * 1.0027379)
    state = TopocentricEvaluator(zero_source(), 0.0, 0.0, 0.0).evaluate(jd)
    # A Julian date resolves GMST to about 3e-9 rad, 2e-5 km on the equator.
    np.testing.assert_allclose(state[:3], [-WGS84_A_KM, 0.0, 0.0], rtol=0, atol=3e-5)
    np.testing.assert_allclose(state[3:], [0.0, -EARTH_RATE_RAD_PER_DAY * WGS84_A_KM, 0.0], rtol=0, atol=2e-4)


def test_site_offsets_the_source_state():
    source = FixedStarEvaluator(200.0, 15.0, 100.0, -50.0, 500.0, 30.0)
    jd = 2458849.5
    site = TopocentricEvaluator(zero_source(), 40.0, -105.0, 1600.0).evaluate(jd)
    topo = TopocentricEvaluator(source, 40.0, -105.0, 1600.0).evaluate(jd)
    np.testing.assert_allclose(topo, np.array(source.evaluate(jd)) + site, rtol=1e-15)


def test_nan_site_gives_nan_states():
    state = TopocentricEvaluator(zero_source(), math.nan, 0.0, 0.0).evaluate(2451545.0)
    assert all(math.isnan(v) for v in state[:2])

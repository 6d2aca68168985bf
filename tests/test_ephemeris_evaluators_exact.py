"""Fixed stars, topocentric sites and TT to TDB to the last bit.

The reference tests (ERFA, CSPICE) allow for the models' own rounding; these
pin the documented operation order. Each expected value is the documented
formula written out in Python doubles, whose + - * / and libm sin, cos, sqrt
and IEEE remainder round exactly as the native code must, so a regrouped sum
or a folded constant shows up as a changed bit."""

import math

import pytest

from _orvix_native import (FixedStarEvaluator, RelativeEvaluator, TopocentricEvaluator, TtToTdbEvaluator,
                           greenwich_mean_sidereal_time)

DEG = 0.017453292519943295
MAS = 4.84813681109536e-6


def star_position(ra_deg, dec_deg, pmra_mas, pmdec_mas, parallax, rv, jd):
    a, d = ra_deg * DEG, dec_deg * DEG
    pm_east, pm_north = pmra_mas * MAS / 1000, pmdec_mas * MAS / 1000
    unit = (math.cos(a) * math.cos(d), math.sin(a) * math.cos(d), math.sin(d))
    east = (-math.sin(a), math.cos(a), 0.0)
    north = (-math.sin(d) * math.cos(a), -math.sin(d) * math.sin(a), math.cos(d))
    years = (jd - 2451545) / 365.25
    position = []
    for u, e, n in zip(unit, east, north):
        m = pm_east * e + pm_north * n
        if parallax > 1e-9:
            distance_km = (1000 / parallax) * 206264.80624709636 * 149597870.7
            position.append((u * rv * 3.15576e7 + m * distance_km) * years + u * distance_km)
        else:
            position.append((m * years + u) * 9.4607e18)
    return position


STARS = [
    (101.287155, -16.716116, -546.01, -1223.07, 379.21, -5.5),
    (279.234735, 38.783689, 200.94, 286.23, 130.23, -13.9),
    (88.792939, 7.407064, 27.54, 11.3, 6.55, 21.9),
    (0.0, 90.0, 1000.0, -1000.0, 2e-9, 300.0),
    (359.9, -89.99, -3.2, 7.7, 1e-9, 40.0),
    (217.42895, -62.67949, -3775.75, 765.54, 768.07, -22.4),
    (45.0, 12.0, 0.0, 0.0, -4.0, 10.0),
]


@pytest.mark.parametrize("star", STARS)
# Epochs a million and a hundred thousand years away let the space motion
# outweigh the distance term, so its own rounding reaches the result.
@pytest.mark.parametrize("jd", [2451545.0, 2460676.5, 2305447.5, 2816787.5, 625673.5,
                                2451545.0 + 3.6525e8, 2451545.0 - 3.6525e7])
def test_fixed_star_space_motion_bit_for_bit(star, jd):
    assert FixedStarEvaluator(*star).evaluate(jd) == star_position(*star, jd) + [0.0, 0.0, 0.0]


def site_offset(lat_deg, lon_deg, elevation_m, jd):
    """Position and velocity the site subtracts from its source's state."""
    p, lon, h = lat_deg * DEG, lon_deg * DEG, elevation_m / 1000
    e2 = 0.0066943799901413165
    sin_p = math.sin(p)
    n = 6378.137 / math.sqrt(1 - e2 * (sin_p * sin_p))
    x_fixed = (n + h) * math.cos(p) * math.cos(lon)
    y_fixed = (n + h) * math.cos(p) * math.sin(lon)
    z_fixed = (n * (1 - e2) + h) * math.sin(p)
    theta = greenwich_mean_sidereal_time(jd) * DEG
    x = x_fixed * math.cos(theta) - y_fixed * math.sin(theta)
    y = x_fixed * math.sin(theta) + y_fixed * math.cos(theta)
    return (x, y, z_fixed), (6.30038736 * y, 6.30038736 * x)


@pytest.mark.parametrize("lat_deg, lon_deg, elevation_m", [
    (51.4779, -0.0015, 45.0), (-33.9249, 18.4241, 1200.0), (19.8207, -155.468, 4205.0),
    (90.0, 37.0, 0.0), (-90.0, 180.0, -30.0), (0.0, -180.0, 8848.86), (66.5, 123.4, -412.0),
])
@pytest.mark.parametrize("jd", [2451545.0, 2460310.37, 2433282.9, 2488069.5])
def test_topocentric_site_and_rotation_bit_for_bit(lat_deg, lon_deg, elevation_m, jd):
    source = FixedStarEvaluator(201.3, -11.2, -42.5, -31.7, 1e7, 30.0)
    s = source.evaluate(jd)
    (x, y, z), (w_y, w_x) = site_offset(lat_deg, lon_deg, elevation_m, jd)
    expected = [s[0] - x, s[1] - y, s[2] - z, s[3] + w_y, s[4] - w_x, s[5]]
    assert TopocentricEvaluator(source, lat_deg, lon_deg, elevation_m).evaluate(jd) == expected
    # On a source of exact zeros the subtraction leaves the site itself.
    zero = RelativeEvaluator(source, source)
    assert TopocentricEvaluator(zero, lat_deg, lon_deg, elevation_m).evaluate(jd) == [
        0.0 - x, 0.0 - y, 0.0 - z, 0.0 + w_y, 0.0 - w_x, 0.0]


def tt_to_tdb(jd_tt):
    estimate, previous = jd_tt, math.nan
    for _ in range(8):
        mean_anomaly = math.remainder((estimate - 2451545) * 86400 * 1.99096871e-7 + 6.239996, 2 * math.pi)
        correction = 0.001657 * math.sin(mean_anomaly + 0.01671 * math.sin(mean_anomaly))
        estimate = jd_tt + correction / 86400
        if math.isfinite(previous) and abs(correction - previous) <= 1e-15:
            return estimate
        previous = correction
    raise AssertionError("the documented iteration did not settle")


# Within a few hundredths of a microday of JD 0 the result is the correction
# itself to about 1e-24 days, so the rounding of every step of the
# iteration shows.
@pytest.mark.parametrize("jd_tt", [2451545.0, 2451545.0 + 91.3, 2460676.5, 2415020.31, 2305447.5,
                                   0.0, -0.4, 0.125, 1721425.5, 5373484.5, 2451545.0 - 1e-9,
                                   -3e-9, 2e-9, 3e-9, 1.7e-8, -2.1e-8, 3e-8])
def test_tt_to_tdb_iteration_bit_for_bit(jd_tt):
    assert TtToTdbEvaluator.convert(jd_tt) == tt_to_tdb(jd_tt)

"""Angle and coordinate conversions against ERFA and the closed forms."""

import math

import erfa
import numpy as np
import pytest

from _orvix_native import (
    Vec3,
    ecliptic_to_equatorial,
    equatorial_to_ecliptic,
    geodetic_to_cartesian_wgs84,
    lonlat_to_vec3,
    radec_to_vec3,
    vec3_to_lonlat,
    vec3_to_lonlat_signed,
    vec3_to_radec,
)

WGS84_A_KM = 6378.137
WGS84_E2 = 0.0066943799901413165


def xyz(v):
    return [v.x, v.y, v.z]


SPHERICAL = [
    (0.0, 0.0, 1.0),
    (45.0, 30.0, 2.5),
    (123.456, -67.89, 1.0e8),
    (359.999, 89.5, 0.001),
    (270.0, -0.25, 7.0),
    (-30.0, 12.0, 1.0),  # a negative angle in, a reduced one back
]


@pytest.mark.parametrize("ra_deg, dec_deg, dist", SPHERICAL)
def test_spherical_to_vector_matches_erfa(ra_deg, dec_deg, dist):
    reference = erfa.s2c(math.radians(ra_deg), math.radians(dec_deg)) * dist
    np.testing.assert_allclose(xyz(radec_to_vec3(ra_deg, dec_deg, dist)), reference, rtol=1e-15, atol=1e-15 * dist)
    assert xyz(lonlat_to_vec3(lon_deg=ra_deg, lat_deg=dec_deg, dist=dist)) == xyz(radec_to_vec3(ra_deg, dec_deg, dist))


def test_distance_defaults_to_one():
    assert xyz(radec_to_vec3(ra_deg=40.0, dec_deg=-10.0)) == xyz(radec_to_vec3(40.0, -10.0, 1.0))


@pytest.mark.parametrize("ra_deg, dec_deg, dist", SPHERICAL)
def test_vector_to_spherical_matches_erfa(ra_deg, dec_deg, dist):
    p = erfa.s2c(math.radians(ra_deg), math.radians(dec_deg)) * dist
    theta, phi = erfa.c2s(p)
    expected = (math.degrees(erfa.anp(theta)), math.degrees(phi), erfa.pm(p))
    v = Vec3(*p)
    ours = vec3_to_radec(v)
    assert isinstance(ours, tuple)
    assert ours == pytest.approx(expected, rel=1e-13, abs=1e-11)
    assert 0.0 <= ours[0] < 360.0
    assert vec3_to_lonlat(v) == ours
    signed = vec3_to_lonlat_signed(v)
    assert signed[0] == pytest.approx(math.degrees(theta), abs=1e-11)
    assert signed[1:] == ours[1:]


@pytest.mark.parametrize(
    "vector, radec, signed",
    [
        (Vec3(0, 0, 0), (0.0, 0.0, 0.0), (0.0, 0.0, 0.0)),
        (Vec3(0, -1, 0), (270.0, 0.0, 1.0), (-90.0, 0.0, 1.0)),
        (Vec3(-1, 0, 0), (180.0, 0.0, 1.0), (180.0, 0.0, 1.0)),
        (Vec3(-1, -0.0, 0), (180.0, 0.0, 1.0), (-180.0, 0.0, 1.0)),
        (Vec3(0, 0, 5), (0.0, 90.0, 5.0), (0.0, 90.0, 5.0)),  # atan2(0, 0) is 0
        (Vec3(0, 0, -2), (0.0, -90.0, 2.0), (0.0, -90.0, 2.0)),
        # atan2 gives a tiny negative angle; reduced it rounds to 360, which becomes 0
        (Vec3(1, -1e-20, 0), (0.0, 0.0, 1.0), (-1e-20 * 180 / math.pi, 0.0, 1.0)),
    ],
)
def test_vector_to_spherical_edge_cases(vector, radec, signed):
    assert vec3_to_radec(vector) == pytest.approx(radec, abs=1e-15)
    assert vec3_to_lonlat(vector) == vec3_to_radec(vector)
    assert vec3_to_lonlat_signed(vector) == pytest.approx(signed, rel=1e-15, abs=1e-15)
    assert vec3_to_radec(vector)[0] != 360.0


def test_signed_longitude_keeps_the_sign_of_zero():
    assert vec3_to_lonlat_signed(Vec3(-1, 0.0, 0))[0] == 180.0
    assert vec3_to_lonlat_signed(Vec3(-1, -0.0, 0))[0] == -180.0


def test_nan_component_gives_clamped_latitude_of_ninety():
    lon, lat, r = vec3_to_radec(Vec3(math.nan, 0.0, 0.0))
    assert math.isnan(lon) and math.isnan(r)
    assert lat == 90.0  # the NaN sine is clamped to 1


GEODETIC = [
    (0.0, 0.0, 0.0),
    (13.4, 52.5, 34.0),
    (-70.4, -24.6, 2635.0),
    (155.47, 19.82, 4205.0),
    (-179.9, 89.9, -100.0),
    (90.0, -45.0, 1.0e5),
]


@pytest.mark.parametrize("lon_deg, lat_deg, elevation_m", GEODETIC)
def test_geodetic_matches_erfa_wgs84(lon_deg, lat_deg, elevation_m):
    reference_m = erfa.gd2gc(erfa.WGS84, math.radians(lon_deg), math.radians(lat_deg), elevation_m)
    ours = geodetic_to_cartesian_wgs84(lon_deg, lat_deg, elevation_m)
    np.testing.assert_allclose(xyz(ours), reference_m / 1000.0, rtol=0, atol=1e-9)


def test_geodetic_closed_forms():
    assert xyz(geodetic_to_cartesian_wgs84(0.0, 0.0)) == [WGS84_A_KM, 0.0, 0.0]
    pole = geodetic_to_cartesian_wgs84(lon_deg=0.0, lat_deg=90.0)
    assert pole.z == pytest.approx(WGS84_A_KM * math.sqrt(1.0 - WGS84_E2), rel=2e-16)
    assert 0.0 < pole.x < 1e-12  # cos of the rounded right angle, about 3.9e-13 km
    assert pole.y == 0.0
    raised = geodetic_to_cartesian_wgs84(0.0, 0.0, elevation_m=1500.0)
    assert raised.x == WGS84_A_KM + 1.5


def rotate_about_x(p, angle_rad):
    return erfa.rxp(erfa.rx(angle_rad, np.eye(3)), p)


ECLIPTIC = [
    (0.0, 0.0, 23.4392911),
    (90.0, 0.0, 23.4392911),
    (200.5, 5.1, 23.44),
    (359.5, -60.0, 23.0),
    (47.0, 85.0, 24.5),
    (310.0, -12.0, 0.0),
]


@pytest.mark.parametrize("lon_deg, lat_deg, obliquity_deg", ECLIPTIC)
def test_ecliptic_to_equatorial_is_the_frame_rotation(lon_deg, lat_deg, obliquity_deg):
    p = erfa.s2c(math.radians(lon_deg), math.radians(lat_deg))
    theta, phi = erfa.c2s(rotate_about_x(p, -math.radians(obliquity_deg)))
    ra_deg, dec_deg = ecliptic_to_equatorial(lon_deg, lat_deg, obliquity_deg)
    assert ra_deg == pytest.approx(math.degrees(erfa.anp(theta)), abs=1e-11)
    assert dec_deg == pytest.approx(math.degrees(phi), abs=1e-11)
    assert 0.0 <= ra_deg < 360.0


@pytest.mark.parametrize("ra_deg, dec_deg, obliquity_deg", ECLIPTIC)
def test_equatorial_to_ecliptic_is_the_frame_rotation(ra_deg, dec_deg, obliquity_deg):
    p = erfa.s2c(math.radians(ra_deg), math.radians(dec_deg))
    theta, phi = erfa.c2s(rotate_about_x(p, math.radians(obliquity_deg)))
    lon_deg, lat_deg = equatorial_to_ecliptic(ra_deg=ra_deg, dec_deg=dec_deg, obliquity_deg=obliquity_deg)
    assert lon_deg == pytest.approx(math.degrees(erfa.anp(theta)), abs=1e-11)
    assert lat_deg == pytest.approx(math.degrees(phi), abs=1e-11)
    assert 0.0 <= lon_deg < 360.0


@pytest.mark.parametrize("lon_deg, lat_deg, obliquity_deg", ECLIPTIC)
def test_ecliptic_round_trip(lon_deg, lat_deg, obliquity_deg):
    ra_deg, dec_deg = ecliptic_to_equatorial(lon_deg, lat_deg, obliquity_deg)
    back_lon, back_lat = equatorial_to_ecliptic(ra_deg, dec_deg, obliquity_deg)
    assert math.remainder(back_lon - lon_deg, 360.0) == pytest.approx(0.0, abs=1e-9)
    assert back_lat == pytest.approx(lat_deg, abs=1e-10)


@pytest.mark.parametrize("convert", [ecliptic_to_equatorial, equatorial_to_ecliptic])
def test_nan_angle_gives_nan_longitude_and_clamped_latitude(convert):
    lon, lat = convert(math.nan, 10.0, 23.4)
    assert math.isnan(lon)
    assert lat == 90.0


# The documented formulas written out in Python floats (IEEE doubles through
# the same libm, no fused operations): every result must match to the bit,
# so a regrouped product or a division by a stored pi shows up.
D2R, R2D = 0.017453292519943295, 57.29577951308232


def documented_reduction(x):
    y = x - math.floor(x / 360.0) * 360.0
    return 0.0 if y >= 360.0 or y < 0.0 else y


def documented_clamp(v):
    v = v if v < 1.0 else 1.0
    return v if v > -1.0 else -1.0


def documented_radec_to_vec3(ra_deg, dec_deg, dist):
    ra, dec = ra_deg * D2R, dec_deg * D2R
    return [math.cos(ra) * (math.cos(dec) * dist), (math.cos(dec) * dist) * math.sin(ra), math.sin(dec) * dist]


def documented_vec3_to_radec(x, y, z):
    r = math.sqrt(x * x + y * y + z * z)
    return (documented_reduction(math.atan2(y, x) * R2D), math.asin(documented_clamp(z / r)) * R2D, r)


def documented_geodetic(lon_deg, lat_deg, elevation_m):
    phi, lam, h = lat_deg * D2R, lon_deg * D2R, elevation_m / 1000.0
    n = 6378.137 / math.sqrt(1.0 - WGS84_E2 * (math.sin(phi) * math.sin(phi)))
    return [math.cos(lam) * (math.cos(phi) * (n + h)), (math.cos(phi) * (n + h)) * math.sin(lam),
            (n * 0.9933056200098587 + h) * math.sin(phi)]


def documented_ecliptic_to_equatorial(lon_deg, lat_deg, obliquity_deg):
    lam, beta, eps = lon_deg * D2R, lat_deg * D2R, obliquity_deg * D2R
    dec = math.asin(documented_clamp(math.cos(beta) * math.sin(eps) * math.sin(lam) + math.sin(beta) * math.cos(eps)))
    ra = math.atan2(math.sin(lam) * math.cos(eps) - math.tan(beta) * math.sin(eps), math.cos(lam))
    return (documented_reduction(ra * R2D), dec * R2D)


def documented_equatorial_to_ecliptic(ra_deg, dec_deg, obliquity_deg):
    alpha, delta, eps = ra_deg * D2R, dec_deg * D2R, obliquity_deg * D2R
    lat = math.asin(documented_clamp(math.sin(delta) * math.cos(eps)
                                     - math.cos(delta) * math.sin(eps) * math.sin(alpha)))
    lon = math.atan2(math.sin(alpha) * math.cos(eps) + math.tan(delta) * math.sin(eps), math.cos(alpha))
    return (documented_reduction(lon * R2D), lat * R2D)


@pytest.mark.parametrize("seed", range(3))
def test_conversions_follow_the_documented_operation_order_to_the_bit(seed):
    rng = np.random.default_rng(seed)
    for _ in range(200):
        lon, lat, third = rng.uniform(-400.0, 400.0), rng.uniform(-89.9, 89.9), rng.uniform(-30.0, 30.0)
        dist = float(10.0 ** rng.uniform(-3.0, 8.0))
        assert xyz(radec_to_vec3(lon, lat, dist)) == documented_radec_to_vec3(lon, lat, dist)
        p = rng.normal(size=3) * dist
        assert vec3_to_radec(Vec3(*p)) == documented_vec3_to_radec(*p)
        assert xyz(geodetic_to_cartesian_wgs84(lon, lat, third * 300.0)) == documented_geodetic(lon, lat, third * 300.0)
        assert ecliptic_to_equatorial(lon, lat, third) == documented_ecliptic_to_equatorial(lon, lat, third)
        assert equatorial_to_ecliptic(lon, lat, third) == documented_equatorial_to_ecliptic(lon, lat, third)

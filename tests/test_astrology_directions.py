"""Under-pole and Placidian direction arcs, one formula and one pair at a time.

References: the Regiomontanus arc against a geometric construction in
east-north-up vectors (the turn after which the promissor lies on the
significator's circle of position), the poles on the horizon and the
meridian, mpmath at the clamp of the spherical argument, and the Placidian
arc against the temporal fraction recomputed from the turned hour angle."""

import math

import mpmath
import numpy as np
import pytest
from scipy.optimize import brentq

from _orvix_native import (
    NativeSpeculumPoint,
    campanus_regio_sin_zenith_distance,
    compute_placidian_pair_arcs,
    compute_under_pole_pair_arcs,
    placidian_mundane_arc,
    placidian_required_ha,
    regiomontanus_pole_height,
    regiomontanus_under_pole_arc,
    topocentric_pole_height,
    topocentric_under_pole_arc,
    under_pole_arc_native,
    under_pole_w,
)
from astrology_support import placidian_fraction, sky_point_fields

DEG = math.pi / 180.0


def enu(ha_deg, dec_deg, lat_deg):
    """East-north-up unit vectors; ha may be an array."""
    h, d, p = np.radians(ha_deg), math.radians(dec_deg), math.radians(lat_deg)
    return np.stack([-math.cos(d) * np.sin(h),
                     math.cos(p) * math.sin(d) - math.sin(p) * math.cos(d) * np.cos(h),
                     math.sin(p) * math.sin(d) + math.cos(p) * math.cos(d) * np.cos(h)], axis=-1)


def geometric_regiomontanus_arc(sig_ra, sig_dec, sig_ha, prom_ra, prom_dec, lat):
    """The turn in [0, 360) that brings the promissor onto the significator's
    half of its circle of position through the horizon's N and S points."""
    sig = enu(sig_ha, sig_dec, lat)
    normal = np.cross([0.0, 1.0, 0.0], sig)
    prom_ha = sig_ra + sig_ha - prom_ra

    def height(turn):
        return float(normal @ enu(prom_ha + turn, prom_dec, lat))

    grid = np.arange(0.0, 360.0 + 1e-9, 0.1)
    heights = enu(prom_ha + grid, prom_dec, lat) @ normal
    arcs = []
    for k in np.nonzero(np.sign(heights[:-1]) != np.sign(heights[1:]))[0]:
        turn = brentq(height, grid[k], grid[k + 1], xtol=1e-13, rtol=1e-15)
        if np.sign(enu(prom_ha + turn, prom_dec, lat)[0]) == np.sign(sig[0]):
            arcs.append(turn)
    assert len(arcs) == 1
    return arcs[0]


def angle_gap(a, b):
    return abs((a - b + 180.0) % 360.0 - 180.0)


def test_regiomontanus_arc_matches_the_circle_of_position():
    rng = np.random.default_rng(16)
    worst = 0.0
    for _ in range(300):
        lat = rng.uniform(-60.0, 60.0)
        sig_ra, prom_ra = rng.uniform(0.0, 360.0, 2)
        sig_dec, prom_dec = rng.uniform(-25.0, 25.0, 2)
        sig_ha = rng.uniform(-180.0, 180.0)
        arc = regiomontanus_under_pole_arc(sig_ra, sig_dec, sig_ha, sig_ha < 0.0, prom_ra, prom_dec, lat)
        assert 0.0 <= arc < 360.0
        worst = max(worst, angle_gap(arc, geometric_regiomontanus_arc(sig_ra, sig_dec, sig_ha, prom_ra, prom_dec,
                                                                      lat)))
    assert worst < 1e-9


def rising_ha(dec, lat):
    """Hour angle of the eastern horizon, from the diurnal semi-arc."""
    return -math.degrees(math.acos(-math.tan(dec * DEG) * math.tan(lat * DEG)))


@pytest.mark.parametrize("dec, lat", [(10.0, 50.0), (-20.0, 35.0), (15.0, -40.0), (0.0, 60.0)])
def test_poles_on_the_horizon_are_the_latitude_and_on_the_meridian_zero(dec, lat):
    dsa = -rising_ha(dec, lat)
    for ha in (-dsa, dsa):
        assert regiomontanus_pole_height(dec, ha, lat) == pytest.approx(lat, abs=1e-9)
        assert topocentric_pole_height(ha, dsa, 180.0 - dsa, True, lat) == pytest.approx(lat, abs=1e-12)
    # Below the horizon the nocturnal semi-arc is measured from the lower meridian.
    assert topocentric_pole_height(dsa, dsa, 180.0 - dsa, False, lat) == pytest.approx(lat, abs=1e-12)
    assert regiomontanus_pole_height(dec, 0.0, lat) == 0.0
    assert topocentric_pole_height(0.0, dsa, 180.0 - dsa, True, lat) == 0.0
    assert topocentric_pole_height(-180.0, dsa, 180.0 - dsa, False, lat) == 0.0


def test_sine_of_zenith_distance_is_the_horizontal_share_of_the_circle():
    for dec, ha, lat in [(12.0, -50.0, 45.0), (-5.0, 130.0, -30.0), (20.0, 10.0, 5.0)]:
        east, _, up = enu(ha, dec, lat)
        assert campanus_regio_sin_zenith_distance(dec, ha, lat) == pytest.approx(abs(east) / math.hypot(east, up),
                                                                                 rel=1e-14)
    # A celestial pole seen from the equator lies on the axis, but has a circle.
    for ha in (0.0, 37.0, -90.0, 180.0):
        assert campanus_regio_sin_zenith_distance(90.0, ha, 0.0) == 1.0
        assert campanus_regio_sin_zenith_distance(-90.0, ha, 0.0) == 1.0


@pytest.mark.parametrize("ra, expected", [(123.25, 123.25), (370.0, 10.0), (-30.0, 330.0)])
def test_under_pole_zero_is_right_ascension(ra, expected):
    for eastern in (True, False):
        assert under_pole_w(ra, 23.0, 0.0, eastern) == pytest.approx(expected, abs=1e-12)


def pole_for_argument(dec, x):
    """Pole in degrees with tan(dec) tan(pole) = x exactly, at 30 digits."""
    with mpmath.workdps(30):
        return float(mpmath.degrees(mpmath.atan(x / mpmath.tan(mpmath.radians(dec)))))


def exact_w(ra, dec, pole, eastern):
    with mpmath.workdps(30):
        x = mpmath.tan(mpmath.radians(mpmath.mpf(dec))) * mpmath.tan(mpmath.radians(mpmath.mpf(pole)))
        q = mpmath.degrees(mpmath.asin(max(-1, min(1, x))))
        return float(ra - q if eastern else ra + q), float(abs(x) - 1)


@pytest.mark.parametrize("dec, excess", [(40.0, 5e-13), (-40.0, 5e-13), (55.0, 1e-12 * 0.9), (40.0, -1e-9),
                                         (-62.0, -3e-7)])
def test_spherical_argument_is_clamped_just_past_one(dec, excess):
    pole = pole_for_argument(dec, 1 + excess)
    expected, exact_excess = exact_w(200.0, dec, pole, True)
    assert exact_excess == pytest.approx(excess, rel=1e-3)
    assert under_pole_w(200.0, dec, pole, True) == pytest.approx(expected, abs=1e-9)


@pytest.mark.parametrize("dec", [40.0, -40.0])
def test_spherical_argument_beyond_the_bound_has_no_solution(dec):
    pole = pole_for_argument(dec, 1 + 3e-12)
    with pytest.raises(ValueError, match="^Oblique ascension under pole has no real spherical solution$"):
        under_pole_w(200.0, dec, pole, False)


NAN, INF = math.nan, math.inf
LATITUDE = "^Campanus-Regiomontanus geometry requires geographic latitude in \\(-90, 90\\)$"
FAILURES = [
    (campanus_regio_sin_zenith_distance, (10.0, 20.0, 90.0), LATITUDE),
    (campanus_regio_sin_zenith_distance, (10.0, 20.0, -90.0), LATITUDE),
    (campanus_regio_sin_zenith_distance, (NAN, 20.0, NAN), LATITUDE),
    (campanus_regio_sin_zenith_distance, (10.0, INF, 45.0),
     "^Campanus-Regiomontanus geometry requires finite equatorial coordinates$"),
    (campanus_regio_sin_zenith_distance, (60.0, 180.0, 30.0),
     "^Campanus-Regiomontanus house circle is singular at the horizon axis$"),
    (regiomontanus_pole_height, (60.0, 180.0, 30.0), "singular at the horizon axis"),
    (regiomontanus_pole_height, (10.0, 20.0, 91.0), LATITUDE),
    (topocentric_pole_height, (10.0, 90.0, 90.0, True, INF),
     "^Topocentric pole requires geographic latitude in \\(-90, 90\\)$"),
    (topocentric_pole_height, (NAN, 90.0, 90.0, True, 40.0), "^Topocentric pole requires finite equatorial coordinates$"),
    (topocentric_pole_height, (10.0, 0.0, 90.0, True, 40.0), "^Topocentric pole requires a non-zero semi-arc$"),
    (topocentric_pole_height, (170.0, 90.0, 1e-9, False, 40.0), "^Topocentric pole requires a non-zero semi-arc$"),
    (under_pole_w, (NAN, 10.0, 20.0, True), "^Oblique ascension under pole requires finite coordinates$"),
    (under_pole_w, (10.0, 10.0, INF, True), "^Oblique ascension under pole requires finite coordinates$"),
    (under_pole_w, (10.0, 89.0, 45.0, True), "^Oblique ascension under pole has no real spherical solution$"),
    (under_pole_arc_native, (10.0, 5.0, True, 20.0, 80.0, 40.0), "no real spherical solution"),
    (regiomontanus_under_pole_arc, (10.0, 5.0, -40.0, True, 20.0, 5.0, 90.0), LATITUDE),
    (topocentric_under_pole_arc, (10.0, 5.0, -40.0, 0.0, 90.0, True, True, 20.0, 5.0, 40.0), "non-zero semi-arc"),
    (topocentric_under_pole_arc, (10.0, 5.0, -40.0, NAN, 90.0, True, True, 20.0, 5.0, 40.0),
     "^Oblique ascension under pole requires finite coordinates$"),
]


@pytest.mark.parametrize("function, args, message", FAILURES)
def test_formula_failures(function, args, message):
    with pytest.raises(ValueError, match=message):
        function(*args)


def test_topocentric_pole_does_not_check_the_semi_arcs_for_finiteness():
    assert math.isnan(topocentric_pole_height(10.0, NAN, 80.0, True, 40.0))
    # Only the semi-arc of the point's own half is read.
    assert topocentric_pole_height(10.0, 90.0, 0.0, True, 40.0) == pytest.approx(
        math.degrees(math.atan(math.tan(40.0 * DEG) * 10.0 / 90.0)), rel=1e-15)


def test_an_arc_that_rounds_to_360_is_zero():
    assert under_pole_arc_native(10.0, 0.0, True, math.nextafter(10.0, 0.0), 0.0, 0.0) == 0.0
    assert placidian_mundane_arc(0.0, 1e-15, 90.0, 90.0) == 0.0


# Regiomontanus-valid points at latitude 48: one east of the meridian above the
# horizon, one west, one east below the horizon.
SIG = NativeSpeculumPoint(name="sig", ra=40.0, dec=12.0, ha=-55.0, dsa=103.5, nsa=76.5, upper=True, f=-0.53,
                          is_eastern=True)
PROM = NativeSpeculumPoint(name="prom", ra=300.0, dec=-9.0, ha=65.0, dsa=79.8, nsa=100.2, upper=True, f=0.81)
LOW = NativeSpeculumPoint(name="low", ra=150.0, dec=5.0, ha=-120.0, dsa=95.6, nsa=84.4, upper=False, f=-1.29,
                          is_eastern=True)
GEO_LAT = 48.0


@pytest.mark.parametrize("sig, prom", [(SIG, PROM), (PROM, LOW), (LOW, SIG)])
def test_under_pole_pair_is_direct_then_swapped_converse(sig, prom):
    for code in "CMR":
        assert compute_under_pole_pair_arcs(sig, prom, GEO_LAT, code + "ignored") == (
            regiomontanus_under_pole_arc(sig.ra, sig.dec, sig.ha, sig.is_eastern, prom.ra, prom.dec, GEO_LAT),
            regiomontanus_under_pole_arc(prom.ra, prom.dec, prom.ha, prom.is_eastern, sig.ra, sig.dec, GEO_LAT))
    assert compute_under_pole_pair_arcs(sig=sig, prom=prom, geo_lat=GEO_LAT, method="T") == (
        topocentric_under_pole_arc(sig.ra, sig.dec, sig.ha, sig.dsa, sig.nsa, sig.upper, sig.is_eastern, prom.ra,
                                   prom.dec, GEO_LAT),
        topocentric_under_pole_arc(prom.ra, prom.dec, prom.ha, prom.dsa, prom.nsa, prom.upper, prom.is_eastern,
                                   sig.ra, sig.dec, GEO_LAT))


class NoHa:
    ra, dec = 1.0, 2.0


class NaNPoint:
    ra, dec, ha = NAN, 2.0, -3.0


class HighDec:
    ra, dec, ha = 100.0, 80.0, -50.0


# The checks come in this order: empty code, significator, promissor, code,
# then the direct arc before the converse.
PAIR_ORDER = [
    (NoHa(), NoHa(), "", ValueError, "^Primary direction method code cannot be empty$"),
    (NoHa(), "not a point", "X", AttributeError, "ha"),
    (SIG, NoHa(), "X", AttributeError, "ha"),
    (SIG, NaNPoint(), "X", ValueError, "^Unknown under-pole method code: X$"),
    (SIG, PROM, "t", ValueError, "^Unknown under-pole method code: t$"),
    (NaNPoint(), HighDec(), "R", ValueError, "^Oblique ascension under pole requires finite coordinates$"),
    (HighDec(), NaNPoint(), "R", ValueError, "^Oblique ascension under pole requires finite coordinates$"),
    (SIG, HighDec(), "R", ValueError, "^Oblique ascension under pole has no real spherical solution$"),
]


@pytest.mark.parametrize("sig, prom, method, error, message", PAIR_ORDER)
def test_under_pole_pair_check_order(sig, prom, method, error, message):
    with pytest.raises(error, match=message):
        compute_under_pole_pair_arcs(sig, prom, GEO_LAT, method)


@pytest.mark.parametrize("method", ["é", "€uro", "𝄞"])
def test_unknown_code_message_carries_the_whole_first_character(method):
    with pytest.raises(ValueError) as raised:
        compute_under_pole_pair_arcs(SIG, PROM, GEO_LAT, method)
    assert str(raised.value) == "Unknown under-pole method code: " + method[0]


@pytest.mark.parametrize("method", [b"\xff", b"\xc3", b"\xe2\x82", b"\xed\xa0\x80", b"\xc3("])
def test_malformed_byte_codes_still_give_a_readable_message(method):
    with pytest.raises(ValueError, match="^Unknown under-pole method code: \ufffd$"):
        compute_under_pole_pair_arcs(SIG, PROM, GEO_LAT, method)


@pytest.mark.parametrize("f, expected", [(0.5, 50.0), (1.5, 140.0), (-1.5, -140.0), (1.0, 100.0), (-1.0, -100.0),
                                         (2.0, 180.0), (-0.25, -25.0)])
def test_required_hour_angle(f, expected):
    assert placidian_required_ha(f, 100.0, 80.0) == expected


def test_placidian_formulas_take_any_input_without_raising():
    assert math.isnan(placidian_required_ha(NAN, 100.0, 80.0))
    assert math.isnan(placidian_mundane_arc(0.5, INF, 100.0, 80.0))
    assert placidian_mundane_arc(0.5, 10.0, 0.0, 0.0) == 350.0


def geometric_point(ra, dec, lat, lst):
    return NativeSpeculumPoint(**sky_point_fields(ra, dec, lat, lst))


def test_placidian_arc_carries_the_significator_fraction_to_the_promissor():
    rng = np.random.default_rng(61)
    checked = 0
    for _ in range(300):
        lat, lst = rng.uniform(-60.0, 60.0), rng.uniform(0.0, 360.0)
        sig = geometric_point(rng.uniform(0.0, 360.0), rng.uniform(-25.0, 25.0), lat, lst)
        prom = geometric_point(rng.uniform(0.0, 360.0), rng.uniform(-25.0, 25.0), lat, lst)
        direct, converse = compute_placidian_pair_arcs(sig, prom)
        for mover, fixed, arc in ((prom, sig, direct), (sig, prom, converse)):
            if abs(abs(fixed.f) - 2.0) < 1e-6:
                continue
            turned = (mover.ha + arc + 180.0) % 360.0 - 180.0
            assert placidian_fraction(turned, mover.dsa, mover.nsa) == pytest.approx(fixed.f, abs=1e-9)
            checked += 1
    assert checked > 500


class HourAngleOnly:
    def __init__(self, ha):
        self.ra, self.dec, self.ha = 0.0, 0.0, ha


@pytest.mark.parametrize("mode, converse", [("T", 39.0), ("X", 39.0), ("", 39.0), ("N", 320.0), ("n", 320.0),
                                            ("No", 320.0)])
def test_placidian_converse_modes(mode, converse):
    sig = NativeSpeculumPoint(ha=-39.0, dsa=100.0, nsa=80.0, f=0.0)
    prom = NativeSpeculumPoint(ha=-40.0, dsa=90.0, nsa=90.0, f=0.0)
    assert compute_placidian_pair_arcs(sig, prom, mode) == (40.0, converse)


def test_placidian_complement_of_zero_is_zero_and_default_mode_is_swapped_roles():
    on_meridian = NativeSpeculumPoint(ha=0.0, dsa=100.0, nsa=80.0, f=0.0)
    assert compute_placidian_pair_arcs(on_meridian, on_meridian, converse_mode="N") == (0.0, 0.0)
    sig, prom = NativeSpeculumPoint(ha=20.0, f=0.3, dsa=110.0, nsa=70.0), NativeSpeculumPoint(ha=-50.0, f=-0.6,
                                                                                               dsa=85.0, nsa=95.0)
    assert compute_placidian_pair_arcs(sig, prom) == (placidian_mundane_arc(0.3, -50.0, 85.0, 95.0),
                                                      placidian_mundane_arc(-0.6, 20.0, 110.0, 70.0))


def test_foreign_points_without_fraction_direct_to_the_upper_meridian():
    assert compute_placidian_pair_arcs(HourAngleOnly(-10.0), HourAngleOnly(-70.0)) == (70.0, 10.0)
    assert compute_placidian_pair_arcs(HourAngleOnly(30.0), HourAngleOnly(30.0)) == (330.0, 330.0)


def test_placidian_pair_passes_on_conversion_failures():
    with pytest.raises(AttributeError):
        compute_placidian_pair_arcs(SIG, NoHa())

"""House cusps of the seven systems.

References: scipy's brentq on the Placidean semi-arc conditions; numpy cross
products for the Regiomontanus and Campanus circles; Meeus's ascendant at
shifted sidereal times for Koch; closed forms for E, W and O.
"""

import math

import numpy as np
import pytest
from scipy.optimize import brentq

from astrology_support import (
    circular_gap,
    ecliptic_longitude,
    ecliptic_pole,
    horizon,
    meeus_ascendant,
    meeus_midheaven,
)
from thread_support import ran_alongside

EPS = 23.4392911
NAN = float("nan")
INF = float("inf")
CODES = "CEKOPRW"
CURVED = "CKPR"
DOMAIN_MESSAGE = "placidus semi-arc event out of domain"


def asc(armc, eps, lat):
    return float(meeus_ascendant(np.array([armc]), eps, np.array([lat]))[0])


def mc(armc, eps):
    return float(meeus_midheaven(np.array([armc]), eps)[0])


def right_ascension(lon, eps):
    lam, e = math.radians(lon), math.radians(eps)
    return math.degrees(math.atan2(math.sin(lam) * math.cos(e), math.cos(lam)))


def diurnal_semi_arc(lon, eps, lat):
    dec = math.asin(math.sin(math.radians(lon)) * math.sin(math.radians(eps)))
    return math.degrees(math.acos(-math.tan(math.radians(lat)) * math.tan(dec)))


def wrap(x):
    return (x + 180.0) % 360.0 - 180.0


def twelve(c1, c10, c2, c3, c11, c12):
    first = [c1, c2, c3, c10 + 180, c11 + 180, c12 + 180]
    return [x % 360.0 for x in first + [c + 180 for c in first[:3]] + [c10, c11, c12]]


def placidus_residual(lon, armc, eps, lat, fraction, nocturnal):
    semi_arc = diurnal_semi_arc(lon, eps, lat)
    if nocturnal:
        return wrap(right_ascension(lon, eps) - armc - 180.0) + fraction * (180.0 - semi_arc)
    return wrap(right_ascension(lon, eps) - armc) - fraction * semi_arc


def placidus_reference(armc, eps, lat):
    a, m = asc(armc, eps, lat), mc(armc, eps)

    def root(start, arc, fraction, nocturnal):
        f = lambda x: placidus_residual(start + x, armc, eps, lat, fraction, nocturnal)
        return start + brentq(f, 0.0, arc % 360.0, xtol=1e-13, rtol=1e-15)

    # Cusps 11 and 12 between the MC and the ascendant, 3 and 2 between the
    # ascendant and the IC.
    c11, c12 = root(m, a - m, 1 / 3, False), root(m, a - m, 2 / 3, False)
    c3, c2 = root(a, m + 180.0 - a, 1 / 3, True), root(a, m + 180.0 - a, 2 / 3, True)
    return twelve(a, m, c2, c3, c11, c12)


def circle_cusp(pole, eps, zenith, above):
    line = np.cross(pole, ecliptic_pole(eps))
    line /= np.linalg.norm(line)
    if (line @ zenith > 0) != above:
        line = -line
    return float(ecliptic_longitude(line, eps))


def regiomontanus_reference(armc, eps, lat):
    zenith, north, _ = horizon(armc, lat)

    def cusp(offset, above):
        ra = math.radians(armc + offset)
        return circle_cusp(np.cross(north, [math.cos(ra), math.sin(ra), 0.0]), eps, zenith, above)

    c11, c12, c2, c3 = cusp(30, True), cusp(60, True), cusp(120, False), cusp(150, False)
    return twelve(asc(armc, eps, lat), mc(armc, eps), c2, c3, c11, c12)


def campanus_reference(armc, eps, lat):
    zenith, north, east = horizon(armc, lat)

    def cusp(altitude, above):
        h = math.radians(altitude)
        return circle_cusp(np.cross(north, math.cos(h) * east + math.sin(h) * zenith), eps, zenith, above)

    c11, c12, c2, c3 = cusp(60, True), cusp(30, True), cusp(-30, False), cusp(-60, False)
    return twelve(asc(armc, eps, lat), mc(armc, eps), c2, c3, c11, c12)


def koch_reference(armc, eps, lat):
    m = mc(armc, eps)
    d = diurnal_semi_arc(m, eps, lat)
    c11, c12, c2, c3 = (asc(armc + s * d, eps, lat) for s in (-2 / 3, -1 / 3, 1 / 3, 2 / 3))
    return twelve(asc(armc, eps, lat), m, c2, c3, c11, c12)


REFERENCES = {"P": placidus_reference, "R": regiomontanus_reference, "C": campanus_reference, "K": koch_reference}
CHART_ARMC = [0.0, 7.3, 45.0, 89.9, 100.0, 163.2, 180.0, 222.2, 270.0, 301.7, 344.4]
CHART_LAT = [-60.0, -45.0, -23.5, -5.0, 5.0, 23.5, 45.0, 51.5, 60.0]


@pytest.mark.parametrize("code", CURVED)
@pytest.mark.parametrize("lat", CHART_LAT)
def test_curved_systems_agree_with_independent_constructions(native, code, lat):
    for armc in CHART_ARMC:
        cusps = native.calculate_houses_cusps(armc, EPS, lat, 0.0, 0.0, code)
        expected = REFERENCES[code](armc, EPS, lat)
        assert circular_gap(cusps, expected).max() < 1e-9, (armc, cusps, expected)


@pytest.mark.parametrize(
    "code, c11, c12, c2, c3",
    [
        ("P", 134.77, 164.04, 211.76, 242.62),
        ("K", 129.74, 158.31, 215.68, 244.64),
        ("R", 137.63, 165.21, 209.50, 239.04),
        ("C", 125.74, 154.51, 220.88, 251.76),
    ],
)
def test_worked_chart(native, code, c11, c12, c2, c3):
    cusps = native.calculate_houses_cusps(100.0, 23.44, 51.5, 0.0, 0.0, code)
    assert [round(cusps[i], 2) for i in (0, 9, 10, 11, 1, 2)] == [187.05, 99.19, c11, c12, c2, c3]


def test_placidus_has_no_cusps_at_latitude_70_where_koch_does(native):
    with pytest.raises(ValueError, match=f"^{DOMAIN_MESSAGE}$"):
        native.calculate_houses_cusps(100.0, 23.44, 70.0, 0.0, 0.0, "P")
    cusps = native.calculate_houses_cusps(100.0, 23.44, 70.0, 0.0, 0.0, "K")
    assert all(0.0 <= c < 360.0 for c in cusps)


@pytest.mark.parametrize("armc", np.arange(0.0, 360.0, 22.5))
def test_curved_systems_coincide_on_the_equator(native, armc):
    # There every house circle passes through the celestial poles: cusp i lies
    # at right ascension ARMC + 30 (i - 10).
    expected_ra = [armc + 30.0 * (i - 10) for i in range(1, 13)]
    for code in CURVED:
        cusps = native.calculate_houses_cusps(armc, EPS, 0.0, 0.0, 0.0, code)
        ra = [right_ascension(c, EPS) for c in cusps]
        assert circular_gap(ra, expected_ra).max() < 1e-9, code


@pytest.mark.parametrize("code", CURVED)
def test_curved_systems_ignore_the_asc_and_mc_passed(native, code):
    first = native.calculate_houses_cusps(222.2, EPS, 45.0, 0.0, 0.0, code)
    assert native.calculate_houses_cusps(222.2, EPS, 45.0, 400.0, -17.0, code) == first
    assert (first[0], first[9]) == (native.asc_from_armc(222.2, EPS, 45.0), native.mc_from_armc(222.2, EPS))


@pytest.mark.parametrize("armc, lat", [(270.0, 80.0), (90.0, -80.0)])
def test_campanus_and_regiomontanus_take_the_upper_culmination(native, armc, lat):
    # This MC culminates below the horizon; Koch keeps it (no culmination
    # correction), Campanus and Regiomontanus take its opposite point.
    lower_mc = native.mc_from_armc(armc, EPS)
    assert native.calculate_houses_cusps(armc, EPS, lat, 0.0, 0.0, "K")[9] == lower_mc
    for code in "CR":
        cusps = native.calculate_houses_cusps(armc, EPS, lat, 0.0, 0.0, code)
        assert circular_gap(cusps[9], lower_mc + 180.0) < 1e-12
        assert circular_gap(cusps[3], lower_mc) < 1e-12


def test_equal_and_whole_sign(native):
    assert native.calculate_houses_cusps(1.0, 2.0, 3.0, 10.0, 77.0, "E") == [10.0 + 30 * i for i in range(12)]
    assert native.calculate_houses_cusps(1.0, 2.0, 3.0, 45.5, 77.0, "W") == [30.0 * i for i in range(1, 12)] + [0.0]
    assert native.calculate_houses_cusps(0.0, EPS, 40.0, 359.9, 0.0, "W")[0] == 330.0


def test_porphyry_trisects_each_quadrant_and_keeps_asc_and_mc_as_passed(native):
    cusps = native.calculate_houses_cusps(0.0, 0.0, 0.0, 400.0, -20.0, "O")
    assert (cusps[0], cusps[9]) == (400.0, -20.0)
    assert cusps[3] == pytest.approx(160.0) and cusps[6] == pytest.approx(220.0)
    # Quadrants from 40 (the asc reduced) to 160 to 220 to 340 and back to 40.
    assert cusps[1:3] == pytest.approx([80.0, 120.0])
    assert cusps[4:6] == pytest.approx([180.0, 200.0])
    assert cusps[7:9] == pytest.approx([260.0, 300.0])
    assert cusps[10:12] == pytest.approx([0.0, 20.0], abs=1e-12)


@pytest.mark.parametrize("code", "EO")
def test_floor_reduced_systems_may_return_360(native, code):
    # Kept as computed: no guard on the floor reduction of E and O.
    cusps = native.calculate_houses_cusps(0.0, EPS, 40.0, -1e-20, -1e-20, code)
    assert 360.0 in cusps


def test_guarded_systems_never_return_360(native):
    for armc in [90.0 * k + d for k in range(5) for d in (-1e-13, -1e-20, 0.0)]:
        for lat in (-50.0, 0.0, 50.0):
            for code in "CKR":
                cusps = native.calculate_houses_cusps(armc, EPS, lat, 0.0, 0.0, code)
                assert all(0.0 <= c < 360.0 for c in cusps), (armc, lat, code)


@pytest.mark.parametrize(
    "system, expected",
    [
        ("Placidus", None),
        ("p", "Unsupported native house system: p"),
        ("X", "Unsupported native house system: X"),
        ("é", "Unsupported native house system: é"),
        ("€uro", "Unsupported native house system: €"),
        ("😀P", "Unsupported native house system: 😀"),
        # Bytes whose first character is not whole UTF-8 show as U+FFFD.
        (b"\xff", "Unsupported native house system: \ufffd"),
        (b"\xe2\x82", "Unsupported native house system: \ufffd"),
        (b"\xc0\xafP", "Unsupported native house system: \ufffd"),
        ("", "House system code cannot be empty"),
    ],
)
def test_system_codes(native, system, expected):
    args = (100.0, 23.44, 51.5, 0.0, 0.0)
    if expected is None:
        assert native.calculate_houses_cusps(*args, system) == native.calculate_houses_cusps(*args, "P")
    else:
        with pytest.raises(ValueError) as error:
            native.calculate_houses_cusps(*args, system)
        assert str(error.value) == expected


def test_system_of_none_is_refused(native):
    with pytest.raises(TypeError):
        native.calculate_houses_cusps(100.0, 23.44, 51.5, 0.0, 0.0, None)


USED_ARGUMENTS = {"C": {0, 1, 2}, "K": {0, 1, 2}, "P": {0, 1, 2}, "R": {0, 1, 2}, "E": {3}, "W": {3}, "O": {3, 4}}


@pytest.mark.parametrize("bad", [NAN, INF, -INF])
@pytest.mark.parametrize("code", CODES)
def test_non_finite_arguments_give_nan_or_an_error(native, code, bad):
    base = [100.0, EPS, 51.5, 187.0, 99.0]
    finite = native.calculate_houses_cusps(*base, code)
    for position in range(5):
        args = list(base)
        args[position] = bad
        try:
            cusps = native.calculate_houses_cusps(*args, code)
        except ValueError as error:
            assert code == "P" and str(error) == DOMAIN_MESSAGE
            continue
        if position not in USED_ARGUMENTS[code]:
            assert cusps == finite
            continue
        # A cusp that does not depend on the bad argument (the MC of a bad
        # latitude, the IC of Porphyry's bad asc) keeps its value; O hands
        # the bad value back as cusp 1 or 10.
        kept = [c == f or c is bad or c == bad for c, f in zip(cusps, finite)]
        assert all(math.isnan(c) or k for c, k in zip(cusps, kept)), (args, cusps)
        assert sum(math.isnan(c) for c in cusps) >= 8, (args, cusps)


@pytest.mark.parametrize("lat", [89.99, -89.99, 90.0, -90.0])
@pytest.mark.parametrize("code", CODES)
def test_near_the_poles(native, code, lat):
    for armc in (0.0, 100.0, 270.0):
        try:
            cusps = native.calculate_houses_cusps(armc, EPS, lat, 187.0, 99.0, code)
        except ValueError as error:
            assert code == "P" and str(error) == DOMAIN_MESSAGE
            continue
        assert len(cusps) == 12 and all(0.0 <= c <= 360.0 for c in cusps)


@pytest.mark.parametrize("code", "CKR")
def test_ecliptic_on_the_horizon(native, code):
    # Zenith at the ecliptic pole: every ecliptic point lies on the horizon and
    # the bounding arcs choose the cusps.
    cusps = native.calculate_houses_cusps(270.0, EPS, 90.0 - EPS, 0.0, 0.0, code)
    assert all(0.0 <= c < 360.0 for c in cusps)


def test_houses_release_the_lock(native):
    # Some 30 ms of calls, time enough for the waiting thread to be scheduled.
    charts = [0.036 * i for i in range(10000)]
    assert ran_alongside(lambda: [native.calculate_houses_cusps(a, EPS, 45.0, 0.0, 0.0, "P") for a in charts])


def test_placidus_returns_its_last_iterate_without_error(native):
    # Kept as computed: just beyond the polar circle the iteration for cusp 2
    # ends far from a root, and the cusp comes back all the same.
    cusps = native.calculate_houses_cusps(202.0, EPS, 67.0, 0.0, 0.0, "P")
    assert abs(placidus_residual(cusps[1], 202.0, EPS, 67.0, 2 / 3, True)) > 1.0
    for index, fraction, nocturnal in [(10, 1 / 3, False), (11, 2 / 3, False), (2, 1 / 3, True)]:
        assert abs(placidus_residual(cusps[index], 202.0, EPS, 67.0, fraction, nocturnal)) < 1e-9

"""Chart angles from the ARMC, and the local angles of an epoch and place.

References: Meeus, Astronomical Algorithms ch. 14 (14.2 for the ascendant,
tan(lambda) = tan(theta) / cos(eps) for the MC) with the root picked by the
geometry of the horizon; numpy cross products for the vertex and the east
point; ERFA (IAU 2006/2000A nutation, IAU 2006 obliquity and GMST, IAU 2000
equation of the equinoxes) for the local angles.
"""

import math
import threading

import erfa
import numpy as np
import pytest

from astrology_support import (
    circular_gap,
    ecliptic_longitude,
    ecliptic_pole,
    horizon,
    meeus_ascendant,
    meeus_midheaven,
    run_python_child,
)
from thread_support import ran_alongside
from time_support import register_iers_2000r06_tables

EPS = 23.4392911
ARCSEC_PER_DEG = 3600.0
NAN = float("nan")
INF = float("inf")


@pytest.fixture
def iers_tables(native, shared_data):
    register_iers_2000r06_tables(native, shared_data / "iers")


def prime_vertical_points(armc, eps, lat):
    """(western, eastern) ecliptic longitudes on the prime vertical."""
    _, north, east = horizon(armc, lat)
    w = np.cross(north, ecliptic_pole(eps))
    w /= np.linalg.norm(w)
    west = w if w @ east < 0 else -w
    return ecliptic_longitude(west, eps), ecliptic_longitude(-west, eps)


GRID_ARMC = np.arange(0.0, 360.0, 0.5)


@pytest.mark.parametrize("eps", [EPS, 22.0])
def test_ascendant_and_midheaven_follow_meeus(native, eps):
    armc, lat = np.meshgrid(GRID_ARMC, np.arange(-66.0, 66.1, 3.0))
    armc, lat = armc.ravel(), lat.ravel()
    asc = [native.asc_from_armc(a, eps, p) for a, p in zip(armc, lat)]
    mc = [native.mc_from_armc(a, eps) for a in GRID_ARMC]
    assert circular_gap(asc, meeus_ascendant(armc, eps, lat)).max() < 1e-10
    assert circular_gap(mc, meeus_midheaven(GRID_ARMC, eps)).max() < 1e-10


@pytest.mark.parametrize("lat", [-66.0, -45.0, -24.0, 24.0, 51.5, 66.0])
def test_vertex_is_the_western_point_of_the_prime_vertical(native, lat):
    for armc in GRID_ARMC[::5]:
        west, _ = prime_vertical_points(armc, EPS, lat)
        assert circular_gap(native.vertex_from_armc(armc, EPS, lat), west) < 1e-10


def test_east_point_is_the_longitude_of_the_horizon_east_point(native):
    for armc in GRID_ARMC:
        _, _, east = horizon(armc, 0.0)
        east_point = native.east_point_from_armc(armc, EPS)
        assert circular_gap(east_point, ecliptic_longitude(east, EPS)) < 1e-12
        assert circular_gap(east_point, native.mc_from_armc(armc, EPS) + 90.0) < 1e-12


@pytest.mark.parametrize(
    "function, args, expected",
    [
        ("asc_from_armc", (0.0, 0.0, 0.0), 90.0),
        ("asc_from_armc", (0.0, 23.44, 0.0), 90.0),
        ("asc_from_armc", (90.0, 23.44, 0.0), 180.0),
        ("asc_from_armc", (180.0, 23.44, 0.0), 270.0),
        ("asc_from_armc", (270.0, 23.44, 0.0), 0.0),
        ("mc_from_armc", (0.0, 23.44), 0.0),
        ("mc_from_armc", (90.0, 23.44), 90.0),
        ("mc_from_armc", (180.0, 23.44), 180.0),
        ("mc_from_armc", (270.0, 23.44), 270.0),
        ("east_point_from_armc", (0.0, 23.44), 90.0),
        ("east_point_from_armc", (90.0, 23.44), 180.0),
        ("east_point_from_armc", (180.0, 23.44), 270.0),
        ("east_point_from_armc", (270.0, 23.44), 0.0),
    ],
)
def test_angles_at_the_cardinal_sidereal_times(native, function, args, expected):
    assert circular_gap(getattr(native, function)(*args), expected) < 1e-12


def test_results_are_never_360(native):
    # -1e-20 reduces to 360 - 1e-20, which rounds to 360 and is returned as 0.
    assert native.mc_from_armc(-1e-20, 0.0) == 0.0
    offsets = [-1e-13, -1e-15, -1e-20, 0.0, 1e-20]
    for armc in [90.0 * k + d for k in range(-1, 5) for d in offsets]:
        for eps in (0.0, EPS):
            for lat in (-60.0, 0.0, 45.0):
                values = [
                    native.mc_from_armc(armc, eps),
                    native.asc_from_armc(armc, eps, lat),
                    native.vertex_from_armc(armc, eps, lat),
                    native.east_point_from_armc(armc, eps),
                ]
                assert all(0.0 <= v < 360.0 for v in values), (armc, eps, lat, values)


@pytest.mark.parametrize("lat", [0.0, -0.0, 5e-8, -5e-8])
@pytest.mark.parametrize("armc, eps", [(0.0, EPS), (37.0, EPS), (300.0, 0.0), (1e6, 90.0)])
def test_vertex_is_zero_on_the_equator(native, lat, armc, eps):
    assert native.vertex_from_armc(armc, eps, lat) == 0.0


def test_vertex_just_off_the_equator_is_a_prime_vertical_point(native):
    # sin(6e-8 deg) is just above 1e-9.
    vertex = native.vertex_from_armc(37.0, EPS, 6e-8)
    assert vertex != 0.0
    assert min(circular_gap(vertex, p) for p in prime_vertical_points(37.0, EPS, 6e-8)) < 1e-6


ANGLE_FUNCTIONS = {
    "mc_from_armc": 2,
    "asc_from_armc": 3,
    "vertex_from_armc": 3,
    "east_point_from_armc": 2,
}


@pytest.mark.parametrize("bad", [NAN, INF, -INF])
@pytest.mark.parametrize("function, arity", ANGLE_FUNCTIONS.items())
def test_non_finite_arguments_give_nan(native, function, arity, bad):
    # Latitude 0 included: the vertex's equator rule does not hide an
    # undefined ARMC or obliquity.
    for lat in (0.0, 40.0):
        base = [123.0, EPS, lat][:arity]
        for position in range(arity):
            args = list(base)
            args[position] = bad
            assert math.isnan(getattr(native, function)(*args)), (function, args)


def test_vertex_in_the_tropics_may_be_the_eastern_point(native):
    # Kept as computed: the candidate nearer ARMC - 90 is the antivertex here.
    west, east = prime_vertical_points(50.0, EPS, 18.0)
    vertex = native.vertex_from_armc(50.0, EPS, 18.0)
    assert circular_gap(vertex, east) < 1e-10
    assert circular_gap(vertex, west) > 1.0


def test_ascendant_beyond_the_polar_circle_may_be_the_setting_point(native):
    # Kept as computed: the candidate nearer ARMC + 90 is the descendant here.
    asc = native.asc_from_armc(205.0, EPS, 80.0)
    rising = meeus_ascendant(np.array([205.0]), EPS, np.array([80.0]))[0]
    assert circular_gap(asc, (rising + 180.0) % 360.0) < 1e-10


def test_east_point_is_not_the_equator_ascendant(native):
    # Kept as defined: the east point is MC + 90, off the ascendant at
    # latitude 0 except at the cardinal sidereal times.
    assert circular_gap(native.east_point_from_armc(45.0, EPS), native.asc_from_armc(45.0, EPS, 0.0)) > 1.0


def erfa_local_angles(jd_ut, jd_tt, lon):
    dpsi, deps = erfa.nut06a(jd_tt, 0.0)
    eps = erfa.obl06(jd_tt, 0.0) + deps
    armc = erfa.gmst06(jd_ut, 0.0, jd_ut, 0.0) + erfa.ee00(jd_ut, 0.0, eps, dpsi)
    return (math.degrees(armc) + lon) % 360.0, math.degrees(eps), math.degrees(dpsi)


PLACES = [(51.5, -0.12), (-33.9, 151.2), (0.0, 0.0), (64.1, -21.9), (-45.0, 170.0)]
EPOCHS_UT = [2451545.0, 2415020.5, 2440000.25, 2460676.75, 2488069.5]


@pytest.mark.parametrize("jd_ut", EPOCHS_UT)
@pytest.mark.parametrize("lat, lon", PLACES)
def test_local_angles_agree_with_erfa(native, iers_tables, jd_ut, lat, lon):
    jd_tt = jd_ut + 69.184 / 86400.0
    armc, eps, dpsi, mc, asc, vertex, east_point = native.reduce_local_angles(jd_ut, jd_tt, lat, lon)
    erfa_armc, erfa_eps, erfa_dpsi = erfa_local_angles(jd_ut, jd_tt, lon)
    assert circular_gap(armc, erfa_armc) * ARCSEC_PER_DEG < 1e-3
    assert abs(eps - erfa_eps) * ARCSEC_PER_DEG < 1e-3
    assert abs(dpsi - erfa_dpsi) * ARCSEC_PER_DEG < 1e-3
    assert 0.0 <= armc < 360.0
    assert (mc, asc, vertex, east_point) == (
        native.mc_from_armc(armc, eps),
        native.asc_from_armc(armc, eps, lat),
        native.vertex_from_armc(armc, eps, lat),
        native.east_point_from_armc(armc, eps),
    )


def test_local_angles_of_non_finite_epochs_are_nan(native, iers_tables):
    for jd_ut, jd_tt in [(NAN, 2451545.0), (2451545.0, NAN), (INF, 2451545.0)]:
        values = native.reduce_local_angles(jd_ut, jd_tt, 40.0, 10.0)
        assert len(values) == 7 and math.isnan(values[0]) and math.isnan(values[3])


def test_local_angles_release_the_lock_and_the_angles_keep_it(native, iers_tables):
    # New epochs, some 40 ms of calls: time enough for the waiting thread to be scheduled.
    epochs = [2451545.0 + 0.37 * i for i in range(1000)]
    assert ran_alongside(lambda: [native.reduce_local_angles(jd, jd, 40.0, 10.0) for jd in epochs])
    assert not ran_alongside(lambda: [native.asc_from_armc(a, EPS, 40.0) for a in range(20000)])


@pytest.mark.threads
def test_local_angles_from_several_threads_match_a_serial_run(native, iers_tables):
    epochs = [2451545.0 + 11.3 * i for i in range(40)]
    expected = [native.reduce_local_angles(jd, jd + 8e-4, 48.0, 2.3) for jd in epochs]
    results = [None] * 4

    def run(slot):
        results[slot] = [native.reduce_local_angles(jd, jd + 8e-4, 48.0, 2.3) for jd in epochs]

    threads = [threading.Thread(target=run, args=(slot,)) for slot in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [expected] * 4


def test_local_angles_need_registered_tables():
    code = """
        import _orvix_native
        try:
            _orvix_native.reduce_local_angles(2451545.0, 2451545.0, 40.0, 10.0)
        except RuntimeError as error:
            print(error)
        print(_orvix_native.mc_from_armc(10.0, 23.0) > 0)
    """
    assert run_python_child(code).splitlines() == ["Native IERS 2000_R06 nutation tables are not registered", "True"]

"""Sky-plane projection of a point cloud and its largest radius per
position-angle bin."""

import math
import threading

import mpmath
import numpy as np
import pytest

import _orvix_native as native
from lola_support import (DEG_PER_RAD, MOON_RADIUS_KM, OBSERVER_DISTANCES_KM, E, N, O, cloud_of, limb_cloud,
                          position_angle)
from thread_support import ran_alongside

Vec3 = native.Vec3
INF = math.inf
NAN = math.nan
PROJECT = "project_to_sky_plane"
BIN = "project_max_radius_per_pa_bin"


def bins_of(result):
    return (result.bin_indices, result.bin_centers_unwrapped_deg, result.radii_km, result.point_indices,
            result.bin_count, result.admitted_source_point_count)


def call(op, cloud, basis=(O, E, N), distance=INF, interval=(0.0, 360.0, 1.0), shell=(None, None)):
    if op == PROJECT:
        return cloud.project_to_sky_plane(*basis, observer_distance_km=distance)
    return cloud.project_max_radius_per_pa_bin(*basis, *interval, observer_distance_km=distance,
                                               raw_radius_min_km=shell[0], raw_radius_max_km=shell[1])


@pytest.fixture(scope="module")
def limb():
    cloud = limb_cloud()
    return cloud, cloud.native()


# --- validation --------------------------------------------------------------

def scaled(v, factor):
    return Vec3(v.x * factor, v.y * factor, v.z * factor)


BASIS_CASES = [
    ((O, E, Vec3(0, 0, NAN)), ": sky-basis vectors must be finite"),
    ((Vec3(INF, 0, 0), E, N), ": sky-basis vectors must be finite"),
    ((O, Vec3(0, 0, 0), N), ": sky-basis vectors must be nonzero"),
    ((O, O, N), ": sky-basis vectors must be orthonormal"),
    ((O, scaled(E, 1 + 2e-12), N), ": sky-basis vectors must be orthonormal"),
    ((O, E, Vec3(0, 2e-12, 1)), ": sky-basis vectors must be orthonormal"),
]


@pytest.mark.parametrize("op", [PROJECT, BIN])
@pytest.mark.parametrize("basis, suffix", BASIS_CASES)
def test_basis_failures(op, basis, suffix):
    # The basis is judged before the (also bad) distance and before any point.
    with pytest.raises(ValueError) as info:
        call(op, cloud_of((NAN, 0.0, 0.0)), basis=basis, distance=0.0)
    assert str(info.value) == op + suffix


@pytest.mark.parametrize("op", [PROJECT, BIN])
@pytest.mark.parametrize("distance", [0.0, -1.0, -INF, NAN])
def test_observer_distance_failures(op, distance):
    with pytest.raises(ValueError) as info:
        call(op, cloud_of((1.0, 1.0, 1.0)), distance=distance, interval=(0.0, 360.0, 0.7))
    assert str(info.value) == op + ": observer distance must be positive or infinity"


@pytest.mark.parametrize("op", [PROJECT, BIN])
def test_tolerances_and_handedness_that_are_accepted(op):
    nearly = (O, scaled(E, 1 + 5e-13), Vec3(0, 5e-13, 1))
    for basis in ((O, N, E), nearly):   # left-handed; off by less than 1e-12
        call(op, cloud_of((1.0, 1.0, 1.0)), basis=basis)


BIN_CASES = [
    ((NAN, 10.0, 1.0), (None, None), ": PA bounds and bin width must be finite"),
    ((0.0, INF, 1.0), (None, None), ": PA bounds and bin width must be finite"),
    ((0.0, 10.0, -INF), (None, None), ": PA bounds and bin width must be finite"),
    ((-1e308, 1.7e308, 1.0), (None, None), ": unwrapped PA interval must have width in (0, 360]"),
    ((10.0, 10.0, 1.0), (None, None), ": unwrapped PA interval must have width in (0, 360]"),
    ((0.0, 360.5, 0.5), (None, None), ": unwrapped PA interval must have width in (0, 360]"),
    ((0.0, 10.0, 0.0), (None, None), ": bin width must be positive and no wider than the PA interval"),
    ((0.0, 10.0, 10.5), (None, None), ": bin width must be positive and no wider than the PA interval"),
    ((0.0, 360.0, 0.7), (None, None), ": PA interval must contain an integer number of bins no greater than 262144"),
    ((0.0, 360.0, 360.0 / 262145), (None, None),
     ": PA interval must contain an integer number of bins no greater than 262144"),
    # Ratios far beyond every integer type, and an infinite one: refused
    # before any conversion to an integer.
    ((0.0, 360.0, 1e-300), (None, None), ": PA interval must contain an integer number of bins no greater than 262144"),
    ((0.0, 360.0, 5e-324), (None, None), ": PA interval must contain an integer number of bins no greater than 262144"),
    ((0.0, 360.0, 1.0), (1.0, None), ": raw radial shell requires both minimum and maximum bounds"),
    ((0.0, 360.0, 1.0), (None, 1.0), ": raw radial shell requires both minimum and maximum bounds"),
    ((0.0, 360.0, 1.0), (-1.0, 5.0), ": raw radial shell must be finite, nonnegative, and ordered"),
    ((0.0, 360.0, 1.0), (5.0, 4.0), ": raw radial shell must be finite, nonnegative, and ordered"),
    ((0.0, 360.0, 1.0), (0.0, INF), ": raw radial shell must be finite, nonnegative, and ordered"),
    ((0.0, 360.0, 1.0), (NAN, 1.0), ": raw radial shell must be finite, nonnegative, and ordered"),
]


@pytest.mark.parametrize("interval, shell, suffix", BIN_CASES)
def test_binning_argument_failures_come_before_any_point(interval, shell, suffix):
    with pytest.raises(ValueError) as info:
        call(BIN, cloud_of((NAN, 0.0, 0.0)), interval=interval, shell=shell)
    assert str(info.value) == BIN + suffix


@pytest.mark.parametrize("interval, bin_count", [
    ((0.0, 360.0, 1.0), 360),
    ((0.0, 360.0, 360.0 / 262144), 262144),
    ((-10.0, 10.0, 20.0), 1),
    ((0.0, 0.3, 0.1), 3),      # 0.3 / 0.1 = 2.9999999999999996: within 1e-10 of 3
])
def test_bin_count_of_an_empty_cloud(interval, bin_count):
    assert bins_of(call(BIN, native.LolaPointCloud(), interval=interval)) == ([], [], [], [], bin_count, 0)


# --- projection --------------------------------------------------------------

def perspective_reference(cloud, distance):
    """D sin(theta) with theta measured at the observer's position."""
    points = np.stack([cloud.x, cloud.y, cloud.z], axis=1)
    observer = distance * cloud.basis.o
    to_centre = -observer
    to_point = points - observer
    sine = np.linalg.norm(np.cross(to_centre, to_point), axis=1) / (
        np.linalg.norm(to_centre) * np.linalg.norm(to_point, axis=1))
    return distance * sine


@pytest.mark.parametrize("distance", OBSERVER_DISTANCES_KM)
def test_projection_of_the_limb_fixture(limb, distance):
    cloud, native_cloud = limb
    east, north, _ = cloud.east_north_depth()
    p = native_cloud.project_to_sky_plane(*cloud.basis.vecs, distance)
    assert p.east_km == east.tolist() and p.north_km == north.tolist()
    assert p.pa_deg == [position_angle(e, n) for e, n in zip(east.tolist(), north.tolist())]
    if math.isinf(distance):
        assert p.radius_km == np.hypot(east, north).tolist()
    else:
        np.testing.assert_allclose(p.radius_km, perspective_reference(cloud, distance), rtol=0, atol=1e-9)


@pytest.mark.parametrize("distance", OBSERVER_DISTANCES_KM)
def test_a_perfect_sphere_is_never_seen_beyond_its_radius(distance):
    cloud = limb_cloud(seed=5, topography=False)
    native_cloud = cloud.native()
    radii = np.asarray(native_cloud.project_to_sky_plane(*cloud.basis.vecs, distance).radius_km)
    assert radii.max() <= MOON_RADIUS_KM * (1 + 1e-14)
    maxima = native_cloud.project_max_radius_per_pa_bin(*cloud.basis.vecs, 0.0, 360.0, 5.0, distance)
    assert maxima.bin_indices == list(range(72))
    assert np.all(np.abs(np.asarray(maxima.radii_km) - MOON_RADIUS_KM) < 0.5)


@pytest.mark.parametrize("distance, depth, rho", [
    (1e300, 0.0, 1e10),            # D rho overflows
    (1e300, -1e299, 1e299),        # D rho overflows, negative depth
    (1.7e308, -1.5e308, 1.0),      # D - depth overflows
    (1.7e308, 0.0, 1.7e308),       # the hypotenuse overflows
    (384400.0, 1737.0, 100.0),     # the direct branch
])
def test_perspective_radius_in_every_range(distance, depth, rho):
    with mpmath.workprec(200):
        d, z, r = mpmath.mpf(distance), mpmath.mpf(depth), mpmath.mpf(rho)
        expected = float(d * r / mpmath.sqrt((d - z) ** 2 + r ** 2))
    p = cloud_of((depth, rho, 0.0)).project_to_sky_plane(O, E, N, distance)
    assert p.radius_km[0] == pytest.approx(expected, rel=4e-16)


@pytest.mark.parametrize("op", [PROJECT, BIN])
@pytest.mark.parametrize("depth", [384400.0, 5e5])
def test_a_point_at_or_behind_the_observer_fails_the_call(op, depth):
    cloud = cloud_of((1.0, 1.0, 1.0), (depth, 1.0, 1.0))
    with pytest.raises(ValueError) as info:
        call(op, cloud, distance=384400.0)
    assert str(info.value) == op + ": point reaches or passes the observer"


@pytest.mark.parametrize("point", [(1.0, INF, 0.0), (NAN, 1.0, 0.0), (1.0, 0.0, NAN)])
def test_projection_of_a_non_finite_point_fails(point):
    with pytest.raises(ValueError) as info:
        cloud_of((1.0, 1.0, 1.0), point).project_to_sky_plane(O, E, N)
    assert str(info.value) == PROJECT + ": projected point coordinates must be finite"


def test_projection_lists_are_copies():
    p = cloud_of((1.0, 1.0, 1.0)).project_to_sky_plane(O, E, N)
    east = p.east_km
    east.append(5.0)
    assert p.east_km == [1.0]
    p.east_km = [7.0, 8.0]
    assert p.east_km == [7.0, 8.0]


# --- binning -----------------------------------------------------------------

def npa(x):
    a = math.fmod(x, 360.0)
    if a < 0.0:
        a += 360.0
    if a >= 360.0:
        a -= 360.0
    return a


def oracle_bins(cloud, lower, upper, width, distance):
    east, north, depth = cloud.east_north_depth()
    rho = np.hypot(east, north)
    radius = rho if math.isinf(distance) else distance * rho / np.hypot(distance - depth, rho)
    bin_total = round((upper - lower) / width)
    lower_reduced = npa(lower)
    best, admitted = {}, 0
    for i, (e, n, r, big_r) in enumerate(zip(east.tolist(), north.tolist(), rho.tolist(), radius.tolist())):
        if r == 0.0:
            continue
        u = npa(math.atan2(e, n) * DEG_PER_RAD) - lower_reduced
        v = (u + 360.0 if u < 0.0 else u) + lower
        if not lower <= v < upper:
            continue
        k = math.floor((v - lower) / width)
        if k >= bin_total:
            continue
        admitted += 1
        if k not in best or big_r > best[k][0]:
            best[k] = (big_r, i)
    keys = sorted(best)
    return (keys, [(k + 0.5) * width + lower for k in keys], [best[k][0] for k in keys],
            [best[k][1] for k in keys], bin_total, admitted)


@pytest.mark.parametrize("distance", OBSERVER_DISTANCES_KM)
@pytest.mark.parametrize("lower, upper, width", [
    (0.0, 360.0, 5.0),
    (-10.0, 10.0, 0.25),
    (100.0, 460.0, 0.1),
    (725.0, 800.0, 2.5),
])
def test_binning_matches_an_oracle_on_the_limb_fixture(limb, lower, upper, width, distance):
    cloud, native_cloud = limb
    expected = oracle_bins(cloud, lower, upper, width, distance)
    assert bins_of(native_cloud.project_max_radius_per_pa_bin(*cloud.basis.vecs, lower, upper, width,
                                                              distance)) == expected
    assert expected[5] > 100


def test_a_shell_holding_every_point_changes_nothing(limb):
    cloud, native_cloud = limb
    r = np.hypot(np.hypot(cloud.x, cloud.y), cloud.z)
    args = (*cloud.basis.vecs, 0.0, 360.0, 5.0, 384400.0)
    assert bins_of(native_cloud.project_max_radius_per_pa_bin(*args, float(r.min()), float(r.max()))) == \
        bins_of(native_cloud.project_max_radius_per_pa_bin(*args))


@pytest.mark.parametrize("shell", [(0.0, 4.9), (1.1, 10.0)])
def test_a_shell_excluding_any_point_fails_the_call(shell):
    # Point 0 lies in the interval; point 1 (PA 180) does not, and it alone
    # is outside the shell.
    cloud = cloud_of((0.0, 0.1, 2.0), (0.0, 0.0, -5.0) if shell[1] < 5 else (0.0, 0.0, -1.0))
    with pytest.raises(ValueError) as info:
        call(BIN, cloud, interval=(-10.0, 10.0, 1.0), shell=shell)
    assert str(info.value) == BIN + ": point lies outside the admitted raw radial shell"


@pytest.mark.parametrize("point", [(INF, 0.0, 1.0), (0.0, NAN, 1.0), (0.0, 0.0, -INF)])
def test_a_non_finite_point_fails_the_binning_even_outside_the_interval(point):
    with pytest.raises(ValueError) as info:
        call(BIN, cloud_of((0.0, 0.1, 1.0), point), interval=(100.0, 101.0, 1.0))
    assert str(info.value) == BIN + ": point coordinates must be finite"


def unit_pa(pa_deg, depth=0.0, scale=1.0):
    return (depth, scale * math.sin(math.radians(pa_deg)), scale * math.cos(math.radians(pa_deg)))


def test_unwrapped_interval_across_north():
    cloud = cloud_of(unit_pa(355.0), unit_pa(5.0, scale=2.0), unit_pa(180.0))
    result = call(BIN, cloud, interval=(-10.0, 10.0, 2.0))
    assert bins_of(result) == ([2, 7], [-5.0, 5.0], [pytest.approx(1.0), pytest.approx(2.0)], [0, 1], 10, 2)


@pytest.mark.parametrize("interval, expected_bins", [
    ((90.0, 100.0, 10.0), [0]),     # the lower bound is inside
    ((80.0, 90.0, 10.0), []),       # the upper bound is not
    ((-270.0, -260.0, 5.0), [0]),   # PA 90 unwrapped to -270
])
def test_interval_bounds(interval, expected_bins):
    result = call(BIN, cloud_of((0.0, 1.0, 0.0)), interval=interval)
    assert (result.bin_indices, result.admitted_source_point_count) == (expected_bins, len(expected_bins))


def test_ties_line_of_sight_and_a_single_bin():
    # Points 1 and 2 tie exactly (rho 5, the second behind the Moon's centre):
    # the smaller index stays. Point 3 lies on the line of sight: neither
    # binned nor admitted.
    cloud = cloud_of((0.0, 1.0, 1.0), (0.0, 3.0, 4.0), (-2.0, 4.0, 3.0), (7.0, 0.0, 0.0))
    result = call(BIN, cloud, interval=(30.0, 90.0, 60.0))
    assert bins_of(result) == ([0], [60.0], [5.0], [1], 1, 3)


def test_a_point_rounding_into_the_missing_last_bin_is_skipped():
    # Width 120 - 1e-9 makes three bins; PA 360 - 1e-9 lies below the upper
    # bound but beyond 3 widths, so it belongs to no bin.
    width = 120.0 - 1e-9
    pa = 360.0 - 1e-9
    cloud = cloud_of((0.0, math.sin(math.radians(pa)), math.cos(math.radians(pa))), unit_pa(10.0))
    result = call(BIN, cloud, interval=(0.0, 360.0, width))
    assert (result.bin_indices, result.point_indices, result.bin_count, result.admitted_source_point_count) == \
        ([0], [1], 3, 1)


def test_binning_releases_the_lock(limb):
    cloud, native_cloud = limb
    assert ran_alongside(lambda: native_cloud.project_max_radius_per_pa_bin(*cloud.basis.vecs, 0.0, 360.0, 1.0))


def test_projection_keeps_the_lock(limb):
    cloud, native_cloud = limb
    assert not ran_alongside(lambda: native_cloud.project_to_sky_plane(*cloud.basis.vecs))


@pytest.mark.threads
def test_threads_binning_one_cloud_agree(limb):
    cloud, native_cloud = limb
    args = (*cloud.basis.vecs, -30.0, 330.0, 0.5, 384400.0)
    expected = bins_of(native_cloud.project_max_radius_per_pa_bin(*args))
    results = [None] * 4

    def work(slot):
        results[slot] = [bins_of(native_cloud.project_max_radius_per_pa_bin(*args)) for _ in range(3)]

    threads = [threading.Thread(target=work, args=(slot,)) for slot in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(r == [expected] * 3 for r in results)

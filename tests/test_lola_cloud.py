"""LolaPointCloud: construction, accessors, filters and spherical coordinates."""

import ctypes
import math

import erfa
import numpy as np
import pytest

import _orvix_native as native
from lola_support import DEG_PER_RAD, E, N, O, cloud_of, limb_cloud, position_angle
from thread_support import ran_alongside

Vec3 = native.Vec3
SIZE_MESSAGE = "LolaPointCloud: coordinate vectors must have the same size"


def points(cloud):
    return list(zip(cloud.get_x(), cloud.get_y(), cloud.get_z()))


def dot(p, v):
    return p[0] * v.x + p[1] * v.y + p[2] * v.z


# --- construction and accessors ---------------------------------------------

def test_constructor_copies_the_lists_and_accepts_ints():
    xs, ys, zs = [1, 2.5], [3.0, -4.0], [0.0, 1e300]
    cloud = native.LolaPointCloud(xs, ys, zs)
    xs.append(9.0)
    assert cloud.size() == 2
    assert (cloud.get_x(), cloud.get_y(), cloud.get_z()) == ([1.0, 2.5], [3.0, -4.0], [0.0, 1e300])


@pytest.mark.parametrize("lists", [
    ([1.0], [2.0], []), ([1.0], [], [3.0]), ([], [1.0], [1.0]), ([1.0, 2.0], [1.0], [1.0]),
])
def test_unequal_lengths_fail_with_the_size_message(lists):
    with pytest.raises(ValueError) as info:
        native.LolaPointCloud(*lists)
    assert str(info.value) == SIZE_MESSAGE


@pytest.mark.parametrize("lists", [([1.0], ["a"], [2.0]), (1.0, 2.0, 3.0), ([1.0], [None], [2.0])])
def test_wrong_element_types_match_no_signature(lists):
    with pytest.raises(TypeError):
        native.LolaPointCloud(*lists)


def test_data_addresses_expose_the_coordinate_arrays():
    cloud = native.LolaPointCloud([1.0, 2.0, 3.0], [4.0, 5.0, 6.0], [7.0, 8.0, 9.0])
    for address, values in ((cloud.x_data(), cloud.get_x()), (cloud.y_data(), cloud.get_y()),
                            (cloud.z_data(), cloud.get_z())):
        assert list((ctypes.c_double * 3).from_address(address)) == values


def test_empty_clouds_have_null_addresses_and_empty_results():
    x_axis = Vec3(1, 0, 0)
    # A filter that drops every point returns a cloud whose arrays once
    # reserved room for the whole input.
    emptied = cloud_of((1.0, 0.0, 0.0), (2.0, 0.0, 0.0)).filter_by_visibility(Vec3(-1, 0, 0))
    for cloud in (native.LolaPointCloud(), native.LolaPointCloud([], [], []), emptied):
        assert cloud.size() == 0
        assert (cloud.x_data(), cloud.y_data(), cloud.z_data()) == (0, 0, 0)
        assert cloud.filter_combined(x_axis, Vec3(0, 1, 0), Vec3(0, 0, 1), 0.0, 180.0, 0.0).size() == 0
        spherical = cloud.to_spherical()
        assert (spherical.lon_deg, spherical.lat_deg, spherical.radius_km) == ([], [], [])


# --- filters against loops written from their rules --------------------------

def reduced_centre(centre):
    c = math.fmod(centre, 360.0)
    return c + 360.0 if c < 0.0 else c


def in_window(east, north, centre, half_width):
    d = abs(position_angle(east, north) - reduced_centre(centre))
    if d > 180.0:
        d = 360.0 - d
    return d <= half_width


def oracle_filters(pts, o, e, n, centre, half_width, min_radius):
    visible, by_pa, by_radius, combined = [], [], [], []
    for p in pts:
        east, north, depth = dot(p, e), dot(p, n), dot(p, o)
        rho = math.sqrt(north * north + east * east)
        if depth > 0.0:
            visible.append(p)
        if not (abs(east) < 1e-15 and abs(north) < 1e-15) and in_window(east, north, centre, half_width):
            by_pa.append(p)
        if rho >= min_radius:
            by_radius.append(p)
        if depth > 0.0 and rho >= min_radius and rho >= 1e-15 and in_window(east, north, centre, half_width):
            combined.append(p)
    return visible, by_pa, by_radius, combined


@pytest.fixture(scope="module")
def fixture_cloud():
    cloud = limb_cloud()
    return cloud, cloud.native(), list(zip(*cloud.lists))


@pytest.mark.parametrize("centre, half_width, min_radius", [
    (30.0, 10.0, 1700.0),
    (355.0, 20.0, 0.0),       # window across north
    (-725.0, 45.0, 1736.0),   # centre below -360
    (400.0, 180.0, 1000.0),   # the whole circle
])
def test_filters_match_their_rules_on_the_limb_fixture(fixture_cloud, centre, half_width, min_radius):
    cloud, native_cloud, pts = fixture_cloud
    o, e, n = cloud.basis.vecs
    visible, by_pa, by_radius, combined = oracle_filters(pts, o, e, n, centre, half_width, min_radius)
    assert points(native_cloud.filter_by_visibility(o)) == visible
    assert points(native_cloud.filter_by_position_angle(e, n, centre, half_width)) == by_pa
    assert points(native_cloud.filter_by_radius(e, n, min_radius)) == by_radius
    assert points(native_cloud.filter_combined(o, e, n, centre, half_width, min_radius)) == combined
    assert 0 < len(combined) < len(pts)


def kept(filter_name, pts, *args):
    return points(getattr(cloud_of(*pts), filter_name)(*args))


def test_a_point_in_the_sky_plane_is_not_visible():
    pts = [(0.0, 1.0, 1.0), (1e-300, 1.0, 1.0), (-1e-300, 1.0, 1.0)]
    assert kept("filter_by_visibility", pts, O) == [pts[1]]
    assert kept("filter_combined", pts, O, E, N, 45.0, 1.0, 0.0) == [pts[1]]


@pytest.mark.parametrize("centre, half_width, expected", [
    (80.0, 10.0, [(1.0, 1.0, 0.0)]),     # PA exactly 90: the edge is inside
    (80.0, 9.999999999999998, []),
    (400.0, 2.0, []),                    # centre 40: PA 90 is 50 away
])
def test_position_angle_window(centre, half_width, expected):
    pts = [(1.0, 1.0, 0.0)]
    assert kept("filter_by_position_angle", pts, E, N, centre, half_width) == expected
    assert kept("filter_combined", pts, O, E, N, centre, half_width, 0.0) == expected


@pytest.mark.parametrize("centre", [1e20, -1e20, 3.0e17, 7.3e22])
def test_huge_window_centres_are_reduced_exactly(centre):
    # The exact remainder from Python's integers; only the points near it stay.
    reduced = int(centre) % 360
    pts = [(1.0, math.sin(math.radians(pa)), math.cos(math.radians(pa))) for pa in (reduced + 0.5, reduced + 90.5)]
    assert kept("filter_by_position_angle", pts, E, N, centre, 1.0) == pts[:1]
    assert kept("filter_combined", pts, O, E, N, centre, 1.0, 0.0) == pts[:1]


def test_points_on_the_line_of_sight():
    pts = [(5.0, 0.0, 0.0), (5.0, 1e-16, -1e-16)]
    assert kept("filter_by_position_angle", pts, E, N, 0.0, 180.0) == []
    assert kept("filter_combined", pts, O, E, N, 0.0, 180.0, -1.0) == []
    assert kept("filter_by_radius", pts, E, N, 0.0) == pts
    assert kept("filter_by_radius", pts, E, N, -1.0) == pts


def test_the_two_tests_for_a_point_without_position_angle():
    # Both components below 1e-15 while rho = 1.27e-15 is not: the PA filter
    # tests the components, the combined filter tests rho.
    pts = [(1.0, 9e-16, 9e-16)]
    assert kept("filter_by_position_angle", pts, E, N, 45.0, 1.0) == []
    assert kept("filter_combined", pts, O, E, N, 45.0, 1.0, 0.0) == pts


@pytest.mark.parametrize("north, centre, expected_kept", [(1.0, 0.0, True), (-1.0, 180.0, True), (1.0, 180.0, False)])
def test_a_tiny_east_offset_still_has_a_position_angle(north, centre, expected_kept):
    pts = [(1.0, 1e-16, north)]
    assert kept("filter_by_position_angle", pts, E, N, centre, 1.0) == (pts if expected_kept else [])


def test_radius_filter_uses_a_plain_square_root():
    # 3e200 squared overflows: sqrt of the sum is inf, while hypot would be 5e200.
    pts = [(0.0, 3e200, 4e200)]
    assert kept("filter_by_radius", pts, E, N, math.inf) == pts
    assert kept("filter_by_radius", [(0.0, 3.0, 4.0)], E, N, 5.0) == [(0.0, 3.0, 4.0)]


@pytest.mark.parametrize("observer, min_radius", [
    (Vec3(math.nan, 0, 0), 0.0),   # NaN depth
    (O, math.nan),                 # NaN minimum
])
def test_combined_filter_drops_points_it_cannot_judge(observer, min_radius):
    pts = [(1.0, 1.0, 1.0), (2.0, -1.0, 3.0)]
    assert kept("filter_combined", pts, observer, E, N, 0.0, 180.0, min_radius) == []


@pytest.mark.parametrize("nan_at", [0, 1, 2])
def test_nan_coordinates_are_dropped_by_every_filter(nan_at):
    p = [1.0, 1.0, 1.0]
    p[nan_at] = math.nan
    cloud = cloud_of(tuple(p))
    assert cloud.filter_combined(O, E, N, 45.0, 180.0, 0.0).size() == 0
    if nan_at == 0:
        assert cloud.filter_by_visibility(O).size() == 0
    else:
        assert cloud.filter_by_radius(E, N, 0.0).size() == 0
        assert cloud.filter_by_position_angle(E, N, 45.0, 180.0).size() == 0


def test_filters_keep_the_input_unchanged():
    pts = [(1.0, 2.0, 3.0), (-1.0, 2.0, 3.0)]
    cloud = cloud_of(*pts)
    cloud.filter_by_visibility(O)
    assert points(cloud) == pts


# --- spherical coordinates ---------------------------------------------------

def spherical_loop(pts):
    out = []
    for x, y, z in pts:
        r = math.sqrt(x * x + y * y + z * z)
        if r < 1e-15:
            out.append((0.0, 0.0, r))
            continue
        q = min(max(z / r, -1.0), 1.0)
        out.append((math.atan2(y, x) * DEG_PER_RAD, math.asin(q) * DEG_PER_RAD, r))
    return out


def spherical(cloud):
    s = cloud.to_spherical()
    return list(zip(s.lon_deg, s.lat_deg, s.radius_km))


def test_to_spherical_is_bit_equal_to_a_libm_loop(fixture_cloud):
    _, native_cloud, pts = fixture_cloud
    assert spherical(native_cloud) == spherical_loop(pts)


def test_to_spherical_agrees_with_erfa(fixture_cloud):
    cloud, native_cloud, _ = fixture_cloud
    s = native_cloud.to_spherical()
    theta, phi, r = erfa.p2s(np.stack([cloud.x, cloud.y, cloud.z], axis=1))
    lon_err = (np.asarray(s.lon_deg) - np.degrees(theta) + 180.0) % 360.0 - 180.0
    lat_err = np.asarray(s.lat_deg) - np.degrees(phi)
    near_pole = np.abs(np.degrees(phi)) > 89.9
    assert np.all(np.abs(lon_err[~near_pole]) < 1e-11)
    assert np.all(np.abs(lat_err[~near_pole]) < 1e-11)
    assert np.all(np.abs(lat_err[near_pole]) < 1e-6)
    np.testing.assert_allclose(s.radius_km, r, rtol=1e-15)


def test_to_spherical_near_the_poles_agrees_with_erfa():
    rng = np.random.default_rng(7)
    colat = rng.uniform(0.0, math.radians(0.1), 200)
    lon = rng.uniform(-math.pi, math.pi, 200)
    sign = np.where(rng.random(200) < 0.5, -1.0, 1.0)
    xyz = 1737.4 * np.stack([np.sin(colat) * np.cos(lon), np.sin(colat) * np.sin(lon), sign * np.cos(colat)], axis=1)
    s = native.LolaPointCloud(*xyz.T.tolist()).to_spherical()
    _, phi, _ = erfa.p2s(xyz)
    assert np.all(np.abs(np.asarray(s.lat_deg) - np.degrees(phi)) < 1e-6)


@pytest.mark.parametrize("point, expected", [
    ((0.0, 0.0, 1e-16), (0.0, 0.0, 1e-16)),
    ((0.0, 0.0, 5.0), (0.0, 90.0, 5.0)),
    ((-1.0, 0.0, 0.0), (180.0, 0.0, 1.0)),
    ((0.0, -2.0, 0.0), (-90.0, 0.0, 2.0)),
])
def test_to_spherical_special_points(point, expected):
    assert spherical(cloud_of(point)) == [expected]


def test_to_spherical_lets_nan_through_the_clamp():
    # An infinite z makes z / r NaN: the latitude is NaN, not +-90.
    (lon, lat, r), = spherical(cloud_of((1.0, 0.0, math.inf)))
    assert (lon, r) == (0.0, math.inf) and math.isnan(lat)
    (lon, lat, r), = spherical(cloud_of((math.nan, 1.0, 1.0)))
    assert math.isnan(lon) and math.isnan(lat) and math.isnan(r)


@pytest.mark.parametrize("call", [
    lambda c, o, e, n: c.filter_combined(o, e, n, 10.0, 30.0, 100.0),
    lambda c, o, e, n: c.to_spherical(),
    lambda c, o, e, n: c.get_x(),
])
def test_cloud_members_keep_the_lock(fixture_cloud, call):
    cloud, native_cloud, _ = fixture_cloud
    assert not ran_alongside(lambda: call(native_cloud, *cloud.basis.vecs))

"""Convex hull of sky-plane points and the hull radius along a position angle."""

import math

import numpy as np
import pytest
from scipy.spatial import ConvexHull

import _orvix_native as native
from lola_support import DEG_PER_RAD
from thread_support import ran_alongside

P = native.Point2D
NAN = math.nan


def xy(points):
    return [(p.x, p.y) for p in points]


def hull_of(pairs):
    return xy(native.convex_hull_2d([P(x, y) for x, y in pairs]))


def scipy_hull(pairs):
    """scipy's counter-clockwise vertices, starting at the smallest (x, y)."""
    vertices = [tuple(pairs[i]) for i in ConvexHull(np.asarray(pairs)).vertices]
    start = vertices.index(min(vertices))
    return vertices[start:] + vertices[:start]


def random_limb_points(rng, count):
    """Points around the origin, roughly a disc of 1737 km with a rough edge."""
    angle = rng.uniform(0.0, 2.0 * math.pi, count)
    radius = 1737.4 * np.sqrt(rng.uniform(0.0, 1.0, count)) * rng.uniform(0.97, 1.0, count)
    return np.stack([radius * np.sin(angle), radius * np.cos(angle)], axis=1).tolist()


@pytest.mark.parametrize("seed, count", [(1, 10), (2, 200), (3, 5000), (4, 100000)])
def test_hull_equals_scipy(seed, count):
    pairs = [tuple(p) for p in random_limb_points(np.random.default_rng(seed), count)]
    assert hull_of(pairs) == scipy_hull(pairs)


@pytest.mark.parametrize("pairs, expected", [
    ([], []),
    ([(3.0, 4.0)], [(3.0, 4.0)]),
    ([(1.0, 1.0), (1.0, 1.0)], [(1.0, 1.0)]),
    ([(2.0, 0.0), (1.0, 5.0)], [(1.0, 5.0), (2.0, 0.0)]),
    ([(0, 0), (1, 0), (1, 1), (0, 1), (0.5, 0.5), (0.5, 0)], [(0, 0), (1, 0), (1, 1), (0, 1)]),
    ([(0, 0), (1, 1), (2, 2)], [(0, 0), (2, 2)]),
    ([(2, 2), (0, 0), (1, 1), (0, 0), (2, 2)], [(0, 0), (2, 2)]),
    ([(0, 1), (0, 0), (0, 2)], [(0, 0), (0, 2)]),
    # Duplicates of hull vertices, and points on every edge.
    ([(0, 0), (2, 0), (2, 2), (0, 2), (0, 0), (2, 2), (1, 0), (2, 1), (1, 2), (0, 1)],
     [(0, 0), (2, 0), (2, 2), (0, 2)]),
])
def test_hull_cases(pairs, expected):
    assert hull_of(pairs) == [(float(x), float(y)) for x, y in expected]


@pytest.mark.parametrize("pairs, expected", [
    ([(NAN, 0.0)], []),
    ([(0, 0), (NAN, 5.0), (1, 0), (1, 1), (0.3, NAN), (0, 1), (NAN, NAN)], [(0, 0), (1, 0), (1, 1), (0, 1)]),
    ([(5.0, NAN), (2.0, 2.0)], [(2.0, 2.0)]),
])
def test_points_with_a_nan_coordinate_are_dropped(pairs, expected):
    assert hull_of(pairs) == [(float(x), float(y)) for x, y in expected]


def test_nan_points_do_not_disturb_a_large_hull():
    rng = np.random.default_rng(8)
    pairs = [tuple(p) for p in random_limb_points(rng, 3000)]
    polluted = list(pairs)
    for k in range(0, 3000, 7):
        polluted.insert(k, (NAN, float(k)) if k % 2 else (float(k), NAN))
    assert hull_of(polluted) == scipy_hull(pairs)


def test_hull_leaves_its_input_unchanged():
    points = [P(1.0, 0.0), P(0.0, 0.0), P(0.5, 0.5), P(0.0, 1.0)]
    native.convex_hull_2d(points)
    assert xy(points) == [(1.0, 0.0), (0.0, 0.0), (0.5, 0.5), (0.0, 1.0)]


# --- ray queries -------------------------------------------------------------

def ray(hull_pairs, pa_deg, fallback=-1.0):
    return native.ray_hull_intersection([P(x, y) for x, y in hull_pairs], pa_deg, fallback)


def facet_distance(equations, pa_deg):
    """Distance to the boundary from scipy's facet planes n.p + offset = 0."""
    t = pa_deg * 0.017453292519943295
    d = np.array([math.sin(t), math.cos(t)])
    nd = equations[:, :2] @ d
    ahead = nd > 0
    return float(np.min(-equations[ahead, 2] / nd[ahead]))


@pytest.mark.parametrize("seed", [11, 12, 13])
def test_ray_radius_equals_the_facet_planes(seed):
    rng = np.random.default_rng(seed)
    pairs = random_limb_points(rng, 400)
    scipy = ConvexHull(np.asarray(pairs))
    hull = scipy_hull([tuple(p) for p in pairs])
    for pa in rng.uniform(-360.0, 720.0, 300).tolist() + [0.0, 90.0, 180.0, 270.0]:
        assert ray(hull, pa) == pytest.approx(facet_distance(scipy.equations, pa), rel=1e-12)


def test_rays_aimed_at_vertices_never_fall_back():
    rng = np.random.default_rng(21)
    misses = 0
    rays = 0
    for _ in range(200):
        hull = hull_of([tuple(p) for p in random_limb_points(rng, 60)])
        for x, y in hull:
            r = ray(hull, math.atan2(x, y) * DEG_PER_RAD, fallback=-1.0)
            rays += 1
            misses += r == -1.0
            assert r == pytest.approx(math.hypot(x, y), rel=1e-9)
    assert misses == 0 and rays > 2000


SQUARE = [(-1.0, -1.0), (1.0, -1.0), (1.0, 1.0), (-1.0, 1.0)]


@pytest.mark.parametrize("hull, pa, expected", [
    ([], 10.0, 7.5),
    ([(1.0, 1.0)], 45.0, 7.5),                     # its only edge is degenerate
    (SQUARE, 0.0, 1.0),
    (SQUARE, 45.0, math.sqrt(2.0)),                # the corner
    (SQUARE, 90.0, 1.0),
    (SQUARE[::-1], 225.0, math.sqrt(2.0)),         # orientation does not matter
    ([(2.0, -1.0), (3.0, -1.0), (3.0, 1.0), (2.0, 1.0)], 270.0, 7.5),   # pointing away
    ([(2.0, -1.0), (3.0, -1.0), (3.0, 1.0), (2.0, 1.0)], 90.0, 3.0),    # farthest crossing
    ([(-1.0, 2.0), (1.0, 2.0)], 0.0, 2.0),         # a two-point hull is one edge, met twice
])
def test_ray_cases(hull, pa, expected):
    assert ray(hull, pa, 7.5) == pytest.approx(expected, rel=1e-15)


@pytest.mark.parametrize("call", [
    lambda pts: native.convex_hull_2d(pts),
    lambda pts: [native.ray_hull_intersection(pts[:2000], float(pa), 0.0) for pa in range(50)],
])
def test_hull_functions_keep_the_lock(call):
    pts = [P(x, y) for x, y in random_limb_points(np.random.default_rng(5), 100000)]
    assert not ran_alongside(lambda: call(pts))


def test_point2d_fields():
    p = P(1, 2.5)
    p.x = -3.0
    assert (p.x, p.y) == (-3.0, 2.5)
    with pytest.raises(TypeError):
        native.convex_hull_2d([(1.0, 2.0)])

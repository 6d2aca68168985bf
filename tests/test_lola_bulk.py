"""Bulk column operations: vectors, spherical coordinates, longitudes,
position-angle bins, the largest radius per bin and the bin/radius sort."""

import math

import numpy as np
import pytest

import _orvix_native as native
from lola_support import DEG_PER_RAD, RAD_PER_DEG, limb_cloud
from thread_support import ran_alongside

Vec3 = native.Vec3
NAN, INF = math.nan, math.inf
INT32_MIN = -(2 ** 31)
COORD_MESSAGE = "LOLA: Coordinate vectors must have the same size"
BIN_MESSAGE = "LOLA: bin_indices and radius_km must have the same size"


@pytest.fixture(scope="module")
def columns():
    """The limb fixture plus tiny, zero and non-finite points."""
    cloud = limb_cloud()
    extra = np.array([[0.0, 0.0, 1e-16], [0.0, 0.0, 0.0], [3e-16, 0.0, 0.0], [1.0, NAN, 0.0],
                      [INF, 1.0, 0.0], [-1.0, 0.0, 0.0], [0.0, 0.0, -5.0]])
    return tuple(np.concatenate([c, extra[:, k]]) for k, c in enumerate((cloud.x, cloud.y, cloud.z)))


def as_lists(*arrays):
    return tuple(a.tolist() for a in arrays)


def same(actual, expected):
    """Element-wise identity of floats, NaN equal to NaN."""
    a, b = np.asarray(actual, dtype=float), np.asarray(expected, dtype=float)
    return a.shape == b.shape and bool(np.all((a == b) | (np.isnan(a) & np.isnan(b))))


REFERENCE = Vec3(0.36, -0.48, 0.8)
R = np.array([0.36, -0.48, 0.8])


def test_vector_operations_are_bit_equal_to_numpy(columns):
    x, y, z = columns
    lists = as_lists(x, y, z)
    with np.errstate(invalid="ignore"):
        n = np.sqrt(x * x + y * y + z * z)
        small = n < 1e-15
        unit = [np.where(small, 0.0, c / np.where(small, 1.0, n)) for c in (x, y, z)]
        dot = x * R[0] + y * R[1] + z * R[2]
        cross = (y * R[2] - z * R[1], z * R[0] - x * R[2], x * R[1] - y * R[0])
        projected = (x - dot * R[0], y - dot * R[1], z - dot * R[2])
    assert all(map(same, native.normalize_vectors_bulk(*lists), unit))
    assert same(native.dot_product_bulk(*lists, REFERENCE), dot)
    assert all(map(same, native.cross_product_bulk(*lists, REFERENCE), cross))
    assert all(map(same, native.project_onto_plane_bulk(*lists, REFERENCE), projected))


@pytest.mark.parametrize("name, args, expected", [
    ("normalize_vectors_bulk", ([0.0], [0.0], [1e-16]), ([0.0], [0.0], [0.0])),
    ("normalize_vectors_bulk", ([0.0], [3.0], [4.0]), ([0.0], [0.6], [0.8])),
    ("cross_product_bulk", ([1.0], [0.0], [0.0], Vec3(0, 1, 0)), ([0.0], [0.0], [1.0])),   # v x r, not r x v
    ("project_onto_plane_bulk", ([1.0], [2.0], [3.0], Vec3(0, 0, 2)), ([1.0], [2.0], [-9.0])),  # n not normalised
    ("dot_product_bulk", ([1.0, 2.0], [0.0, 1.0], [0.0, 0.0], Vec3(1, 2, 3)), [1.0, 4.0]),
])
def test_vector_operation_cases(name, args, expected):
    assert getattr(native, name)(*args) == expected


def test_spherical_conversions_are_bit_equal_to_libm_loops(columns):
    x, y, z = columns
    lon, lat, r = native.cartesian_to_spherical_bulk(*as_lists(x, y, z))
    expected = []
    for px, py, pz in zip(*as_lists(x, y, z)):
        pr = math.sqrt(px * px + py * py + pz * pz)
        if pr < 1e-15:
            expected.append((0.0, 0.0, pr))
        else:
            # Python's max/min keep a NaN first argument, as the native clamp does.
            q = min(max(pz / pr, -1.0), 1.0)
            expected.append((math.atan2(py, px) * DEG_PER_RAD, math.asin(q) * DEG_PER_RAD, pr))
    assert all(map(same, (lon, lat, r), zip(*expected)))

    back = native.spherical_to_cartesian_bulk(lon, lat, r)
    expected_back = []
    for plon, plat, pr in zip(lon, lat, r):
        c = math.cos(plat * RAD_PER_DEG) * pr
        expected_back.append((math.cos(plon * RAD_PER_DEG) * c, math.sin(plon * RAD_PER_DEG) * c,
                              math.sin(plat * RAD_PER_DEG) * pr))
    assert all(map(same, back, zip(*expected_back)))
    # And back to the same points to the rounding of the trigonometry (asin
    # near the poles loses a few digits).
    finite = np.isfinite(x) & np.isfinite(y)
    np.testing.assert_allclose(np.asarray(back)[:, finite], np.stack([x, y, z])[:, finite], rtol=0, atol=1e-10)


def test_spherical_special_points():
    assert native.cartesian_to_spherical_bulk([0.0, 0.0, -1.0], [0.0, 0.0, 0.0], [1e-16, 5.0, 0.0]) == \
        ([0.0, 0.0, 180.0], [0.0, 90.0, 0.0], [1e-16, 5.0, 1.0])
    assert native.spherical_to_cartesian_bulk([90.0], [0.0], [2.0]) == \
        ([math.cos(90.0 * RAD_PER_DEG) * 2.0], [2.0], [0.0])


def test_longitudes_are_bit_equal_to_numpy(columns):
    rng = np.random.default_rng(3)
    lon = np.concatenate([rng.uniform(-1e4, 1e4, 20000), [NAN, INF, -INF, 1e300, -1e300]])
    with np.errstate(invalid="ignore"):
        a = np.fmod(lon + 180.0, 360.0)
        expected = np.where(a < 0.0, a + 360.0, a) - 180.0
    assert same(native.normalize_longitude_bulk(lon.tolist()), expected)


@pytest.mark.parametrize("lon, expected", [
    (180.0, -180.0), (-180.0, -180.0), (540.0, -180.0), (179.5, 179.5), (-190.0, 170.0),
    (math.nextafter(-180.0, -INF), 180.0),   # adding 360 to the tiny remainder rounds to 360
    (NAN, NAN), (INF, NAN), (-INF, NAN),
])
def test_longitude_cases(lon, expected):
    assert same(native.normalize_longitude_bulk([lon]), [expected])


def round_half_away(q):
    t = np.trunc(q)
    return t + np.sign(q) * (np.abs(q - t) >= 0.5)


@pytest.mark.parametrize("target, width", [(10.0, 5.0), (359.0, 0.1), (-725.0, 1.0), (0.0, -2.5), (123.4, 360.0)])
def test_pa_bins_are_bit_equal_to_numpy(target, width):
    rng = np.random.default_rng(11)
    pa = np.concatenate([rng.uniform(-1000.0, 1000.0, 20000), target + np.arange(-400, 401) * 0.5 * width])
    d = np.fmod(pa - target, 360.0)
    d = np.where(d > 180.0, d - 360.0, np.where(d <= -180.0, d + 360.0, d))
    assert native.bin_by_position_angle(pa.tolist(), target, width) == round_half_away(d / width).astype(int).tolist()


@pytest.mark.parametrize("pa, target, width, expected", [
    (350.0, 10.0, 5.0, -4),
    (12.5, 10.0, 5.0, 1),        # half away from zero
    (7.5, 10.0, 5.0, -1),
    (190.0, 10.0, 1.0, 180),     # d = 180, not -180
    (-170.0, 10.0, 1.0, 180),
    (350.0, 10.0, -5.0, 4),      # a negative width mirrors the bins
    (1e300, 0.0, 1.0, (int(1e300) % 360 + 180) % 360 - 180),
    (-1e300, 7.0, 0.5, 2 * ((int(-1e300 - 7.0) + 180) % 360 - 180)),   # 7 is lost in the difference
    # No bin: non-finite difference or width, width 0, quotient beyond 32 bits.
    (NAN, 0.0, 1.0, INT32_MIN), (INF, 0.0, 1.0, INT32_MIN), (1.0, -INF, 1.0, INT32_MIN),
    (1.0, 0.0, NAN, INT32_MIN), (1.0, 0.0, INF, INT32_MIN), (1.0, 0.0, 0.0, INT32_MIN), (1.0, 0.0, -0.0, INT32_MIN),
    (100.0, 0.0, 1e-300, INT32_MIN), (100.0, 0.0, 5e-324, INT32_MIN), (-100.0, 0.0, 4e-8, INT32_MIN),
    (-100.0, 0.0, 100.0 / 2 ** 31, INT32_MIN),    # exactly the most negative bin
    (100.0, 0.0, 100.0 / (2 ** 31 - 1), 2 ** 31 - 1),
])
def test_pa_bin_cases(pa, target, width, expected):
    assert native.bin_by_position_angle([pa], target, width) == [expected]


# --- largest radius per bin and the sort -------------------------------------

def max_per_bin_loop(bins, radii):
    best, order = {}, []
    for i, (b, r) in enumerate(zip(bins, radii)):
        if b not in best:
            best[b] = (r, i)
            order.append(b)
        elif r > best[b][0]:
            best[b] = (r, i)
    return order, [best[b][0] for b in order], [best[b][1] for b in order]


@pytest.fixture(scope="module")
def bins_and_radii():
    rng = np.random.default_rng(29)
    bins = rng.integers(-50, 50, 30000)
    radii = np.round(rng.uniform(1730.0, 1740.0, 30000), 1)   # many exact ties
    radii[rng.random(30000) < 0.05] = NAN
    bins[:3] = [2 ** 31 - 1, INT32_MIN, 2 ** 31 - 1]
    return bins.tolist(), radii.tolist()


def test_max_per_bin_matches_a_dict_loop(bins_and_radii):
    bins, radii = bins_and_radii
    result = native.select_max_radius_per_bin(bins, radii)
    order, best, index = max_per_bin_loop(bins, radii)
    assert result.bins == order and result.point_indices == index and same(result.radii_km, best)


@pytest.mark.parametrize("bins, radii, expected", [
    ([2, 2, 1], [5.0, 5.0, 3.0], ([2, 1], [5.0, 3.0], [0, 2])),
    ([0, 0, 0], [1.0, NAN, 2.0], ([0], [2.0], [2])),        # NaN never replaces
    ([0, 0], [NAN, 9.0], ([0], [NAN], [0])),                # a NaN recorded first stays
    ([], [], ([], [], [])),
])
def test_max_per_bin_cases(bins, radii, expected):
    result = native.select_max_radius_per_bin(bins, radii)
    assert (result.bins, result.point_indices) == (expected[0], expected[2])
    assert same(result.radii_km, expected[1])


def test_lexsort_equals_numpy(bins_and_radii):
    bins, radii = bins_and_radii
    assert native.lexsort_by_bin_and_radius(bins, radii) == np.lexsort((radii, bins)).tolist()


@pytest.mark.parametrize("bins, radii, expected", [
    ([1, 0, 1, 0], [2.0, 9.0, 1.0, 9.0], [1, 3, 2, 0]),
    ([0, 0, 0, 0, 0], [NAN, 2.0, NAN, 1.0, -0.0], [4, 3, 1, 0, 2]),
    ([], [], []),
])
def test_lexsort_cases(bins, radii, expected):
    assert native.lexsort_by_bin_and_radius(bins, radii) == expected


# --- failures ----------------------------------------------------------------

THREE_LIST = ["normalize_vectors_bulk", "cartesian_to_spherical_bulk", "spherical_to_cartesian_bulk"]
WITH_VECTOR = ["dot_product_bulk", "cross_product_bulk", "project_onto_plane_bulk"]


@pytest.mark.parametrize("name", THREE_LIST + WITH_VECTOR)
@pytest.mark.parametrize("lengths", [(1, 0, 1), (1, 1, 0), (0, 1, 1), (2, 1, 2)])
def test_coordinate_lengths_must_agree(name, lengths):
    args = [[1.0] * k for k in lengths] + ([REFERENCE] if name in WITH_VECTOR else [])
    with pytest.raises(ValueError) as info:
        getattr(native, name)(*args)
    assert str(info.value) == COORD_MESSAGE


@pytest.mark.parametrize("name", ["select_max_radius_per_bin", "lexsort_by_bin_and_radius"])
@pytest.mark.parametrize("bins, radii", [([1], []), ([], [1.0]), ([1, 2], [1.0])])
def test_bin_and_radius_lengths_must_agree(name, bins, radii):
    with pytest.raises(ValueError) as info:
        getattr(native, name)(bins, radii)
    assert str(info.value) == BIN_MESSAGE


@pytest.mark.parametrize("call", [
    lambda: native.normalize_vectors_bulk([1.0], ["x"], [1.0]),
    lambda: native.dot_product_bulk([1.0], [1.0], [1.0], (1.0, 0.0, 0.0)),
    lambda: native.select_max_radius_per_bin([2 ** 31], [1.0]),
    lambda: native.lexsort_by_bin_and_radius([1.5], [1.0]),
    lambda: native.bin_by_position_angle([1.0], None, 1.0),
])
def test_wrong_types_match_no_signature(call):
    with pytest.raises(TypeError):
        call()


@pytest.mark.parametrize("name", THREE_LIST + WITH_VECTOR)
def test_empty_columns_give_empty_results(name):
    result = getattr(native, name)(*([[]] * 3 + ([REFERENCE] if name in WITH_VECTOR else [])))
    assert result == ([] if name == "dot_product_bulk" else ([], [], []))
    assert native.normalize_longitude_bulk([]) == [] and native.bin_by_position_angle([], 0.0, 1.0) == []


BIG = 300_000
BIG_COLUMN = [float(k) for k in range(BIG)]
BIG_BINS = [k % 97 for k in range(BIG)]
RELEASING = {
    "normalize_vectors_bulk": lambda: native.normalize_vectors_bulk(BIG_COLUMN, BIG_COLUMN, BIG_COLUMN),
    "dot_product_bulk": lambda: native.dot_product_bulk(BIG_COLUMN, BIG_COLUMN, BIG_COLUMN, REFERENCE),
    "cross_product_bulk": lambda: native.cross_product_bulk(BIG_COLUMN, BIG_COLUMN, BIG_COLUMN, REFERENCE),
    "project_onto_plane_bulk": lambda: native.project_onto_plane_bulk(BIG_COLUMN, BIG_COLUMN, BIG_COLUMN, REFERENCE),
    "cartesian_to_spherical_bulk": lambda: native.cartesian_to_spherical_bulk(BIG_COLUMN, BIG_COLUMN, BIG_COLUMN),
    "spherical_to_cartesian_bulk": lambda: native.spherical_to_cartesian_bulk(BIG_COLUMN, BIG_COLUMN, BIG_COLUMN),
    "normalize_longitude_bulk": lambda: native.normalize_longitude_bulk(BIG_COLUMN),
    "bin_by_position_angle": lambda: native.bin_by_position_angle(BIG_COLUMN, 3.0, 0.5),
    "select_max_radius_per_bin": lambda: native.select_max_radius_per_bin(BIG_BINS, BIG_COLUMN),
    "lexsort_by_bin_and_radius": lambda: native.lexsort_by_bin_and_radius(BIG_BINS, BIG_COLUMN),
}


@pytest.mark.parametrize("name", sorted(RELEASING))
def test_bulk_functions_release_the_lock(name):
    # A few calls: each release is short (a millisecond for the cheapest
    # loops), and the waiting thread must be woken within one of them.
    assert ran_alongside(lambda: [RELEASING[name]() for _ in range(4)])

"""Lunar limb operations against numpy and scipy.

Bulk functions (10^6 points) are timed from Python lists to Python lists, as
the package calls them, against numpy on the same lists (asarray in, tolist
out); numpy's compute-only time is printed beside it, since the list
conversion dominates both. Binning a native cloud is timed against numpy on
arrays (ufunc.at), and with four threads on one cloud against one. The hull
(10^5 points) and 10^4 ray queries are timed against scipy and numpy.

Ratios are reference time / ours: above 1 means ours is faster.

Run by hand:  PYTHONPATH=build/dev python3 bench/bench_lola.py
"""

import math
import os
import threading
import time

import numpy as np
from scipy.spatial import ConvexHull

import _orvix_native as native
from bench_support import best_of

POINTS = 1_000_000
HULL_POINTS = 100_000
RAYS = 10_000
MOON_KM = 1737.4
D_KM = 384400.0
DEG = 57.29577951308232
REFERENCE = (0.36, -0.48, 0.8)


def limb(rng, count):
    v = rng.normal(size=(count, 3))
    v /= np.linalg.norm(v, axis=1)[:, None]
    lat = np.arcsin(v[:, 2])
    r = MOON_KM + 2.0 * np.cos(3.0 * lat) + 0.05 * rng.normal(size=count)
    return v * r[:, None]


def basis(rng):
    o = rng.normal(size=3)
    o /= np.linalg.norm(o)
    e = np.cross([0.0, 0.0, 1.0], o)
    e /= np.linalg.norm(e)
    return o, e, np.cross(o, e)


# numpy forms, each from arrays to arrays.
def np_normalize(x, y, z):
    n = np.sqrt(x * x + y * y + z * z)
    small = n < 1e-15
    safe = np.where(small, 1.0, n)
    return tuple(np.where(small, 0.0, c / safe) for c in (x, y, z))


def np_dot(x, y, z):
    return x * REFERENCE[0] + y * REFERENCE[1] + z * REFERENCE[2]


def np_cross(x, y, z):
    a, b, c = REFERENCE
    return y * c - z * b, z * a - x * c, x * b - y * a


def np_project(x, y, z):
    d = np_dot(x, y, z)
    return x - d * REFERENCE[0], y - d * REFERENCE[1], z - d * REFERENCE[2]


def np_to_spherical(x, y, z):
    r = np.sqrt(x * x + y * y + z * z)
    small = r < 1e-15
    lon = np.where(small, 0.0, np.arctan2(y, x) * DEG)
    lat = np.where(small, 0.0, np.arcsin(np.clip(z / np.where(small, 1.0, r), -1.0, 1.0)) * DEG)
    return lon, lat, r


def np_from_spherical(lon, lat, r):
    lat_r, lon_r = lat * 0.017453292519943295, lon * 0.017453292519943295
    c = np.cos(lat_r) * r
    return np.cos(lon_r) * c, np.sin(lon_r) * c, np.sin(lat_r) * r


def np_longitude(lon):
    a = np.fmod(lon + 180.0, 360.0)
    return np.where(a < 0.0, a + 360.0, a) - 180.0


def np_pa_bins(pa, target=10.0, width=0.5):
    d = np.fmod(pa - target, 360.0)
    d = np.where(d > 180.0, d - 360.0, np.where(d <= -180.0, d + 360.0, d))
    q = d / width
    t = np.trunc(q)
    return (t + np.sign(q) * (np.abs(q - t) >= 0.5)).astype(np.int32)


def np_max_per_bin(bins, radii):
    keys, inverse = np.unique(bins, return_inverse=True)
    best = np.full(len(keys), -np.inf)
    np.maximum.at(best, inverse, radii)
    hit = radii == best[inverse]
    first = np.full(len(keys), len(radii))
    np.minimum.at(first, inverse[hit], np.nonzero(hit)[0])
    return keys, best, first


def np_lexsort(bins, radii):
    return np.lexsort((radii, bins))


def np_binning(x, y, z, o, e, n, lower, upper, width, distance):
    east = x * e[0] + y * e[1] + z * e[2]
    north = x * n[0] + y * n[1] + z * n[2]
    depth = x * o[0] + y * o[1] + z * o[2]
    rho = np.hypot(east, north)
    a = np.fmod(np.arctan2(east, north) * DEG, 360.0)
    a = np.where(a < 0.0, a + 360.0, a)
    u = a - math.fmod(lower, 360.0) % 360.0
    v = np.where(u < 0.0, u + 360.0, u) + lower
    keep = (rho != 0.0) & (v >= lower) & (v < upper)
    k = np.floor((v[keep] - lower) / width).astype(np.int64)
    radius = distance * rho[keep] / np.hypot(distance - depth[keep], rho[keep])
    count = round((upper - lower) / width)
    best = np.full(count, -np.inf)
    np.maximum.at(best, k, radius)
    return best


def report(name, ours, reference, compute_only=None, reference_name="numpy"):
    extra = f"   numpy compute only {compute_only * 1e3:8.1f} ms" if compute_only is not None else ""
    print(f"{name:30s} ours {ours * 1e3:8.1f} ms   {reference_name} {reference * 1e3:8.1f} ms   "
          f"ratio {reference / ours:5.2f}{extra}")


def bulk(rng):
    xyz = limb(rng, POINTS)
    x, y, z = (xyz[:, k].tolist() for k in range(3))
    lon, lat, r = native.cartesian_to_spherical_bulk(x, y, z)
    bins = rng.integers(-360, 360, POINTS).tolist()
    radii = (MOON_KM + rng.normal(size=POINTS)).tolist()
    ref = native.Vec3(*REFERENCE)
    arrays = lambda *cols: [np.asarray(c) for c in cols]
    as_lists = lambda out: [o.tolist() for o in out] if isinstance(out, tuple) else out.tolist()
    cases = [
        ("normalize_vectors_bulk", lambda: native.normalize_vectors_bulk(x, y, z), np_normalize, (x, y, z)),
        ("dot_product_bulk", lambda: native.dot_product_bulk(x, y, z, ref), np_dot, (x, y, z)),
        ("cross_product_bulk", lambda: native.cross_product_bulk(x, y, z, ref), np_cross, (x, y, z)),
        ("project_onto_plane_bulk", lambda: native.project_onto_plane_bulk(x, y, z, ref), np_project, (x, y, z)),
        ("cartesian_to_spherical_bulk", lambda: native.cartesian_to_spherical_bulk(x, y, z), np_to_spherical,
         (x, y, z)),
        ("spherical_to_cartesian_bulk", lambda: native.spherical_to_cartesian_bulk(lon, lat, r), np_from_spherical,
         (lon, lat, r)),
        ("normalize_longitude_bulk", lambda: native.normalize_longitude_bulk(lon), np_longitude, (lon,)),
        ("bin_by_position_angle", lambda: native.bin_by_position_angle(lon, 10.0, 0.5), np_pa_bins, (lon,)),
        ("select_max_radius_per_bin", lambda: native.select_max_radius_per_bin(bins, radii), np_max_per_bin,
         (bins, radii)),
        ("lexsort_by_bin_and_radius", lambda: native.lexsort_by_bin_and_radius(bins, radii), np_lexsort,
         (bins, radii)),
    ]
    print(f"bulk functions, {POINTS} points, lists in and out")
    for name, ours_run, np_run, inputs in cases:
        ready = arrays(*inputs)
        ours = best_of(3, ours_run)
        reference = best_of(3, lambda: as_lists(np_run(*arrays(*inputs))))
        compute = best_of(3, lambda: np_run(*ready))
        report(name, ours, reference, compute)
    return xyz


def binning(rng, xyz):
    o, e, n = basis(rng)
    cloud = native.LolaPointCloud(*(xyz[:, k].tolist() for k in range(3)))
    vecs = [native.Vec3(*map(float, v)) for v in (o, e, n)]
    x, y, z = (np.ascontiguousarray(xyz[:, k]) for k in range(3))
    args = (*vecs, -30.0, 330.0, 0.5, D_KM)
    ours = best_of(3, lambda: cloud.project_max_radius_per_pa_bin(*args))
    reference = best_of(3, lambda: np_binning(x, y, z, o, e, n, -30.0, 330.0, 0.5, D_KM))
    print(f"\nbinning a native cloud of {POINTS} points into 720 bins, numpy on arrays with maximum.at")
    report("project_max_radius_per_pa_bin", ours, reference)

    def threaded(count):
        """(wall, process CPU) seconds of `count` calls on as many threads."""
        threads = [threading.Thread(target=lambda: cloud.project_max_radius_per_pa_bin(*args)) for _ in range(count)]
        cpu, started = time.process_time(), time.perf_counter()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        return time.perf_counter() - started, time.process_time() - cpu

    one = min(threaded(1) for _ in range(3))
    four = min(threaded(4) for _ in range(3))
    # The CPU time per call shows whether the threads hold each other up; the
    # wall-clock ratio also depends on how many cores the machine has free.
    print(f"4 threads on one cloud: {4 * one[0] / four[0]:.2f}x the throughput of one "
          f"(one call {one[0] * 1e3:.1f} ms, four at once {four[0] * 1e3:.1f} ms; CPU per call "
          f"{one[1] * 1e3:.1f} ms alone, {four[1] / 4 * 1e3:.1f} ms in four; {os.cpu_count()} cores, "
          f"load average {os.getloadavg()[0]:.1f})")


def hull(rng):
    angle = rng.uniform(0.0, 2.0 * math.pi, HULL_POINTS)
    radius = MOON_KM * np.sqrt(rng.uniform(0.0, 1.0, HULL_POINTS))
    pts = np.stack([radius * np.sin(angle), radius * np.cos(angle)], axis=1)
    points = [native.Point2D(a, b) for a, b in pts.tolist()]
    ours = best_of(3, lambda: native.convex_hull_2d(points))
    reference = best_of(3, lambda: ConvexHull(pts))
    print(f"\nconvex hull of {HULL_POINTS} points (scipy from an array)")
    report("convex_hull_2d", ours, reference, reference_name="scipy")

    vertices = native.convex_hull_2d(points)
    equations = ConvexHull(pts).equations
    pas = rng.uniform(0.0, 360.0, RAYS)
    pa_list = pas.tolist()
    ours = best_of(3, lambda: [native.ray_hull_intersection(vertices, pa, 0.0) for pa in pa_list])

    def numpy_rays():
        t = pas * 0.017453292519943295
        nd = np.outer(np.sin(t), equations[:, 0]) + np.outer(np.cos(t), equations[:, 1])
        dist = np.where(nd > 0, -equations[:, 2] / np.where(nd > 0, nd, 1.0), np.inf)
        return dist.min(axis=1).tolist()

    reference = best_of(3, numpy_rays)
    print(f"{RAYS} ray queries on a {len(vertices)}-vertex hull (numpy: all facets at once)")
    report("ray_hull_intersection", ours, reference)


def main():
    rng = np.random.default_rng(18)
    xyz = bulk(rng)
    binning(rng, xyz)
    hull(rng)


if __name__ == "__main__":
    main()

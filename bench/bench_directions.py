"""Direction matrices: one thread against all cores, and against numpy.

Times compute_under_pole_arcs_matrix (codes R and T) and
compute_placidian_arcs_matrix for N = 100, 300 and 1000 points, end to end
from Python (the N x N tuples are built under the interpreter lock, serially),
in child interpreters with OMP_NUM_THREADS=1 and with one thread per core. The
reference is a numpy broadcasting re-implementation that computes every cell
as an array operation; its arcs are checked against ours first. The cores
alone, without the Python results, are timed by the C++ program in
tests/native/timing (ORVIX_DIRECTION_TIMING=ON).

Ratios: "cores" = 1-thread time / all-core time; "vs numpy" = numpy time /
ours on all cores (above 1 means ours is faster), once for numpy's arrays and
once for numpy with its arrays turned into the same list of lists of tuples.

Run by hand:  PYTHONPATH=build/dev python3 bench/bench_directions.py
"""

import json
import math
import os
import sys

import numpy as np
from bench_support import best_of, output_with_threads

SIZES = (100, 300, 1000)
GEO_LAT = 47.0
KINDS = ("R", "T", "Placidian")


def sky(count):
    """Right ascension, declination, hour angle, semi-arcs, upper, fraction and
    side of `count` points of one sky at one sidereal time."""
    rng = np.random.default_rng(count)
    ra = rng.uniform(0.0, 360.0, count)
    dec = rng.uniform(-24.0, 24.0, count)
    ha = (133.0 - ra + 180.0) % 360.0 - 180.0
    dsa = np.degrees(np.arccos(-np.tan(np.radians(dec)) * math.tan(math.radians(GEO_LAT))))
    nsa = 180.0 - dsa
    upper = np.abs(ha) <= dsa
    f = np.where(upper, ha / dsa, np.copysign(1.0 + (np.abs(ha) - dsa) / nsa, ha))
    return dict(ra=ra, dec=dec, ha=ha, dsa=dsa, nsa=nsa, upper=upper, f=f, east=ha < 0.0)


def reduce(x):
    x = np.mod(x, 360.0)
    return np.where(x >= 360.0, 0.0, x)


def numpy_under_pole(s, kind):
    rad = np.radians
    if kind == "R":
        e = np.sin(rad(s["ha"])) * np.cos(rad(s["dec"]))
        z = (math.cos(rad(GEO_LAT)) * np.cos(rad(s["dec"])) * np.cos(rad(s["ha"]))
             + np.sin(rad(s["dec"])) * math.sin(rad(GEO_LAT)))
        pole = np.degrees(np.arcsin(np.clip(math.sin(rad(GEO_LAT)) * np.abs(e) / np.hypot(e, z), -1.0, 1.0)))
    else:
        distance = np.where(s["upper"], np.abs(s["ha"]), 180.0 - np.abs(s["ha"]))
        semi_arc = np.where(s["upper"], s["dsa"], s["nsa"])
        pole = np.degrees(np.arctan(math.tan(rad(GEO_LAT)) * distance / semi_arc))
    # w[i, j]: point j under the pole of point i, on point i's side.
    q = np.degrees(np.arcsin(np.clip(np.tan(rad(s["dec"]))[None, :] * np.tan(rad(pole))[:, None], -1.0, 1.0)))
    w = reduce(np.where(s["east"][:, None], s["ra"][None, :] - q, s["ra"][None, :] + q))
    direct = reduce(w - np.diagonal(w)[:, None])
    np.fill_diagonal(direct, 0.0)
    return direct, direct.T


def numpy_placidian(s):
    f = s["f"][:, None]
    dsa, nsa = s["dsa"][None, :], s["nsa"][None, :]
    required = np.where(f > 1.0, dsa + (f - 1.0) * nsa, np.where(f < -1.0, -dsa - (-f - 1.0) * nsa, f * dsa))
    direct = reduce(required - s["ha"][None, :])
    np.fill_diagonal(direct, 0.0)
    return direct, direct.T


def numpy_arcs(s, kind):
    return numpy_placidian(s) if kind == "Placidian" else numpy_under_pole(s, kind)


def numpy_as_lists(s, kind):
    direct, converse = numpy_arcs(s, kind)
    return [list(zip(d, c)) for d, c in zip(direct.tolist(), converse.tolist())]


def native_call(native, kind):
    if kind == "Placidian":
        return lambda points: native.compute_placidian_arcs_matrix(points, "T")
    return lambda points: native.compute_under_pole_arcs_matrix(points, GEO_LAT, kind)


def speculum_points(native, s):
    return [native.NativeSpeculumPoint("", 0.0, 0.0, *values)
            for values in zip(*(s[k].tolist() for k in ("ra", "dec", "ha", "dsa", "nsa", "upper", "f", "east")))]


def child():
    """Seconds per matrix for every kind and size, on this process's threads."""
    import _orvix_native as native

    timings = {}
    for count in SIZES:
        points = speculum_points(native, sky(count))
        for kind in KINDS:
            call = native_call(native, kind)
            timings[f"{kind} {count}"] = best_of(3 if count >= 1000 else 7, lambda: call(points))
    print(json.dumps(timings))


def timed_in_child(threads):
    return json.loads(output_with_threads(__file__, threads, "--child"))


def main():
    import _orvix_native as native

    cores = os.cpu_count()
    for count in (9, 60):
        s = sky(count)
        points = speculum_points(native, s)
        for kind in KINDS:
            ours = np.array(native_call(native, kind)(points))
            direct, converse = numpy_arcs(s, kind)
            gap = np.abs((ours - np.stack([direct, converse], axis=-1) + 180.0) % 360.0 - 180.0).max()
            print(f"largest difference from numpy, {kind:9s} N={count:4d}: {gap:.2e} deg")

    serial, parallel = timed_in_child(1), timed_in_child(cores)
    print(f"\ncores: {cores}, load average {os.getloadavg()[0]:.1f}; times in ns per cell, end to end from Python")
    print(f"{'kind':10s} {'N':>5s} {'1 thread':>9s} {f'{cores} threads':>10s} {'numpy':>7s} {'as lists':>9s} "
          f"{'cores':>6s} {'vs numpy':>9s} {'vs lists':>9s}")
    for count in SIZES:
        s = sky(count)
        cells = count * count
        repeats = 3 if count >= 1000 else 7
        for kind in KINDS:
            arrays = best_of(repeats, lambda: numpy_arcs(s, kind))
            lists = best_of(repeats, lambda: numpy_as_lists(s, kind))
            one, many = serial[f"{kind} {count}"], parallel[f"{kind} {count}"]
            print(f"{kind:10s} {count:5d} {one / cells * 1e9:9.1f} {many / cells * 1e9:10.1f} "
                  f"{arrays / cells * 1e9:7.1f} {lists / cells * 1e9:9.1f} {one / many:6.2f} {arrays / many:9.2f} "
                  f"{lists / many:9.2f}")

if __name__ == "__main__":
    child() if sys.argv[1:] == ["--child"] else main()

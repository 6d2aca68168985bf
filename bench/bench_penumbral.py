"""Penumbral geometry: the native interval, candidates and clearance scan
against Python references.

* `penumbral_lawful_azimuth_interval` and `penumbral_envelope_candidates`,
  per call on 2024-04-08 eclipse rows (DE421), against the same formulas as
  a scalar Python loop with scipy's root finders (a 360-sample scan refined by
  `minimize_scalar`, endpoints by `brentq`; candidates by `brentq` on every
  sign change of a 1-degree grid of the objective).
* `PenumbralClearanceScanner.scan` per epoch at 1e5 epochs, against numpy's
  vectorised clearance and local maxima.

Prints the ratios (reference time / ours: above 1 means ours is faster).
Run by hand:  PYTHONPATH=build/dev python3 bench/bench_penumbral.py
"""

import math
import os
import sys

import numpy as np
from scipy.optimize import brentq, minimize_scalar

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))

from kernel_support import de421_path  # noqa: E402
from penumbral_support import A2, C2, EclipseRows, clearance, site_itrf_km  # noqa: E402

import _orvix_native as native  # noqa: E402
from bench_support import best_of  # noqa: E402

TWO_PI = 2 * math.pi
STEP = math.radians(1.0)
JD = 2460408.5


class ScalarShadow:
    """The shadow row's primitives as plain Python floats."""

    def __init__(self, row):
        self.p, self.u = row[0:3], row[3:6]
        self.moon_h, self.c0, self.c1 = row[6], row[7], row[8]
        self.e1, self.e2 = row[9:12], row[12:15]

    def generator(self, theta):
        c, s = math.cos(theta), math.sin(theta)
        w = [c * self.e1[i] + s * self.e2[i] for i in range(3)]
        return ([self.p[i] + self.c0 * w[i] for i in range(3)], [self.u[i] + self.c1 * w[i] for i in range(3)])

    @staticmethod
    def coefficients(q, g):
        a = (g[0] * g[0] + g[1] * g[1]) / A2 + g[2] * g[2] / C2
        b = (q[0] * g[0] + q[1] * g[1]) / A2 + q[2] * g[2] / C2
        c = (q[0] * q[0] + q[1] * q[1]) / A2 + q[2] * q[2] / C2 - 1.0
        return a, b, (b * b - a * c) / (a * a)

    def half_chord_sq(self, theta):
        q, g = self.generator(theta % TWO_PI)
        return self.coefficients(q, g)[2] * (g[0] * g[0] + g[1] * g[1] + g[2] * g[2])

    def earth_point(self, theta):
        q, g = self.generator(theta % TWO_PI)
        a, b, d = self.coefficients(q, g)
        s = math.sqrt(max(d, 0.0))
        t = -b / a - s
        if t < self.moon_h:
            t = -b / a + s
        return [q[i] + t * g[i] for i in range(3)]


def scalar_clearance(cone, x):
    d = [x[i] - cone[i] for i in range(3)]
    h = cone[3] * d[0] + cone[4] * d[1] + cone[5] * d[2]
    r = math.sqrt(sum((d[i] - h * cone[3 + i]) ** 2 for i in range(3)))
    return (cone[6] + cone[7] * h) - r


def python_interval(row):
    shadow = ScalarShadow(row)
    f = shadow.half_chord_sq
    values = [f(i * STEP) for i in range(360)]
    k_max = max(range(360), key=values.__getitem__)
    k_min = min(range(360), key=values.__getitem__)
    best = minimize_scalar(lambda x: -f(x), bounds=((k_max - 1) * STEP, (k_max + 1) * STEP), method="bounded",
                           options={"xatol": 1e-15}).x
    low = minimize_scalar(f, bounds=((k_min - 1) * STEP, (k_min + 1) * STEP), method="bounded",
                          options={"xatol": 1e-15}).x
    if f(low) >= 0:
        return [best, best + TWO_PI, 1.0]
    ends = []
    for direction in (-1, 1):
        a = best
        for i in range(1, 361):
            a = best + i * direction * STEP
            if f(a) <= 0:
                break
        ends.append(brentq(f, min(a, best), max(a, best), xtol=1e-15))
    return [ends[0], ends[1], 0.0]


def python_candidates(row, before, after):
    start, end, _ = python_interval(row)
    shadow = ScalarShadow(row)

    def g(theta):
        x = shadow.earth_point(theta)
        return scalar_clearance(before, x) - scalar_clearance(after, x)

    n = max(1, math.ceil((end - start) / STEP))
    grid = [start + j * (end - start) / n for j in range(n + 1)]
    values = [g(x) for x in grid]
    return [brentq(g, grid[j], grid[j + 1], xtol=1e-15)
            for j in range(n) if values[j] * values[j + 1] < 0]


def main():
    rows = EclipseRows(de421_path())
    cases = []
    for hours in (18.0, 19.5):
        t = JD + hours / 24
        (shadow, _), (_, before), (_, after) = rows.rows([t, t - 60 / 86400, t + 60 / 86400])
        cases.append((f"{hours:04.1f}h UTC", shadow, before, after))

    print(f"cores: {os.cpu_count()}")
    for name, shadow, before, after in cases:
        calls = 200
        ours = best_of(5, lambda: [native.penumbral_lawful_azimuth_interval(shadow) for _ in range(calls)]) / calls
        ref = best_of(3, lambda: [python_interval(shadow) for _ in range(10)]) / 10
        print(f"interval   {name}: ours {ours * 1e6:8.1f} us, Python+scipy {ref * 1e6:9.1f} us, ratio {ref / ours:6.1f}")
        ours = best_of(5, lambda: [native.penumbral_envelope_candidates(shadow, before, after)
                                   for _ in range(calls)]) / calls
        ref = best_of(3, lambda: [python_candidates(shadow, before, after) for _ in range(10)]) / 10
        print(f"candidates {name}: ours {ours * 1e6:8.1f} us, Python+scipy {ref * 1e6:9.1f} us, ratio {ref / ours:6.1f}")

    epochs_count = 100_000
    rng = np.random.default_rng(5)
    epochs = np.arange(epochs_count, dtype=float)
    cones = np.zeros((epochs_count, 8))
    cones[:, 1] = 3000 * np.sin(epochs / 700)
    cones[:, 2] = 2000 * np.cos(epochs / 300)
    cones[:, 3] = 1.0
    cones[:, 6] = 3500 + rng.normal(0, 1, epochs_count)
    cones[:, 7] = 0.0046
    cone_list = cones.tolist()
    scanner = native.PenumbralClearanceScanner(epochs.tolist(), cone_list)
    site = site_itrf_km(32.7767, -96.797)
    witness = cone_list[10]

    def numpy_scan():
        values = clearance(cones, site)
        maximum = np.nanmax(values)
        mid, left, right = values[1:-1], values[:-2], values[2:]
        idx = np.nonzero(~((mid < left) | (mid < right)))[0] + 1
        return maximum, np.stack([epochs[idx - 1], epochs[idx], epochs[idx + 1]], axis=1)

    ours = best_of(7, lambda: scanner.scan(site, 10.5, witness)) / epochs_count
    ref = best_of(7, numpy_scan) / epochs_count
    print(f"scan per epoch (1e5 epochs): ours {ours * 1e9:6.1f} ns, numpy {ref * 1e9:6.1f} ns, ratio {ref / ours:5.1f}")
    rows.close()


if __name__ == "__main__":
    main()

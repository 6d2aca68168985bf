"""Per-chart cost of the house cusps and the local angles against numpy and
plain Python re-implementations of the same formulas.

Run by hand from the project root against a build:

    ORVIX_SHARED_DATA=/work/shared/data PYTHONPATH=build/dev:tests python3 bench/bench_houses.py

For each house system and for `reduce_local_angles` (tables registered, a new
epoch on every call) it prints microseconds per chart for one native call,
for a numpy evaluation vectorised over 10,000 charts (total / 10,000) and for
a scalar Python loop over the same formulas (math module), then the ratios
native / numpy (goal: at most 2) and scalar / native (goal: at least 20).
The numpy re-implementation is checked against the native results first.
"""

import math
import os
import sys
import timeit
from pathlib import Path
from types import SimpleNamespace

import numpy as np

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests"))

import _orvix_native as native  # noqa: E402
from time_support import load_iers_2000r06_tables, register_iers_2000r06_tables  # noqa: E402

DATA = Path(os.environ.get("ORVIX_SHARED_DATA", ROOT.parent / "shared" / "data"))
CHARTS = 10_000
NATIVE_CALLS = 5_000
SCALAR_CHARTS = 400
SCALAR_EPOCHS = 10
REPEATS = 5

VECTOR = SimpleNamespace(
    sin=np.sin, cos=np.cos, tan=np.tan, atan2=np.arctan2, asin=np.arcsin, acos=np.arccos, atan=np.arctan,
    sqrt=np.sqrt, hypot=np.hypot, floor=np.floor, fabs=np.abs, where=np.where,
    clip=np.clip, done=lambda mask: bool(np.all(mask)),
)
SCALAR = SimpleNamespace(
    sin=math.sin, cos=math.cos, tan=math.tan, atan2=math.atan2, asin=math.asin, acos=math.acos, atan=math.atan,
    sqrt=math.sqrt, hypot=math.hypot, floor=math.floor, fabs=abs, where=lambda c, a, b: a if c else b,
    clip=lambda x, lo, hi: min(max(x, lo), hi), done=bool,
)
D2R = math.pi / 180.0
R2D = 180.0 / math.pi
TWO_PI = 2.0 * math.pi


# The formulas, written once for numpy arrays and for Python floats.

def reduce(xp, x):
    y = x - 360.0 * xp.floor(x / 360.0)
    return xp.where((y >= 360.0) | (y < 0.0), 0.0, y)


def floor_reduce(xp, x):
    return x - 360.0 * xp.floor(x / 360.0)


def distance(xp, a, b):
    d = reduce(xp, xp.fabs(a - b))
    return xp.where(d > 180.0, 360.0 - d, d)


def nearer(xp, first, target):
    second = reduce(xp, first + 180.0)
    target = reduce(xp, target)
    return xp.where(distance(xp, second, target) < distance(xp, first, target), second, first)


def mc_of(xp, armc, eps):
    a, e = armc * D2R, eps * D2R
    return reduce(xp, xp.atan2(xp.sin(a), xp.cos(e) * xp.cos(a)) * R2D)


def asc_of(xp, armc, eps, lat):
    a, e, p = armc * D2R, eps * D2R, lat * D2R
    first = reduce(xp, xp.atan2(-xp.cos(a), xp.tan(p) * xp.sin(e) + xp.cos(e) * xp.sin(a)) * R2D)
    return nearer(xp, first, armc + 90.0)


def vertex_of(xp, armc, eps, lat):
    a, e, p = armc * D2R, eps * D2R, lat * D2R
    sp = xp.sin(p)
    first = reduce(xp, xp.atan2(-xp.cos(a), xp.cos(e) * xp.sin(a) - (xp.cos(p) / sp) * xp.sin(e)) * R2D)
    return xp.where(xp.fabs(sp) < 1e-9, 0.0, nearer(xp, first, armc - 90.0))


def east_point_of(xp, armc, eps):
    b, e = reduce(xp, armc + 90.0) * D2R, eps * D2R
    return reduce(xp, xp.atan2(xp.cos(e) * xp.sin(b), xp.cos(b)) * R2D)


def basis(xp, armc, lat):
    a, p = armc * D2R, lat * D2R
    zenith = (xp.cos(p) * xp.cos(a), xp.cos(p) * xp.sin(a), xp.sin(p))
    east = (-xp.sin(a), xp.cos(a), 0.0 * a)
    return zenith, east


def intersection(xp, normal, zenith, eps, above):
    e = eps * D2R
    se, ce = xp.sin(e), xp.cos(e)
    nx, ny, nz = normal
    vx, vy, vz = ny * ce + nz * se, -nx * ce, -nx * se
    length = xp.sqrt(vx * vx + vy * vy + vz * vz)
    vx, vy, vz = vx / length, vy / length, vz / length
    height = zenith[0] * vx + zenith[1] * vy + zenith[2] * vz
    sign = xp.where((height > 0.0) == above, 1.0, -1.0)
    return reduce(xp, xp.atan2(sign * (vy * ce + vz * se), sign * vx) * R2D)


def house_circle(xp, oa, pole, eps, zenith, above):
    o, p = oa * D2R, pole * D2R
    normal = (-xp.cos(p) * xp.sin(o), xp.cos(p) * xp.cos(o), -xp.sin(p))
    return intersection(xp, normal, zenith, eps, above)


def twelve(xp, c1, c10, c2, c3, c11, c12):
    first = [c1, c2, c3]
    upper = [c10, c11, c12]
    return [reduce(xp, c) for c in first] + [reduce(xp, c + 180.0) for c in upper] + \
        [reduce(xp, c + 180.0) for c in first] + [reduce(xp, c) for c in upper]


def upper_culmination(xp, mc, eps, lat):
    dec = xp.asin(xp.clip(xp.sin(mc * D2R) * xp.sin(eps * D2R), -1.0, 1.0))
    p = lat * D2R
    below = xp.sin(p) * xp.sin(dec) + xp.cos(p) * xp.cos(dec) < 0.0
    return xp.where(below, reduce(xp, mc + 180.0), mc)


def koch(xp, armc, eps, lat, asc, mc):
    asc, mc = asc_of(xp, armc, eps, lat), mc_of(xp, armc, eps)
    zenith, _ = basis(xp, armc, lat)
    e, m = eps * D2R, mc * D2R
    x = xp.clip(xp.sin(lat * D2R) * xp.sin(e) * xp.sin(m)
                / (xp.hypot(zenith[0], zenith[1]) * xp.hypot(xp.cos(m), xp.cos(e) * xp.sin(m))), -1.0, 1.0)
    dsa, ad = xp.acos(-x) * R2D, xp.asin(x) * R2D
    below, above = armc + 180.0 + ad, armc - ad
    c2 = house_circle(xp, below - 2.0 * dsa / 3.0, lat, eps, zenith, False)
    c3 = house_circle(xp, below - dsa / 3.0, lat, eps, zenith, False)
    c11 = house_circle(xp, above + dsa / 3.0, lat, eps, zenith, True)
    c12 = house_circle(xp, above + 2.0 * dsa / 3.0, lat, eps, zenith, True)
    return twelve(xp, asc, mc, c2, c3, c11, c12)


def regiomontanus(xp, armc, eps, lat, asc, mc):
    asc, mc = asc_of(xp, armc, eps, lat), upper_culmination(xp, mc_of(xp, armc, eps), eps, lat)
    zenith, _ = basis(xp, armc, lat)
    t = xp.tan(lat * D2R)
    p30, p60 = xp.atan(0.5 * t) * R2D, xp.atan(math.sin(math.pi / 3.0) * t) * R2D
    c2 = house_circle(xp, armc + 120.0, p60, eps, zenith, False)
    c3 = house_circle(xp, armc + 150.0, p30, eps, zenith, False)
    c11 = house_circle(xp, armc + 30.0, p30, eps, zenith, True)
    c12 = house_circle(xp, armc + 60.0, p60, eps, zenith, True)
    return twelve(xp, asc, mc, c2, c3, c11, c12)


def campanus(xp, armc, eps, lat, asc, mc):
    asc, mc = asc_of(xp, armc, eps, lat), upper_culmination(xp, mc_of(xp, armc, eps), eps, lat)
    zenith, east = basis(xp, armc, lat)

    def cusp(t_deg, above):
        s, c = math.sin(t_deg * D2R), math.cos(t_deg * D2R)
        normal = tuple(s * z + c * e for z, e in zip(zenith, east))
        return intersection(xp, normal, zenith, eps, above)

    return twelve(xp, asc, mc, cusp(60.0, False), cusp(30.0, False), cusp(150.0, True), cusp(120.0, True))


def placidus_cusp(xp, armc, eps, lat, asc, k, nocturnal):
    a, e = armc * D2R, eps * D2R
    se, ce, tp = xp.sin(e), xp.cos(e), xp.tan(lat * D2R)
    al = asc * D2R
    x = xp.atan2(xp.sin(al) * ce, xp.cos(al)) - a
    x = x - TWO_PI * xp.floor(x / TWO_PI)
    d_asc = xp.where(x > math.pi, TWO_PI - x, x)
    ra0 = (a + math.pi) - k * (math.pi - d_asc) if nocturnal else a + k * d_asc
    lon = xp.atan2(xp.sin(ra0), xp.cos(ra0) * ce)
    active = True
    for _ in range(30):
        dec = xp.asin(xp.clip(xp.sin(lon) * se, -1.0, 1.0))
        dsa = xp.acos(xp.tan(dec) * -tp)
        cd = xp.cos(dec)
        sd = xp.sin(dsa)
        d_dsa = xp.where(xp.fabs(sd) < 1e-12, 0.0, (xp.cos(lon) * se / cd) * (tp / (cd * cd)) / sd)
        sl, cl = xp.sin(lon), xp.cos(lon)
        den = sl * sl * ce * ce + cl * cl
        d_ra = xp.where(xp.fabs(den) < 1e-15, 1.0, ce / den)
        slope = d_ra - k * d_dsa
        ra = xp.atan2(sl * ce, cl)
        offset = ra - (a + math.pi) if nocturnal else ra - a
        wrapped = (offset + math.pi) - TWO_PI * xp.floor((offset + math.pi) / TWO_PI) - math.pi
        f = wrapped + k * (math.pi - dsa) if nocturnal else wrapped - k * dsa
        step = xp.clip(f / slope, -math.pi / 3.0, math.pi / 3.0)
        active = active & (xp.fabs(slope) >= 1e-15)
        lon = lon - xp.where(active, step, 0.0)
        active = active & (xp.fabs(step) >= 1e-12)
        if xp.done(~active if xp is VECTOR else not active):
            break
    return floor_reduce(xp, lon * R2D)


def placidus(xp, armc, eps, lat, asc, mc):
    asc, mc = asc_of(xp, armc, eps, lat), mc_of(xp, armc, eps)
    c11 = placidus_cusp(xp, armc, eps, lat, asc, 1.0 / 3.0, False)
    c12 = placidus_cusp(xp, armc, eps, lat, asc, 2.0 / 3.0, False)
    c3 = placidus_cusp(xp, armc, eps, lat, asc, 1.0 / 3.0, True)
    c2 = placidus_cusp(xp, armc, eps, lat, asc, 2.0 / 3.0, True)
    first = [asc, c2, c3]
    upper = [mc, c11, c12]
    return first + [floor_reduce(xp, c + 180.0) for c in upper + first] + upper


def equal(xp, armc, eps, lat, asc, mc):
    return [floor_reduce(xp, asc + 30.0 * i) for i in range(12)]


def whole_sign(xp, armc, eps, lat, asc, mc):
    return equal(xp, armc, eps, lat, 30.0 * xp.floor(asc / 30.0), mc)


def porphyry(xp, armc, eps, lat, asc, mc):
    ic, dsc = floor_reduce(xp, mc + 180.0), floor_reduce(xp, asc + 180.0)
    cusps = []
    for start, end in ((asc, ic), (ic, dsc), (dsc, mc), (mc, asc)):
        q = floor_reduce(xp, end - start)
        cusps += [start, floor_reduce(xp, start + q / 3.0), floor_reduce(xp, start + 2.0 * q / 3.0)]
    return cusps


SYSTEMS = {"C": campanus, "E": equal, "K": koch, "O": porphyry, "P": placidus, "R": regiomontanus, "W": whole_sign}


# Local angles: IAU 2000A nutation from the tables, P03 obliquity, GAST.

def nutation_arguments(xp, t):
    def arcsec(c0, c1, c2, c3, c4):
        return (c0 + t * (c1 + t * (c2 + t * (c3 + t * c4)))) * 4.84813681109536e-6

    def planetary(c0, c1):
        x = (c0 + c1 * t) % TWO_PI
        return x

    return [
        arcsec(485868.249036, 1717915923.2178, 31.8792, 0.051635, -0.0002447),
        arcsec(1287104.793048, 129596581.0481, -0.5532, 0.000136, -0.00001149),
        arcsec(335779.526232, 1739527262.8478, -12.7512, -0.001037, 0.00000417),
        arcsec(1072260.703692, 1602961601.209, -6.3706, 0.006593, -0.00003169),
        arcsec(450160.398036, -6962890.5431, 7.4722, 0.007702, -0.00005939),
        planetary(4.402608842, 2608.7903141574), planetary(3.176146697, 1021.3285546211),
        planetary(1.753470314, 628.3075849991), planetary(6.203480913, 334.06124267),
        planetary(0.599546497, 52.9690962641), planetary(0.874016757, 21.329910496),
        planetary(5.481293872, 7.4781598567), planetary(5.311886287, 3.8133035638),
        (0.02438175 + 0.00000538691 * t) * t,
    ]


def nutation_vector(tables, t):
    arguments = np.array(nutation_arguments(VECTOR, t))  # 14 x n
    sums = []
    for table in tables:
        rows = np.asarray(table.rows)
        a = rows[:, 2:] @ arguments
        terms = rows[:, 0:1] * np.sin(a) + rows[:, 1:2] * np.cos(a)
        terms[table.j0_count:] *= t
        sums.append(terms.sum(axis=0) * 4.84813681109536e-12)
    return sums


def nutation_scalar(tables, t):
    arguments = nutation_arguments(SCALAR, t)
    sums = []
    for table in tables:
        total = 0.0
        for i, row in enumerate(table.rows):
            a = 0.0
            for j in range(14):
                a += row[2 + j] * arguments[j]
            term = row[1] * math.cos(a) + row[0] * math.sin(a)
            total += term * t if i >= table.j0_count else term
        sums.append(total * 4.84813681109536e-12)
    return sums


def local_angles(xp, jd_ut, jd_tt, lat, lon, nutation):
    t = (jd_tt - 2451545.0) / 36525.0
    dpsi, deps = nutation(t)
    dpsi, deps = dpsi * R2D, deps * R2D
    eps = (84381.406 + t * (-46.836769 + t * (-0.0001831 + t * (0.0020034 + t * (-5.76e-7 - 4.34e-8 * t))))) / 3600.0
    eps = eps + deps
    tu = (jd_ut - 2451545.0) / 36525.0
    turns = (jd_ut - 2451545.0) * 1.0027378119113546 + 0.779057273264
    era = (turns - xp.floor(turns)) * 360.0
    poly = 0.014506 + tu * (4612.156534 + tu * (1.3915817 + tu * (-4.4e-7 + tu * (-2.9956e-5 - 3.68e-8 * tu))))
    gmst = reduce(xp, era + poly / 3600.0)

    def radians_of(c):
        x = c * 4.84813681109536e-6
        return x - TWO_PI * xp.floor(x / TWO_PI)

    om = radians_of(450160.398036 + tu * (-6962890.5431 + tu * (7.4722 + tu * 0.007702)))
    f = radians_of(335779.526232 + 1739527262.8478 * tu)
    d = radians_of(1072260.703692 + 1602961601.209 * tu)
    ct = (0.00264096 * xp.sin(om) + 0.00006352 * xp.sin(2 * om) + 0.00001175 * xp.sin(2 * f - 2 * d + 3 * om)
          + 0.00001121 * xp.sin(2 * f - 2 * d + om) - 0.00000455 * xp.sin(2 * f - 2 * d + 2 * om)
          + 0.00000202 * xp.sin(2 * f + 3 * om) + 0.00000198 * xp.sin(2 * f + om) - 0.00000172 * xp.sin(3 * om)
          - 0.00000087 * tu * xp.sin(om))
    g = ct / 3600.0 + dpsi * xp.cos(eps * D2R) + gmst
    armc = reduce(xp, g - 360.0 * xp.floor(g / 360.0) + lon)
    return (armc, eps, dpsi, mc_of(xp, armc, eps), asc_of(xp, armc, eps, lat), vertex_of(xp, armc, eps, lat),
            east_point_of(xp, armc, eps))


# Timing.

def best(run):
    return min(timeit.repeat(run, number=1, repeat=REPEATS))


def report(label, native_us, numpy_us, scalar_us):
    print(f"{label:<22} native {native_us:8.3f} us   numpy {numpy_us:8.3f} us   scalar {scalar_us:10.2f} us   "
          f"native/numpy {native_us / numpy_us:6.2f}   scalar/native {scalar_us / native_us:8.1f}")


def gap(a, b):
    return float(np.max(np.abs((np.asarray(a) - np.asarray(b) + 180.0) % 360.0 - 180.0)))


def main():
    rng = np.random.default_rng(15)
    armc = rng.uniform(0.0, 360.0, CHARTS)
    eps = rng.uniform(23.3, 23.5, CHARTS)
    lat = rng.uniform(-60.0, 60.0, CHARTS)
    asc = np.array([native.asc_from_armc(*c) for c in zip(armc, eps, lat)])
    mc = np.array([native.mc_from_armc(*c) for c in zip(armc, eps)])
    charts = list(zip(armc.tolist(), eps.tolist(), lat.tolist(), asc.tolist(), mc.tolist()))
    print(f"{os.cpu_count()} cores; {CHARTS} charts for numpy, {NATIVE_CALLS} native calls, "
          f"{SCALAR_CHARTS} scalar charts; best of {REPEATS}")

    for code, system in SYSTEMS.items():
        vector = np.array(system(VECTOR, armc, eps, lat, asc, mc)).T
        expected = [native.calculate_houses_cusps(*c, code) for c in charts[:500]]
        assert gap(vector[:500], expected) < 1e-8, (code, gap(vector[:500], expected))
        calls = charts[:NATIVE_CALLS]
        native_us = best(lambda: [native.calculate_houses_cusps(*c, code) for c in calls]) / len(calls) * 1e6
        numpy_us = best(lambda: system(VECTOR, armc, eps, lat, asc, mc)) / CHARTS * 1e6
        few = charts[:SCALAR_CHARTS]
        scalar_us = best(lambda: [system(SCALAR, *c) for c in few]) / len(few) * 1e6
        report(f"houses {code}", native_us, numpy_us, scalar_us)

    register_iers_2000r06_tables(native, DATA / "iers")
    tables = load_iers_2000r06_tables(DATA / "iers")
    jd_ut = rng.uniform(2415020.5, 2488069.5, CHARTS)
    jd_tt = jd_ut + 69.184 / 86400.0
    site_lat = rng.uniform(-60.0, 60.0, CHARTS)
    site_lon = rng.uniform(-180.0, 180.0, CHARTS)

    def vector_angles():
        out = []
        for s in range(0, CHARTS, 1000):
            part = slice(s, s + 1000)
            out.append(local_angles(VECTOR, jd_ut[part], jd_tt[part], site_lat[part], site_lon[part],
                                    lambda t: nutation_vector(tables, t)))
        return out

    first = vector_angles()[0]
    for i in range(20):
        ours = native.reduce_local_angles(jd_ut[i], jd_tt[i], site_lat[i], site_lon[i])
        assert gap([c[i] for c in first], ours) < 1e-8, (i, ours)
    epochs = list(zip(jd_ut.tolist(), jd_tt.tolist(), site_lat.tolist(), site_lon.tolist()))
    # Every call a new epoch: the per-thread nutation cache never answers.
    calls = epochs[:2000]
    native_us = min(timeit.repeat(lambda: [native.reduce_local_angles(*e) for e in calls], number=1, repeat=1)) \
        / len(calls) * 1e6
    numpy_us = best(vector_angles) / CHARTS * 1e6
    few = epochs[:SCALAR_EPOCHS]
    scalar_us = min(timeit.repeat(
        lambda: [local_angles(SCALAR, *e, lambda t: nutation_scalar(tables, t)) for e in few], number=1, repeat=2)
    ) / len(few) * 1e6
    report("reduce_local_angles", native_us, numpy_us, scalar_us)


if __name__ == "__main__":
    main()

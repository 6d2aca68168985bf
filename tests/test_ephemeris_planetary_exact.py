"""The apparent places to the last bit.

The whole chain (public states, light-time iterations, deflection,
aberration, rotation, ecliptic angles, both speeds) is written out below in
Python floats with the documented grouping of every operation, on the states
of the module's own segment evaluators. Python floats are IEEE doubles and
`math` calls the same C library, so the module must return exactly these
values: any regrouping (s u - d against u s - d, w (s / |w|) against
s w / |w|, ...) shows up as a changed last bit somewhere in the table.
"""

import math

import pytest

from planetary_support import (
    BODIES,
    body_specs,
    catalog,  # noqa: F401  (fixture)
    kernel,  # noqa: F401  (fixture)
    planetary,  # noqa: F401  (fixture)
    public_specs,
    segment_keys,
    true_ecliptic_of_date,
)

C_KM_PER_DAY = 25902068371.199997
DEG_TO_RAD = 0.017453292519943295
RAD_TO_DEG = 57.29577951308232
# (index of the public state, 2GM/c^2 in km), in the order applied.
DEFLECTORS = (("Sun", 0, 2.95325008), ("Jupiter", 9, 0.00282), ("Saturn", 10, 0.000838))
IDENTITY = [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]
# Neither orthonormal nor symmetric, so the distance is not the light-time one.
SKEWED = [[0.9, -0.31, 0.12], [0.27, 1.05, -0.4], [-0.08, 0.36, 0.97]]


def add(a, b):
    return [x + y for x, y in zip(a, b)]


def sub(a, b):
    return [x - y for x, y in zip(a, b)]


def scale(v, s):
    return [v[0] * s, v[1] * s, v[2] * s]


def divide(v, s):
    return [v[0] / s, v[1] / s, v[2] / s]


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def length(v):
    return math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


class WrittenOut:
    """Apparent places step by step, on the kernel handle's segment states."""

    def __init__(self, kernel):
        self.kernel = kernel

    def public_state(self, key, jd_tdb):
        position, velocity = self.kernel.segment_position_and_velocity(*key, jd_tdb, 0.0)
        state = [0.0] * 6
        for i in range(3):
            state[i] += position[i]
            state[i + 3] += velocity[i]
        return state

    def places(self, bodies, public, routes, jd_tdb, obliquity_deg, matrix, longitude_only, with_speed):
        p = [self.public_state(public[i], jd_tdb) for i in range(14)]
        earth = add(p[1], p[2])
        geometric = {"Sun": p[0], "Moon": add(p[1], p[3]), "Mercury": add(p[4], p[5]),
                     "Venus": add(p[6], p[7]), "Mars": p[8], "Jupiter": p[9], "Saturn": p[10],
                     "Uranus": p[11], "Neptune": p[12], "Pluto": p[13]}
        earth_position, earth_velocity = earth[:3], earth[3:]

        tau, corrected = {}, {}
        for name in bodies:
            corrected[name] = sub(geometric[name][:3], earth_position)
            tau[name] = length(corrected[name]) / C_KM_PER_DAY
        for _ in range(3):
            converged = True
            for name in bodies:
                tau_old = tau[name]
                summed = [0.0, 0.0, 0.0]
                for key in routes[name]:
                    summed = add(summed, self.kernel.segment_position(*key, jd_tdb - tau_old, 0.0))
                x = sub(summed, earth_position)
                tau[name] = length(x) / C_KM_PER_DAY
                corrected[name] = x
                if abs(tau[name] - tau_old) >= 1e-14:
                    converged = False
            if converged:
                break

        deflectors = [(name, sub(p[index][:3], earth_position), g) for name, index, g in DEFLECTORS]
        eps = obliquity_deg * DEG_TO_RAD
        cos_eps, sin_eps = math.cos(eps), math.sin(eps)
        rows = []
        for name in bodies:
            vec = corrected[name]
            if name not in ("Sun", "Moon"):
                s = length(vec)
                if not s < 1e-10:
                    u = divide(vec, s)
                    for deflector, d, g in deflectors:
                        if deflector == name:
                            continue
                        r = length(d)
                        if r < 1e-10:
                            continue
                        w = sub(scale(u, s), d)
                        m = length(w)
                        if m < 1e-10:
                            continue
                        e = divide(scale(d, -1.0), r)
                        q = divide(w, m)
                        f = g / (r * max(1e-8, 1.0 + dot(q, e)))
                        n = add(u, scale(cross(u, cross(e, q)), f))
                        u = divide(n, length(n))
                    vec = scale(u, s)
            s = length(vec)
            if not s < 1e-10:
                u = divide(vec, s)
                b = divide(earth_velocity, C_KM_PER_DAY)
                gamma = 1.0 / math.sqrt(1.0 - dot(b, b))
                k = 1.0 + dot(b, u) / (1.0 + gamma)
                w = divide(add(u, scale(b, k)), gamma * (1.0 + dot(b, u)))
                vec = scale(w, s / length(w))
            turned = [matrix[i][0] * vec[0] + matrix[i][1] * vec[1] + matrix[i][2] * vec[2] for i in range(3)]
            x = turned[0]
            y = cos_eps * turned[1] + sin_eps * turned[2]
            z = cos_eps * turned[2] - sin_eps * turned[1]
            lon = math.atan2(y, x) * RAD_TO_DEG
            lon = lon - 360.0 * math.floor(lon / 360.0)
            if lon >= 360.0 or lon < 0.0:
                lon = 0.0
            if longitude_only:
                row = [lon, 0.0, 0.0]
            else:
                rho = math.sqrt(x * x + y * y + z * z)
                sine = max(-1.0, min(1.0, z / rho))
                row = [lon, math.asin(sine) * RAD_TO_DEG, rho]
            if with_speed:
                rel = sub(geometric[name], earth)
                ys = cos_eps * rel[1] + sin_eps * rel[2]
                vys = cos_eps * rel[4] + sin_eps * rel[5]
                q2 = rel[0] * rel[0] + ys * ys
                speed = 0.0 if q2 <= 1e-18 else (rel[0] * vys - ys * rel[3]) / q2 * RAD_TO_DEG
                row += [speed, speed < 0.0]
            rows.append(row)
        return rows

    def analytic(self, bodies, public, routes, jd_tdb, obliquity_deg, matrix):
        rows = self.places(bodies, public, routes, jd_tdb, obliquity_deg, matrix, False, True)
        return [(name, *row) for name, row in zip(bodies, rows)]

    def central(self, bodies, public, routes, centre, step_days, minus, plus):
        rows = self.places(bodies, public, routes, *centre, False, False)
        minus_rows = self.places(bodies, public, routes, *minus, True, False)
        plus_rows = self.places(bodies, public, routes, *plus, True, False)
        out = []
        for name, row, m, p in zip(bodies, rows, minus_rows, plus_rows):
            w = math.fmod(p[0] - m[0] + 540.0, 360.0)
            if w < 0.0:
                w = w + 360.0
            speed = (w - 180.0) / (2.0 * step_days)
            out.append((name, *row, speed, speed < 0.0))
        return out


def frame(kind, jd_tdb):
    if kind == "of date":
        return true_ecliptic_of_date(jd_tdb)
    if kind == "identity":
        return IDENTITY, 0.0
    return SKEWED, -61.3


def routes_for(catalog, change):
    routes = body_specs(catalog)
    keys = segment_keys(catalog)
    if change == "Moon by the Sun's route":
        routes["Moon"] = routes["Sun"]
    elif change == "Mars by its planet centre":
        routes["Mars"] = routes["Mars"] + [keys[(499, 4)]]
    elif change == "Pluto at the origin":
        routes["Pluto"] = []
    return routes


# (epoch JD TDB, frame, bodies, route change). The epochs span the kernel and
# include J2000, a March equinox and close passes behind Saturn and Jupiter
# (1989, 2020); repeated names refine their light time within one iteration.
CASES = [
    (2415020.5, "of date", BODIES, None),
    (2430000.75, "of date", BODIES, None),
    (2447588.5, "of date", BODIES, None),
    (2451545.0, "of date", BODIES, None),
    (2451623.8164, "of date", BODIES, None),
    (2458860.5, "of date", BODIES, None),
    (2459204.5, "of date", BODIES, None),
    (2470000.5, "of date", BODIES, None),
    (2440000.5, "identity", BODIES, None),
    (2462000.25, "skewed", BODIES, None),
    (2436000.4, "of date", ("Saturn", "Mercury", "Saturn", "Moon", "Saturn", "Mercury"), None),
    (2455197.5, "skewed", ("Moon", "Sun", "Mars"), "Moon by the Sun's route"),
    (2444000.5, "of date", ("Mars", "Venus"), "Mars by its planet centre"),
    (2425000.5, "identity", ("Pluto", "Jupiter"), "Pluto at the origin"),
]
IDS = [f"{case[0]}-{case[1]}-{len(case[2])}{'-' + case[3] if case[3] else ''}" for case in CASES]


@pytest.mark.parametrize("jd_tdb, kind, bodies, change", CASES, ids=IDS)
def test_analytic_method_is_the_written_out_chain(planetary, kernel, catalog, jd_tdb, kind, bodies, change):
    public, routes = public_specs(catalog), routes_for(catalog, change)
    matrix, obliquity = frame(kind, jd_tdb)
    got = planetary.evaluate_all_planets_apparent_geocentric_ecliptic(
        list(bodies), public, routes, jd_tdb, obliquity, matrix)
    assert got == WrittenOut(kernel).analytic(bodies, public, routes, jd_tdb, obliquity, matrix)


@pytest.mark.parametrize("step_days", [0.01, -0.125])
@pytest.mark.parametrize("jd_tdb, kind, bodies, change", CASES, ids=IDS)
def test_central_method_is_the_written_out_chain(planetary, kernel, catalog, jd_tdb, kind, bodies, change,
                                                 step_days):
    public, routes = public_specs(catalog), routes_for(catalog, change)
    centre = (jd_tdb, *reversed(frame(kind, jd_tdb)))
    minus = (jd_tdb - step_days, *reversed(frame(kind, jd_tdb - step_days)))
    plus = (jd_tdb + step_days, *reversed(frame(kind, jd_tdb + step_days)))
    got = planetary.evaluate_all_planets_apparent_with_speed(
        list(bodies), public, routes, centre[0], centre[1], centre[2], step_days,
        minus[0], minus[1], minus[2], plus[0], plus[1], plus[2])
    assert got == WrittenOut(kernel).central(bodies, public, routes, centre, step_days, minus, plus)

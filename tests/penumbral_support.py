"""Penumbral shadow rows built the way the package builds them.

A row comes from the centres of the Sun and the Moon in the Earth-fixed frame
(km): the penumbral cone is the cone tangent to both, widening past the Moon.
P is the axis point nearest the Earth's centre, so the Moon's axial
coordinate (axis_projection) is negative, and e1, e2 span the plane normal to
the axis. `eclipse_rows` gives such rows for UTC epochs from DE421 and the
IAU 2006/2000A celestial-to-terrestrial matrix of ERFA.
"""

import math

import numpy as np

SUN_RADIUS_KM = 696000.0
MOON_RADIUS_KM = 1737.4
A2 = 40680631.59076899
C2 = 40408299.98466144
TWO_PI = 6.283185307179586


def unit(v):
    v = np.asarray(v, dtype=float)
    return v / np.linalg.norm(v)


def cone_from_bodies(sun_km, moon_km):
    """(P, u, axis_projection, c0, c1) of the penumbral cone."""
    sun_km = np.asarray(sun_km, dtype=float)
    moon_km = np.asarray(moon_km, dtype=float)
    u = unit(moon_km - sun_km)
    moon_h = float(u @ moon_km)
    p = moon_km - u * moon_h
    sin_f = (SUN_RADIUS_KM + MOON_RADIUS_KM) / np.linalg.norm(moon_km - sun_km)
    tan_f = sin_f / math.sqrt(1.0 - sin_f * sin_f)
    vertex_distance = MOON_RADIUS_KM / sin_f
    return p, u, moon_h, (vertex_distance - moon_h) * tan_f, tan_f


def azimuth_basis(u):
    pole = np.array([0.0, 0.0, 1.0]) if abs(u[2]) < 0.9 else np.array([1.0, 0.0, 0.0])
    e1 = unit(np.cross(pole, u))
    e2 = unit(np.cross(u, e1))
    return e1, e2


def shadow_row(p, u, moon_h, c0, c1):
    """The 15-float Python row (axis_projection, c0, c1 at 6, 7, 8)."""
    e1, e2 = azimuth_basis(np.asarray(u, dtype=float))
    return [*map(float, p), *map(float, u), float(moon_h), float(c0), float(c1), *map(float, e1), *map(float, e2)]


def cone_row(p, u, c0, c1):
    return [*map(float, p), *map(float, u), float(c0), float(c1)]


def rows_from_bodies(sun_km, moon_km):
    """(shadow row, cone row) of one epoch."""
    p, u, moon_h, c0, c1 = cone_from_bodies(sun_km, moon_km)
    return shadow_row(p, u, moon_h, c0, c1), cone_row(p, u, c0, c1)


def axis_x_row(moon_h):
    """A shadow row in Python order (P, u, axis_projection, c0, c1, e1, e2):
    a cone along +x through the Earth's centre (radius 3000 km there), seen
    from a Moon at axis_projection moon_h. Its generators cross the Earth at
    about t = -5630 km (near side) and t = +5630 km (far side)."""
    return [0.0, 0.0, 0.0, 1.0, 0.0, 0.0, moon_h, 3000.0, 0.0047, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0]


def memory_order(row15):
    """Python shadow row -> (P, u, axis_projection, c0, c1, e1, e2) arrays."""
    r = np.asarray(row15, dtype=float)
    return r[0:3], r[3:6], r[6], r[7], r[8], r[9:12], r[12:15]


def generator(row15, theta):
    """Q and G of the generator at theta (arrays broadcast over theta)."""
    p, u, _, c0, c1, e1, e2 = memory_order(row15)
    theta = np.asarray(theta, dtype=float)[..., None]
    w = np.cos(theta) * e1 + np.sin(theta) * e2
    return p + c0 * w, u + c1 * w


def earth_points(row15, theta):
    """Earth point of each generator beyond the Moon (NaN where none)."""
    q, g = generator(row15, theta)
    moon_h = memory_order(row15)[2]
    a = (g[..., 0] ** 2 + g[..., 1] ** 2) / A2 + g[..., 2] ** 2 / C2
    b = (q[..., 0] * g[..., 0] + q[..., 1] * g[..., 1]) / A2 + q[..., 2] * g[..., 2] / C2
    c = (q[..., 0] ** 2 + q[..., 1] ** 2) / A2 + q[..., 2] ** 2 / C2 - 1.0
    d = (b * b - a * c) / (a * a)
    s = np.sqrt(np.maximum(d, 0.0))
    near, far = -b / a - s, -b / a + s
    t = np.where(near >= moon_h, near, np.where(far >= moon_h, far, np.nan))
    t = np.where(d >= -1e-6, t, np.nan)
    return q + t[..., None] * g


def clearance(cones, x):
    """Signed clearance of points x (..., 3) from cone rows (..., 8), the two
    broadcast against each other (one site against many rows, or many points
    against one row), in the native operation order."""
    c = np.moveaxis(np.asarray(cones, dtype=float), -1, 0)
    x = np.asarray(x, dtype=float)
    dx, dy, dz = x[..., 0] - c[0], x[..., 1] - c[1], x[..., 2] - c[2]
    h = c[3] * dx + c[4] * dy + c[5] * dz
    rx, ry, rz = dx - h * c[3], dy - h * c[4], dz - h * c[5]
    return (c[6] + c[7] * h) - np.sqrt(rx * rx + ry * ry + rz * rz)


def generator_mp(row15, theta):
    """Q, G and the coefficients A, B, q of the generator at theta, at the
    working precision of mpmath (the caller sets it)."""
    import mpmath

    r = [mpmath.mpf(v) for v in row15]
    p, u, c0, c1, e1, e2 = r[0:3], r[3:6], r[7], r[8], r[9:12], r[12:15]
    w = [mpmath.cos(theta) * e1[i] + mpmath.sin(theta) * e2[i] for i in range(3)]
    q = [p[i] + c0 * w[i] for i in range(3)]
    g = [u[i] + c1 * w[i] for i in range(3)]
    a = (g[0] ** 2 + g[1] ** 2) / A2 + g[2] ** 2 / C2
    b = (q[0] * g[0] + q[1] * g[1]) / A2 + q[2] * g[2] / C2
    c = (q[0] ** 2 + q[1] ** 2) / A2 + q[2] ** 2 / C2 - 1
    return q, g, (a, b, c)


# 2024-04-08 eclipse rows from DE421 ----------------------------------------

LIGHT_KM_PER_DAY = 25902068371.199997
TT_MINUS_UTC_DAYS = 69.184 / 86400.0


class EclipseRows:
    """Shadow and cone rows for UTC Julian dates (UT1 taken as UTC). The Sun
    and the Moon are placed where the light reaching the Earth left or passed
    them: at t minus their one-way light time from the Earth's centre."""

    def __init__(self, bsp_path):
        from jplephem.spk import SPK

        self._kernel = SPK.open(str(bsp_path))

    def close(self):
        self._kernel.close()

    def _earth(self, jd):
        k = self._kernel
        return k[0, 3].compute(jd) + k[3, 399].compute(jd)

    def _moon(self, jd):
        k = self._kernel
        return k[0, 3].compute(jd) + k[3, 301].compute(jd)

    def _sun(self, jd):
        return self._kernel[0, 10].compute(jd)

    def bodies_itrf(self, jd_utc):
        """(sun, moon) geocentric ITRF km, arrays of shape (n, 3)."""
        import erfa

        jd_utc = np.atleast_1d(np.asarray(jd_utc, dtype=float))
        jd_tt = jd_utc + TT_MINUS_UTC_DAYS
        earth = self._earth(jd_tt)
        out = []
        for body in (self._sun, self._moon):
            pos = body(jd_tt)
            for _ in range(2):
                tau = np.linalg.norm(pos - earth, axis=0) / LIGHT_KM_PER_DAY
                pos = body(jd_tt - tau)
            out.append((pos - earth).T)
        day = np.floor(jd_utc)
        rot = erfa.c2t06a(day, jd_tt - day, day, jd_utc - day, 0.0, 0.0)
        return tuple(np.einsum("nij,nj->ni", rot, v) for v in out)

    def rows(self, jd_utc):
        """[(shadow row, cone row)] for each epoch."""
        sun, moon = self.bodies_itrf(jd_utc)
        return [rows_from_bodies(s, m) for s, m in zip(sun, moon)]


def site_itrf_km(lat_deg, lon_deg, height_m=0.0):
    import erfa

    return [float(v) / 1000.0 for v in erfa.gd2gc(1, math.radians(lon_deg), math.radians(lat_deg), height_m)]


def synthetic_bodies(offset_km, moon_z_km=1000.0):
    """(sun, moon) for a shadow axis along +x displaced by about offset_km
    from the Earth's centre in y: 0 crosses the whole disc, 9000 grazes it,
    12000 misses."""
    sun = np.array([-1.496e8, 0.0, 0.0])
    moon = np.array([-384000.0, offset_km * (1.0 + 384000.0 / 1.496e8), moon_z_km])
    return sun, moon


def native_clearance(native, cone8, site):
    """The native clearance of a site from one cone, read back as the
    maximum of a scanner holding only that cone."""
    scanner = native.PenumbralClearanceScanner([0.0, 1.0, 2.0], [cone8] * 3)
    return scanner.scan(site, 0.0, cone8).sampled_maximum

"""Independent reference for the apparent planetary positions.

The routes through the registry's DE421 kernel (every state relative to the
solar-system barycentre in the ICRF), and a rebuild of the apparent-place
chain from jplephem states with ERFA's light deflection (`erfa.ld`) and
aberration (`erfa.ab`), using the same constants as the native code. Nothing
here calls the native module except `segment_keys`, which reads a native
catalogue dictionary, and the fixtures `kernel` (the kernel opened once per
test module), `catalog` and `planetary`, which test modules import by name.
"""

import erfa
import numpy as np
import pytest
from jplephem.spk import SPK

from kernel_support import de421_path

KERNEL_PATH = de421_path()

# Coverage of every DE421 segment, JD TDB.
KERNEL_START_JD = 2414864.5
KERNEL_END_JD = 2471184.5

BODIES = ("Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune", "Pluto")

# (target, centre) of the 14 public states, in their fixed order.
PUBLIC_SEGMENTS = (
    (10, 0),    # Sun
    (3, 0),     # Earth-Moon barycentre
    (399, 3),   # Earth
    (301, 3),   # Moon
    (1, 0),     # Mercury barycentre
    (199, 1),   # Mercury
    (2, 0),     # Venus barycentre
    (299, 2),   # Venus
    (4, 0),     # Mars barycentre
    (5, 0),     # Jupiter barycentre
    (6, 0),     # Saturn barycentre
    (7, 0),     # Uranus barycentre
    (8, 0),     # Neptune barycentre
    (9, 0),     # Pluto barycentre
)

# Route of each body to the barycentre, summed for its retarded position.
BODY_ROUTES = {
    "Sun": ((10, 0),),
    "Moon": ((3, 0), (301, 3)),
    "Mercury": ((1, 0), (199, 1)),
    "Venus": ((2, 0), (299, 2)),
    "Mars": ((4, 0),),
    "Jupiter": ((5, 0),),
    "Saturn": ((6, 0),),
    "Uranus": ((7, 0),),
    "Neptune": ((8, 0),),
    "Pluto": ((9, 0),),
}
EARTH_ROUTE = ((3, 0), (399, 3))

C_KM_PER_DAY = 299792.458 * 86400.0
# Deflectors: route index into PUBLIC_SEGMENTS and Schwarzschild radius 2GM/c^2 (km).
DEFLECTORS = (("Sun", (10, 0), 2.95325008), ("Jupiter", (5, 0), 0.00282), ("Saturn", (6, 0), 0.000838))
NOT_DEFLECTED = {"Sun": {"Sun", "Jupiter", "Saturn"}, "Moon": {"Sun", "Jupiter", "Saturn"},
                 "Jupiter": {"Jupiter"}, "Saturn": {"Saturn"}}


def segment_keys(catalog):
    """(target, centre) -> (start_i, end_i, data_type) from a catalogue dictionary."""
    keys = {}
    for summary in catalog["summaries"]:
        _start, _end, target, centre, _frame, data_type, start_i, end_i = summary["descriptor"]
        keys.setdefault((target, centre), (start_i, end_i, data_type))
    return keys


def public_specs(catalog):
    keys = segment_keys(catalog)
    return [keys[pair] for pair in PUBLIC_SEGMENTS]


def body_specs(catalog):
    keys = segment_keys(catalog)
    return {name: [keys[pair] for pair in route] for name, route in BODY_ROUTES.items()}


@pytest.fixture(scope="module")
def kernel(native):
    handle = native.open_spk_kernel(str(KERNEL_PATH))
    yield handle
    handle.close()


@pytest.fixture(scope="module")
def catalog(kernel):
    return kernel.catalog()


@pytest.fixture(scope="module")
def planetary(native, kernel):
    return native.NativePlanetaryEvaluator(kernel)


def true_ecliptic_of_date(jd_tt):
    """ERFA's IAU 2006/2000A bias-precession-nutation matrix and true obliquity (deg)."""
    matrix = erfa.pnm06a(jd_tt, 0.0)
    _dpsi, deps = erfa.nut06a(jd_tt, 0.0)
    obliquity_deg = np.degrees(erfa.obl06(jd_tt, 0.0) + deps)
    return [list(map(float, row)) for row in matrix], float(obliquity_deg)


class ReferenceChain:
    """Apparent geocentric ecliptic places rebuilt from jplephem and ERFA."""

    def __init__(self, path=KERNEL_PATH):
        self._kernel = SPK.open(str(path))

    def close(self):
        self._kernel.close()

    def _state(self, route, jd_tdb):
        position = np.zeros(3)
        velocity = np.zeros(3)
        for centre_target in route:
            segment = self._kernel[centre_target[1], centre_target[0]]
            p, v = segment.compute_and_differentiate(jd_tdb)
            position += p
            velocity += v
        return position, velocity

    def _light_time_position(self, name, jd_tdb, earth_position):
        """Body position relative to the Earth's centre at jd_tdb, retarded to convergence."""
        geometric, _ = self._state(BODY_ROUTES[name], jd_tdb)
        tau = np.linalg.norm(geometric - earth_position) / C_KM_PER_DAY
        for _ in range(10):
            retarded, _ = self._state(BODY_ROUTES[name], jd_tdb - tau)
            relative = retarded - earth_position
            new_tau = np.linalg.norm(relative) / C_KM_PER_DAY
            if abs(new_tau - tau) < 1e-16:
                break
            tau = new_tau
        return relative

    def apparent(self, bodies, jd_tdb, obliquity_deg, matrix, with_speed=False):
        """[(lon_deg, lat_deg, distance_km[, speed_deg_per_day])] in request order."""
        earth_position, earth_velocity = self._state(EARTH_ROUTE, jd_tdb)
        deflectors = [(name, self._state((pair,), jd_tdb)[0] - earth_position, g)
                      for name, pair, g in DEFLECTORS]
        velocity_c = earth_velocity / C_KM_PER_DAY
        inverse_lorentz = np.sqrt(1.0 - velocity_c @ velocity_c)
        eps = np.radians(obliquity_deg)
        ecliptic = erfa.rx(eps, np.asarray(matrix, dtype=float))
        results = []
        for name in bodies:
            relative = self._light_time_position(name, jd_tdb, earth_position)
            distance = np.linalg.norm(relative)
            direction = relative / distance
            for deflector, d_km, g_km in deflectors:
                if deflector in NOT_DEFLECTED.get(name, ()):
                    continue
                em_km = np.linalg.norm(d_km)
                e = -d_km / em_km
                from_deflector = distance * direction - d_km
                q = from_deflector / np.linalg.norm(from_deflector)
                # erfa.ld scales bm by the solar Schwarzschild radius in au and
                # divides by em: bm = g / SRS with em in km gives g / em.
                direction = erfa.ld(g_km / erfa.SRS, direction, q, e, em_km, 1e-8)
                direction = direction / np.linalg.norm(direction)
            # An infinite Sun distance drops ERFA's gravitational term, which
            # the deflection above already holds.
            direction = erfa.ab(direction, velocity_c, np.inf, inverse_lorentz)
            apparent = ecliptic @ (direction * distance)
            theta, phi = erfa.c2s(apparent)
            row = [float(np.degrees(erfa.anp(theta))), float(np.degrees(phi)), float(np.linalg.norm(apparent))]
            if with_speed:
                row.append(self.analytic_speed(name, jd_tdb, obliquity_deg))
            results.append(tuple(row))
        return results

    def analytic_speed(self, name, jd_tdb, obliquity_deg):
        """Longitude rate (deg/day) of the geometric geocentric state in the
        equator of the kernel turned by the obliquity alone."""
        earth_position, earth_velocity = self._state(EARTH_ROUTE, jd_tdb)
        position, velocity = self._state(BODY_ROUTES[name], jd_tdb)
        rotation = erfa.rx(np.radians(obliquity_deg), np.eye(3))
        p = rotation @ (position - earth_position)
        v = rotation @ (velocity - earth_velocity)
        return float(np.degrees((p[0] * v[1] - p[1] * v[0]) / (p[0] ** 2 + p[1] ** 2)))


def angle_difference_deg(a, b):
    """a - b wrapped into (-180, 180]."""
    return (np.asarray(a) - np.asarray(b) + 180.0) % 360.0 - 180.0

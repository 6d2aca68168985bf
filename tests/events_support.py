"""DE421 evaluators for the event-search, eclipse, altitude and heliacal
tests, and the same bodies for the references (CSPICE, skyfield, jplephem).

`bodies` (module scope) opens the kernel once and holds:
- barycentric evaluators of the Sun, Mercury, Venus, the Earth, the Moon and
  Mars (`sun` ... `mars`) and `origin` (every state zero); a search is called
  with a body and `earth` as the observer, so every state is geometric (no
  light time), in the ICRF of the kernel;
- the geometric geocentric Sun and Moon (`geo_sun`, `geo_moon`), on TDB
  epochs, and the same two and the barycentric Earth on TT epochs (`sun_tt`,
  `moon_tt`, `earth_tt`, through the TT-to-TDB evaluator).
`sky` holds skyfield's timescale and DE421, `de421_spice` CSPICE with DE421
and `reference_positions` jplephem's positions. `nutation` registers the IERS
tables. Test modules import the fixtures by name.
"""

from dataclasses import dataclass

import numpy as np
import pytest
import spiceypy
from jplephem.spk import SPK
from skyfield.api import load_file, load

from kernel_support import de421_path
from planetary_support import segment_keys
from time_support import register_iers_2000r06_tables

SECONDS_PER_DAY = 86400.0
SECOND = 1.0 / SECONDS_PER_DAY  # in days
J2000_JD = 2451545.0

R_SUN_KM = 696000.0
R_MOON_KM = 1737.4
R_EARTH_KM = 6378.137

# Routes of each body to the solar-system barycentre, (target, centre) pairs.
ROUTES = {
    "sun": ((10, 0),),
    "mercury": ((1, 0), (199, 1)),
    "venus": ((2, 0), (299, 2)),
    "earth": ((3, 0), (399, 3)),
    "moon": ((3, 0), (301, 3)),
    "mars": ((4, 0),),
}


class Bodies:
    def __init__(self, native, kernel):
        keys = segment_keys(kernel.catalog())
        self.native = native
        self.kernel = kernel

        def segment(target, centre):
            return kernel.load_segment_evaluator(*keys[(target, centre)])

        for name, route in ROUTES.items():
            evaluators = [segment(*pair) for pair in route]
            evaluator = evaluators[0]
            for more in evaluators[1:]:
                evaluator = native.SumEvaluator(evaluator, more)
            setattr(self, name, evaluator)
        # Every state zero: the observer at the origin of an evaluator's frame.
        self.origin = native.RelativeEvaluator(self.sun, self.sun)
        self.geo_sun = native.RelativeEvaluator(self.sun, self.earth)
        # From the Earth-Moon barycentre, not through the solar-system one.
        self.geo_moon = native.RelativeEvaluator(segment(301, 3), segment(399, 3))
        tt = native.TtToTdbEvaluator
        self.sun_tt, self.moon_tt, self.earth_tt = tt(self.geo_sun), tt(self.geo_moon), tt(self.earth)


@pytest.fixture(scope="module")
def bodies(native):
    kernel = native.open_spk_kernel(str(de421_path()))
    yield Bodies(native, kernel)
    kernel.close()


@dataclass(frozen=True)
class Sky:
    ts: object
    eph: object

    @property
    def earth(self):
        return self.eph["earth"]


@pytest.fixture(scope="session")
def sky():
    eph = load_file(str(de421_path()))
    yield Sky(load.timescale(builtin=True), eph)
    eph.close()


@pytest.fixture(scope="module")
def nutation(native, shared_data):
    register_iers_2000r06_tables(native, shared_data / "iers")


@pytest.fixture(scope="module")
def de421_spice():
    """CSPICE with DE421 loaded for the whole module."""
    spiceypy.kclear()
    spiceypy.furnsh(str(de421_path()))
    yield spiceypy
    spiceypy.kclear()


@pytest.fixture(scope="module")
def reference_positions():
    """Geometric geocentric ICRF positions (km) from jplephem, by body name
    (relative to another body, or barycentric for observer None)."""
    kernel = SPK.open(str(de421_path()))

    def position(name, jd_tdb, observer="earth"):
        def barycentric(body):
            return sum(np.asarray(kernel[centre, target].compute(jd_tdb)) for target, centre in ROUTES[body])
        if observer is None:
            return barycentric(name)
        return barycentric(name) - barycentric(observer)

    yield position
    kernel.close()


def et_to_jd(et):
    return J2000_JD + et / SECONDS_PER_DAY


def jd_to_et(jd):
    return (jd - J2000_JD) * SECONDS_PER_DAY


def gf_window(jd_start, jd_end):
    """A CSPICE confinement window over [jd_start, jd_end] (JD TDB)."""
    window = spiceypy.cell_double(2)
    spiceypy.wninsd(jd_to_et(jd_start), jd_to_et(jd_end), window)
    return window


def gf_epochs(result):
    """The left ends (JD TDB) of the intervals of a gf search's result window."""
    return [et_to_jd(spiceypy.wnfetd(result, i)[0]) for i in range(spiceypy.wncard(result))]

"""Geocentric geometric evaluators over DE421 for the event-search tests,
and the same bodies for the references (CSPICE, skyfield, jplephem).

`bodies` (module scope) opens the kernel once and builds barycentric
evaluators of the bodies and of the Earth; a search is called with a body
and `earth` as the observer, so every state is geometric (no light time),
in the ICRF of the kernel. Test modules import the fixtures by name.
"""

import math
import threading

import numpy as np
import pytest
import spiceypy
from jplephem.spk import SPK

from kernel_support import de421_path
from planetary_support import segment_keys

SECONDS_PER_DAY = 86400.0
J2000_JD = 2451545.0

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
        for name, route in ROUTES.items():
            evaluators = [kernel.load_segment_evaluator(*keys[pair]) for pair in route]
            evaluator = evaluators[0]
            for more in evaluators[1:]:
                evaluator = native.SumEvaluator(evaluator, more)
            setattr(self, name, evaluator)
        # Every state zero: the observer at the origin of an evaluator's frame.
        self.origin = native.RelativeEvaluator(self.sun, self.sun)


@pytest.fixture(scope="module")
def bodies(native):
    kernel = native.open_spk_kernel(str(de421_path()))
    yield Bodies(native, kernel)
    kernel.close()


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


def seconds(days):
    return days * SECONDS_PER_DAY


def angle_between_deg(u, v):
    u, v = np.asarray(u, float), np.asarray(v, float)
    return math.degrees(math.atan2(np.linalg.norm(np.cross(u, v)), float(np.dot(u, v))))


def on_threads(count, work):
    """work(i) for i in range(count), each on its own thread, all at once;
    the results in order of i."""
    results = [None] * count

    def run(i):
        results[i] = work(i)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return results

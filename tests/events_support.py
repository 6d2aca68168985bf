"""Geocentric DE421 evaluators and their skyfield and CSPICE twins for the
eclipse and altitude tests.

`bodies` (fixture) holds the native geometric geocentric Sun and Moon and the
barycentric Earth, on TDB epochs (`sun`, `moon`, `earth`) and on TT epochs
(`sun_tt`, `moon_tt`, `earth_tt`, through the TT-to-TDB evaluator). `sky`
holds skyfield's timescale and DE421. `nutation` registers the IERS tables.
`results_on_threads` runs one call per argument, each on its own thread.
"""

import threading
from dataclasses import dataclass

import pytest
from skyfield.api import load_file, load

from kernel_support import de421_path
from planetary_support import segment_keys
from time_support import register_iers_2000r06_tables

AU_KM = 149597870.7
R_SUN_KM = 696000.0
R_MOON_KM = 1737.4
R_EARTH_KM = 6378.137


@dataclass(frozen=True)
class Bodies:
    sun: object
    moon: object
    earth: object
    sun_tt: object
    moon_tt: object
    earth_tt: object


def geocentric_bodies(native, handle):
    keys = segment_keys(handle.catalog())

    def segment(target, centre):
        return handle.load_segment_evaluator(*keys[(target, centre)])

    earth = native.SumEvaluator(segment(3, 0), segment(399, 3))
    sun = native.RelativeEvaluator(segment(10, 0), earth)
    moon = native.RelativeEvaluator(segment(301, 3), segment(399, 3))
    tt = native.TtToTdbEvaluator
    return Bodies(sun, moon, earth, tt(sun), tt(moon), tt(earth))


@pytest.fixture(scope="module")
def bodies(native):
    handle = native.open_spk_kernel(str(de421_path()))
    yield geocentric_bodies(native, handle)
    handle.close()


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


def results_on_threads(work, arguments):
    """[work(a) for a in arguments], each call run on a thread of its own, all at once."""
    results = [None] * len(arguments)

    def worker(i):
        results[i] = work(arguments[i])

    threads = [threading.Thread(target=worker, args=(i,)) for i in range(len(arguments))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return results

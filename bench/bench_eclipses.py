"""Eclipse searches, topocentric altitude and the Sun at an altitude, from
DE421, against skyfield and CSPICE. Run by hand:

    PYTHONPATH=build/dev python3 bench/bench_eclipses.py

Prints seconds per call and the ratio reference / native for:
- the lunar eclipses of 2020-2030 (skyfield `eclipselib.lunar_eclipses`, and
  CSPICE's `gfsep` search of the separation maxima over the same years);
- a one-month lunar eclipse search (skyfield over the same month);
- one topocentric altitude (skyfield `observe().apparent().altaz()`);
- one Sun-at-altitude search (skyfield `almanac.find_risings` over the same
  half day);
- the ten-year lunar search run by 4 threads with their own evaluators,
  against the same work on one thread.
"""

import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))

import _orvix_native as native  # noqa: E402
import spiceypy  # noqa: E402
from events_support import R_EARTH_KM, R_MOON_KM, R_SUN_KM, Bodies  # noqa: E402
from thread_support import results_on_threads  # noqa: E402
from kernel_support import de421_path  # noqa: E402
from skyfield import almanac, eclipselib  # noqa: E402
from skyfield.api import load, load_file, wgs84  # noqa: E402
from time_support import register_iers_2000r06_tables  # noqa: E402
from bench_support import best_of  # noqa: E402

SHARED_DATA = Path(__file__).resolve().parents[2] / "shared" / "data"
SYDNEY = (-33.8688, 151.2093)


def report(label, reference_name, reference_s, native_s):
    print(f"{label:<34} {reference_name} {reference_s:.3e} s  native {native_s:.3e} s  "
          f"ratio {reference_s / native_s:.1f}x")


def gfsep_maxima(jd_start, jd_end):
    cnfine = spiceypy.cell_double(2)
    spiceypy.wninsd((jd_start - 2451545.0) * 86400.0, (jd_end - 2451545.0) * 86400.0, cnfine)
    result = spiceypy.cell_double(2000)
    spiceypy.gfsep("SUN", "POINT", " ", "MOON", "POINT", " ", "NONE", "EARTH", "LOCMAX", 0.0, 0.0, 86400.0, 1000,
                   cnfine, result)
    return spiceypy.wncard(result)


def main():
    register_iers_2000r06_tables(native, SHARED_DATA / "iers")
    handle = native.open_spk_kernel(str(de421_path()))
    bodies = Bodies(native, handle)
    eph = load_file(str(de421_path()))
    ts = load.timescale(builtin=True)
    spiceypy.furnsh(str(de421_path()))

    start, end = ts.utc(2020, 1, 1), ts.utc(2030, 1, 1)

    def native_lunar(b, jd_start, jd_end):
        return native.find_lunar_eclipses(b.geo_sun, b.geo_moon, jd_start, jd_end, R_SUN_KM, R_MOON_KM, R_EARTH_KM, 1.0)

    print(f"{os.cpu_count()} cores")
    nat = best_of(5, lambda: native_lunar(bodies, start.tdb, end.tdb))
    sky = best_of(3, lambda: eclipselib.lunar_eclipses(start, end, eph))
    spice = best_of(3, lambda: gfsep_maxima(start.tdb, end.tdb))
    report("lunar eclipses 2020-2030", "skyfield", sky, nat)
    report("", "gfsep   ", spice, nat)

    month_start, month_end = ts.utc(2025, 3, 1), ts.utc(2025, 4, 1)
    nat = best_of(20, lambda: native_lunar(bodies, month_start.tdb, month_end.tdb))
    sky = best_of(10, lambda: eclipselib.lunar_eclipses(month_start, month_end, eph))
    report("lunar eclipses, one month", "skyfield", sky, nat)

    calls = 200
    epochs = [ts.tt_jd(2460000.5 + 0.0137 * k) for k in range(calls)]
    site = wgs84.latlon(*SYDNEY)
    observer = eph["earth"] + site
    sun = eph["sun"]
    sky = best_of(3, lambda: [observer.at(t).observe(sun).apparent().altaz() for t in epochs]) / calls
    arguments = [(t.ut1, (t.tt - t.ut1) * 86400.0) for t in epochs]
    nat = best_of(5, lambda: [native.target_topocentric_altitude(bodies.sun_tt, jd_ut, *SYDNEY, delta_t=delta_t,
                                                                 earth_eval=bodies.earth_tt)
                              for jd_ut, delta_t in arguments]) / calls
    report("topocentric altitude, one call", "skyfield", sky, nat)

    days = 20
    midnights = [ts.ut1(2024, 3, 1 + k).ut1 - SYDNEY[1] / 360.0 for k in range(days)]
    windows = [(ts.ut1_jd(m), ts.ut1_jd(m + 0.5)) for m in midnights]
    sky = best_of(3, lambda: [almanac.find_risings(observer, sun, a, b, horizon_degrees=-6.0)
                              for a, b in windows]) / days
    nat = best_of(5, lambda: [native.find_sun_at_alt(bodies.sun_tt, m, *SYDNEY, -6.0, True, delta_t=69.2,
                                                     earth_eval=bodies.earth_tt) for m in midnights]) / days
    report("Sun at altitude, one half day", "skyfield", sky, nat)

    thread_count, runs = 4, 20
    # Each thread opens its own kernel: evaluators loaded from one handle share
    # its cached segment evaluators, whose one-entry memos the threads would
    # then overwrite for one another.
    handles = [native.open_spk_kernel(str(de421_path())) for _ in range(thread_count)]
    own = [Bodies(native, h) for h in handles]

    def work(b):
        for _ in range(runs):
            native_lunar(b, start.tdb, end.tdb)

    serial = best_of(3, lambda: [work(b) for b in own])

    together = best_of(3, lambda: results_on_threads(work, own))
    print(f"{thread_count} threads, own evaluators: one thread {serial:.3f} s  {thread_count} threads "
          f"{together:.3f} s  speed-up {serial / together:.2f}x")

    for h in handles:
        h.close()
    spiceypy.kclear()
    eph.close()
    handle.close()


if __name__ == "__main__":
    main()

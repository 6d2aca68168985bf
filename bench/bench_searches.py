"""Event searches over DE421 against skyfield's find_discrete and CSPICE's
geometry finder, and the search pool on several threads. Run by hand:

    PYTHONPATH=build/dev python3 bench/bench_searches.py

Prints best-of times and the ratios reference / native for
- Mercury's stations 2020-2030 at a step of 1 d (right ascension; skyfield on
  the sign of the geometric rate, CSPICE gfposc LOCMAX + LOCMIN),
- a two-month search (Moon-Sun conjunctions and oppositions; skyfield on the
  half-turn state of the longitude difference),
- the objective evaluations per refined root, with the bracket-collapse stop
  and without it (the full schedule transcribed in the solver tests),
- SearchPool.run on 1, 2 and 4 threads, each thread with its own kernel
  handle, as the speed-up over running the same pools one after another.
"""

import os
import sys
from pathlib import Path

import numpy as np
import spiceypy

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))

import _orvix_native as native  # noqa: E402
from events_support import Bodies, gf_epochs, gf_window  # noqa: E402
from thread_support import results_on_threads  # noqa: E402
from kernel_support import de421_path  # noqa: E402
from skyfield.api import load, load_file  # noqa: E402
from skyfield.searchlib import find_discrete  # noqa: E402
from test_numerics_solvers import reference_brent_root  # noqa: E402
from bench_support import best_of  # noqa: E402

DECADE = (2458849.5, 2462502.5)  # 2020-01-01 to 2030-01-01
TWO_MONTHS = (2460310.5, 2460370.5)


def report(label, native_s, references):
    line = f"{label:<34} native {native_s * 1e3:8.3f} ms"
    for name, seconds in references:
        line += f" | {name} {seconds * 1e3:8.3f} ms  ratio {seconds / native_s:7.1f}x"
    print(line)


def main():
    path = str(de421_path())
    kernel = native.open_spk_kernel(path)
    bodies = Bodies(native, kernel)
    planets = load_file(path)
    ts = load.timescale(builtin=True)
    mercury, moon, sun, earth = planets["mercury"], planets["moon"], planets["sun"], planets["earth"]
    spiceypy.furnsh(path)
    print(f"cores: {os.cpu_count()}")

    # Stations -----------------------------------------------------------
    def ours_stations():
        return native.find_stations(bodies.mercury, bodies.earth, *DECADE, 1.0)

    def skyfield_stations():
        def prograde(t):
            position, velocity = (mercury - earth).at(t).position.km, (mercury - earth).at(t).velocity.km_per_s
            return (position[0] * velocity[1] - position[1] * velocity[0]) > 0
        prograde.step_days = 1.0
        return find_discrete(ts.tdb_jd(DECADE[0]), ts.tdb_jd(DECADE[1]), prograde)[0]

    def cspice_stations():
        found = []
        for relate in ("LOCMAX", "LOCMIN"):
            result = spiceypy.gfposc("MERCURY", "J2000", "NONE", "EARTH", "RA/DEC", "RIGHT ASCENSION", relate, 0.0,
                                     0.0, 86400.0, 5000, gf_window(*DECADE), spiceypy.cell_double(10000))
            found += gf_epochs(result)
        return sorted(found)

    ours = ours_stations()
    print(f"Mercury stations 2020-2030: {len(ours)} native, {len(skyfield_stations())} skyfield,"
          f" {len(cspice_stations())} CSPICE; largest difference from CSPICE"
          f" {np.max(np.abs(np.subtract(ours, cspice_stations()))) * 86400e3:.3f} ms")
    report("stations 2020-2030, step 1 d", best_of(20, ours_stations),
           [("skyfield", best_of(5, skyfield_stations)), ("gfposc", best_of(3, cspice_stations))])

    # A two-month search ------------------------------------------------------
    def ours_conjunctions():
        return native.find_conjunctions(bodies.moon, bodies.sun, bodies.earth, *TWO_MONTHS, 1.0)

    def skyfield_conjunctions():
        def half_turn(t):
            m, s = (moon - earth).at(t).position.km, (sun - earth).at(t).position.km
            difference = np.degrees(np.arctan2(m[1], m[0]) - np.arctan2(s[1], s[0]))
            return np.floor((difference % 360.0) / 180.0).astype(int)
        half_turn.step_days = 1.0
        return find_discrete(ts.tdb_jd(TWO_MONTHS[0]), ts.tdb_jd(TWO_MONTHS[1]), half_turn)[0]

    report("Moon-Sun conjunctions, two months", best_of(50, ours_conjunctions),
           [("skyfield", best_of(10, skyfield_conjunctions))])

    # Evaluations per root ------------------------------------------------------
    objective = lambda t: native.longitude_difference(bodies.moon, bodies.sun, bodies.earth, t)  # noqa: E731
    step_counts, full_counts = [], []
    grid = np.arange(TWO_MONTHS[0], TWO_MONTHS[1] + 1.0, 1.0)
    for left, right in zip(grid, grid[1:]):
        if objective(left) * objective(right) <= 0:
            calls = [0, 0]

            def counted(t, slot):
                calls[slot] += 1
                return objective(t)
            native.brent_root(lambda t: counted(t, 0), left, right)
            reference_brent_root(lambda t: counted(t, 1), left, right, stop_when_collapsed=False)
            step_counts.append(calls[0])
            full_counts.append(calls[1])
    print(f"evaluations per root (Moon-Sun, {len(step_counts)} roots): {np.mean(step_counts):.1f} with the"
          f" collapse stop, {np.mean(full_counts):.1f} with the full schedule")

    # The pool on threads ------------------------------------------------------
    def make_pool():
        own = Bodies(native, native.open_spk_kernel(path))
        pool = native.SearchPool()
        for body in (own.mercury, own.venus, own.mars, own.sun):
            pool.add_station_task(body, own.earth)
            pool.add_ingress_task(body, own.earth)
        pool.add_occultation_task(own.moon, 1737.4, own.venus, 6051.8, own.earth)
        return pool

    for threads in (1, 2, 4):
        pools = [make_pool() for _ in range(threads)]

        def serial():
            for pool in pools:
                pool.run(*DECADE, 1.0)

        def concurrent():
            results_on_threads(lambda pool: pool.run(*DECADE, 1.0), pools)

        serial()  # first touches of each handle's segments and evaluators
        serial_s, concurrent_s = best_of(7, serial), best_of(7, concurrent)
        print(f"SearchPool.run on {threads} thread(s): serial {serial_s * 1e3:8.1f} ms, threads"
              f" {concurrent_s * 1e3:8.1f} ms, speed-up {serial_s / concurrent_s:4.2f}x"
              f" ({serial_s / concurrent_s / threads:4.2f} x threads)")


if __name__ == "__main__":
    main()

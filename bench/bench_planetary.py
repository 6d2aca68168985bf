"""Apparent geocentric ecliptic places of the ten bodies from DE421:
NativePlanetaryEvaluator against Skyfield computing the same places (true
ecliptic and equinox of date). Run by hand:

    PYTHONPATH=build/dev python3 bench/bench_planetary.py

Prints seconds per epoch and the ratio Skyfield / native, for one epoch per
call and for a run of 1,000 epochs (Skyfield with one vectorised Time, the
native side one call per epoch). The native figures are given for the call
alone and with the caller's ERFA matrix and obliquity included.
"""

import sys
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))

import _orvix_native as native  # noqa: E402
from planetary_support import (  # noqa: E402
    BODIES,
    KERNEL_PATH,
    body_specs,
    public_specs,
    true_ecliptic_of_date,
)
from skyfield.api import load, load_file  # noqa: E402
from skyfield.framelib import ecliptic_frame  # noqa: E402
from bench_support import best_of  # noqa: E402

SKYFIELD_NAMES = ["sun", "moon", "mercury", "venus", "mars barycenter", "jupiter barycenter",
                  "saturn barycenter", "uranus barycenter", "neptune barycenter", "pluto barycenter"]


def main():
    kernel = native.open_spk_kernel(str(KERNEL_PATH))
    catalog = kernel.catalog()
    public, routes = public_specs(catalog), body_specs(catalog)
    planetary = native.NativePlanetaryEvaluator(kernel)
    bodies = list(BODIES)

    ephemeris = load_file(str(KERNEL_PATH))
    timescale = load.timescale(builtin=True)
    earth = ephemeris["earth"]
    targets = [ephemeris[name] for name in SKYFIELD_NAMES]

    epochs = np.linspace(2415100.5, 2470000.5, 1000)
    frames = [true_ecliptic_of_date(jd) for jd in epochs]

    def native_call(jd, frame):
        matrix, obliquity = frame
        return planetary.evaluate_all_planets_apparent_geocentric_ecliptic(
            bodies, public, routes, jd, obliquity, matrix)

    def skyfield_places(t):
        observer = earth.at(t)
        return [observer.observe(target).apparent().frame_latlon(ecliptic_frame) for target in targets]

    # Warm both sides (segment loads, Skyfield's caches).
    native_call(epochs[0], frames[0])
    skyfield_places(timescale.tdb_jd(epochs[0]))

    single_epochs = epochs[:50]
    single_times = [timescale.tdb_jd(jd) for jd in single_epochs]
    sky_single = best_of(3, lambda: [skyfield_places(t) for t in single_times]) / len(single_epochs)
    nat_single = best_of(5, lambda: [native_call(jd, f) for jd, f in zip(single_epochs, frames)]) / len(single_epochs)
    nat_single_frame = best_of(5, lambda: [native_call(jd, true_ecliptic_of_date(jd))
                                           for jd in single_epochs]) / len(single_epochs)

    batch_time = timescale.tdb_jd(epochs)
    sky_batch = best_of(3, lambda: skyfield_places(batch_time)) / len(epochs)
    nat_batch = best_of(3, lambda: [native_call(jd, f) for jd, f in zip(epochs, frames)]) / len(epochs)
    nat_batch_frame = best_of(3, lambda: [native_call(jd, true_ecliptic_of_date(jd))
                                          for jd in epochs]) / len(epochs)

    print("apparent ecliptic places of 10 bodies, seconds per epoch")
    print(f"one epoch per call: skyfield {sky_single:.3e}  native {nat_single:.3e}  "
          f"ratio {sky_single / nat_single:.1f}x  (with ERFA frame {nat_single_frame:.3e}, "
          f"ratio {sky_single / nat_single_frame:.1f}x)")
    print(f"1,000 epochs:       skyfield {sky_batch:.3e}  native {nat_batch:.3e}  "
          f"ratio {sky_batch / nat_batch:.1f}x  (with ERFA frame {nat_batch_frame:.3e}, "
          f"ratio {sky_batch / nat_batch_frame:.1f}x)")
    kernel.close()
    ephemeris.close()


if __name__ == "__main__":
    main()

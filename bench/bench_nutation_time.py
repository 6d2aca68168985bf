"""Per-call cost of nutation and UTC to ephemeris time against ERFA and CSPICE.

Run by hand from the project root against a build:

    ORVIX_SHARED_DATA=/work/shared/data PYTHONPATH=build/dev:tests python3 bench/bench_nutation_time.py

Prints microseconds per call and the ratio ours / reference (below 1 is faster).
Every call goes through Python on both sides, so the ratios include one
Python call of overhead each.
"""

import os
import sys
import timeit
from pathlib import Path

import erfa
import numpy as np
import spiceypy

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests"))

import _orvix_native as native  # noqa: E402
from time_support import register_iers_2000r06_tables  # noqa: E402

DATA = Path(os.environ.get("ORVIX_SHARED_DATA", ROOT.parent / "shared" / "data"))
EPOCH_COUNT = 2000
REPEATS = 5


def best_per_call_us(function, epochs):
    def run():
        for jd in epochs:
            function(jd)

    return min(timeit.repeat(run, number=1, repeat=REPEATS)) / len(epochs) * 1e6


def report(label, ours_us, reference_label, reference_us):
    print(f"{label:<44} {ours_us:9.3f} us   {reference_label:<22} {reference_us:9.3f} us   ratio {ours_us / reference_us:6.3f}")


def main():
    register_iers_2000r06_tables(native, DATA / "iers")
    rng = np.random.default_rng(1)
    # Distinct epochs, so that no call is answered by the per-thread cache.
    epochs = [float(jd) for jd in rng.uniform(2378496.5, 2524593.5, EPOCH_COUNT)]

    erfa_us = best_per_call_us(lambda jd: erfa.nut06a(jd, 0.0), epochs)
    uncached_us = best_per_call_us(native.nutation_2000a, epochs)
    report("nutation_2000a, uncached", uncached_us, "erfa.nut06a", erfa_us)
    same_epoch = [epochs[0]] * EPOCH_COUNT
    native.nutation_2000a(epochs[0])
    cached_us = best_per_call_us(native.nutation_2000a, same_epoch)
    report("nutation_2000a, cached (same epoch)", cached_us, "erfa.nut06a", erfa_us)

    lsk = str(DATA / "lsk" / "naif0012.tls")
    native.load_naif_lsk(lsk)
    spiceypy.furnsh(lsk)
    try:
        utc_epochs = [float(jd) for jd in rng.uniform(2441317.5, 2470000.5, EPOCH_COUNT)]
        texts = [f"JD {jd:.9f}" for jd in utc_epochs]
        spice_us = best_per_call_us(spiceypy.str2et, texts)
        ours_us = best_per_call_us(native.jd_utc_to_et_seconds_past_j2000, utc_epochs)
        report("jd_utc_to_et_seconds_past_j2000", ours_us, "spiceypy.str2et", spice_us)
    finally:
        spiceypy.kclear()


if __name__ == "__main__":
    main()

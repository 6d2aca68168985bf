"""Type-2 Chebyshev evaluation: ChebyshevEvaluator against jplephem.

Writes a type-2 SPK segment with CSPICE (spiceypy.spkw02), reads it back with
jplephem, and hands the very same coefficients to ChebyshevEvaluator. Times
single-epoch calls from Python and one batch of 1e5 epochs, and prints the
ratios (jplephem time / ours: above 1 means ours is faster).

Run by hand:  PYTHONPATH=build/dev python3 bench/bench_evaluators.py
"""

import os
import tempfile

import numpy as np
import spiceypy
from jplephem.spk import SPK

from _orvix_native import ChebyshevEvaluator
from bench_support import best_of

J2000 = 2451545.0
DAY = 86400.0
RECORDS = 2000
DEGREE = 12  # thirteen coefficients per series, as for the inner planets of DE kernels
INTERVAL_S = 16 * DAY
EPOCHS = 100_000


def write_kernel(path):
    rng = np.random.default_rng(2024)
    scale = 1e8 / (1.0 + np.arange(DEGREE + 1)) ** 2
    cdata = (rng.normal(size=(RECORDS, 3, DEGREE + 1)) * scale).ravel()
    start_s = -0.5 * RECORDS * INTERVAL_S
    handle = spiceypy.spkopn(path, "bench", 0)
    spiceypy.spkw02(handle, 301, 3, "J2000", start_s, start_s + RECORDS * INTERVAL_S, "bench", INTERVAL_S,
                    RECORDS, DEGREE, cdata, start_s)
    spiceypy.spkcls(handle)


def main():
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "bench.bsp")
        write_kernel(path)
        kernel = SPK.open(path)
        segment = kernel.segments[0]
        # jplephem gives the first record's start and the record length in
        # days, and the coefficients as (components, records, coefficients)
        # with the constant term first.
        init_jd, intlen_days, coefficients = segment.load_array()
        init, intlen = (init_jd - J2000) * DAY, intlen_days * DAY
        ours = ChebyshevEvaluator(init, intlen, RECORDS, 3, DEGREE + 1,
                                  np.ascontiguousarray(coefficients.transpose(1, 0, 2)[:, :, ::-1]).ravel().tolist())

        rng = np.random.default_rng(7)
        start_jd = J2000 + init / DAY
        epochs = start_jd + rng.uniform(0.0, RECORDS * intlen / DAY, EPOCHS)
        epoch_list = epochs.tolist()

        reference = segment.compute(epochs)
        batch = np.array(ours.evaluate_batch(epoch_list))
        print(f"largest difference from jplephem: {np.abs(batch[:, :3].T - reference).max():.3e} km "
              f"(positions up to {np.abs(reference).max():.1e} km)")

        calls = epoch_list[:20_000]
        ours_single = best_of(3, lambda: [ours.evaluate(jd) for jd in calls]) / len(calls)
        jpl_single = best_of(3, lambda: [segment.compute(jd) for jd in calls]) / len(calls)
        same = [calls[0]] * len(calls)
        ours_memo = best_of(3, lambda: [ours.evaluate(jd) for jd in same]) / len(calls)
        ours_batch = best_of(5, lambda: ours.evaluate_batch(epoch_list))
        jpl_batch = best_of(5, lambda: segment.compute(epochs))
        # The batch result is a list of 1e5 lists of six floats; building that
        # many Python objects has a floor of its own, shown by numpy's tolist.
        rows = np.zeros((EPOCHS, 6))
        list_floor = best_of(5, rows.tolist)
        kernel.close()

    print(f"evaluate, one epoch per call:    ours {ours_single * 1e6:8.3f} us  jplephem {jpl_single * 1e6:8.3f} us"
          f"  ratio {jpl_single / ours_single:6.2f}")
    print(f"evaluate, repeated epoch (memo): ours {ours_memo * 1e6:8.3f} us")
    print(f"evaluate_batch of {EPOCHS} epochs: ours {ours_batch * 1e3:8.2f} ms  jplephem vectorised "
          f"{jpl_batch * 1e3:8.2f} ms  ratio {jpl_batch / ours_batch:6.2f}")
    print(f"  of which building the nested result list (numpy tolist of the same shape): {list_floor * 1e3:8.2f} ms;"
          f" jplephem / ours without it {jpl_batch / max(ours_batch - list_floor, 1e-9):6.2f}")


if __name__ == "__main__":
    main()

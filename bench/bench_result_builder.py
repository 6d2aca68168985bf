"""Large results: the cost of handing them to Python, against the references.

* `evaluate_batch` of 1e5 epochs on DE421's Moon segment against jplephem's
  vectorised `compute` (an array; no lists built).
* `spk_chebyshev_series_bulk_evaluate` of 1e6 (record, argument) pairs
  against numpy `chebval` per record plus `tolist` of the result.
* `batch_segment_position_requests` of 1e5 requests against spiceypy `spkgeo`
  per state.

Each line prints reference / ours (above 1: ours faster) and the share of our
time spent building the result. That share is measured with the same call
made to do almost no native work (a repeated epoch answered from the memo,
or one-coefficient records), so only the result building remains. The
collector's effect is shown by timing each call again with it disabled by
the caller.

Run by hand:  PYTHONPATH=build/dev python3 bench/bench_result_builder.py
"""

import gc

import numpy as np
import numpy.polynomial.chebyshev as cheb
import spiceypy
from jplephem.spk import SPK

import _orvix_native as native
from skyfield_data import get_skyfield_data_path
from bench_support import best_of

DE421 = f"{get_skyfield_data_path()}/de421.bsp"
J2000 = 2451545.0


def with_collector_off(work):
    gc.disable()
    try:
        return work()
    finally:
        gc.enable()


def report(label, runs, reference, call, build_only):
    """Times `call` against the `reference` timing, with `build_only` (the
    same call doing almost no native work) for the share spent building."""
    ours_s = best_of(runs, call)
    building_s = best_of(runs, build_only)
    ours_gc_off_s = best_of(runs, lambda: with_collector_off(call))
    print(f"{label:44s} ours {ours_s * 1e3:8.2f} ms  reference {reference * 1e3:8.2f} ms  "
          f"ratio {reference / ours_s:5.2f}  building {100.0 * min(building_s / ours_s, 1.0):5.1f}%  "
          f"(collector off by the caller: {ours_gc_off_s * 1e3:8.2f} ms)")


def moon_segment():
    for entry in native.read_daf_catalog(DE421)["summaries"]:
        d = entry["descriptor"]
        if d[2] == 301 and d[3] == 3:
            return int(d[6]), int(d[7])
    raise SystemExit("no Moon segment in DE421")


def bench_evaluate_batch(start_i, end_i):
    evaluator = native.load_spk_segment_evaluator(DE421, start_i, end_i, True, 2)
    rng = np.random.default_rng(1)
    epochs = J2000 + rng.uniform(-3000.0, 3000.0, 100_000)
    epoch_list = epochs.tolist()
    same = [epoch_list[0]] * len(epoch_list)
    kernel = SPK.open(DE421)
    segment = next(s for s in kernel.segments if s.target == 301 and s.center == 3)
    # Positions and velocities, as evaluate_batch gives them.
    reference = best_of(5, lambda: segment.compute_and_differentiate(epochs))
    kernel.close()
    report("evaluate_batch, 1e5 epochs (vs jplephem)", 5, reference,
           lambda: evaluator.evaluate_batch(epoch_list), lambda: evaluator.evaluate_batch(same))


def bench_bulk():
    rng = np.random.default_rng(2)
    records, components, coefficients, items = 100, 3, 13, 1_000_000
    ascending = rng.uniform(-1.0, 1.0, (records, components, coefficients))
    series = ascending[:, :, ::-1].tolist()  # highest degree first, as the module reads them
    constant_series = ascending[:, :, :1].tolist()
    indices = rng.integers(0, records, items)
    s = rng.uniform(-1.0, 1.0, items)
    index_list, s_list, scales = indices.tolist(), s.tolist(), [1.0] * items

    def numpy_bulk():
        out = np.empty((items, components))
        for r in range(records):
            chosen = indices == r
            out[chosen] = cheb.chebval(s[chosen], ascending[r].T).T
        return out.tolist()

    reference = best_of(3, numpy_bulk)
    report("bulk Chebyshev, 1e6 values (vs chebval+tolist)", 3, reference,
           lambda: native.spk_chebyshev_series_bulk_evaluate(series, index_list, s_list, scales, False),
           lambda: native.spk_chebyshev_series_bulk_evaluate(constant_series, index_list, s_list, scales, False))


def bench_requests(start_i, end_i):
    handle = native.open_spk_kernel(DE421)
    rng = np.random.default_rng(3)
    epochs = (J2000 + rng.uniform(-3000.0, 3000.0, 100_000)).tolist()
    requests = [(start_i, end_i, 2, jd) for jd in epochs]
    same = [(start_i, end_i, 2, epochs[0])] * len(epochs)
    spiceypy.furnsh(DE421)
    ets = [(jd - J2000) * 86400.0 for jd in epochs[:20_000]]
    reference = best_of(3, lambda: [spiceypy.spkgeo(301, et, "J2000", 3) for et in ets]) * len(epochs) / len(ets)
    spiceypy.kclear()
    report("segment requests, 1e5 (vs spkgeo per state)", 3, reference,
           lambda: handle.batch_segment_position_requests(requests),
           lambda: handle.batch_segment_position_requests(same))
    handle.close()


def main():
    start_i, end_i = moon_segment()
    bench_evaluate_batch(start_i, end_i)
    bench_bulk()
    bench_requests(start_i, end_i)


if __name__ == "__main__":
    main()

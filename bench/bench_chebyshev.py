"""Chebyshev record evaluation from Python against numpy.polynomial.chebyshev.

Per call: one three-component record of 13 coefficients (the size of a lunar
SPK record) at one argument, `spk_chebyshev_record` against `chebval`.
Bulk: 1e6 (record, argument) pairs over a series of 100 such records,
`spk_chebyshev_series_bulk_evaluate` (lists in, lists out, conversion
included) against `chebval` vectorised over the arguments of each record.
Ratios are ours / numpy: below 1 means faster than numpy.

Run by hand:  PYTHONPATH=build/dev python3 bench/bench_chebyshev.py
"""


import numpy as np
import numpy.polynomial.chebyshev as cheb

import _orvix_native as native
from bench_support import best_of

COMPONENTS = 3
COEFFICIENTS = 13
RECORDS = 100
BULK_ITEMS = 1_000_000
PER_CALL_REPEATS = 20_000


def main():
    rng = np.random.default_rng(2024)
    ascending = rng.uniform(-1.0, 1.0, size=(RECORDS, COMPONENTS, COEFFICIENTS)) * (
        1.0e5 / 3.0 ** np.arange(COEFFICIENTS)
    )
    descending_lists = ascending[:, :, ::-1].tolist()  # the record functions take highest degree first
    numpy_records = [np.ascontiguousarray(ascending[r].T) for r in range(RECORDS)]  # (coefficients, components)

    # Per call.
    record = descending_lists[0]
    numpy_record = numpy_records[0]
    s = 0.318
    assert np.allclose(native.spk_chebyshev_record(record, s), cheb.chebval(s, numpy_record), rtol=1e-12)

    def ours_per_call():
        for _ in range(PER_CALL_REPEATS):
            native.spk_chebyshev_record(record, s)

    def numpy_per_call():
        for _ in range(PER_CALL_REPEATS):
            cheb.chebval(s, numpy_record)

    ours_call = best_of(5, ours_per_call) / PER_CALL_REPEATS
    numpy_call = best_of(5, numpy_per_call) / PER_CALL_REPEATS

    # Bulk.
    indices = rng.integers(0, RECORDS, size=BULK_ITEMS)
    s_values = rng.uniform(-1.0, 1.0, size=BULK_ITEMS)
    scales = np.full(BULK_ITEMS, 2.0 / 86400.0)
    index_list, s_list, scale_list = indices.tolist(), s_values.tolist(), scales.tolist()
    groups = [np.flatnonzero(indices == r) for r in range(RECORDS)]
    group_s = [s_values[g] for g in groups]

    def numpy_bulk():
        out = np.empty((BULK_ITEMS, COMPONENTS))
        for r in range(RECORDS):
            out[groups[r]] = cheb.chebval(group_s[r], numpy_records[r]).T
        return out

    def numpy_bulk_with_rates():
        out = np.empty((BULK_ITEMS, COMPONENTS))
        rates = np.empty((BULK_ITEMS, COMPONENTS))
        for r in range(RECORDS):
            c = numpy_records[r]
            out[groups[r]] = cheb.chebval(group_s[r], c).T
            rates[groups[r]] = cheb.chebval(group_s[r], cheb.chebder(c)).T * scales[groups[r], None]
        return out, rates

    def ours_bulk():
        return native.spk_chebyshev_series_bulk_evaluate(descending_lists, index_list, s_list, scale_list, False)

    def ours_bulk_with_rates():
        return native.spk_chebyshev_series_bulk_evaluate(descending_lists, index_list, s_list, scale_list, True)

    check_values, _ = ours_bulk()
    assert np.allclose(np.array(check_values), numpy_bulk(), rtol=1e-10, atol=1e-6)

    # What the list interface costs by itself: 1e6 rows of three floats.
    rows_alone = best_of(3, lambda: [[x, x, x] for x in s_list])

    ours_b = best_of(3, ours_bulk)
    numpy_b = best_of(3, numpy_bulk)
    ours_br = best_of(3, ours_bulk_with_rates)
    numpy_br = best_of(3, numpy_bulk_with_rates)

    print(f"AVX2 path available: {native._runtime_avx2_available()}")
    print(f"per call   ({COMPONENTS}x{COEFFICIENTS} record): ours {ours_call * 1e6:8.3f} us   "
          f"numpy chebval {numpy_call * 1e6:8.3f} us   ratio {ours_call / numpy_call:6.3f}")
    print(f"bulk 1e6 values          : ours {ours_b:8.3f} s    numpy chebval {numpy_b:8.3f} s    "
          f"ratio {ours_b / numpy_b:6.3f}")
    print(f"bulk 1e6 values + rates  : ours {ours_br:8.3f} s    numpy chebval {numpy_br:8.3f} s    "
          f"ratio {ours_br / numpy_br:6.3f}")
    print(f"for scale: building 1e6 three-float row lists in Python alone takes {rows_alone:.3f} s")


if __name__ == "__main__":
    main()

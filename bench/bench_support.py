"""Timing shared by the benchmark scripts (each is run by hand from the
project root, so this folder is on the import path)."""

import time


def best_of(repeats, work):
    """The shortest of `repeats` wall-clock runs of `work()`, in seconds."""
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        work()
        best = min(best, time.perf_counter() - start)
    return best

"""Timing shared by the benchmark scripts (each is run by hand from the
project root, so this folder is on the import path)."""

import os
import subprocess
import sys
import time


def best_of(repeats, work):
    """The shortest of `repeats` wall-clock runs of `work()`, in seconds."""
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        work()
        best = min(best, time.perf_counter() - start)
    return best


def output_with_threads(script, threads, *arguments):
    """What `script` prints when run again in a child interpreter with
    OMP_NUM_THREADS set (the OpenMP pool size is fixed once per process)."""
    env = dict(os.environ, OMP_NUM_THREADS=str(threads))
    done = subprocess.run([sys.executable, script, *arguments], env=env, capture_output=True, text=True, check=True)
    return done.stdout

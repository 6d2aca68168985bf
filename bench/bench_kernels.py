"""Kernel handle timings on DE421 against CSPICE (through spiceypy) and
jplephem. Run by hand:

    PYTHONPATH=build/dev python3 bench/bench_kernels.py

Prints the time per state of each route and the ratios; the goal is a
per-call state at least 3x faster than spiceypy.spkgeo.
"""

import time
from pathlib import Path

import numpy as np
import skyfield_data
import spiceypy
from jplephem.spk import SPK

import _orvix_native

DE421 = Path(skyfield_data.__file__).resolve().parent / "data" / "de421.bsp"
J2000 = 2451545.0
CALLS = 20000


def per_call(function, calls=CALLS, repeats=5):
    """Best of `repeats` runs, seconds per call."""
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        function(calls)
        best = min(best, (time.perf_counter() - start) / calls)
    return best


def main():
    rng = np.random.default_rng(421)
    epochs_jd = rng.uniform(2415000.0, 2471000.0, CALLS)
    epochs_et = (epochs_jd - J2000) * 86400.0

    handle = _orvix_native.open_spk_kernel(str(DE421))
    reference = SPK.open(str(DE421))
    spiceypy.furnsh(str(DE421))
    # Mars barycentre relative to the solar-system barycentre, and the Moon
    # relative to the Earth-Moon barycentre: a long and a short record.
    cases = [(4, 0), (301, 3)]
    segments = {(s.target, s.center): s for s in reference.segments}

    for target, center in cases:
        segment = segments[(target, center)]
        key = (segment.start_i, segment.end_i, segment.data_type)
        position_and_velocity = handle.segment_position_and_velocity
        spkgeo = spiceypy.spkgeo

        def ours(n):
            for jd in epochs_jd[:n]:
                position_and_velocity(*key, jd)

        def cspice(n):
            for et in epochs_et[:n]:
                spkgeo(target, et, "J2000", center)

        def jpl_vector(n):
            segment.compute_and_differentiate(epochs_jd[:n])

        def jpl_scalar(n):
            for jd in epochs_jd[:n]:
                segment.compute_and_differentiate(jd)

        ours(100)
        t_ours = per_call(ours)
        t_spice = per_call(cspice)
        t_jpl_vec = per_call(jpl_vector)
        t_jpl = per_call(jpl_scalar, calls=CALLS // 4)
        print(f"segment_position_and_velocity {target} wrt {center}: {t_ours * 1e6:.3f} us/call")
        print(f"  spiceypy.spkgeo                 {t_spice * 1e6:.3f} us/call   ratio {t_spice / t_ours:.1f}x")
        print(f"  jplephem per call               {t_jpl * 1e6:.3f} us/call   ratio {t_jpl / t_ours:.1f}x")
        print(f"  jplephem vectorised             {t_jpl_vec * 1e6:.3f} us/state ratio {t_jpl_vec / t_ours:.2f}x")

    # One batch of every DE421 segment at one epoch.
    keys = [(s.start_i, s.end_i, s.data_type) for s in reference.segments]
    pairs = [(s.target, s.center) for s in reference.segments]
    batch = handle.batch_segment_position_and_velocity

    def ours_batch(n):
        for jd in epochs_jd[:n]:
            batch(keys, jd)

    def cspice_batch(n):
        for et in epochs_et[:n]:
            for target, center in pairs:
                spiceypy.spkgeo(target, et, "J2000", center)

    def jpl_batch(n):
        for segment in reference.segments:
            segment.compute_and_differentiate(epochs_jd[:n])

    calls = CALLS // 10
    t_ours = per_call(ours_batch, calls) / len(keys)
    t_spice = per_call(cspice_batch, calls) / len(keys)
    t_jpl = per_call(jpl_batch, calls) / len(keys)
    print(f"batch_segment_position_and_velocity, {len(keys)} segments: {t_ours * 1e6:.3f} us/state")
    print(f"  spiceypy.spkgeo per state       {t_spice * 1e6:.3f} us/state ratio {t_spice / t_ours:.1f}x")
    print(f"  jplephem vectorised per state   {t_jpl * 1e6:.3f} us/state ratio {t_jpl / t_ours:.2f}x")

    # Opening and the first load of the largest segment.
    mercury = segments[(1, 0)]

    def open_and_first_load():
        start = time.perf_counter()
        fresh = _orvix_native.open_spk_kernel(str(DE421))
        fresh.segment_position_and_velocity(mercury.start_i, mercury.end_i, 2, J2000)
        elapsed = time.perf_counter() - start
        fresh.close()
        return elapsed

    def spice_open_and_first():
        spiceypy.kclear()
        start = time.perf_counter()
        spiceypy.furnsh(str(DE421))
        spiceypy.spkgeo(1, 0.0, "J2000", 0)
        return time.perf_counter() - start

    def jpl_open_and_first():
        start = time.perf_counter()
        kernel = SPK.open(str(DE421))
        kernel[0, 1].compute_and_differentiate(J2000)
        elapsed = time.perf_counter() - start
        kernel.close()
        return elapsed

    t_open = min(open_and_first_load() for _ in range(20))
    t_spice_open = min(spice_open_and_first() for _ in range(20))
    t_jpl_open = min(jpl_open_and_first() for _ in range(20))
    print(f"open_spk_kernel + first load (Mercury, 2.4 MB): {t_open * 1e3:.3f} ms")
    print(f"  spiceypy furnsh + first spkgeo  {t_spice_open * 1e3:.3f} ms   ratio {t_spice_open / t_open:.2f}x")
    print(f"  jplephem open + first state     {t_jpl_open * 1e3:.3f} ms   ratio {t_jpl_open / t_open:.2f}x")

    spiceypy.kclear()
    reference.close()
    handle.close()


if __name__ == "__main__":
    main()

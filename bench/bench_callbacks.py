"""Python objectives of the solvers: the cost of one objective call.

`find_extrema(f, 0.0, 1000.0, 0.01)` over a Python sine makes about 106,000
calls of `f`. The same calls, at the same abscissae, made by a plain Python
loop are the reference: the line prints ours / loop (1 would be no cost
beyond the calls themselves; the scan and the minimiser add their own
arithmetic). `find_roots` and `solve_light_time` (a callable returning a
`Vec3`) are shown the same way.

Run by hand:  PYTHONPATH=build/dev python3 bench/bench_callbacks.py
"""

import math

import _orvix_native as native
from bench_support import best_of

RUNS = 7


def sine(x):
    return math.sin(x)


def recorded_abscissae(call, objective):
    """The abscissae at which `call` evaluates `objective`, in order."""
    seen = []

    def recording(x):
        seen.append(x)
        return objective(x)

    call(recording)
    return seen


def report(label, call, objective):
    abscissae = recorded_abscissae(call, objective)

    def loop():
        for x in abscissae:
            objective(x)

    ours_s = best_of(RUNS, lambda: call(objective))
    loop_s = best_of(RUNS, loop)
    print(f"{label:40s} {len(abscissae):7d} calls  ours {ours_s * 1e3:7.2f} ms  loop {loop_s * 1e3:7.2f} ms  "
          f"ours / loop {ours_s / loop_s:5.2f}")


def main():
    origin = native.Vec3(0.0, 0.0, 0.0)

    def target(jd):
        return native.Vec3(1.0 + 1e-3 * math.sin(jd), 0.5, 0.0)

    report("find_extrema(f, 0, 1000, 0.01)", lambda f: native.find_extrema(f, 0.0, 1000.0, 0.01), sine)
    report("find_roots(f, 0, 1000, 0.01)", lambda f: native.find_roots(f, 0.0, 1000.0, 0.01), sine)
    report("solve_light_time x 20,000",
           lambda f: [native.solve_light_time(f, origin, 2451545.0 + k, 0.0, 0.0, 5) for k in range(20_000)],
           target)


if __name__ == "__main__":
    main()

"""Interpreter exit while daemon threads are inside calls that released the
interpreter lock, or inside the solvers' Python objectives: the process ends
with the status the program asked for. CPython ends every thread that asks
for the lock back during finalisation; such a thread must neither abort the
process nor come back into Python."""

import subprocess
import sys
import textwrap

import pytest

# Each kind of lock-released work, as a setup and a call that runs for tens of
# milliseconds, so that the threads are inside it when the main thread exits.
WORK = {
    "search": (
        """
        target = native.ChebyshevEvaluator(-1e9, 2e9, 1, 6, 3, [float(i + 1) for i in range(18)])
        observer = native.ChebyshevEvaluator(-1e9, 2e9, 1, 6, 3, [float(2 * i + 1) for i in range(18)])
        """,
        "native.find_stations(target, observer, 2451545.0, 2451945.0, 0.05)",
    ),
    "openmp matrix": (
        """
        points = [native.NativeSpeculumPoint(ra=i * 1.7 % 360.0, dec=(i % 47) - 23.0, ha=(i * 7.3) % 360.0 - 180.0,
                                             dsa=100.0, nsa=80.0, upper=bool(i % 2)) for i in range(200)]
        """,
        "native.compute_under_pole_arcs_matrix(points, 48.0, 'R')",
    ),
    "trace batch": (
        """
        sources = [[(i * 13.7 + k * 41.0) % 360.0 for k in range(12)] for i in range(2000)]
        """,
        "native.harmogram_trace_batch(sources, [], True, False, False, False, 0.0, [1, 2, 3, 4],"
        " [(1, 0.5, 0.0), (2, 0.25, 10.0), (3, 0.1, 20.0), (4, 0.05, 30.0)])",
    ),
    "bulk list operation": (
        """
        x = [float(i % 977) - 400.0 for i in range(300_000)]
        """,
        "native.cartesian_to_spherical_bulk(x, x[::-1], x)",
    ),
    "cloud binning": (
        """
        x = [float(i % 977) - 400.0 for i in range(200_000)]
        cloud = native.LolaPointCloud(x, x[::-1], [1700.0] * len(x))
        axes = native.Vec3(1.0, 0.0, 0.0), native.Vec3(0.0, 1.0, 0.0), native.Vec3(0.0, 0.0, 1.0)
        """,
        "cloud.project_max_radius_per_pa_bin(*axes, 0.0, 360.0, 1.0)",
    ),
}

CHILD = """
import math
import sys
import threading
import time

import _orvix_native as native
{setup}

def loop():
    while True:
        {call}

{call}  # once on this thread, so that a bad setup fails here and not silently on a daemon thread
threads = [threading.Thread(target=loop, daemon=True) for _ in range(3)]
for thread in threads:
    thread.start()
time.sleep(0.05)
sys.exit(3)
"""

# The solvers keep the lock, but the eval loop of a Python objective hands it
# over: at every switch interval, or whenever the objective gives it up.
OBJECTIVES = {
    "computes": """
        def f(x):
            return math.sin(x)
        """,
    "gives up the lock": """
        def f(x):
            time.sleep(0.0003)
            return math.sin(x)
        """,
    "result gives up the lock": """
        class Sine:
            def __init__(self, x):
                self.x = x

            def __float__(self):
                time.sleep(0.0002)
                return math.sin(self.x)

            def __del__(self):
                time.sleep(0.0001)

        def f(x):
            return Sine(x)
        """,
}

SOLVER_CALLS = {
    "brent_root": "native.brent_root(f, 3.0, 4.0)",
    "brent_minimize": "native.brent_minimize(f, 4.0, 5.0)",
    "newton_safe": "native.newton_safe(f, lambda x: math.cos(x), 3.0, 4.0)",
    "find_roots": "native.find_roots(f, 0.0, 30.0, 0.5)",
    "find_extrema": "native.find_extrema(f, 0.0, 30.0, 0.5)",
    # The objective converts with float(): a conversion inside the bound Vec3 constructor would have
    # CPython end the thread in the binding library's own frames, whose catch of that unwind (binding
    # a null reference) the sanitizer pass reports.
    "solve_light_time": "native.solve_light_time(lambda jd: native.Vec3(float(f(jd)), 1.0, 0.0), origin, 2451545.0)",
    # The objective is held when the next argument's conversion runs Python code.
    "find_roots, start converted in Python": "native.find_roots(f, Start(), 30.0, 0.5)",
}
SOLVER_SETUP = """
    origin = native.Vec3(0.0, 0.0, 0.0)

    class Start:
        def __float__(self):
            time.sleep(0.0002)
            return 0.0
    """

RUNS = 4


def assert_children_exit_with_status_3(setup, call):
    script = CHILD.format(setup=textwrap.dedent(setup), call=call)
    children = [subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 text=True) for _ in range(RUNS)]
    outcomes = []
    for child in children:
        _, stderr = child.communicate(timeout=60)
        outcomes.append((child.returncode, stderr))
    assert outcomes == [(3, "")] * RUNS


@pytest.mark.parametrize("kind", WORK)
def test_exit_status_survives_daemon_threads_in_released_calls(kind):
    assert_children_exit_with_status_3(*WORK[kind])


@pytest.mark.parametrize("objective", OBJECTIVES)
@pytest.mark.parametrize("solver", SOLVER_CALLS)
def test_exit_status_survives_daemon_threads_in_python_objectives(solver, objective):
    setup = textwrap.dedent(SOLVER_SETUP) + textwrap.dedent(OBJECTIVES[objective])
    assert_children_exit_with_status_3(setup, SOLVER_CALLS[solver])

"""Large results under an address-space limit: a call that runs out of memory
raises MemoryError and leaves the interpreter sound.

Each table row runs in a child interpreter, so that an abort or a crash fails
that row instead of killing pytest. The child builds its inputs, computes the
result once without a limit, then lowers RLIMIT_AS to a few MB above its own
size and raises it step by step until the call fits. Every call in the sweep
must return the result of the unlimited call or raise MemoryError; anything
else fails the row, and so does a sweep that never met MemoryError (it would
prove nothing) or never reached a limit the call fits in. The child then
lifts the limit, checks that the refused calls left no objects behind, runs
three fresh copies of itself whose one limited call comes one to three steps
below the size the call needs, and must exit with status 0, as must they.

The fresh copies are there for the C++ runtime's thread-local storage: the
first exception a thread throws takes a block of it, which the dynamic loader
allocates on first use and cannot refuse. Out of memory it ends the process
with status 127 ("cannot allocate memory for thread-local data"), so the
module takes that block before any native work. In the sweep the first
refusal comes at a roomy limit, where the block would still be found; only a
fresh interpreter refused with the memory exhausted shows whether it was
taken in time.

The multithreaded rows (the direction matrices above four points and the
harmogram trace) rely on the unlimited call that gives the expected result:
it also starts the OpenMP worker threads, and the pool is reused by every
later region of the process. A worker started under the limit fails in the
runtime itself (libgomp prints "Thread creation failed: Resource temporarily
unavailable" and ends the process with status 1) before the module sees any
error, so the test never lets the first region start under a limit.
"""

import json
import os
import signal
import subprocess
import sys
import textwrap
from dataclasses import dataclass

import pytest

from kernel_support import DafImage, de421, file_record, name_record, summary_record  # noqa: F401 (fixture)

# The sanitizer runtimes reserve terabytes of address space for their shadow
# memory, so no RLIMIT_AS a few MB above the process size can be set there.
_PRELOADED = os.environ.get("LD_PRELOAD", "")
pytestmark = pytest.mark.skipif(
    any(runtime in _PRELOADED for runtime in ("libasan", "libtsan")),
    reason="an address-space limit cannot work under the sanitizer's shadow memory",
)

MB = 1 << 20

# The child's part, around a row's `call()`. Its inputs and `expected` stay
# alive throughout, so the size measured after the unlimited call is the floor
# that every limit is counted from. That first call is also the one that
# starts the OpenMP worker threads of the parallel rows.
CHILD = """
import gc
import json
import os
import resource
import subprocess
import sys

PAGE = os.sysconf("SC_PAGE_SIZE")


def address_space():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[0]) * PAGE


# call() with the address space limited to `limit` bytes; None for MemoryError.
def limited(call, limit):
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    resource.setrlimit(resource.RLIMIT_AS, (limit, hard))
    try:
        return call()
    except MemoryError:
        return None
    finally:
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))


def outcome(status):
    return f"killed by signal {-status}" if status < 0 else f"exit status {status}"


def run(call, step, max_steps):
    expected = call()
    gc.collect()
    blocks = sys.getallocatedblocks()
    base = address_space()

    def refused_at(k):
        # The last of these lines names the limit a failing call ran under.
        print(f"limit {k * step >> 20} MB above the start", file=sys.stderr, flush=True)
        result = limited(call, base + k * step)
        if result is not None and result != expected:
            sys.exit(f"limit {k * step >> 20} MB above the start: wrong result")
        return result is None

    if len(sys.argv) > 3:
        refused_at(int(sys.argv[3]))
        return
    refused = 0
    for k in range(1, max_steps + 1):
        if not refused_at(k):
            break
        refused += 1
    else:
        sys.exit(f"MemoryError at every one of {max_steps} limits up to {max_steps * step >> 20} MB")
    gc.collect()
    # A refused call that kept a half-built result would leave thousands of
    # objects; the free lists of floats, tuples and lists account for less.
    leaked = sys.getallocatedblocks() - blocks
    # Fresh interpreters whose first refusal comes with the memory exhausted
    # (see the module's docstring).
    probes = {j: subprocess.Popen([sys.executable, *sys.argv[:3], str(j)], stderr=subprocess.PIPE, text=True)
              for j in (k - 1, k - 2, k - 3) if j >= 1}
    for j, probe in probes.items():
        _, err = probe.communicate(timeout=60)
        if probe.returncode != 0:
            sys.exit(f"fresh interpreter, limit {j * step >> 20} MB above the start: "
                     f"{outcome(probe.returncode)}\\n{err}")
    print(json.dumps({"refused": refused, "fits_mb": k * step >> 20, "leaked_blocks": leaked}))
"""


@dataclass(frozen=True)
class Row:
    name: str
    setup: str  # builds the inputs and defines call()
    prelude: str = ""  # helpers shared by several rows
    step_mb: float = 4
    max_steps: int = 40

    def script(self):
        setup = textwrap.dedent(self.prelude) + textwrap.dedent(self.setup)
        return CHILD + setup + f"run(call, {int(self.step_mb * MB)}, {self.max_steps})\n"


# Speculum points of one sky, in plain Python (the children import nothing
# they do not need).
SPECULUM_POINTS = """
import math
import _orvix_native as native

def speculum_points(count, lat=47.0, lst=123.0):
    points = []
    for k in range(count):
        ra, dec = (k * 137.508) % 360.0, 23.0 * math.sin(0.37 * k)
        ha = (lst - ra + 180.0) % 360.0 - 180.0
        dsa = math.degrees(math.acos(-math.tan(math.radians(dec)) * math.tan(math.radians(lat))))
        nsa = 180.0 - dsa
        f = ha / dsa if abs(ha) <= dsa else math.copysign(1.0 + (abs(ha) - dsa) / nsa, ha)
        points.append(native.NativeSpeculumPoint(f"p{k}", 0.0, 0.0, ra, dec, ha, dsa, nsa, abs(ha) <= dsa, f,
                                                 ha < 0.0))
    return points
"""

# Two smooth Chebyshev bodies over 2000-2100 (ten-day records) and a fixed star.
EVALUATORS = """
import math
import _orvix_native as native

RECORD_S = 10 * 86400.0
RECORDS = 3653

def chebyshev_body(scale, turn):
    coefficients = []
    for r in range(RECORDS):
        for c in range(6):
            # Highest degree first.
            coefficients += [1e-4 * scale, 0.01 * scale * math.sin(turn * r), 0.3 * scale * math.cos(turn * r + c),
                             scale * (2.0 + math.cos(turn * r + 1.7 * c))]
    return native.ChebyshevEvaluator(0.0, RECORD_S, RECORDS, 6, 4, coefficients)

target = chebyshev_body(1.5e8, 0.17)
observer = chebyshev_body(4e5, 2.3)
star = native.FixedStarEvaluator(279.235, 38.784, 200.94, 286.23, 130.23, -13.9)
epochs = [2451545.5 + 36000.0 * i / 400_000 for i in range(400_000)]
"""

POINT_COLUMNS = """
import math
import _orvix_native as native

def columns(count):
    x = [1737.4 * math.cos(0.001 * i) for i in range(count)]
    y = [1737.4 * math.sin(0.001 * i) * math.cos(0.37 * i) for i in range(count)]
    z = [1737.4 * math.sin(0.001 * i) * math.sin(0.37 * i) + 0.1 for i in range(count)]
    return x, y, z

def bins_and_radii(count, bins):
    return [(i * 7919) % bins for i in range(count)], [1737.0 + (i * 0.618) % 1.0 for i in range(count)]
"""

ROWS = [
    Row("normalize_longitude_bulk", """
        import _orvix_native as native
        lon = [-1080.0 + 0.0013 * i for i in range(2_000_000)]
        call = lambda: native.normalize_longitude_bulk(lon)
    """),
    Row("cartesian_to_spherical_bulk", prelude=POINT_COLUMNS, setup="""
        x, y, z = columns(300_000)
        call = lambda: native.cartesian_to_spherical_bulk(x, y, z)
    """),
    Row("dot_product_bulk", prelude=POINT_COLUMNS, setup="""
        x, y, z = columns(500_000)
        reference = native.Vec3(0.6, 0.0, 0.8)
        call = lambda: native.dot_product_bulk(x, y, z, reference)
    """),
    Row("bin_by_position_angle", """
        import _orvix_native as native
        pa = [(i * 0.00037) % 360.0 for i in range(800_000)]
        call = lambda: native.bin_by_position_angle(pa, 180.0, 0.01)
    """),
    Row("lexsort_by_bin_and_radius", prelude=POINT_COLUMNS, setup="""
        bins, radii = bins_and_radii(500_000, 5000)
        call = lambda: native.lexsort_by_bin_and_radius(bins, radii)
    """),
    Row("select_max_radius_per_bin", prelude=POINT_COLUMNS, setup="""
        bins, radii = bins_and_radii(500_000, 200_000)
        def call():
            best = native.select_max_radius_per_bin(bins, radii)
            return best.bins, best.radii_km, best.point_indices
    """),
    Row("LolaPointCloud.to_spherical", prelude=POINT_COLUMNS, setup="""
        cloud = native.LolaPointCloud(*columns(300_000))
        def call():
            s = cloud.to_spherical()
            return s.lon_deg, s.lat_deg, s.radius_km
    """),
    Row("LolaPointCloud.project_max_radius_per_pa_bin", prelude=POINT_COLUMNS, setup="""
        cloud = native.LolaPointCloud(*columns(400_000))
        o, e, n = native.Vec3(1, 0, 0), native.Vec3(0, 1, 0), native.Vec3(0, 0, 1)
        def call():
            m = cloud.project_max_radius_per_pa_bin(o, e, n, 0.0, 360.0, 0.002)
            return (m.bin_indices, m.bin_centers_unwrapped_deg, m.radii_km, m.point_indices, m.bin_count,
                    m.admitted_source_point_count)
    """),
    Row("compute_under_pole_arcs_matrix", prelude=SPECULUM_POINTS, setup="""
        points = speculum_points(500)
        call = lambda: native.compute_under_pole_arcs_matrix(points, 47.0, "R")
    """),
    Row("compute_placidian_arcs_matrix", prelude=SPECULUM_POINTS, setup="""
        points = speculum_points(500)
        call = lambda: native.compute_placidian_arcs_matrix(points, "N")
    """),
    Row("harmogram_trace_batch", """
        import _orvix_native as native
        harmonics = list(range(1, 13))
        weights = [(h, 1.0 / h, 10.0 * h) for h in harmonics]
        sources = [[(37.0 * i + 71.0 * k) % 360.0 for k in range(6)] for i in range(20_000)]
        call = lambda: native.harmogram_trace_batch(sources, [], True, False, False, False, 0.25, harmonics, weights)
    """),
    Row("ChebyshevEvaluator.evaluate_batch", prelude=EVALUATORS, setup="""
        epochs = epochs[:120_000]
        call = lambda: target.evaluate_batch(epochs)
    """),
    Row("Type13Evaluator.evaluate_batch", """
        import math
        import _orvix_native as native
        nodes = [2451545.0 + 0.5 * k for k in range(2000)]
        states = [math.sin(0.01 * k + c) * 1e5 for c in range(6) for k in range(2000)]
        evaluator = native.Type13Evaluator(nodes, states, 8)
        epochs = [2451546.0 + 990.0 * i / 120_000 for i in range(120_000)]
        call = lambda: evaluator.evaluate_batch(epochs)
    """),
    Row("longitude_difference_batch", prelude=EVALUATORS, setup="""
        call = lambda: native.longitude_difference_batch(target, star, observer, epochs)
    """),
    Row("declination_batch", prelude=EVALUATORS, setup="""
        call = lambda: native.declination_batch(target, observer, epochs)
    """),
    Row("spk_chebyshev_series_bulk_evaluate", """
        import _orvix_native as native
        coefficients = [[[1.0 + r, 0.5, 0.25 * c, 0.125] for c in range(3)] for r in range(64)]
        count = 100_000
        indices = [i % 64 for i in range(count)]
        s = [-1.0 + 2.0 * ((i * 0.618) % 1.0) for i in range(count)]
        scales = [2.0] * count
        call = lambda: native.spk_chebyshev_series_bulk_evaluate(coefficients, indices, s, scales, True)
    """),
    Row("read_spk_chebyshev_segment_payload", """
        import sys
        import _orvix_native as native
        path = sys.argv[2]  # DE421
        moon = next(e["descriptor"] for e in native.read_daf_catalog(path)["summaries"]
                    if e["descriptor"][2:4] == (301, 3))
        call = lambda: native.read_spk_chebyshev_segment_payload(path, moon[6], moon[7], True, 2)
    """, step_mb=2),
    Row("read_daf_catalog", """
        import sys
        import _orvix_native as native
        path = sys.argv[1]  # the catalogue written by the parent
        call = lambda: native.read_daf_catalog(path)
    """, step_mb=1),
]


@pytest.fixture(scope="module")
def catalog_kernel(tmp_path_factory):
    """A DAF of 20000 summaries over 800 linked summary records: a catalogue
    of some 15 MB of Python objects."""
    records, per_record = 800, 25
    image = DafImage()
    image.set_record(1, file_record(fward=2, bward=2 * records))
    for r in range(records):
        at, first = 2 + 2 * r, per_record * r
        summaries = [((float(j), float(j + 1)), (j % 1000, 0, 1, 2, 10 + j, 20 + j))
                     for j in range(first, first + per_record)]
        next_word = float(at + 2) if r + 1 < records else 0.0
        image.set_record(at, summary_record(summaries, next_word=next_word, prev_word=float(at - 2) if r else 0.0))
        image.set_record(at + 1, name_record([f"S{j}".encode() for j in range(first, first + per_record)]))
    return image.write(tmp_path_factory.mktemp("catalog") / "many_summaries.bsp")


class Children:
    """The child interpreters of the selected rows, started in table order a
    few ahead of the test that reads them. Each child has its own limit, so
    they may overlap: the file takes a fraction of the sum of the rows' times,
    without holding every row's inputs in memory at once."""

    def __init__(self, rows, directory, arguments, ahead):
        self._pending = list(rows)
        self._directory = directory
        self._arguments = arguments
        self._ahead = ahead
        self._started = {}

    def finished(self, row):
        """(status, stdout, stderr) of the row's child."""
        while row in self._pending or (self._pending and self._running() < self._ahead):
            self._start(self._pending.pop(0))
        child = self._started.pop(row.name)
        out, err = child.communicate(timeout=60)
        return child.returncode, out, err

    def close(self):
        for child in self._started.values():
            child.kill()
            child.communicate()

    def _start(self, row):
        # A file, not -c: the child starts fresh copies of itself.
        script = self._directory / f"{row.name}.py"
        script.write_text(row.script())
        self._started[row.name] = subprocess.Popen([sys.executable, str(script), *self._arguments],
                                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def _running(self):
        return sum(child.poll() is None for child in self._started.values())


@pytest.fixture(scope="module")
def children(request, tmp_path_factory, catalog_kernel, de421):  # noqa: F811
    params = [getattr(item, "callspec", None) for item in request.session.items]
    selected = [p.params["row"] for p in params if p is not None and isinstance(p.params.get("row"), Row)]
    pool = Children(selected, tmp_path_factory.mktemp("children"), [str(catalog_kernel), str(de421)],
                    ahead=min(8, os.cpu_count() or 1))
    yield pool
    pool.close()


def _outcome(status):
    if status < 0:
        return f"killed by {signal.Signals(-status).name}"
    return f"exit status {status}"


@pytest.mark.parametrize("row", ROWS, ids=[row.name for row in ROWS])
def test_large_result_under_an_address_space_limit_is_exact_or_memory_error(row, children):
    status, out, err = children.finished(row)
    if status != 0:
        pytest.fail(f"{_outcome(status)}\n{err[-3000:]}", pytrace=False)
    summary = json.loads(out.splitlines()[-1])
    assert summary["refused"] >= 1, summary
    assert summary["leaked_blocks"] < 5000, summary

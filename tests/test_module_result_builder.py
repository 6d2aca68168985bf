"""Large results are built with the cyclic collector paused and the
collector's state is left as the caller had it."""

import gc
import threading
import weakref

import pytest

from kernel_support import de421  # noqa: F401 (fixture)


@pytest.fixture(scope="module")
def handle(native, de421):  # noqa: F811
    kernel = native.open_spk_kernel(str(de421))
    yield kernel
    kernel.close()


def _moon_spec(native, de421):  # noqa: F811
    for entry in native.read_daf_catalog(str(de421))["summaries"]:
        d = entry["descriptor"]
        if d[2] == 301 and d[3] == 3:
            return int(d[6]), int(d[7])
    raise AssertionError("no Moon segment in DE421")


@pytest.fixture(scope="module")
def moon_segment(native, de421):  # noqa: F811
    start_i, end_i = _moon_spec(native, de421)
    return start_i, end_i, native.load_spk_segment_evaluator(str(de421), start_i, end_i, True, 2)


def _large_calls(native, de421, handle, moon_segment):  # noqa: F811
    """Each entry point that returns a large nested result, called once."""
    start_i, end_i, evaluator = moon_segment
    epochs = [2451545.0 + 0.01 * i for i in range(5000)]
    coefficients = [[[1.0, 0.5, 0.25]] * 3] * 4
    return {
        "evaluate_batch": lambda: evaluator.evaluate_batch(epochs),
        "batch_segment_position_requests": lambda: handle.batch_segment_position_requests(
            [(start_i, end_i, 2, jd) for jd in epochs]
        ),
        "batch_segment_position_and_velocity": lambda: handle.batch_segment_position_and_velocity(
            [(start_i, end_i, 2)] * 500, 2451545.0
        ),
        "spk_chebyshev_series_bulk_evaluate": lambda: native.spk_chebyshev_series_bulk_evaluate(
            coefficients, [i % 4 for i in range(5000)], [0.1] * 5000, [2.0] * 5000, True
        ),
        "read_spk_chebyshev_segment_payload": lambda: native.read_spk_chebyshev_segment_payload(
            str(de421), start_i, end_i, True, 2
        ),
        "chebyshev_records": lambda: evaluator.chebyshev_records(0, 200),
        "read_daf_catalog": lambda: native.read_daf_catalog(str(de421)),
        "catalog": lambda: handle.catalog(),
    }


CALLS = [
    "evaluate_batch",
    "batch_segment_position_requests",
    "batch_segment_position_and_velocity",
    "spk_chebyshev_series_bulk_evaluate",
    "read_spk_chebyshev_segment_payload",
    "chebyshev_records",
    "read_daf_catalog",
    "catalog",
]


@pytest.fixture
def collector_restored():
    was_enabled = gc.isenabled()
    yield
    if was_enabled:
        gc.enable()
    else:
        gc.disable()


@pytest.mark.parametrize("name", CALLS)
@pytest.mark.parametrize("enabled", [True, False])
def test_collector_state_is_kept(native, de421, handle, moon_segment, collector_restored, name, enabled):  # noqa: F811
    call = _large_calls(native, de421, handle, moon_segment)[name]
    (gc.enable if enabled else gc.disable)()
    first = call()
    assert gc.isenabled() is enabled
    # The paused collector changes only the time taken, never the result.
    (gc.disable if enabled else gc.enable)()
    assert call() == first


@pytest.mark.parametrize("enabled", [True, False])
def test_collector_state_is_kept_after_a_refusal(native, handle, moon_segment, collector_restored, enabled):
    start_i, end_i, _ = moon_segment
    (gc.enable if enabled else gc.disable)()
    # Parsed in full before anything is built, then refused at the bad request.
    requests = [(start_i, end_i, 2, 2451545.0)] * 1000 + [(start_i, end_i, 2, float("nan"))]
    with pytest.raises(ValueError):
        handle.batch_segment_position_requests(requests)
    assert gc.isenabled() is enabled


def test_objects_built_inside_are_collected_later(native, moon_segment, collector_restored):
    gc.enable()
    _, _, evaluator = moon_segment
    states = evaluator.evaluate_batch([2451545.0 + i for i in range(1000)])
    assert len(states) == 1000 and all(gc.is_tracked(row) for row in states[:3])

    class Node:
        pass

    a, b = Node(), Node()
    a.partner, b.partner = b, a
    probe = weakref.ref(a)
    del a, b
    gc.collect()
    assert probe() is None


@pytest.mark.threads
@pytest.mark.parametrize("enabled", [True, False])
def test_threads_building_results_leave_the_first_state(native, handle, moon_segment, collector_restored, enabled):
    start_i, end_i, evaluator = moon_segment
    (gc.enable if enabled else gc.disable)()
    epochs = [2451545.0 + 0.1 * i for i in range(20000)]
    requests = [(start_i, end_i, 2, jd) for jd in epochs[:5000]]
    expected_states = evaluator.evaluate_batch(epochs)
    expected_positions = handle.batch_segment_position_requests(requests)
    stop = threading.Event()
    failures = []

    def make_cycles():
        class Node:
            pass

        while not stop.is_set():
            for _ in range(1000):
                node = Node()
                node.self = node

    def build(kind):
        try:
            for _ in range(5):
                if kind == "states":
                    assert evaluator.evaluate_batch(epochs) == expected_states
                else:
                    assert handle.batch_segment_position_requests(requests) == expected_positions
        except BaseException as error:  # reported after the join
            failures.append(error)

    cycler = threading.Thread(target=make_cycles)
    builders = [threading.Thread(target=build, args=(kind,)) for kind in ("states", "positions")]
    cycler.start()
    for thread in builders:
        thread.start()
    for thread in builders:
        thread.join()
    stop.set()
    cycler.join()
    assert not failures
    assert gc.isenabled() is enabled

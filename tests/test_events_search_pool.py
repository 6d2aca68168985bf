"""The search pool: the sorted union of the single searches, records,
refusals when a task is added, failure of a run, and threads."""

import math

import pytest

import _orvix_native as native
from events_support import R_MOON_KM, bodies  # noqa: F401
from thread_support import ran_alongside, results_on_threads
from kernel_support import write_spk_type2

START, END = 2460310.5, 2460676.5


def antares():
    return native.FixedStarEvaluator(247.35191542, -26.43200261, -12.11, -23.30, 5.89, -3.4)


def full_pool(b, star):
    pool = native.SearchPool()
    pool.add_station_task(b.mercury, b.earth)
    pool.add_ingress_task(b.mars, b.earth)
    pool.add_occultation_task(b.moon, R_MOON_KM, star, 0.0, b.earth)
    pool.add_station_task(b.venus, b.earth)
    return pool


def test_run_is_the_sorted_union_of_the_single_searches(bodies):
    star = antares()
    results = full_pool(bodies, star).run(START, END, 1.0)
    expected = (
        [(native.STATION, jd, "STATION", 0.0) for jd in native.find_stations(bodies.mercury, bodies.earth, START,
                                                                            END, 1.0)]
        + [(native.INGRESS, jd, "INGRESS", 0.0) for jd in native.find_ingresses(bodies.mars, bodies.earth, START,
                                                                               END, 1.0)]
        + [(native.OCCULTATION, e.t_mid, "OCCULTATION", e.separation_min) for e in native.find_occultations(
            bodies.moon, R_MOON_KM, star, 0.0, bodies.earth, START, END, 1.0)]
        + [(native.STATION, jd, "STATION", 0.0) for jd in native.find_stations(bodies.venus, bodies.earth, START,
                                                                              END, 1.0)]
    )
    assert [(r.type, r.jd, r.description, r.value) for r in results] == sorted(expected, key=lambda e: e[1])
    kinds = {r.type for r in results}
    assert kinds == {native.STATION, native.INGRESS, native.OCCULTATION}
    assert all(isinstance(r.type, native.EventType) for r in results)


def test_default_step_and_repeated_runs(bodies):
    pool = full_pool(bodies, antares())
    first = [(r.type, r.jd, r.value) for r in pool.run(START, START + 60.0)]
    assert first == [(r.type, r.jd, r.value) for r in pool.run(a=START, b=START + 60.0, dt=0.5)]
    assert first == [(r.type, r.jd, r.value) for r in pool.run(START, START + 60.0)]


def test_empty_pool_and_coincident_bodies(bodies):
    assert native.SearchPool().run(START, END) == []
    pool = native.SearchPool()
    pool.add_station_task(bodies.earth, bodies.earth)
    assert [r.jd for r in pool.run(START, START + 3.0, 1.0)] == [START + 1.0, START + 2.0, START + 3.0]


def test_search_results_are_read_only(bodies):
    pool = native.SearchPool()
    pool.add_station_task(bodies.mercury, bodies.earth)
    (result, *_) = pool.run(START, END, 1.0)
    with pytest.raises(AttributeError):
        result.jd = 0.0


def test_event_type_values():
    assert [int(native.STATION), int(native.INGRESS), int(native.OCCULTATION)] == [0, 1, 2]
    assert native.EventType.OCCULTATION is native.OCCULTATION


ADD_REFUSALS = [
    (lambda p, b: p.add_station_task(None, b.earth), "SearchPool.add_station_task requires a target evaluator"),
    (lambda p, b: p.add_station_task(b.moon, None), "SearchPool.add_station_task requires a reference evaluator"),
    (lambda p, b: p.add_ingress_task(None, b.earth), "SearchPool.add_ingress_task requires a target evaluator"),
    (lambda p, b: p.add_ingress_task(b.moon, None), "SearchPool.add_ingress_task requires a reference evaluator"),
    (lambda p, b: p.add_occultation_task(None, 1.0, b.sun, 1.0, b.earth),
     "SearchPool.add_occultation_task requires a target1 evaluator"),
    (lambda p, b: p.add_occultation_task(b.moon, 1.0, None, 1.0, b.earth),
     "SearchPool.add_occultation_task requires a target2 evaluator"),
    (lambda p, b: p.add_occultation_task(b.moon, 1.0, b.sun, 1.0, None),
     "SearchPool.add_occultation_task requires an observer evaluator"),
    (lambda p, b: p.add_occultation_task(b.moon, math.nan, b.sun, 1.0, b.earth), "r1_km must be finite"),
    (lambda p, b: p.add_occultation_task(b.moon, 1.0, b.sun, -math.inf, b.earth), "r2_km must be finite"),
]


@pytest.mark.parametrize("add, message", ADD_REFUSALS)
def test_tasks_that_could_not_run_are_refused_when_added(bodies, add, message):
    pool = native.SearchPool()
    with pytest.raises(ValueError, match=f"^{message}$"):
        add(pool, bodies)
    assert pool.run(START, START + 10.0) == []  # nothing was added


@pytest.mark.parametrize(
    "a, b, dt, message",
    [
        (math.nan, END, 1.0, "find_roots: a and b must be finite"),
        (START, math.inf, 1.0, "find_roots: a and b must be finite"),
        (START, END, 0.0, "find_roots: dt must be finite and positive"),
        (START, END, 1e-300, "find_roots: dt is too small to advance the scan"),
    ],
)
def test_a_failing_run_discards_everything(bodies, a, b, dt, message):
    pool = native.SearchPool()
    pool.add_station_task(bodies.mercury, bodies.earth)
    with pytest.raises(ValueError, match=f"^{message}$"):
        pool.run(a, b, dt)


def short_lived_body(tmp_path):
    """A body at rest whose only segment covers the first five days of 2024."""
    first_s = (START - 2451545.0) * 86400.0
    path = write_spk_type2(tmp_path / "short.bsp", [[[4e5, 0.0], [1e5, 0.0], [0.0, 0.0]]], first_s, 5 * 86400.0)
    handle = native.open_spk_kernel(str(path))
    (summary,) = handle.catalog()["summaries"]
    descriptor = summary["descriptor"]
    body = handle.load_segment_evaluator(descriptor[6], descriptor[7], descriptor[5])
    handle.close()
    return body


def test_a_failure_in_a_later_task_ends_the_run(bodies, tmp_path):
    pool = native.SearchPool()
    pool.add_station_task(bodies.mercury, bodies.earth)  # finds its stations first
    pool.add_ingress_task(short_lived_body(tmp_path), bodies.earth)
    with pytest.raises(ValueError, match="^SPK evaluator epoch is outside descriptor coverage$"):
        pool.run(START, END, 1.0)


def test_run_releases_the_lock(bodies):
    pool = native.SearchPool()
    pool.add_station_task(bodies.mercury, bodies.earth)
    assert ran_alongside(lambda: pool.run(2451545.0, 2455545.0, 1.0))
    assert not ran_alongside(lambda: [pool.add_station_task(bodies.venus, bodies.earth) for _ in range(200)])


@pytest.mark.threads
def test_threads_running_pools_over_shared_evaluators(bodies):
    star = antares()
    pool = full_pool(bodies, star)
    alone = [(r.type, r.jd, r.value) for r in pool.run(START, END, 1.0)]

    def worker(i):
        own = full_pool(bodies, star) if i % 2 else pool  # one pool shared, others of their own
        return [[(r.type, r.jd, r.value) for r in own.run(START, END, 1.0)] for _ in range(2)]

    results = results_on_threads(worker, range(4))
    assert all(run == alone for runs in results for run in runs)

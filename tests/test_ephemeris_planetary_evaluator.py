"""NativePlanetaryEvaluator: construction, its segment map, argument
conversion, the order of failures, and use from several threads."""

import gc
import math
import threading

import pytest

from planetary_support import (
    BODIES,
    KERNEL_END_JD,
    KERNEL_PATH,
    KERNEL_START_JD,
    body_specs,
    catalog,  # noqa: F401  (fixture)
    kernel,  # noqa: F401  (fixture)
    planetary,  # noqa: F401  (fixture)
    public_specs,
    segment_keys,
    true_ecliptic_of_date,
)
from thread_support import ran_alongside

J2000 = 2451545.0
MATRIX, OBLIQUITY = true_ecliptic_of_date(J2000)
CLOSED = "native SPK kernel handle is closed"


def analytic_args(catalog, **changes):
    args = dict(bodies=list(BODIES), public_specs=public_specs(catalog), body_specs=body_specs(catalog),
                epoch_tdb=J2000, obliquity_deg=OBLIQUITY, rotation_matrix=MATRIX)
    args.update(changes)
    return args


def speed_args(catalog, **changes):
    step = changes.pop("rate_step_days", 0.01)
    args = analytic_args(catalog)
    args.update(rate_step_days=step,
                rate_minus_epoch_tdb=J2000 - 0.01, rate_minus_obliquity_deg=OBLIQUITY,
                rate_minus_rotation_matrix=MATRIX,
                rate_plus_epoch_tdb=J2000 + 0.01, rate_plus_obliquity_deg=OBLIQUITY,
                rate_plus_rotation_matrix=MATRIX)
    args.update(changes)
    return args


def call(planetary, method, catalog, **changes):
    if method == "analytic":
        return planetary.evaluate_all_planets_apparent_geocentric_ecliptic(**analytic_args(catalog, **changes))
    return planetary.evaluate_all_planets_apparent_with_speed(**speed_args(catalog, **changes))


BOTH = pytest.mark.parametrize("method", ["analytic", "central"])


# --- construction and the segment map -------------------------------------

def test_none_is_not_a_kernel_handle(native):
    with pytest.raises(RuntimeError, match="^NativePlanetaryEvaluator requires a live NativeSpkKernelHandle$"):
        native.NativePlanetaryEvaluator(None)


def test_constructor_takes_its_handle_by_position_only(native, kernel):
    with pytest.raises(TypeError):
        native.NativePlanetaryEvaluator(kernel_handle=kernel)


def test_closed_handle_is_accepted_until_a_segment_is_needed(native, catalog):
    handle = native.open_spk_kernel(str(KERNEL_PATH))
    handle.close()
    planetary = native.NativePlanetaryEvaluator(handle)
    with pytest.raises(RuntimeError, match=f"^{CLOSED}$"):
        call(planetary, "analytic", catalog)


@pytest.mark.parametrize("cache_limit", ["0", "2"])
def test_segments_outlive_handle_cache_and_close(native, catalog, monkeypatch, cache_limit):
    # With the handle caching nothing (or only two of the 17 segments), every
    # result after the first comes from the planetary evaluator's own map,
    # also once the handle is closed.
    monkeypatch.setenv("ORVIX_NATIVE_SEGMENT_CACHE_MAX", cache_limit)
    handle = native.open_spk_kernel(str(KERNEL_PATH))
    planetary = native.NativePlanetaryEvaluator(handle)
    first = call(planetary, "analytic", catalog)
    assert handle.segment_cache_size() <= int(cache_limit)
    handle.close()
    assert call(planetary, "analytic", catalog) == first
    assert call(planetary, "central", catalog)[0][:4] == first[0][:4]
    # A key the map has never held needs the closed handle.
    mars = segment_keys(catalog)[(499, 4)]
    routes = body_specs(catalog)
    routes["Mars"] = routes["Mars"] + [mars]
    with pytest.raises(RuntimeError, match=f"^{CLOSED}$"):
        call(planetary, "analytic", catalog, body_specs=routes)


def test_planetary_evaluator_keeps_its_handle_alive(native, catalog):
    planetary = native.NativePlanetaryEvaluator(native.open_spk_kernel(str(KERNEL_PATH)))
    gc.collect()
    assert len(call(planetary, "analytic", catalog)) == len(BODIES)


# --- conversion of the arguments --------------------------------------------

@BOTH
def test_specs_given_as_lists_are_tuples(planetary, catalog, method):
    as_lists = call(planetary, method, catalog,
                    public_specs=[list(spec) for spec in public_specs(catalog)],
                    body_specs={name: [list(spec) for spec in route]
                                for name, route in body_specs(catalog).items()})
    assert as_lists == call(planetary, method, catalog)


def test_public_specs_may_be_any_iterable(planetary, catalog):
    from_generator = call(planetary, "analytic", catalog, public_specs=(spec for spec in public_specs(catalog)))
    assert from_generator == call(planetary, "analytic", catalog)


@BOTH
def test_empty_body_list_gives_empty_result(planetary, catalog, method):
    assert call(planetary, method, catalog, bodies=[]) == []


@BOTH
def test_results_follow_the_request_order_with_repeats(planetary, catalog, method):
    rows = call(planetary, method, catalog, bodies=["Saturn", "Moon", "Saturn"])
    assert [row[0] for row in rows] == ["Saturn", "Moon", "Saturn"]
    assert rows[0] == rows[2]
    single = call(planetary, method, catalog, bodies=["Saturn"])[0]
    assert single[1] == pytest.approx(rows[0][1], abs=1e-12)
    assert single[2] == pytest.approx(rows[0][2], abs=1e-12)
    for row in rows:
        assert isinstance(row, tuple) and len(row) == 6
        assert isinstance(row[0], str) and isinstance(row[5], bool)
        assert all(isinstance(value, float) for value in row[1:5])


def test_light_time_position_comes_from_the_route(planetary, catalog):
    # The Moon routed to the Sun's segment appears where the Sun appears
    # (neither is deflected), while its speed stays the Moon's: the analytic
    # speed comes from the public states.
    routes = body_specs(catalog)
    routes["Moon"] = routes["Sun"]
    moon, sun = call(planetary, "analytic", catalog, bodies=["Moon", "Sun"], body_specs=routes)
    assert moon[1] == pytest.approx(sun[1], abs=1e-9)
    assert moon[2] == pytest.approx(sun[2], abs=1e-9)
    assert moon[3] == pytest.approx(sun[3], rel=1e-9)
    assert 11.0 < moon[4] < 16.0


def test_first_key_converting_to_a_name_keeps_its_route(planetary, catalog):
    # The binding library converts bytes keys to the same name as str ones.
    routes = body_specs(catalog)
    first_sun = {"Moon": routes["Sun"], b"Moon": routes["Moon"]}
    first_moon = {"Moon": routes["Moon"], b"Moon": routes["Sun"]}
    as_sun = call(planetary, "analytic", catalog, bodies=["Moon"], body_specs=first_sun)[0]
    as_moon = call(planetary, "analytic", catalog, bodies=["Moon"], body_specs=first_moon)[0]
    assert as_moon == call(planetary, "analytic", catalog, bodies=["Moon"])[0]
    assert as_sun[3] > 1e8 > as_moon[3]


def test_routes_of_bodies_not_requested_are_still_loaded(native, catalog):
    handle = native.open_spk_kernel(str(KERNEL_PATH))
    planetary = native.NativePlanetaryEvaluator(handle)
    call(planetary, "analytic", catalog, bodies=["Sun"])
    handle.close()
    assert len(call(planetary, "analytic", catalog)) == len(BODIES)


def test_zero_matrix_fails_only_where_latitude_is_needed(planetary, catalog):
    zero = [[0.0] * 3] * 3
    message = "^native planetary evaluator received a zero-magnitude equatorial vector$"
    with pytest.raises(RuntimeError, match=message):
        call(planetary, "analytic", catalog, rotation_matrix=zero)
    with pytest.raises(RuntimeError, match=message):
        call(planetary, "central", catalog, rotation_matrix=zero)
    rows = call(planetary, "central", catalog, rate_minus_rotation_matrix=zero, rate_plus_rotation_matrix=zero)
    assert all(row[4] == 0.0 and row[5] is False for row in rows)


def test_negative_step_reverses_the_sign(planetary, catalog):
    forward = call(planetary, "central", catalog)
    backward = call(planetary, "central", catalog, rate_step_days=-0.01)
    assert [row[4] for row in backward] == [-row[4] for row in forward]
    assert [row[:4] for row in backward] == [row[:4] for row in forward]


# --- failures, in the order they are raised ---------------------------------

def with_public(catalog, count=14, **replace):
    specs = public_specs(catalog)[:count]
    for index, value in replace.items():
        specs[int(index[1:])] = value
    return specs


def routes_with(catalog, **changes):
    routes = body_specs(catalog)
    for name, route in changes.items():
        if route is None:
            del routes[name]
        else:
            routes[name] = route
    return routes


COUNT = "^admitted planetary evaluator requires 14 public route specs$"
NO_SEGMENT = "^SPK segment payload has no matching descriptor coverage$"
COVERAGE = "^SPK evaluator epoch is outside descriptor coverage$"
CAST = "^Unable to cast Python instance of type "

# (id, changes built from the catalogue, exception, message pattern)
FAILURES = [
    ("public spec of two", lambda c: dict(public_specs=with_public(c, p0=(1, 2))),
     RuntimeError, "^public segment spec must be a 3-tuple$"),
    ("public spec of four", lambda c: dict(public_specs=with_public(c, p3=(1, 2, 3, 4))),
     RuntimeError, "^public segment spec must be a 3-tuple$"),
    ("public spec element float", lambda c: dict(public_specs=with_public(c, p1=(1.0, 2, 2))),
     RuntimeError, CAST),
    ("public spec element beyond 32 bits", lambda c: dict(public_specs=with_public(c, p1=(2**31, 2, 2))),
     RuntimeError, CAST),
    ("public spec not iterable", lambda c: dict(public_specs=with_public(c, p2=5)), TypeError, None),
    ("body spec of two before public count", lambda c: dict(public_specs=[], body_specs=routes_with(c, Sun=[(1, 2)])),
     RuntimeError, "^body segment spec must be a 3-tuple$"),
    ("public spec shape before body spec shape",
     lambda c: dict(public_specs=with_public(c, p0=(1, 2)), body_specs=routes_with(c, Sun=[(1, 2)])),
     RuntimeError, "^public segment spec must be a 3-tuple$"),
    ("body route not iterable", lambda c: dict(body_specs=routes_with(c, Sun=7)), TypeError, None),
    ("body key not a string", lambda c: dict(body_specs={**body_specs(c), 3: []}), RuntimeError, CAST),
    ("matrix shape before public count", lambda c: dict(public_specs=[], rotation_matrix=MATRIX[:2]),
     RuntimeError, "^mat3 must have exactly 3 rows$"),
    ("matrix row shape", lambda c: dict(rotation_matrix=[MATRIX[0], MATRIX[1], MATRIX[2] + [0.0]]),
     RuntimeError, "^mat3 rows must have exactly 3 columns$"),
    ("no public specs", lambda c: dict(public_specs=[]), RuntimeError, COUNT),
    ("thirteen public specs with an unknown key", lambda c: dict(public_specs=with_public(c, 13, p0=(1, 2, 2))),
     RuntimeError, COUNT),
    ("fifteen public specs", lambda c: dict(public_specs=with_public(c) + [with_public(c)[0]]), RuntimeError, COUNT),
    ("unknown public key before a bad epoch", lambda c: dict(public_specs=with_public(c, p5=(1, 2, 2)),
                                                           epoch_tdb=1e9), ValueError, NO_SEGMENT),
    ("key with the wrong data type", lambda c: dict(public_specs=with_public(c, p5=(*with_public(c)[5][:2], 3))),
     ValueError, NO_SEGMENT),
    ("unknown key of a route not requested", lambda c: dict(bodies=["Sun"], body_specs=routes_with(c, Pluto=[(9, 9, 2)])),
     ValueError, NO_SEGMENT),
    ("epoch before the kernel, before names", lambda c: dict(epoch_tdb=KERNEL_START_JD - 1.0, bodies=["Earth"]),
     ValueError, COVERAGE),
    ("epoch after the kernel", lambda c: dict(epoch_tdb=KERNEL_END_JD + 1e-3), ValueError, COVERAGE),
    ("epoch not a number", lambda c: dict(epoch_tdb=math.nan), ValueError, COVERAGE),
    ("epoch infinite", lambda c: dict(epoch_tdb=math.inf), ValueError, COVERAGE),
    ("the Earth is not a body", lambda c: dict(bodies=["Sun", "Earth"]),
     RuntimeError, "^admitted evaluator received unsupported body: Earth$"),
    ("names are case-sensitive", lambda c: dict(bodies=["sun"]),
     RuntimeError, "^admitted evaluator received unsupported body: sun$"),
    ("a trailing blank", lambda c: dict(bodies=["Mars "]),
     RuntimeError, "^admitted evaluator received unsupported body: Mars $"),
    ("name checked before an earlier missing route",
     lambda c: dict(bodies=["Mars", "Vulcan"], body_specs=routes_with(c, Mars=None)),
     RuntimeError, "^admitted evaluator received unsupported body: Vulcan$"),
    ("missing route", lambda c: dict(bodies=["Venus", "Mars"], body_specs=routes_with(c, Mars=None)),
     RuntimeError, "^missing admitted route specs for body: Mars$"),
    ("retarded epoch before the kernel", lambda c: dict(bodies=["Sun"], epoch_tdb=KERNEL_START_JD + 1e-3),
     ValueError, COVERAGE),
    ("first missing route in request order",
     lambda c: dict(bodies=["Sun", "Pluto", "Mars"], body_specs=routes_with(c, Mars=None, Pluto=None)),
     RuntimeError, "^missing admitted route specs for body: Pluto$"),
]


@BOTH
@pytest.mark.parametrize("changes, error, message", [case[1:] for case in FAILURES],
                         ids=[case[0] for case in FAILURES])
def test_failures(planetary, catalog, method, changes, error, message):
    with pytest.raises(error, match=message):
        call(planetary, method, catalog, **changes(catalog))


@BOTH
def test_keys_load_public_in_order_then_routes(native, catalog, method):
    # Once the handle is closed, only the keys that reached the map before a
    # failed load still evaluate.
    good = public_specs(catalog)
    handle = native.open_spk_kernel(str(KERNEL_PATH))
    planetary = native.NativePlanetaryEvaluator(handle)
    with pytest.raises(ValueError, match=NO_SEGMENT):
        call(planetary, method, catalog, public_specs=good[:5] + [(1, 2, 2)] + good[6:])
    handle.close()
    assert call(planetary, method, catalog, bodies=[], body_specs={}, public_specs=good[:5] * 2 + good[:4]) == []
    with pytest.raises(RuntimeError, match=f"^{CLOSED}$"):
        call(planetary, method, catalog, bodies=[], body_specs={}, public_specs=good[:5] + good[6:7] + good[:4] * 2)

    # The Earth's key (public 2) is on no route: it is loaded only because
    # the public keys come before the route keys.
    handle = native.open_spk_kernel(str(KERNEL_PATH))
    planetary = native.NativePlanetaryEvaluator(handle)
    with pytest.raises(ValueError, match=NO_SEGMENT):
        call(planetary, method, catalog, body_specs=routes_with(catalog, Pluto=[(9, 9, 2)]))
    handle.close()
    assert call(planetary, method, catalog, bodies=[], body_specs={}) == []


def test_empty_body_list_still_evaluates_the_public_segments(planetary, catalog):
    with pytest.raises(ValueError, match=COVERAGE):
        call(planetary, "analytic", catalog, bodies=[], epoch_tdb=KERNEL_END_JD + 1.0)


WRONG_KINDS = [
    ("bodies a str", dict(bodies="Sun")),
    ("bodies holding a number", dict(bodies=["Sun", 4])),
    ("public specs a number", dict(public_specs=14)),
    ("body specs a list", dict(body_specs=[("Sun", [(1, 2, 3)])])),
    ("matrix a number", dict(rotation_matrix=1.0)),
    ("epoch a str", dict(epoch_tdb="2451545.0")),
    ("obliquity None", dict(obliquity_deg=None)),
]


@BOTH
@pytest.mark.parametrize("changes", [case[1] for case in WRONG_KINDS], ids=[case[0] for case in WRONG_KINDS])
def test_wrong_python_kinds_are_type_errors(planetary, catalog, method, changes):
    with pytest.raises(TypeError):
        call(planetary, method, catalog, **changes)


STEP = "^rate_step_days must be finite and non-zero$"

SPEED_FAILURES = [
    ("zero step", dict(rate_step_days=0.0), ValueError, STEP),
    ("negative zero step", dict(rate_step_days=-0.0), ValueError, STEP),
    ("NaN step", dict(rate_step_days=math.nan), ValueError, STEP),
    ("infinite step", dict(rate_step_days=-math.inf), ValueError, STEP),
    ("minus matrix shape", dict(rate_minus_rotation_matrix=MATRIX[:1]), RuntimeError, "^mat3 must have exactly 3 rows$"),
    ("plus matrix shape after minus", dict(rate_plus_rotation_matrix=[[1.0, 0.0]] * 3),
     RuntimeError, "^mat3 rows must have exactly 3 columns$"),
    ("centre matrix before minus matrix",
     dict(rotation_matrix=[[1.0, 0.0]] * 3, rate_minus_rotation_matrix=MATRIX[:1]),
     RuntimeError, "^mat3 rows must have exactly 3 columns$"),
    ("minus matrix before plus matrix",
     dict(rate_minus_rotation_matrix=MATRIX[:1], rate_plus_rotation_matrix=[[1.0, 0.0]] * 3),
     RuntimeError, "^mat3 must have exactly 3 rows$"),
    ("minus epoch outside", dict(rate_minus_epoch_tdb=KERNEL_START_JD - 5.0), ValueError, COVERAGE),
    ("plus epoch not a number", dict(rate_plus_epoch_tdb=math.nan), ValueError, COVERAGE),
    ("centre fails before minus", dict(rotation_matrix=[[0.0] * 3] * 3, rate_minus_epoch_tdb=math.nan),
     RuntimeError, "^native planetary evaluator received a zero-magnitude equatorial vector$"),
]


@pytest.mark.parametrize("changes, error, message", [case[1:] for case in SPEED_FAILURES],
                         ids=[case[0] for case in SPEED_FAILURES])
def test_speed_method_failures(planetary, catalog, changes, error, message):
    with pytest.raises(error, match=message):
        call(planetary, "central", catalog, **changes)


def test_matrix_shape_is_reported_before_the_step(planetary, catalog):
    with pytest.raises(RuntimeError, match="^mat3 must have exactly 3 rows$"):
        call(planetary, "central", catalog, rate_step_days=0.0, rate_plus_rotation_matrix=[])


def test_step_is_refused_before_the_public_count(planetary, catalog):
    with pytest.raises(ValueError, match=STEP):
        call(planetary, "central", catalog, rate_step_days=0.0, public_specs=[])


# --- threads ----------------------------------------------------------------

@BOTH
def test_evaluation_releases_the_lock(planetary, catalog, method):
    # Some thousand requested bodies keep the native work busy for
    # milliseconds.
    many = list(BODIES) * 300
    assert ran_alongside(lambda: call(planetary, method, catalog, bodies=many))


def test_construction_keeps_the_lock(native, kernel):
    assert not ran_alongside(lambda: [native.NativePlanetaryEvaluator(kernel) for _ in range(1000)])


@pytest.mark.threads
def test_threads_sharing_one_evaluator_match_a_serial_run(native, catalog):
    epochs = [2430000.5 + 211.37 * k for k in range(48)]
    frames = {jd: true_ecliptic_of_date(jd) for jd in epochs}

    def run(planetary, jd):
        matrix, obliquity = frames[jd]
        rows = planetary.evaluate_all_planets_apparent_geocentric_ecliptic(
            list(BODIES), public_specs(catalog), body_specs(catalog), jd, obliquity, matrix)
        rows += planetary.evaluate_all_planets_apparent_with_speed(
            list(BODIES), public_specs(catalog), body_specs(catalog), jd, obliquity, matrix,
            0.01, jd - 0.01, obliquity, matrix, jd + 0.01, obliquity, matrix)
        return rows

    serial_evaluator = native.NativePlanetaryEvaluator(native.open_spk_kernel(str(KERNEL_PATH)))
    serial = {jd: run(serial_evaluator, jd) for jd in epochs}

    # A fresh evaluator on a fresh handle, so that the threads also race to
    # fill the segment map.
    shared = native.NativePlanetaryEvaluator(native.open_spk_kernel(str(KERNEL_PATH)))
    results = {}
    errors = []
    barrier = threading.Barrier(8)

    def worker(offset):
        try:
            barrier.wait()
            for jd in epochs[offset::8] + epochs[::-1][offset::8]:
                results.setdefault(jd, []).append(run(shared, jd))
        except Exception as error:  # pragma: no cover - reported below
            errors.append(error)

    threads = [threading.Thread(target=worker, args=(k,)) for k in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not errors
    assert set(results) == set(epochs)
    for jd, runs in results.items():
        for rows in runs:
            assert rows == serial[jd]

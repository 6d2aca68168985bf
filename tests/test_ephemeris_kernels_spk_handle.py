"""The SPK kernel handle: opening, the bounded segment cache, closing, batch
requests, and eight threads through one handle."""

import os
import shutil
import threading

import numpy as np
import pytest

from _orvix_native import SpkSegmentEvaluator, open_spk_kernel, read_daf_catalog
from kernel_support import (
    de421,  # noqa: F401  (fixture)
    kernels,  # noqa: F401  (fixture)
    orbit_states,
    segment_key,
    smooth_records,
    spice,  # noqa: F401  (fixture)
    spk_file,
    write_spk_segments,
)

J2000 = 2451545.0
CACHE_VARIABLE = "ORVIX_NATIVE_SEGMENT_CACHE_MAX"


@pytest.fixture
def cache_bound(monkeypatch):
    def set_bound(value):
        if value is None:
            monkeypatch.delenv(CACHE_VARIABLE, raising=False)
        else:
            monkeypatch.setenv(CACHE_VARIABLE, value)
    return set_bound


@pytest.fixture
def four_segments(tmp_path, spice):
    """Bodies 1 to 3 as type 2, 3 and 13, and body 4 as type 2 again."""
    epochs_s = np.linspace(0.0, 4000.0, 11)
    path = write_spk_segments(tmp_path / "four.bsp", [
        (2, dict(records=smooth_records(4, 3, 6, 1), first_s=0.0, intlen_s=1000.0, body=1, center=0)),
        (3, dict(records=smooth_records(4, 6, 6, 2), first_s=0.0, intlen_s=1000.0, body=2, center=0)),
        (13, dict(epochs_s=epochs_s, states=orbit_states(epochs_s), degree=3, body=3, center=0)),
        (2, dict(records=smooth_records(2, 3, 4, 4), first_s=0.0, intlen_s=2000.0, body=4, center=0)),
    ])
    return path, [segment_key(s["descriptor"]) for s in read_daf_catalog(str(path))["summaries"]]


INSIDE_JD = J2000 + 1500.0 / 86400.0


@pytest.mark.parametrize("value, bound", [
    (None, 16), ("", 16), ("abc", 16), ("5x", 16), ("0x10", 16), ("7 ", 16), (" 7", 7), ("+7", 7),
    ("0", 0), ("1", 1), ("-1", 2**64 - 1), ("18446744073709551616", 2**64 - 1), ("00042", 42),
])
def test_cache_bound_from_the_environment(kernels, cache_bound, value, bound):
    cache_bound(value)
    handle = open_spk_kernel(str(kernels / "spkw02_ex.bsp"))
    assert handle.segment_cache_limit() == bound


def test_cache_bound_is_read_when_the_handle_opens(kernels, cache_bound):
    cache_bound("3")
    handle = open_spk_kernel(str(kernels / "spkw02_ex.bsp"))
    cache_bound("9")
    assert handle.segment_cache_limit() == 3
    assert open_spk_kernel(str(kernels / "spkw02_ex.bsp")).segment_cache_limit() == 9


def test_least_recently_used_segment_leaves_first(four_segments, cache_bound):
    path, (a, b, c, _) = four_segments
    cache_bound("2")
    handle = open_spk_kernel(str(path))
    first_a = handle.load_segment_evaluator(*a)
    first_b = handle.load_segment_evaluator(*b)
    assert handle.load_segment_evaluator(*a) is first_a
    handle.load_segment_evaluator(*c)
    assert handle.segment_cache_size() == 2
    assert handle.load_segment_evaluator(*a) is first_a
    again_b = handle.load_segment_evaluator(*b)  # was evicted: read anew
    assert again_b is not first_b
    # The evicted evaluator lives on with its other owner.
    assert first_b.position(INSIDE_JD) == again_b.position(INSIDE_JD)


def test_bound_zero_caches_nothing(four_segments, cache_bound):
    path, (a, *_) = four_segments
    cache_bound("0")
    handle = open_spk_kernel(str(path))
    assert handle.load_segment_evaluator(*a) is not handle.load_segment_evaluator(*a)
    assert handle.segment_cache_size() == 0


def test_cached_evaluator_is_one_object_for_every_caller(four_segments):
    path, keys = four_segments
    handle = open_spk_kernel(str(path))
    for key in keys:
        evaluator = handle.load_segment_evaluator(*key)
        assert isinstance(evaluator, SpkSegmentEvaluator)
        assert handle.load_segment_evaluator(*key) is evaluator
    assert handle.segment_cache_size() == 4


def test_close_is_repeatable_and_loaded_evaluators_survive_it(four_segments, cache_bound):
    path, (a, b, c, d) = four_segments
    cache_bound(None)
    handle = open_spk_kernel(str(path))
    catalog = handle.catalog()
    kept = [handle.load_segment_evaluator(*key) for key in (a, c)]
    before = [e.position(INSIDE_JD) for e in kept]
    handle.close()
    handle.close()
    assert handle.segment_cache_size() == 0
    assert handle.segment_cache_limit() == 16
    assert handle.catalog() == catalog
    assert [e.position(INSIDE_JD) for e in kept] == before
    closed_calls = [
        lambda: handle.load_segment_evaluator(*a),
        lambda: handle.segment_position(*b, INSIDE_JD),
        lambda: handle.segment_position_and_velocity(*d, INSIDE_JD),
        lambda: handle.batch_segment_position_and_velocity([a], INSIDE_JD),
        lambda: handle.batch_segment_position_requests([(*a, INSIDE_JD)]),
    ]
    for call in closed_calls:
        with pytest.raises(RuntimeError, match="^native SPK kernel handle is closed$"):
            call()
    assert handle.batch_segment_position_and_velocity([], INSIDE_JD) == []
    assert handle.batch_segment_position_requests([]) == []


def test_moved_file_still_serves_chebyshev_segments_through_the_open_stream(tmp_path, four_segments, cache_bound):
    path, (a, b, c, _) = four_segments
    cache_bound("0")
    handle = open_spk_kernel(str(path))
    expected = handle.segment_position(*a, INSIDE_JD)
    shutil.move(path, tmp_path / "moved.bsp")
    assert handle.segment_position(*a, INSIDE_JD) == expected
    handle.segment_position(*b, INSIDE_JD)
    # Type 13 payloads are read by path.
    with pytest.raises(RuntimeError, match="^unable to open DAF file$"):
        handle.segment_position(*c, INSIDE_JD)


def test_naif_daf_kernels_open_in_both_byte_orders(tmp_path, kernels):
    # The same file with the pre-"DAF/" ID word: the byte order then comes
    # from ND and the marker bytes are ignored.
    from kernel_support import to_big_endian

    for name, source in (("le.bsp", kernels / "spkw02_ex.bsp"),
                         ("be.bsp", to_big_endian(kernels / "spkw02_ex.bsp", tmp_path / "twin.bsp"))):
        data = bytearray(source.read_bytes())
        data[0:8] = b"NAIF/DAF"
        data[88:96] = b"\x00" * 8
        (tmp_path / name).write_bytes(bytes(data))
    little, big = (open_spk_kernel(str(tmp_path / n)) for n in ("le.bsp", "be.bsp"))
    assert big.catalog()["little_endian"] is False
    assert big.segment_position_and_velocity(385, 432, 2, J2000 + 300 / 86400) == \
        little.segment_position_and_velocity(385, 432, 2, J2000 + 300 / 86400)


def test_first_summary_with_the_key_supplies_the_coverage(tmp_path):
    from kernel_support import chebyshev_segment_words

    words = chebyshev_segment_words(0.0, 100.0, [[[1.0], [2.0], [3.0]]])
    path = tmp_path / "twice.bsp"
    (start_i, end_i), = spk_file(path, [((0.0, 50.0), (1, 0, 1, 2), b"FIRST", words)])
    # A second summary naming the same words, with a wider coverage.
    data = bytearray(path.read_bytes())
    import struct

    data[1024 + 16:1024 + 24] = struct.pack("<d", 2.0)
    data[1024 + 64:1024 + 104] = struct.pack("<2d6i", 0.0, 100.0, 1, 0, 1, 2, start_i, end_i)
    path.write_bytes(bytes(data))
    handle = open_spk_kernel(str(path))
    assert handle.segment_position(start_i, end_i, 2, J2000 + 50.0 / 86400) == [1.0, 2.0, 3.0]
    with pytest.raises(ValueError, match="^SPK evaluator epoch is outside descriptor coverage$"):
        handle.segment_position(start_i, end_i, 2, J2000 + 60.0 / 86400)


def test_one_failed_read_does_not_poison_later_loads(tmp_path):
    # Summary 1 points past the end of the file, summary 2 before its start;
    # both leave the shared stream failed.
    from kernel_support import chebyshev_segment_words
    import struct

    words = chebyshev_segment_words(0.0, 100.0, [[[1.0], [2.0], [3.0]]])
    path = tmp_path / "poison.bsp"
    (start_i, end_i), = spk_file(path, [((0.0, 100.0), (1, 0, 1, 2), b"GOOD", words)])
    data = bytearray(path.read_bytes())
    data[1024 + 16:1024 + 24] = struct.pack("<d", 3.0)
    data[1024 + 64:1024 + 104] = struct.pack("<2d6i", 0.0, 100.0, 2, 0, 1, 2, 1000, 100000)
    data[1024 + 104:1024 + 144] = struct.pack("<2d6i", 0.0, 100.0, 3, 0, 1, 2, 1, 2)
    path.write_bytes(bytes(data))
    handle = open_spk_kernel(str(path))
    for bad, message in (((1000, 100000, 2), "failed to read SPK segment metadata"),
                         ((1, 2, 2), "failed to seek SPK segment metadata")):
        with pytest.raises(RuntimeError) as error:
            handle.load_segment_evaluator(*bad)
        assert str(error.value) == message
        assert handle.segment_position(start_i, end_i, 2, J2000 + 50.0 / 86400) == [1.0, 2.0, 3.0]
        handle.close()
        handle = open_spk_kernel(str(path))


# Batch requests -----------------------------------------------------------

def test_batches_equal_single_calls(four_segments):
    path, keys = four_segments
    handle = open_spk_kernel(str(path))
    jd, jd2 = J2000, 1234.5 / 86400
    singles = [handle.segment_position_and_velocity(*key, jd, jd2) for key in keys]
    batch = handle.batch_segment_position_and_velocity([list(keys[0])] + keys[1:] + keys[:2], jd, jd2)
    assert batch == singles + singles[:2]
    assert all(isinstance(item, tuple) for item in batch)
    requests = [(*keys[0], jd, jd2), (*keys[1], jd + jd2), [*keys[2], jd + jd2, 0.0], (*keys[3], jd, jd2)]
    expected = [handle.segment_position(*r[:3], *r[3:]) for r in requests]
    assert handle.batch_segment_position_requests(requests) == expected
    assert handle.batch_segment_position_requests([(*keys[0], jd + jd2)]) == \
        handle.batch_segment_position_requests([(*keys[0], jd + jd2, 0.0)])


SPEC_MESSAGE = "segment spec must be a 3-tuple of (start_i, end_i, data_type)"
REQUEST_MESSAGE = ("segment request must be a 4-tuple of (start_i, end_i, data_type, jd) or 5-tuple of "
                   "(start_i, end_i, data_type, jd, jd2)")


@pytest.mark.parametrize("batch, error, message", [
    (lambda k: ("specs", [k[0], k[1][:2]]), RuntimeError, SPEC_MESSAGE),
    (lambda k: ("specs", [k[0], (*k[1], 2)]), RuntimeError, SPEC_MESSAGE),
    (lambda k: ("specs", [k[0], (float(k[1][0]), *k[1][1:])]), RuntimeError, None),
    (lambda k: ("specs", [k[0], (2**31, *k[1][1:])]), RuntimeError, None),
    (lambda k: ("specs", [k[0], 5]), TypeError, None),
    (lambda k: ("requests", [(*k[0], INSIDE_JD), k[1]]), RuntimeError, REQUEST_MESSAGE),
    (lambda k: ("requests", [(*k[0], INSIDE_JD), (*k[1], INSIDE_JD, 0.0, 1.0)]), RuntimeError, REQUEST_MESSAGE),
    (lambda k: ("requests", [(*k[0], "noon")]), RuntimeError, None),
])
def test_batch_input_errors_come_before_any_segment_is_read(four_segments, batch, error, message):
    path, keys = four_segments
    handle = open_spk_kernel(str(path))
    kind, items = batch(keys)
    with pytest.raises(error) as raised:
        if kind == "specs":
            handle.batch_segment_position_and_velocity(items, INSIDE_JD)
        else:
            handle.batch_segment_position_requests(items)
    if message is not None:
        assert str(raised.value) == message
    assert handle.segment_cache_size() == 0


def test_batch_is_all_or_nothing_but_keeps_what_it_cached(four_segments):
    path, (a, b, *_) = four_segments
    handle = open_spk_kernel(str(path))
    with pytest.raises(ValueError, match="^SPK segment payload has no matching descriptor coverage$"):
        handle.batch_segment_position_and_velocity([a, b, (a[0], a[1], 3)], INSIDE_JD)
    assert handle.segment_cache_size() == 2
    with pytest.raises(ValueError, match="^SPK evaluator epoch is outside descriptor coverage$"):
        handle.batch_segment_position_requests([(*a, INSIDE_JD), (*b, J2000 - 1.0)])


def test_batch_accepts_any_iterable(four_segments):
    path, keys = four_segments
    handle = open_spk_kernel(str(path))
    from_generator = handle.batch_segment_position_and_velocity((k for k in keys), INSIDE_JD)
    assert from_generator == handle.batch_segment_position_and_velocity(keys, INSIDE_JD)
    assert handle.batch_segment_position_requests(iter([(*keys[0], INSIDE_JD)])) == [
        handle.segment_position(*keys[0], INSIDE_JD)]


# Threads ------------------------------------------------------------------

@pytest.mark.threads
def test_eight_threads_through_one_handle_with_a_one_entry_cache(de421, cache_bound):
    cache_bound("1")
    handle = open_spk_kernel(str(de421))
    keys = [segment_key(s["descriptor"]) for s in handle.catalog()["summaries"]]
    rng = np.random.default_rng(8)
    plans = [[(keys[i], float(jd)) for i, jd in zip(rng.integers(0, len(keys), 30),
                                                     rng.uniform(2414900.0, 2471100.0, 30))]
             for _ in range(8)]
    cache_bound("16")
    serial_handle = open_spk_kernel(str(de421))
    serial = [[serial_handle.segment_position_and_velocity(*key, jd) for key, jd in plan] for plan in plans]

    results = [None] * 8
    failures = []
    start = threading.Barrier(8)

    def run(index):
        try:
            start.wait()
            results[index] = [handle.segment_position_and_velocity(*key, jd) for key, jd in plans[index]]
        except BaseException as error:  # reported below, on the main thread
            failures.append(error)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []
    assert results == serial
    assert handle.segment_cache_size() == 1


@pytest.mark.threads
def test_cache_bound_is_read_safely_while_another_thread_writes_the_environment(kernels, cache_bound):
    cache_bound("3")
    stop = threading.Event()

    def writer():
        values = ("3", "5")
        i = 0
        while not stop.is_set():
            os.environ[CACHE_VARIABLE] = values[i % 2]
            i += 1

    thread = threading.Thread(target=writer)
    thread.start()
    try:
        limits = {open_spk_kernel(str(kernels / "spkw02_ex.bsp")).segment_cache_limit() for _ in range(300)}
    finally:
        stop.set()
        thread.join()
    assert limits <= {3, 5}

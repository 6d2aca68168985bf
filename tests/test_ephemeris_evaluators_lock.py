"""Which evaluator calls let other Python threads run while they work.

A wide Hermite window (1500 states) makes one evaluation take tens of
milliseconds. With the interpreter's forced thread switch put off, another
thread can run during a call only if the call gives up the interpreter lock."""

import pytest

import _orvix_native as native
from kernel_support import orbit_states, spk_file, type13_segment_words
from thread_support import ran_alongside

J2000 = 2451545.0
STATES = 1500
EPOCHS_S = [10.0 * k for k in range(STATES)]
STATE_ROWS = orbit_states(EPOCHS_S)
COMPONENT_MAJOR = [row[c] for c in range(6) for row in STATE_ROWS]
EPOCHS_JD = [J2000 + t / 86400.0 for t in EPOCHS_S]
# Inside the table and away from its nodes; a new epoch for every call, so the
# memo never answers.
CALL_EPOCHS = [J2000 + (5003.0 + 977.0 * k) / 86400.0 for k in range(3)]


@pytest.fixture(scope="module")
def wide_segment(tmp_path_factory):
    path = tmp_path_factory.mktemp("lock") / "wide13.bsp"
    words = type13_segment_words(EPOCHS_S, STATE_ROWS, STATES - 1)
    (start_i, end_i), = spk_file(path, [((EPOCHS_S[0], EPOCHS_S[-1]), (301, 3, 1, 13), b"WIDE", words)])
    return native.load_spk_segment_evaluator(str(path), start_i, end_i, True, 13)


def wide_type13():
    return native.Type13Evaluator(EPOCHS_JD, COMPONENT_MAJOR, STATES)


CALLS = {
    "evaluate": lambda segment: [wide_type13().evaluate(jd) for jd in CALL_EPOCHS],
    "evaluate_batch": lambda segment: wide_type13().evaluate_batch(CALL_EPOCHS),
    "position": lambda segment: [segment.position(jd, 0.0) for jd in CALL_EPOCHS],
    "position_and_velocity": lambda segment: [segment.position_and_velocity(CALL_EPOCHS[0], jd - CALL_EPOCHS[0])
                                              for jd in CALL_EPOCHS],
}


@pytest.mark.parametrize("name", sorted(CALLS))
def test_evaluating_releases_the_lock(wide_segment, name):
    assert ran_alongside(lambda: CALLS[name](wide_segment))


def test_construction_keeps_the_lock():
    assert not ran_alongside(lambda: [wide_type13() for _ in range(3)])

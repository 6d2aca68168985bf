"""The two methods every evaluator inherits, and one evaluator shared by threads."""

import math
from concurrent.futures import ThreadPoolExecutor

import pytest

from _orvix_native import FixedStarEvaluator, IEvaluator, NegateEvaluator, RelativeEvaluator, SumEvaluator

STAR = FixedStarEvaluator(88.79, 7.41, 27.5, 10.9, 6.55, 21.9)


def test_batch_of_nothing():
    assert STAR.evaluate_batch([]) == []


def test_batch_rows_are_the_single_states_in_order():
    epochs = (2451545.0, 2451545.0, 2451545.0, 2400000.5, 2451545.0, 0.0, -0.0)
    rows = STAR.evaluate_batch(epochs)
    assert rows == [STAR.evaluate(jd) for jd in epochs]
    assert all(isinstance(v, float) and len(row) == 6 for row in rows for v in row)


def test_batch_failure_returns_no_partial_list():
    with pytest.raises(ValueError, match="^native evaluator epoch must be finite$"):
        STAR.evaluate_batch([2451545.0, math.nan, 2451546.0])


def test_interface_has_no_constructor_of_its_own():
    with pytest.raises(TypeError):
        IEvaluator()


@pytest.mark.threads
def test_one_evaluator_shared_by_threads_matches_a_serial_run():
    a = FixedStarEvaluator(279.2, 38.8, 200.9, 286.2, 130.2, -13.9)
    shared = RelativeEvaluator(SumEvaluator(STAR, a), NegateEvaluator(a))
    # Few distinct epochs in different orders, so that threads meet on memo
    # hits and misses of the same objects.
    base = [2451545.0 + 0.25 * (k % 7) for k in range(3000)]
    orders = [base[k:] + base[:k] for k in range(0, 64, 8)]

    def fresh():
        b = FixedStarEvaluator(279.2, 38.8, 200.9, 286.2, 130.2, -13.9)
        return RelativeEvaluator(SumEvaluator(STAR, b), NegateEvaluator(b))

    serial = [fresh().evaluate_batch(order) for order in orders]
    with ThreadPoolExecutor(max_workers=len(orders)) as pool:
        parallel = list(pool.map(shared.evaluate_batch, orders))
        singles = list(pool.map(lambda order: [shared.evaluate(jd) for jd in order[:300]], orders))
    assert parallel == serial
    assert singles == [rows[:300] for rows in serial]

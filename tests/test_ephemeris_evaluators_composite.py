"""Relative, sum and negation of evaluators: identities, sharing and lifetime."""

import gc
import math
import weakref

import pytest

from _orvix_native import (
    FixedStarEvaluator,
    IEvaluator,
    NegateEvaluator,
    RelativeEvaluator,
    SumEvaluator,
    TtToTdbEvaluator,
)

EPOCHS = [2451545.0, 2460310.625, 2433282.5, -0.0, 1e7]


def star_a():
    return FixedStarEvaluator(101.287, -16.716, -546.01, -1223.07, 379.21, -5.5)


def star_b():
    return FixedStarEvaluator(279.235, 38.784, 200.94, 286.23, 130.23, -13.9)


@pytest.mark.parametrize("jd", EPOCHS)
def test_identities(jd):
    a, b = star_a(), star_b()
    va, vb = a.evaluate(jd), b.evaluate(jd)
    assert RelativeEvaluator(a, a).evaluate(jd) == [0.0] * 6
    assert NegateEvaluator(NegateEvaluator(a)).evaluate(jd) == va
    assert NegateEvaluator(a).evaluate(jd) == [-x for x in va]
    assert SumEvaluator(a, NegateEvaluator(b)).evaluate(jd) == RelativeEvaluator(a, b).evaluate(jd)
    assert RelativeEvaluator(a, b).evaluate(jd) == [x - y for x, y in zip(va, vb)]
    assert SumEvaluator(a, b).evaluate(jd) == [x + y for x, y in zip(va, vb)]


def test_deep_nesting_of_shared_sources():
    a, b = star_a(), star_b()
    chain = a
    for _ in range(200):
        chain = SumEvaluator(chain, NegateEvaluator(RelativeEvaluator(b, b)))
    assert chain.evaluate_batch(EPOCHS) == a.evaluate_batch(EPOCHS)


def build_without_keeping_sources():
    a, b = star_a(), star_b()
    expected = [x - y for x, y in zip(a.evaluate(EPOCHS[1]), b.evaluate(EPOCHS[1]))]
    composite = TtToTdbEvaluator(SumEvaluator(a, NegateEvaluator(b)))
    return composite, weakref.ref(a), expected


def test_composite_keeps_its_sources_alive():
    composite, python_source, expected = build_without_keeping_sources()
    gc.collect()
    assert python_source() is None  # the Python object is gone, its native evaluator is not
    tdb = TtToTdbEvaluator.convert(EPOCHS[1])
    relative = [x - y for x, y in zip(star_a().evaluate(tdb), star_b().evaluate(tdb))]
    assert composite.evaluate(EPOCHS[1]) == relative
    assert relative == pytest.approx(expected, rel=1e-12)


@pytest.mark.parametrize("make", [
    lambda e: RelativeEvaluator(e, e),
    lambda e: SumEvaluator(e, e),
    lambda e: NegateEvaluator(e),
    lambda e: TtToTdbEvaluator(e),
])
@pytest.mark.parametrize("bad", [math.nan, math.inf, -math.inf])
def test_non_finite_epoch_is_refused_by_the_composite(make, bad):
    composite = make(star_a())
    assert isinstance(composite, IEvaluator)
    with pytest.raises(ValueError, match="^native evaluator epoch must be finite$"):
        composite.evaluate(bad)
    with pytest.raises(ValueError, match="^native evaluator epoch must be finite$"):
        composite.evaluate_batch([EPOCHS[0], bad])

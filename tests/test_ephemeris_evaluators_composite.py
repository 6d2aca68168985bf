"""Relative, sum and negation of evaluators: identities, sharing and lifetime."""

import gc
import math
import weakref

import pytest

from _orvix_native import (
    ChebyshevEvaluator,
    FixedStarEvaluator,
    IEvaluator,
    NegateEvaluator,
    RelativeEvaluator,
    SumEvaluator,
    TtToTdbEvaluator,
    Type13Evaluator,
)

EPOCHS = [2451545.0, 2451546.625, 2451550.3, 2451541.5, 2451548.0]


def star_a():
    # Hermite states over the epochs above (and beyond, from the end windows).
    epochs = [2451540.0 + 1.5 * k for k in range(8)]
    states = [math.sin(0.3 * i) * 1e5 if i < 24 else math.cos(0.7 * i) for i in range(48)]
    return Type13Evaluator(epochs, states, 4)


def star_b():
    # Six Chebyshev series over two records of five days from JD 2451540.5.
    coefficients = [math.cos(1.1 * i) * 1e4 / (1 + i % 4) for i in range(2 * 6 * 4)]
    return ChebyshevEvaluator(-4.5 * 86400.0, 5 * 86400.0, 2, 6, 4, coefficients)


def star_c():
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
    a, b = star_a(), star_c()
    chain = a
    for _ in range(200):
        chain = SumEvaluator(chain, NegateEvaluator(RelativeEvaluator(b, b)))
    assert chain.evaluate_batch(EPOCHS) == a.evaluate_batch(EPOCHS)


def build_without_keeping_sources():
    a, b = star_a(), star_b()
    expected = [x - y for x, y in zip(a.evaluate(EPOCHS[1]), b.evaluate(EPOCHS[1]))]
    composite = TtToTdbEvaluator(SumEvaluator(a, NegateEvaluator(b)))
    return composite, SumEvaluator(a, NegateEvaluator(b)), weakref.ref(a), weakref.ref(b), expected


def test_composite_keeps_its_sources_alive():
    composite, plain, python_a, python_b, expected = build_without_keeping_sources()
    gc.collect()
    # The Python objects are gone, their native evaluators are not.
    assert python_a() is None and python_b() is None
    assert plain.evaluate(EPOCHS[1]) == expected
    tdb = TtToTdbEvaluator.convert(EPOCHS[1])
    assert composite.evaluate(EPOCHS[1]) == [x - y for x, y in zip(star_a().evaluate(tdb), star_b().evaluate(tdb))]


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


@pytest.mark.parametrize("make", [
    lambda bad, good: RelativeEvaluator(bad, good),
    lambda bad, good: RelativeEvaluator(good, bad),
    lambda bad, good: SumEvaluator(good, bad),
    lambda bad, good: NegateEvaluator(bad),
    lambda bad, good: TtToTdbEvaluator(SumEvaluator(bad, good)),
])
def test_source_errors_propagate_unchanged(make):
    composite = make(star_b(), star_a())
    with pytest.raises(ValueError, match="^ChebyshevEvaluator epoch is outside payload coverage$"):
        composite.evaluate(2451560.0)

"""Every evaluator constructor and method refuses None, NaN, infinities and
wrong shapes with the system's exception, and never crashes."""

import math

import pytest

import _orvix_native as native

NAN, INF = math.nan, math.inf


def star():
    return native.FixedStarEvaluator(10.0, 20.0, 1.0, 2.0, 3.0, 4.0)


def chebyshev():
    return native.ChebyshevEvaluator(0.0, 86400.0, 1, 3, 2, [1.0, 2.0, 3.0, 4.0, 5.0, 6.0])


def cheb(*arguments):
    return lambda: native.ChebyshevEvaluator(*arguments)


def type13(*arguments):
    return lambda: native.Type13Evaluator(*arguments)


# (label, call, exception, message or None for the binding library's own text)
CASES = [
    ("chebyshev None coefficients", cheb(0.0, 1.0, 1, 1, 1, None), TypeError, None),
    ("chebyshev nested coefficients", cheb(0.0, 1.0, 1, 1, 2, [[1.0, 2.0]]), TypeError, None),
    ("chebyshev text coefficients", cheb(0.0, 1.0, 1, 1, 1, "1"), TypeError, None),
    ("chebyshev negative count", cheb(0.0, 1.0, -1, 1, 1, [1.0]), TypeError, None),
    ("chebyshev float count", cheb(0.0, 1.0, 1.0, 1, 1, [1.0]), TypeError, None),
    ("chebyshev count past 64 bits", cheb(0.0, 1.0, 2**64, 1, 1, [1.0]), TypeError, None),
    ("chebyshev None init", cheb(None, 1.0, 1, 1, 1, [1.0]), TypeError, None),
    ("chebyshev nan init", cheb(NAN, 1.0, 1, 1, 1, [1.0]), ValueError,
     "ChebyshevEvaluator: init and interval must be finite with interval > 0"),
    ("chebyshev inf coefficient", cheb(0.0, 1.0, 1, 1, 1, [INF]), ValueError,
     "ChebyshevEvaluator: coefficients must be finite"),
    ("chebyshev keyword", lambda: native.ChebyshevEvaluator(init=0.0, interval=1.0, record_count=1,
                                                             component_count=1, coefficient_count=1,
                                                             coefficients=[1.0]), TypeError, None),
    ("chebyshev outside", lambda: chebyshev().evaluate(2451546.5), ValueError,
     "ChebyshevEvaluator epoch is outside payload coverage"),
    ("chebyshev far outside", lambda: chebyshev().evaluate(1e308), ValueError,
     "ChebyshevEvaluator epoch is outside payload coverage"),
    ("chebyshev far before", lambda: chebyshev().evaluate(-1e308), ValueError,
     "ChebyshevEvaluator epoch is outside payload coverage"),
    ("type13 None epochs", type13(None, [0.0] * 6, 1), TypeError, None),
    ("type13 nested states", type13([1.0], [[0.0] * 6], 1), TypeError, None),
    ("type13 negative window", type13([1.0], [0.0] * 6, -1), TypeError, None),
    ("type13 nan state", type13([1.0], [0.0] * 5 + [NAN], 1), ValueError, "Type13Evaluator: states must be finite"),
    ("type13 inf epoch", type13([INF], [0.0] * 6, 1), ValueError,
     "Type13Evaluator: epochs must be finite and strictly increasing"),
    ("lagrange empty", lambda: native.LagrangeEvaluator([], [], 0), ValueError,
     "Type13Evaluator: window must be in [1, epoch_count]"),
    ("type13 nan epoch", lambda: native.Type13Evaluator([1.0], [0.0] * 6, 1).evaluate(NAN), ValueError,
     "native evaluator epoch must be finite"),
    ("segment has no constructor", lambda: native.SpkSegmentEvaluator(), TypeError, None),
    ("topocentric None", lambda: native.TopocentricEvaluator(None, 0.0, 0.0, 0.0), ValueError,
     "TopocentricEvaluator requires a source evaluator"),
    ("topocentric missing elevation", lambda: native.TopocentricEvaluator(star(), 0.0, 0.0), TypeError, None),
    ("topocentric None latitude", lambda: native.TopocentricEvaluator(star(), None, 0.0, 0.0), TypeError, None),
    ("topocentric inf epoch", lambda: native.TopocentricEvaluator(star(), 1.0, 2.0, 3.0).evaluate(INF), ValueError,
     "native evaluator epoch must be finite"),
    ("topocentric source error", lambda: native.TopocentricEvaluator(chebyshev(), 1.0, 2.0, 3.0).evaluate(0.0),
     ValueError, "ChebyshevEvaluator epoch is outside payload coverage"),
    ("tt None", lambda: native.TtToTdbEvaluator(None), ValueError, "TtToTdbEvaluator requires a raw evaluator"),
    ("tt keyword None", lambda: native.TtToTdbEvaluator(raw_tdb_evaluator=None), ValueError,
     "TtToTdbEvaluator requires a raw evaluator"),
    ("tt not an evaluator", lambda: native.TtToTdbEvaluator(2451545.0), TypeError, None),
    ("convert nan", lambda: native.TtToTdbEvaluator.convert(NAN), ValueError, "TT evaluator epoch must be finite"),
    ("convert -inf", lambda: native.TtToTdbEvaluator.convert(-INF), ValueError, "TT evaluator epoch must be finite"),
    ("convert text", lambda: native.TtToTdbEvaluator.convert("2451545"), TypeError, None),
    ("relative first None", lambda: native.RelativeEvaluator(None, star()), ValueError,
     "RelativeEvaluator requires a first source evaluator"),
    ("relative second None", lambda: native.RelativeEvaluator(star(), None), ValueError,
     "RelativeEvaluator requires a second source evaluator"),
    ("relative one argument", lambda: native.RelativeEvaluator(star()), TypeError, None),
    ("sum first None", lambda: native.SumEvaluator(None, star()), ValueError,
     "SumEvaluator requires a first source evaluator"),
    ("sum second None", lambda: native.SumEvaluator(star(), None), ValueError,
     "SumEvaluator requires a second source evaluator"),
    ("negate None", lambda: native.NegateEvaluator(None), ValueError, "NegateEvaluator requires a source evaluator"),
    ("negate list", lambda: native.NegateEvaluator([star()]), TypeError, None),
    ("star missing rv", lambda: native.FixedStarEvaluator(1, 2, 3, 4, 5), TypeError, None),
    ("star None", lambda: native.FixedStarEvaluator(None, 2, 3, 4, 5, 6), TypeError, None),
    ("evaluate nan", lambda: star().evaluate(NAN), ValueError, "native evaluator epoch must be finite"),
    ("evaluate inf", lambda: star().evaluate(INF), ValueError, "native evaluator epoch must be finite"),
    ("evaluate None", lambda: star().evaluate(None), TypeError, None),
    ("evaluate keyword", lambda: star().evaluate(epoch=2451545.0), TypeError, None),
    ("batch -inf", lambda: star().evaluate_batch([1.0, -INF]), ValueError, "native evaluator epoch must be finite"),
    ("batch None", lambda: star().evaluate_batch(None), TypeError, None),
    ("batch number", lambda: star().evaluate_batch(2451545.0), TypeError, None),
    ("batch text element", lambda: star().evaluate_batch([1.0, "2"]), TypeError, None),
    ("batch nested", lambda: star().evaluate_batch([[1.0]]), TypeError, None),
]


@pytest.mark.parametrize("call, exception, message", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_refusal(call, exception, message):
    with pytest.raises(exception) as raised:
        call()
    if message is not None:
        assert str(raised.value) == message

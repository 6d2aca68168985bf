"""Every evaluator constructor and method refuses None, NaN, infinities and
wrong shapes with the system's exception, and never crashes."""

import math

import pytest

import _orvix_native as native

NAN, INF = math.nan, math.inf


def star():
    return native.FixedStarEvaluator(10.0, 20.0, 1.0, 2.0, 3.0, 4.0)


# (label, call, exception, message or None for the binding library's own text)
CASES = [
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

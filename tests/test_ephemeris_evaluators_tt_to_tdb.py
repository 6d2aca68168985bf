"""TT to TDB against CSPICE with the real leap-second kernel."""

import math

import pytest
import spiceypy

from _orvix_native import FixedStarEvaluator, NegateEvaluator, TtToTdbEvaluator

J2000 = 2451545.0


@pytest.fixture(scope="module")
def naif_lsk(shared_data):
    spiceypy.furnsh(str(shared_data / "lsk" / "naif0012.tls"))
    yield
    spiceypy.kclear()


# A year of epochs around J2000 and a few far from it: every phase of the
# Earth-Moon barycentre's mean anomaly.
EPOCHS_NEAR_J2000 = [J2000 + 15.2 * k for k in range(-12, 13)] + [2400000.5, 2460000.3, 2488069.5]


@pytest.mark.parametrize("jd_tt", EPOCHS_NEAR_J2000)
def test_convert_matches_cspice(naif_lsk, jd_tt):
    tt_s = (jd_tt - J2000) * 86400.0
    tdb_minus_tt_s = spiceypy.unitim(tt_s, "TT", "TDB") - tt_s
    expected = jd_tt + tdb_minus_tt_s / 86400.0
    # A Julian date near J2000 resolves about 4e-5 s: agreement within one
    # unit in the last place is all the representation allows.
    assert abs(TtToTdbEvaluator.convert(jd_tt) - expected) <= math.ulp(expected)


# Close to JD 0 a Julian date resolves far below a microsecond, so the whole
# periodic term is visible. CSPICE's ET - UTC at the TDB epoch holds it beside
# DELTA_T_A and a whole number of leap seconds.
@pytest.mark.parametrize("jd_tt", [0.0, 1e-3, -7e-4, 0.3, 0.75, -1.0])
def test_periodic_term_matches_cspice_to_the_nanosecond(naif_lsk, jd_tt):
    jd_tdb = TtToTdbEvaluator.convert(jd_tt)
    ours_s = (jd_tdb - jd_tt) * 86400.0
    et_s = (jd_tdb - J2000) * 86400.0
    delta_t_a = spiceypy.gdpool("DELTET/DELTA_T_A", 0, 1)[0]
    leap_part_s = spiceypy.deltet(et_s, "ET") - delta_t_a - ours_s
    assert abs(leap_part_s - round(leap_part_s)) < 1e-9


def test_convert_at_j2000_and_bound():
    # K sin(M0 + EB sin M0) with M0 = 6.239996 rad: about -7.27e-5 s.
    assert (TtToTdbEvaluator.convert(J2000) - J2000) * 86400.0 == pytest.approx(-7.27e-5, abs=4.1e-5)
    for k in range(200):
        jd_tt = 0.25 + 1.83 * k
        assert abs(TtToTdbEvaluator.convert(jd_tt) - jd_tt) * 86400.0 <= 0.001657 + 1e-12


def test_convert_needs_no_leap_second_kernel():
    spiceypy.kclear()
    assert TtToTdbEvaluator.convert(2460000.3) != 2460000.3


@pytest.mark.parametrize("jd_tt", [J2000, 2460123.37, 2415020.5])
def test_evaluator_is_its_source_at_the_converted_epoch(jd_tt):
    # One parsec away and receding at the speed of light: a position that
    # moves visibly within the 0.1 ms of the conversion.
    star = FixedStarEvaluator(279.2, 38.8, 200.9, 286.2, 1000.0, 299792.458)
    source = NegateEvaluator(star)
    wrapped = TtToTdbEvaluator(raw_tdb_evaluator=source)
    assert wrapped.evaluate(jd_tt) == source.evaluate(TtToTdbEvaluator.convert(jd_tt))
    assert wrapped.evaluate(jd_tt) != source.evaluate(jd_tt)
    assert wrapped.evaluate_batch([jd_tt, jd_tt]) == [source.evaluate(TtToTdbEvaluator.convert(jd_tt))] * 2


@pytest.mark.parametrize("bad", [math.nan, math.inf, -math.inf])
def test_convert_refuses_non_finite(bad):
    with pytest.raises(ValueError, match="^TT evaluator epoch must be finite$"):
        TtToTdbEvaluator.convert(jd_tt=bad)

"""Earth rotation angle, sidereal time and the P03 obliquity against ERFA."""

import math

import erfa
import numpy as np
import pytest

ARCSEC_PER_DEG = 3600.0

# 1800-01-01 to 2200-01-01, plus the epochs whose values are pinned below.
JD_1800, JD_2200 = 2378496.5, 2524593.5
EPOCHS = np.concatenate(
    [np.random.default_rng(20240515).uniform(JD_1800, JD_2200, 200), [2451545.0, 2451544.5, JD_1800, JD_2200]]
)

# The rotation angle is formed from (jd - J2000) times the rate in one double,
# so its last bit near 2200 is about 1e-5 arcsec; ERFA splits off whole days.
ROTATION_TOLERANCE_ARCSEC = 5e-5
# The complementary terms keep the nine largest of ERFA's 34 terms; the rest
# add up to a few microarcseconds over these four centuries.
COMPLEMENTARY_TRUNCATION_ARCSEC = 8e-6


def signed_difference_arcsec(a_deg, b_deg):
    return ((a_deg - b_deg + 180.0) % 360.0 - 180.0) * ARCSEC_PER_DEG


@pytest.mark.parametrize(
    "name, jd_ut, expected",
    [
        ("earth_rotation_angle", 2451545.0, 280.46061837504),
        ("greenwich_mean_sidereal_time", 2451545.0, 280.4606224044844),
        ("greenwich_mean_sidereal_time", 2451544.5, 99.96779872239014),
    ],
)
def test_pinned_values(native, name, jd_ut, expected):
    assert getattr(native, name)(jd_ut) == pytest.approx(expected, abs=1e-12)


def test_rotation_angle_and_mean_sidereal_time_match_erfa(native):
    for jd in EPOCHS:
        era = native.earth_rotation_angle(jd)
        gmst = native.greenwich_mean_sidereal_time(jd)
        assert 0.0 <= era < 360.0 and 0.0 <= gmst < 360.0
        assert abs(signed_difference_arcsec(era, math.degrees(erfa.era00(jd, 0.0)))) < ROTATION_TOLERANCE_ARCSEC
        # The polynomial takes its time argument from the UT date itself.
        reference = math.degrees(erfa.gmst06(jd, 0.0, jd, 0.0))
        assert abs(signed_difference_arcsec(gmst, reference)) < ROTATION_TOLERANCE_ARCSEC


def test_complementary_terms_at_j2000(native):
    jd = 2451545.0
    excess = native.apparent_sidereal_time(jd, 0.0, 23.4) - native.greenwich_mean_sidereal_time(jd)
    assert excess * ARCSEC_PER_DEG == pytest.approx(0.002105693, abs=5e-10)


def test_complementary_terms_follow_erfa_series(native):
    for jd in EPOCHS:
        excess = signed_difference_arcsec(
            native.apparent_sidereal_time(jd, 0.0, 23.4), native.greenwich_mean_sidereal_time(jd)
        )
        assert abs(excess - erfa.eect00(jd, 0.0) / erfa.DAS2R) < COMPLEMENTARY_TRUNCATION_ARCSEC


@pytest.mark.parametrize("jd_ut", [2378496.5, 2415020.0, 2451545.0, 2460000.25, 2488069.5, 2524593.5])
def test_apparent_sidereal_time_matches_erfa_equation_of_equinoxes(native, jd_ut):
    dpsi, deps = erfa.nut06a(jd_ut, 0.0)
    eps_true = erfa.obl06(jd_ut, 0.0) + deps
    gast = native.apparent_sidereal_time(jd_ut, math.degrees(dpsi), math.degrees(eps_true))
    # ERFA's equation of the equinoxes with the same obliquity: dpsi cos(eps) + complementary terms.
    reference = erfa.anp(erfa.gmst06(jd_ut, 0.0, jd_ut, 0.0) + erfa.ee00(jd_ut, 0.0, eps_true, dpsi))
    assert 0.0 <= gast < 360.0
    tolerance = ROTATION_TOLERANCE_ARCSEC + COMPLEMENTARY_TRUNCATION_ARCSEC
    assert abs(signed_difference_arcsec(gast, math.degrees(reference))) < tolerance


def test_nutation_in_longitude_enters_through_the_cosine_of_the_obliquity(native):
    jd = 2455000.5
    base = native.apparent_sidereal_time(jd, 0.0, 60.0)
    shifted = native.apparent_sidereal_time(jd, 0.01, 60.0)
    assert shifted - base == pytest.approx(0.005, abs=1e-12)


def test_mean_obliquity_matches_erfa(native):
    assert native.mean_obliquity_p03(2451545.0) == 84381.406 / 3600.0
    for jd in EPOCHS:
        assert native.mean_obliquity_p03(jd) == pytest.approx(math.degrees(erfa.obl06(jd, 0.0)), abs=1e-13)
    # Not reduced: far from J2000 the polynomial runs on.
    far = 2451545.0 + 36525.0 * 200
    assert native.mean_obliquity_p03(far) == pytest.approx(math.degrees(erfa.obl06(far, 0.0)), rel=1e-13)


@pytest.mark.parametrize("value", [math.nan, math.inf, -math.inf])
def test_non_finite_epochs_give_nan_without_failing(native, value):
    assert math.isnan(native.earth_rotation_angle(value))
    assert math.isnan(native.greenwich_mean_sidereal_time(value))
    assert math.isnan(native.apparent_sidereal_time(value, 0.0, 23.4))

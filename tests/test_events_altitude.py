"""Topocentric altitude and the Sun at an altitude, against skyfield."""

import math

import erfa
import numpy as np
import pytest
from skyfield import almanac
from skyfield.api import wgs84
from skyfield.constants import C_AUDAY

from events_support import bodies, nutation, sky  # noqa: F401  (fixtures)
from thread_support import ran_alongside, results_on_threads

pytestmark = pytest.mark.usefixtures("nutation")

GREENWICH = (51.4769, -0.0005)
SYDNEY = (-33.8688, 151.2093)
QUITO = (-0.1807, -78.4678)
TROMSO = (69.6496, 18.9560)
SITES = [GREENWICH, SYDNEY, QUITO, TROMSO]
EPOCHS_TT = [2451545.1, 2460000.3, 2461234.77]


def arcsec(deg):
    return deg * 3600.0


def skyfield_altitude(sky, site, t, vector_au):
    """Altitude of a GCRS vector from the site in skyfield's horizon frame."""
    x, y, z = wgs84.latlon(*site).rotation_at(t) @ vector_au
    return math.degrees(math.atan2(z, math.hypot(x, y)))


def native_altitude(native, target, t, site, **options):
    delta_t = (t.tt - t.ut1) * 86400.0
    return native.target_topocentric_altitude(target, t.ut1, *site, delta_t=delta_t, **options)


@pytest.mark.parametrize("name", ["sun", "moon"])
@pytest.mark.parametrize("site", SITES)
@pytest.mark.parametrize("jd_tt", EPOCHS_TT)
def test_geometric_altitude_matches_skyfield(native, bodies, sky, name, site, jd_tt):
    t = sky.ts.tt_jd(jd_tt)
    geometric = (sky.eph[name] - (sky.earth + wgs84.latlon(*site))).at(t).position.au
    target = bodies.sun_tt if name == "sun" else bodies.moon_tt
    got = native_altitude(native, target, t, site, use_refraction=False)
    assert arcsec(got - skyfield_altitude(sky, site, t, geometric)) == pytest.approx(0.0, abs=0.01)


def site_gcrs_au(sky, site, t):
    return wgs84.latlon(*site).at(t).position.au


@pytest.mark.parametrize("site", SITES)
@pytest.mark.parametrize("jd_tt", EPOCHS_TT)
def test_sun_with_the_earth_evaluator_is_the_apparent_place(native, bodies, sky, site, jd_tt):
    # skyfield's geocentric apparent Sun (light time, deflection, aberration by
    # the Earth's barycentric velocity) seen from the site: the native model
    # has no diurnal aberration, so the topocentric apparent place of skyfield
    # (which has it, up to 0.3") is not the reference.
    t = sky.ts.tt_jd(jd_tt)
    apparent = sky.earth.at(t).observe(sky.eph["sun"]).apparent().position.au - site_gcrs_au(sky, site, t)
    got = native_altitude(native, bodies.sun_tt, t, site, use_refraction=False, earth_eval=bodies.earth_tt)
    assert arcsec(got - skyfield_altitude(sky, site, t, apparent)) == pytest.approx(0.0, abs=0.05)


@pytest.mark.parametrize("site", [GREENWICH, SYDNEY, QUITO])
def test_moon_is_aberrated_without_light_time(native, bodies, sky, site):
    # Kept as it is: the Moon's geometric place turned by the Earth's velocity,
    # with no light-time correction; that misses the apparent Moon by the
    # Earth's motion during the 1.3 s light time, several arcseconds.
    t = sky.ts.tt_jd(2461234.77)
    geometric = (sky.eph["moon"] - sky.earth).at(t).position.au
    distance = np.linalg.norm(geometric)
    turned = geometric + sky.earth.at(t).velocity.au_per_d * distance / C_AUDAY
    turned *= distance / np.linalg.norm(turned)
    apparent = sky.earth.at(t).observe(sky.eph["moon"]).apparent().position.au
    got = native_altitude(native, bodies.moon_tt, t, site, use_refraction=False, earth_eval=bodies.earth_tt)
    site_au = site_gcrs_au(sky, site, t)
    assert arcsec(got - skyfield_altitude(sky, site, t, turned - site_au)) == pytest.approx(0.0, abs=0.05)
    assert abs(arcsec(got - skyfield_altitude(sky, site, t, apparent - site_au))) > 5.0


def test_no_earth_evaluator_is_no_aberration(native, bodies):
    resting_earth = native.FixedStarEvaluator(0, 0, 0, 0, 0, 0)
    for target in (bodies.sun_tt, bodies.moon_tt):
        plain = native.target_topocentric_altitude(target, 2460500.2, 40.0, 10.0, earth_eval=None)
        resting = native.target_topocentric_altitude(target, 2460500.2, 40.0, 10.0, earth_eval=resting_earth)
        assert resting == pytest.approx(plain, abs=1e-12)


@pytest.fixture(scope="module")
def sun_at_horizon(native, bodies):
    """JD UT at which the geometric Sun stands at 0, -4.99 and -5.01 degrees
    over Greenwich on a March evening."""
    return {alt: native.find_sun_at_alt(bodies.sun_tt, 2460389.5, *GREENWICH, alt, False)
            for alt in (0.0, -4.99, -5.01)}


def refraction(native, bodies, jd_ut, **options):
    site = GREENWICH
    refracted = native.target_topocentric_altitude(bodies.sun_tt, jd_ut, *site, **options)
    geometric = native.target_topocentric_altitude(bodies.sun_tt, jd_ut, *site, use_refraction=False)
    return refracted - geometric


@pytest.mark.parametrize("pressure_mbar, temperature_c, expected_deg", [
    # Bennett: 1.02' / tan(10.3 / 5.11 deg) at the horizon, scaled by P / 1010 and 283 / (273 + T).
    (1010.0, 10.0, 0.483032),
    (1013.25, 10.0, 0.483032 * 1013.25 / 1010.0),
    (1010.0, -20.0, 0.483032 * 283.0 / 253.0),
    (0.0, 10.0, 0.0),
])
def test_refraction_at_the_horizon(native, bodies, sun_at_horizon, pressure_mbar, temperature_c, expected_deg):
    got = refraction(native, bodies, sun_at_horizon[0.0], pressure_mbar=pressure_mbar, temperature_c=temperature_c)
    assert got == pytest.approx(expected_deg, abs=2e-6)


def test_refraction_stops_at_minus_five_degrees(native, bodies, sun_at_horizon):
    assert refraction(native, bodies, sun_at_horizon[-5.01]) == 0.0
    assert refraction(native, bodies, sun_at_horizon[-4.99]) > 0.0
    # Deep below the horizon (Greenwich, midnight in December).
    assert refraction(native, bodies, 2460665.5) == 0.0


def test_target_at_the_zenith_is_at_ninety_degrees(native):
    # A star on the true celestial pole of date (ERFA's IAU 2006/2000A matrix)
    # seen from the pole: the sine of its altitude rounds to 1 or just above.
    jd_tt = 2460000.5
    ra_rad, dec_rad = erfa.c2s(np.array(erfa.pnm06a(jd_tt, 0.0))[2])
    star = native.FixedStarEvaluator(math.degrees(ra_rad), math.degrees(dec_rad), 0, 0, 0, 0)
    alt = native.target_topocentric_altitude(star, jd_tt - 69.184 / 86400.0, 90.0, 0.0, use_refraction=False,
                                             delta_t=69.184)
    assert alt == pytest.approx(90.0, abs=1e-6)


@pytest.mark.parametrize("use_refraction", [True, False])
def test_target_without_a_position_has_no_altitude(native, use_refraction):
    # The sine clamp once turned a NaN position into an altitude of exactly 90.
    star = native.FixedStarEvaluator(math.nan, 10.0, 0, 0, 0, 0)
    assert star.evaluate(2460000.5)[0] != star.evaluate(2460000.5)[0]
    alt = native.target_topocentric_altitude(star, 2460000.5, 30.0, 31.2, use_refraction=use_refraction)
    assert math.isnan(alt)


@pytest.mark.parametrize("lat_deg, lon_deg, message", [
    (math.nan, 0.0, "lat_deg must be finite"),
    (math.inf, 0.0, "lat_deg must be finite"),
    (-math.inf, 0.0, "lat_deg must be finite"),
    (0.0, math.nan, "lon_deg must be finite"),
    (0.0, math.inf, "lon_deg must be finite"),
    (math.nan, math.nan, "lat_deg must be finite"),
])
def test_non_finite_site_is_refused(native, bodies, lat_deg, lon_deg, message):
    # A NaN latitude once came back as an altitude of exactly 90 degrees.
    with pytest.raises(ValueError, match=f"^{message}$"):
        native.target_topocentric_altitude(bodies.sun_tt, 2460000.5, lat_deg, lon_deg)
    with pytest.raises(ValueError, match=f"^{message}$"):
        native.find_sun_at_alt(bodies.sun_tt, 2460000.5, lat_deg, lon_deg, -6.0, True)


@pytest.mark.parametrize("call", [
    lambda n, b: n.target_topocentric_altitude(b.sun_tt, math.nan, 0.0, 0.0),
    lambda n, b: n.target_topocentric_altitude(b.sun_tt, 2460000.5, 0.0, 0.0, delta_t=math.inf),
    lambda n, b: n.find_sun_at_alt(b.sun_tt, math.nan, 0.0, 0.0, -6.0, True),
])
def test_non_finite_epoch_fails_in_the_evaluator(native, bodies, call):
    with pytest.raises(ValueError, match="^native evaluator epoch must be finite$"):
        call(native, bodies)


@pytest.mark.parametrize("call", [
    lambda n: n.target_topocentric_altitude(None, 2460000.5, 0.0, 0.0),
    lambda n: n.find_sun_at_alt(None, 2460000.5, 0.0, 0.0, -6.0, True),
])
def test_missing_target_is_a_type_error(native, call):
    with pytest.raises(TypeError):
        call(native)


def local_midnight_ut(sky, date, lon_deg):
    return sky.ts.ut1(*date).ut1 - lon_deg / 360.0


@pytest.mark.parametrize("site", [GREENWICH, SYDNEY, QUITO])
@pytest.mark.parametrize("target_alt", [-0.8333, -6.0, -18.0])
@pytest.mark.parametrize("morning", [True, False])
@pytest.mark.parametrize("date", [(2024, 3, 20), (2024, 12, 21)])
def test_sun_at_altitude_matches_skyfield_risings_and_settings(native, bodies, sky, site, target_alt, morning, date):
    midnight = local_midnight_ut(sky, date, site[1])
    start = midnight if morning else midnight + 0.5
    find = almanac.find_risings if morning else almanac.find_settings
    times, found = find(sky.earth + wgs84.latlon(*site), sky.eph["sun"], sky.ts.ut1_jd(start),
                        sky.ts.ut1_jd(start + 0.5), horizon_degrees=target_alt)
    expected = [time.ut1 for time, ok in zip(times, found) if ok]
    assert len(expected) == 1
    t = sky.ts.ut1_jd(midnight)
    got = native.find_sun_at_alt(bodies.sun_tt, midnight, *site, target_alt, morning,
                                 delta_t=(t.tt - t.ut1) * 86400.0, earth_eval=bodies.earth_tt)
    assert (got - expected[0]) * 86400.0 == pytest.approx(0.0, abs=0.1)


@pytest.mark.parametrize("site, target_alt, morning, shift_days", [
    (GREENWICH, -18.0, True, 0.0),    # June: the Sun stays above -15 degrees all night
    (GREENWICH, -18.0, False, 0.0),
    (TROMSO, -0.8333, True, 0.0),     # midnight sun
    (GREENWICH, -0.8333, True, 0.5),  # the morning window holds a sunset
    (GREENWICH, -0.8333, False, -0.5),  # the evening window holds a sunrise
    (GREENWICH, 70.0, False, 0.0),    # above the day's highest altitude
    (GREENWICH, math.nan, True, 0.0),
])
def test_sun_not_reaching_the_altitude_gives_none(native, bodies, sky, site, target_alt, morning, shift_days):
    midnight = local_midnight_ut(sky, (2024, 6, 21), site[1]) + shift_days
    assert native.find_sun_at_alt(bodies.sun_tt, midnight, *site, target_alt, morning) is None


@pytest.mark.threads
def test_both_functions_release_the_interpreter_lock(native, bodies):
    assert ran_alongside(lambda: [native.target_topocentric_altitude(bodies.moon_tt, 2460000.5 + k * 1e-3, 10, 20)
                                  for k in range(3000)])
    assert ran_alongside(lambda: [native.find_sun_at_alt(bodies.sun_tt, 2460000.5 + k, 10, 20, -6.0, True)
                                  for k in range(200)])


@pytest.mark.threads
def test_threads_sharing_evaluators_agree_with_one_thread(native, bodies):
    epochs = [2460100.5 + 0.37 * k for k in range(40)]

    def run(_):
        return [native.find_sun_at_alt(bodies.sun_tt, jd, *SYDNEY, -6.0, True, earth_eval=bodies.earth_tt)
                for jd in epochs]

    expected = run(None)
    assert results_on_threads(run, [None] * 4) == [expected] * 4

"""Heliacal rising and setting, the signed elongation and the arcus visionis.

The reference for the searches is the daily test rebuilt from ERFA (IAU
2006/2000A bias-precession-nutation, apparent sidereal time, aberration) with
the Sun from jplephem and scipy's brentq for the Sun at minus the arcus
visionis; the star's catalogue place is read from the native star evaluator,
which has tests of its own. The Sun evaluators take the epoch as TDB directly,
and so does the rebuild.
"""

import math

import erfa
import numpy as np
import pytest
from jplephem.spk import SPK
from scipy.optimize import brentq

import _orvix_native as native
from events_support import bodies, nutation  # noqa: F401  (fixtures)
from thread_support import ran_alongside, results_on_threads
from kernel_support import de421_path

pytestmark = pytest.mark.usefixtures("nutation")

NAN = float("nan")
C_KM_PER_DAY = 299792.458 * 86400.0
HORIZON_DEG = -0.5667
DELTA_T = 69.2
SIRIUS = (101.28715533, -16.71611586, -546.01, -1223.07, 379.21, -5.5)
JULY_1_2024 = 2460492.5


@pytest.fixture(scope="module")
def sirius():
    return native.FixedStarEvaluator(*SIRIUS)


def rising(star, bodies, jd_start, lat, lon, av, days, **options):
    return native.search_heliacal_rising(star, bodies.geo_sun, jd_start, lat, lon, av, days, delta_t=DELTA_T,
                                         **options)


def setting(star, bodies, jd_start, lat, lon, av, days, **options):
    return native.search_heliacal_setting(star, bodies.geo_sun, jd_start, lat, lon, av, days, delta_t=DELTA_T,
                                          **options)


def record(event):
    return (event.event_kind, event.jd_ut, event.is_found, event.arcus_visionis, event.elongation,
            event.star_altitude, event.day_offset)


# The daily test rebuilt ---------------------------------------------------------

def wrap_deg(angle):
    """Into (-180, 180]."""
    angle = math.fmod(angle, 360.0)
    if angle > 180.0:
        angle -= 360.0
    elif angle <= -180.0:
        angle += 360.0
    return angle


class DailyTest:
    """One morning of the heliacal test, from ERFA and jplephem."""

    def __init__(self, star, lat, lon, av, with_aberration):
        self.kernel = SPK.open(str(de421_path()))
        self.star = star
        self.lat, self.lon, self.av = lat, lon, av
        self.with_aberration = with_aberration
        up = erfa.gd2gc(1, math.radians(lon), math.radians(lat), 0.0)
        self.site_km = np.asarray(up) / 1000.0
        self.up = np.array([math.cos(math.radians(lat)) * math.cos(math.radians(lon)),
                            math.cos(math.radians(lat)) * math.sin(math.radians(lon)), math.sin(math.radians(lat))])
        self.star_altitudes = []

    def close(self):
        self.kernel.close()

    def _earth(self, jd):
        p1, v1 = self.kernel[0, 3].compute_and_differentiate(jd)
        p2, v2 = self.kernel[3, 399].compute_and_differentiate(jd)
        return p1 + p2, v1 + v2

    def sun(self, jd_tt):
        earth, velocity = self._earth(jd_tt)
        sun = self.kernel[0, 10].compute(jd_tt) - earth
        if not self.with_aberration:
            return sun
        beta = velocity / C_KM_PER_DAY
        distance = np.linalg.norm(sun)
        # No gravitational term here: an infinite Sun distance drops it from erfa.ab.
        return erfa.ab(sun / distance, beta, np.inf, math.sqrt(1.0 - beta @ beta)) * distance

    def star_position(self, jd_tt):
        return np.array(self.star.evaluate(jd_tt)[:3])

    @staticmethod
    def true_longitude(vector, jd_tt):
        eps = erfa.obl06(jd_tt, 0.0) + erfa.nut06a(jd_tt, 0.0)[1]
        x, y, _ = erfa.rx(eps, erfa.pnm06a(jd_tt, 0.0)) @ vector
        return math.degrees(math.atan2(y, x))

    def elongation(self, jd_ut, delta_t):
        jd_tt = jd_ut + delta_t / 86400.0
        return wrap_deg(self.true_longitude(self.star_position(jd_tt), jd_tt)
                        - self.true_longitude(self.sun(jd_tt), jd_tt))

    def altitude(self, position, jd_ut, delta_t):
        jd_tt = jd_ut + delta_t / 86400.0
        of_date = erfa.pnm06a(jd_tt, 0.0) @ position(jd_tt)
        terrestrial = erfa.rz(erfa.gst06a(jd_ut, 0.0, jd_tt, 0.0), np.eye(3)) @ of_date - self.site_km
        return math.degrees(math.asin(terrestrial @ self.up / np.linalg.norm(terrestrial)))

    def sun_at_depression(self, midnight, delta_t):
        def objective(jd_ut):
            return self.altitude(self.sun, jd_ut, delta_t) + self.av
        if not objective(midnight) <= 0.0 <= objective(midnight + 0.5):
            return None
        return brentq(objective, midnight, midnight + 0.5, xtol=1e-11)

    def day(self, midnight, delta_t):
        """(visible, t_s, elongation, star altitude) of one morning, rising rules."""
        w = self.elongation(midnight + 0.5, delta_t)
        if w >= 0.0:
            return False, None, w, None
        t_s = self.sun_at_depression(midnight, delta_t)
        if t_s is None:
            return False, None, w, None
        alt = self.altitude(self.star_position, t_s, delta_t)
        self.star_altitudes.append(alt)
        return alt > HORIZON_DEG, t_s, w, alt

    def first_rising(self, jd_start, last_offset, delta_t, rate):
        """Offset and day of the first rising among days 0 .. last_offset, or None."""
        local_date_start = math.floor(jd_start + self.lon / 360.0 + 0.5) - 0.5
        first_midnight = local_date_start - self.lon / 360.0
        previous_visible = None
        for offset in range(-1, last_offset + 1):
            midnight = first_midnight + offset
            visible, t_s, w, alt = self.day(midnight, delta_t + rate * (midnight + 0.5 - jd_start))
            if offset >= 0 and visible and not previous_visible and t_s >= jd_start:
                return offset, t_s, w, alt
            previous_visible = visible
        return None


# (lat, lon, arcus visionis, Earth evaluator, delta T rate s/day), start of July 2024.
RISING_CASES = [
    (0.0, 0.0, 7.5, False, 0.0),
    (15.0, -90.0, 10.0, False, 0.0),
    (23.4, 120.0, 6.0, True, 0.0),
    (30.0, 31.2, 7.5, False, 0.0),
    (30.0, 31.2, 7.5, True, 40.0),
    (40.0, -3.7, 10.0, True, 0.0),
    (40.0, -105.0, 6.0, False, -25.0),
]


@pytest.mark.parametrize("lat, lon, av, with_earth, rate", RISING_CASES)
def test_rising_matches_the_rebuilt_daily_test(bodies, sirius, lat, lon, av, with_earth, rate):
    jd_start = JULY_1_2024 + 0.3
    options = dict(delta_t_rate_seconds_per_day=rate)
    if with_earth:
        options["earth_eval"] = bodies.earth
    got = rising(sirius, bodies, jd_start, lat, lon, av, 60, **options)
    assert got.is_found
    oracle = DailyTest(sirius, lat, lon, av, with_earth)
    try:
        expected = oracle.first_rising(jd_start, got.day_offset, DELTA_T, rate)
    finally:
        oracle.close()
    # A morning with the star this close to the limit would make the case a coin toss.
    assert min(abs(a - HORIZON_DEG) for a in oracle.star_altitudes) > 0.01
    assert expected is not None
    offset, t_s, w, alt = expected
    assert got.day_offset == offset
    assert (got.jd_ut - t_s) * 86400.0 == pytest.approx(0.0, abs=0.05)
    assert got.elongation == pytest.approx(w, abs=1e-5)
    assert got.star_altitude == pytest.approx(alt, abs=1e-4)
    assert (got.event_kind, got.arcus_visionis) == ("heliacal_rising", av)


def test_sirius_rises_over_giza_on_the_first_of_august(bodies, sirius):
    av = native.arcus_visionis(-1.46, 6.5, 0.25)
    got = rising(sirius, bodies, JULY_1_2024, 30.0, 31.2, av, 60)
    year, month, day, hour = native.calendar_from_jd(got.jd_ut)
    assert (year, month, day) == (2024, 8, 1)
    assert hour == pytest.approx(2.0 + 41.0 / 60.0, abs=5.0 / 60.0)


# Signed elongation ---------------------------------------------------------------

def sun_true_longitude(jd_tt, aberrated):
    """The rebuilt Sun's true ecliptic longitude of date, degrees."""
    oracle = DailyTest(None, 0.0, 0.0, 1.0, aberrated)
    try:
        return DailyTest.true_longitude(oracle.sun(jd_tt), jd_tt)
    finally:
        oracle.close()


def star_at_longitude_of_date(lon_deg, jd_tt):
    """A catalogue place (ra, dec) on the true ecliptic of jd_tt at lon_deg."""
    eps = erfa.obl06(jd_tt, 0.0) + erfa.nut06a(jd_tt, 0.0)[1]
    to_ecliptic = erfa.rx(eps, erfa.pnm06a(jd_tt, 0.0))
    direction = to_ecliptic.T @ erfa.s2c(math.radians(lon_deg), 0.0)
    ra, dec = erfa.c2s(direction)
    return math.degrees(ra), math.degrees(dec)


@pytest.mark.parametrize("jd_ut", [2451545.0, 2460523.6, 2469000.25])
@pytest.mark.parametrize("offset_deg, expected", [(10.0, 10.0), (-10.0, -10.0), (180.0, 180.0), (-179.5, -179.5)])
def test_elongation_of_a_star_placed_off_the_sun(bodies, jd_ut, offset_deg, expected):
    jd_tt = jd_ut + DELTA_T / 86400.0
    sun_lon = sun_true_longitude(jd_tt, aberrated=False)
    star = native.FixedStarEvaluator(*star_at_longitude_of_date(sun_lon + offset_deg, jd_tt), 0.0, 0.0, 0.0, 0.0)
    got = native.heliacal_signed_elongation(star, bodies.geo_sun, jd_ut, DELTA_T)
    # Exactly opposite may land on either side of the cut; +180 is the range's end.
    assert wrap_deg(got - expected) == pytest.approx(0.0, abs=1e-6)
    assert -180.0 < got <= 180.0


@pytest.mark.parametrize("jd_ut", [2460310.5, 2460400.25, 2460493.0, 2460600.75])
def test_earth_evaluator_aberrates_the_sun_alone(bodies, sirius, jd_ut):
    plain = native.heliacal_signed_elongation(sirius, bodies.geo_sun, jd_ut, DELTA_T)
    aberrated = native.heliacal_signed_elongation(sirius, bodies.geo_sun, jd_ut, DELTA_T, earth_eval=bodies.earth)
    jd_tt = jd_ut + DELTA_T / 86400.0
    geometric = sun_true_longitude(jd_tt, aberrated=False)
    apparent = sun_true_longitude(jd_tt, aberrated=True)
    sun_shift_arcsec = (plain - aberrated) * 3600.0
    # 20.4955" times 1 -+ e over the year: 20.83" at the January perihelion.
    assert -20.85 <= sun_shift_arcsec <= -20.15
    assert sun_shift_arcsec * 1000.0 == pytest.approx((apparent - geometric) * 3600.0e3, abs=0.01)


def test_nutation_cache_gives_the_series_value_and_one_entry_per_epoch(bodies, sirius):
    cache = native.NutationEpochCache()
    epochs = [2460500.0 + 0.37 * k for k in range(5)]
    for jd_ut in epochs + epochs:
        with_cache = native.heliacal_signed_elongation(sirius, bodies.geo_sun, jd_ut, nutation_cache=cache)
        assert with_cache == native.heliacal_signed_elongation(sirius, bodies.geo_sun, jd_ut)
    assert cache.size == len(epochs)


# Search rules --------------------------------------------------------------------

GIZA = (30.0, 31.2)


def test_rising_leaves_the_cache_holding_one_epoch_per_tested_day(bodies, sirius):
    cache = native.NutationEpochCache()
    first = rising(sirius, bodies, JULY_1_2024, *GIZA, 7.5, 60, nutation_cache=cache)
    assert first.is_found and cache.size == first.day_offset + 2
    again = rising(sirius, bodies, JULY_1_2024, *GIZA, 7.5, 60, nutation_cache=cache)
    assert record(again) == record(first) and cache.size == first.day_offset + 2
    assert record(rising(sirius, bodies, JULY_1_2024, *GIZA, 7.5, 60)) == record(first)


def test_star_visible_every_morning_has_no_rising(bodies):
    # Near the pole, circumpolar at 40 N, and about 90 degrees west of the Sun in July.
    polar = native.FixedStarEvaluator(0.0, 85.0, 0.0, 0.0, 0.0, 0.0)
    got = rising(polar, bodies, JULY_1_2024, 40.0, 0.0, 7.5, 20)
    assert record(got) == ("heliacal_rising", 0.0, False, 0.0, 0.0, 0.0, 0)


@pytest.fixture(scope="module")
def giza_rising(bodies, sirius):
    return rising(sirius, bodies, JULY_1_2024, *GIZA, 7.5, 60)


@pytest.mark.parametrize("shift_days, found", [(-0.01, True), (0.01, False)])
def test_rising_morning_before_jd_start_counts_only_as_the_previous_state(bodies, sirius, giza_rising, shift_days,
                                                                          found):
    # Starting just after the rising morning: that day is visible but too early,
    # and every later day has a visible day before it.
    got = rising(sirius, bodies, giza_rising.jd_ut + shift_days, *GIZA, 7.5, 10)
    assert got.is_found is found
    if found:
        assert (got.day_offset, got.jd_ut) == (0, giza_rising.jd_ut)


@pytest.mark.parametrize("shift_days, found", [(-0.01, True), (0.01, False)])
def test_setting_does_not_record_a_morning_before_jd_start(bodies, sirius, giza_rising, shift_days, found):
    got = setting(sirius, bodies, giza_rising.jd_ut + shift_days, *GIZA, 7.5, 1)
    assert got.is_found is found
    if found:
        assert (got.jd_ut, got.elongation, got.star_altitude) == (
            giza_rising.jd_ut, giza_rising.elongation, giza_rising.star_altitude)


DECEMBER_1_2024 = 2460645.5


def test_setting_ends_when_the_star_nears_the_sun(bodies, sirius):
    # The last visible morning is mid-December; the search stops when the
    # elongation passes 6 degrees near the July conjunction, before the
    # mornings of the next August make the star visible again.
    got = setting(sirius, bodies, DECEMBER_1_2024, *GIZA, 7.5, 300)
    year, month, _day, _hour = native.calendar_from_jd(got.jd_ut)
    assert got.is_found and (year, month) == (2024, 12)
    assert got.elongation < -12.0 and got.star_altitude > HORIZON_DEG
    # The same last day within a search that ends before the rule applies.
    assert record(setting(sirius, bodies, DECEMBER_1_2024, *GIZA, 7.5, got.day_offset + 30)) == record(got)


def test_setting_without_the_end_rule_returns_the_last_visible_day(bodies, sirius):
    # With a factor this small the elongation never drops below the limit at a
    # daily step, so the search runs to its end and returns its last visible
    # morning, in the next season.
    got = setting(sirius, bodies, DECEMBER_1_2024, *GIZA, 7.5, 300, setting_visibility_factor=1e-6)
    assert got.is_found and got.day_offset == 299
    assert native.calendar_from_jd(got.jd_ut)[:2] == (2025, 9)


def test_setting_threshold_keeps_close_mornings_out(bodies, sirius, giza_rising):
    # On the rising morning the star is 25 degrees west of the Sun.
    start = giza_rising.jd_ut - 0.01
    assert setting(sirius, bodies, start, *GIZA, 7.5, 1, setting_elongation_threshold=25.0).is_found
    got = setting(sirius, bodies, start, *GIZA, 7.5, 1, setting_elongation_threshold=26.0)
    assert record(got) == ("heliacal_setting", 0.0, False, 0.0, 0.0, 0.0, 0)


# A star whose position turns NaN in chosen quarter-days: 1e308 + 1e308
# overflows and inf - inf is NaN; elsewhere the added term is exactly 0. Only
# the elongation can come out NaN: the altitude's sine clamp turns a NaN
# position into 90 degrees.
QUARTER_S = 21600.0
POISON_START_JD = 2460360.5
POLAR = (0.0, 85.0, 0.0, 0.0, 0.0, 0.0)  # circumpolar at 40 N, ecliptic longitude near 78 degrees
MARCH_1_2024 = 2460370.5


def poisoned(star, poisoned_quarters, quarters=800):
    coefficients = []
    for q in range(quarters):
        value = 1e308 if q in poisoned_quarters else 0.0
        coefficients += [value, value, value]
    init_s = (POISON_START_JD - 2451545.0) * 86400.0
    c = native.ChebyshevEvaluator(init_s, QUARTER_S, quarters, 3, 1, coefficients)
    doubled = native.SumEvaluator(c, c)
    return native.SumEvaluator(star, native.RelativeEvaluator(doubled, doubled))


def noon_quarter(jd_start, lon, offset):
    """The quarter-day holding the elongation epoch of a search day."""
    noon = math.floor(jd_start + lon / 360.0 + 0.5) - 0.5 - lon / 360.0 + offset + 0.5
    return int((noon - POISON_START_JD) * 4.0)


def test_nan_elongation_is_visible_when_rising(bodies):
    # In March the star is 90 degrees east of the Sun: no morning counts.
    polar = native.FixedStarEvaluator(*POLAR)
    assert not rising(polar, bodies, MARCH_1_2024, 40.0, 0.0, 7.5, 10).is_found
    got = rising(poisoned(polar, {noon_quarter(MARCH_1_2024, 0.0, 5)}), bodies, MARCH_1_2024, 40.0, 0.0, 7.5, 10)
    assert (got.is_found, got.day_offset) == (True, 5)
    assert math.isnan(got.elongation) and got.star_altitude > 30.0


@pytest.mark.parametrize("poisoned_day, expected_day", [
    (8, 7),   # not recorded
    (4, 8),   # and it cannot end the search either
])
def test_nan_elongation_is_invisible_when_setting(bodies, poisoned_day, expected_day):
    # In July the star is 20 to 50 degrees west of the Sun: every morning counts.
    polar = native.FixedStarEvaluator(*POLAR)
    assert setting(polar, bodies, JULY_1_2024, 40.0, 0.0, 7.5, 9).day_offset == 8
    star = poisoned(polar, {noon_quarter(JULY_1_2024, 0.0, poisoned_day)})
    got = setting(star, bodies, JULY_1_2024, 40.0, 0.0, 7.5, 9)
    assert (got.is_found, got.day_offset) == (True, expected_day)


# Arguments -----------------------------------------------------------------------

SEARCHES = {"rising": native.search_heliacal_rising, "setting": native.search_heliacal_setting}
GOOD = dict(jd_start=JULY_1_2024, lat=30.0, lon=31.2, arcus_visionis_val=7.5, search_days=3)
COMMON_REFUSALS = [
    (dict(jd_start=NAN, lat=91.0), "jd_start must be finite"),
    (dict(jd_start=math.inf), "jd_start must be finite"),
    (dict(lat=91.0, lon=181.0), r"latitude must be finite and in \[-90, 90\]"),
    (dict(lat=-90.5), r"latitude must be finite and in \[-90, 90\]"),
    (dict(lat=NAN), r"latitude must be finite and in \[-90, 90\]"),
    (dict(lon=-180.01, arcus_visionis_val=0.0), r"longitude must be finite and in \[-180, 180\]"),
    (dict(lon=math.inf), r"longitude must be finite and in \[-180, 180\]"),
    (dict(arcus_visionis_val=0.0, search_days=0), "arcus_visionis must be positive and finite"),
    (dict(arcus_visionis_val=-1.0), "arcus_visionis must be positive and finite"),
    (dict(arcus_visionis_val=NAN), "arcus_visionis must be positive and finite"),
    (dict(search_days=0, setting_elongation_threshold=0.0), "search_days must be positive"),
    (dict(search_days=-5), "search_days must be positive"),
]
SETTING_REFUSALS = [
    (dict(setting_elongation_threshold=0.0, setting_visibility_factor=2.0),
     "setting_elongation_threshold must be positive and finite"),
    (dict(setting_elongation_threshold=math.inf), "setting_elongation_threshold must be positive and finite"),
    (dict(setting_elongation_threshold=NAN), "setting_elongation_threshold must be positive and finite"),
    (dict(setting_visibility_factor=0.0), r"setting_visibility_factor must be in \(0, 1\]"),
    (dict(setting_visibility_factor=1.0000001), r"setting_visibility_factor must be in \(0, 1\]"),
    (dict(setting_visibility_factor=NAN), r"setting_visibility_factor must be in \(0, 1\]"),
]


@pytest.mark.parametrize("name", sorted(SEARCHES))
@pytest.mark.parametrize("changes, message", COMMON_REFUSALS)
def test_searches_refuse_arguments_in_order(bodies, sirius, name, changes, message):
    if name == "rising":
        changes = {k: v for k, v in changes.items() if not k.startswith("setting_")}
    with pytest.raises(ValueError, match=f"^{message}$"):
        SEARCHES[name](sirius, bodies.geo_sun, **{**GOOD, **changes})


@pytest.mark.parametrize("changes, message", SETTING_REFUSALS)
def test_setting_refuses_its_own_arguments(bodies, sirius, changes, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        native.search_heliacal_setting(sirius, bodies.geo_sun, **{**GOOD, **changes})


@pytest.mark.parametrize("name", sorted(SEARCHES))
@pytest.mark.parametrize("edge", [dict(lat=90.0, lon=180.0), dict(lat=-90.0, lon=-180.0),
                                  dict(setting_visibility_factor=1.0)])
def test_searches_accept_the_closed_ends(bodies, sirius, name, edge):
    if name == "rising":
        edge = {k: v for k, v in edge.items() if not k.startswith("setting_")}
    SEARCHES[name](sirius, bodies.geo_sun, **{**GOOD, **edge})


@pytest.mark.parametrize("name", sorted(SEARCHES))
def test_searches_take_star_and_sun_by_reference(bodies, sirius, name):
    for star, sun in ((None, bodies.geo_sun), (sirius, None)):
        with pytest.raises(TypeError):
            SEARCHES[name](star, sun, **GOOD)
    with pytest.raises(TypeError):
        native.heliacal_signed_elongation(None, bodies.geo_sun, JULY_1_2024)


@pytest.mark.parametrize("name", sorted(SEARCHES))
def test_non_finite_delta_t_fails_in_the_evaluator(bodies, sirius, name):
    with pytest.raises(ValueError, match="^native evaluator epoch must be finite$"):
        SEARCHES[name](sirius, bodies.geo_sun, **GOOD, delta_t=NAN)


def test_heliacal_event_is_a_read_only_record(bodies, sirius, giza_rising):
    with pytest.raises(AttributeError):
        giza_rising.jd_ut = 0.0
    with pytest.raises(TypeError):
        native.HeliacalEvent()
    assert isinstance(giza_rising.day_offset, int) and isinstance(giza_rising.event_kind, str)


@pytest.mark.parametrize("mag, limiting_mag, extinction_k, expected", [
    (1.0, 6.5, 0.25, 10.0),
    (-5.0, 6.5, 0.25, 5.0),
    (5.0, 6.5, 0.25, 14.5),
    (-5.0, 12.0, 0.0, 3.0),            # the floor
    # Band edges: a magnitude on a bound takes that row.
    (-4.0, 6.5, 0.25, 5.0), (-3.999, 6.5, 0.25, 6.5), (-2.0, 6.5, 0.25, 6.5), (-1.46, 6.5, 0.25, 7.5),
    (-1.0, 6.5, 0.25, 7.5), (0.0, 6.5, 0.25, 9.0), (0.5, 6.5, 0.25, 10.0), (2.0, 6.5, 0.25, 11.0),
    (3.0, 6.5, 0.25, 12.0), (4.0, 6.5, 0.25, 13.0), (4.0001, 6.5, 0.25, 14.5),
    (NAN, 6.5, 0.25, 14.5),            # no row matches NaN
    (1.0, NAN, 0.25, 3.0), (1.0, 6.5, NAN, 3.0),  # a NaN sum fails "> 3"
    # Summed as (6.5 - lim) * 0.8 + base, then + (k - 0.25) * 4; grouping the
    # last two first gives 8.780000000000001 and 16.740000000000002.
    (-1.5, 5.9, 0.45, 8.78), (5.0, 4.7, 0.45, 16.74),
])
def test_arcus_visionis(mag, limiting_mag, extinction_k, expected):
    assert native.arcus_visionis(mag, limiting_mag, extinction_k) == expected


# Threads -------------------------------------------------------------------------

def test_searches_release_the_lock_and_the_others_keep_it(bodies, sirius):
    assert ran_alongside(lambda: rising(sirius, bodies, JULY_1_2024, *GIZA, 7.5, 60))
    assert ran_alongside(lambda: setting(sirius, bodies, JULY_1_2024, *GIZA, 7.5, 60))
    assert not ran_alongside(lambda: [native.heliacal_signed_elongation(sirius, bodies.geo_sun, 2460500.0 + k)
                                      for k in range(300)])
    assert not ran_alongside(lambda: [native.arcus_visionis(0.5 * k, 6.5, 0.25) for k in range(20000)])


@pytest.mark.threads
def test_threads_sharing_evaluators_and_a_cache_match_serial_runs(bodies, sirius):
    cases = [(rising, JULY_1_2024, 7.5), (setting, JULY_1_2024 + 30.0, 7.5), (rising, JULY_1_2024 + 2.0, 10.0),
             (setting, JULY_1_2024 + 31.0, 6.0)]
    serial = [record(search(sirius, bodies, start, *GIZA, av, 45, earth_eval=bodies.earth))
              for search, start, av in cases]
    cache = native.NutationEpochCache()

    def work(case):
        search, start, av = case
        return [record(search(sirius, bodies, start, *GIZA, av, 45, earth_eval=bodies.earth, nutation_cache=cache))
                for _ in range(3)]

    assert results_on_threads(work, cases) == [[expected] * 3 for expected in serial]

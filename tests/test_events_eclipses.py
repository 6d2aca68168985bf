"""Solar and lunar eclipses and syzygy candidates, against CSPICE, skyfield and NASA."""

import math

import numpy as np
import pytest
import spiceypy
from scipy.optimize import brentq
from skyfield import eclipselib

from events_support import (  # noqa: F401  (fixtures)
    R_EARTH_KM, R_MOON_KM, R_SUN_KM, Bodies, bodies, de421_spice, et_to_jd, gf_window, jd_to_et,
    sky,
)
from kernel_support import de421_path
from thread_support import ran_alongside, results_on_threads

class Cspice:
    """Geometric geocentric Sun and Moon from DE421 through CSPICE."""

    def position(self, body, jd_tdb):
        return np.array(spiceypy.spkpos(body, jd_to_et(jd_tdb), "J2000", "NONE", "EARTH")[0])

    def separation_deg(self, jd_tdb, lunar):
        sun, moon = self.position("SUN", jd_tdb), self.position("MOON", jd_tdb)
        return math.degrees(spiceypy.vsep(-sun if lunar else sun, moon))

    def lunar_margin_deg(self, jd_tdb):
        sun, moon = self.position("SUN", jd_tdb), self.position("MOON", jd_tdb)
        r_sun, r_moon = np.linalg.norm(sun), np.linalg.norm(moon)
        limit = (1.01 * math.degrees(math.asin(R_EARTH_KM / r_moon)) + math.degrees(math.asin(R_SUN_KM / r_sun))
                 + math.degrees(math.asin(R_EARTH_KM / r_sun)) + math.degrees(math.asin(R_MOON_KM / r_moon)))
        return math.degrees(spiceypy.vsep(-sun, moon)) - limit

    def gfsep(self, jd_start, jd_end, shape, relate, refval=0.0, step_days=2.0):
        """Intervals (JD TDB pairs) of CSPICE's Sun-Moon separation search."""
        cnfine = gf_window(jd_start, jd_end)
        result = spiceypy.cell_double(2000)
        frame = "IAU_SUN" if shape == "SPHERE" else " "
        spiceypy.gfsep("SUN", shape, frame, "MOON", shape, "IAU_MOON" if shape == "SPHERE" else " ", "NONE", "EARTH",
                       relate, math.radians(refval), 0.0, step_days * 86400.0, 1000, cnfine, result)
        return [tuple(et_to_jd(x) for x in spiceypy.wnfetd(result, i)) for i in range(spiceypy.wncard(result))]

    def extrema(self, jd_start, jd_end, relate):
        return [a for a, _ in self.gfsep(jd_start, jd_end, "POINT", relate)]


@pytest.fixture(scope="module")
def cspice(de421_spice):
    # The same radii as the native searches, for the SPHERE separation.
    de421_spice.pdpool("BODY10_RADII", [R_SUN_KM] * 3)
    de421_spice.pdpool("BODY301_RADII", [R_MOON_KM] * 3)
    return Cspice()


def solar(native, bodies, start, end, r_sun_km=R_SUN_KM, r_moon_km=R_MOON_KM, dt_days=1.0):
    return native.find_solar_eclipses(bodies.geo_sun, bodies.geo_moon, start, end, r_sun_km, r_moon_km, dt_days)


def lunar(native, bodies, start, end, r_sun_km=R_SUN_KM, r_moon_km=R_MOON_KM, r_earth_km=R_EARTH_KM, dt_days=1.0):
    return native.find_lunar_eclipses(bodies.geo_sun, bodies.geo_moon, start, end, r_sun_km, r_moon_km, r_earth_km, dt_days)


def jd_utc(sky, *date):
    return sky.ts.utc(*date).tdb


@pytest.fixture(scope="module")
def solar_2023_2027(native, bodies, sky):
    return solar(native, bodies, jd_utc(sky, 2023, 1, 1), jd_utc(sky, 2028, 1, 1))


@pytest.fixture(scope="module")
def lunar_2020_2030(native, bodies, sky):
    return lunar(native, bodies, jd_utc(sky, 2020, 1, 1), jd_utc(sky, 2030, 1, 1))


def test_solar_eclipses_are_the_disc_overlaps_seen_from_the_geocentre(sky, solar_2023_2027):
    # Kept as it is: the overlap of the two discs seen from the Earth's centre
    # finds only eclipses with |gamma| below about 0.55; neither 2026 eclipse
    # (2026-02-17 annular, 2026-08-12 total) is among them.
    dates = [sky.ts.tdb_jd(e.t_mid).utc_strftime("%Y-%m-%d") for e in solar_2023_2027]
    assert dates == ["2023-04-20", "2023-10-14", "2024-04-08", "2024-10-02", "2027-02-06", "2027-08-02"]
    assert {(e.type, e.description) for e in solar_2023_2027} == {("Solar Eclipse", "")}


@pytest.mark.parametrize("form", ["solar", "lunar"])
def test_greatest_eclipse_is_the_cspice_separation_extremum(cspice, solar_2023_2027, lunar_2020_2030, form):
    events = solar_2023_2027 if form == "solar" else lunar_2020_2030
    is_lunar = form == "lunar"
    errors_s = []
    for event in events:
        # angle(-S, M) = 180 - angle(S, M): the lunar minimum is CSPICE's maximum.
        [extremum] = cspice.extrema(event.t_mid - 0.5, event.t_mid + 0.5, "LOCMAX" if is_lunar else "LOCMIN")
        errors_s.append((event.t_mid - extremum) * 86400.0)
        minimum = cspice.separation_deg(extremum, is_lunar)
        assert minimum - 1e-12 <= event.value <= minimum + 1e-4
    # Kept as it is: the minimiser's tolerance is relative to the epoch
    # (1e-10 |t|, 21 s near JD 2.46e6), and it stops once the bracket is
    # within twice that. Most epochs land within a second; a few do not
    # (6.6 s for the lunar eclipse of 2029-12-20).
    tolerance_s = 2e-10 * events[0].t_mid * 86400.0
    assert max(abs(e) for e in errors_s) < tolerance_s
    assert np.median(np.abs(errors_s)) < 1.0


def test_solar_contacts_are_the_cspice_sphere_overlap(cspice, solar_2023_2027):
    for event in solar_2023_2027:
        [(first, last)] = cspice.gfsep(event.t_mid - 0.2, event.t_mid + 0.2, "SPHERE", "<", step_days=0.01)
        assert (event.t_start - first) * 86400.0 == pytest.approx(0.0, abs=0.01)
        assert (event.t_end - last) * 86400.0 == pytest.approx(0.0, abs=0.01)


def test_lunar_contacts_are_the_roots_of_the_penumbral_margin(cspice, lunar_2020_2030):
    for event in lunar_2020_2030[:8]:
        first = brentq(cspice.lunar_margin_deg, event.t_mid - 0.2, event.t_mid, xtol=1e-9)
        last = brentq(cspice.lunar_margin_deg, event.t_mid, event.t_mid + 0.2, xtol=1e-9)
        assert (event.t_start - first) * 86400.0 == pytest.approx(0.0, abs=0.01)
        assert (event.t_end - last) * 86400.0 == pytest.approx(0.0, abs=0.01)


def test_lunar_eclipses_are_skyfields_penumbral_included(sky, lunar_2020_2030):
    # Kept as it is: the test is the penumbra, so penumbral eclipses count,
    # down to the faint one of 2027-07-18.
    times, kinds, _ = eclipselib.lunar_eclipses(sky.ts.utc(2020, 1, 1), sky.ts.utc(2030, 1, 1), sky.eph)
    kind_by_date = {t.utc_strftime("%Y-%m-%d"): eclipselib.LUNAR_ECLIPSES[k] for t, k in zip(times, kinds)}
    assert kind_by_date["2027-07-18"] == "Penumbral"
    assert [sky.ts.tdb_jd(e.t_mid).utc_strftime("%Y-%m-%d") for e in lunar_2020_2030] == list(kind_by_date)
    assert len(lunar_2020_2030) == 24
    for event, time in zip(lunar_2020_2030, times):
        # skyfield uses the apparent Sun and Moon; the geometric ones put the
        # greatest eclipse some 45 s later.
        assert (event.t_mid - time.tdb) * 86400.0 == pytest.approx(40.0, abs=20.0)
    assert {(e.type, e.description) for e in lunar_2020_2030} == {("Lunar Eclipse", "")}


def test_lunar_eclipse_of_2025_march_14_against_nasa(sky, lunar_2020_2030):
    # NASA's P1, greatest eclipse and P4 in UT; the geometric Sun makes the
    # native epochs about 45 s late.
    [event] = [e for e in lunar_2020_2030 if sky.ts.tdb_jd(e.t_mid).utc_strftime("%Y-%m-%d") == "2025-03-14"]
    for native_tdb, (hour, minute, second) in [(event.t_start, (3, 57, 24)), (event.t_mid, (6, 58, 42)),
                                               (event.t_end, (10, 0, 1))]:
        nasa_ut1 = sky.ts.ut1(2025, 3, 14, hour, minute, second).ut1
        assert (sky.ts.tdb_jd(native_tdb).ut1 - nasa_ut1) * 86400.0 == pytest.approx(0.0, abs=90.0)


@pytest.mark.parametrize("form, radii, contacts_found", [
    # Discs made so wide that the overlap outlasts the 0.1-day window.
    ("solar", dict(r_moon_km=20000.0), False),
    ("solar", {}, True),
    # A wider Earth puts the contacts of 2025-03-14 about 0.15 and 0.3 day
    # from greatest eclipse (real radii: 0.13 day).
    ("lunar", dict(r_earth_km=8000.0), True),
    ("lunar", dict(r_earth_km=25000.0), False),
])
def test_contacts_outside_the_window_stay_at_greatest_eclipse(native, bodies, sky, form, radii, contacts_found):
    month = (2024, 4) if form == "solar" else (2025, 3)
    start, end = jd_utc(sky, *month, 1), jd_utc(sky, *month, 28)
    [event] = (solar if form == "solar" else lunar)(native, bodies, start, end, **radii)
    if contacts_found:
        assert event.t_start < event.t_mid < event.t_end
    else:
        assert event.t_start == event.t_mid == event.t_end


@pytest.mark.parametrize("dt_days, count", [(7.0, 24), (14.0, 24), (16.0, 20), (20.0, 13)])
def test_step_must_stay_under_half_a_synodic_month(native, bodies, sky, dt_days, count):
    # Kept as it is: a step reaching half a synodic month (14.8 days) can hold
    # both an opposition and a conjunction, whose sign changes then cancel.
    events = lunar(native, bodies, jd_utc(sky, 2020, 1, 1), jd_utc(sky, 2030, 1, 1), dt_days=dt_days)
    assert len(events) == count


@pytest.mark.parametrize("r_sun_km, r_moon_km", [(0.0, 0.0), (-R_SUN_KM, -R_MOON_KM), (-R_SUN_KM, R_MOON_KM)])
def test_radii_of_zero_or_below_find_no_solar_eclipse(native, bodies, sky, r_sun_km, r_moon_km):
    # Zero or negative radii are accepted as given: the angular radii are their
    # signed arcsines, and the strict test never holds.
    assert solar(native, bodies, jd_utc(sky, 2024, 4, 1), jd_utc(sky, 2024, 4, 15), r_sun_km, r_moon_km) == []


def test_a_month_without_a_lunar_eclipse_or_with_only_oppositions(native, bodies, sky):
    # Candidates of the solar scan include the oppositions, those of the lunar
    # scan the conjunctions; real radii reject all of them.
    assert solar(native, bodies, jd_utc(sky, 2024, 6, 1), jd_utc(sky, 2024, 7, 1)) == []
    assert lunar(native, bodies, jd_utc(sky, 2024, 6, 1), jd_utc(sky, 2024, 7, 1)) == []
    assert solar(native, bodies, jd_utc(sky, 2024, 6, 10), jd_utc(sky, 2024, 6, 11)) == []


@pytest.mark.parametrize("name", ["find_solar_eclipses", "find_lunar_eclipses"])
def test_eclipse_signatures_name_a_plain_list(native, name):
    # Event is registered after these functions; the result is an untyped list
    # rather than a C++ type name in the signature.
    assert getattr(native, name).__doc__.split("\n")[0].endswith(") -> list")


def eclipse_call(name, bodies, **changes):
    arguments = dict(sun=bodies.geo_sun, moon=bodies.geo_moon, r_sun_km=R_SUN_KM, r_moon_km=R_MOON_KM, dt_days=1.0, jd_start=2460400.0, jd_end=2460420.0)
    if name == "find_lunar_eclipses":
        arguments["r_earth_km"] = R_EARTH_KM
    arguments.update(changes)
    return name, arguments


@pytest.mark.parametrize("name", ["find_solar_eclipses", "find_lunar_eclipses"])
@pytest.mark.parametrize("changes, message", [
    (dict(sun=None), "eclipse search requires Sun and Moon evaluators"),
    (dict(moon=None), "eclipse search requires Sun and Moon evaluators"),
    (dict(sun=None, r_sun_km=math.nan), "eclipse search requires Sun and Moon evaluators"),
    # A NaN radius used to clamp to 90 degrees and make every candidate an eclipse.
    (dict(r_sun_km=math.nan), "r_sun_km must be finite"),
    (dict(r_moon_km=math.inf), "r_moon_km must be finite"),
    (dict(r_moon_km=-math.inf), "r_moon_km must be finite"),
    (dict(dt_days=0.0), "dt must be finite and positive"),
    (dict(dt_days=-1.0), "dt must be finite and positive"),
    (dict(dt_days=math.nan), "dt must be finite and positive"),
    (dict(dt_days=1e-300), "dt is too small to advance the scan"),
    (dict(jd_end=math.inf), "a and b must be finite"),
    (dict(jd_start=math.nan), "a and b must be finite"),
])
def test_eclipse_arguments_refused_before_the_scan(native, bodies, name, changes, message):
    name, arguments = eclipse_call(name, bodies, **changes)
    with pytest.raises(ValueError, match=message):
        getattr(native, name)(**arguments)


def test_non_finite_earth_radius_is_refused(native, bodies):
    name, arguments = eclipse_call("find_lunar_eclipses", bodies, r_earth_km=math.nan)
    with pytest.raises(ValueError, match="^r_earth_km must be finite$"):
        native.find_lunar_eclipses(**arguments)


# Syzygy candidates ----------------------------------------------------------

SYZYGY = ["find_solar_syzygy_candidates", "find_lunar_syzygy_candidates"]
BOUNDS = "eclipse syzygy candidate bounds must be finite"
LIMIT = "eclipse syzygy candidate separation must be in \\(0, 10\\] degrees"
STEP = "eclipse syzygy candidate step must be in \\(0, 5\\] days"
MISSING = "eclipse syzygy candidates require Sun and Moon evaluators"


@pytest.mark.parametrize("name", SYZYGY)
@pytest.mark.parametrize("changes, message", [
    (dict(sun=None), MISSING),
    (dict(moon=None, jd_start_tt=math.nan), MISSING),
    (dict(jd_start_tt=math.nan), BOUNDS),
    (dict(jd_end_tt=math.inf, max_separation_deg=-1.0, step_days=0.0), BOUNDS),
    (dict(jd_start_tt=-math.inf), BOUNDS),
    (dict(max_separation_deg=10.5), LIMIT),
    (dict(max_separation_deg=0.0), LIMIT),
    (dict(max_separation_deg=-1.0), LIMIT),
    (dict(max_separation_deg=math.nan), LIMIT),
    (dict(max_separation_deg=math.inf, step_days=math.nan), LIMIT),
    (dict(step_days=5.5), STEP),
    (dict(step_days=0.0), STEP),
    (dict(step_days=math.nan), STEP),
    # Within (0, 5] but too small to advance the scan: refused, not a hang.
    (dict(step_days=1e-300), "find_extrema: dt is too small to advance the scan"),
])
def test_syzygy_validation_messages(native, bodies, name, changes, message):
    arguments = dict(sun=bodies.geo_sun, moon=bodies.geo_moon, jd_start_tt=2460400.0, jd_end_tt=2460430.0)
    arguments.update(changes)
    with pytest.raises(ValueError, match=f"^{message}$"):
        getattr(native, name)(**arguments)


@pytest.mark.parametrize("name, relate", [(SYZYGY[0], "LOCMIN"), (SYZYGY[1], "LOCMAX")])
def test_syzygy_candidates_are_the_cspice_extrema_within_the_limit(native, bodies, cspice, name, relate):
    start, end = 2460310.5, 2461041.5  # 2024 and 2025
    is_lunar = relate == "LOCMAX"
    expected = [e for e in cspice.extrema(start, end, relate) if cspice.separation_deg(e, is_lunar) <= 3.0]
    got = getattr(native, name)(bodies.geo_sun, bodies.geo_moon, start, end)
    assert len(got) == len(expected) > 0
    assert np.max(np.abs(np.array(got) - expected)) * 86400.0 < 300.0


@pytest.mark.parametrize("name", SYZYGY)
def test_limit_and_step_at_their_upper_ends_are_accepted(native, bodies, name):
    got = getattr(native, name)(bodies.geo_sun, bodies.geo_moon, 2460310.5, 2460676.5, max_separation_deg=10.0, step_days=5.0)
    # Within 10 degrees of a node a new (full) moon comes about six times a year.
    assert 4 <= len(got) <= 12
    assert got == sorted(got)


@pytest.fixture(scope="module")
def new_moon_2024_04_08(native, bodies):
    [epoch] = native.find_solar_syzygy_candidates(bodies.geo_sun, bodies.geo_moon, 2460405.0, 2460415.0)
    return epoch


@pytest.mark.parametrize("start_offset, end_offset, found", [
    (-2.0, 2.0, True),     # exactly two steps: searched
    (-1.95, 1.95, False),  # 3.9 days: shorter than two steps
    (2.0, -2.0, False),    # start after end
])
def test_intervals_shorter_than_two_steps_are_empty(native, bodies, new_moon_2024_04_08, start_offset, end_offset,
                                                    found):
    got = native.find_solar_syzygy_candidates(bodies.geo_sun, bodies.geo_moon, new_moon_2024_04_08 + start_offset,
                                              new_moon_2024_04_08 + end_offset)
    assert got == ([pytest.approx(new_moon_2024_04_08, abs=0.01)] if found else [])


def wobbling_moon(native, jd0):
    """A Moon whose distance from a fixed Sun (+x) swings as
    1 + 0.5 cos(2 pi t / 3) degrees, t in days from jd0: a maximum every
    3 days from jd0, a minimum 1.5 days after each."""
    distance_km = 384400.0
    epochs = [jd0 + 0.25 * k for k in range(81)]
    rows = [[] for _ in range(6)]
    for jd in epochs:
        t = jd - jd0
        angle = math.radians(1.0 + 0.5 * math.cos(2 * math.pi * t / 3.0))
        rate_per_s = math.radians(-0.5 * 2 * math.pi / 3.0 * math.sin(2 * math.pi * t / 3.0)) / 86400.0
        state = [distance_km * math.cos(angle), distance_km * math.sin(angle), 0.0,
                 -distance_km * rate_per_s * math.sin(angle), distance_km * rate_per_s * math.cos(angle), 0.0]
        for row, value in zip(rows, state):
            row.append(value)
    return native.Type13Evaluator(epochs, sum(rows, []), 8)


def test_of_two_extrema_within_a_step_the_earlier_is_kept(native):
    jd0 = 2460000.0
    sun, moon = native.FixedStarEvaluator(0, 0, 0, 0, 0, 0), wobbling_moon(native, jd0)
    # The scan from jd0 + 1.6 refines the maximum at jd0 + 6 (1.5 degrees, a
    # qualifying extremum too) and the deeper minimum 1.5 days later; only the
    # earlier stays.
    got = native.find_solar_syzygy_candidates(sun, moon, jd0 + 1.6, jd0 + 9.6)
    assert got == [pytest.approx(jd0 + 6.0, abs=1e-3)]
    # From jd0 + 1.1 the two refined extrema are 4.5 days apart: both stay.
    got = native.find_solar_syzygy_candidates(sun, moon, jd0 + 1.1, jd0 + 9.1)
    assert got == [pytest.approx(jd0 + 3.0, abs=1e-3), pytest.approx(jd0 + 7.5, abs=1e-3)]


def test_months_far_from_a_node_contribute_nothing(native, bodies):
    # June-July 2024: new and full moons some 4 to 5 degrees from the node line.
    assert native.find_solar_syzygy_candidates(bodies.geo_sun, bodies.geo_moon, 2460462.5, 2460522.5) == []


# Threads ----------------------------------------------------------------------

@pytest.mark.threads
def test_searches_release_the_interpreter_lock(native, bodies):
    assert ran_alongside(lambda: [lunar(native, bodies, 2458849.5, 2462502.5) for _ in range(10)])
    assert ran_alongside(lambda: [native.find_lunar_syzygy_candidates(bodies.geo_sun, bodies.geo_moon, 2458849.5, 2462502.5)
                                  for _ in range(10)])


@pytest.mark.threads
def test_threads_with_shared_and_own_evaluators_match_one_thread(native, bodies):
    handle = native.open_spk_kernel(str(de421_path()))
    try:
        own = [Bodies(native, handle) for _ in range(2)]

        def run(b):
            return [(e.t_mid, e.t_start, e.t_end, e.value) for e in lunar(native, b, 2460310.5, 2461041.5)]

        expected = run(bodies)
        assert results_on_threads(run, [bodies, bodies, own[0], own[1]]) == [expected] * 4
    finally:
        handle.close()

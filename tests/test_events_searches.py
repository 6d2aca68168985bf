"""Longitude searches and batches over DE421: stations against CSPICE's
geometry finder, conjunctions, aspects and ingresses against skyfield,
aspects to a longitude of date against ERFA, argument refusals, and
concurrency."""

import math
import subprocess
import sys
import textwrap

import erfa
import numpy as np
import pytest
from skyfield.searchlib import find_discrete

import _orvix_native as native
from events_support import (  # noqa: F401
    SECOND, bodies, de421_spice, gf_epochs, gf_window, jd_to_et, nutation, reference_positions,
    sky,
)
from thread_support import ran_alongside, results_on_threads

APRIL_2024 = (2460384.5, 2460445.5)  # Mercury's retrograde loop of April 2024


def skyfield_discrete(ts, jd_start, jd_end, step_days, state_of_lonlat):
    """Epochs (JD TDB) where the integer state of skyfield's geometric
    geocentric x-y longitudes changes."""
    def f(t):
        return state_of_lonlat(t)
    f.step_days = step_days
    times, _ = find_discrete(ts.tdb_jd(jd_start), ts.tdb_jd(jd_end), f)
    return list(times.tdb)


def xy_longitude(planets, name, t):
    x, y, _ = (planets[name] - planets["earth"]).at(t).position.km
    return np.degrees(np.arctan2(y, x)) % 360.0


def assert_same_epochs(ours, reference, tolerance_days):
    assert len(ours) == len(reference), (ours, reference)
    assert all(x < y for x, y in zip(ours, ours[1:]))  # increasing, no duplicates
    assert np.max(np.abs(np.subtract(ours, reference)), initial=0.0) <= tolerance_days


# Stations ------------------------------------------------------------------

def gf_stations(spice, frame, system, coordinate, jd_start, jd_end):
    found = []
    for relate in ("LOCMAX", "LOCMIN"):
        result = spice.gfposc("MERCURY", frame, "NONE", "EARTH", system, coordinate, relate, 0.0, 0.0, 86400.0,
                              1000, gf_window(jd_start, jd_end), spice.cell_double(2000))
        found += gf_epochs(result)
    return sorted(found)


def ecliptic_type13(spice, jd_start, jd_end):
    """Geocentric geometric Mercury in ECLIPJ2000 from CSPICE states every
    0.25 d, as a Hermite table (window 8), seen from the frame's origin."""
    epochs = list(np.arange(jd_start - 2.0, jd_end + 2.0, 0.25))
    states = np.array([spice.spkezr("MERCURY", jd_to_et(jd), "ECLIPJ2000", "NONE", "EARTH")[0] for jd in epochs])
    return native.Type13Evaluator(epochs, list(states.T.ravel()), 8)


def test_stations_are_right_ascension_extrema_for_icrf_evaluators(bodies, de421_spice):
    ours = native.find_stations(bodies.mercury, bodies.earth, *APRIL_2024, 1.0)
    reference = gf_stations(de421_spice, "J2000", "RA/DEC", "RIGHT ASCENSION", *APRIL_2024)
    assert_same_epochs(ours, reference, 0.01 * SECOND)


def test_stations_of_ecliptic_evaluators_are_longitude_extrema(bodies, de421_spice):
    ecliptic = ecliptic_type13(de421_spice, *APRIL_2024)
    ours = native.find_stations(ecliptic, bodies.origin, *APRIL_2024, 1.0)
    reference = gf_stations(de421_spice, "ECLIPJ2000", "LATITUDINAL", "LONGITUDE", *APRIL_2024)
    assert_same_epochs(ours, reference, 0.01 * SECOND)
    # The frame matters: the right-ascension stations fall 2 h and 28 h away.
    equatorial = native.find_stations(bodies.mercury, bodies.earth, *APRIL_2024, 1.0)
    hours = [abs(e - q) * 24.0 for e, q in zip(ours, equatorial)]
    assert 1.5 < hours[0] < 2.5 and 27.5 < hours[1] < 29.0


# Conjunctions, aspects, ingresses -------------------------------------------

@pytest.mark.parametrize(
    "body, reference_body, aspect, span_days",
    [
        ("moon", "sun", None, 60.0),       # new and full moons: oppositions are roots too
        ("mercury", "sun", None, 366.0),   # never opposite: conjunctions only
        ("moon", "sun", 90.0, 60.0),       # both quarters: aspect and aspect + 180
        ("mars", "sun", -120.0, 366.0),
    ],
)
def test_conjunctions_and_aspects_against_skyfield(bodies, sky, body, reference_body, aspect, span_days):
    ts, planets = sky.ts, sky.eph
    names = {"moon": "moon", "sun": "sun", "mercury": "mercury", "mars": "mars barycenter"}
    start, end = 2460310.5, 2460310.5 + span_days
    offset = 0.0 if aspect is None else aspect

    def half_turn(t):
        difference = xy_longitude(planets, names[body], t) - xy_longitude(planets, names[reference_body], t)
        return np.floor(((difference - offset) % 360.0) / 180.0).astype(int)

    reference = skyfield_discrete(ts, start, end, 1.0, half_turn)
    target, other = getattr(bodies, body), getattr(bodies, reference_body)
    if aspect is None:
        ours = native.find_conjunctions(target, other, bodies.earth, start, end, 1.0)
    else:
        ours = native.find_aspects(target, other, bodies.earth, aspect, start, end, 1.0)
    assert_same_epochs(ours, reference, 0.01 * SECOND)


def test_ingresses_include_the_middles_of_the_signs(bodies, sky):
    ts, planets = sky.ts, sky.eph
    start, end = 2460310.5, 2460340.5
    reference = skyfield_discrete(
        ts, start, end, 0.25, lambda t: np.floor(xy_longitude(planets, "moon", t) / 15.0).astype(int))
    ours = native.find_ingresses(bodies.moon, bodies.earth, start, end, 0.5)
    assert_same_epochs(ours, reference, 0.01 * SECOND)
    # Every other root is a sign middle: the roots alternate between 30-degree
    # boundaries and 15-degree offsets from them.
    positions = [float(xy_longitude(planets, "moon", ts.tdb_jd(jd))) % 30.0 for jd in ours]
    middles = [abs(p - 15.0) < 1e-6 for p in positions]
    assert middles[::2] == [middles[0]] * len(middles[::2])
    assert middles[1::2] == [not middles[0]] * len(middles[1::2])


def loop_wrap(x):
    while x > 180.0:
        x -= 360.0
    while x <= -180.0:
        x += 360.0
    return x


@pytest.mark.parametrize("aspect", [90.0, 90.0 + 720.0, 90.0 - 1080.0, 123.456789 + 3600.0])
def test_aspect_objective_wraps_like_the_subtraction_loop(bodies, aspect):
    # The exact remainder taken for angles far out gives the same bits as the
    # documented loop: the roots of a Python objective built on that loop are
    # the native roots, bit for bit.
    start, end = 2460310.5, 2460340.5
    expected = native.find_roots(
        lambda t: loop_wrap(native.longitude_difference(bodies.moon, bodies.sun, bodies.earth, t) - aspect),
        start, end, 1.0)
    assert native.find_aspects(bodies.moon, bodies.sun, bodies.earth, aspect, start, end, 1.0) == expected
    assert len(expected) == 2


def test_a_huge_aspect_ends_the_search():
    # Subtracting 360 from 1e17 changes nothing, so a loop would never end.
    star_a, star_b = native.FixedStarEvaluator(10.0, 0.0, 0, 0, 0, 0), native.FixedStarEvaluator(40.0, 0.0, 0, 0, 0, 0)
    origin = native.RelativeEvaluator(star_a, star_a)
    roots = native.find_aspects(star_a, star_b, origin, 1e17, 2460000.5, 2460002.5, 1.0)
    assert all(math.isfinite(r) for r in roots)


# Aspects to a longitude of date ----------------------------------------------

def test_aspects_to_longitude_of_date_against_erfa(bodies, nutation, reference_positions):
    angle_a, angle_b = 100.0, 23.5
    roots = native.find_aspects_to_longitude(bodies.sun, bodies.earth, angle_a, angle_b, 2460310.5, 2460676.5, 1.0)
    assert len(roots) == 2  # the point itself and the opposite point
    found = []
    for jd in roots:
        u = erfa.pnm06a(jd, 0.0) @ reference_positions("sun", jd)
        eps = erfa.obl06(jd, 0.0) + erfa.nut06a(jd, 0.0)[1]
        longitude = math.degrees(math.atan2(math.sin(eps) * u[2] + math.cos(eps) * u[1], u[0]))
        offset = loop_wrap(longitude - (angle_a + angle_b))
        found.append(round(offset))
        assert abs(loop_wrap(offset - round(offset / 180.0) * 180.0)) * 3.6e9 <= 10.0  # 10 microarcseconds
    assert sorted(found) == [-180, 0] or sorted(found) == [0, 180]


def test_ecliptic_longitude_batch_against_erfa(bodies, nutation, reference_positions):
    epochs = [2451545.0, 2460310.5, 2460500.25, 2470000.75]
    ours = native.ecliptic_longitude_batch(bodies.mars, bodies.earth, epochs)
    for jd, value in zip(epochs, ours):
        u = erfa.pnm06a(jd, 0.0) @ reference_positions("mars", jd)
        eps = erfa.obl06(jd, 0.0) + erfa.nut06a(jd, 0.0)[1]
        reference = math.degrees(math.atan2(math.sin(eps) * u[2] + math.cos(eps) * u[1], u[0])) % 360.0
        assert 0.0 <= value < 360.0
        assert abs(loop_wrap(value - reference)) * 3.6e9 <= 10.0


def test_ecliptic_longitude_batch_of_coincident_bodies_is_zero(bodies, nutation):
    assert native.ecliptic_longitude_batch(bodies.earth, bodies.earth, [2460310.5, 2460311.5]) == [0.0, 0.0]


def test_ecliptic_longitude_batch_never_returns_360(nutation):
    # Directions straddling the true equinox of date: L + 360 would round to
    # 360.0 for L in (-2.8e-14, 0). Find the crossing by bisection on the
    # right ascension, then scan the doubles just below it.
    jd = 2460310.5

    def longitude_at(ra_deg):
        star = native.FixedStarEvaluator(ra_deg, 0.0, 0.0, 0.0, 0.0, 0.0)
        return native.ecliptic_longitude_batch(star, native.RelativeEvaluator(star, star), [jd])[0]

    low, high = -1.0, 0.5  # the equinox of date lies 0.33 degrees west of the ICRS origin
    assert longitude_at(low) > 180.0 > longitude_at(high)
    while math.nextafter(low, high) < high:
        middle = (low + high) * 0.5
        if middle in (low, high):
            break
        if longitude_at(middle) > 180.0:
            low = middle
        else:
            high = middle
    values, ra = [], high
    for _ in range(1500):
        values.append(longitude_at(ra))
        ra = math.nextafter(ra, -math.inf)
    assert all(0.0 <= v < 360.0 for v in values)
    assert max(values) > 359.0 and 0.0 in values


def test_longitudes_of_date_need_the_nutation_tables():
    # A fresh interpreter: the tables are process-wide and other tests register them.
    code = textwrap.dedent(
        """
        import _orvix_native as native
        star = native.FixedStarEvaluator(10.0, 5.0, 0.0, 0.0, 0.0, 0.0)
        origin = native.RelativeEvaluator(star, star)
        for call in (lambda: native.ecliptic_longitude_batch(star, origin, [2460310.5]),
                     lambda: native.find_aspects_to_longitude(star, origin, 1.0, 2.0, 2460310.5, 2460312.5, 1.0)):
            try:
                call()
            except RuntimeError as error:
                print(error)
        """
    )
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert result.stdout.splitlines() == ["Native IERS 2000_R06 nutation tables are not registered"] * 2


# Batches --------------------------------------------------------------------

def test_batches_against_references(bodies, reference_positions):
    epochs = [2460310.5, 2460400.125, 2460500.75]
    differences = native.longitude_difference_batch(bodies.venus, bodies.sun, bodies.earth, epochs)
    declinations = native.declination_batch(bodies.venus, bodies.earth, epochs)
    for jd, difference, declination in zip(epochs, differences, declinations):
        venus, sun = reference_positions("venus", jd), reference_positions("sun", jd)
        expected = loop_wrap(math.degrees(math.atan2(venus[1], venus[0]) - math.atan2(sun[1], sun[0])))
        assert difference == pytest.approx(expected, abs=1e-9)
        assert declination == pytest.approx(math.degrees(math.asin(venus[2] / np.linalg.norm(venus))), abs=1e-9)
        assert difference == native.longitude_difference(bodies.venus, bodies.sun, bodies.earth, jd)


def test_batch_edge_cases(bodies, nutation):
    for batch in (native.longitude_difference_batch, native.ecliptic_longitude_batch, native.declination_batch):
        args = (bodies.moon, bodies.sun, bodies.earth) if batch is native.longitude_difference_batch else (
            bodies.moon, bodies.earth)
        assert batch(*args, []) == []
        with pytest.raises(ValueError, match="^native evaluator epoch must be finite$"):
            batch(*args, [2460310.5, math.nan])
    assert math.isnan(native.declination_batch(bodies.earth, bodies.earth, [2460310.5])[0])


# Edge cases and refusals -----------------------------------------------------

SEARCHES = {
    "find_conjunctions": lambda b, s, e, d: native.find_conjunctions(b.moon, b.sun, b.earth, s, e, d),
    "find_aspects": lambda b, s, e, d: native.find_aspects(b.moon, b.sun, b.earth, 60.0, s, e, d),
    "find_aspects_to_longitude": lambda b, s, e, d: native.find_aspects_to_longitude(b.moon, b.earth, 1.0, 2.0, s, e,
                                                                                      d),
    "find_stations": lambda b, s, e, d: native.find_stations(b.moon, b.earth, s, e, d),
    "find_ingresses": lambda b, s, e, d: native.find_ingresses(b.moon, b.earth, s, e, d),
}

BAD_SCANS = [
    (math.nan, 2460320.5, 1.0, "find_roots: a and b must be finite"),
    (2460310.5, math.inf, 1.0, "find_roots: a and b must be finite"),
    (-math.inf, 2460320.5, 1.0, "find_roots: a and b must be finite"),
    (2460310.5, 2460320.5, 0.0, "find_roots: dt must be finite and positive"),
    (2460310.5, 2460320.5, -1.0, "find_roots: dt must be finite and positive"),
    (2460310.5, 2460320.5, math.nan, "find_roots: dt must be finite and positive"),
    (2460310.5, 2460320.5, 1e-300, "find_roots: dt is too small to advance the scan"),
]


@pytest.mark.parametrize("name", sorted(SEARCHES))
@pytest.mark.parametrize("start, end, step, message", BAD_SCANS)
def test_searches_refuse_scans_that_cannot_end(bodies, nutation, name, start, end, step, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        SEARCHES[name](bodies, start, end, step)


@pytest.mark.parametrize("name", sorted(SEARCHES))
def test_an_empty_interval_finds_nothing(bodies, nutation, name):
    assert SEARCHES[name](bodies, 2460310.5, 2460310.5, 1.0) == []
    assert SEARCHES[name](bodies, 2460310.5, 2460300.5, 1.0) == []


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda b: native.find_aspects(b.moon, b.sun, b.earth, math.inf, 2460310.5, 2460320.5, 1.0),
         "aspect must be finite"),
        (lambda b: native.find_aspects(b.moon, b.sun, b.earth, -math.inf, 2460310.5, 2460320.5, 1.0),
         "aspect must be finite"),
        (lambda b: native.find_aspects(b.moon, b.sun, b.earth, math.nan, 2460310.5, 2460320.5, 1.0),
         "aspect must be finite"),
        (lambda b: native.find_aspects_to_longitude(b.moon, b.earth, math.inf, 0.0, 2460310.5, 2460320.5, 1.0),
         "angle_a must be finite"),
        (lambda b: native.find_aspects_to_longitude(b.moon, b.earth, 0.0, math.nan, 2460310.5, 2460320.5, 1.0),
         "angle_b must be finite"),
    ],
)
def test_non_finite_angles_are_refused(bodies, call, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        call(bodies)


NONE_CALLS = [
    ("longitude_difference", lambda b, x: native.longitude_difference(b.moon, x, b.earth, 2460310.5), "reference"),
    ("longitude_difference_batch", lambda b, x: native.longitude_difference_batch(x, b.sun, b.earth, [2460310.5]),
     "target"),
    ("ecliptic_longitude_batch", lambda b, x: native.ecliptic_longitude_batch(b.moon, x, [2460310.5]), "observer"),
    ("declination_batch", lambda b, x: native.declination_batch(x, b.earth, [2460310.5]), "target"),
    ("angular_separation", lambda b, x: native.angular_separation(b.moon, b.sun, x, 2460310.5), "observer"),
    ("find_conjunctions", lambda b, x: native.find_conjunctions(b.moon, b.sun, x, 2460310.5, 2460311.5, 1.0),
     "observer"),
    ("find_aspects", lambda b, x: native.find_aspects(b.moon, x, b.earth, 90.0, 2460310.5, 2460311.5, 1.0),
     "reference"),
    ("find_aspects_to_longitude",
     lambda b, x: native.find_aspects_to_longitude(x, b.earth, 1.0, 2.0, 2460310.5, 2460311.5, 1.0), "target"),
    ("find_stations", lambda b, x: native.find_stations(b.moon, x, 2460310.5, 2460311.5, 1.0), "observer"),
    ("find_ingresses", lambda b, x: native.find_ingresses(x, b.earth, 2460310.5, 2460311.5, 1.0), "target"),
]


@pytest.mark.parametrize("name, call, role", NONE_CALLS, ids=[c[0] for c in NONE_CALLS])
def test_none_evaluators_are_refused_before_any_evaluation(bodies, name, call, role):
    article = "an" if role[0] in "aeiou" else "a"
    with pytest.raises(ValueError, match=f"^{name} requires {article} {role} evaluator$"):
        call(bodies, None)


def test_arguments_are_positional_only(bodies):
    with pytest.raises(TypeError):
        native.find_stations(bodies.mercury, bodies.earth, start=2460310.5, end=2460320.5, step=1.0)


def test_coincident_target_and_observer_give_a_root_in_every_step(bodies):
    # Both objectives are 0 everywhere: each step's refinement returns its end.
    steps = [2460311.5, 2460312.5, 2460313.5]
    assert native.find_stations(bodies.earth, bodies.earth, 2460310.5, 2460313.5, 1.0) == steps
    assert native.find_ingresses(bodies.earth, bodies.earth, 2460310.5, 2460313.5, 1.0) == steps


# Concurrency ----------------------------------------------------------------

@pytest.mark.parametrize(
    "call",
    [
        lambda b: native.find_stations(b.mercury, b.earth, 2451545.0, 2453545.0, 1.0),
        lambda b: native.longitude_difference_batch(b.mercury, b.sun, b.earth,
                                                    [2451545.0 + 0.37 * k for k in range(20000)]),
    ],
)
def test_searches_release_the_lock(bodies, call):
    assert ran_alongside(lambda: call(bodies))


def test_single_values_keep_the_lock(bodies):
    assert not ran_alongside(lambda: [native.longitude_difference(bodies.mercury, bodies.sun, bodies.earth,
                                                                  2451545.0 + k) for k in range(2000)])


@pytest.mark.threads
def test_threads_sharing_evaluators_get_the_same_bits(bodies, nutation):
    def work():
        return (native.find_stations(bodies.mercury, bodies.earth, 2460310.5, 2460676.5, 1.0),
                native.find_ingresses(bodies.moon, bodies.earth, 2460310.5, 2460340.5, 1.0),
                native.find_aspects_to_longitude(bodies.sun, bodies.earth, 10.0, 5.0, 2460310.5, 2460676.5, 2.0))

    alone = work()
    results = results_on_threads(lambda _: [work() for _ in range(3)], range(4))
    assert all(run == alone for runs in results for run in runs)

"""Apparent geocentric ecliptic places from the registry's DE421 kernel against
two independent references: the same chain rebuilt from jplephem states with
ERFA's deflection and aberration, and Skyfield's apparent positions in the
true ecliptic and equinox of date."""

import numpy as np
import pytest

from planetary_support import (
    BODIES,
    C_KM_PER_DAY,
    KERNEL_END_JD,
    KERNEL_PATH,
    KERNEL_START_JD,
    ReferenceChain,
    angle_difference_deg,
    body_specs,
    kernel,  # noqa: F401  (fixture)
    planetary,  # noqa: F401  (fixture)
    public_specs,
    true_ecliptic_of_date,
)

MICROARCSECOND_DEG = 1.0 / 3.6e9
MILLIARCSECOND_DEG = 1.0 / 3.6e6
IDENTITY = [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]


@pytest.fixture(scope="module")
def specs(kernel):
    catalog = kernel.catalog()
    return public_specs(catalog), body_specs(catalog)


@pytest.fixture(scope="module")
def reference():
    chain = ReferenceChain()
    yield chain
    chain.close()


def analytic(planetary, specs, jd_tdb, obliquity_deg, matrix, bodies=BODIES):
    public, routes = specs
    return planetary.evaluate_all_planets_apparent_geocentric_ecliptic(
        list(bodies), public, routes, jd_tdb, obliquity_deg, matrix)


def central(planetary, specs, jd_tdb, step_days, bodies=BODIES):
    public, routes = specs
    matrix, obliquity = true_ecliptic_of_date(jd_tdb)
    minus_matrix, minus_obliquity = true_ecliptic_of_date(jd_tdb - step_days)
    plus_matrix, plus_obliquity = true_ecliptic_of_date(jd_tdb + step_days)
    return planetary.evaluate_all_planets_apparent_with_speed(
        list(bodies), public, routes, jd_tdb, obliquity, matrix, step_days,
        jd_tdb - step_days, minus_obliquity, minus_matrix,
        jd_tdb + step_days, plus_obliquity, plus_matrix)


# Epochs across the kernel, 1900 to 2053, with J2000, a March equinox, and
# close passes behind the outer deflectors, where their deflection reaches
# tens of microarcseconds: Neptune 0.23 degrees from Saturn (1989), Pluto 0.7
# degrees from Saturn (2020), Saturn 0.13 degrees from Jupiter (2020).
EPOCHS = [2415020.5, 2421000.25, 2430000.75, 2437300.1, 2444000.5, 2451545.0,
          2451623.8164, 2455197.5, 2460000.5, 2465000.3, 2470000.5, KERNEL_END_JD - 0.1,
          2447588.5, 2458860.5, 2459204.5]


@pytest.mark.parametrize("jd_tdb", EPOCHS)
def test_agrees_with_erfa_chain_in_the_true_ecliptic(planetary, specs, reference, jd_tdb):
    matrix, obliquity = true_ecliptic_of_date(jd_tdb)
    native_rows = analytic(planetary, specs, jd_tdb, obliquity, matrix)
    expected_rows = reference.apparent(BODIES, jd_tdb, obliquity, matrix, with_speed=True)
    for name, row, expected in zip(BODIES, native_rows, expected_rows):
        got_name, lon, lat, dist, speed, retrograde = row
        assert got_name == name
        assert 0.0 <= lon < 360.0
        assert abs(angle_difference_deg(lon, expected[0])) < MICROARCSECOND_DEG, name
        assert abs(lat - expected[1]) < MICROARCSECOND_DEG, name
        assert abs(dist - expected[2]) < 1e-3, name
        assert speed == pytest.approx(expected[3], rel=1e-9, abs=1e-12), name
        assert retrograde is (speed < 0.0)


@pytest.mark.parametrize("jd_tdb, obliquity_deg", [(2451545.0, 0.0), (2440000.5, 0.0), (2451545.0, 23.4392911)])
def test_identity_matrix_gives_kernel_frame_angles(planetary, specs, reference, jd_tdb, obliquity_deg):
    # With the identity and obliquity 0 the angles are the apparent vector's
    # own spherical angles in the kernel's frame (equatorial, so latitudes
    # reach the declinations of the bodies).
    native_rows = analytic(planetary, specs, jd_tdb, obliquity_deg, IDENTITY)
    expected_rows = reference.apparent(BODIES, jd_tdb, obliquity_deg, IDENTITY)
    for name, row, expected in zip(BODIES, native_rows, expected_rows):
        assert abs(angle_difference_deg(row[1], expected[0])) < MICROARCSECOND_DEG, name
        assert abs(row[2] - expected[1]) < MICROARCSECOND_DEG, name
        assert abs(row[3] - expected[2]) < 1e-3, name


SKYFIELD_NAMES = {
    "Sun": "sun", "Moon": "moon", "Mercury": "mercury", "Venus": "venus",
    "Mars": "mars barycenter", "Jupiter": "jupiter barycenter", "Saturn": "saturn barycenter",
    "Uranus": "uranus barycenter", "Neptune": "neptune barycenter", "Pluto": "pluto barycenter",
}
SOLAR_RADIUS_DEG = 0.2666


@pytest.fixture(scope="module")
def skyfield_setup():
    from skyfield.api import load, load_file

    ephemeris = load_file(str(KERNEL_PATH))
    yield ephemeris, load.timescale(builtin=True)
    ephemeris.close()


def test_agrees_with_skyfield_within_five_mas(planetary, specs, skyfield_setup):
    from skyfield.framelib import ecliptic_frame

    ephemeris, timescale = skyfield_setup
    earth = ephemeris["earth"]
    for jd_tdb in np.linspace(2415020.5, KERNEL_END_JD - 1.0, 37):
        matrix, obliquity = true_ecliptic_of_date(jd_tdb)
        rows = analytic(planetary, specs, jd_tdb, obliquity, matrix)
        observer = earth.at(timescale.tdb_jd(jd_tdb))
        sun = observer.observe(ephemeris["sun"]).apparent()
        for name, row in zip(BODIES, rows):
            seen = observer.observe(ephemeris[SKYFIELD_NAMES[name]]).apparent()
            if name != "Sun" and seen.separation_from(sun).degrees < 5 * SOLAR_RADIUS_DEG:
                continue
            lat, lon, distance = seen.frame_latlon(ecliptic_frame)
            d_lon = angle_difference_deg(row[1], lon.degrees) * np.cos(np.radians(lat.degrees))
            d_lat = row[2] - lat.degrees
            error_mas = np.hypot(d_lon, d_lat) / MILLIARCSECOND_DEG
            assert error_mas < 5.0, (name, jd_tdb, error_mas)
            assert abs(row[3] - distance.km) < 0.1, (name, jd_tdb)


SPEED_CASES = [
    (2451545.0, 0.01),
    (2451623.8164, 0.005),  # the Sun crosses 0 degrees between the two sides
    (2440000.5, 0.01),
    (2460300.25, 0.02),
    (2425000.5, -0.01),    # a negative step still gives the forward rate
]


@pytest.mark.parametrize("jd_tdb, step_days", SPEED_CASES)
def test_central_difference_matches_the_reference(planetary, specs, reference, jd_tdb, step_days):
    matrix, obliquity = true_ecliptic_of_date(jd_tdb)
    with_speed = central(planetary, specs, jd_tdb, step_days)
    plain = analytic(planetary, specs, jd_tdb, obliquity, matrix)
    minus_matrix, minus_obliquity = true_ecliptic_of_date(jd_tdb - step_days)
    plus_matrix, plus_obliquity = true_ecliptic_of_date(jd_tdb + step_days)
    minus = reference.apparent(BODIES, jd_tdb - step_days, minus_obliquity, minus_matrix)
    plus = reference.apparent(BODIES, jd_tdb + step_days, plus_obliquity, plus_matrix)
    for name, row, row_plain, m, p in zip(BODIES, with_speed, plain, minus, plus):
        # Same centre arguments, same places, to the bit.
        assert row[:4] == row_plain[:4], name
        expected = angle_difference_deg(p[0], m[0]) / (2.0 * step_days)
        assert abs(row[4] - expected) < 1e-7, name
        assert row[5] is (row[4] < 0.0)


def separation_deg(a, b):
    """Angle between two (longitude, latitude) places in degrees."""
    lon1, lat1, lon2, lat2 = np.radians([a[0], a[1], b[0], b[1]])
    cos_sep = np.sin(lat1) * np.sin(lat2) + np.cos(lat1) * np.cos(lat2) * np.cos(lon1 - lon2)
    return float(np.degrees(np.arccos(np.clip(cos_sep, -1.0, 1.0))))


@pytest.mark.parametrize("jd_tdb", np.linspace(2415100.5, KERNEL_END_JD - 1.0, 60))
def test_analytic_speed_tracks_the_apparent_rate(planetary, specs, jd_tdb):
    # The analytic speed is the geometric rate at the epoch itself. The
    # apparent rate also carries light time, L(t - tau), whose part
    # -(acceleration tau + rate dtau/dt) is added back from the analytic
    # speeds and distances half a day either side; the rest (aberration,
    # precession and nutation rates) stays within 2e-4 deg/day. Lines of sight
    # within 2 degrees of the Sun are left out: the solar deflection changes
    # fast there.
    step_days, half_span = 0.01, 0.5
    matrix, obliquity = true_ecliptic_of_date(jd_tdb)
    centre = analytic(planetary, specs, jd_tdb, obliquity, matrix)
    before = analytic(planetary, specs, jd_tdb - half_span, obliquity, matrix)
    after = analytic(planetary, specs, jd_tdb + half_span, obliquity, matrix)
    rates = central(planetary, specs, jd_tdb, step_days)
    sun = centre[0]
    for name, row, row_before, row_after, rate in zip(BODIES, centre, before, after, rates):
        if name != "Sun" and separation_deg(row[1:3], sun[1:3]) < 2.0:
            continue
        light_time_days = row[3] / C_KM_PER_DAY
        light_time_rate = (row_after[3] - row_before[3]) / (2.0 * half_span) / C_KM_PER_DAY
        acceleration = (row_after[4] - row_before[4]) / (2.0 * half_span)
        retarded = row[4] - acceleration * light_time_days - row[4] * light_time_rate
        assert abs(rate[4] - retarded) < 2e-4, name
        if name != "Mercury":  # the one body whose light-time part exceeds 2e-4 deg/day
            assert abs(rate[4] - row[4]) < 2e-4, name


def test_equinox_crossing_speed_is_not_a_jump(planetary, specs):
    jd_tdb, step_days = SPEED_CASES[1]
    sun = central(planetary, specs, jd_tdb, step_days, bodies=["Sun"])[0]
    assert sun[4] == pytest.approx(0.9973, abs=0.01)
    assert sun[5] is False


def test_kernel_coverage_constants_match_the_file(kernel):
    for summary in kernel.catalog()["summaries"]:
        start_et, end_et = summary["descriptor"][:2]
        assert start_et / 86400.0 + 2451545.0 == KERNEL_START_JD
        assert end_et / 86400.0 + 2451545.0 == KERNEL_END_JD

"""Occultation search: a body passing a star on a straight line (closed-form
contacts), the Moon against Venus (CSPICE's separation minima) and against
Antares (SciPy root and minimum), totality, the contact window, absorbed
contact failures and refusals."""

import math

import numpy as np
import pytest
import scipy.optimize

import _orvix_native as native
from events_support import (  # noqa: F401
    R_MOON_KM, SECOND, bodies, de421_spice, gf_epochs, gf_window, reference_positions,
)
from kernel_support import write_spk_type2

MILLISECOND = 1e-3 * SECOND

# A body at distance D along x passing the star at (1, 0, 0) with speed V in
# y, a height H off the line: closest at T0, separation atan(H / D) there.
D_KM, V_KM_S = 384400.0, 1.0
H_KM = D_KM * math.tan(math.radians(0.1))
T0_S = 10000.0
T0_JD = 2451545.0 + T0_S / 86400.0


def passing_body(tmp_path, before_days, after_days):
    """The straight-line body as a one-record type-2 segment covering
    [T0 - before_days, T0 + after_days], and the star."""
    first_s, last_s = T0_S - before_days * 86400.0, T0_S + after_days * 86400.0
    mid_s, radius_s = (first_s + last_s) / 2.0, (last_s - first_s) / 2.0
    records = [[[D_KM, 0.0], [V_KM_S * (mid_s - T0_S), V_KM_S * radius_s], [H_KM, 0.0]]]
    path = write_spk_type2(tmp_path / "passing.bsp", records, first_s, last_s - first_s)
    handle = native.open_spk_kernel(str(path))
    (summary,) = handle.catalog()["summaries"]
    start_i, end_i, data_type = summary["descriptor"][6], summary["descriptor"][7], summary["descriptor"][5]
    body = handle.load_segment_evaluator(start_i, end_i, data_type)
    handle.close()
    star = native.FixedStarEvaluator(0.0, 0.0, 0.0, 0.0, 0.0, 0.0)
    return body, star, native.RelativeEvaluator(star, star)


def closed_form_contacts(radius_sum_deg):
    half_chord_km = D_KM * math.sqrt(math.tan(math.radians(radius_sum_deg)) ** 2 - (H_KM / D_KM) ** 2)
    return T0_JD - half_chord_km / V_KM_S / 86400.0, T0_JD + half_chord_km / V_KM_S / 86400.0


def apparent_radius_deg(radius_km, distance_km):
    return math.degrees(math.asin(min(max(radius_km / distance_km, 0.0), 1.0)))


def test_straight_passage_matches_the_closed_form(tmp_path):
    body, star, origin = passing_body(tmp_path, 1.0, 1.0)
    (event,) = native.find_occultations(body, R_MOON_KM, star, 0.0, origin, T0_JD - 0.513, T0_JD + 0.5, 0.05)
    rho = apparent_radius_deg(R_MOON_KM, math.hypot(D_KM, H_KM))
    assert event.t_mid == pytest.approx(T0_JD, abs=0.5 * SECOND)
    assert event.separation_min == pytest.approx(0.1, abs=1e-8)  # flat at the minimum
    expected_start, expected_end = closed_form_contacts(rho)
    assert abs(event.t_start - expected_start) <= MILLISECOND
    assert abs(event.t_end - expected_end) <= MILLISECOND
    assert event.is_total  # a point source inside the disc


def star_radius_km(star, apparent_deg):
    distance = np.linalg.norm(star.evaluate(T0_JD)[:3])
    return distance * math.sin(math.radians(apparent_deg))


@pytest.mark.parametrize(
    "star_apparent_deg, found, total",
    [
        (0.0, True, True),      # point source: total whenever it is covered
        (0.5, True, True),      # the body wholly inside the larger star disc
        (0.3, True, False),     # grazing: 0.1 lies between |0.259 - 0.3| and 0.559
        (-1.0, True, True),     # a negative radius counts as 0
        (None, False, None),    # both radii 0: nothing can overlap
    ],
)
def test_totality_and_overlap(tmp_path, star_apparent_deg, found, total):
    body, star, origin = passing_body(tmp_path, 1.0, 1.0)
    if star_apparent_deg is None:
        r1, r2 = 0.0, 0.0
    else:
        r1 = R_MOON_KM
        r2 = math.copysign(star_radius_km(star, abs(star_apparent_deg)), star_apparent_deg)
    events = native.find_occultations(body, r1, star, r2, origin, T0_JD - 0.513, T0_JD + 0.5, 0.05)
    assert len(events) == (1 if found else 0)
    if found:
        assert events[0].is_total is total


@pytest.mark.parametrize(
    "after_days, dt, contacts_found",
    [
        (1.0, 0.05, True),
        (1.0, 0.01, False),     # window min(dt, 0.1) = 0.01 d, contacts 0.0186 d away
        (0.045, 0.05, False),   # the evaluator fails at T0 + 0.05: absorbed, the event stays
    ],
)
def test_contact_window_and_absorbed_failures(tmp_path, after_days, dt, contacts_found):
    body, star, origin = passing_body(tmp_path, 1.0, after_days)
    start = T0_JD - 0.213
    events = native.find_occultations(body, R_MOON_KM, star, 0.0, origin, start, T0_JD + 0.04, dt)
    (event,) = events
    assert event.t_mid == pytest.approx(T0_JD, abs=0.5 * SECOND)
    if contacts_found:
        assert event.t_start < event.t_mid < event.t_end
    else:
        assert event.t_start == event.t_mid == event.t_end


def test_failures_outside_the_contact_search_propagate(tmp_path):
    body, star, origin = passing_body(tmp_path, 1.0, 0.045)
    with pytest.raises(ValueError, match="^SPK evaluator epoch is outside descriptor coverage$"):
        native.find_occultations(body, R_MOON_KM, star, 0.0, origin, T0_JD - 0.2, T0_JD + 0.5, 0.05)


# Real bodies -----------------------------------------------------------------

def reference_contacts(separation_deg, t_mid, radius_sum_deg, window_days):
    g = lambda t: separation_deg(t) - radius_sum_deg  # noqa: E731
    contacts = []
    for outer in (t_mid - window_days, t_mid + window_days):
        if g(outer) * g(t_mid) < 0:
            contacts.append(scipy.optimize.brentq(g, min(outer, t_mid), max(outer, t_mid), xtol=1e-12))
        else:
            contacts.append(t_mid)
    return contacts


def angle_deg(u, v):
    return math.degrees(math.atan2(np.linalg.norm(np.cross(u, v)), float(np.dot(u, v))))


def test_moon_and_venus_against_cspice(bodies, de421_spice, reference_positions):
    venus_radius_km = 1.5e7  # inflated, so that most monthly minima overlap
    start, end, dt = 2460310.5, 2460676.5, 0.5
    events = native.find_occultations(bodies.moon, R_MOON_KM, bodies.venus, venus_radius_km, bodies.earth,
                                      start, end, dt)
    result = de421_spice.gfsep("MOON", "POINT", "NULL", "VENUS", "POINT", "NULL", "NONE", "EARTH", "LOCMIN", 0.0,
                               0.0, 0.5 * 86400.0, 1000, gf_window(start, end), de421_spice.cell_double(2000))
    minima = gf_epochs(result)

    def separation(t):
        return angle_deg(reference_positions("moon", t), reference_positions("venus", t))

    expected = []
    for t in minima:
        rho_sum = (apparent_radius_deg(R_MOON_KM, np.linalg.norm(reference_positions("moon", t)))
                   + apparent_radius_deg(venus_radius_km, np.linalg.norm(reference_positions("venus", t))))
        if separation(t) < rho_sum:
            expected.append((t, rho_sum))
    assert 3 <= len(expected) == len(events)
    assert [e.t_mid for e in events] == sorted(e.t_mid for e in events)
    for event, (t, rho_sum) in zip(events, expected):
        assert abs(event.t_mid - t) <= 0.5 * SECOND
        assert event.separation_min == pytest.approx(separation(t), abs=1e-9)
        t_start, t_end = reference_contacts(separation, event.t_mid, rho_sum, min(dt, 0.1))
        assert abs(event.t_start - t_start) <= MILLISECOND and abs(event.t_end - t_end) <= MILLISECOND


def test_moon_against_antares(bodies, reference_positions):
    antares = native.FixedStarEvaluator(247.35191542, -26.43200261, -12.11, -23.30, 5.89, -3.4)
    start, end, dt = 2460310.5, 2460676.5, 0.5
    events = native.find_occultations(bodies.moon, R_MOON_KM, antares, 0.0, bodies.earth, start, end, dt)

    def separation(t):
        star_seen = np.asarray(antares.evaluate(t)[:3]) - reference_positions("earth", t, None)
        return angle_deg(reference_positions("moon", t), star_seen)

    # Every local minimum of the separation on a fine grid, refined, that
    # falls below the Moon's apparent radius.
    grid = np.arange(start, end, 0.05)
    moon = reference_positions("moon", grid)
    star_seen = np.asarray(antares.evaluate_batch(list(grid)))[:, :3].T - reference_positions("earth", grid, None)
    values = np.degrees(np.arctan2(np.linalg.norm(np.cross(moon.T, star_seen.T), axis=1),
                                   np.einsum("ij,ij->j", moon, star_seen)))
    expected = []
    for i in np.flatnonzero((values[1:-1] < values[:-2]) & (values[1:-1] < values[2:])) + 1:
        # Offsets from a grid point keep SciPy's relative tolerance small.
        offset = scipy.optimize.minimize_scalar(lambda u: separation(grid[i] + u), bounds=(-0.05, 0.05),
                                                method="bounded", options={"xatol": 1e-10}).x
        t = grid[i] + offset
        rho = apparent_radius_deg(R_MOON_KM, np.linalg.norm(reference_positions("moon", t)))
        if separation(t) < rho:
            expected.append((t, rho))
    assert len(events) == len(expected) >= 5
    for event, (t, rho) in zip(events, expected):
        assert abs(event.t_mid - t) <= 0.5 * SECOND
        assert event.is_total
        t_start, t_end = reference_contacts(separation, event.t_mid, rho, min(dt, 0.1))
        assert event.t_start < event.t_mid < event.t_end
        assert abs(event.t_start - t_start) <= MILLISECOND and abs(event.t_end - t_end) <= MILLISECOND


# Edge cases and refusals -----------------------------------------------------

def test_no_overlap_and_too_short_an_interval_find_nothing(bodies):
    # Real radii: the Moon stays over 2 degrees from Venus in early 2024.
    assert native.find_occultations(bodies.moon, R_MOON_KM, bodies.venus, 6051.8, bodies.earth,
                                    2460310.5, 2460370.5, 0.5) == []
    assert native.find_occultations(bodies.moon, R_MOON_KM, bodies.venus, 1e8, bodies.earth,
                                    2460310.5, 2460311.4, 0.5) == []


@pytest.mark.parametrize(
    "changes, message",
    [
        ({"r1_km": math.nan}, "r1_km must be finite"),
        ({"r2_km": math.inf}, "r2_km must be finite"),
        ({"a": math.nan}, "find_extrema: a and b must be finite"),
        ({"b": math.inf}, "find_extrema: a and b must be finite"),
        ({"dt": 0.0}, "find_extrema: dt must be finite and positive"),
        ({"dt": -1.0}, "find_extrema: dt must be finite and positive"),
        ({"dt": 1e-300}, "find_extrema: dt is too small to advance the scan"),
    ],
)
def test_refusals(bodies, changes, message):
    arguments = dict(target1=bodies.moon, r1_km=R_MOON_KM, target2=bodies.venus, r2_km=6051.8,
                     observer=bodies.earth, a=2460310.5, b=2460340.5, dt=0.5)
    arguments.update(changes)
    with pytest.raises(ValueError, match=f"^{message}$"):
        native.find_occultations(**arguments)


@pytest.mark.parametrize("role", ["target1", "target2", "observer"])
def test_none_evaluators_are_a_type_error(bodies, role):
    arguments = dict(target1=bodies.moon, r1_km=R_MOON_KM, target2=bodies.venus, r2_km=6051.8,
                     observer=bodies.earth, a=2460310.5, b=2460340.5, dt=0.5)
    arguments[role] = None
    with pytest.raises(TypeError):
        native.find_occultations(**arguments)


def test_records_are_read_only(tmp_path):
    body, star, origin = passing_body(tmp_path, 1.0, 1.0)
    (event,) = native.find_occultations(body, R_MOON_KM, star, 0.0, origin, T0_JD - 0.513, T0_JD + 0.5, 0.05)
    with pytest.raises(AttributeError):
        event.t_mid = 0.0

"""Type-13 Hermite interpolation against SciPy's Krogh interpolator (doubled
nodes) and CSPICE reading a type-13 segment it wrote itself."""

import math
import re

import numpy as np
import pytest
import scipy.interpolate
import spiceypy

from _orvix_native import spk_type13_record

J2000 = 2451545.0
DAY_S = 86400.0


def orbit_table(n, start_jd=2460000.25, seed=0):
    """Nodes of a circular-ish orbit (km, km/s) at irregular epochs."""
    rng = np.random.default_rng(seed)
    epochs = start_jd + np.cumsum(rng.uniform(0.3, 0.7, size=n))
    t_s = (epochs - J2000) * DAY_S
    omega = 2 * math.pi / (27.3 * DAY_S)
    radius = np.array([384400.0, 380000.0, 35000.0])
    phase = np.array([0.0, 1.3, 2.1])
    position = radius[:, None] * np.cos(omega * t_s[None, :] + phase[:, None])
    velocity = -radius[:, None] * omega * np.sin(omega * t_s[None, :] + phase[:, None])
    states = np.vstack([position, velocity])
    return list(epochs), states.tolist()


def rough_table(n, seed=0):
    """Unrelated random states one day apart: every choice of nodes gives a
    visibly different interpolant."""
    rng = np.random.default_rng(seed)
    epochs = list(2460000.5 + np.arange(n) + rng.uniform(-0.2, 0.2, size=n))
    states = np.vstack([rng.uniform(-1e3, 1e3, size=(3, n)), rng.uniform(-0.01, 0.01, size=(3, n))])
    return epochs, states.tolist()


def krogh_state(epochs, states, first, window, jd):
    """Position (km) and velocity (km/day) of the Hermite interpolant through
    nodes first .. first + window - 1."""
    z = (np.asarray(epochs[first:first + window]) - J2000) * DAY_S
    t = (jd - J2000) * DAY_S
    out = []
    for c in range(3):
        y = np.empty(2 * window)
        y[0::2] = states[c][first:first + window]
        y[1::2] = states[c + 3][first:first + window]
        krogh = scipy.interpolate.KroghInterpolator(np.repeat(z, 2), y)
        out.append((float(krogh(t)), float(krogh.derivative(t)) * DAY_S))
    return [p for p, _ in out] + [v for _, v in out]


def assert_state_close(ours, expected, position_km=1e-8, velocity_km_day=1e-6):
    np.testing.assert_allclose(ours[:3], expected[:3], rtol=0, atol=position_km)
    np.testing.assert_allclose(ours[3:], expected[3:], rtol=0, atol=velocity_km_day)


def documented_state(epochs, states, first, window, jd):
    """The doubled-node divided differences and the Newton form evaluated from
    the top, in Python floats (IEEE doubles, no fused operations)."""
    z = [t for k in range(first, first + window) for t in ((epochs[k] - J2000) * DAY_S,) * 2]
    t_request = (jd - J2000) * DAY_S
    out = [0.0] * 6
    for c in range(3):
        y = [states[c][first + k // 2] for k in range(2 * window)]
        level = [states[c + 3][first + k // 2] if k % 2 == 0 else (y[k + 1] - y[k]) / (z[k + 1] - z[k])
                 for k in range(2 * window - 1)]
        a = [y[0], level[0]]
        for order in range(2, 2 * window):
            level = [(level[m + 1] - level[m]) / (z[m + order] - z[m]) for m in range(2 * window - order)]
            a.append(level[0])
        u, slope = a[-1], 0.0
        for j in range(2 * window - 2, -1, -1):
            h = t_request - z[j]
            slope = slope * h + u
            u = u * h + a[j]
        out[c], out[c + 3] = u, slope * DAY_S
    return out


@pytest.mark.parametrize("window", [1, 2, 3, 6])
def test_follows_the_documented_schedule_to_the_bit(window):
    epochs, states = orbit_table(12, seed=4)
    rng = np.random.default_rng(window)
    for jd in rng.uniform(epochs[0] - 0.5, epochs[-1] + 0.5, 40):
        jd = float(jd)
        lb = next((k for k, e in enumerate(epochs) if not e < jd), len(epochs))
        first = min(max(lb - window // 2, 0), len(epochs) - window)
        assert spk_type13_record(epochs, states, window, jd) == documented_state(epochs, states, first, window, jd)


@pytest.mark.parametrize("window", [1, 2, 3, 4, 5, 8])
@pytest.mark.parametrize("fraction", [0.13, 0.5, 0.91])
def test_interior_epochs_match_krogh(window, fraction):
    epochs, states = orbit_table(12)
    jd = epochs[5] + fraction * (epochs[6] - epochs[5])  # first epoch not before jd: node 6
    first = 6 - window // 2
    assert_state_close(spk_type13_record(epochs, states, window, jd), krogh_state(epochs, states, first, window, jd))


@pytest.mark.parametrize(
    "window, jd_offset_from, expected_first",
    [
        (4, ("before", 2.0), 0),  # before the table: nodes 0 .. window - 1
        (3, ("at", 0), 0),
        (4, ("after", 1.5), 6),  # after the table: nodes N - window .. N - 1
        (3, ("at", 9), 7),
        (4, ("between", 4), 3),  # between epochs 4 and 5: nodes 3 .. 6
        (3, ("between", 4), 4),  # nodes 4 .. 6
    ],
)
def test_window_choice_for_ten_nodes(window, jd_offset_from, expected_first):
    epochs, states = rough_table(10, seed=3)
    how, where = jd_offset_from
    jd = {
        "before": lambda: epochs[0] - where,
        "after": lambda: epochs[-1] + where,
        "at": lambda: epochs[where],
        "between": lambda: 0.5 * (epochs[where] + epochs[where + 1]),
    }[how]()
    ours = spk_type13_record(epochs, states, window, jd)
    expected = krogh_state(epochs, states, expected_first, window, jd)
    np.testing.assert_allclose(ours, expected, rtol=1e-9, atol=1e-9)
    for other in {max(expected_first - 1, 0), min(expected_first + 1, 10 - window)} - {expected_first}:
        wrong = krogh_state(epochs, states, other, window, jd)
        assert max(abs(a - b) for a, b in zip(ours[:3], wrong[:3])) > 1.0


def test_node_epoch_gives_node_state_and_daily_velocity():
    epochs, states = orbit_table(8)
    for k in range(8):
        ours = spk_type13_record(epochs, states, 4, epochs[k])
        assert ours[:3] == pytest.approx([states[c][k] for c in range(3)], abs=1e-7)
        assert ours[3:] == pytest.approx([states[c + 3][k] * DAY_S for c in range(3)], abs=1e-7)


def test_window_of_one_is_linear_from_the_chosen_node():
    epochs, states = orbit_table(5)
    jd = epochs[2] - 0.1  # node 2 is the first not before jd
    dt_s = (jd - J2000) * DAY_S - (epochs[2] - J2000) * DAY_S
    ours = spk_type13_record(epochs, states, 1, jd)
    assert ours[:3] == pytest.approx([states[c][2] + states[c + 3][2] * dt_s for c in range(3)], rel=1e-15)
    assert ours[3:] == [states[c + 3][2] * DAY_S for c in range(3)]


@pytest.mark.parametrize("window", [2, 3, 5])
def test_cubic_is_reproduced_with_its_derivative(window):
    epochs = [2451545.0 + 0.25 * k for k in range(7)]
    coefficients = [(12.0, -3.5, 0.75, 2.0e-3), (-1.0, 0.5, -0.02, 1e-4), (3.0, 0.0, 0.0, -5e-5)]
    t_of = lambda jd: (jd - J2000) * DAY_S / 1000.0  # noqa: E731  (thousands of seconds)
    states = [[sum(a * t_of(e) ** i for i, a in enumerate(co)) for e in epochs] for co in coefficients]
    states += [[sum(i * a * t_of(e) ** (i - 1) for i, a in enumerate(co) if i) / 1000.0 for e in epochs]
               for co in coefficients]
    for jd in (2451545.1, 2451545.8, 2451546.6):
        t = t_of(jd)
        expected = [sum(a * t**i for i, a in enumerate(co)) for co in coefficients]
        expected += [sum(i * a * t ** (i - 1) for i, a in enumerate(co) if i) / 1000.0 * DAY_S for co in coefficients]
        assert spk_type13_record(epochs, states, window, jd) == pytest.approx(expected, rel=1e-11, abs=1e-11)


@pytest.mark.parametrize("degree", [3, 7, 11])  # even windows 2, 4, 6
def test_agrees_with_cspice_reading_its_own_type13_segment(tmp_path, degree):
    window = (degree + 1) // 2
    epochs, states = orbit_table(16, seed=degree)
    epochs_et = [(jd - J2000) * DAY_S for jd in epochs]
    path = str(tmp_path / "type13.bsp")
    handle = spiceypy.spkopn(path, "type13", 0)
    node_states = np.array(states).T.copy()
    spiceypy.spkw13(handle, 301, 399, "J2000", epochs_et[0], epochs_et[-1], "ORBIT", degree, len(epochs),
                    node_states, epochs_et)
    spiceypy.spkcls(handle)
    spiceypy.furnsh(path)
    try:
        for k in range(window, len(epochs) - window):
            for fraction in (0.2, 0.7):
                jd = epochs[k] + fraction * (epochs[k + 1] - epochs[k])
                state, _ = spiceypy.spkgeo(301, (jd - J2000) * DAY_S, "J2000", 399)
                expected = list(state[:3]) + [v * DAY_S for v in state[3:]]
                assert_state_close(spk_type13_record(epochs, states, window, jd), expected)
    finally:
        spiceypy.unload(path)


BAD_CALLS = [
    # (epochs, states, window, jd, message); N = 4 unless noted
    ("window 0", None, None, 0, 2460001.0, "spk_type13_record: window must be in [1, epoch_count]"),
    ("window N + 1", None, None, 5, 2460001.0, "spk_type13_record: window must be in [1, epoch_count]"),
    ("equal epochs", "equal", None, 2, 2460001.0, "spk_type13_record: epochs must be finite and strictly increasing"),
    ("decreasing", "decreasing", None, 2, 2460001.0,
     "spk_type13_record: epochs must be finite and strictly increasing"),
    ("nan epoch", "nan", None, 2, 2460001.0, "spk_type13_record: epochs must be finite and strictly increasing"),
    ("nan state", None, "nan", 2, 2460001.0, "spk_type13_record: states must be finite"),
    ("inf state", None, "inf", 2, 2460001.0, "spk_type13_record: states must be finite"),
    ("five rows", None, "five rows", 2, 2460001.0, "Type13 states must have shape (6, epoch_count)"),
    ("seven rows", None, "seven rows", 2, 2460001.0, "Type13 states must have shape (6, epoch_count)"),
    ("width", None, "width", 2, 2460001.0, "Type13 states must have shape (6, epoch_count)"),
    ("nan jd", None, None, 2, math.nan, "SPK type-13 interpolation requires a finite epoch and a window in "
                                         "[1, state_count]"),
    ("inf jd", None, None, 2, math.inf, "SPK type-13 interpolation requires a finite epoch and a window in "
                                         "[1, state_count]"),
    # the shape is checked before the window, the window before the epochs
    ("shape first", "nan", "five rows", 0, 2460001.0, "Type13 states must have shape (6, epoch_count)"),
    ("window before epochs", "nan", None, 0, 2460001.0, "spk_type13_record: window must be in [1, epoch_count]"),
]


@pytest.mark.parametrize("name, epochs_kind, states_kind, window, jd, message", BAD_CALLS,
                         ids=[c[0] for c in BAD_CALLS])
def test_refusals(name, epochs_kind, states_kind, window, jd, message):
    epochs, states = orbit_table(4)
    if epochs_kind == "equal":
        epochs[2] = epochs[1]
    elif epochs_kind == "decreasing":
        epochs[2], epochs[3] = epochs[3], epochs[2]
    elif epochs_kind == "nan":
        epochs[1] = math.nan
    if states_kind == "nan":
        states[4][2] = math.nan
    elif states_kind == "inf":
        states[0][0] = -math.inf
    elif states_kind == "five rows":
        states = states[:5]
    elif states_kind == "seven rows":
        states = states + [states[0]]
    elif states_kind == "width":
        states = [row[:3] for row in states]
    with pytest.raises(ValueError, match=f"^{re.escape(message)}$"):
        spk_type13_record(epochs, states, window, jd)


@pytest.mark.parametrize(
    "epochs, states, message",
    [
        ([], [[1.0]] * 6, "Type13 epochs cannot be empty"),
        ([2460000.0], [], "Type13 states cannot be empty"),
        ([2460000.0], [[]] * 6, "Type13 states rows cannot be empty"),
        ([2460000.0, 2460001.0], [[1.0, 2.0]] * 5 + [[1.0]], "Type13 states rows must have consistent length"),
    ],
)
def test_converter_labels(epochs, states, message):
    with pytest.raises(RuntimeError, match=f"^{re.escape(message)}$"):
        spk_type13_record(epochs, states, 1, 2460000.0)


def test_huge_window_is_refused_not_truncated():
    epochs, states = orbit_table(4)
    with pytest.raises(ValueError, match="window must be in"):
        spk_type13_record(epochs, states, 2**32 + 2, epochs[1])

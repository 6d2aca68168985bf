"""Segment states from the SPK handle and the one-shot evaluator against CSPICE
(spkgeo) on kernels written by NAIF's writers, and against jplephem and CSPICE
on DE421. Velocities here are km/day; CSPICE gives km/s."""

import math

import numpy as np
import pytest
from jplephem.spk import SPK

from _orvix_native import (
    load_spk_segment_evaluator,
    open_spk_kernel,
    read_daf_catalog,
    read_spk_type13_segment_payload,
)
from kernel_support import (
    de421,  # noqa: F401  (fixture)
    kernels,  # noqa: F401  (fixture)
    orbit_states,
    smooth_records,
    spice,  # noqa: F401  (fixture)
    to_big_endian,
    write_spk_type2,
    write_spk_type3,
    write_spk_type13,
)

J2000 = 2451545.0
DAY_S = 86400.0


def segments(path):
    """(target, center, start_i, end_i, data_type, start_s, end_s) per summary."""
    return [(d[2], d[3], d[6], d[7], d[5], d[0], d[1]) for d in
            (s["descriptor"] for s in read_daf_catalog(str(path))["summaries"])]


def assert_state_close(ours, reference_km_s, rel, rel_velocity=None):
    position, velocity = (np.array(v) for v in ours)
    expected_position = np.array(reference_km_s[:3])
    expected_velocity = np.array(reference_km_s[3:]) * DAY_S
    rel_velocity = rel if rel_velocity is None else rel_velocity
    assert np.linalg.norm(position - expected_position) <= rel * np.linalg.norm(expected_position)
    assert np.linalg.norm(velocity - expected_velocity) <= rel_velocity * np.linalg.norm(expected_velocity)


def exact_in_days(et):
    return (et / DAY_S) * DAY_S == et and ((J2000 + et / DAY_S) - J2000) * DAY_S == et


def epochs_inside(start_s, end_s, count=9):
    """Interior points at awkward fractions, and both ends where a Julian day
    holds them exactly (elsewhere the day nearest an end may fall outside)."""
    fractions = np.linspace(0.013, 0.987, count)
    ends = [et for et in (start_s, end_s) if exact_in_days(et)]
    return ends + [start_s + f * (end_s - start_s) for f in fractions]


def check_against_cspice(spice, path, little_endian=True, rel=1e-12, epochs_of=epochs_inside, rel_velocity=None):
    """Every segment through the handle and the one-shot evaluator, with the
    epoch given as one Julian day and as J2000 plus a fraction of a day. CSPICE
    is asked at the second each call actually stands for: the epoch in days,
    turned back into seconds as the evaluator does."""
    handle = open_spk_kernel(str(path))
    spice.furnsh(str(path))
    try:
        for target, center, start_i, end_i, data_type, start_s, end_s in segments(path):
            standalone = load_spk_segment_evaluator(str(path), start_i, end_i, little_endian, data_type)

            def reference(et):
                return spice.spkgeo(target, et, "J2000", center)[0]

            for et in epochs_of(start_s, end_s):
                jd = et / DAY_S + J2000
                single_s = (jd - J2000) * DAY_S
                # Chebyshev records take the seconds of the small part on their
                # own; type 13 interpolates at the sum of the two parts.
                split = (J2000, et / DAY_S)
                split_s = split[1] * DAY_S if data_type != 13 else ((split[0] + split[1]) - J2000) * DAY_S
                for state in (handle.segment_position_and_velocity(start_i, end_i, data_type, *split),
                              standalone.position_and_velocity(*split)):
                    assert_state_close(state, reference(split_s), rel, rel_velocity)
                assert_state_close(handle.segment_position_and_velocity(start_i, end_i, data_type, jd),
                                   reference(single_s), rel, rel_velocity)
                expected_position = reference(single_s)[:3]
                assert np.linalg.norm(np.array(handle.segment_position(start_i, end_i, data_type, jd))
                                      - expected_position) <= rel * np.linalg.norm(expected_position)
    finally:
        handle.close()


@pytest.mark.parametrize("degree", [0, 1, 2, 7, 15])
@pytest.mark.parametrize("writer, components", [(write_spk_type2, 3), (write_spk_type3, 6)])
def test_chebyshev_segments_agree_with_cspice(tmp_path, spice, writer, components, degree):
    records = smooth_records(6, components, degree + 1, seed=10 * degree + components)
    # Record bounds at whole eighths of a day: exact as Julian days.
    path = writer(tmp_path / "k.bsp", records, first_s=-21600.0, intlen_s=10800.0)
    check_against_cspice(spice, path)
    check_against_cspice(spice, to_big_endian(path, tmp_path / "k_be.bsp"), little_endian=False)


@pytest.mark.parametrize("filename", ["spkw02_ex.bsp", "spkw03_ex.bsp"])
def test_naif_example_kernels_agree_with_cspice(spice, kernels, filename):
    check_against_cspice(spice, kernels / filename)


def between_nodes(epochs_s, where):
    """Epochs at the given fraction of each interval between tabulated epochs."""
    def pick(start_s, end_s):
        return [epochs_s[i] + where * (epochs_s[i + 1] - epochs_s[i]) for i in range(len(epochs_s) - 1)]
    return pick


@pytest.mark.parametrize("degree", [1, 3, 5, 7, 9])
def test_type13_segments_agree_with_cspice(tmp_path, spice, degree):
    # NAIF's writer stores (degree + 1) / 2 - 1 for windows of (degree + 1) / 2
    # states. The window rules agree everywhere for even windows and, for odd
    # windows, where the epoch is nearer the following state. The states'
    # epochs are whole multiples of 86400 / 1024 s: the evaluator keeps them
    # as Julian days, which then hold them exactly.
    tick = 86400.0 / 1024
    epochs_s = tick * np.cumsum(np.arange(2, 32))
    path = write_spk_type13(tmp_path / "h.bsp", epochs_s, orbit_states(epochs_s), degree)
    window = (degree + 1) // 2
    for where in ((0.3, 0.5, 0.8) if window % 2 == 0 else (0.6, 0.9)):
        check_against_cspice(spice, path, rel=1e-9, epochs_of=between_nodes(epochs_s, where))


def test_type13_example_kernel_agrees_with_cspice(spice, kernels):
    # This kernel's state epochs are arbitrary seconds. Kept as Julian days,
    # each moves by up to half a unit in the last place of a day (2e-5 s in
    # 2018). At 2.2 km/s on a 9200 km orbit that alone is 5e-9 of the
    # position, and over nodes 50 s apart 4e-7 of the velocity: the bounds
    # add three such shifts to the agreement where nodes are exact.
    path = kernels / "spkw13_ex.bsp"
    epochs_s = (np.array(read_spk_type13_segment_payload(str(path), 1025, 6633, True)["epochs_jd"]) - J2000) * DAY_S
    node_shift_s = math.ulp(2458212.0) * DAY_S / 2
    check_against_cspice(spice, path, rel=1e-9 + 3 * node_shift_s * 2.2 / 9200.0,
                         rel_velocity=1e-9 + 3 * node_shift_s / 50.0,
                         epochs_of=between_nodes(epochs_s[::37], 0.41))


# DE421 --------------------------------------------------------------------

def de421_epochs(segment):
    """Record boundaries (exact in days), mid-records and the coverage ends."""
    init_jd, intlen_days, coefficients = segment.load_array()
    record_count = coefficients.shape[1]
    picks = sorted({0, min(1, record_count - 1), record_count // 3, record_count // 2, record_count - 1})
    boundaries = [init_jd + k * intlen_days for k in picks] + [init_jd + record_count * intlen_days]
    middles = [init_jd + (k + 0.37) * intlen_days for k in picks]
    return boundaries + middles


def test_de421_states_agree_with_jplephem_and_cspice(spice, de421):
    handle = open_spk_kernel(str(de421))
    reference = SPK.open(str(de421))
    spice.furnsh(str(de421))
    try:
        for segment in reference.segments:
            key = (segment.start_i, segment.end_i, segment.data_type)
            standalone = load_spk_segment_evaluator(str(de421), *key[:2], True, key[2])
            for jd in de421_epochs(segment):
                ours = handle.segment_position_and_velocity(*key, jd)
                position, velocity = segment.compute_and_differentiate(jd)
                assert np.allclose(ours[0], position, rtol=1e-12, atol=0.0), (segment, jd)
                assert np.allclose(ours[1], velocity, rtol=1e-12, atol=1e-12 * np.linalg.norm(velocity))
                assert_state_close(ours, spice.spkgeo(segment.target, (jd - J2000) * DAY_S, "J2000",
                                                      segment.center)[0], 1e-12)
                alone = standalone.position_and_velocity(jd)
                assert np.allclose(alone[0], ours[0], rtol=1e-14, atol=0.0)
                assert np.allclose(alone[1], ours[1], rtol=1e-13, atol=1e-13 * np.linalg.norm(ours[1]))
    finally:
        reference.close()
        handle.close()


@pytest.mark.parametrize("jd, jd2", [
    (2451545.0, 0.123456789), (2451545.0, -3650.5), (2455197.5, 1e-9), (2440000.5, 0.75),
    (2451545.0, 16.0), (2451544.5 + 16.0, 0.25),
])
def test_de421_split_epochs_keep_the_small_part(de421, jd, jd2):
    # jplephem's two-part epoch is the independent reference; a single sum
    # would lose up to 2e-10 days.
    handle = open_spk_kernel(str(de421))
    reference = SPK.open(str(de421))
    try:
        for segment in reference.segments:
            ours = handle.segment_position_and_velocity(segment.start_i, segment.end_i, segment.data_type, jd, jd2)
            position, velocity = segment.compute_and_differentiate(jd, jd2)
            scale = np.linalg.norm(position)
            assert np.linalg.norm(np.array(ours[0]) - position) <= 1e-12 * scale
            assert np.linalg.norm(np.array(ours[1]) - velocity) <= 1e-12 * np.linalg.norm(velocity)
    finally:
        reference.close()
        handle.close()

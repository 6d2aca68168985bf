"""SpkSegmentEvaluator's Python methods on kernels written by CSPICE's own
writers: coefficients and metadata as written, velocities against numpy's
Chebyshev derivative, and the same answers from both coefficient orders (the
kernel handle keeps the file's order, the one-shot reader reverses it)."""

import math

import numpy as np
import pytest
from numpy.polynomial import chebyshev

import _orvix_native as native

spiceypy = pytest.importorskip("spiceypy")

J2000 = 2451545.0
DAY = 86400.0
# Four records of half a day from J2000 - 1 day: record bounds and the
# epochs below are exact in days and in seconds.
FIRST_S = -DAY
INTLEN_S = 0.5 * DAY
RECORDS = 4
DEGREE = 6


def position_table(seed):
    """(records, 3, DEGREE + 1) coefficients, constant term first."""
    rng = np.random.default_rng(seed)
    return rng.normal(scale=1e5, size=(RECORDS, 3, DEGREE + 1)) / (1.0 + np.arange(DEGREE + 1)) ** 2


def derivative_table(table):
    """Per-second rates of each series, padded to the same length."""
    rates = np.zeros_like(table)
    for r in range(RECORDS):
        for c in range(3):
            rates[r, c, :DEGREE] = chebyshev.chebder(table[r, c]) * 2.0 / INTLEN_S
    return rates


def write_kernel(path, writer, data):
    if path.exists():
        path.unlink()
    handle = spiceypy.spkopn(str(path), "evaluators", 0)
    end_s = FIRST_S + RECORDS * INTLEN_S
    writer(handle, 301, 399, "J2000", FIRST_S, end_s, "seg", INTLEN_S, RECORDS, DEGREE, data.ravel(), FIRST_S)
    spiceypy.spkcls(handle)
    return path


def both_orders(path, data_type):
    """(file order, reversed order) evaluators of the kernel's only segment."""
    summary = native.read_daf_catalog(str(path))["summaries"][0]["descriptor"]
    start_i, end_i = summary[6], summary[7]
    handle = native.open_spk_kernel(str(path))
    file_order = handle.load_segment_evaluator(start_i, end_i, data_type)
    handle.close()
    reversed_order = native.load_spk_segment_evaluator(str(path), start_i, end_i, True, data_type)
    return file_order, reversed_order


@pytest.fixture(scope="module")
def type2(tmp_path_factory):
    table = position_table(seed=3)
    path = write_kernel(tmp_path_factory.mktemp("t2") / "t2.bsp", spiceypy.spkw02, table)
    return table, both_orders(path, 2)


@pytest.fixture(scope="module")
def type3(tmp_path_factory):
    table = position_table(seed=3)
    data = np.concatenate([table, derivative_table(table)], axis=1)
    path = write_kernel(tmp_path_factory.mktemp("t3") / "t3.bsp", spiceypy.spkw03, data)
    return data, both_orders(path, 3)


# (record, s) pairs and their epochs.
POINTS = [(0, -1.0), (0, -0.25), (1, 0.5), (2, 0.0), (3, 0.875), (3, 1.0)]


def epoch(record, s):
    return J2000 + (FIRST_S + (record + (s + 1.0) / 2.0) * INTLEN_S) / DAY


@pytest.mark.parametrize("record, s", POINTS)
def test_type2_velocity_is_the_chebyshev_derivative(type2, record, s):
    table, evaluators = type2
    jd = epoch(record, s)
    for evaluator in evaluators:
        position, velocity = evaluator.position_and_velocity(jd)
        expected_position = [chebyshev.chebval(s, table[record, c]) for c in range(3)]
        expected_velocity = [chebyshev.chebval(s, chebyshev.chebder(table[record, c])) * 2.0 / INTLEN_S * DAY
                             for c in range(3)]
        np.testing.assert_allclose(position, expected_position, rtol=1e-13, atol=1e-8)
        np.testing.assert_allclose(velocity, expected_velocity, rtol=1e-12, atol=1e-6)
        assert evaluator.position(jd) == position
        assert evaluator.evaluate(jd) == position + velocity
        assert evaluator.evaluate_batch([jd, jd]) == [position + velocity] * 2


def test_both_orders_answer_identically(type2, type3):
    for _, (file_order, reversed_order) in (type2, type3):
        for k in range(41):
            jd = epoch(0, -1.0) + k * 2.0 / 40
            assert file_order.position(jd) == reversed_order.position(jd)
            assert file_order.position_and_velocity(jd) == reversed_order.position_and_velocity(jd)
            assert file_order.position_and_velocity(J2000, jd - J2000) == \
                reversed_order.position_and_velocity(J2000, jd - J2000)
        assert file_order.chebyshev_records(0, RECORDS) == reversed_order.chebyshev_records(0, RECORDS)


@pytest.mark.parametrize("record, s", POINTS)
def test_type3_built_from_the_derivative_gives_the_type2_velocity(type2, type3, record, s):
    jd = epoch(record, s)
    position2, velocity2 = type2[1][0].position_and_velocity(jd)
    position3, velocity3 = type3[1][1].position_and_velocity(jd)
    np.testing.assert_allclose(position3, position2, rtol=1e-14, atol=1e-9)
    np.testing.assert_allclose(velocity3, velocity2, rtol=1e-12, atol=1e-6)


def test_metadata_and_records_are_as_written(type2, type3):
    for (data, evaluators), components in ((type2, 3), (type3, 6)):
        for evaluator in evaluators:
            assert evaluator.chebyshev_metadata() == (FIRST_S, INTLEN_S, RECORDS, components, DEGREE + 1)
            records = evaluator.chebyshev_records(1, 2)
            assert np.array(records).tolist() == data[1:3].tolist()
            assert evaluator.chebyshev_records(3) == evaluator.chebyshev_records(first=3, count=1)
            assert len(evaluator.chebyshev_records(0, RECORDS)) == RECORDS


@pytest.mark.parametrize("first, count", [(0, 0), (0, 257), (-1, 1), (RECORDS, 1), (2, 3), (0, -2)])
def test_record_selection_refusals(type2, first, count):
    with pytest.raises(ValueError, match="^invalid bounded Chebyshev record selection$"):
        type2[1][0].chebyshev_records(first, count)


def test_epochs_outside_the_segment(type2):
    evaluator = type2[1][1]
    for jd, jd2 in ((epoch(0, -1.0) - 1e-6, 0.0), (epoch(3, 1.0), 1e-6), (math.nan, 0.0), (J2000, math.inf)):
        with pytest.raises(ValueError, match="^SPK evaluator epoch is outside descriptor coverage$"):
            evaluator.position(jd, jd2)
        with pytest.raises(ValueError, match="^SPK evaluator epoch is outside descriptor coverage$"):
            evaluator.position_and_velocity(jd=jd, jd2=jd2)


def test_type13_segment_methods(tmp_path):
    # Whole multiples of 86400 / 1024 s, so that the epochs, kept as Julian
    # days, stay exact.
    tick = DAY / 1024
    epochs_s = np.array([-128.0, -40.0, 6.0, 24.0, 48.0, 85.0]) * tick
    t = epochs_s[None, :]
    coefficients = np.array([[7e3, -2.5, 3e-5], [-1e4, 1.0, -1e-5], [500.0, 0.25, 2e-6]])
    positions = coefficients[:, :1] + t * (coefficients[:, 1:2] + t * coefficients[:, 2:3])
    velocities = coefficients[:, 1:2] + 2.0 * t * coefficients[:, 2:3]
    states = np.ascontiguousarray(np.concatenate([positions, velocities]).T)
    path = tmp_path / "t13.bsp"
    handle = spiceypy.spkopn(str(path), "evaluators", 0)
    spiceypy.spkw13(handle, 301, 399, "J2000", epochs_s[0], epochs_s[-1], "seg", 3, len(epochs_s), states, epochs_s)
    spiceypy.spkcls(handle)
    evaluator = both_orders(path, 13)[1]
    jd = J2000 + 15.0 * tick / DAY
    x = (jd - J2000) * DAY
    position, velocity = evaluator.position_and_velocity(jd)
    np.testing.assert_allclose(position, coefficients[:, 0] + x * (coefficients[:, 1] + x * coefficients[:, 2]),
                               rtol=1e-12)
    np.testing.assert_allclose(velocity, (coefficients[:, 1] + 2 * x * coefficients[:, 2]) * DAY, rtol=1e-10)
    assert evaluator.position(jd) == position
    with pytest.raises(ValueError, match="^Chebyshev metadata requires an SPK type 2 or 3 segment$"):
        evaluator.chebyshev_metadata()
    with pytest.raises(ValueError, match="^invalid bounded Chebyshev record selection$"):
        evaluator.chebyshev_records(0)


# The payload's first second is rarely a whole number in days: turned into a
# Julian date and back it may land microseconds before INIT. Such an epoch is
# still the segment's start; only epochs really before INIT are refused.
@pytest.mark.parametrize("init_s", [100.0, -43200.0 + 1.0 / 3.0, 7.123456789e8])
def test_segment_start_given_as_julian_date_is_served(tmp_path, init_s):
    from kernel_support import chebyshev_segment_words, spk_file

    intlen_s = 600.0
    records = [[[1.0e4 + r, 25.0, -3.0], [2.0e4, -7.5 + r, 1.0], [-3.0e4, 0.5, 2.0 * r]] for r in range(3)]
    end_s = init_s + 3 * intlen_s
    path = tmp_path / "start.bsp"
    (start_i, end_i), = spk_file(path, [((init_s, end_s), (301, 3, 1, 2), b"start", chebyshev_segment_words(
        init_s, intlen_s, records))])
    evaluator = native.load_spk_segment_evaluator(str(path), start_i, end_i, True, 2)
    start_jd = init_s / DAY + J2000
    got = evaluator.position(start_jd)
    # The first record at s = -1: c0 - c1 + c2 for each component.
    expected = [c[0] - c[1] + c[2] for c in records[0]]
    # to within the rates times the resolution of the Julian date (~4e-5 s)
    assert got == pytest.approx(expected, rel=1e-9)
    # An epoch a millisecond before INIT lies outside this payload even when
    # the descriptor's coverage admits it.
    wider = tmp_path / "wider.bsp"
    (start_i, end_i), = spk_file(wider, [((init_s - 1.0, end_s), (301, 3, 1, 2), b"wider",
                                          chebyshev_segment_words(init_s, intlen_s, records))])
    early = native.load_spk_segment_evaluator(str(wider), start_i, end_i, True, 2)
    assert early.position(start_jd) == pytest.approx(expected, rel=1e-9)
    with pytest.raises(ValueError, match="^SPK evaluator record index is outside descriptor payload$"):
        early.position(start_jd - 1e-3 / DAY)

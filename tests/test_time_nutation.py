"""Nutation tables: registration, series evaluation and the per-thread cache.

References: an evaluation of the IERS tables with numpy over ERFA's IERS 2003
fundamental arguments, and ERFA's own IAU 2006/2000A nutation.
"""

import math
import subprocess
import sys
import textwrap
import threading

import erfa
import numpy as np
import pytest

from time_support import load_iers_2000r06_tables, register_iers_2000r06_tables

UAS_PER_DEG = 3600e6
J2000 = 2451545.0
L_AT_J2000_RAD = 485868.249036 * 4.84813681109536e-6


@pytest.fixture
def iers_tables(shared_data):
    return load_iers_2000r06_tables(shared_data / "iers")


@pytest.fixture
def full_tables(native, shared_data, iers_tables):
    register_iers_2000r06_tables(native, shared_data / "iers")
    return iers_tables


def test_table_files_give_the_announced_counts(iers_tables):
    longitude, obliquity = iers_tables
    assert (len(longitude.rows), longitude.j0_count) == (1358, 1320)
    assert (len(obliquity.rows), obliquity.j0_count) == (1056, 1037)
    assert all(len(row) == 16 for row in longitude.rows + obliquity.rows)
    assert longitude.rows[0] == [-17206424.18, 3338.60, 0, 0, 0, 0, 1] + [0] * 9
    assert obliquity.rows[0] == [1537.70, 9205233.10, 0, 0, 0, 0, 1] + [0] * 9


def independent_series_uas(tables, jd_tt):
    """(dpsi, deps) in microarcseconds: numpy sums over ERFA's fundamental arguments."""
    t = (jd_tt - J2000) / 36525.0
    arguments = np.array(
        [
            erfa.fal03(t), erfa.falp03(t), erfa.faf03(t), erfa.fad03(t), erfa.faom03(t),
            erfa.fame03(t), erfa.fave03(t), erfa.fae03(t), erfa.fama03(t), erfa.faju03(t),
            erfa.fasa03(t), erfa.faur03(t), erfa.fane03(t), erfa.fapa03(t),
        ]
    )
    sums = []
    for table in tables:
        rows = np.array(table.rows)
        a = rows[:, 2:] @ arguments
        terms = rows[:, 0] * np.sin(a) + rows[:, 1] * np.cos(a)
        terms[table.j0_count:] *= t
        sums.append(math.fsum(terms))
    return sums


@pytest.mark.parametrize(
    "jd_tt",
    [J2000, 2378496.5, 2415020.0, 2440000.5, 2460000.5, 2488069.5, 2524593.5, J2000 - 36525 * 20, J2000 + 36525 * 30],
)
def test_series_matches_an_independent_evaluation_of_the_tables(native, full_tables, jd_tt):
    dpsi_deg, deps_deg = native.nutation_2000a(jd_tt)
    expected = independent_series_uas(full_tables, jd_tt)
    # The arguments are summed unreduced here and reduced to one turn in ERFA.
    tolerance_uas = 1e-4 * (1 + abs(jd_tt - J2000) / 36525.0)
    assert dpsi_deg * UAS_PER_DEG == pytest.approx(expected[0], abs=tolerance_uas)
    assert deps_deg * UAS_PER_DEG == pytest.approx(expected[1], abs=tolerance_uas)


def erfa_fundamental_arguments(t):
    return np.array(
        [
            erfa.fal03(t), erfa.falp03(t), erfa.faf03(t), erfa.fad03(t), erfa.faom03(t),
            erfa.fame03(t), erfa.fave03(t), erfa.fae03(t), erfa.fama03(t), erfa.faju03(t),
            erfa.fasa03(t), erfa.faur03(t), erfa.fane03(t), erfa.fapa03(t),
        ]
    )


def out_of_phase_rate_terms_uas(tables, t):
    """The j=1 terms ERFA's IAU 2000A series lacks: cos x t in longitude, sin x t in obliquity."""
    arguments = erfa_fundamental_arguments(t)
    longitude, obliquity = (np.array(table.rows[table.j0_count:]) for table in tables)
    return (
        t * math.fsum(longitude[:, 1] * np.cos(longitude[:, 2:] @ arguments)),
        t * math.fsum(obliquity[:, 0] * np.sin(obliquity[:, 2:] @ arguments)),
    )


def test_series_agrees_with_erfa_iau2006_nutation(native, full_tables):
    # The tables carry out-of-phase rate terms (A"'_i t cos in longitude, 2.89
    # uas per century on Omega alone; B'_i t sin in obliquity) that ERFA's
    # IAU 2000A series leaves out: about 10 uas apart in longitude by 2200.
    # Without them the two models agree to the tables' 0.1 uas cut-off and the
    # argument sets' differences, a few tenths of a microarcsecond per century.
    for jd in np.linspace(2378496.5, 2524593.5, 401):
        t = (jd - J2000) / 36525.0
        tolerance_uas = 0.3 * (1.0 + abs(t))
        rate_dpsi, rate_deps = out_of_phase_rate_terms_uas(full_tables, t)
        dpsi_deg, deps_deg = native.nutation_2000a(jd)
        dpsi_ref, deps_ref = erfa.nut06a(jd, 0.0)
        assert abs((math.radians(dpsi_deg) - dpsi_ref) / erfa.DAS2R * 1e6 - rate_dpsi) < tolerance_uas
        assert abs((math.radians(deps_deg) - deps_ref) / erfa.DAS2R * 1e6 - rate_deps) < tolerance_uas


def register(native, ls_terms, pl_terms, ls_j0, pl_j0):
    native.set_nutation_2000a_tables(ls_terms, pl_terms, ls_j0, pl_j0)


def test_single_term_tables(native):
    register(native, [[1e6, 0, 1]], [[0, 1e6, 1]], 1, 1)
    dpsi, deps = native.nutation_2000a(J2000)
    assert dpsi == pytest.approx(math.sin(L_AT_J2000_RAD) / 3600.0, rel=1e-14)
    assert deps == pytest.approx(math.cos(L_AT_J2000_RAD) / 3600.0, rel=1e-14)
    assert (round(dpsi, 11), round(deps, 11)) == (0.00019654397, -0.00019629305)


def test_rows_from_the_j0_count_on_grow_with_time(native):
    register(native, [[1e6, 0, 1]], [[0, 1e6, 1]], 0, 0)
    assert native.nutation_2000a(J2000) == (0.0, 0.0)
    jd = J2000 + 36525.0 / 2
    t = 0.5
    l_rad = (485868.249036 + 1717915923.2178 * t + 31.8792 * t**2 + 0.051635 * t**3 - 0.0002447 * t**4) * 4.84813681109536e-6
    dpsi, deps = native.nutation_2000a(jd)
    assert dpsi == pytest.approx(t * math.sin(l_rad) / 3600.0, rel=1e-12)
    assert deps == pytest.approx(t * math.cos(l_rad) / 3600.0, rel=1e-12)


def test_precession_argument_is_zero_at_j2000(native):
    only_p_a = [[5e6, 2e6] + [0] * 13 + [1]]
    register(native, only_p_a, only_p_a, 1, 1)
    dpsi, deps = native.nutation_2000a(J2000)
    assert dpsi == deps == 2.0 / 3600.0


def test_short_rows_take_zero_multipliers(native):
    # A row may name only its first arguments; here l' alone, as with 14 entries.
    register(native, [[3e5, 1e5, 0, 1]], [[3e5, 1e5, 0, 1] + [0] * 12], 1, 1)
    dpsi, deps = native.nutation_2000a(J2000 + 1234.5)
    assert dpsi == deps
    l_prime = erfa.falp03(1234.5 / 36525.0)
    assert dpsi * UAS_PER_DEG == pytest.approx(3e5 * math.sin(l_prime) + 1e5 * math.cos(l_prime), abs=1e-6)


@pytest.mark.parametrize(
    "ls_terms, pl_terms, ls_j0, pl_j0, error, message",
    [
        ([[1.0, 0.0, 1]], [[1.0, 0.0, 1]], 1, 1, None, None),
        ([[1.0, 0.0, 1]], [[1.0, 0.0, 1]], 2, 1, ValueError, "longitude j=0 count exceeds table size"),
        ([[1.0, 0.0, 1]], [[1.0, 0.0, 1]], 1, 2, ValueError, "obliquity j=0 count exceeds table size"),
        ([], [[1.0, 0.0, 1]], 0, 1, ValueError, "longitude nutation table is empty"),
        ([[1.0, 0.0, 1]], [], 1, 0, ValueError, "obliquity nutation table is empty"),
        ([[1.0, 0.0]], [[1.0, 0.0, 1]], 1, 1, RuntimeError, "Nutation term rows must contain at least 3 entries"),
        ([[1.0, 0.0, 1]], [[1.0, 0.0] + [0] * 15], 1, 1, RuntimeError,
         "Nutation term rows exceed the supported 14 arguments"),
        ([[1.0, 0.0, 1.0]], [[1.0, 0.0, 1]], 1, 1, RuntimeError, "Unable to cast Python instance of type"),
        ([[1.0, "x", 1]], [[1.0, 0.0, 1]], 1, 1, RuntimeError, "Unable to cast Python instance of type"),
        ([[1.0, 0.0, 2**31]], [[1.0, 0.0, 1]], 1, 1, RuntimeError, "Unable to cast Python instance of type"),
        ([[1.0, 0.0, 1]], [[1.0, 0.0, 1]], -1, 1, TypeError, None),
        ([1.0], [[1.0, 0.0, 1]], 1, 1, TypeError, None),
    ],
)
def test_registration_checks_and_failures_change_nothing(native, full_tables, ls_terms, pl_terms, ls_j0, pl_j0,
                                                         error, message):
    before = native.nutation_2000a(2455000.5)
    if error is None:
        register(native, ls_terms, pl_terms, ls_j0, pl_j0)
        assert native.nutation_2000a(2455000.5) != before
        return
    with pytest.raises(error) as raised:
        register(native, ls_terms, pl_terms, ls_j0, pl_j0)
    if message is not None:
        assert str(raised.value).startswith(message)
        if error is ValueError:
            assert str(raised.value) == message
    assert native.nutation_2000a(2455000.5) == before


def test_new_tables_replace_cached_results_on_the_same_thread(native):
    register(native, [[1e6, 0, 1]], [[0, 1e6, 1]], 1, 1)
    first = native.nutation_2000a(2455000.5)
    register(native, [[2e6, 0, 1]], [[0, 2e6, 1]], 1, 1)
    second = native.nutation_2000a(2455000.5)
    assert second == (2 * first[0], 2 * first[1])


def test_cache_entries_of_other_epochs_survive_eight_requests(native):
    register(native, [[1e6, 0, 1]], [[0, 1e6, 1]], 1, 1)
    epochs = [2455000.5 + i for i in range(9)]
    values = [native.nutation_2000a(jd) for jd in epochs]
    # Each epoch answers with its own value whether it is still cached or not.
    assert [native.nutation_2000a(jd) for jd in reversed(epochs)] == list(reversed(values))
    assert len(set(values)) == len(values)


@pytest.mark.parametrize("jd", [math.nan, math.inf, -math.inf])
def test_non_finite_epochs_give_nan(native, full_tables, jd):
    dpsi, deps = native.nutation_2000a(jd)
    assert math.isnan(dpsi) and math.isnan(deps)
    # Asking again after a NaN is not answered from a cached NaN entry.
    assert native.nutation_2000a(J2000) == native.nutation_2000a(J2000)


def test_state_before_any_registration():
    code = textwrap.dedent(
        """
        import _orvix_native
        print(_orvix_native.nutation_2000r06_series_ready())
        try:
            _orvix_native.nutation_2000a(2451545.0)
        except RuntimeError as error:
            print(error)
        _orvix_native.set_nutation_2000a_tables([[1.0, 0.0, 1]], [[1.0, 0.0, 1]], 1, 1)
        print(_orvix_native.nutation_2000r06_series_ready())
        """
    )
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert result.stdout.splitlines() == [
        "False",
        "Native IERS 2000_R06 nutation tables are not registered",
        "True",
    ]


@pytest.mark.threads
def test_results_during_re_registration_come_from_one_table(native, full_tables):
    longitude, obliquity = full_tables
    tables = [
        ([list(r) for r in longitude.rows], [list(r) for r in obliquity.rows]),
        ([[2 * r[0], 2 * r[1]] + list(r[2:]) for r in longitude.rows], [list(r) for r in obliquity.rows][:500]),
    ]
    epochs = [2451545.0 + 0.37 * i for i in range(6)]
    expected = []
    for ls_terms, pl_terms in tables:
        native.set_nutation_2000a_tables(ls_terms, pl_terms, longitude.j0_count, min(obliquity.j0_count, len(pl_terms)))
        expected.append({jd: native.nutation_2000a(jd) for jd in epochs})
    stop = threading.Event()
    bad = []
    stale = []

    def reader(offset):
        i = offset
        while not stop.is_set():
            jd = epochs[i % len(epochs)]
            value = native.nutation_2000a(jd)
            if value != expected[0][jd] and value != expected[1][jd]:
                bad.append((jd, value))
            i += 1
        # The last registration is the second table: nothing cached on this
        # thread may still answer with the first.
        stale.extend(jd for jd in epochs if native.nutation_2000a(jd) != expected[1][jd])

    readers = [threading.Thread(target=reader, args=(k,)) for k in range(4)]
    for thread in readers:
        thread.start()
    try:
        for round_ in range(40):  # ends with the second table
            ls_terms, pl_terms = tables[round_ % 2]
            native.set_nutation_2000a_tables(ls_terms, pl_terms, longitude.j0_count,
                                             min(obliquity.j0_count, len(pl_terms)))
    finally:
        stop.set()
        for thread in readers:
            thread.join()
    assert bad == []
    assert stale == []


def test_epoch_cache_starts_empty_and_its_size_is_read_only(native):
    cache = native.NutationEpochCache()
    assert cache.size == 0
    with pytest.raises(AttributeError):
        cache.size = 3
    assert native.NutationEpochCache().size == 0

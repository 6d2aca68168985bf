"""Direction matrices: every ordered pair of a point list, computed in
parallel above four points with the interpreter lock released.

Runs that could abort or hang the process (failures inside the parallel
loop, a fork after a parallel region, other thread counts) run in a child
interpreter, so that a fault fails the test instead of killing pytest."""

import json
import math
import threading

import numpy as np
import pytest

from _orvix_native import (
    NativeSpeculumPoint,
    compute_placidian_arcs_matrix,
    compute_placidian_pair_arcs,
    compute_under_pole_arcs_matrix,
    compute_under_pole_pair_arcs,
)
from astrology_support import run_python_child, sky_point_fields
from thread_support import ran_alongside

GEO_LAT = 47.0


def speculum_points(count, seed, lat=GEO_LAT):
    """Points of one sky at one sidereal time, with their own semi-arcs."""
    rng = np.random.default_rng(seed)
    lst = rng.uniform(0.0, 360.0)
    return [NativeSpeculumPoint(f"p{k}", 0.0, 0.0,
                                **sky_point_fields(rng.uniform(0.0, 360.0), rng.uniform(-24.0, 24.0), lat, lst))
            for k in range(count)]


POINTS = speculum_points(7, seed=3)

MATRICES = {
    "R": (lambda pts: compute_under_pole_arcs_matrix(pts, GEO_LAT, "R"),
          lambda s, p: compute_under_pole_pair_arcs(s, p, GEO_LAT, "R")),
    "T": (lambda pts: compute_under_pole_arcs_matrix(pts, GEO_LAT, "T"),
          lambda s, p: compute_under_pole_pair_arcs(s, p, GEO_LAT, "T")),
    "Placidian swapped": (lambda pts: compute_placidian_arcs_matrix(pts),
                          lambda s, p: compute_placidian_pair_arcs(s, p)),
    "Placidian complement": (lambda pts: compute_placidian_arcs_matrix(pts, converse_mode="N"),
                             lambda s, p: compute_placidian_pair_arcs(s, p, "N")),
}


@pytest.mark.parametrize("kind", sorted(MATRICES))
def test_every_cell_is_the_pair_function_and_the_diagonal_is_zero(kind):
    matrix_of, pair_of = MATRICES[kind]
    matrix = matrix_of(POINTS)
    assert len(matrix) == len(POINTS) and all(len(row) == len(POINTS) for row in matrix)
    for i, sig in enumerate(POINTS):
        for j, prom in enumerate(POINTS):
            cell = matrix[i][j]
            assert type(cell) is tuple
            assert cell == ((0.0, 0.0) if i == j else pair_of(sig, prom))


@pytest.mark.parametrize("kind", ["R", "T", "Placidian swapped"])
def test_swapped_converse_is_the_transposed_direct_arc(kind):
    matrix = MATRICES[kind][0](POINTS)
    for i in range(len(POINTS)):
        for j in range(len(POINTS)):
            assert matrix[i][j][1] == matrix[j][i][0]


def test_codes_c_m_and_r_agree():
    assert (compute_under_pole_arcs_matrix(POINTS, GEO_LAT, "C") == compute_under_pole_arcs_matrix(POINTS, GEO_LAT, "M")
            == compute_under_pole_arcs_matrix(POINTS, GEO_LAT, "R"))


class NoRa:
    dec, ha = 1.0, 2.0


@pytest.mark.parametrize("points, method, expected", [
    ([], "X", []),
    ([NativeSpeculumPoint(ra=math.nan)], "X", [[(0.0, 0.0)]]),
    ([POINTS[0]], "", None),
    ([], "", None),
])
def test_fewer_than_two_points_skip_the_code(points, method, expected):
    if expected is None:
        with pytest.raises(ValueError, match="^Primary direction method code cannot be empty$"):
            compute_under_pole_arcs_matrix(points, GEO_LAT, method)
    else:
        assert compute_under_pole_arcs_matrix(points, GEO_LAT, method) == expected
        # The latitude is read only by the arcs.
        assert compute_under_pole_arcs_matrix(points, 95.0, method) == expected


def test_placidian_matrix_of_zero_and_one_points():
    assert compute_placidian_arcs_matrix([]) == []
    assert compute_placidian_arcs_matrix((POINTS[2],), "N") == [[(0.0, 0.0)]]


def test_code_is_checked_after_conversion_and_before_any_arc():
    nan_point = NativeSpeculumPoint(ra=math.nan)
    with pytest.raises(ValueError, match="^Unknown under-pole method code: X$"):
        compute_under_pole_arcs_matrix([nan_point, POINTS[1]], GEO_LAT, "X")
    with pytest.raises(AttributeError):
        compute_under_pole_arcs_matrix([POINTS[0], NoRa(), POINTS[1]], GEO_LAT, "X")
    with pytest.raises(ValueError, match="^Primary direction method code cannot be empty$"):
        compute_under_pole_arcs_matrix([NoRa(), NoRa()], GEO_LAT, "")


@pytest.mark.parametrize("points", [None, 5, [POINTS[0], None]])
def test_points_that_are_not_a_sequence_of_points_are_refused(points):
    with pytest.raises((TypeError, AttributeError)):
        compute_placidian_arcs_matrix(points)


class Shrinking:
    """Empties the list it belongs to when its first attribute is read."""

    def __init__(self, owner, ha):
        self.owner, self.dec, self.ha = owner, 5.0, ha

    @property
    def ra(self):
        self.owner.clear()
        return 100.0


def test_a_getter_that_changes_the_list_does_not_change_the_points_read():
    points = []
    points.extend([POINTS[0], Shrinking(points, -20.0), POINTS[1], Shrinking(points, 50.0), POINTS[2]])
    expected_points = [POINTS[0], NativeSpeculumPoint(ra=100.0, dec=5.0, ha=-20.0, is_eastern=True), POINTS[1],
                       NativeSpeculumPoint(ra=100.0, dec=5.0, ha=50.0), POINTS[2]]
    assert compute_placidian_arcs_matrix(points) == compute_placidian_arcs_matrix(expected_points)
    assert points == []


@pytest.mark.parametrize("call", [
    lambda pts: compute_under_pole_arcs_matrix(pts, GEO_LAT, "R"),
    lambda pts: compute_placidian_arcs_matrix(pts, "T"),
])
def test_matrices_release_the_lock(call):
    # Several calls: each release is one chance for the waiting thread, which
    # a loaded machine may not schedule within one short core.
    points = speculum_points(300, seed=5)
    assert ran_alongside(lambda: [call(points) for _ in range(5)])


@pytest.mark.threads
def test_concurrent_matrices_from_several_threads_agree():
    points = speculum_points(40, seed=9)
    expected = {kind: MATRICES[kind][0](points) for kind in MATRICES}
    results = []

    def work(kind):
        for _ in range(3):
            results.append(MATRICES[kind][0](points) == expected[kind])

    threads = [threading.Thread(target=work, args=(kind,)) for kind in sorted(MATRICES) * 2]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [True] * 3 * len(threads)


def test_pair_functions_keep_the_lock():
    assert not ran_alongside(lambda: [compute_under_pole_pair_arcs(POINTS[0], POINTS[1], GEO_LAT, "T")
                                      + compute_placidian_pair_arcs(POINTS[0], POINTS[1]) for _ in range(2000)])


ALL_MATRICES = """
    import hashlib
    import _orvix_native as native
    from test_astrology_direction_matrices import GEO_LAT, speculum_points

    points = speculum_points({count}, seed=11)
    matrices = [native.compute_under_pole_arcs_matrix(points, GEO_LAT, "R"),
                native.compute_under_pole_arcs_matrix(points, GEO_LAT, "T"),
                native.compute_placidian_arcs_matrix(points, "T"),
                native.compute_placidian_arcs_matrix(points, "N")]
    print(hashlib.sha256(repr(matrices).encode()).hexdigest())
"""


def test_one_and_eight_threads_give_bit_equal_matrices():
    script = ALL_MATRICES.format(count=61)
    assert run_python_child(script, threads=1) == run_python_child(script, threads=8)


def test_forked_child_computes_matrices_after_a_parallel_region():
    script = """
        import _orvix_native as native
        from astrology_support import exit_with_forked_child
        from test_astrology_direction_matrices import GEO_LAT, speculum_points

        points = speculum_points(9, seed=2)
        before = native.compute_under_pole_arcs_matrix(points, GEO_LAT, "R")
        exit_with_forked_child(
            lambda: (native.compute_under_pole_arcs_matrix(points, GEO_LAT, "R") == before
                     and len(native.compute_placidian_arcs_matrix(speculum_points(40, seed=4))) == 40),
            seconds=10.0)
    """
    run_python_child(script, threads=4)


def make_failing(count, changes):
    points = speculum_points(count, seed=7)
    for index, field, value in changes:
        setattr(points[index % count], field, value)
    return points


# Each case fails in many cells with different messages; the one reported is
# that of the first failing cell in row order.
FAILING = {
    "R, NaN ra before a high declination": ("R", [(1, "ra", math.nan), (-1, "dec", 80.0)]),
    "R, high declination before a NaN ra": ("R", [(1, "dec", 80.0), (-1, "ra", math.nan)]),
    # On the north point of the horizon at latitude 47 the circle of position is undefined.
    "R, singular circle before a NaN ra": ("R", [(1, "dec", 43.0), (1, "ha", 180.0), (-1, "ra", math.nan)]),
    "T, NaN ra before a zero semi-arc": ("T", [(1, "ra", math.nan), (-1, "dsa", 0.0), (-1, "upper", True)]),
    "T, zero semi-arc first": ("T", [(0, "dsa", 0.0), (0, "upper", True), (-1, "ra", math.nan)]),
}


def failing_cells(points, method):
    """(i, j, message) of every failing pair, in row order."""
    cells = []
    for i, sig in enumerate(points):
        for j, prom in enumerate(points):
            if i != j:
                try:
                    compute_under_pole_pair_arcs(sig, prom, GEO_LAT, method)
                except ValueError as error:
                    cells.append((i, j, str(error)))
    return cells


@pytest.fixture(scope="module")
def failures_in_child():
    script = """
        import json, math
        import _orvix_native as native
        from test_astrology_direction_matrices import FAILING, GEO_LAT, make_failing

        reported = {}
        for count in (3, 9):
            for name, (method, changes) in FAILING.items():
                try:
                    native.compute_under_pole_arcs_matrix(make_failing(count, changes), GEO_LAT, method)
                    reported[f"{count} {name}"] = None
                except ValueError as error:
                    reported[f"{count} {name}"] = str(error)
        print(json.dumps(reported))
    """
    return json.loads(run_python_child(script, threads=8))


@pytest.mark.parametrize("count", [3, 9])
@pytest.mark.parametrize("name", sorted(FAILING))
def test_failure_in_a_cell_is_the_first_failing_cell_in_row_order(failures_in_child, count, name):
    method, changes = FAILING[name]
    cells = failing_cells(make_failing(count, changes), method)
    # Another cell's failure would give another message.
    assert len({message for _, _, message in cells}) > 1
    assert failures_in_child[f"{count} {name}"] == cells[0][2]

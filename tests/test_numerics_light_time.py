"""Light-time fixed point against an independent SciPy solution, and the
two-vector angular separation against ERFA."""

import math

import erfa
import numpy as np
import pytest
import scipy.optimize

from _orvix_native import Mat3, Vec3, angular_separation, solve_light_time

LIGHT_DAYS_PER_AU = 0.005775518331436996


class CountingTarget:
    def __init__(self, position_at):
        self.position_at = position_at
        self.epochs = []

    def __call__(self, jd):
        self.epochs.append(jd)
        return Vec3(*self.position_at(jd))


def test_fixed_target_at_one_au_converges_on_the_second_call():
    target = CountingTarget(lambda jd: (1.0, 0.0, 0.0))
    assert solve_light_time(target, Vec3(0.0, 0.0, 0.0), 2451545.0) == LIGHT_DAYS_PER_AU
    assert target.epochs == [2451545.0, 2451545.0 - LIGHT_DAYS_PER_AU]


@pytest.mark.parametrize("max_iter", [0, -5])
def test_no_iteration_returns_initial_tau_without_calling(max_iter):
    target = CountingTarget(lambda jd: (3.0, 0.0, 0.0))
    assert solve_light_time(target, Vec3(0, 0, 0), 2451545.0, initial_tau=0.25, max_iter=max_iter) == 0.25
    assert target.epochs == []


def test_one_iteration_returns_the_first_iterate_whatever_its_distance():
    target = CountingTarget(lambda jd: (0.0, 5.0, 0.0))
    tau = solve_light_time(target, Vec3(0, 1, 0), 2451545.0, initial_tau=100.0, max_iter=1)
    assert tau == 4.0 * LIGHT_DAYS_PER_AU
    assert target.epochs == [2451445.0]


def moving_target(jd):
    # A body at about 5 au moving fast enough for the light time to matter.
    t = jd - 2451545.0
    return (5.2 * math.cos(0.3 * t), 5.2 * math.sin(0.3 * t), 0.1 * math.sin(0.05 * t))


@pytest.mark.parametrize("t_obs", [2451545.0, 2455000.5, 2460123.25])
def test_moving_target_matches_the_fixed_point_found_by_scipy(t_obs):
    observer = (0.7, -0.6, 0.05)

    def residual(tau):
        p = np.array(moving_target(t_obs - tau)) - observer
        return tau - math.sqrt(float(p @ p)) * LIGHT_DAYS_PER_AU

    expected = scipy.optimize.brentq(residual, 0.0, 0.1, xtol=1e-16)
    target = CountingTarget(moving_target)
    tau = solve_light_time(target, Vec3(*observer), t_obs)
    assert tau == pytest.approx(expected, abs=1e-13)
    assert len(target.epochs) <= 10


def test_unconverged_iteration_returns_the_last_iterate_without_error():
    # Distance grows with the look-back time: the iterates keep changing.
    # t_obs = 0 keeps the look-back epoch -tau exact.
    target = CountingTarget(lambda jd: (1.0e3 * -jd + 1.0, 0.0, 0.0))
    tau = solve_light_time(target, Vec3(0, 0, 0), 0.0, tol=0.0, max_iter=3)
    assert len(target.epochs) == 3
    expected = 0.0
    for _ in range(3):
        expected = (1.0e3 * expected + 1.0) * LIGHT_DAYS_PER_AU
    assert tau == pytest.approx(expected, rel=1e-15)


class Boom(Exception):
    pass


def test_exception_in_the_target_propagates_unchanged():
    def target(jd):
        raise Boom("no ephemeris")

    with pytest.raises(Boom, match="^no ephemeris$"):
        solve_light_time(target, Vec3(0, 0, 0), 2451545.0)


def test_target_returning_no_vector_is_a_cast_error():
    with pytest.raises(RuntimeError):
        solve_light_time(lambda jd: (1.0, 0.0, 0.0), Vec3(0, 0, 0), 2451545.0)


# None once surfaced as the TypeError of arguments that fit no signature.
@pytest.mark.parametrize("result", [None, 1.0, Mat3()], ids=repr)
def test_targets_returning_other_objects_raise_the_cast_error(result):
    with pytest.raises(RuntimeError, match="^Unable to cast Python instance of type "):
        solve_light_time(lambda jd: result, Vec3(0, 0, 0), 2451545.0)


class Position(Vec3):
    pass


def test_a_vec3_subclass_is_a_vector():
    observer = Vec3(0.0, 0.3, 0.0)
    tau = solve_light_time(lambda jd: Position(1.0, 2.0, 3.0), observer, 2451545.0)
    assert tau == solve_light_time(lambda jd: Vec3(1.0, 2.0, 3.0), observer, 2451545.0)


def test_none_target_raises_bad_function_call():
    with pytest.raises(RuntimeError, match="^bad_function_call$"):
        solve_light_time(None, Vec3(0, 0, 0), 2451545.0)


@pytest.mark.parametrize(
    "a, b, expected",
    [
        ((1, 0, 0), (0, 2, 0), 90.0),
        ((1, 2, 3), (1, 2, 3), 0.0),
        ((1, 2, 3), (-2, -4, -6), 180.0),
        ((0, 0, 0), (1, 2, 3), 0.0),
        ((1, 2, 3), (0, 0, 0), 0.0),
        # the rounded cosine of this vector with itself is 1 + 2^-52: clamped, not NaN
        ((0.08282494558699316, 0.8782983255570211, -0.23759152462357513),
         (0.08282494558699316, 0.8782983255570211, -0.23759152462357513), 0.0),
        ((math.nan, 0, 0), (1, 0, 0), 0.0),  # a NaN cosine becomes 1
    ],
)
def test_angular_separation_closed_forms(a, b, expected):
    assert angular_separation(Vec3(*a), Vec3(*b)) == expected


def test_the_clamped_case_really_rounds_above_one():
    a = (0.08282494558699316, 0.8782983255570211, -0.23759152462357513)
    n = math.sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2])
    assert (a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) / (n * n) > 1.0


@pytest.mark.parametrize("seed", range(4))
def test_angular_separation_matches_erfa(seed):
    rng = np.random.default_rng(seed)
    for _ in range(25):
        a, b = rng.normal(size=3) * rng.uniform(0.1, 1e3), rng.normal(size=3) * rng.uniform(0.1, 1e3)
        expected = math.degrees(erfa.sepp(a, b))
        # acos loses digits near 0 and 180 degrees; elsewhere it agrees closely
        tolerance = 1e-11 if 1.0 < expected < 179.0 else 1e-6
        assert angular_separation(Vec3(*a), Vec3(*b)) == pytest.approx(expected, abs=tolerance)


def test_angular_separation_takes_positional_vectors_only():
    with pytest.raises(TypeError):
        angular_separation(Vec3(1, 0, 0), None)

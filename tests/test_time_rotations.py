"""Rotation helpers, the first-order frame bias and aberration against numpy and ERFA."""

import math

import erfa
import numpy as np
import pytest

C_KM_PER_DAY = 25902068371.199997
ARCSEC = math.pi / 648000.0
E_RAD, K_RAD, A_RAD = 3.3060414542221477e-8, 8.056148938997159e-8, 7.078279744199226e-8

rng = np.random.default_rng(42)
RANDOM_MATRICES = [rng.normal(size=(3, 3)) for _ in range(4)]


@pytest.mark.parametrize("a, b", [(RANDOM_MATRICES[0], RANDOM_MATRICES[1]), (RANDOM_MATRICES[2], RANDOM_MATRICES[3])])
def test_matrix_product_and_application_match_numpy(native, a, b):
    product = native.rotation_matrix_multiply(a.tolist(), b.tolist())
    assert isinstance(product, tuple) and all(isinstance(row, tuple) and len(row) == 3 for row in product)
    np.testing.assert_allclose(np.array(product), a @ b, rtol=1e-14, atol=1e-15)
    vector = (0.3, -1.7, 2.25)
    applied = native.rotation_matrix_apply(a.tolist(), vector)
    assert isinstance(applied, tuple)
    np.testing.assert_allclose(applied, a @ np.array(vector), rtol=1e-14, atol=1e-15)


def test_identity_products(native):
    identity = ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0))
    m = tuple(tuple(row) for row in RANDOM_MATRICES[0].tolist())
    assert native.rotation_matrix_multiply(identity, m) == m
    assert native.rotation_matrix_multiply(m, identity) == m
    # Tuples, lists and ints are all sequences of numbers.
    assert native.rotation_matrix_apply([[1, 0, 0], (0, 1, 0), [0, 0, 1]], (1, 2, 3)) == (1.0, 2.0, 3.0)


GOOD = [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda n: n.rotation_matrix_apply(GOOD[:2], [1, 2, 3]), RuntimeError, "mat3 must have exactly 3 rows"),
        (lambda n: n.rotation_matrix_apply([[1, 0, 0, 0]] + GOOD[1:], [1, 2, 3]), RuntimeError,
         "mat3 rows must have exactly 3 columns"),
        (lambda n: n.rotation_matrix_apply(GOOD, [1, 2, 3, 4]), RuntimeError, "vec3 must have exactly 3 components"),
        (lambda n: n.rotation_matrix_multiply(GOOD, GOOD[:2]), RuntimeError, "mat3 must have exactly 3 rows"),
        # The matrix is read before the vector, xyz before velocity.
        (lambda n: n.rotation_matrix_apply(GOOD[:1], [1, 2]), RuntimeError, "mat3 must have exactly 3 rows"),
        (lambda n: n.apply_aberration_velocity([1, 2], [1, 2, 3, 4]), RuntimeError,
         "vec3 must have exactly 3 components"),
        (lambda n: n.apply_aberration_velocity([1, 2, 3], [1, 2]), RuntimeError,
         "vec3 must have exactly 3 components"),
        (lambda n: n.apply_frame_bias([]), RuntimeError, "vec3 must have exactly 3 components"),
        (lambda n: n.apply_frame_bias(["x", 0, 0]), RuntimeError, "Unable to cast Python instance of type"),
        (lambda n: n.apply_frame_bias(1.0), TypeError, None),
        (lambda n: n.apply_frame_bias(None), TypeError, None),
        (lambda n: n.rotation_matrix_apply([1.0, 2.0, 3.0], [1, 2, 3]), TypeError, None),
    ],
)
def test_shape_and_type_errors(native, call, error, message):
    with pytest.raises(error) as raised:
        call(native)
    if message is not None:
        assert str(raised.value).startswith(message)


@pytest.mark.parametrize(
    "xyz, expected",
    [
        ((1.0, 0.0, 0.0), (1.0, -E_RAD, K_RAD)),
        ((0.0, 1.0, 0.0), (E_RAD, 1.0, -A_RAD)),
        ((0.0, 0.0, 1.0), (-K_RAD, A_RAD, 1.0)),
        ((0.0, 0.0, 0.0), (0.0, 0.0, 0.0)),
    ],
)
def test_frame_bias_turns_each_axis(native, xyz, expected):
    assert native.apply_frame_bias(xyz) == expected


def test_frame_bias_is_linear(native):
    a, b = np.array([1.5e8, -2.0e7, 3.3e6]), np.array([-4.0, 0.25, 9.0])
    combined = np.array(native.apply_frame_bias((2.0 * a + b).tolist()))
    separate = 2.0 * np.array(native.apply_frame_bias(a.tolist())) + np.array(native.apply_frame_bias(b.tolist()))
    np.testing.assert_allclose(combined, separate, rtol=1e-15)


def erfa_aberration(xyz, velocity_km_per_day):
    """ERFA's aberration with the solar light deflection term switched off (Sun infinitely far)."""
    xyz = np.asarray(xyz, dtype=float)
    r = np.linalg.norm(xyz)
    beta = np.asarray(velocity_km_per_day, dtype=float) / C_KM_PER_DAY
    apparent = erfa.ab(xyz / r, beta, 1e30, math.sqrt(1.0 - beta @ beta))
    return apparent * r


@pytest.mark.parametrize(
    "xyz, velocity",
    [
        ((1.0, 0.0, 0.0), (0.0, 29.78 * 86400.0, 0.0)),
        ((1.2e8, -8.0e7, -3.5e7), (2.2e6, 1.9e6, 8.0e5)),
        ((-3.0e5, 2.0e5, 1.0e5), (-1.1e6, 2.3e6, -4.0e5)),
        ((0.0, 0.0, 5.0), (2.0e6, 0.0, 0.0)),
        ((4.0e9, 1.0e9, -2.0e9), (0.0, -2.6e6, 1.1e6)),
        ((1.0, 1.0, 1.0), (2.59e9, 0.0, 0.0)),  # a tenth of light speed
    ],
)
def test_aberration_matches_erfa(native, xyz, velocity):
    ours = np.array(native.apply_aberration_velocity(xyz, velocity))
    reference = erfa_aberration(xyz, velocity)
    r = np.linalg.norm(xyz)
    # Both are the Lorentz transformation of the direction; they group the
    # factors differently, which changes the direction by (v/c)^3 at most.
    beta = np.linalg.norm(velocity) / C_KM_PER_DAY
    np.testing.assert_allclose(ours, reference, atol=r * (1e-14 + beta**3))
    assert np.linalg.norm(ours) == pytest.approx(r, rel=1e-14)


def test_earth_orbital_speed_gives_the_constant_of_aberration(native):
    apparent = native.apply_aberration_velocity((1.0, 0.0, 0.0), (0.0, 29.78 * 86400.0, 0.0))
    angle_arcsec = math.atan2(apparent[1], apparent[0]) / ARCSEC
    assert angle_arcsec == pytest.approx(20.49, abs=0.01)
    assert apparent[2] == 0.0
    assert math.hypot(*apparent) == pytest.approx(1.0, rel=1e-15)


@pytest.mark.parametrize("xyz", [(1e8, -2e7, 3e6), (0.5, 0.5, -0.5)])
def test_zero_velocity_leaves_the_position(native, xyz):
    np.testing.assert_allclose(native.apply_aberration_velocity(xyz, (0.0, 0.0, 0.0)), xyz, rtol=1e-15)


@pytest.mark.parametrize("xyz", [(0.0, 0.0, 0.0), (1e-11, 0.0, 0.0)])
def test_negligible_positions_are_returned_unchanged(native, xyz):
    assert native.apply_aberration_velocity(xyz, (1e6, 2e6, 3e6)) == xyz


def test_light_speed_gives_nan(native):
    result = native.apply_aberration_velocity((1.0, 0.0, 0.0), (0.0, C_KM_PER_DAY, 0.0))
    assert all(math.isnan(value) for value in result)

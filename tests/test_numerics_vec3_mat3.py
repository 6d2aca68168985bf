"""Vec3 and Mat3 against ERFA rotations, numpy algebra and the closed forms."""

import math

import erfa
import numpy as np
import pytest

from _orvix_native import Mat3, Vec3


def as_array(m):
    return np.array(m.data)


@pytest.mark.parametrize("angle_rad", [0.0, 0.3, -1.2, math.pi / 2, 2.5, 1e-9, 7.0])
@pytest.mark.parametrize("axis", ["x", "y", "z"])
def test_rotations_match_erfa(axis, angle_rad):
    ours = as_array(getattr(Mat3, "rot_" + axis)(angle_rad))
    reference = getattr(erfa, "r" + axis)(angle_rad, np.eye(3))
    np.testing.assert_array_equal(ours, reference)


def test_rot_z_turns_the_frame():
    a = 0.7
    v = Mat3.mul_vec(Mat3.rot_z(a), Vec3(1, 0, 0))
    assert (v.x, v.y, v.z) == (math.cos(a), -math.sin(a), 0.0)


MATRICES = [
    [[2.0, -1.0, 0.5], [0.25, 3.0, -2.0], [1.0, 1.5, 4.0]],
    [[1e-3, 2.0, 0.0], [0.0, 1.0, 5.0], [7.0, 0.0, 1.0]],
    [[0.36, 0.48, -0.8], [-0.8, 0.6, 0.0], [0.48, 0.64, 0.6]],
]


@pytest.mark.parametrize("rows", MATRICES)
def test_determinant_and_inverse_match_numpy(rows):
    m = Mat3(rows)
    assert m.determinant() == pytest.approx(np.linalg.det(rows), rel=1e-14)
    np.testing.assert_allclose(as_array(m.inverse()), np.linalg.inv(rows), rtol=1e-13, atol=1e-15)


@pytest.mark.parametrize("rows_a, rows_b", [(MATRICES[0], MATRICES[1]), (MATRICES[2], MATRICES[0])])
def test_products_match_numpy(rows_a, rows_b):
    a, b = Mat3(rows_a), Mat3(rows_b)
    np.testing.assert_allclose(as_array(Mat3.mul_mat(a, b)), np.array(rows_a) @ np.array(rows_b), rtol=1e-15)
    assert Mat3.compose(a, b).data == Mat3.mul_mat(a, b).data
    v = Mat3.mul_vec(a, Vec3(0.5, -2.0, 3.0))
    np.testing.assert_allclose([v.x, v.y, v.z], np.array(rows_a) @ [0.5, -2.0, 3.0], rtol=1e-15)
    assert as_array(a.transpose()).tolist() == np.array(rows_a).T.tolist()


@pytest.mark.parametrize(
    "vector, message",
    [
        (Vec3(0, 0, 0), "Vec3::unit: cannot normalise a zero vector"),
        (Vec3(1e-200, 0, 0), "Vec3::unit: cannot normalise a zero vector"),  # squared length underflows
    ],
)
def test_unit_of_zero_length_vector_raises(vector, message):
    with pytest.raises(RuntimeError, match=f"^{message}$"):
        vector.unit()


def test_unit_and_norm():
    u = Vec3(1e-150, 0, 0).unit()
    assert (u.x, u.y, u.z) == (1.0, 0.0, 0.0)
    assert Vec3(3, 4, 12).norm() == 13.0
    nan_unit = Vec3(float("nan"), 1.0, 0.0).unit()
    assert all(math.isnan(c) for c in (nan_unit.x, nan_unit.y, nan_unit.z))


def test_vec3_fields_are_read_write():
    v = Vec3(1, 2, 3)
    v.x, v.y, v.z = 4.0, 5.0, 6.0
    assert (v.x, v.y, v.z) == (4.0, 5.0, 6.0)


@pytest.mark.parametrize(
    "determinant, singular",
    [(1e-18, False), (1e-19, True), (-1e-19, True), (0.0, True)],
)
def test_inverse_singularity_bound(determinant, singular):
    m = Mat3([[determinant, 0, 0], [0, 1, 0], [0, 0, 1]])
    assert m.determinant() == determinant
    if singular:
        with pytest.raises(RuntimeError, match="^Mat3::inverse: matrix is singular$"):
            m.inverse()
    else:
        assert m.inverse().data[0][0] == 1.0 / determinant


def test_nan_matrix_inverts_to_nan_without_error():
    inverse = Mat3([[float("nan"), 0, 0], [0, 1, 0], [0, 0, 1]]).inverse()
    assert all(math.isnan(x) for row in inverse.data for x in row)


@pytest.mark.parametrize("angle_rad", [0.1, -3.0, 100.0, 1e6])
def test_rotations_are_orthonormal(angle_rad):
    assert Mat3.rot_z(angle_rad).is_orthonormal()


@pytest.mark.parametrize("epsilon, expected", [(1e-12, False), (1e-11, True)])
def test_is_orthonormal_epsilon(epsilon, expected):
    m = Mat3.identity()
    data = m.data
    data[0][0] = 1 + 2e-12
    m.data = data
    assert m.is_orthonormal(epsilon) is expected
    assert m.is_orthonormal(epsilon=epsilon) is expected


def test_orthonormalize():
    assert Mat3.identity().orthonormalize().data == Mat3.identity().data
    rows = [[2.0, 0.1, 0.0], [0.3, 1.0, 0.2], [0.0, 0.4, 3.0]]
    q = as_array(Mat3(rows).orthonormalize())
    np.testing.assert_allclose(q @ q.T, np.eye(3), atol=1e-15)
    # Gram-Schmidt on the rows keeps the lower-triangular relation to the input.
    np.testing.assert_allclose(np.triu(np.array(rows) @ q.T, 1), 0.0, atol=1e-15)
    with pytest.raises(RuntimeError, match="^Vec3::unit: cannot normalise a zero vector$"):
        Mat3([[1, 0, 0], [2, 0, 0], [0, 0, 1]]).orthonormalize()


@pytest.mark.parametrize(
    "args",
    [([[1, 2, 3], [4, 5, 6]],), ([[1, 2], [3, 4], [5, 6]],), (None,), ([1, 2, 3],)],
)
def test_mat3_wrong_shapes_match_no_constructor(args):
    with pytest.raises(TypeError):
        Mat3(*args)


def test_mat3_data_property():
    assert Mat3().data == [[0.0] * 3] * 3
    m = Mat3()
    returned = m.data
    returned[0][0] = 9.0
    assert m.data[0][0] == 0.0
    with pytest.raises(TypeError):
        m.data = [[1, 2, 3]]
    m.data = ((1, 2, 3), (4, 5, 6), (7, 8, 10))
    assert m.data == [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0], [7.0, 8.0, 10.0]]


@pytest.mark.parametrize("bad", [None, "1", [1, 2, 3]])
def test_vec3_refuses_non_numbers(bad):
    with pytest.raises(TypeError):
        Vec3(bad, 0, 0)


def documented_determinant(m):
    return (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
            + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))


def documented_inverse(m):
    r = 1.0 / documented_determinant(m)
    adjugate = [
        [m[1][1] * m[2][2] - m[1][2] * m[2][1], m[0][2] * m[2][1] - m[0][1] * m[2][2],
         m[0][1] * m[1][2] - m[0][2] * m[1][1]],
        [m[1][2] * m[2][0] - m[1][0] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0],
         m[0][2] * m[1][0] - m[0][0] * m[1][2]],
        [m[1][0] * m[2][1] - m[1][1] * m[2][0], m[0][1] * m[2][0] - m[0][0] * m[2][1],
         m[0][0] * m[1][1] - m[0][1] * m[1][0]],
    ]
    return [[entry * r for entry in row] for row in adjugate]


@pytest.mark.parametrize("seed", range(3))
def test_determinant_inverse_and_products_follow_the_documented_order_to_the_bit(seed):
    # Python floats are IEEE doubles without fused operations: a regrouped
    # expansion or a division by the determinant in place of the product
    # with its reciprocal changes the last bits.
    rng = np.random.default_rng(seed)
    for _ in range(200):
        a, b = rng.normal(size=(3, 3)).tolist(), rng.normal(size=(3, 3)).tolist()
        v = rng.normal(size=3).tolist()
        assert Mat3(a).determinant() == documented_determinant(a)
        assert Mat3(a).inverse().data == documented_inverse(a)
        assert Mat3.mul_mat(Mat3(a), Mat3(b)).data == [
            [a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] for j in range(3)] for i in range(3)]
        w = Mat3.mul_vec(Mat3(a), Vec3(*v))
        assert [w.x, w.y, w.z] == [a[i][0] * v[0] + a[i][1] * v[1] + a[i][2] * v[2] for i in range(3)]

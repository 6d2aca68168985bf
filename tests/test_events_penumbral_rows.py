"""Penumbral shadow and cone rows: their validation through every entry
point, the order of the checks, the Python-to-memory order of the shadow row,
and the exception types of the entry points."""

import math

import pytest

from penumbral_support import axis_x_row, rows_from_bodies, synthetic_bodies
from thread_support import ran_alongside

AXIS_X_ROW = axis_x_row(-380000.0)
NAN, INF = math.nan, math.inf


def with_values(row, **changes):
    out = list(row)
    for index, value in changes.items():
        out[int(index[1:])] = value
    return out


def stretched_axis(row, squared_length):
    """The row with u scaled to the given squared length."""
    scale = math.sqrt(squared_length)
    return with_values(row, i3=row[3] * scale, i4=row[4] * scale, i5=row[5] * scale)


# Python indexes; 6, 7, 8 are axis_projection, c0, c1 (memory 8, 6, 7), so
# the messages also pin the reordering.
SHADOW_ROW_ERRORS = [
    ("point", dict(i1=NAN), "penumbral shadow plane point must be finite"),
    ("point_before_axis", dict(i2=INF, i4=NAN), "penumbral shadow plane point must be finite"),
    ("axis", dict(i5=-INF), "penumbral shadow axis must be finite"),
    ("axis_short", dict(i3=0.5), "penumbral shadow axis must be unit length"),
    ("axis_huge", dict(i3=1e200), "penumbral shadow axis must be unit length"),
    ("c0", dict(i7=NAN), "penumbral shadow cone terms must be finite"),
    ("c1", dict(i8=INF), "penumbral shadow cone terms must be finite"),
    ("cone_before_projection", dict(i6=NAN, i8=NAN), "penumbral shadow cone terms must be finite"),
    ("projection", dict(i6=NAN), "penumbral shadow axis projection must be finite"),
    ("e1_finite_before_e2", dict(i9=NAN, i12=NAN), "penumbral shadow basis must be finite"),
    ("e1_unit", dict(i10=1.0 + 1e-11), "penumbral shadow basis must be unit length"),
    ("e1_axis", dict(i9=1e-6, i10=math.sqrt(1 - 1e-12)), "penumbral shadow basis must be axis-orthogonal"),
    # e1 is checked completely before e2 is looked at.
    ("e1_axis_before_e2_finite", dict(i9=1e-6, i10=math.sqrt(1 - 1e-12), i14=NAN),
     "penumbral shadow basis must be axis-orthogonal"),
    ("e2_unit", dict(i14=0.999), "penumbral shadow basis must be unit length"),
    ("e2_axis", dict(i12=1e-6, i14=math.sqrt(1 - 1e-12)), "penumbral shadow basis must be axis-orthogonal"),
    ("basis_orthogonal", dict(i11=1e-11, i13=0.0), "penumbral shadow basis must be orthogonal"),
]


@pytest.mark.parametrize("changes, message", [c[1:] for c in SHADOW_ROW_ERRORS],
                         ids=[c[0] for c in SHADOW_ROW_ERRORS])
def test_shadow_row_errors_are_value_errors(native, changes, message):
    row = with_values(AXIS_X_ROW, **changes)
    for call in (lambda: native.penumbral_lawful_azimuth_interval(row),
                 lambda: native.penumbral_envelope_candidates(row, AXIS_X_ROW[:6] + [3000.0, 0.0047],
                                                              AXIS_X_ROW[:6] + [3000.0, 0.0047])):
        with pytest.raises(ValueError) as caught:
            call()
        assert type(caught.value) is ValueError
        assert str(caught.value) == message


@pytest.mark.parametrize("squared_length, message", [
    (1.0 + 2e-12, "penumbral shadow axis must be unit length"),
    (1.0 - 2e-12, "penumbral shadow axis must be unit length"),
    (1.0 + 5e-13, None),
])
def test_axis_tolerance_is_on_the_squared_length(native, squared_length, message):
    cone = stretched_axis(AXIS_X_ROW, squared_length)[:6] + [3000.0, 0.0047]
    make = lambda: native.PenumbralClearanceScanner([0.0, 1.0, 2.0], [cone] * 3)  # noqa: E731
    if message is None:
        assert make().size == 3
    else:
        with pytest.raises(ValueError, match=f"^{message}$"):
            make()


def test_before_row_is_validated_before_the_shadow_is_searched(native):
    missing_row, _ = rows_from_bodies(*synthetic_bodies(20000.0))
    _, cone = rows_from_bodies(*synthetic_bodies(0.0))
    bad_before = stretched_axis(cone, 1.0 + 1e-9)
    with pytest.raises(ValueError, match="^penumbral shadow axis must be unit length$"):
        native.penumbral_envelope_candidates(missing_row, bad_before, cone)
    with pytest.raises(ValueError, match="^penumbral shadow cone terms must be finite$"):
        native.penumbral_envelope_candidates(missing_row, cone, with_values(cone, i7=NAN))


@pytest.mark.parametrize("call", [
    lambda n: n.penumbral_lawful_azimuth_interval(AXIS_X_ROW[:14]),
    lambda n: n.penumbral_lawful_azimuth_interval(AXIS_X_ROW + [0.0]),
    lambda n: n.penumbral_envelope_candidates(AXIS_X_ROW[:14], AXIS_X_ROW[:8], AXIS_X_ROW[:8]),
    lambda n: n.penumbral_envelope_candidates(AXIS_X_ROW, AXIS_X_ROW[:7], AXIS_X_ROW[:8]),
    lambda n: n.penumbral_lawful_azimuth_interval(None),
    lambda n: n.penumbral_lawful_azimuth_interval(AXIS_X_ROW[:14] + ["x"]),
], ids=["14", "16", "candidates_14", "before_7", "none", "text"])
def test_rows_of_other_lengths_match_no_signature(native, call):
    with pytest.raises(TypeError):
        call(native)


def test_arithmetic_errors_are_plain_arithmetic_errors(native):
    missing_row, missing_cone = rows_from_bodies(*synthetic_bodies(20000.0))
    for call in (lambda: native.penumbral_lawful_azimuth_interval(missing_row),
                 lambda: native.penumbral_envelope_candidates(missing_row, missing_cone, missing_cone)):
        with pytest.raises(ArithmeticError) as caught:
            call()
        assert type(caught.value) is ArithmeticError
        assert str(caught.value) == "penumbral cone has no strict WGS-84 intersection"



@pytest.mark.parametrize("call", [
    lambda n, row, cone: n.penumbral_lawful_azimuth_interval(row),
    lambda n, row, cone: n.penumbral_envelope_candidates(row, cone, cone[:1] + [cone[1] + 60.0] + cone[2:]),
], ids=["interval", "candidates"])
def test_entry_points_release_the_interpreter_lock(native, call):
    row, cone = rows_from_bodies(*synthetic_bodies(0.0))
    # One call lasts tens of microseconds; a few of them give this thread
    # time to be scheduled while one is under way.
    assert ran_alongside(lambda: [call(native, row, cone) for _ in range(200)])

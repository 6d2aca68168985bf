"""Julian days and proleptic Gregorian dates against ERFA and the Python calendar."""

import datetime
import math
import random

import erfa
import pytest

INT32_MAX = 2**31 - 1
INT32_MIN = -(2**31)


@pytest.mark.parametrize(
    "date, expected",
    [
        ((2000, 1, 1, 12.0), 2451545.0),
        ((2000, 1, 1), 2451544.5),
        ((-4712, 1, 1, 12.0), 38.0),
        ((1582, 10, 15), 2299160.5),
        ((1582, 10, 4), 2299149.5),  # eleven days before: no switch to the Julian calendar
        ((2000, 1, 1, 36.0), 2451546.0),  # hours beyond a day simply add
    ],
)
def test_pinned_julian_days(native, date, expected):
    assert native.julian_day(*date) == expected


@pytest.mark.parametrize("overflowing, normal", [((2000, 13, 1), (2001, 1, 1)), ((2000, 3, 0), (2000, 2, 29))])
def test_out_of_range_months_and_days_carry(native, overflowing, normal):
    assert native.julian_day(*overflowing) == native.julian_day(*normal)


@pytest.mark.parametrize(
    "jd, expected",
    [
        (2451545.0, (2000, 1, 1, 12.0)),
        (2451544.5, (2000, 1, 1, 0.0)),
        (0.0, (-4713, 11, 24, 12.0)),
        (2299160.5, (1582, 10, 15, 0.0)),
    ],
)
def test_pinned_dates(native, jd, expected):
    assert native.calendar_from_jd(jd) == expected


def random_dates(count, seed=7):
    rng = random.Random(seed)
    return [(rng.randint(-4700, 9999), rng.randint(1, 12), rng.randint(1, 28)) for _ in range(count)]


def test_julian_days_match_erfa(native):
    for year, month, day in random_dates(500):
        djm0, djm = erfa.cal2jd(year, month, day)
        assert native.julian_day(year, month, day) == djm0 + djm


def test_dates_match_erfa(native):
    rng = random.Random(11)
    for _ in range(500):
        jd = rng.uniform(-68000.0, 5373000.0)  # ERFA's range of the Gregorian calendar
        year, month, day, fraction = erfa.jd2cal(jd, 0.0)
        ours = native.calendar_from_jd(jd)
        assert ours[:3] == (year, month, day)
        assert ours[3] == pytest.approx(fraction * 24.0, abs=1e-8)
        assert 0.0 <= ours[3] < 24.0


def test_dates_match_the_python_calendar(native):
    start = datetime.date(1, 1, 1)
    for offset in range(0, 3_652_059, 997):  # years 1 to 9999
        date = start + datetime.timedelta(days=offset)
        jd = date.toordinal() + 1721424.5
        assert native.julian_day(date.year, date.month, date.day) == jd
        assert native.calendar_from_jd(jd + 0.25) == (date.year, date.month, date.day, 6.0)


@pytest.mark.parametrize("year", [INT32_MAX, INT32_MAX - 1, INT32_MIN, INT32_MIN + 1, 10**8, -(10**8)])
@pytest.mark.parametrize("month", [1, 2, 3, 12])
def test_round_trip_at_the_ends_of_the_year_range(native, year, month):
    # January and February count as months 13 and 14 of the year before, which
    # must not overflow at the smallest year.
    for day in (1, 28):
        jd = native.julian_day(year, month, day)
        assert math.isfinite(jd)
        assert native.calendar_from_jd(jd) == (year, month, day, 0.0)


@pytest.mark.parametrize(
    "jd, error, message",
    [
        (math.nan, ValueError, "jd must be finite"),
        (math.inf, ValueError, "jd must be finite"),
        (-math.inf, ValueError, "jd must be finite"),
        (1e20, OverflowError, "jd is outside the calendar range of a 32-bit year"),
        (-1e20, OverflowError, "jd is outside the calendar range of a 32-bit year"),
        (1e12, OverflowError, "jd is outside the calendar range of a 32-bit year"),
    ],
)
def test_unrepresentable_julian_days_are_refused(native, jd, error, message):
    with pytest.raises(error, match="^" + message + "$"):
        native.calendar_from_jd(jd)

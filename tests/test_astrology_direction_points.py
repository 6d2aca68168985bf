"""Speculum points: the record class, and how other objects become records.

A converted record is observed through the direction arcs it gives against a
fixed partner: every field that the directions read (ra, dec, ha, dsa, nsa,
upper, f, is_eastern) changes one of the five arcs of `arcs_of`, so two
objects with equal arcs were converted to equal records."""

import math

import pytest

from _orvix_native import (
    NativeSpeculumPoint,
    compute_placidian_arcs_matrix,
    compute_placidian_pair_arcs,
    compute_under_pole_arcs_matrix,
    compute_under_pole_pair_arcs,
)
from number_support import Floaty, Index

GEO_LAT = 48.0
PARTNER = NativeSpeculumPoint(name="partner", ra=200.0, dec=-7.0, ha=35.0, dsa=82.0, nsa=98.0, upper=True, f=0.4,
                              is_eastern=False)


def outcome(call):
    try:
        return call()
    except ValueError as error:
        return ("ValueError", str(error))


def arcs_of(point):
    return (
        compute_placidian_pair_arcs(point, PARTNER),
        compute_placidian_pair_arcs(PARTNER, point),
        outcome(lambda: compute_under_pole_pair_arcs(point, PARTNER, GEO_LAT, "R")),
        outcome(lambda: compute_under_pole_pair_arcs(point, PARTNER, GEO_LAT, "T")),
        outcome(lambda: compute_under_pole_pair_arcs(PARTNER, point, GEO_LAT, "T")),
    )


class Foreign:
    def __init__(self, **attributes):
        self.__dict__.update(attributes)


class AbsentSemiArc(AttributeError):
    pass


class RaisingSemiArcs:
    ra, dec, ha, nsa = 10.0, 5.0, -40.0, 91.0

    @property
    def dsa(self):
        raise AbsentSemiArc("not available")


FULL = dict(ra=123.0, dec=12.5, ha=-30.0, dsa=97.0, nsa=83.0, upper=True, f=-0.3, is_eastern=True)

CONVERSIONS = {
    "only ra dec ha, east": (Foreign(ra=10.0, dec=5.0, ha=-40.0),
                             dict(ra=10.0, dec=5.0, ha=-40.0, is_eastern=True)),
    "ha zero is not east": (Foreign(ra=10.0, dec=5.0, ha=0.0), dict(ra=10.0, dec=5.0, ha=0.0, is_eastern=False)),
    "is_eastern None is false": (Foreign(ra=10.0, dec=5.0, ha=-40.0, is_eastern=None),
                                 dict(ra=10.0, dec=5.0, ha=-40.0, is_eastern=False)),
    "None semi-arcs, upper and f keep defaults": (
        Foreign(ra=10.0, dec=5.0, ha=-40.0, dsa=None, nsa=None, upper=None, f=None),
        dict(ra=10.0, dec=5.0, ha=-40.0, is_eastern=True)),
    "all fields": (Foreign(**FULL), FULL),
    "numbers through int, index and float protocols": (
        Foreign(ra=123, dec=Index(12), ha=Floaty(-30.0), dsa=97, nsa=83, upper=1, f=-0.3, is_eastern=1.0),
        dict(FULL, dec=12.0)),
    "truth values of numbers": (Foreign(ra=10.0, dec=5.0, ha=-40.0, dsa=90.0, nsa=90.0, upper=0.0, is_eastern=0),
                                dict(ra=10.0, dec=5.0, ha=-40.0, dsa=90.0, nsa=90.0, upper=False, is_eastern=False)),
    "lon, lat and a missing name are never read": (Foreign(ra=10.0, dec=5.0, ha=-40.0, lon="x", lat=[1]),
                                                  dict(ra=10.0, dec=5.0, ha=-40.0, is_eastern=True)),
    "an AttributeError from a getter counts as absent": (RaisingSemiArcs(),
                                          dict(ra=10.0, dec=5.0, ha=-40.0, nsa=91.0, is_eastern=True)),
}


@pytest.mark.parametrize("case", sorted(CONVERSIONS))
def test_foreign_object_converts_by_the_attribute_rules(case):
    foreign, fields = CONVERSIONS[case]
    assert arcs_of(foreign) == arcs_of(NativeSpeculumPoint(**fields))


def test_upper_steers_the_topocentric_pole():
    # Guards the comparison above: upper alone changes the arcs.
    lower = dict(FULL, upper=False)
    assert arcs_of(NativeSpeculumPoint(**lower)) != arcs_of(NativeSpeculumPoint(**FULL))
    assert arcs_of(Foreign(**lower)) == arcs_of(NativeSpeculumPoint(**lower))


class Shadowed(NativeSpeculumPoint):
    """Attributes read one by one would give other values than the record."""

    @property
    def ra(self):
        return 999.0

    @property
    def is_eastern(self):
        return None


def test_instances_and_subclass_instances_are_copied_as_records():
    record = NativeSpeculumPoint("Sun", 280.0, 0.5, **FULL)
    shadowed = Shadowed("Sun", 280.0, 0.5, **FULL)
    assert arcs_of(record) == arcs_of(shadowed) == arcs_of(NativeSpeculumPoint(**FULL))
    assert arcs_of(Foreign(**dict(FULL, ra=999.0, is_eastern=None))) != arcs_of(shadowed)


class RaisingRa:
    dec, ha = 5.0, -40.0

    @property
    def ra(self):
        raise KeyError("ra")


REFUSALS = [
    (Foreign(dec=5.0, ha=-40.0), AttributeError),
    (Foreign(ra=10.0, dec=5.0), AttributeError),
    (RaisingRa(), KeyError),
    (Foreign(ra="10.0", dec=5.0, ha=-40.0), RuntimeError),
    (Foreign(ra=10.0, dec=5.0, ha=-40.0, dsa="90"), RuntimeError),
    (Foreign(ra=10.0, dec=5.0, ha=-40.0, name=5), RuntimeError),
    (Foreign(ra=10.0, dec=5.0, ha=-40.0, name=None), RuntimeError),
    (Foreign(ra=10.0, dec=5.0, ha=-40.0, upper="yes"), RuntimeError),
    (Foreign(ra=10.0, dec=5.0, ha=-40.0, is_eastern=[True]), RuntimeError),
    (Foreign(ra=10 ** 400, dec=5.0, ha=-40.0), RuntimeError),
]


@pytest.mark.parametrize("foreign, error", REFUSALS)
def test_missing_or_unconvertible_attributes_raise(foreign, error):
    with pytest.raises(error):
        compute_placidian_pair_arcs(foreign, PARTNER)
    with pytest.raises(error):
        compute_placidian_pair_arcs(PARTNER, foreign)


OPTIONAL_ATTRIBUTES = ["name", "dsa", "nsa", "upper", "f", "is_eastern"]
GETTER_ERRORS = [KeyboardInterrupt, MemoryError, SystemExit, ValueError, LookupError]


def raising_point(attribute, error):
    def getter(self):
        raise error

    return type("RaisingPoint", (), {"ra": 10.0, "dec": 5.0, "ha": -40.0, attribute: property(getter)})()


PAIR_AND_MATRIX_CALLS = {
    "placidian pair": lambda point: compute_placidian_pair_arcs(PARTNER, point),
    "under-pole pair": lambda point: compute_under_pole_pair_arcs(point, PARTNER, GEO_LAT, "R"),
    "placidian matrix": lambda point: compute_placidian_arcs_matrix([PARTNER, point]),
    "under-pole matrix": lambda point: compute_under_pole_arcs_matrix([PARTNER] * 5 + [point], GEO_LAT, "T"),
}


@pytest.mark.parametrize("error_type", GETTER_ERRORS)
@pytest.mark.parametrize("attribute", OPTIONAL_ATTRIBUTES)
def test_a_getter_error_other_than_attribute_error_propagates_unchanged(attribute, error_type):
    for name, call in PAIR_AND_MATRIX_CALLS.items():
        error = error_type(f"{attribute} getter")
        with pytest.raises(error_type) as raised:
            call(raising_point(attribute, error))
        assert raised.value is error, name


def test_defaults():
    point = NativeSpeculumPoint()
    assert point.name == ""
    assert [point.lon, point.lat, point.ra, point.dec, point.ha, point.dsa, point.nsa, point.f] == [0.0] * 8
    assert point.upper is True and point.is_eastern is False


def test_constructor_order_keywords_and_writable_attributes():
    positional = NativeSpeculumPoint("Mars", 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, False, 8.0, True)
    by_keyword = NativeSpeculumPoint(is_eastern=True, f=8.0, upper=False, nsa=7.0, dsa=6.0, ha=5.0, dec=4.0, ra=3.0,
                                     lat=2.0, lon=1.0, name="Mars")
    for point in (positional, by_keyword):
        assert (point.name, point.lon, point.lat, point.ra, point.dec, point.ha, point.dsa, point.nsa, point.upper,
                point.f, point.is_eastern) == ("Mars", 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, False, 8.0, True)
    positional.ra = 400
    positional.name = "Venus"
    positional.upper = True
    assert (positional.ra, positional.name, positional.upper) == (400.0, "Venus", True)
    positional.dec = math.nan
    assert math.isnan(positional.dec)
    with pytest.raises(TypeError):
        positional.ra = "east"

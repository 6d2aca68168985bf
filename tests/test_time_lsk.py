"""The leap-second store and UTC to ephemeris time against CSPICE."""

import datetime
import math
import os
import shutil
import subprocess
import sys
import textwrap

import pytest
import spiceypy

J2000_ET_FROM_NAIF0012 = 64.18392728473106
JD_OF_ORDINAL_ZERO = 1721424.5  # date.toordinal() + this = JD at 0h
STEP_DAYS = 1.0 / 1024.0  # 84.375 s: every multiple is exact in a JD double and in a UTC string


@pytest.fixture
def naif0012(native, shared_data):
    path = shared_data / "lsk" / "naif0012.tls"
    native.load_naif_lsk(str(path))
    return path


@pytest.fixture
def spice_lsk(shared_data):
    spiceypy.furnsh(str(shared_data / "lsk" / "naif0012.tls"))
    yield
    spiceypy.kclear()


def leap_second_dates(path):
    """The DELTA_AT dates of an LSK, read with a regular expression of its own."""
    import re

    months = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"]
    found = re.findall(r"@(\d{4})-([A-Z]{3})-(\d+)", path.read_text())
    return [datetime.datetime(int(y), months.index(m) + 1, int(d)) for y, m, d in found]


def jd_and_utc_text(moment):
    """JD UTC of a datetime whose seconds are a multiple of 84.375, and its ISO text."""
    midnight = datetime.datetime(moment.year, moment.month, moment.day)
    seconds = (moment - midnight).total_seconds()
    steps = seconds / 84.375
    assert steps == int(steps)
    jd = midnight.date().toordinal() + JD_OF_ORDINAL_ZERO + int(steps) * STEP_DAYS
    return jd, moment.strftime("%Y-%m-%dT%H:%M:%S.%f")


def test_j2000_value(native, naif0012):
    assert native.jd_utc_to_et_seconds_past_j2000(2451545.0) == pytest.approx(J2000_ET_FROM_NAIF0012, abs=1e-9)


def test_every_leap_second_matches_cspice(native, naif0012, spice_lsk):
    dates = leap_second_dates(naif0012)
    assert len(dates) == 28
    offsets = [datetime.timedelta(seconds=s) for s in (-84.375, 0.0, 84.375, 86400.0 * 90)]
    for index, date in enumerate(dates):
        for offset in offsets:
            if index == 0 and offset.total_seconds() < 0:
                continue  # before the table: refused, tested below
            jd, text = jd_and_utc_text(date + offset)
            ours = native.jd_utc_to_et_seconds_past_j2000(jd)
            assert ours == pytest.approx(spiceypy.str2et(text), abs=1e-6), text


def test_random_instants_match_cspice(native, naif0012, spice_lsk):
    import random

    rng = random.Random(3)
    start = datetime.datetime(1972, 1, 1)
    for _ in range(300):
        moment = start + datetime.timedelta(days=rng.randint(0, 21000), seconds=84.375 * rng.randint(0, 1023))
        jd, text = jd_and_utc_text(moment)
        assert native.jd_utc_to_et_seconds_past_j2000(jd) == pytest.approx(spiceypy.str2et(text), abs=1e-6), text


def test_a_row_applies_from_its_own_date(native, naif0012):
    jd_2017 = 2457754.5
    one_second = 1.0 / 86400.0
    at_row = native.jd_utc_to_et_seconds_past_j2000(jd_2017)
    before = native.jd_utc_to_et_seconds_past_j2000(jd_2017 - one_second)
    # One second of UTC plus the leap second inserted before the row.
    assert at_row - before == pytest.approx(2.0, abs=1e-4)
    j2000 = native.jd_utc_to_et_seconds_past_j2000(2451545.0)
    assert at_row - (jd_2017 - 2451545.0) * 86400.0 == pytest.approx(j2000 + 5.0, abs=1e-3)


def test_epochs_before_the_first_row_are_refused(native, naif0012):
    with pytest.raises(RuntimeError, match="^Native NAIF LSK time admission does not support pre-1972 UTC epochs$"):
        native.jd_utc_to_et_seconds_past_j2000(2441317.5 - 1e-6)
    assert math.isfinite(native.jd_utc_to_et_seconds_past_j2000(2441317.5))


def test_conversion_before_any_load_fails():
    code = textwrap.dedent(
        """
        import _orvix_native
        try:
            _orvix_native.jd_utc_to_et_seconds_past_j2000(2451545.0)
        except RuntimeError as error:
            print(error)
        """
    )
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert result.stdout.strip() == "Native NAIF LSK is not loaded"


NAIF_HEADER = "KPL/LSK\n\n\\begindata\n\n"


def write_kernel(tmp_path, body, name="test.tls"):
    path = tmp_path / name
    path.write_text(NAIF_HEADER + textwrap.dedent(body) + "\n\\begintext\n")
    return path


STANDARD_CONSTANTS = """
    DELTET/DELTA_T_A       =   32.184
    DELTET/K               =    1.657D-3
    DELTET/EB              =    1.671D-2
    DELTET/M               = (  6.239996D0   1.99096871D-7 )
"""

TWO_ROWS = """
    DELTET/DELTA_AT        = ( 10,   @1972-JAN-1
                               32,   @1999-JAN-1 )
"""


VARIANT_MOMENTS = [
    datetime.datetime(1990, 6, 1),
    datetime.datetime(2000, 1, 1, 12),
    datetime.datetime(2020, 3, 4) + datetime.timedelta(seconds=84.375 * 301),
]


# Variants written the way the store reads them; CSPICE reads the same files.
@pytest.mark.parametrize(
    "body",
    [
        pytest.param(STANDARD_CONSTANTS + TWO_ROWS, id="standard"),
        pytest.param(STANDARD_CONSTANTS.replace("D-3", "d-3").replace("D-2", "d-2") + TWO_ROWS, id="lower-case-d"),
        pytest.param(STANDARD_CONSTANTS.replace("1.657D-3", "2.5E-3") + TWO_ROWS, id="other-K"),
        pytest.param(STANDARD_CONSTANTS + "DELTET/DELTA_AT = ( 32, @1972-JAN-1 )\n", id="one-line-list"),
        pytest.param(STANDARD_CONSTANTS.replace("32.184", "+32.184") + TWO_ROWS, id="explicit-plus"),
        pytest.param(STANDARD_CONSTANTS + TWO_ROWS.replace(" )", "\n\n    )"), id="parenthesis-on-its-own-line"),
    ],
)
def test_kernel_variants_match_cspice(native, tmp_path, body):
    path = write_kernel(tmp_path, body)
    native.load_naif_lsk(str(path))
    spiceypy.furnsh(str(path))
    try:
        for moment in VARIANT_MOMENTS:
            jd, text = jd_and_utc_text(moment)
            assert native.jd_utc_to_et_seconds_past_j2000(jd) == pytest.approx(spiceypy.str2et(text), abs=1e-6)
    finally:
        spiceypy.kclear()


def et_at_j2000_of(native, tmp_path, body):
    native.load_naif_lsk(str(write_kernel(tmp_path, body)))
    return native.jd_utc_to_et_seconds_past_j2000(2451545.0)


def test_mean_anomaly_without_parenthesis_reads_after_the_equals_sign(native, tmp_path):
    standard = et_at_j2000_of(native, tmp_path, STANDARD_CONSTANTS + TWO_ROWS)
    bare = STANDARD_CONSTANTS.replace("(  6.239996D0   1.99096871D-7 )", "6.239996D0   1.99096871D-7")
    assert et_at_j2000_of(native, tmp_path, bare + TWO_ROWS) == standard
    moved = STANDARD_CONSTANTS.replace("6.239996D0", "4.0D0")
    assert et_at_j2000_of(native, tmp_path, moved + TWO_ROWS) != standard


def test_keys_in_comment_blocks_are_read_too(native, tmp_path):
    path = write_kernel(tmp_path, STANDARD_CONSTANTS + TWO_ROWS)
    with path.open("a") as kernel:
        kernel.write("   DELTET/DELTA_T_A = 33.184\n")
    native.load_naif_lsk(str(path))
    assert native.jd_utc_to_et_seconds_past_j2000(2451545.0) == pytest.approx(J2000_ET_FROM_NAIF0012 + 1.0, abs=1e-9)


def test_list_closed_on_its_line_leaves_later_lines_to_the_keys(native, tmp_path):
    body = "DELTET/DELTA_AT = ( 30, @1972-JAN-1 )\nDELTET/DELTA_T_A = 40.0\n"
    native.load_naif_lsk(str(write_kernel(tmp_path, body)))
    expected_shift = (30 + 40.0) - (32 + 32.184)
    et = native.jd_utc_to_et_seconds_past_j2000(2451545.0)
    # The periodic term moves by a few nanoseconds with the shifted epoch.
    assert et == pytest.approx(J2000_ET_FROM_NAIF0012 + expected_shift, abs=1e-7)


def test_list_key_without_parenthesis_opens_the_list_for_the_next_lines(native, tmp_path):
    # The key line itself holds no row; the rows on the lines after it count.
    bare_key = "DELTET/DELTA_AT =\n    10, @1972-JAN-1\n    32, @1999-JAN-1 )\nDELTET/DELTA_T_A = 32.184\n"
    reference = et_at_j2000_of(native, tmp_path, STANDARD_CONSTANTS + TWO_ROWS)
    assert et_at_j2000_of(native, tmp_path, STANDARD_CONSTANTS + bare_key) == reference


def test_keys_missing_from_the_kernel_keep_their_defaults(native, tmp_path):
    # The defaults are the constants of the NAIF kernels.
    assert et_at_j2000_of(native, tmp_path, TWO_ROWS) == et_at_j2000_of(native, tmp_path, STANDARD_CONSTANTS + TWO_ROWS)


@pytest.mark.parametrize(
    "body, error, message",
    [
        ("DELTET/DELTA_AT = ( 10, @1972-Jan-1 )", RuntimeError, "Unsupported NAIF month token in LSK: Jan"),
        ("DELTET/DELTA_AT = ( 10, @1972-JAN )", RuntimeError, "Unsupported NAIF date token format in LSK: @1972-JAN"),
        ("DELTET/DELTA_AT = ( 10, @1972-JAN-1-2 )", RuntimeError,
         "Unsupported NAIF date token format in LSK: @1972-JAN-1-2"),
        ("DELTET/DELTA_AT = ( 10, 1972-JAN-1 )", RuntimeError, "Invalid NAIF date token in LSK: 1972-JAN-1"),
        ("DELTET/DELTA_AT = ( 10, @ )", RuntimeError, "Invalid NAIF date token in LSK: @"),
        ("DELTET/DELTA_AT = ( 10 @1972-JAN-1 )", RuntimeError, "Malformed DELTET/DELTA_AT row in LSK: 10 @1972-JAN-1"),
        ("DELTET/DELTA_T_A = 32.184", RuntimeError, "NAIF LSK did not provide any DELTET/DELTA_AT entries: {path}"),
        # Without "(" the key line gives no row but opens the list, so the
        # next line is read as a row.
        ("DELTET/DELTA_AT = 10, @1972-JAN-1", RuntimeError, "Malformed DELTET/DELTA_AT row in LSK: \\begintext"),
        ("DELTET/K = none\n" + TWO_ROWS, ValueError, None),
        ("DELTET/DELTA_AT = ( ten, @1972-JAN-1 )", ValueError, None),
        ("DELTET/M = ( 6.239996D0 )\n" + TWO_ROWS, ValueError, None),
        ("DELTET/DELTA_AT = ( 10, @year-JAN-1 )", ValueError, None),
        ("DELTET/K = 1.0D999\n" + TWO_ROWS, IndexError, None),
    ],
)
def test_bad_kernels_fail_and_keep_the_previous_one(native, naif0012, tmp_path, body, error, message):
    path = write_kernel(tmp_path, body)
    with pytest.raises(error) as raised:
        native.load_naif_lsk(str(path))
    if message is not None:
        assert str(raised.value) == message.format(path=path)
    assert native.jd_utc_to_et_seconds_past_j2000(2451545.0) == pytest.approx(J2000_ET_FROM_NAIF0012, abs=1e-9)


def test_missing_file(native, naif0012, tmp_path):
    path = tmp_path / "absent.tls"
    with pytest.raises(RuntimeError, match="^Could not open NAIF LSK: " + str(path) + "$"):
        native.load_naif_lsk(str(path))
    assert native.jd_utc_to_et_seconds_past_j2000(2451545.0) == pytest.approx(J2000_ET_FROM_NAIF0012, abs=1e-9)


@pytest.mark.parametrize("jd", [math.nan, math.inf])
def test_non_finite_epochs_give_nan(native, naif0012, jd):
    assert math.isnan(native.jd_utc_to_et_seconds_past_j2000(jd))


def test_first_row_bounds_the_admitted_epochs(native, tmp_path):
    native.load_naif_lsk(str(write_kernel(tmp_path, "DELTET/DELTA_AT = ( 19, @1980-JAN-1 )")))
    with pytest.raises(RuntimeError, match="pre-1972 UTC epochs"):
        native.jd_utc_to_et_seconds_past_j2000(2442413.5)  # 1975-01-01


def comma_decimal_locale(tmp_path):
    """(LOCPATH or None, name) of a locale whose decimal point is a comma, or None."""
    listed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    for name in listed:
        if name.startswith(("de_DE", "fr_FR", "es_ES", "it_IT", "nl_NL", "ru_RU")):
            return None, name
    localedef = shutil.which("localedef")
    if localedef and os.path.isdir("/usr/share/i18n/locales"):
        target = tmp_path / "locales"
        target.mkdir()
        built = subprocess.run(
            [localedef, "-i", "de_DE", "-f", "UTF-8", str(target / "de_DE.UTF-8")], capture_output=True
        )
        if (target / "de_DE.UTF-8").exists() and built.returncode in (0, 1):
            return str(target), "de_DE.UTF-8"
    return None


def test_numbers_are_read_the_same_under_a_comma_decimal_locale(tmp_path, shared_data):
    found = comma_decimal_locale(tmp_path)
    if found is None:
        pytest.skip("no comma-decimal locale can be had on this machine")
    locpath, name = found
    code = textwrap.dedent(
        f"""
        import ctypes, ctypes.util, locale, sys
        libc = ctypes.CDLL(ctypes.util.find_library("c"))
        libc.setlocale.restype = ctypes.c_char_p
        if libc.setlocale(locale.LC_NUMERIC, {name!r}.encode()) is None:
            sys.exit("setlocale failed")
        libc.strtod.restype = ctypes.c_double
        # The C library now reads "1,5" as 1.5 and stops at the point of "1.5".
        assert libc.strtod(b"1,5", None) == 1.5 and libc.strtod(b"1.5", None) == 1.0
        import _orvix_native
        _orvix_native.load_naif_lsk({str(shared_data / "lsk" / "naif0012.tls")!r})
        print(repr(_orvix_native.jd_utc_to_et_seconds_past_j2000(2451545.0)))
        """
    )
    env = dict(os.environ)
    if locpath:
        env["LOCPATH"] = locpath
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env)
    assert result.returncode == 0, result.stderr
    assert float(result.stdout) == pytest.approx(J2000_ET_FROM_NAIF0012, abs=1e-9)

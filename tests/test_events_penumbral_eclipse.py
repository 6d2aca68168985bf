"""The total solar eclipse of 2024-04-08 from DE421 and ERFA's IAU 2006/2000A
Earth orientation, against the published contact times: the penumbra's
first and last contact with the Earth, and the partial phase and totality
at Dallas."""

import numpy as np
import pytest

from kernel_support import de421_path
from penumbral_support import EclipseRows, native_clearance, site_itrf_km

JD_2024_04_08 = 2460408.5
TOLERANCE_DAYS = 90.0 / 86400.0
DALLAS = site_itrf_km(32.7767, -96.797)


def utc(hours, minutes, seconds=0.0):
    return JD_2024_04_08 + (hours * 3600 + minutes * 60 + seconds) / 86400.0


# Published (NASA): penumbra first touches the Earth 15:42:07 UTC and leaves
# it 20:52:19; at Dallas the partial phase runs 17:23 to 20:02 and totality
# is centred on 18:42:40.
FIRST_CONTACT = utc(15, 42, 7)
LAST_CONTACT = utc(20, 52, 19)
DALLAS_PARTIAL = (utc(17, 23), utc(20, 2))
DALLAS_MID_TOTALITY = utc(18, 42, 40)


@pytest.fixture(scope="module")
def eclipse_rows():
    rows = EclipseRows(de421_path())
    yield rows
    rows.close()


@pytest.mark.parametrize("jd, exists", [
    (FIRST_CONTACT - TOLERANCE_DAYS, False), (FIRST_CONTACT + TOLERANCE_DAYS, True),
    (utc(18, 17), True),
    (LAST_CONTACT - TOLERANCE_DAYS, True), (LAST_CONTACT + TOLERANCE_DAYS, False),
], ids=["before_first", "after_first", "greatest", "before_last", "after_last"])
def test_lawful_interval_exists_between_the_contacts(native, eclipse_rows, jd, exists):
    (shadow, _), = eclipse_rows.rows([jd])
    if exists:
        start, end, _ = native.penumbral_lawful_azimuth_interval(shadow)
        assert start < end
    else:
        with pytest.raises(ArithmeticError, match="^penumbral cone has no strict WGS-84 intersection$"):
            native.penumbral_lawful_azimuth_interval(shadow)


@pytest.mark.parametrize("jd, inside", [
    (DALLAS_PARTIAL[0] - TOLERANCE_DAYS, False), (DALLAS_PARTIAL[0] + TOLERANCE_DAYS, True),
    (DALLAS_MID_TOTALITY, True),
    (DALLAS_PARTIAL[1] - TOLERANCE_DAYS, True), (DALLAS_PARTIAL[1] + TOLERANCE_DAYS, False),
], ids=["before_partial", "partial_begun", "totality", "partial_ending", "after_partial"])
def test_dallas_is_inside_the_penumbra_during_the_partial_phase(native, eclipse_rows, jd, inside):
    (_, cone), = eclipse_rows.rows([jd])
    assert (native_clearance(native, cone, DALLAS) > 0.0) == inside


def test_per_minute_scan_brackets_mid_totality_at_dallas(native, eclipse_rows):
    epochs = utc(17, 0) + np.arange(211) / 1440.0
    cones = [cone for _, cone in eclipse_rows.rows(epochs)]
    scan = native.PenumbralClearanceScanner(epochs.tolist(), cones).scan(DALLAS, float(epochs[0]), cones[0])
    assert scan.sampled_maximum > 0.0
    (before, peak, after), = scan.local_maximum_brackets
    assert before < DALLAS_MID_TOTALITY < after
    assert abs(peak - DALLAS_MID_TOTALITY) <= 1.0 / 1440.0

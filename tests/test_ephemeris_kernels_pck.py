"""The PCK kernel handle against CSPICE's pxform and pckcov on kernels written
by NAIF's pckw02, and its refusals."""

import math

import numpy as np
import pytest
from numpy.polynomial import chebyshev

from _orvix_native import open_pck_kernel
from kernel_support import (
    DafImage,
    chebyshev_segment_words,
    file_record,
    kernels,  # noqa: F401  (fixture)
    name_record,
    smooth_records,
    spice,  # noqa: F401  (fixture)
    summary_record,
    to_big_endian,
    write_pck_type2,
)

J2000 = 2451545.0
DAY_S = 86400.0
FRAME_CODE = 1400031


def angle_records(count, size, seed):
    records = smooth_records(count, 3, size, seed, scale=0.4)
    records[:, :, 0] += [1.1, 0.6, -2.0]
    return records


@pytest.fixture
def moon_and_earth(tmp_path, spice):
    """Frame class 31008 in two overlapping segments, 3000 in one. Bounds are
    whole multiples of 675 s, so that Julian days hold them exactly."""
    segments = [
        (31008, -40500.0, 8100.0, angle_records(5, 7, 1)),  # [-40500, 0]
        (3000, -10125.0, 4725.0, angle_records(6, 4, 2)),  # [-10125, 18225]
        (31008, -20250.0, 10125.0, angle_records(4, 9, 3)),  # [-20250, 20250], overlaps the first
    ]
    path = write_pck_type2(tmp_path / "moon.bpc", segments)
    return path, segments


def cspice_rotation(spice, path, class_id, et):
    spice.furnsh(str(path))
    spice.pcpool(f"FRAME_{FRAME_CODE}_NAME", ["ORVIX_BODY"])
    spice.pipool(f"FRAME_{FRAME_CODE}_CLASS", [2])
    spice.pipool(f"FRAME_{FRAME_CODE}_CLASS_ID", [class_id])
    spice.pipool(f"FRAME_{FRAME_CODE}_CENTER", [301])
    spice.pipool("FRAME_ORVIX_BODY", [FRAME_CODE])
    try:
        return spice.pxform("J2000", "ORVIX_BODY", et)
    finally:
        spice.kclear()


def expected_angles(segment, et):
    _, first_s, intlen_s, records = segment
    index = min(int((et - first_s) // intlen_s), len(records) - 1)
    s = 2.0 * (et - first_s - index * intlen_s) / intlen_s - 1.0
    return [chebyshev.chebval(s, records[index, c]) for c in range(3)]


@pytest.mark.parametrize("class_id, et, serving", [
    (31008, -40500.0, 0), (31008, -33333.3, 0), (31008, -20250.5, 0), (31008, -20250.0, 2),
    (31008, -123.4, 2), (31008, 0.0, 2), (31008, 20249.9, 2), (31008, 20250.0, 2),
    (3000, -10125.0, 1), (3000, 4321.0, 1), (3000, 18225.0, 1),
])
def test_rotation_matches_cspice_and_angles_the_series(spice, moon_and_earth, class_id, et, serving):
    path, segments = moon_and_earth
    handle = open_pck_kernel(str(path))
    jd = et / DAY_S + J2000
    angles = handle.euler_angles(jd, class_id)
    assert isinstance(angles, tuple) and len(angles) == 3
    # Where segments overlap, the one stored later in the file serves.
    assert np.allclose(angles, expected_angles(segments[serving], (jd - J2000) * DAY_S), rtol=1e-13, atol=1e-13)
    rotation = handle.rotation_matrix(jd, class_id)
    assert isinstance(rotation, tuple) and all(isinstance(row, tuple) for row in rotation)
    reference = cspice_rotation(spice, path, class_id, (jd - J2000) * DAY_S)
    assert np.max(np.abs(np.array(rotation) - reference)) <= 1e-12


def test_big_endian_twin_rotates_the_same(spice, tmp_path, moon_and_earth):
    path, _ = moon_and_earth
    little = open_pck_kernel(str(path))
    big = open_pck_kernel(str(to_big_endian(path, tmp_path / "moon_be.bpc")))
    assert big.catalog()["little_endian"] is False
    for jd in (J2000 - 0.3, J2000 + 0.1, J2000 + 0.2):
        assert big.rotation_matrix(jd) == little.rotation_matrix(jd)


def test_coverage_spans_the_frames_segments(spice, moon_and_earth):
    path, _ = moon_and_earth
    handle = open_pck_kernel(str(path))
    assert handle.coverage() == handle.coverage(31008) == (-40500.0 / DAY_S + J2000, 20250.0 / DAY_S + J2000)
    cover = spice.pckcov(str(path), 3000, spice.cell_double(10))
    assert handle.coverage(3000) == tuple(t / DAY_S + J2000 for t in spice.wnfetd(cover, 0))
    with pytest.raises(ValueError, match="^PCK frame class ID is not present in the kernel$"):
        handle.coverage(31006)


def test_catalog_lists_the_pck_descriptors(moon_and_earth):
    path, _ = moon_and_earth
    catalog = open_pck_kernel(str(path)).catalog()
    assert list(catalog) == ["locidw", "locfmt", "nd", "ni", "little_endian", "summaries"]
    assert (catalog["locidw"], catalog["nd"], catalog["ni"]) == ("DAF/PCK", 2, 5)
    descriptors = [s["descriptor"] for s in catalog["summaries"]]
    assert [d[:5] for d in descriptors] == [(-40500.0, 0.0, 31008, 1, 2), (-10125.0, 18225.0, 3000, 1, 2),
                                            (-20250.0, 20250.0, 31008, 1, 2)]
    assert all(1 <= d[5] <= d[6] for d in descriptors)
    assert catalog["summaries"][0]["name"] == b"orvix pck"


@pytest.mark.parametrize("angles, expected", [
    ((0.0, 0.0, 0.0), ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0))),
    ((math.pi / 2, 0.0, 0.0), ((0.0, 1.0, 0.0), (-1.0, 0.0, 0.0), (0.0, 0.0, 1.0))),
    ((0.0, math.pi / 2, 0.0), ((1.0, 0.0, 0.0), (0.0, 0.0, 1.0), (0.0, -1.0, 0.0))),
    ((0.0, 0.0, math.pi), ((-1.0, 0.0, 0.0), (0.0, -1.0, 0.0), (0.0, 0.0, 1.0))),
])
def test_rotation_of_constant_angles(spice, tmp_path, angles, expected):
    records = np.array([[[a] for a in angles]])
    path = write_pck_type2(tmp_path / "c.bpc", [(31008, 0.0, 100.0, records)])
    rotation = open_pck_kernel(str(path)).rotation_matrix(J2000 + 50.0 / DAY_S)
    assert np.allclose(rotation, expected, rtol=0.0, atol=1e-15)


def test_epochs_exactly_on_segment_bounds_are_covered(spice, tmp_path):
    # Bounds whose Julian day, turned back into seconds, lies outside the
    # stored second: selecting in seconds would refuse the epoch that the
    # segment's evaluator accepts. The records reach a second beyond the
    # coverage at both ends.
    bounds = [(0.1, 0.7), (-0.3, 1234.567), (1.0 / 3.0, 86400.0 / 7.0), (12345.678901, 98765.4321)]
    segments = [(31008 + i, first - 1.0, (last - first + 2.0) / 2, angle_records(2, 3, i), first, last)
                for i, (first, last) in enumerate(bounds)]
    handle = open_pck_kernel(str(write_pck_type2(tmp_path / "bounds.bpc", segments)))
    outward = 0
    for summary in handle.catalog()["summaries"]:
        start_s, end_s, class_id = summary["descriptor"][:3]
        start_jd, end_jd = handle.coverage(class_id)
        assert (start_jd, end_jd) == (start_s / DAY_S + J2000, end_s / DAY_S + J2000)
        outward += ((start_jd - J2000) * DAY_S < start_s) + ((end_jd - J2000) * DAY_S > end_s)
        for bound_jd, beyond_jd in ((start_jd, math.nextafter(start_jd, -math.inf)),
                                    (end_jd, math.nextafter(end_jd, math.inf))):
            handle.euler_angles(bound_jd, class_id)
            handle.rotation_matrix(bound_jd, class_id)
            with pytest.raises(IndexError, match="^PCK epoch is outside descriptor coverage$"):
                handle.euler_angles(beyond_jd, class_id)
    assert outward >= 2  # the rows do exercise the rounding


def test_segment_cache_grows_per_distinct_segment(moon_and_earth):
    path, _ = moon_and_earth
    handle = open_pck_kernel(str(path))
    sizes = []
    for jd, class_id in ((J2000 - 0.3, 31008), (J2000 - 0.3, 31008), (J2000 + 0.1, 3000), (J2000 - 0.1, 31008),
                         (J2000 + 0.1, 31008)):
        handle.euler_angles(jd, class_id)
        sizes.append(handle.segment_cache_size())
    assert sizes == [1, 1, 2, 3, 3]
    handle.close()
    handle.close()
    assert handle.segment_cache_size() == 0


def test_closed_handle(moon_and_earth):
    path, _ = moon_and_earth
    handle = open_pck_kernel(str(path))
    catalog, coverage = handle.catalog(), handle.coverage()
    handle.close()
    assert handle.catalog() == catalog and handle.coverage() == coverage
    for method in (handle.euler_angles, handle.rotation_matrix):
        with pytest.raises(RuntimeError, match="^native PCK kernel handle is closed$"):
            method(J2000)
        # The epoch's own faults are still reported first.
        with pytest.raises(ValueError, match="^PCK evaluation epoch must be finite JD TDB$"):
            method(math.nan)
        with pytest.raises(IndexError, match="^PCK epoch is outside descriptor coverage$"):
            method(J2000 + 10.0)


@pytest.mark.parametrize("epoch", [math.nan, math.inf, -math.inf])
def test_non_finite_epochs_are_refused(moon_and_earth, epoch):
    handle = open_pck_kernel(str(moon_and_earth[0]))
    for method in (handle.euler_angles, handle.rotation_matrix):
        with pytest.raises(ValueError, match="^PCK evaluation epoch must be finite JD TDB$"):
            method(epoch)


def test_unknown_frame_or_epoch_outside_every_segment(moon_and_earth):
    handle = open_pck_kernel(str(moon_and_earth[0]))
    for jd, class_id in ((J2000, 31006), (J2000 + 1.0, 31008), (J2000 - 1.0, 3000)):
        with pytest.raises(IndexError, match="^PCK epoch is outside descriptor coverage$"):
            handle.euler_angles(jd, class_id)


# Hand-made PCK files ------------------------------------------------------

def pck_file(path, segments, locidw=b"DAF/PCK", nd=2, ni=5):
    """segments: (start_s, end_s, class_id, inertial, data_type, words or
    (start_i, end_i))."""
    image = DafImage()
    address = 385
    summaries = []
    for start_s, end_s, class_id, inertial, data_type, payload in segments:
        if isinstance(payload, tuple):
            start_i, end_i = payload
        else:
            image.set_words(address, payload)
            start_i, end_i = address, address + len(payload) - 1
            address = end_i + 1
        summaries.append(((start_s, end_s), (class_id, inertial, data_type, start_i, end_i)))
    image.set_record(1, file_record(locidw=locidw, nd=nd, ni=ni, fward=2, free=address))
    image.set_record(2, summary_record(summaries, nd=nd, ni=ni))
    image.set_record(3, name_record([b"HAND"] * len(summaries), nd=nd, ni=ni))
    return image.write(path)


CONSTANT = chebyshev_segment_words(0.0, 100.0, [[[0.1], [0.2], [0.3]]])


def test_non_finite_angles_from_finite_coefficients_are_refused(tmp_path):
    huge = chebyshev_segment_words(0.0, 100.0, [[[1e308, 1e308], [0.0, 0.0], [0.0, 0.0]]])
    handle = open_pck_kernel(str(pck_file(tmp_path / "inf.bpc", [(0.0, 100.0, 31008, 1, 2, huge)])))
    with pytest.raises(RuntimeError, match="^PCK type 2 evaluation produced non-finite Euler angles$"):
        handle.euler_angles(J2000 + 100.0 / DAY_S)
    # The evaluator built by the failing call stays cached.
    assert handle.segment_cache_size() == 1


def test_one_failed_read_does_not_poison_later_angles(tmp_path):
    path = pck_file(tmp_path / "poison.bpc", [(0.0, 100.0, 31008, 1, 2, (1000, 100000)),
                                             (0.0, 100.0, 3000, 1, 2, CONSTANT)])
    handle = open_pck_kernel(str(path))
    with pytest.raises(RuntimeError, match="^failed to read SPK segment metadata$"):
        handle.euler_angles(J2000)
    assert handle.euler_angles(J2000, 3000) == (0.1, 0.2, 0.3)
    assert handle.segment_cache_size() == 1


def test_naif_example_pck_kernels_are_refused(kernels):
    with pytest.raises(RuntimeError, match=r"^PCK segment inertial frame must be J2000 \(frame 1\)$"):
        open_pck_kernel(str(kernels / "pck2_ex.bpc"))
    with pytest.raises(RuntimeError, match="^only PCK type 2 segments are supported$"):
        open_pck_kernel(str(kernels / "pck3_ex.bpc"))


@pytest.mark.parametrize("segments, message", [
    ([(0.0, 100.0, 31008, 1, 3, CONSTANT), (0.0, 100.0, 31008, 17, 2, CONSTANT)],
     "only PCK type 2 segments are supported"),
    ([(0.0, 100.0, 31008, 17, 2, CONSTANT), (0.0, 100.0, 31008, 1, 3, CONSTANT)],
     "PCK segment inertial frame must be J2000 (frame 1)"),
    # Every descriptor is checked before any type: the bad one is last.
    ([(0.0, 100.0, 31008, 1, 3, CONSTANT), (0.0, 100.0, 31008, 1, 2, (0, 10))], "PCK descriptor metadata is invalid"),
    ([(0.0, 100.0, 31008, 1, 2, (20, 10))], "PCK descriptor metadata is invalid"),
    ([(100.0, 0.0, 31008, 1, 2, CONSTANT)], "PCK descriptor metadata is invalid"),
    ([(math.nan, 100.0, 31008, 1, 2, CONSTANT)], "PCK descriptor metadata is invalid"),
    ([(0.0, math.inf, 31008, 1, 2, CONSTANT)], "PCK descriptor metadata is invalid"),
    ([], "PCK kernel contains no segments"),
])
def test_broken_pck_kernels_are_refused_at_opening(tmp_path, segments, message):
    path = pck_file(tmp_path / "bad.bpc", segments)
    with pytest.raises(RuntimeError) as error:
        open_pck_kernel(str(path))
    assert str(error.value) == message


@pytest.mark.parametrize("locidw, nd, ni", [(b"DAF/SPK", 2, 5), (b"NAIF/DAF", 2, 5), (b"DAF/PCK", 2, 6),
                                            (b"DAF/PCK", 3, 5)])
def test_only_daf_pck_nd2_ni5_kernels_open(tmp_path, locidw, nd, ni):
    path = pck_file(tmp_path / "k.bpc", [], locidw=locidw, nd=nd, ni=ni)
    with pytest.raises(RuntimeError, match="^PCK catalog requires a DAF/PCK ND=2 NI=5 kernel$"):
        open_pck_kernel(str(path))


def test_unopenable_paths(tmp_path, moon_and_earth):
    with pytest.raises(RuntimeError, match="^unable to open DAF file$"):
        open_pck_kernel(str(tmp_path / "absent.bpc"))
    with pytest.raises(RuntimeError, match="^unable to open DAF file$"):
        open_pck_kernel(str(moon_and_earth[0]) + "\x00.bpc")

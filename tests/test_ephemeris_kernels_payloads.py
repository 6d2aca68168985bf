"""Raw segment payloads against the data given to NAIF's writers, jplephem's
reader of DE421, byte-order twins, and the readers' refusals."""

import math

import numpy as np
import pytest
from jplephem.spk import SPK

from _orvix_native import read_daf_catalog, read_spk_chebyshev_segment_payload, read_spk_type13_segment_payload
from kernel_support import (
    DafImage,
    call_bounded,
    chebyshev_segment_words,
    de421,  # noqa: F401  (fixture)
    kernels,  # noqa: F401  (fixture)
    orbit_states,
    smooth_records,
    spice,  # noqa: F401  (fixture)
    spk_file,
    to_big_endian,
    type13_segment_words,
    write_spk_type2,
    write_spk_type3,
    write_spk_type13,
)

J2000 = 2451545.0


def only_segment(path):
    descriptor = read_daf_catalog(str(path))["summaries"][0]["descriptor"]
    return descriptor[6], descriptor[7], descriptor[5]


def chebyshev_payload(path, little_endian=True):
    start_i, end_i, data_type = only_segment(path)
    return read_spk_chebyshev_segment_payload(str(path), start_i, end_i, little_endian, data_type)


@pytest.mark.parametrize("writer, components", [(write_spk_type2, 3), (write_spk_type3, 6)])
@pytest.mark.parametrize("degree", [0, 1, 4, 12])
def test_chebyshev_payload_is_the_naif_writers_input_highest_degree_first(
        tmp_path, spice, writer, components, degree):
    records = smooth_records(5, components, degree + 1, seed=degree + components)
    path = writer(tmp_path / "k.bsp", records, first_s=-86400.0, intlen_s=3600.0)
    payload = chebyshev_payload(path)
    assert list(payload) == ["init", "intlen", "record_count", "component_count", "coefficient_count",
                             "coefficients"]
    assert (payload["init"], payload["intlen"]) == (-86400.0, 3600.0)
    assert (payload["record_count"], payload["component_count"], payload["coefficient_count"]) == (
        5, components, degree + 1)
    assert np.array_equal(np.array(payload["coefficients"]), records[:, :, ::-1])


def test_shared_type2_example_lists_each_component_highest_degree_first(kernels):
    # The example kernel's coefficients are k.0jm: record k, component j, degree m - 1.
    payload = chebyshev_payload(kernels / "spkw02_ex.bsp")
    assert payload["coefficients"][0][0] == (1.0103, 1.0102, 1.0101)
    assert payload["coefficients"][3][2] == (4.0303, 4.0302, 4.0301)


def test_de421_payloads_match_jplephem(de421):
    kernel = SPK.open(str(de421))
    try:
        for segment in kernel.segments:
            payload = read_spk_chebyshev_segment_payload(str(de421), segment.start_i, segment.end_i, True,
                                                         segment.data_type)
            init_jd, intlen_days, coefficients = segment.load_array()
            assert payload["init"] == (init_jd - J2000) * 86400.0
            assert payload["intlen"] == intlen_days * 86400.0
            expected = np.transpose(coefficients, (1, 0, 2))[:, :, ::-1]
            assert np.array_equal(np.array(payload["coefficients"]), expected), segment
    finally:
        kernel.close()


def test_big_endian_twin_gives_bit_identical_payloads(tmp_path, spice):
    path = write_spk_type3(tmp_path / "le.bsp", smooth_records(7, 6, 9, seed=3), 0.0, 500.0)
    twin = to_big_endian(path, tmp_path / "be.bsp")
    little, big = chebyshev_payload(path), chebyshev_payload(twin, little_endian=False)
    assert np.array(big["coefficients"]).tobytes() == np.array(little["coefficients"]).tobytes()
    assert big == little


@pytest.mark.parametrize("rsize, data_type, coefficient_count", [
    (11, 2, 3), (12, 2, 3), (11.9, 2, 3), (20, 3, 3), (21, 3, 3),
])
def test_record_size_gives_the_coefficient_count_and_skips_spare_words(tmp_path, rsize, data_type,
                                                                       coefficient_count):
    components = 3 if data_type == 2 else 6
    width = int(rsize)
    # Record k holds words 100 k + 1, 100 k + 2, ... after MID and RADIUS.
    words = []
    for k in range(2):
        words += [10.0 + k, 5.0] + [100.0 * k + i for i in range(1, width - 1)]
    words += [0.0, 10.0, float(rsize), 2.0]
    (start_i, end_i), = spk_file(tmp_path / "r.bsp", [((0.0, 20.0), (1, 0, 1, data_type), b"R", words)])
    payload = read_spk_chebyshev_segment_payload(str(tmp_path / "r.bsp"), start_i, end_i, True, data_type)
    assert payload["coefficient_count"] == coefficient_count
    for k in range(2):
        for j in range(components):
            first = 100.0 * k + 1 + j * coefficient_count
            assert payload["coefficients"][k][j] == tuple(first + m for m in reversed(range(coefficient_count)))


@pytest.mark.parametrize("degree", [1, 3, 5, 7])
def test_type13_payload_is_the_naif_writers_input(tmp_path, spice, degree):
    epochs_s = np.linspace(-3.0e4, 5.0e4, 23)
    states = np.array(orbit_states(epochs_s))
    path = write_spk_type13(tmp_path / "h.bsp", epochs_s, states, degree)
    start_i, end_i, _ = only_segment(path)
    payload = read_spk_type13_segment_payload(str(path), start_i, end_i, True)
    assert list(payload) == ["epochs_jd", "states", "window_size"]
    # NAIF's writer makes windows of (degree + 1) / 2 states.
    assert payload["window_size"] == (degree + 1) // 2
    assert payload["epochs_jd"] == tuple(t / 86400.0 + J2000 for t in epochs_s)
    assert len(payload["states"]) == 6
    assert np.array_equal(np.array(payload["states"]), states.T)


def test_type13_example_kernel_uses_windows_of_two_states(kernels):
    path = kernels / "spkw13_ex.bsp"
    payload = read_spk_type13_segment_payload(str(path), 1025, 6633, True)
    assert payload["window_size"] == 2
    assert len(payload["epochs_jd"]) == 800


@pytest.mark.parametrize("count", [1, 2, 100, 101, 250])
def test_type13_directory_words_set_the_segment_length(tmp_path, count):
    epochs_s = [60.0 * j for j in range(count)]
    states = orbit_states(epochs_s)
    words = type13_segment_words(epochs_s, states, window_word=0)
    (start_i, end_i), = spk_file(tmp_path / "d.bsp", [((0.0, epochs_s[-1]), (1, 0, 1, 13), b"D", words)])
    assert end_i - start_i == 7 * count + (count - 1) // 100 + 1
    payload = read_spk_type13_segment_payload(str(tmp_path / "d.bsp"), start_i, end_i, True)
    assert payload["window_size"] == 1
    assert payload["epochs_jd"][0] == J2000
    assert payload["states"][0] == tuple(s[0] for s in states)
    # One word more or less than the layout is refused.
    with pytest.raises(RuntimeError, match="^SPK type 13 payload length does not match descriptor bounds$"):
        read_spk_type13_segment_payload(str(tmp_path / "d.bsp"), start_i + 1, end_i, True)


def test_type13_big_endian_twin(tmp_path, spice):
    epochs_s = np.linspace(0.0, 9.0e3, 10)
    path = write_spk_type13(tmp_path / "h.bsp", epochs_s, orbit_states(epochs_s), 5)
    twin = to_big_endian(path, tmp_path / "hb.bsp")
    start_i, end_i, _ = only_segment(path)
    assert read_spk_type13_segment_payload(str(twin), start_i, end_i, False) == \
        read_spk_type13_segment_payload(str(path), start_i, end_i, True)


# Broken payloads ----------------------------------------------------------

def chebyshev_file(trailer, words_before=None, data_type=2):
    """One segment whose trailer words (INIT, INTLEN, RSIZE, N) are given."""
    def build(tmp_path):
        words = ([0.0] * 11 if words_before is None else words_before) + list(trailer)
        (start_i, end_i), = spk_file(tmp_path / "c.bsp", [((0.0, 1.0), (1, 0, 1, data_type), b"C", words)])
        return tmp_path / "c.bsp", start_i, end_i
    return build


def raw_words(address_words, start_i, end_i):
    """Words at chosen addresses of a file that need not be a DAF at all."""
    def build(tmp_path):
        image = DafImage()
        for address, words in address_words:
            image.set_words(address, words)
        return image.write(tmp_path / "raw.bin"), start_i, end_i
    return build


def type13_file(window_word, count_word, states=2, shift_start=0):
    def build(tmp_path):
        epochs_s = [10.0 * j for j in range(states)]
        words = type13_segment_words(epochs_s, orbit_states(epochs_s), window_word)
        words[-1] = count_word
        (start_i, end_i), = spk_file(tmp_path / "t.bsp", [((0.0, 10.0), (1, 0, 1, 13), b"T", words)])
        return tmp_path / "t.bsp", start_i + shift_start, end_i
    return build


def chebyshev_call(build, data_type=2):
    def call(tmp_path):
        path, start_i, end_i = build(tmp_path)
        return "read_spk_chebyshev_segment_payload", (str(path), start_i, end_i, True, data_type)
    return call


def type13_call(build):
    def call(tmp_path):
        path, start_i, end_i = build(tmp_path)
        return "read_spk_type13_segment_payload", (str(path), start_i, end_i, True)
    return call


BROKEN = [
    ("type 13 asked of the Chebyshev reader", chebyshev_call(raw_words([], 10**6, 10**6 + 10), 13),
     "only SPK type 2 and type 3 payloads are supported"),
    ("type 5 asked of the Chebyshev reader", chebyshev_call(chebyshev_file([0.0, 1.0, 11.0, 1.0]), 5),
     "only SPK type 2 and type 3 payloads are supported"),
    ("Chebyshev trailer before the file start", chebyshev_call(raw_words([(1, [0.0] * 8)], 1, 3)),
     "failed to seek SPK segment metadata"),
    ("Chebyshev trailer past the end", chebyshev_call(raw_words([(1, [0.0] * 8)], 1, 10**6)),
     "failed to read SPK segment metadata"),
    ("RSIZE 2", chebyshev_call(chebyshev_file([0.0, 1.0, 2.0, 1.0])), "invalid SPK record sizing in segment payload"),
    ("N 0", chebyshev_call(chebyshev_file([0.0, 1.0, 11.0, 0.0])), "invalid SPK record sizing in segment payload"),
    ("N NaN", chebyshev_call(chebyshev_file([0.0, 1.0, 11.0, math.nan])),
     "invalid SPK record sizing in segment payload"),
    ("RSIZE beyond 32 bits", chebyshev_call(chebyshev_file([0.0, 1.0, 2.0**40, 1.0])),
     "invalid SPK record sizing in segment payload"),
    ("records overrunning the segment", chebyshev_call(chebyshev_file([0.0, 1.0, 11.0, 2.0])),
     "invalid SPK record sizing in segment payload"),
    ("type 3 RSIZE 4", chebyshev_call(chebyshev_file([0.0, 1.0, 4.0, 1.0], [0.0] * 4, 3), 3),
     "invalid SPK coefficient count in segment payload"),
    ("Chebyshev start before the file", chebyshev_call(raw_words([(17, [0.0, 1.0, 11.0, 1.0])], -10, 20)),
     "failed to seek SPK coefficient payload"),
    ("type 13 trailer before the file start", type13_call(raw_words([(1, [0.0] * 4)], -5, 1)),
     "failed to seek SPK type 13 trailer"),
    ("type 13 trailer past the end", type13_call(raw_words([(1, [0.0] * 4)], 1, 10**6)),
     "failed to read SPK type 13 trailer"),
    ("type 13 N 0", type13_call(type13_file(1.0, 0.0)), "invalid SPK type 13 payload sizing"),
    ("type 13 N NaN", type13_call(type13_file(1.0, math.nan)), "invalid SPK type 13 payload sizing"),
    ("type 13 window word -1", type13_call(type13_file(-1.0, 2.0)), "invalid SPK type 13 payload sizing"),
    ("type 13 window word beyond 32 bits", type13_call(type13_file(2.0**33, 2.0)),
     "invalid SPK type 13 payload sizing"),
    ("type 13 N disagreeing with the bounds", type13_call(type13_file(1.0, 3.0)),
     "SPK type 13 payload length does not match descriptor bounds"),
    ("type 13 start before the file", type13_call(raw_words([(4, [0.0, 1.0])], -3, 5)),
     "failed to seek SPK type 13 payload"),
    ("Chebyshev reader on a missing file",
     lambda tmp_path: ("read_spk_chebyshev_segment_payload", (str(tmp_path / "no.bsp"), 1, 10, True, 2)),
     "unable to open DAF file"),
    ("type 13 reader on a missing file",
     lambda tmp_path: ("read_spk_type13_segment_payload", (str(tmp_path / "no.bsp"), 1, 10, True)),
     "unable to open DAF file"),
]


@pytest.mark.parametrize("call, message", [row[1:] for row in BROKEN], ids=[row[0] for row in BROKEN])
def test_broken_payloads_are_refused(native, tmp_path, call, message):
    name, args = call(tmp_path)
    with pytest.raises(RuntimeError) as error:
        getattr(native, name)(*args)
    assert str(error.value) == message


def test_chebyshev_path_with_nul_is_refused(tmp_path, spice):
    path = write_spk_type2(tmp_path / "k.bsp", smooth_records(2, 3, 3, 1), 0.0, 10.0)
    start_i, end_i, _ = only_segment(path)
    for reader, extra in ((read_spk_chebyshev_segment_payload, (2,)), (read_spk_type13_segment_payload, ())):
        with pytest.raises(RuntimeError, match="^unable to open DAF file$"):
            reader(str(path) + "\x00.other", start_i, end_i, True, *extra)


@pytest.mark.parametrize("reader, trailer", [
    # A corrupt count inside a small file must not size gigabytes of buffer.
    ("read_spk_chebyshev_segment_payload", [0.0, 1.0, 11.0, 2.0e8]),
    ("read_spk_chebyshev_segment_payload", [0.0, 1.0, 2.0e9, 2.0e9]),
    ("read_spk_type13_segment_payload", [1.0, 2.0e9]),
])
def test_corrupt_counts_are_refused_before_any_buffer_is_sized(tmp_path, reader, trailer):
    image = DafImage()
    image.set_words(1, [1.0] * 200 + trailer)
    path = image.write(tmp_path / "bomb.bin")
    end_i = 200 + len(trailer)
    args = (str(path), 1, end_i, True) + ((2,) if "chebyshev" in reader else ())
    expected = ("invalid SPK record sizing in segment payload" if "chebyshev" in reader
                else "SPK type 13 payload length does not match descriptor bounds")
    assert call_bounded(reader, *args, memory_bytes=512 << 20) == "RuntimeError: " + expected

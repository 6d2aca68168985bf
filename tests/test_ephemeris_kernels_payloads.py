"""Raw segment payloads against the data given to NAIF's writers, jplephem's
reader of DE421, byte-order twins, and the readers' refusals."""

import numpy as np
import pytest
from jplephem.spk import SPK

from _orvix_native import read_daf_catalog, read_spk_chebyshev_segment_payload, read_spk_type13_segment_payload
from kernel_support import (
    de421,  # noqa: F401  (fixture)
    kernels,  # noqa: F401  (fixture)
    orbit_states,
    segment_key,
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
    return segment_key(read_daf_catalog(str(path))["summaries"][0]["descriptor"])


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

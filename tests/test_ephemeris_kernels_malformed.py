"""Every refusal of the kernel readers, handles and one-shot functions: one
table of broken files and calls, each row with the exception it must raise.
Nothing here may crash, and corrupt counts must not size buffers."""

import math
import struct

import pytest

import _orvix_native as native
from kernel_support import (
    DafImage,
    call_bounded,
    chebyshev_segment_words,
    file_record,
    kernels,  # noqa: F401  (fixture)
    name_record,
    one_summary_image,
    orbit_states,
    pck_file,
    run_bounded,
    spk_file,
    summary_record,
    type13_segment_words,
)

J2000 = 2451545.0


# File builders: each takes tmp_path and returns a path (or path and addresses).

def file_of(data):
    def build(tmp_path):
        path = tmp_path / "broken.daf"
        path.write_bytes(data)
        return path
    return build


def image_of(**options):
    def build(tmp_path):
        return one_summary_image(**options).write(tmp_path / "broken.daf")
    return build


def chain(*records, fward=2):
    """Summary records without summaries: (number, next_word, count_word)."""
    def build(tmp_path):
        image = DafImage()
        image.set_record(1, file_record(fward=fward))
        for number, next_word, count_word in records:
            image.set_record(number, summary_record([], next_word=next_word, count_word=count_word))
            image.set_record(number + 1, name_record([]))
        return image.write(tmp_path / "chain.daf")
    return build


def summary_record_is_the_last_record(tmp_path):
    image = DafImage()
    image.set_record(1, file_record(fward=2))
    image.set_record(2, summary_record([]))
    return image.write(tmp_path / "short.daf")


def nul_in_path(tmp_path):
    # Passed on to the C library, the path would open "real.bsp".
    one_summary_image().write(tmp_path / "real.bsp")
    return str(tmp_path / "real.bsp") + "\x00ignored"


def raw_words(address_words, start_i, end_i):
    """Words at chosen addresses of a file that need not be a DAF at all."""
    def build(tmp_path):
        image = DafImage()
        for address, words in address_words:
            image.set_words(address, words)
        return image.write(tmp_path / "raw.bin"), start_i, end_i
    return build


def chebyshev_segment(trailer, words_before=None, data_type=2, coverage=(0.0, 1.0)):
    """One segment of 11 zero words (or the given ones) and this trailer
    (INIT, INTLEN, RSIZE, N)."""
    def build(tmp_path):
        words = ([0.0] * 11 if words_before is None else words_before) + list(trailer)
        (start_i, end_i), = spk_file(tmp_path / "c.bsp", [(coverage, (1, 0, 1, data_type), b"C", words)])
        return tmp_path / "c.bsp", start_i, end_i
    return build


def type13_segment(window_word, count_word=None, states=2, epochs_s=None, state_values=None):
    def build(tmp_path):
        epochs = [10.0 * j for j in range(states)] if epochs_s is None else epochs_s
        values = orbit_states(epochs) if state_values is None else state_values
        words = type13_segment_words(epochs, values, window_word)
        if count_word is not None:
            words[-1] = count_word
        (start_i, end_i), = spk_file(tmp_path / "t.bsp", [((0.0, 10.0), (1, 0, 1, 13), b"T", words)])
        return tmp_path / "t.bsp", start_i, end_i
    return build


CONSTANT_RECORD = chebyshev_segment_words(0.0, 100.0, [[[0.1], [0.2], [0.3]]])


# Calls: each takes tmp_path and the shared kernels folder and returns the
# failing call.

def catalog_of(build):
    return lambda tmp_path, kernels: lambda: native.read_daf_catalog(str(build(tmp_path)))


def chebyshev_reader(build, data_type=2):
    def make(tmp_path, kernels):
        path, start_i, end_i = build(tmp_path)
        return lambda: native.read_spk_chebyshev_segment_payload(str(path), start_i, end_i, True, data_type)
    return make


def type13_reader(build):
    def make(tmp_path, kernels):
        path, start_i, end_i = build(tmp_path)
        return lambda: native.read_spk_type13_segment_payload(str(path), start_i, end_i, True)
    return make


def one_shot_evaluator(build, data_type=2):
    def make(tmp_path, kernels):
        path, start_i, end_i = build(tmp_path)
        return lambda: native.load_spk_segment_evaluator(str(path), start_i, end_i, True, data_type)
    return make


def handle_load(build, data_type=2, close_first=False):
    def make(tmp_path, kernels):
        path, start_i, end_i = build(tmp_path)
        handle = native.open_spk_kernel(str(path))
        if close_first:
            handle.close()
        return lambda: handle.load_segment_evaluator(start_i, end_i, data_type)
    return make


def opening(function, build):
    return lambda tmp_path, kernels: lambda: function(str(build(tmp_path)))


def shared_file(function, name, *arguments):
    return lambda tmp_path, kernels: lambda: function(str(kernels / name), *arguments)


def shared_handle(name, *key):
    def make(tmp_path, kernels):
        handle = native.open_spk_kernel(str(kernels / name))
        return lambda: handle.load_segment_evaluator(*key)
    return make


def pck_opening(segments, **options):
    return lambda tmp_path, kernels: lambda: native.open_pck_kernel(
        str(pck_file(tmp_path / "p.bpc", segments, **options)))


def pck_call(segments, call, close_first=False):
    def make(tmp_path, kernels):
        handle = native.open_pck_kernel(str(pck_file(tmp_path / "p.bpc", segments)))
        if close_first:
            handle.close()
        return lambda: call(handle)
    return make


def with_summary(build, descriptor):
    """The file of `build`, with a second summary of the given descriptor."""
    def wrapped(tmp_path):
        path, start_i, end_i = build(tmp_path)
        data = bytearray(path.read_bytes())
        data[1024 + 16:1024 + 24] = struct.pack("<d", 2.0)
        data[1024 + 64:1024 + 104] = struct.pack("<2d6i", *descriptor)
        path.write_bytes(bytes(data))
        return path, descriptor[6], descriptor[7]
    return wrapped


GOOD_TYPE2 = chebyshev_segment([0.0, 100.0, 5.0, 1.0], words_before=[50.0, 50.0, 1.0, 2.0, 3.0],
                               coverage=(0.0, 100.0))
PCK_GOOD = (0.0, 100.0, 31008, 1, 2, CONSTANT_RECORD)
INSIDE_JD = J2000 + 50.0 / 86400

ROWS = [
    # The container.
    ("missing file", catalog_of(lambda tmp_path: tmp_path / "absent.bsp"), RuntimeError, "unable to open DAF file"),
    ("NUL in the path", lambda tmp_path, kernels: lambda: native.read_daf_catalog(nul_in_path(tmp_path)),
     RuntimeError, "unable to open DAF file"),
    ("empty file", catalog_of(file_of(b"")), RuntimeError, "failed to read full DAF record"),
    ("shorter than a record", catalog_of(file_of(file_record()[:1000])), RuntimeError,
     "failed to read full DAF record"),
    ("blank ID word", catalog_of(image_of(locidw=b"        ")), RuntimeError, "file is not a recognized DAF kernel"),
    ("DAF without slash", catalog_of(image_of(locidw=b"DAF     ")), RuntimeError,
     "file is not a recognized DAF kernel"),
    ("other ID word", catalog_of(image_of(locidw=b"NAIF/SPK")), RuntimeError, "file is not a recognized DAF kernel"),
    ("NAIF/DAF with ND 3", catalog_of(image_of(locidw=b"NAIF/DAF", nd=3, summaries=[])), RuntimeError,
     "unable to determine endianness for NAIF/DAF file"),
    ("unknown format marker", catalog_of(image_of(locfmt=b"VAX-GFLT")), RuntimeError,
     "unsupported DAF format marker"),
    ("marker naming the wrong byte order", catalog_of(image_of(little_endian=False, locfmt=b"LTL-IEEE")),
     RuntimeError, "DAF summary format does not fit in a summary record"),
    ("ND zero", catalog_of(image_of(nd=0, summaries=[])), RuntimeError,
     "DAF summary format must contain double and integer components"),
    ("NI zero", catalog_of(image_of(ni=0, summaries=[])), RuntimeError,
     "DAF summary format must contain double and integer components"),
    ("summary of 1016 bytes", catalog_of(image_of(nd=126, ni=1, summaries=[])), RuntimeError,
     "DAF summary format does not fit in a summary record"),
    ("ND and NI at 2^32 - 1", catalog_of(image_of(nd=2**32 - 1, ni=2**32 - 1, summaries=[])), RuntimeError,
     "DAF summary format does not fit in a summary record"),
    ("count 2.5", catalog_of(chain((2, 0.0, 2.5))), RuntimeError, "invalid DAF summary record control values"),
    ("count above 25", catalog_of(chain((2, 0.0, 26.0))), RuntimeError, "invalid DAF summary record control values"),
    ("count -1", catalog_of(chain((2, 0.0, -1.0))), RuntimeError, "invalid DAF summary record control values"),
    ("count NaN", catalog_of(chain((2, 0.0, math.nan))), RuntimeError, "invalid DAF summary record control values"),
    ("count infinite", catalog_of(chain((2, 0.0, math.inf))), RuntimeError,
     "invalid DAF summary record control values"),
    ("next -1", catalog_of(chain((2, -1.0, 0.0))), RuntimeError, "invalid DAF summary record control values"),
    ("next 2^32", catalog_of(chain((2, 4294967296.0, 0.0))), RuntimeError,
     "invalid DAF summary record control values"),
    ("next NaN", catalog_of(chain((2, math.nan, 0.0))), RuntimeError, "invalid DAF summary record control values"),
    ("next 3.5", catalog_of(chain((2, 3.5, 0.0))), RuntimeError, "invalid DAF summary record control values"),
    ("first summary record beyond the end", catalog_of(chain((2, 0.0, 0.0), fward=40)), RuntimeError,
     "failed to read full DAF record"),
    ("next record beyond the end", catalog_of(chain((2, 50.0, 0.0))), RuntimeError,
     "failed to read full DAF record"),
    ("next record 2^32 - 1", catalog_of(chain((2, 4294967295.0, 0.0))), RuntimeError,
     "failed to read full DAF record"),
    ("summary record is the last record", catalog_of(summary_record_is_the_last_record), RuntimeError,
     "failed to read full DAF record"),
    ("record pointing at itself", catalog_of(chain((2, 2.0, 0.0))), RuntimeError,
     "DAF summary record chain is cyclic or unbounded"),
    ("two records pointing at each other", catalog_of(chain((2, 4.0, 0.0), (4, 2.0, 0.0))), RuntimeError,
     "DAF summary record chain is cyclic or unbounded"),
    ("catalogue error through open_spk_kernel", opening(native.open_spk_kernel, image_of(locfmt=b"VAX-GFLT")),
     RuntimeError, "unsupported DAF format marker"),
    ("catalogue error through open_pck_kernel", opening(native.open_pck_kernel, chain((2, 2.0, 0.0))),
     RuntimeError, "DAF summary record chain is cyclic or unbounded"),
    ("catalogue error through the one-shot evaluator",
     one_shot_evaluator(lambda tmp_path: (image_of(locidw=b"SPK     ")(tmp_path), 385, 400)), RuntimeError,
     "file is not a recognized DAF kernel"),

    # Chebyshev payloads.
    ("type 13 asked of the Chebyshev reader", chebyshev_reader(raw_words([], 10**6, 10**6 + 10), 13),
     RuntimeError, "only SPK type 2 and type 3 payloads are supported"),
    ("type 5 asked of the Chebyshev reader", chebyshev_reader(chebyshev_segment([0.0, 1.0, 11.0, 1.0]), 5),
     RuntimeError, "only SPK type 2 and type 3 payloads are supported"),
    ("Chebyshev trailer before the file start", chebyshev_reader(raw_words([(1, [0.0] * 8)], 1, 3)),
     RuntimeError, "failed to seek SPK segment metadata"),
    ("Chebyshev trailer past the end", chebyshev_reader(raw_words([(1, [0.0] * 8)], 1, 10**6)), RuntimeError,
     "failed to read SPK segment metadata"),
    ("RSIZE 2", chebyshev_reader(chebyshev_segment([0.0, 1.0, 2.0, 1.0])), RuntimeError,
     "invalid SPK record sizing in segment payload"),
    ("N 0", chebyshev_reader(chebyshev_segment([0.0, 1.0, 11.0, 0.0])), RuntimeError,
     "invalid SPK record sizing in segment payload"),
    ("N NaN", chebyshev_reader(chebyshev_segment([0.0, 1.0, 11.0, math.nan])), RuntimeError,
     "invalid SPK record sizing in segment payload"),
    ("RSIZE beyond 32 bits", chebyshev_reader(chebyshev_segment([0.0, 1.0, 2.0**40, 1.0])), RuntimeError,
     "invalid SPK record sizing in segment payload"),
    ("records overrunning the segment", chebyshev_reader(chebyshev_segment([0.0, 1.0, 11.0, 2.0])), RuntimeError,
     "invalid SPK record sizing in segment payload"),
    ("type 3 RSIZE 4", chebyshev_reader(chebyshev_segment([0.0, 1.0, 4.0, 1.0], [0.0] * 4, 3), 3), RuntimeError,
     "invalid SPK coefficient count in segment payload"),
    # The record size is judged before the records are measured against the segment.
    ("type 3 RSIZE 4, records overrunning the segment",
     chebyshev_reader(chebyshev_segment([0.0, 1.0, 4.0, 50.0], [0.0] * 4, 3), 3), RuntimeError,
     "invalid SPK coefficient count in segment payload"),
    ("Chebyshev start before the file", chebyshev_reader(raw_words([(17, [0.0, 1.0, 11.0, 1.0])], -10, 20)),
     RuntimeError, "failed to seek SPK coefficient payload"),
    ("Chebyshev reader on a missing file",
     lambda tmp_path, kernels: lambda: native.read_spk_chebyshev_segment_payload(
         str(tmp_path / "no.bsp"), 1, 10, True, 2), RuntimeError, "unable to open DAF file"),
    ("Chebyshev reader, NUL in the path",
     lambda tmp_path, kernels: lambda: native.read_spk_chebyshev_segment_payload(
         nul_in_path(tmp_path), 385, 400, True, 2), RuntimeError, "unable to open DAF file"),

    # Type 13 payloads.
    ("type 13 trailer before the file start", type13_reader(raw_words([(1, [0.0] * 4)], -5, 1)), RuntimeError,
     "failed to seek SPK type 13 trailer"),
    ("type 13 trailer past the end", type13_reader(raw_words([(1, [0.0] * 4)], 1, 10**6)), RuntimeError,
     "failed to read SPK type 13 trailer"),
    ("type 13 N 0", type13_reader(type13_segment(1.0, 0.0)), RuntimeError, "invalid SPK type 13 payload sizing"),
    ("type 13 N NaN", type13_reader(type13_segment(1.0, math.nan)), RuntimeError,
     "invalid SPK type 13 payload sizing"),
    ("type 13 window word -1", type13_reader(type13_segment(-1.0)), RuntimeError,
     "invalid SPK type 13 payload sizing"),
    ("type 13 window word beyond 32 bits", type13_reader(type13_segment(2.0**33)), RuntimeError,
     "invalid SPK type 13 payload sizing"),
    ("type 13 N disagreeing with the bounds", type13_reader(type13_segment(1.0, 3.0)), RuntimeError,
     "SPK type 13 payload length does not match descriptor bounds"),
    ("type 13 start before the file", type13_reader(raw_words([(4, [0.0, 1.0])], -3, 5)), RuntimeError,
     "failed to seek SPK type 13 payload"),
    ("type 13 reader on a missing file",
     lambda tmp_path, kernels: lambda: native.read_spk_type13_segment_payload(str(tmp_path / "no.bsp"), 1, 10, True),
     RuntimeError, "unable to open DAF file"),

    # Segment evaluators built from files.
    ("one-shot evaluator, missing file",
     lambda tmp_path, kernels: lambda: native.load_spk_segment_evaluator(str(tmp_path / "no.bsp"), 1, 9, True, 2),
     RuntimeError, "unable to open DAF file"),
    ("one-shot evaluator, NUL in the path",
     lambda tmp_path, kernels: lambda: native.load_spk_segment_evaluator(nul_in_path(tmp_path), 385, 400, True, 2),
     RuntimeError, "unable to open DAF file"),
    ("one-shot evaluator, no such key",
     one_shot_evaluator(lambda tmp_path: (GOOD_TYPE2(tmp_path)[0], 385, 394), 3), ValueError,
     "SPK segment payload has no matching descriptor coverage"),
    ("one-shot evaluator, coverage NaN",
     one_shot_evaluator(chebyshev_segment([0.0, 100.0, 5.0, 1.0], [50.0, 50.0, 1.0, 2.0, 3.0],
                                          coverage=(math.nan, 100.0))),
     ValueError, "SPK descriptor coverage is invalid"),
    ("one-shot evaluator, coverage reversed",
     one_shot_evaluator(chebyshev_segment([0.0, 100.0, 5.0, 1.0], [50.0, 50.0, 1.0, 2.0, 3.0],
                                          coverage=(100.0, 0.0))),
     ValueError, "SPK descriptor coverage is invalid"),
    ("one-shot evaluator, type 9 of a NAIF kernel", shared_file(native.load_spk_segment_evaluator, "spkw09_ex.bsp",
                                                                1025, 6633, True, 9),
     RuntimeError, "only SPK type 2 and type 3 payloads are supported"),
    ("record length zero", one_shot_evaluator(chebyshev_segment([0.0, 0.0, 5.0, 1.0], [0.0] * 5)), ValueError,
     "SpkSegmentEvaluator: init and interval must be finite with interval > 0"),
    ("NaN coefficient", handle_load(chebyshev_segment([0.0, 1.0, 5.0, 1.0], [0.5, 0.5, 1.0, math.nan, 3.0])),
     ValueError, "SpkSegmentEvaluator: coefficients must be finite"),
    ("type 13 window of more states than stored", handle_load(type13_segment(2.0), 13), ValueError,
     "SpkSegmentEvaluator: window must be in [1, epoch_count]"),
    ("type 13 epochs out of order", one_shot_evaluator(type13_segment(0.0, epochs_s=[10.0, 0.0]), 13), ValueError,
     "SpkSegmentEvaluator: epochs must be finite and strictly increasing"),
    ("type 13 NaN state", handle_load(type13_segment(0.0, state_values=[[math.nan] * 6] * 2), 13), ValueError,
     "SpkSegmentEvaluator: states must be finite"),

    # The SPK handle.
    ("SPK handle, missing file", lambda tmp_path, kernels: lambda: native.open_spk_kernel(str(tmp_path / "no.bsp")),
     RuntimeError, "unable to open DAF file"),
    ("SPK handle, NUL in the path", lambda tmp_path, kernels: lambda: native.open_spk_kernel(nul_in_path(tmp_path)),
     RuntimeError, "unable to open DAF file"),
    ("SPK handle on a PCK", shared_file(native.open_spk_kernel, "pck2_ex.bpc"), RuntimeError,
     "native SPK handle requires a DAF/SPK ND=2 NI=6 kernel"),
    ("SPK handle on ND 1 NI 3", opening(native.open_spk_kernel, image_of(nd=1, ni=3, summaries=[])), RuntimeError,
     "native SPK handle requires a DAF/SPK ND=2 NI=6 kernel"),
    ("SPK handle on another DAF suffix", opening(native.open_spk_kernel, image_of(locidw=b"DAF/CK")), RuntimeError,
     "native SPK handle requires a DAF/SPK ND=2 NI=6 kernel"),
    ("SPK handle, key with another type", handle_load(GOOD_TYPE2, 3), ValueError,
     "SPK segment payload has no matching descriptor coverage"),
    ("SPK handle, kernel without summaries",
     handle_load(lambda tmp_path: (image_of(summaries=[])(tmp_path), 385, 400)), ValueError,
     "SPK segment payload has no matching descriptor coverage"),
    ("SPK handle, coverage infinite",
     handle_load(with_summary(GOOD_TYPE2, (0.0, math.inf, 2, 0, 1, 2, 385, 395))), ValueError,
     "SPK descriptor coverage is invalid"),
    ("SPK handle, type 5 segment", handle_load(with_summary(GOOD_TYPE2, (0.0, 1.0, 2, 0, 1, 5, 385, 395)), 5),
     RuntimeError, "only SPK type 2 and type 3 payloads are supported"),
    ("SPK handle, type 9 of a NAIF kernel", shared_handle("spkw09_ex.bsp", 1025, 6633, 9), RuntimeError,
     "only SPK type 2 and type 3 payloads are supported"),
    ("SPK handle, garbage type 2 segment of a NAIF kernel", shared_handle("big_endian_test.bsp", 385, 387, 2),
     RuntimeError, "invalid SPK record sizing in segment payload"),
    ("SPK handle closed", handle_load(GOOD_TYPE2, close_first=True), RuntimeError,
     "native SPK kernel handle is closed"),

    # The PCK handle.
    ("PCK handle, missing file", lambda tmp_path, kernels: lambda: native.open_pck_kernel(str(tmp_path / "no.bpc")),
     RuntimeError, "unable to open DAF file"),
    ("PCK handle, NUL in the path", lambda tmp_path, kernels: lambda: native.open_pck_kernel(nul_in_path(tmp_path)),
     RuntimeError, "unable to open DAF file"),
    ("PCK handle on an SPK", shared_file(native.open_pck_kernel, "spkw02_ex.bsp"), RuntimeError,
     "PCK catalog requires a DAF/PCK ND=2 NI=5 kernel"),
    ("PCK handle on NAIF/DAF", pck_opening([], locidw=b"NAIF/DAF"), RuntimeError,
     "PCK catalog requires a DAF/PCK ND=2 NI=5 kernel"),
    ("PCK handle on ND 2 NI 6", pck_opening([], ni=6), RuntimeError, "PCK catalog requires a DAF/PCK ND=2 NI=5 kernel"),
    ("PCK handle on ND 3 NI 5", pck_opening([], nd=3), RuntimeError, "PCK catalog requires a DAF/PCK ND=2 NI=5 kernel"),
    ("PCK start address 0", pck_opening([PCK_GOOD[:5] + ((0, 10),)]), RuntimeError,
     "PCK descriptor metadata is invalid"),
    ("PCK end before start", pck_opening([PCK_GOOD[:5] + ((20, 10),)]), RuntimeError,
     "PCK descriptor metadata is invalid"),
    ("PCK coverage reversed", pck_opening([(100.0, 0.0) + PCK_GOOD[2:]]), RuntimeError,
     "PCK descriptor metadata is invalid"),
    ("PCK coverage NaN", pck_opening([(math.nan,) + PCK_GOOD[1:]]), RuntimeError, "PCK descriptor metadata is invalid"),
    ("PCK coverage infinite", pck_opening([(0.0, math.inf) + PCK_GOOD[2:]]), RuntimeError,
     "PCK descriptor metadata is invalid"),
    # Every descriptor is checked before any data type: the bad one comes last.
    ("PCK bad descriptor after a bad type", pck_opening([PCK_GOOD[:4] + (3, CONSTANT_RECORD),
                                                         PCK_GOOD[:5] + ((0, 10),)]),
     RuntimeError, "PCK descriptor metadata is invalid"),
    ("PCK without segments", pck_opening([]), RuntimeError, "PCK kernel contains no segments"),
    ("PCK type 3 before a frame 17 segment", pck_opening([PCK_GOOD[:4] + (3, CONSTANT_RECORD),
                                                          PCK_GOOD[:3] + (17, 2, CONSTANT_RECORD)]),
     RuntimeError, "only PCK type 2 segments are supported"),
    ("PCK frame 17 before a type 3 segment", pck_opening([PCK_GOOD[:3] + (17, 2, CONSTANT_RECORD),
                                                          PCK_GOOD[:4] + (3, CONSTANT_RECORD)]),
     RuntimeError, "PCK segment inertial frame must be J2000 (frame 1)"),
    ("NAIF's type 3 PCK", shared_file(native.open_pck_kernel, "pck3_ex.bpc"), RuntimeError,
     "only PCK type 2 segments are supported"),
    ("NAIF's type 2 PCK relative to frame 17", shared_file(native.open_pck_kernel, "pck2_ex.bpc"), RuntimeError,
     "PCK segment inertial frame must be J2000 (frame 1)"),
    ("PCK coverage of an absent frame", pck_call([PCK_GOOD], lambda h: h.coverage(31006)), ValueError,
     "PCK frame class ID is not present in the kernel"),
    ("PCK epoch NaN", pck_call([PCK_GOOD], lambda h: h.euler_angles(math.nan)), ValueError,
     "PCK evaluation epoch must be finite JD TDB"),
    ("PCK epoch infinite, closed handle", pck_call([PCK_GOOD], lambda h: h.rotation_matrix(math.inf), True),
     ValueError, "PCK evaluation epoch must be finite JD TDB"),
    ("PCK epoch after the coverage", pck_call([PCK_GOOD], lambda h: h.euler_angles(J2000 + 1.0)), IndexError,
     "PCK epoch is outside descriptor coverage"),
    ("PCK epoch of an absent frame", pck_call([PCK_GOOD], lambda h: h.rotation_matrix(INSIDE_JD, 3000)), IndexError,
     "PCK epoch is outside descriptor coverage"),
    ("PCK handle closed", pck_call([PCK_GOOD], lambda h: h.euler_angles(INSIDE_JD), True), RuntimeError,
     "native PCK kernel handle is closed"),
    ("PCK segment past the end of the file", pck_call([PCK_GOOD[:5] + ((1000, 100000),)],
                                                      lambda h: h.euler_angles(INSIDE_JD)),
     RuntimeError, "failed to read SPK segment metadata"),
    ("PCK angles overflowing", pck_call([PCK_GOOD[:5] + (chebyshev_segment_words(
        0.0, 100.0, [[[1e308, 1e308], [0.0, 0.0], [0.0, 0.0]]]),)], lambda h: h.euler_angles(J2000 + 100.0 / 86400)),
     RuntimeError, "PCK type 2 evaluation produced non-finite Euler angles"),
]


@pytest.mark.parametrize("make, error, message", [row[1:] for row in ROWS], ids=[row[0] for row in ROWS])
def test_malformed_input_gives_its_message(tmp_path, kernels, make, error, message):
    call = make(tmp_path, kernels)
    with pytest.raises(error) as raised:
        call()
    assert type(raised.value) is error
    assert str(raised.value) == message


def test_undecodable_id_word_raises_the_interpreters_error(tmp_path):
    path = one_summary_image(locidw=b"DAF/\xff\xfe  ").write(tmp_path / "bytes.bsp")
    with pytest.raises(UnicodeDecodeError):
        native.read_daf_catalog(str(path))


def test_cycle_of_full_summary_records_is_refused_without_piling_up_summaries(tmp_path):
    # Each visit of this two-record cycle adds 25 summaries: walking it until a
    # visit count runs out would gather tens of millions of them.
    summaries = [((0.0, 1.0), (1, 2, 3, 2, 10, 20))] * 25
    image = DafImage()
    image.set_record(1, file_record(fward=2))
    image.set_record(2, summary_record(summaries, next_word=4.0))
    image.set_record(3, name_record([b"A"] * 25))
    image.set_record(4, summary_record(summaries, next_word=2.0))
    image.set_record(5, name_record([b"B"] * 25))
    path = image.write(tmp_path / "cycle.bsp")
    assert call_bounded("read_daf_catalog", str(path), memory_bytes=1 << 30) == (
        "RuntimeError: DAF summary record chain is cyclic or unbounded")


@pytest.mark.parametrize("reader, trailer, message", [
    # A corrupt count inside a small file must not size gigabytes of buffer.
    ("read_spk_chebyshev_segment_payload", [0.0, 1.0, 11.0, 2.0e8], "invalid SPK record sizing in segment payload"),
    ("read_spk_chebyshev_segment_payload", [0.0, 1.0, 2.0e9, 2.0e9], "invalid SPK record sizing in segment payload"),
    ("read_spk_type13_segment_payload", [1.0, 2.0e9], "SPK type 13 payload length does not match descriptor bounds"),
])
def test_corrupt_counts_are_refused_before_any_buffer_is_sized(tmp_path, reader, trailer, message):
    image = DafImage()
    image.set_words(1, [1.0] * 200 + trailer)
    path = image.write(tmp_path / "bomb.bin")
    args = (str(path), 1, 200 + len(trailer), True) + ((2,) if "chebyshev" in reader else ())
    assert call_bounded(reader, *args, memory_bytes=512 << 20) == "RuntimeError: " + message


def test_handle_refuses_a_segment_whose_trailer_claims_gigabytes(tmp_path):
    words = [0.0] * 11 + [0.0, 1.0, 11.0, 1.25e8]
    path = tmp_path / "bomb.bsp"
    spk_file(path, [((0.0, 1.0), (1, 0, 1, 2), b"BOMB", words)])
    code = f"native.open_spk_kernel({str(path)!r}).load_segment_evaluator(385, 399, 2)"
    assert run_bounded(code, memory_bytes=512 << 20) == "RuntimeError: invalid SPK record sizing in segment payload"

"""Kernel files for the kernel tests.

Two kinds of writer live here:

* `DafImage` lays out a DAF file byte by byte, so that a test can build any
  file record, summary-record chain or segment trailer, including broken ones;
  `chebyshev_segment_words` and `type13_segment_words` give the word layout of
  the SPK payloads the system reads.
* `write_spk_type2`, `write_spk_type3`, `write_spk_type13` and
  `write_pck_type2` call NAIF's own writers through spiceypy, so the files are
  independent of the code under test.

`spice`, `de421` and `kernels` are fixtures; test modules import them.

`to_big_endian` re-encodes a little-endian DAF file as its big-endian twin:
numbers swapped, text (names, comments, ID word) kept.
"""

import math
import struct

from pathlib import Path

import numpy as np
import pytest
import spiceypy

RECORD_BYTES = 1024
SPK_ND, SPK_NI = 2, 6
PCK_ND, PCK_NI = 2, 5


def summary_bytes(nd, ni):
    return 8 * (nd + (ni + 1) // 2)


def _fmt(little_endian):
    return "<" if little_endian else ">"


def file_record(locidw=b"DAF/SPK", nd=SPK_ND, ni=SPK_NI, fward=2, bward=None, free=0,
                locfmt=b"LTL-IEEE", little_endian=True, ifname=b"orvix test kernel"):
    """Record 1. Integers are packed unsigned in the given byte order."""
    e = _fmt(little_endian)
    record = bytearray(RECORD_BYTES)
    record[0:8] = locidw.ljust(8, b" ")[:8]
    record[8:16] = struct.pack(e + "II", nd, ni)
    record[16:76] = ifname.ljust(60, b" ")[:60]
    record[76:88] = struct.pack(e + "III", fward, fward if bward is None else bward, free)
    record[88:96] = locfmt.ljust(8, b" ")[:8]
    return bytes(record)


def summary_record(summaries, next_word=0.0, prev_word=0.0, count_word=None, nd=SPK_ND, ni=SPK_NI,
                   little_endian=True):
    """A summary record; each summary is (doubles, ints). The count word is
    the number of summaries unless given (it may be any double)."""
    e = _fmt(little_endian)
    ss = summary_bytes(nd, ni)
    record = bytearray(RECORD_BYTES)
    count = float(len(summaries)) if count_word is None else count_word
    record[0:24] = struct.pack(e + "3d", next_word, prev_word, count)
    for j, (doubles, ints) in enumerate(summaries):
        body = struct.pack(e + f"{nd}d{ni}i", *doubles, *ints)
        record[24 + j * ss:24 + j * ss + len(body)] = body
    return bytes(record)


def name_record(names, nd=SPK_ND, ni=SPK_NI):
    ss = summary_bytes(nd, ni)
    record = bytearray(b" " * RECORD_BYTES)
    for j, name in enumerate(names):
        record[j * ss:(j + 1) * ss] = name.ljust(ss, b" ")[:ss]
    return bytes(record)


class DafImage:
    """A DAF file under construction: whole records and words at addresses."""

    def __init__(self, little_endian=True):
        self.little_endian = little_endian
        self.data = bytearray()

    def set_record(self, number, content):
        assert len(content) == RECORD_BYTES
        self._reserve(number * RECORD_BYTES)
        self.data[(number - 1) * RECORD_BYTES:number * RECORD_BYTES] = content

    def set_words(self, address, values):
        """Doubles from DAF address `address` (1-based 8-byte words)."""
        raw = struct.pack(_fmt(self.little_endian) + f"{len(values)}d", *values)
        start = (address - 1) * 8
        self._reserve(start + len(raw))
        self.data[start:start + len(raw)] = raw

    def pad_to_records(self):
        self._reserve(-(-len(self.data) // RECORD_BYTES) * RECORD_BYTES)

    def write(self, path):
        self.pad_to_records()
        path.write_bytes(bytes(self.data))
        return path

    def _reserve(self, size):
        if len(self.data) < size:
            self.data.extend(bytes(size - len(self.data)))


def chebyshev_segment_words(init, intlen, records, rsize=None):
    """Words of an SPK type 2/3 (or PCK type 2) segment. `records` is a list
    of records, each a list of components, each a list of coefficients with
    the constant term first. Returns the words, MID/RADIUS included."""
    words = []
    for k, record in enumerate(records):
        body = [c for component in record for c in component]
        size = 2 + len(body) if rsize is None else rsize
        row = [init + (k + 0.5) * intlen, intlen / 2] + body
        words += (row + [0.0] * size)[:size]
    size = 2 + sum(len(c) for c in records[0]) if rsize is None else rsize
    return words + [init, intlen, float(size), float(len(records))]


def type13_segment_words(epochs_s, states, window_word):
    """Words of an SPK type 13 segment: states (N rows of 6), epochs, the
    epoch directory, then the stored window word and N."""
    n = len(epochs_s)
    words = [v for state in states for v in state] + list(epochs_s)
    words += [epochs_s[100 * (i + 1) - 1] for i in range((n - 1) // 100)]
    return words + [float(window_word), float(n)]


def spk_file(path, segments, locidw=b"DAF/SPK", little_endian=True, nd=SPK_ND, ni=SPK_NI):
    """A one-summary-record kernel. Each segment is (doubles, ints_before_addresses,
    name, words): its addresses are assigned here and appended to the ints.
    Returns the list of (start_i, end_i)."""
    image = DafImage(little_endian)
    address = 3 * 128 + 1  # after the file, summary and name records
    summaries, names, addresses = [], [], []
    for doubles, ints, name, words in segments:
        start, end = address, address + len(words) - 1
        image.set_words(start, words)
        summaries.append((doubles, list(ints) + [start, end]))
        names.append(name)
        addresses.append((start, end))
        address = end + 1
    fmt = b"LTL-IEEE" if little_endian else b"BIG-IEEE"
    image.set_record(1, file_record(locidw=locidw, nd=nd, ni=ni, fward=2, free=address, locfmt=fmt,
                                    little_endian=little_endian))
    image.set_record(2, summary_record(summaries, nd=nd, ni=ni, little_endian=little_endian))
    image.set_record(3, name_record(names, nd=nd, ni=ni))
    image.write(path)
    return addresses


def to_big_endian(source, destination):
    """Big-endian twin of a little-endian DAF file (ID word "DAF/...")."""
    data = bytearray(source.read_bytes())
    nd, ni, fward = struct.unpack("<II", data[8:16]) + struct.unpack("<I", data[76:80])
    ss = summary_bytes(nd, ni)
    special = {}
    record = fward
    while record:
        base = (record - 1) * RECORD_BYTES
        next_word, _, count = struct.unpack("<3d", data[base:base + 24])
        special[record] = int(count)
        special[record + 1] = None  # name record: text
        record = int(next_word)
    out = bytearray(data)
    out[8:16] = struct.pack(">II", nd, ni)
    out[76:88] = struct.pack(">III", *struct.unpack("<III", data[76:88]))
    out[88:96] = b"BIG-IEEE"
    record_count = len(data) // RECORD_BYTES
    for number in range(fward, record_count + 1):
        base = (number - 1) * RECORD_BYTES
        if number in special and special[number] is None:
            continue
        if number in special:
            out[base:base + 24] = struct.pack(">3d", *struct.unpack("<3d", data[base:base + 24]))
            for j in range(special[number]):
                at = base + 24 + j * ss
                values = struct.unpack(f"<{nd}d{ni}i", data[at:at + 8 * nd + 4 * ni])
                out[at:at + 8 * nd + 4 * ni] = struct.pack(f">{nd}d{ni}i", *values)
            continue
        words = struct.unpack("<128d", data[base:base + RECORD_BYTES])
        out[base:base + RECORD_BYTES] = struct.pack(">128d", *words)
    destination.write_bytes(bytes(out))
    return destination


# NAIF writers -------------------------------------------------------------

def _open_new(path, kind):
    if path.exists():
        path.unlink()
    if kind == "SPK":
        return spiceypy.spkopn(str(path), "orvix test", 0)
    return spiceypy.pckopn(str(path), "orvix test", 0)


def _segment_type2(handle, records, first_s, intlen_s, body=301, center=3, frame="J2000", name="orvix type 2",
                   last_s=None):
    records = np.asarray(records, dtype=float)
    n, _, size = records.shape
    last = first_s + n * intlen_s if last_s is None else last_s
    spiceypy.spkw02(handle, body, center, frame, first_s, last, name, intlen_s, n, size - 1,
                    records.reshape(-1), first_s)


def _segment_type3(handle, records, first_s, intlen_s, body=301, center=3, frame="J2000", name="orvix type 3"):
    records = np.asarray(records, dtype=float)
    n, _, size = records.shape
    spiceypy.spkw03(handle, body, center, frame, first_s, first_s + n * intlen_s, name, intlen_s, n,
                    size - 1, records.reshape(-1), first_s)


def _segment_type13(handle, epochs_s, states, degree, body=301, center=3, frame="J2000", name="orvix type 13"):
    spiceypy.spkw13(handle, body, center, frame, float(epochs_s[0]), float(epochs_s[-1]), name, degree,
                    len(epochs_s), np.asarray(states, dtype=float), np.asarray(epochs_s, dtype=float))


SEGMENT_WRITERS = {2: _segment_type2, 3: _segment_type3, 13: _segment_type13}


def write_spk_segments(path, segments):
    """segments: list of (data_type, keyword arguments of that type's writer)."""
    handle = _open_new(path, "SPK")
    for data_type, arguments in segments:
        SEGMENT_WRITERS[data_type](handle, **arguments)
    spiceypy.spkcls(handle)
    return path


def write_spk_type2(path, records, first_s, intlen_s, **options):
    """records: array (N, 3, degree + 1), constant term first."""
    return write_spk_segments(path, [(2, dict(records=records, first_s=first_s, intlen_s=intlen_s, **options))])


def write_spk_type3(path, records, first_s, intlen_s, **options):
    """records: array (N, 6, degree + 1), constant term first."""
    return write_spk_segments(path, [(3, dict(records=records, first_s=first_s, intlen_s=intlen_s, **options))])


def write_spk_type13(path, epochs_s, states, degree, **options):
    """states: (N, 6) km and km/s; NAIF stores the window (degree + 1) / 2."""
    return write_spk_segments(path, [(13, dict(epochs_s=epochs_s, states=states, degree=degree, **options))])


def write_pck_type2(path, segments):
    """segments: (body_frame, first_record_s, intlen_s, records (N, 3, size)
    with the constant term first[, coverage_start_s, coverage_end_s]),
    relative to J2000. The coverage defaults to the records' span."""
    handle = _open_new(path, "PCK")
    for body_frame, btime_s, intlen_s, records, *coverage in segments:
        records = np.asarray(records, dtype=float)
        n, _, size = records.shape
        first_s, last_s = coverage if coverage else (btime_s, btime_s + n * intlen_s)
        spiceypy.pckw02(handle, body_frame, "J2000", first_s, last_s, "orvix pck", intlen_s, n, size - 1,
                        records.reshape(-1), btime_s)
    spiceypy.pckcls(handle)
    return path


def smooth_records(n, components, size, seed, scale=1.0e5):
    """Reproducible Chebyshev records whose coefficients fall off with degree."""
    rng = np.random.default_rng(seed)
    falloff = np.array([0.35 ** m for m in range(size)])
    return rng.uniform(-1.0, 1.0, (n, components, size)) * falloff * scale


def orbit_states(epochs_s, radius_km=7000.0, period_s=5400.0):
    """States of a circular orbit (km, km/s): smooth, with exact velocities."""
    w = 2 * math.pi / period_s
    return [[radius_km * math.cos(w * t), radius_km * math.sin(w * t), 0.1 * radius_km * math.sin(0.5 * w * t),
             -radius_km * w * math.sin(w * t), radius_km * w * math.cos(w * t),
             0.05 * radius_km * w * math.cos(0.5 * w * t)] for t in epochs_s]


def segment_key(descriptor):
    """(start_i, end_i, data_type) of an SPK descriptor as a catalogue dictionary gives it."""
    return descriptor[6], descriptor[7], descriptor[5]


# Independent readers ------------------------------------------------------

def cspice_catalog(path):
    """(nd, ni, fward, bward, free, [(name, descriptor tuple)]) as CSPICE's
    DAF reader sees the file."""
    handle = spiceypy.dafopr(str(path))
    try:
        nd, ni, _, fward, bward, free = spiceypy.dafrfr(handle)
        spiceypy.dafbfs(handle)
        entries = []
        while spiceypy.daffna():
            doubles, ints = spiceypy.dafus(spiceypy.dafgs(n=nd + (ni + 1) // 2), nd, ni)
            entries.append((spiceypy.dafgn().encode(),
                            tuple(float(d) for d in doubles) + tuple(int(i) for i in ints)))
        return nd, ni, fward, bward, free, entries
    finally:
        spiceypy.dafcls(handle)


def de421_path():
    import skyfield_data

    return Path(skyfield_data.__file__).resolve().parent / "data" / "de421.bsp"


# Fixtures (test modules import them by name) ------------------------------

@pytest.fixture
def spice():
    """CSPICE with an empty kernel pool before and after the test."""
    spiceypy.kclear()
    yield spiceypy
    spiceypy.kclear()


@pytest.fixture(scope="session")
def de421():
    path = de421_path()
    if not path.is_file():
        pytest.fail(f"de421.bsp not found in the skyfield-data package at {path}")
    return path


@pytest.fixture(scope="session")
def kernels(shared_data):
    return shared_data / "kernels"


BOUNDED_CHILD = r"""
import os, resource, sys
limit = int(sys.argv[1])
if "libasan" not in os.environ.get("LD_PRELOAD", ""):
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
import _orvix_native as native
try:
    exec(sys.argv[2])
except BaseException as error:
    print(type(error).__name__ + ": " + str(error))
else:
    print("returned")
"""


def run_bounded(code, memory_bytes=1 << 30):
    """Runs `code` (with `native` bound to the module) in a child interpreter
    whose address space is capped (under the sanitizer, whose shadow memory
    defeats a cap, single allocations are capped instead), and returns
    "Type: message" of what it raised, or "returned". Code that sizes buffers
    from corrupt counts fails here with MemoryError, or dies."""
    import os
    import subprocess
    import sys

    env = dict(os.environ)
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + f":max_allocation_size_mb={memory_bytes >> 20}"
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    completed = subprocess.run([sys.executable, "-c", BOUNDED_CHILD, str(memory_bytes), code],
                               capture_output=True, text=True, timeout=300, env=env)
    assert completed.returncode == 0, completed.stderr[-2000:]
    return completed.stdout.strip()


def call_bounded(name, *args, memory_bytes=1 << 30):
    """`native.<name>(*args)` through `run_bounded`."""
    return run_bounded(f"native.{name}(*{args!r})", memory_bytes)


# Small hand-made kernels ---------------------------------------------------

SPK_SUMMARY = ((0.0, 100.0), (301, 3, 1, 2, 385, 400))


def one_summary_image(little_endian=True, locidw=b"DAF/SPK", locfmt=None, nd=2, ni=6, summaries=(SPK_SUMMARY,),
                      names=None):
    """File record, one summary record (record 2) and its name record."""
    image = DafImage(little_endian)
    if locfmt is None:
        locfmt = b"LTL-IEEE" if little_endian else b"BIG-IEEE"
    image.set_record(1, file_record(locidw=locidw, nd=nd, ni=ni, fward=2, locfmt=locfmt,
                                    little_endian=little_endian))
    image.set_record(2, summary_record(list(summaries), nd=nd, ni=ni, little_endian=little_endian))
    names = [b"SEGMENT"] * len(summaries) if names is None else names
    image.set_record(3, name_record(names, nd=nd, ni=ni))
    return image


def pck_file(path, segments, locidw=b"DAF/PCK", nd=PCK_ND, ni=PCK_NI):
    """segments: (start_s, end_s, class_id, inertial, data_type, payload),
    the payload either its words or an explicit (start_i, end_i)."""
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

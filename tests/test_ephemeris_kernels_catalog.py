"""DAF catalogues against CSPICE's and jplephem's readers, byte-order twins,
and the reader's refusals of broken containers."""

import math
import shutil

import pytest
from jplephem.spk import SPK

from _orvix_native import read_daf_catalog
from kernel_support import (
    DafImage,
    call_bounded,
    cspice_catalog,
    de421,  # noqa: F401  (fixture)
    spice,  # noqa: F401  (fixture)
    file_record,
    kernels,  # noqa: F401  (fixture)
    name_record,
    summary_record,
    smooth_records,
    to_big_endian,
)

SHARED_KERNELS = [
    "spkw02_ex.bsp", "spkw03_ex.bsp", "spkw09_ex.bsp", "spkw13_ex.bsp", "big_endian_test.bsp",
    "multisegment_multirecord_type1.bsp", "pck2_ex.bpc", "pck3_ex.bpc",
]


def as_reference(catalog):
    return (catalog["nd"], catalog["ni"], catalog["fward"], catalog["bward"], catalog["free"],
            [(s["name"], s["descriptor"]) for s in catalog["summaries"]])


@pytest.mark.parametrize("filename", SHARED_KERNELS)
def test_catalog_of_naif_files_matches_cspice(kernels, filename):
    path = kernels / filename
    catalog = read_daf_catalog(str(path))
    raw = path.read_bytes()
    assert catalog["locidw"] == raw[:8].decode().rstrip(" ")
    assert catalog["locfmt"] == raw[88:96].decode().rstrip(" ")
    assert catalog["little_endian"] == (catalog["locfmt"] == "LTL-IEEE")
    assert as_reference(catalog) == cspice_catalog(path)


def test_catalog_keys_and_types(kernels):
    catalog = read_daf_catalog(str(kernels / "spkw02_ex.bsp"))
    assert list(catalog) == ["locidw", "locfmt", "nd", "ni", "fward", "bward", "free", "little_endian",
                             "summaries"]
    summary = catalog["summaries"][0]
    assert list(summary) == ["name", "descriptor"]
    assert summary["name"] == b"SPK type 2 test segment"
    assert [type(v) for v in summary["descriptor"]] == [float, float] + [int] * 6


def test_summaries_spanning_two_linked_records_keep_chain_order(kernels):
    path = kernels / "multisegment_multirecord_type1.bsp"
    summaries = read_daf_catalog(str(path))["summaries"]
    assert [s["name"] for s in summaries] == [f"Type 1 segment {i:02d}".encode() for i in range(1, 31)]
    assert [s["descriptor"][2] for s in summaries] == list(range(100, 130))


def test_de421_catalog_matches_jplephem_and_cspice(de421):
    catalog = read_daf_catalog(str(de421))
    kernel = SPK.open(str(de421))
    try:
        assert catalog["locidw"] == kernel.daf.locidw.decode()
        assert catalog["locfmt"] == kernel.daf.locfmt.decode()
        assert (catalog["nd"], catalog["ni"], catalog["fward"], catalog["bward"], catalog["free"]) == (
            kernel.daf.nd, kernel.daf.ni, kernel.daf.fward, kernel.daf.bward, kernel.daf.free)
        assert [(s["name"], s["descriptor"]) for s in catalog["summaries"]] == [
            (name, tuple(values)) for name, values in kernel.daf.summaries()]
    finally:
        kernel.close()
    assert as_reference(catalog) == cspice_catalog(de421)


@pytest.mark.parametrize("filename", ["spkw02_ex.bsp", "multisegment_multirecord_type1.bsp", "pck2_ex.bpc"])
def test_big_endian_twin_gives_the_same_catalog(kernels, tmp_path, filename):
    little = read_daf_catalog(str(kernels / filename))
    twin = to_big_endian(kernels / filename, tmp_path / filename)
    big = read_daf_catalog(str(twin))
    assert big["little_endian"] is False and big["locfmt"] == "BIG-IEEE"
    assert {k: v for k, v in big.items() if k not in ("little_endian", "locfmt")} == {
        k: v for k, v in little.items() if k not in ("little_endian", "locfmt")}
    assert as_reference(big) == cspice_catalog(twin)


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


@pytest.mark.parametrize("little_endian", [True, False])
def test_naif_daf_id_word_takes_the_byte_order_from_nd(tmp_path, little_endian):
    # The format-marker bytes of such files are not a marker at all.
    path = one_summary_image(little_endian, locidw=b"NAIF/DAF", locfmt=b"\x00garbage").write(tmp_path / "old.bsp")
    catalog = read_daf_catalog(str(path))
    assert catalog["locidw"] == "NAIF/DAF"
    assert catalog["little_endian"] is little_endian
    assert catalog["locfmt"] == ("LTL-IEEE" if little_endian else "BIG-IEEE")
    assert catalog["summaries"][0]["descriptor"] == (0.0, 100.0, 301, 3, 1, 2, 385, 400)


@pytest.mark.parametrize("locidw", [b"DAF/    ", b"DAF/SPK ", b"DAF/PCK ", b"DAF/XYZW"])
def test_any_daf_suffix_is_accepted(tmp_path, locidw):
    path = one_summary_image(locidw=locidw).write(tmp_path / "k.bsp")
    assert read_daf_catalog(str(path))["locidw"] == locidw.decode().rstrip(" ")


def test_empty_chain_and_empty_records(tmp_path):
    image = DafImage()
    image.set_record(1, file_record(fward=0))
    assert read_daf_catalog(str(image.write(tmp_path / "none.bsp")))["summaries"] == []

    # A record without summaries still passes the walk on to the next one.
    image = DafImage()
    image.set_record(1, file_record(fward=2, bward=4))
    image.set_record(2, summary_record([], next_word=4.0))
    image.set_record(3, name_record([]))
    image.set_record(4, summary_record([((1.0, 2.0), (1, 2, 3, 2, 10, 20))]))
    image.set_record(5, name_record([b"LATE"]))
    summaries = read_daf_catalog(str(image.write(tmp_path / "gap.bsp")))["summaries"]
    assert summaries == [{"name": b"LATE", "descriptor": (1.0, 2.0, 1, 2, 3, 2, 10, 20)}]


def test_names_are_trimmed_at_both_ends_and_keep_other_bytes(tmp_path):
    summaries = [((0.0, 1.0), (1, 2, 3, 2, 10, 20))] * 3
    image = one_summary_image(summaries=summaries, names=[b"   lead and trail  ", b"    ", b"nul\x00byte"])
    names = [s["name"] for s in read_daf_catalog(str(image.write(tmp_path / "n.bsp")))["summaries"]]
    assert names == [b"lead and trail", b"", b"nul\x00byte"]


def test_other_summary_formats_give_their_own_descriptor(tmp_path):
    # ND = 1, NI = 3: SS = 24, one double then three integers.
    image = one_summary_image(nd=1, ni=3, summaries=[((7.5,), (-1, 2, 3)), ((8.5,), (4, 5, 6))])
    catalog = read_daf_catalog(str(image.write(tmp_path / "odd.daf")))
    assert [s["descriptor"] for s in catalog["summaries"]] == [(7.5, -1, 2, 3), (8.5, 4, 5, 6)]
    assert catalog["summaries"][1]["name"] == b"SEGMENT"


def test_full_summary_record_holds_floor_1000_over_ss(tmp_path):
    summaries = [((float(j), float(j + 1)), (j, 0, 1, 2, 10 + j, 20 + j)) for j in range(25)]
    image = one_summary_image(summaries=summaries, names=[f"S{j}".encode() for j in range(25)])
    catalog = read_daf_catalog(str(image.write(tmp_path / "full.bsp")))
    assert [s["descriptor"][2] for s in catalog["summaries"]] == list(range(25))
    assert catalog["summaries"][24]["name"] == b"S24"


# Broken containers --------------------------------------------------------

def file_of(data):
    def build(tmp_path):
        path = tmp_path / "broken.daf"
        path.write_bytes(data if isinstance(data, bytes) else bytes(data.data))
        return path
    return build


def image_of(**kwargs):
    def build(tmp_path):
        return one_summary_image(**kwargs).write(tmp_path / "broken.daf")
    return build


def chain(*records, fward=2):
    """Summary records at the given numbers: (number, next_word, count_word)."""
    def build(tmp_path):
        image = DafImage()
        image.set_record(1, file_record(fward=fward))
        for number, next_word, count_word in records:
            image.set_record(number, summary_record([], next_word=next_word, count_word=count_word))
            image.set_record(number + 1, name_record([]))
        return image.write(tmp_path / "chain.daf")
    return build


def summary_record_at_end_of_file(tmp_path):
    image = DafImage()
    image.set_record(1, file_record(fward=2))
    image.set_record(2, summary_record([]))
    return image.write(tmp_path / "short.daf")


def nul_in_path(tmp_path):
    # Opening the path would open "real.bsp" if the NUL were passed on.
    shutil.copy(file_record_path(tmp_path), tmp_path / "real.bsp")
    return str(tmp_path / "real.bsp") + "\x00ignored"


def file_record_path(tmp_path):
    return one_summary_image().write(tmp_path / "valid.bsp")


BROKEN = [
    ("missing file", lambda tmp_path: tmp_path / "absent.bsp", "unable to open DAF file"),
    ("NUL in path", nul_in_path, "unable to open DAF file"),
    ("empty file", file_of(b""), "failed to read full DAF record"),
    ("shorter than a record", file_of(file_record()[:1000]), "failed to read full DAF record"),
    ("blank ID word", image_of(locidw=b"        "), "file is not a recognized DAF kernel"),
    ("DAF without slash", image_of(locidw=b"DAF     "), "file is not a recognized DAF kernel"),
    ("other ID word", image_of(locidw=b"NAIF/SPK"), "file is not a recognized DAF kernel"),
    ("NAIF/DAF with ND 3", image_of(locidw=b"NAIF/DAF", nd=3, summaries=[]),
     "unable to determine endianness for NAIF/DAF file"),
    ("unknown format marker", image_of(locfmt=b"VAX-GFLT"), "unsupported DAF format marker"),
    ("marker naming the wrong byte order", image_of(little_endian=False, locfmt=b"LTL-IEEE"),
     "DAF summary format does not fit in a summary record"),
    ("ND zero", image_of(nd=0, summaries=[]), "DAF summary format must contain double and integer components"),
    ("NI zero", image_of(ni=0, summaries=[]), "DAF summary format must contain double and integer components"),
    ("summary of 1016 bytes", image_of(nd=126, ni=1, summaries=[]),
     "DAF summary format does not fit in a summary record"),
    ("ND and NI at 2^32 - 1", image_of(nd=2**32 - 1, ni=2**32 - 1, summaries=[]),
     "DAF summary format does not fit in a summary record"),
    ("count 2.5", chain((2, 0.0, 2.5)), "invalid DAF summary record control values"),
    ("count above 25", chain((2, 0.0, 26.0)), "invalid DAF summary record control values"),
    ("count -1", chain((2, 0.0, -1.0)), "invalid DAF summary record control values"),
    ("count NaN", chain((2, 0.0, math.nan)), "invalid DAF summary record control values"),
    ("count infinite", chain((2, 0.0, math.inf)), "invalid DAF summary record control values"),
    ("next -1", chain((2, -1.0, 0.0)), "invalid DAF summary record control values"),
    ("next 2^32", chain((2, 4294967296.0, 0.0)), "invalid DAF summary record control values"),
    ("next NaN", chain((2, math.nan, 0.0)), "invalid DAF summary record control values"),
    ("next 3.5", chain((2, 3.5, 0.0)), "invalid DAF summary record control values"),
    ("first summary record beyond the end", chain((2, 0.0, 0.0), fward=40), "failed to read full DAF record"),
    ("next record beyond the end", chain((2, 50.0, 0.0)), "failed to read full DAF record"),
    ("next record 2^32 - 1", chain((2, 4294967295.0, 0.0)), "failed to read full DAF record"),
    ("summary record is the last record", summary_record_at_end_of_file, "failed to read full DAF record"),
    ("record pointing at itself", chain((2, 2.0, 0.0)), "DAF summary record chain is cyclic or unbounded"),
    ("two records pointing at each other", chain((2, 4.0, 0.0), (4, 2.0, 0.0)),
     "DAF summary record chain is cyclic or unbounded"),
]


@pytest.mark.parametrize("build, message", [row[1:] for row in BROKEN], ids=[row[0] for row in BROKEN])
def test_broken_containers_are_refused(tmp_path, build, message):
    path = build(tmp_path)
    with pytest.raises(RuntimeError) as error:
        read_daf_catalog(str(path))
    assert str(error.value) == message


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


def test_undecodable_id_word_raises_the_interpreters_error(tmp_path):
    path = one_summary_image(locidw=b"DAF/\xff\xfe  ").write(tmp_path / "bytes.bsp")
    with pytest.raises(UnicodeDecodeError):
        read_daf_catalog(str(path))


def test_catalog_of_a_naif_written_kernel_of_three_summary_records(tmp_path, spice):
    path = tmp_path / "many.bsp"
    handle = spice.spkopn(str(path), "many", 0)
    for body in range(60):
        records = smooth_records(2, 3, 4, body).reshape(-1)
        spice.spkw02(handle, 1000 + body, 0, "J2000", 0.0, 200.0, f"seg {body}", 100.0, 2, 3, records, 0.0)
    spice.spkcls(handle)
    catalog = read_daf_catalog(str(path))
    assert len(catalog["summaries"]) == 60
    assert as_reference(catalog) == cspice_catalog(path)

"""Readers of the IERS nutation tables and the NAIF LSK shared by the time tests.

`load_iers_2000r06_tables` turns IERS Conventions (2010) Tables 5.3a and 5.3b
into the rows `set_nutation_2000a_tables` takes, `[sin, cos, 14 multipliers]`,
j=0 block first, and checks each block against the term count its header
announces.
"""

import re
from dataclasses import dataclass
from functools import lru_cache
from pathlib import Path

BLOCK_HEADER = re.compile(r"^\s*j\s*=\s*(\d+)\s+Number\s+of\s+terms\s*=\s*(\d+)")
MULTIPLIER_COUNT = 14


@dataclass(frozen=True)
class NutationTable:
    rows: tuple  # ([sin, cos, k1, ..., k14], ...) in file order
    j0_count: int


def read_iers_table(path):
    """Rows of one IERS table; every block must hold the count its header gives."""
    blocks = {}
    current = None
    for line in Path(path).read_text().splitlines():
        header = BLOCK_HEADER.match(line)
        if header:
            current = int(header.group(1))
            blocks[current] = (int(header.group(2)), [])
            continue
        fields = line.split()
        if current is None or len(fields) != 3 + MULTIPLIER_COUNT or not fields[0].isdigit():
            continue
        sin_uas, cos_uas = float(fields[1]), float(fields[2])
        blocks[current][1].append([sin_uas, cos_uas] + [int(k) for k in fields[3:]])
    if sorted(blocks) != [0, 1]:
        raise ValueError(f"{path}: expected the j=0 and j=1 blocks, found {sorted(blocks)}")
    for j, (announced, rows) in blocks.items():
        if len(rows) != announced:
            raise ValueError(f"{path}: j={j} block has {len(rows)} rows, its header says {announced}")
    return NutationTable(tuple(blocks[0][1] + blocks[1][1]), len(blocks[0][1]))


@lru_cache(maxsize=None)
def load_iers_2000r06_tables(iers_dir):
    """(longitude table 5.3a, obliquity table 5.3b) from the folder holding them."""
    iers_dir = Path(iers_dir)
    return read_iers_table(iers_dir / "tab5.3a.txt"), read_iers_table(iers_dir / "tab5.3b.txt")


def register_iers_2000r06_tables(native, iers_dir):
    """Registers the full IERS tables in the module (process-wide)."""
    longitude, obliquity = load_iers_2000r06_tables(Path(iers_dir))
    native.set_nutation_2000a_tables(
        [list(r) for r in longitude.rows], [list(r) for r in obliquity.rows], longitude.j0_count, obliquity.j0_count
    )

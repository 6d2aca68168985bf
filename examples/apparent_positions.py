"""Apparent geocentric ecliptic longitudes and speeds of the Sun, the Moon and
the planets for one date, from the JPL DE421 kernel that the skyfield-data
package ships.

    python3 examples/apparent_positions.py [YYYY-MM-DD [HH:MM]]   (TT; default 2024-03-20 00:00)

The caller gives the rotation into the true equator of date and the true
obliquity; here they come from ERFA (IAU 2006/2000A).
"""

import sys
from pathlib import Path

import erfa
import numpy as np
import skyfield_data

import _orvix_native as native

KERNEL = Path(skyfield_data.__file__).parent / "data" / "de421.bsp"

# Every state relative to the solar-system barycentre, as (target, centre):
# the 14 public states in their fixed order, and each body's route.
PUBLIC = [(10, 0), (3, 0), (399, 3), (301, 3), (1, 0), (199, 1), (2, 0), (299, 2),
          (4, 0), (5, 0), (6, 0), (7, 0), (8, 0), (9, 0)]
ROUTES = {
    "Sun": [(10, 0)], "Moon": [(3, 0), (301, 3)], "Mercury": [(1, 0), (199, 1)],
    "Venus": [(2, 0), (299, 2)], "Mars": [(4, 0)], "Jupiter": [(5, 0)], "Saturn": [(6, 0)],
    "Uranus": [(7, 0)], "Neptune": [(8, 0)], "Pluto": [(9, 0)],
}
SIGNS = ["Ari", "Tau", "Gem", "Cnc", "Leo", "Vir", "Lib", "Sco", "Sgr", "Cap", "Aqr", "Psc"]
AU_KM = 149597870.7


def frame_of_date(jd_tt):
    """Bias-precession-nutation matrix (rows) and true obliquity (degrees)."""
    _dpsi, deps = erfa.nut06a(jd_tt, 0.0)
    obliquity_deg = float(np.degrees(erfa.obl06(jd_tt, 0.0) + deps))
    return erfa.pnm06a(jd_tt, 0.0).tolist(), obliquity_deg


def main(argv):
    date = argv[1] if len(argv) > 1 else "2024-03-20"
    clock = argv[2] if len(argv) > 2 else "00:00"
    year, month, day = (int(part) for part in date.split("-"))
    hour, minute = (int(part) for part in clock.split(":"))
    jd1, jd2 = erfa.dtf2d("TT", year, month, day, hour, minute, 0.0)
    jd_tt = jd1 + jd2
    # TDB - TT stays below 2 ms; the geocentric series is enough here.
    jd_tdb = jd_tt + erfa.dtdb(jd1, jd2, 0.0, 0.0, 0.0, 0.0) / 86400.0

    kernel = native.open_spk_kernel(str(KERNEL))
    keys = {}
    for summary in kernel.catalog()["summaries"]:
        _start, _end, target, centre, _frame, data_type, start_i, end_i = summary["descriptor"]
        keys[(target, centre)] = (start_i, end_i, data_type)
    public_specs = [keys[pair] for pair in PUBLIC]
    body_specs = {name: [keys[pair] for pair in route] for name, route in ROUTES.items()}

    planetary = native.NativePlanetaryEvaluator(kernel)
    matrix, obliquity_deg = frame_of_date(jd_tt)
    rows = planetary.evaluate_all_planets_apparent_geocentric_ecliptic(
        list(ROUTES), public_specs, body_specs, jd_tdb, obliquity_deg, matrix)

    print(f"{date} {clock} TT (JD TDB {jd_tdb:.6f}), true ecliptic and equinox of date")
    print(f"{'body':8} {'longitude':>12} {'sign':>14} {'latitude':>10} {'distance au':>13} {'speed deg/d':>12}")
    for name, lon, lat, dist, speed, retrograde in rows:
        sign = SIGNS[int(lon // 30.0)]
        within = lon % 30.0
        place = f"{int(within):2d} {sign} {(within % 1.0) * 60.0:05.2f}'"
        print(f"{name:8} {lon:12.6f} {place:>14} {lat:10.5f} {dist / AU_KM:13.8f} {speed:12.6f}"
              f"{'  R' if retrograde else ''}")
    kernel.close()


if __name__ == "__main__":
    main(sys.argv)

"""Cost of a year-long heliacal rising search against the altitudes it needs.

Run by hand from the project root against a build:

    ORVIX_SHARED_DATA=/work/shared/data PYTHONPATH=build/dev:tests python3 bench/bench_heliacal.py

Searches for Sirius's rising over Giza from 10 August 2024 (just after one
rising), so that the search tests the mornings of a whole year before the
next. The same days are then replayed from Python to count the altitude
evaluations each needs: the two window ends of the Sun at minus the arcus
visionis, the Sun altitudes of the shared brent_root (called from Python with
a counting objective, on the schedule the native search follows) and the
star's altitude. Those altitudes are timed alone, as that many
target_topocentric_altitude calls; the search should cost at most 1.2 times
as much per day. The Python replay pays one Python call per altitude that
the search does not, so the ratio is, if anything, flattering the replay.
"""

import math
import os
import sys
import timeit
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests"))

import _orvix_native as native  # noqa: E402
from events_support import Bodies  # noqa: E402
from kernel_support import de421_path  # noqa: E402
from time_support import register_iers_2000r06_tables  # noqa: E402

DATA = Path(os.environ.get("ORVIX_SHARED_DATA", ROOT.parent / "shared" / "data"))
SIRIUS = (101.28715533, -16.71611586, -546.01, -1223.07, 379.21, -5.5)
LAT, LON = 30.0, 31.2
ARCUS_VISIONIS = 7.5
DELTA_T = 69.2
JD_START = 2460532.5  # 10 August 2024
SEARCH_DAYS = 365
REPEATS = 5


def altitude_epochs(star, sun, tested_days):
    """(evaluator, jd_ut) of every altitude the rising search evaluates, day by day."""
    first_midnight = math.floor(LON / 360.0 + (JD_START + 0.5)) - 0.5 - LON / 360.0
    calls = []
    for offset in range(-1, tested_days - 1):
        midnight = first_midnight + offset
        if native.heliacal_signed_elongation(star, sun, midnight + 0.5, DELTA_T) >= 0.0:
            continue

        def sun_altitude(jd_ut):
            calls.append((sun, jd_ut))
            return native.target_topocentric_altitude(sun, jd_ut, LAT, LON, use_refraction=False, delta_t=DELTA_T)

        a0, a1 = sun_altitude(midnight), sun_altitude(midnight + 0.5)
        if not a0 <= -ARCUS_VISIONIS <= a1:
            continue
        t_s = native.brent_root(lambda t: sun_altitude(t) + ARCUS_VISIONIS, midnight, midnight + 0.5, 1e-10, 100)
        calls.append((star, t_s))
    return calls


def main():
    register_iers_2000r06_tables(native, DATA / "iers")
    handle = native.open_spk_kernel(str(de421_path()))
    sun = Bodies(native, handle).geo_sun
    star = native.FixedStarEvaluator(*SIRIUS)

    def search():
        return native.search_heliacal_rising(star, sun, JD_START, LAT, LON, ARCUS_VISIONIS, SEARCH_DAYS,
                                             delta_t=DELTA_T)

    event = search()
    tested_days = (event.day_offset + 2) if event.is_found else SEARCH_DAYS + 1
    calls = altitude_epochs(star, sun, tested_days)

    def replay():
        for evaluator, jd_ut in calls:
            native.target_topocentric_altitude(evaluator, jd_ut, LAT, LON, use_refraction=False, delta_t=DELTA_T)

    search_s = min(timeit.repeat(search, number=1, repeat=REPEATS))
    replay_s = min(timeit.repeat(replay, number=1, repeat=REPEATS))
    per_day_search_ms = search_s / tested_days * 1e3
    per_day_replay_ms = replay_s / tested_days * 1e3
    print(f"rising found: {event.is_found}, day {event.day_offset}, {tested_days} mornings tested "
          f"(day -1 included), {os.cpu_count()} cores")
    print(f"altitude evaluations per day: {len(calls) / tested_days:.2f} ({len(calls)} in all)")
    print(f"search_heliacal_rising:           {per_day_search_ms:8.4f} ms per day")
    print(f"target_topocentric_altitude x N:  {per_day_replay_ms:8.4f} ms per day")
    print(f"ratio search / altitudes:         {per_day_search_ms / per_day_replay_ms:8.3f} (goal <= 1.2)")
    handle.close()


if __name__ == "__main__":
    main()

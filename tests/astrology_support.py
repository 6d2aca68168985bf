"""Independent chart geometry shared by the astrology tests: Meeus's ascendant
and midheaven (Astronomical Algorithms ch. 14) with the root picked by the
horizon's geometry, the horizon and ecliptic in equatorial vectors, and the
speculum fields of a point of the sky. Also the child interpreters of the
tests of the parallel loops."""

import math
import os
import subprocess
import sys
import textwrap
import time

import numpy as np

TESTS_DIR = os.path.dirname(os.path.abspath(__file__))


def circular_gap(a, b):
    """|a - b| on the circle, degrees."""
    return np.abs((np.asarray(a) - np.asarray(b) + 180.0) % 360.0 - 180.0)


def ecliptic_vectors(lon_deg, eps_deg):
    lam, e = np.radians(lon_deg), np.radians(eps_deg)
    return np.stack([np.cos(lam), np.sin(lam) * np.cos(e), np.sin(lam) * np.sin(e)])


def ecliptic_pole(eps_deg):
    e = np.radians(eps_deg)
    return np.array([0.0, -np.sin(e), np.cos(e)])


def ecliptic_longitude(v, eps_deg):
    e = np.radians(eps_deg)
    return np.degrees(np.arctan2(v[1] * np.cos(e) + v[2] * np.sin(e), v[0])) % 360.0


def root_on_side(lon_mod_180, eps_deg, direction):
    """Of a longitude known modulo 180, the one whose ecliptic point lies on
    the positive side of `direction` (3 x n)."""
    first = np.asarray(lon_mod_180) % 360.0
    positive = np.einsum("ij,ij->j", ecliptic_vectors(first, eps_deg), direction) > 0
    return np.where(positive, first, (first + 180.0) % 360.0)


def meeus_ascendant(armc, eps, lat):
    """Formula 14.2, the root east of the meridian."""
    th, e, p = np.radians(armc), np.radians(eps), np.radians(lat)
    with np.errstate(divide="ignore"):
        lam = np.degrees(np.arctan(-np.cos(th) / (np.sin(e) * np.tan(p) + np.cos(e) * np.sin(th))))
    east = np.stack([-np.sin(th), np.cos(th), np.zeros_like(th)])
    return root_on_side(lam, eps, east)


def meeus_midheaven(armc, eps):
    """tan(lambda) = tan(theta) / cos(eps), the root on the upper meridian."""
    th, e = np.radians(armc), np.radians(eps)
    lam = np.degrees(np.arctan(np.tan(th) / np.cos(e)))
    upper_meridian = np.stack([np.cos(th), np.sin(th), np.zeros_like(th)])
    return root_on_side(lam, eps, upper_meridian)


def horizon(armc, lat):
    """(zenith, north point, east point) of the horizon, equatorial unit vectors."""
    th, p = np.radians(armc), np.radians(lat)
    zenith = np.array([np.cos(p) * np.cos(th), np.cos(p) * np.sin(th), np.sin(p)])
    north = np.array([-np.sin(p) * np.cos(th), -np.sin(p) * np.sin(th), np.cos(p)])
    east = np.array([-np.sin(th), np.cos(th), 0.0])
    return zenith, north, east


def placidian_fraction(ha, dsa, nsa):
    """Placidian position in semi-arcs of the hour angle `ha`: ha / dsa above
    the horizon, continued through the nocturnal semi-arc below it."""
    if abs(ha) <= dsa:
        return ha / dsa
    return math.copysign(1.0 + (abs(ha) - dsa) / nsa, ha)


def sky_point_fields(ra, dec, lat, lst):
    """The speculum fields (ra, dec, ha, dsa, nsa, upper, f, is_eastern) of
    the point (ra, dec) at latitude `lat` and local sidereal time `lst`."""
    ha = (lst - ra + 180.0) % 360.0 - 180.0
    dsa = math.degrees(math.acos(-math.tan(math.radians(dec)) * math.tan(math.radians(lat))))
    nsa = 180.0 - dsa
    return dict(ra=ra, dec=dec, ha=ha, dsa=dsa, nsa=nsa, upper=abs(ha) <= dsa, f=placidian_fraction(ha, dsa, nsa),
                is_eastern=ha < 0.0)


def run_python_child(script, threads=None, timeout=60):
    """The output of `script` (dedented) run by a new interpreter that can
    import the test modules, with OMP_NUM_THREADS set to `threads` when given;
    fails unless it exits with status 0."""
    env = dict(os.environ)
    if threads is not None:
        env["OMP_NUM_THREADS"] = str(threads)
    env["PYTHONPATH"] = os.pathsep.join(p for p in (TESTS_DIR, env.get("PYTHONPATH")) if p)
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(script)], env=env, capture_output=True,
                          text=True, timeout=timeout)
    assert done.returncode == 0, done.stderr
    return done.stdout


def exit_with_forked_child(check, seconds):
    """In a child script: forks; the forked child exits with 0 when `check()`
    is true, else 3. This process exits with the forked child's status, or,
    when that child has not finished within `seconds` (hung in a parallel
    region waiting for workers that fork did not copy), kills it and fails."""
    pid = os.fork()
    if pid == 0:
        os._exit(0 if check() else 3)
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            sys.exit(os.waitstatus_to_exitcode(status))
        time.sleep(0.02)
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    sys.exit(f"the forked child did not finish within {seconds} s")

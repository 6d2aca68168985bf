"""A seeded lunar limb fixture shared by the lunar-limb tests.

50,000 points on a 1737.4 km sphere with a few km of smooth topography and
50 m of noise, seen along a random observer direction O with E = unit(z x O)
and N = O x E."""

import functools
import math
from dataclasses import dataclass

import numpy as np

import _orvix_native as native

MOON_RADIUS_KM = 1737.4
EARTH_MOON_KM = 384400.0
OBSERVER_DISTANCES_KM = [EARTH_MOON_KM, math.inf]
DEG_PER_RAD = 57.29577951308232
RAD_PER_DEG = 0.017453292519943295


# The axis basis O = x, E = y, N = z: a point (depth, east, north).
O, E, N = native.Vec3(1, 0, 0), native.Vec3(0, 1, 0), native.Vec3(0, 0, 1)


def cloud_of(*pts):
    """A native cloud of (x, y, z) points; no points give the default cloud."""
    return native.LolaPointCloud(*(list(c) for c in zip(*pts))) if pts else native.LolaPointCloud()


@dataclass(frozen=True)
class Basis:
    o: np.ndarray
    e: np.ndarray
    n: np.ndarray

    @property
    def vecs(self):
        return tuple(native.Vec3(*map(float, v)) for v in (self.o, self.e, self.n))


@dataclass(frozen=True)
class Cloud:
    x: np.ndarray
    y: np.ndarray
    z: np.ndarray
    basis: Basis

    @property
    def lists(self):
        return self.x.tolist(), self.y.tolist(), self.z.tolist()

    def native(self):
        return native.LolaPointCloud(*self.lists)

    def east_north_depth(self):
        """Sky-plane coordinates in the native summation order."""
        b = self.basis
        return tuple(self.x * v[0] + self.y * v[1] + self.z * v[2] for v in (b.e, b.n, b.o))


def sky_basis(rng):
    o = rng.normal(size=3)
    o /= np.linalg.norm(o)
    e = np.cross([0.0, 0.0, 1.0], o)
    e /= np.linalg.norm(e)
    return Basis(o, e, np.cross(o, e))


@functools.cache
def limb_cloud(seed=18, count=50_000, topography=True):
    rng = np.random.default_rng(seed)
    direction = rng.normal(size=(count, 3))
    direction /= np.linalg.norm(direction, axis=1)[:, None]
    radius = np.full(count, MOON_RADIUS_KM)
    if topography:
        lon = np.arctan2(direction[:, 1], direction[:, 0])
        lat = np.arcsin(direction[:, 2])
        radius = radius + 3.0 * np.sin(2.0 * lon) * np.cos(lat) + 1.5 * np.cos(3.0 * lat)
        radius = radius + 0.05 * rng.normal(size=count)
    points = direction * radius[:, None]
    return Cloud(points[:, 0].copy(), points[:, 1].copy(), points[:, 2].copy(), sky_basis(rng))


def position_angle(east, north):
    """The position angle of one point as the system defines it (libm atan2)."""
    pa = math.atan2(east, north) * DEG_PER_RAD
    return pa + 360.0 if pa < 0.0 else pa

"""Everything the module registers, in registration order.

Each row names one module attribute (or, for `Overload`, one more overload of
a function registered earlier). Rows are grouped under the step of the module
body that registers them; a step with no rows is not built yet. Parameters are
written as in the generated signature: a name with an optional default given
as its repr, or `positional(n)` for n unnamed arguments.
"""

from dataclasses import dataclass, field


@dataclass(frozen=True)
class Sig:
    """One registered signature: parameter names with default reprs."""

    params: tuple = ()

    @staticmethod
    def positional(count):
        return Sig(tuple((f"arg{i}", None) for i in range(count)))

    @staticmethod
    def named(*params):
        return Sig(tuple(p if isinstance(p, tuple) else (p, None) for p in params))


positional = Sig.positional
named = Sig.named
NONE = Sig()


@dataclass(frozen=True)
class Function:
    name: str
    sig: Sig
    doc: str | None = None


@dataclass(frozen=True)
class Overload:
    """A further overload added to the function registered earlier under `name`."""

    name: str
    sig: Sig
    doc: str | None = None


@dataclass(frozen=True)
class Member:
    kind: str  # "init", "method", "static", "ro", "rw"
    name: str
    sig: Sig | None = None  # methods and constructors only


def init(sig=NONE):
    return Member("init", "__init__", sig)


def method(name, sig=NONE):
    return Member("method", name, sig)


def static(name, sig=NONE):
    return Member("static", name, sig)


def ro(name):
    return Member("ro", name)


def rw(name):
    return Member("rw", name)


@dataclass(frozen=True)
class Class:
    name: str
    members: tuple = ()
    base: str | None = None


@dataclass(frozen=True)
class Alias:
    name: str
    target: str


@dataclass(frozen=True)
class Enum:
    name: str
    values: tuple = field(default_factory=tuple)  # (name, int) in order


@dataclass(frozen=True)
class ModuleDoc:
    text: str


MODULE_DOC = "Orvix Native Backend Dravo"

# fmt: off
REGISTRATIONS = [
    # step 1
    Function(
        "_tessmere_chebyshev_enclosure", named("coefficients", "argument", "centered"),
        "Private exact-schedule interval Chebyshev value/derivative recurrence.",
    ),
    # step 2
    ModuleDoc(MODULE_DOC),
    # step 3
    Class("IEvaluator", (method("evaluate", positional(1)), method("evaluate_batch", positional(1)))),
    # step 4
    Class("TtToTdbEvaluator", (
        init(named("raw_tdb_evaluator")), static("convert", named("jd_tt")),
    ), base="IEvaluator"),
    # step 5
    # step 6
    # step 7
    # step 8
    Class("ChebyshevEvaluator", (init(positional(6)),), base="IEvaluator"),
    # step 9
    Class("SpkSegmentEvaluator", (
        method("chebyshev_metadata"), method("chebyshev_records", named("first", ("count", "1"))),
        method("position", named("jd", ("jd2", "0.0"))),
        method("position_and_velocity", named("jd", ("jd2", "0.0"))),
    ), base="IEvaluator"),
    # step 10
    Class("NativeSpkKernelHandle", (
        method("catalog"), method("load_segment_evaluator", positional(3)),
        method("batch_segment_position_and_velocity", named("specs", "jd", ("jd2", "0.0"))),
        method("batch_segment_position_requests", positional(1)),
        method("segment_position", named("start_i", "end_i", "data_type", "jd", ("jd2", "0.0"))),
        method("segment_position_and_velocity", named("start_i", "end_i", "data_type", "jd", ("jd2", "0.0"))),
        method("close"), method("segment_cache_size"), method("segment_cache_limit"),
    )),
    # step 11
    Class("NativePckKernelHandle", (
        method("catalog"), method("coverage", named(("frame_class_id", "31008"))),
        method("euler_angles", named("jd_tdb", ("frame_class_id", "31008"))),
        method("rotation_matrix", named("jd_tdb", ("frame_class_id", "31008"))),
        method("close"), method("segment_cache_size"),
    )),
    # step 12
    Class("NativePlanetaryEvaluator", (
        init(positional(1)),
        method("evaluate_all_planets_apparent_geocentric_ecliptic", named(
            "bodies", "public_specs", "body_specs", "epoch_tdb", "obliquity_deg", "rotation_matrix")),
        method("evaluate_all_planets_apparent_with_speed", named(
            "bodies", "public_specs", "body_specs", "epoch_tdb", "obliquity_deg", "rotation_matrix",
            "rate_step_days", "rate_minus_epoch_tdb", "rate_minus_obliquity_deg", "rate_minus_rotation_matrix",
            "rate_plus_epoch_tdb", "rate_plus_obliquity_deg", "rate_plus_rotation_matrix")),
    )),
    # step 13
    Class("Type13Evaluator", (init(positional(3)),), base="IEvaluator"),
    Alias("LagrangeEvaluator", "Type13Evaluator"),
    # step 14
    Class("RelativeEvaluator", (init(positional(2)),), base="IEvaluator"),
    Class("SumEvaluator", (init(positional(2)),), base="IEvaluator"),
    Class("NegateEvaluator", (init(positional(1)),), base="IEvaluator"),
    # step 15
    # step 16
    # step 17
    # step 18
    # step 19
    # step 20
    Class("Vec3", (
        init(positional(3)), rw("x"), rw("y"), rw("z"), method("norm"), method("unit"),
    )),
    Class("Mat3", (
        init(NONE), init(positional(1)), rw("data"),
        static("identity"), static("mul_vec", positional(2)), static("mul_mat", positional(2)),
        static("compose", positional(2)), method("transpose"), method("determinant"),
        method("inverse"), method("is_orthonormal", named(("epsilon", "1e-12"))),
        method("orthonormalize"), static("rot_x", positional(1)), static("rot_y", positional(1)),
        static("rot_z", positional(1)),
    )),
    # step 21
    Function("julian_day", named("year", "month", "day", ("hour", "0.0"))),
    Function("calendar_from_jd", named("jd")),
    Function("load_naif_lsk", named("path")),
    Function("jd_utc_to_et_seconds_past_j2000", named("jd_utc")),
    Function("earth_rotation_angle", named("jd_ut")),
    Function("greenwich_mean_sidereal_time", named("jd_ut")),
    Function("apparent_sidereal_time", named("jd_ut", "nutation_longitude", "obliquity")),
    Function("set_nutation_2000a_tables", named("ls_terms", "pl_terms", "ls_j0_count", "pl_j0_count")),
    Function("nutation_2000a", named("jd_tt")),
    Function("_runtime_avx2_available", NONE),
    Function("nutation_2000r06_series_ready", NONE),
    # step 22
    Class("NutationEpochCache", (init(NONE), ro("size"))),
    # step 23
    Function("rotation_matrix_multiply", named("a", "b")),
    Function("rotation_matrix_apply", named("matrix", "vector")),
    Function("apply_aberration_velocity", named("xyz", "velocity")),
    Function("apply_frame_bias", named("xyz")),
    # step 24
    # step 25
    # step 26
    # step 27
    Function("horner", named("coeffs", "x")),
    Function("lagrange_interpolate", named("x_pts", "y_pts", "x")),
    Function("spk_chebyshev_record", named("coeff_record", "s")),
    Function("spk_chebyshev_record_with_derivative", named("coeff_record", "s", "derivative_scale")),
    Function("spk_chebyshev_series_record", named("coefficients", "record_index", "s")),
    Function("spk_chebyshev_series_record_with_derivative",
             named("coefficients", "record_index", "s", "derivative_scale")),
    Function("spk_chebyshev_series_bulk_evaluate",
             named("coeff_series", "record_indices", "s_values", "derivative_scales", "need_rates")),
    Function("spk_type13_record", named("epochs", "states", "window_size", "jd")),
    # step 28
    Function("read_daf_catalog", named("path")),
    Function("open_spk_kernel", named("path")),
    Function("open_pck_kernel", named("path")),
    Function("read_spk_chebyshev_segment_payload",
             named("path", "start_i", "end_i", "little_endian", "data_type")),
    Function("load_spk_segment_evaluator", named("path", "start_i", "end_i", "little_endian", "data_type")),
    Function("read_spk_type13_segment_payload", named("path", "start_i", "end_i", "little_endian")),
    # step 29
    Function("brent_root", named("f", "a", "b", ("tol", "1e-12"), ("max_iter", "100"))),
    Function("brent_minimize", named("f", "a", "b", ("tol", "1e-12"), ("max_iter", "100"))),
    Function("newton_safe", named("f", "df", "a", "b", ("tol", "1e-12"), ("max_iter", "100"))),
    Function("find_roots", named("f", "a", "b", "dt", ("tol", "1e-12"))),
    Function("find_extrema", named("f", "a", "b", "dt", ("tol", "1e-12"))),
    Function("solve_light_time", named("target_ephemeris", "observer_pos", "t_obs", ("initial_tau", "0.0"),
                                       ("tol", "1e-12"), ("max_iter", "10"))),
    # The two-Vec3 form; becomes an `Overload` row once the evaluator form is
    # registered under this name in step 15.
    Function("angular_separation", positional(2)),
    # step 30
    # step 31
    Class("Event", (
        rw("type"), rw("t_mid"), rw("t_start"), rw("t_end"), rw("value"), rw("description"),
    )),
    # step 32
    Function("radec_to_vec3", named("ra_deg", "dec_deg", ("dist", "1.0"))),
    Function("vec3_to_radec", named("v")),
    Function("lonlat_to_vec3", named("lon_deg", "lat_deg", ("dist", "1.0"))),
    Function("vec3_to_lonlat", named("v")),
    Function("vec3_to_lonlat_signed", named("v")),
    Function("geodetic_to_cartesian_wgs84", named("lon_deg", "lat_deg", ("elevation_m", "0.0"))),
    Function("ecliptic_to_equatorial", named("lon_deg", "lat_deg", "obliquity_deg")),
    Function("equatorial_to_ecliptic", named("ra_deg", "dec_deg", "obliquity_deg")),
    # step 33
    Class("TopocentricEvaluator", (init(positional(4)),), base="IEvaluator"),
    Class("FixedStarEvaluator", (
        init(named("ra_deg", "dec_deg", "pmra_mas", "pmdec_mas", "parallax", "rv")),
    ), base="IEvaluator"),
    # step 34
    # step 35
    Class("CubicSmoothingSpline", (
        init(named("x", "y", "p")), method("evaluate", named("target")),
        method("get_knots"), method("get_y_hat"), method("get_M"),
    )),
    # step 36
    # step 37
    # step 38
    # step 39
    # step 40
    # step 41
    # step 42
    # step 43
    # step 44
    Function("mean_obliquity_p03", named("jd_tt"), "IAU 2006 Mean Obliquity (P03 model)."),
    # step 45
    Function("harmogram_compute_components", named("longitudes_deg", "harmonics", "raw_sum"),
             "Compute harmonic vector components (amplitude, phase) for a set of ecliptic longitudes. "
             "Returns list of (harmonic, amplitude, phase_deg)."),
    Function("harmogram_trace_batch",
             named("samples_source_lons", "samples_target_lons", "same_source_target", "ordered", "include_self",
                   "raw_sum", "h0_contribution", "harmonics", "intensity_components"),
             "Batch ZA-parts Fourier + intensity projection for N time samples, parallelised via OpenMP. "
             "Returns (total_strengths[N], sample_components[N][H]) where each component is "
             "(harmonic, amplitude, phase_deg)."),
    Function("harmogram_intensity_components",
             named("harmonic_number", "harmonic_start", "harmonic_stop", "sample_count", "orb_mode",
                   "orb_width_deg", "include_conjunction", "orb_scaling_mode", ("gaussian_width_deg", "0.0"),
                   ("gaussian_fwhm_mode", "False")),
             "Sample the intensity orb function and compute its DFT spectrum. "
             "Returns (h0_amplitude, [(harmonic, amplitude, phase_deg), ...])."),
]
# fmt: on

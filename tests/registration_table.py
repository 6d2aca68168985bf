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
    Class("PenumbralClearanceScan", (ro("sampled_maximum"), ro("local_maximum_brackets"))),
    Class("PenumbralClearanceScanner", (
        init(named("epochs", "shadow_rows")), ro("size"),
        method("scan", named("site_xyz_itrf_km", "witness_epoch", "witness_shadow_row")),
    )),
    # step 6
    Class("PenumbralEnvelopeCandidate", (
        ro("azimuth_rad"), ro("xyz_itrf_km"), ro("latitude_deg"), ro("longitude_deg"),
        ro("signed_half_chord_sq_km2"),
    )),
    # step 7
    Function("penumbral_lawful_azimuth_interval", named("shadow_row")),
    Function("penumbral_envelope_candidates", named("shadow_row", "before_shadow_row", "after_shadow_row")),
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
    Function("longitude_difference", positional(4)),
    Function("longitude_difference_batch", positional(4)),
    Function("ecliptic_longitude_batch", positional(3)),
    Function("find_aspects_to_longitude", positional(7)),
    Function("declination_batch", positional(3)),
    Function("angular_separation", positional(4)),
    Function("find_conjunctions", positional(6)),
    Function("find_aspects", positional(7)),
    Function("find_stations", positional(5)),
    Function("find_ingresses", positional(5)),
    # step 16
    Class("OccultationEvent", (ro("t_mid"), ro("separation_min"), ro("t_start"), ro("t_end"), ro("is_total"))),
    Function("find_occultations", named("target1", "r1_km", "target2", "r2_km", "observer", "a", "b", "dt")),
    # step 17
    Enum("EventType", (("STATION", 0), ("INGRESS", 1), ("OCCULTATION", 2))),
    # step 18
    Class("SearchResult", (ro("type"), ro("jd"), ro("description"), ro("value"))),
    # step 19
    Class("SearchPool", (
        init(), method("add_station_task", positional(2)), method("add_ingress_task", positional(2)),
        method("add_occultation_task", positional(5)), method("run", named("a", "b", ("dt", "0.5"))),
    )),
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
    Function("mc_from_armc", named("armc", "obliquity")),
    Function("asc_from_armc", named("armc", "obliquity", "lat")),
    Function("vertex_from_armc", named("armc", "obliquity", "lat")),
    Function("east_point_from_armc", named("armc", "obliquity")),
    Function("reduce_local_angles", named("jd_ut", "jd_tt", "lat", "lon")),
    Function("calculate_houses_cusps", named("armc", "obliquity", "lat", "asc", "mc", "system")),
    # step 25
    Class("NativeSpeculumPoint", (
        init(named(("name", "''"), ("lon", "0.0"), ("lat", "0.0"), ("ra", "0.0"), ("dec", "0.0"), ("ha", "0.0"),
                   ("dsa", "0.0"), ("nsa", "0.0"), ("upper", "True"), ("f", "0.0"), ("is_eastern", "False"))),
        rw("name"), rw("lon"), rw("lat"), rw("ra"), rw("dec"), rw("ha"), rw("dsa"), rw("nsa"), rw("upper"), rw("f"),
        rw("is_eastern"),
    )),
    # step 26
    Function("campanus_regio_sin_zenith_distance", named("dec", "ha", "geo_lat"),
             "Branch-independent sine of zenith distance for Campanus/Regiomontanus."),
    Function("regiomontanus_pole_height", named("dec", "ha", "geo_lat"),
             "Pole height in degrees under the Regiomontanus circle of position."),
    Function("topocentric_pole_height", named("ha", "dsa", "nsa", "upper", "geo_lat"),
             "Pole height in degrees under the Topocentric proportional semi-arc law."),
    Function("under_pole_w", named("ra", "dec", "pole_deg", "is_eastern"),
             "Oblique ascension/descension under pole height in degrees [0, 360)."),
    Function("under_pole_arc_native", named("sig_ra", "sig_dec", "sig_is_eastern", "prom_ra", "prom_dec", "pole_deg"),
             "Direct arc under pole in degrees [0, 360)."),
    Function("regiomontanus_under_pole_arc",
             named("sig_ra", "sig_dec", "sig_ha", "sig_is_eastern", "prom_ra", "prom_dec", "geo_lat"),
             "Regiomontanus under-pole direct arc in degrees [0, 360)."),
    Function("topocentric_under_pole_arc",
             named("sig_ra", "sig_dec", "sig_ha", "sig_dsa", "sig_nsa", "sig_upper", "sig_is_eastern", "prom_ra",
                   "prom_dec", "geo_lat"),
             "Topocentric under-pole direct arc in degrees [0, 360)."),
    Function("compute_under_pole_pair_arcs", named("sig", "prom", "geo_lat", "method"),
             "Compute traditional (direct, converse) primary direction under-pole arcs for a single pair."),
    Function("compute_under_pole_arcs_matrix", named("points", "geo_lat", "method"),
             "Compute NxN matrix of (direct, converse) primary direction under-pole arcs with GIL released."),
    Function("placidian_required_ha", named("f", "dsa", "nsa"),
             "Required hour angle for temporal fraction under Placidian semi-arcs."),
    Function("placidian_mundane_arc", named("sig_f", "prom_ha", "prom_dsa", "prom_nsa"),
             "Direct Placidian mundane primary direction arc in degrees [0, 360)."),
    Function("compute_placidian_pair_arcs", named("sig", "prom", ("converse_mode", "'T'")),
             "Compute Placidian (direct, converse) primary direction arcs for a single pair."),
    Function("compute_placidian_arcs_matrix", named("points", ("converse_mode", "'T'")),
             "Compute NxN matrix of Placidian (direct, converse) primary direction arcs with GIL released."),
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
    Overload("angular_separation", positional(2)),
    # step 30
    Function("find_solar_eclipses",
             named("sun", "moon", "jd_start", "jd_end", "r_sun_km", "r_moon_km", "dt_days")),
    Function("find_lunar_eclipses",
             named("sun", "moon", "jd_start", "jd_end", "r_sun_km", "r_moon_km", "r_earth_km", "dt_days")),
    Function("find_solar_syzygy_candidates",
             named("sun", "moon", "jd_start_tt", "jd_end_tt", ("max_separation_deg", "3.0"), ("step_days", "2.0"))),
    Function("find_lunar_syzygy_candidates",
             named("sun", "moon", "jd_start_tt", "jd_end_tt", ("max_separation_deg", "3.0"), ("step_days", "2.0"))),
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
    Class("SphericalCoords", (rw("lon_deg"), rw("lat_deg"), rw("radius_km"))),
    # step 35
    Class("CubicSmoothingSpline", (
        init(named("x", "y", "p")), method("evaluate", named("target")),
        method("get_knots"), method("get_y_hat"), method("get_M"),
    )),
    # step 36
    Class("SkyPlaneProjection", (rw("east_km"), rw("north_km"), rw("radius_km"), rw("pa_deg"))),
    Class("SkyPlanePaBinMaxima", (
        rw("bin_indices"), rw("bin_centers_unwrapped_deg"), rw("radii_km"), rw("point_indices"), rw("bin_count"),
        rw("admitted_source_point_count"),
    )),
    # step 37
    Class("MaxPerBin", (rw("bins"), rw("radii_km"), rw("point_indices"))),
    # step 38
    Class("Point2D", (init(positional(2)), rw("x"), rw("y"))),
    # step 39
    Class("LolaPointCloud", (
        init(positional(3)), init(NONE), method("size"), method("x_data"), method("y_data"), method("z_data"),
        method("get_x"), method("get_y"), method("get_z"), method("filter_by_visibility", positional(1)),
        method("filter_by_position_angle", positional(4)), method("filter_by_radius", positional(3)),
        method("filter_combined", positional(6)), method("to_spherical"),
        method("project_to_sky_plane", named("observer_dir", "sky_east", "sky_north", ("observer_distance_km", "inf"))),
        method("project_max_radius_per_pa_bin", named(
            "observer_dir", "sky_east", "sky_north", "pa_lower_unwrapped_deg", "pa_upper_unwrapped_deg",
            "bin_width_deg", ("observer_distance_km", "inf"), ("raw_radius_min_km", "None"),
            ("raw_radius_max_km", "None"),
        )),
    )),
    # step 40
    Function("normalize_vectors_bulk", named("x", "y", "z")),
    Function("dot_product_bulk", named("x", "y", "z", "reference")),
    Function("cross_product_bulk", named("x", "y", "z", "reference")),
    Function("project_onto_plane_bulk", named("x_in", "y_in", "z_in", "plane_normal")),
    Function("cartesian_to_spherical_bulk", named("x", "y", "z")),
    Function("spherical_to_cartesian_bulk", named("lon_deg", "lat_deg", "radius_km")),
    Function("normalize_longitude_bulk", named("lon_deg")),
    Function("bin_by_position_angle", named("pa_deg", "target_pa_deg", "bin_width_deg")),
    Function("select_max_radius_per_bin", named("bin_indices", "radius_km")),
    Function("lexsort_by_bin_and_radius", named("bin_indices", "radius_km")),
    Function("convex_hull_2d", named("points")),
    Function("ray_hull_intersection", named("hull", "position_angle_deg", "fallback_radius_km")),
    # step 41
    Class("_PhysicalVisibilityDirectExtinctionKernel", (
        init(named("extinction_magnitude", "spectral_bin_count")),
        method("interpolate", named("low", "high", "fraction")),
    )),
    Function("_physical_visibility_resolve_response_weights", named(
        "band_wavelength_nm", "band_differential_magnitude", "spectral_bin_start_nm",
        "base_scotopic_to_photopic_ratio", "base_photopic", "base_scotopic",
    ), "Resolve one doctrine-free physical-visibility response-weight kernel."),
    # step 42
    Class("HeliacalEvent", (
        ro("event_kind"), ro("jd_ut"), ro("is_found"), ro("arcus_visionis"), ro("elongation"),
        ro("star_altitude"), ro("day_offset"),
    )),
    Function("arcus_visionis", named("mag", "limiting_mag", "extinction_k"),
             "Compute required Arcus Visionis for visibility via Schoch/Ptolemy logic."),
    # step 43
    Function("target_topocentric_altitude",
             named("target_eval", "jd_ut", "lat_deg", "lon_deg", ("pressure_mbar", "1013.25"),
                   ("temperature_c", "10.0"), ("use_refraction", "True"), ("delta_t", "64.184"),
                   ("earth_eval", "None")),
             "Compute topocentric altitude with optional annual aberration via Earth evaluator."),
    Function("find_sun_at_alt",
             named("sun_eval", "jd_midnight", "lat_deg", "lon_deg", "target_alt", "morning", ("delta_t", "64.184"),
                   ("earth_eval", "None")),
             "Solve for JD within a half-day window where the Sun reaches a target altitude."),
    Function("search_heliacal_rising",
             named("star_eval", "sun_eval", "jd_start", "lat", "lon", "arcus_visionis_val", "search_days",
                   ("delta_t", "64.184"), ("earth_eval", "None"), ("delta_t_rate_seconds_per_day", "0.0"),
                   ("nutation_cache", "None")),
             "Native fast-path search for star heliacal rising (morning appearance)."),
    Function("search_heliacal_setting",
             named("star_eval", "sun_eval", "jd_start", "lat", "lon", "arcus_visionis_val", "search_days",
                   ("delta_t", "64.184"), ("earth_eval", "None"), ("setting_elongation_threshold", "12.0"),
                   ("setting_visibility_factor", "0.5"), ("delta_t_rate_seconds_per_day", "0.0"),
                   ("nutation_cache", "None")),
             "Native fast-path search for star heliacal setting (morning disappearance)."),
    Function("heliacal_signed_elongation",
             named("star_eval", "sun_eval", "jd_ut", ("delta_t", "64.184"), ("earth_eval", "None"),
                   ("nutation_cache", "None")),
             "Compute signed ecliptic elongation between star and Sun."),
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

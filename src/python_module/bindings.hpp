// Registration functions of the module body, one group per subsystem. The
// module body (module.cpp) calls them in the fixed registration order; each
// function registers one contiguous run of that order.
#pragma once

#include "python_module/pybind_common.hpp"

namespace orvix::native {

// Numeric kernels and vector geometry (bind_numerics.cpp).
void register_interval_enclosure(py::module_& m);
void register_vector_geometry(py::module_& m);
void register_avx2_probe(py::module_& m);
void register_record_evaluators(py::module_& m);
void register_solvers_and_light_time(py::module_& m);
void register_coordinate_conversions(py::module_& m);
void register_smoothing_spline(py::module_& m);

// Time scales and Earth orientation (bind_time_orientation.cpp).
void register_time_scales_and_nutation(py::module_& m);
void register_nutation_readiness(py::module_& m);
void register_nutation_epoch_cache(py::module_& m);
void register_rotation_helpers(py::module_& m);
void register_mean_obliquity(py::module_& m);

// Ephemeris kernels and position evaluators (bind_ephemeris.cpp).
void register_evaluator_interface(py::module_& m);
void register_tt_to_tdb_evaluator(py::module_& m);
void register_chebyshev_evaluator(py::module_& m);
void register_segment_evaluator(py::module_& m);
void register_spk_kernel_handle(py::module_& m);
void register_pck_kernel_handle(py::module_& m);
void register_planetary_evaluator(py::module_& m);
void register_type13_evaluator(py::module_& m);
void register_composite_evaluators(py::module_& m);
void register_kernel_functions(py::module_& m);
void register_topocentric_and_fixed_star(py::module_& m);

// Event search, eclipses and visibility (bind_events.cpp).
void register_penumbral_scanner(py::module_& m);
void register_penumbral_envelope_candidate(py::module_& m);
void register_penumbral_functions(py::module_& m);
void register_longitude_searches(py::module_& m);
void register_occultation_search(py::module_& m);
void register_event_type(py::module_& m);
void register_search_result(py::module_& m);
void register_search_pool(py::module_& m);
void register_eclipse_functions(py::module_& m);
void register_event_record(py::module_& m);
void register_physical_visibility(py::module_& m);
void register_heliacal_event(py::module_& m);
void register_altitude_and_heliacal_functions(py::module_& m);

// Astrological techniques (bind_astrology.cpp).
void register_angles_and_houses(py::module_& m);
void register_speculum_point(py::module_& m);
void register_primary_directions(py::module_& m);
void register_harmograms(py::module_& m);

// Lunar limb profile (bind_lola.cpp).
void register_spherical_coords(py::module_& m);
void register_sky_plane_records(py::module_& m);
void register_max_per_bin(py::module_& m);
void register_point2d(py::module_& m);
void register_lola_point_cloud(py::module_& m);
void register_lola_bulk_and_hull(py::module_& m);

void define_module_bindings(py::module_& m);

}  // namespace orvix::native

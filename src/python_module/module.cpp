// The extension module `_orvix_native`: multi-phase initialisation through
// PYBIND11_MODULE (version check, create and exec slots, module cache) and
// the module body, which registers every Python-visible item once per
// interpreter in one fixed order.
#include "numerics/thread_exception_state.hpp"
#include "python_module/bindings.hpp"
#include "python_module/converters.hpp"

namespace orvix::native {

// Runs once per interpreter during module execution and registers every Python-visible item. The
// trailing numbers give the fixed order of steps, and three calls share step 21. A binding that is
// added later belongs at its own step in this sequence, and before the allocation loop at the end.
void define_module_bindings(py::module_& m) {
    // Each InterpreterLockRelease also makes this reservation for the thread that releases the
    // lock. Here it is made for the thread that runs the import.
    reserve_thread_exception_state();  // of the importing thread
    register_interval_enclosure(m);               // 1
    m.doc() = "Orvix Native Backend Dravo";        // 2
    register_evaluator_interface(m);              // 3
    register_tt_to_tdb_evaluator(m);              // 4
    register_penumbral_scanner(m);                // 5
    register_penumbral_envelope_candidate(m);     // 6
    register_penumbral_functions(m);              // 7
    register_chebyshev_evaluator(m);              // 8
    register_segment_evaluator(m);                // 9
    register_spk_kernel_handle(m);                // 10
    register_pck_kernel_handle(m);                // 11
    register_planetary_evaluator(m);              // 12
    register_type13_evaluator(m);                 // 13
    register_composite_evaluators(m);             // 14
    register_longitude_searches(m);               // 15
    register_occultation_search(m);               // 16
    register_event_type(m);                       // 17
    register_search_result(m);                    // 18
    register_search_pool(m);                      // 19
    register_vector_geometry(m);                  // 20
    // Steps 21 are split across three calls. This one registers the items up to nutation_2000a,
    // and the next two calls add the remaining step-21 items in order.
    register_time_scales_and_nutation(m);         // 21, up to nutation_2000a
    register_avx2_probe(m);                       // 21, _runtime_avx2_available
    register_nutation_readiness(m);               // 21, nutation_2000r06_series_ready
    register_nutation_epoch_cache(m);             // 22
    register_rotation_helpers(m);                 // 23
    register_angles_and_houses(m);                // 24
    register_speculum_point(m);                   // 25
    register_primary_directions(m);               // 26
    register_record_evaluators(m);                // 27
    register_kernel_functions(m);                 // 28
    register_solvers_and_light_time(m);           // 29
    register_eclipse_functions(m);                // 30
    register_event_record(m);                     // 31
    register_coordinate_conversions(m);           // 32
    register_topocentric_and_fixed_star(m);       // 33
    register_spherical_coords(m);                 // 34
    register_smoothing_spline(m);                 // 35
    register_sky_plane_records(m);                // 36
    register_max_per_bin(m);                      // 37
    register_point2d(m);                          // 38
    register_lola_point_cloud(m);                 // 39
    register_lola_bulk_and_hull(m);               // 40
    register_physical_visibility(m);              // 41
    register_heliacal_event(m);                   // 42
    register_altitude_and_heliacal_functions(m);  // 43
    register_mean_obliquity(m);                   // 44
    register_harmograms(m);                       // 45

    // Not a registration: the classes made above get checked instance
    // allocations.
    for (const auto& entry : py::reinterpret_borrow<py::dict>(m.attr("__dict__"))) {
        // Every attribute in the module's dictionary is passed here, including functions, the doc
        // string and classes. Types that do not belong to the binding library are left as they
        // are. Because the loop runs after all registrations, a class registered after it would
        // keep unchecked instance allocation.
        check_instance_allocation(entry.second);
    }
}

}  // namespace orvix::native

// The module's multi-phase initialisation runs the body with the new module `m`, and the body
// hands `m` to define_module_bindings.
PYBIND11_MODULE(_orvix_native, m) { orvix::native::define_module_bindings(m); }

// Bindings of the lunar limb profile.
#include "python_module/bindings.hpp"

namespace orvix::native {

void register_spherical_coords(py::module_&) {}

void register_sky_plane_records(py::module_&) {}

void register_max_per_bin(py::module_&) {}

void register_point2d(py::module_&) {}

void register_lola_point_cloud(py::module_&) {}

void register_lola_bulk_and_hull(py::module_&) {}

}  // namespace orvix::native

// House cusps of seven systems from the ARMC, the obliquity of the ecliptic,
// the geographic latitude and the ascendant and MC, all in degrees: Campanus
// (C), equal (E), Koch (K), Porphyry (O), Placidus (P), Regiomontanus (R) and
// whole sign (W). C, K, P and R take their own ascendant and MC from the ARMC;
// E, W and O work from the ones passed in.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "numerics/vec3.hpp"

namespace orvix::native {

inline constexpr std::size_t kHouseCount = 12;
using HouseCusps = std::array<double, kHouseCount>;

enum class HouseSystem { campanus, equal, koch, porphyry, placidus, regiomontanus, whole_sign };

// The system of a code: its first character only, case-sensitive.
// std::invalid_argument "House system code cannot be empty", or
// "Unsupported native house system: " followed by that whole (UTF-8)
// character.
HouseSystem house_system_from_code(std::string_view code);

// Cusps 1 to 12. Reduced to [0, 360) by `normalize_degrees` for C, K and R;
// E, W, O and the cusps of P other than 1 and 10 are x - 360 floor(x / 360)
// only, so a value just below a multiple of 360 may come back as 360.0; O
// returns the asc and mc passed as cusps 1 and 10 unreduced.
// P: std::domain_error "placidus semi-arc event out of domain" where an iterate
// has no semi-arc (|tan dec tan lat| > 1); a Placidus cusp that has not
// converged in 30 Newton steps is the last iterate. C, K, R: a house circle
// whose pole is the ecliptic pole fails in Vec3::unit (std::runtime_error).
HouseCusps calculate_houses_cusps(double armc_deg, double obliquity_deg, double lat_deg, double asc_deg,
                                  double mc_deg, HouseSystem system);
HouseCusps calculate_houses_cusps(double armc_deg, double obliquity_deg, double lat_deg, double asc_deg,
                                  double mc_deg, std::string_view system);

// Geometry shared by the curved systems, in equatorial coordinates of date.

// Unit vectors of the local horizon at ARMC and latitude.
struct HorizonBasis {
    Vec3 zenith;
    Vec3 north;
    Vec3 east;
};
HorizonBasis local_horizon_basis(double armc_deg, double lat_deg);

// The ecliptic pole (0, -sin e, cos e), which also carries the obliquity's
// sine and cosine to the intersections below.
Vec3 ecliptic_pole(double obliquity_deg);

// The MC, or its opposite point when the MC culminates below the horizon
// (beyond the polar circles), reduced.
double mc_upper_culmination(double mc_deg, double obliquity_deg, double lat_deg);

// Cusps 1 to 12, reduced, from cusps 1, 10, 2, 3, 11 and 12 and their opposites.
HouseCusps fill_twelve_cusps(double c1_deg, double c10_deg, double c2_deg, double c3_deg, double c11_deg,
                             double c12_deg);

enum class HorizonSide { above, below };

// The ecliptic longitude, reduced, where the great circle of pole `normal`
// meets the ecliptic on the wanted side of the horizon (a point more than
// 1e-12 from the horizon plane, its opposite point on the other side). When
// both points lie on the horizon: the first point or its opposite, the one
// inside the arc from `arc_start_deg` eastward to `arc_end_deg`, else the one
// nearer the arc's midpoint (the first on a tie). A normal parallel to the
// ecliptic pole fails in Vec3::unit.
double ecliptic_circle_intersection_deg(const Vec3& normal, const Vec3& zenith, const Vec3& ecliptic_pole,
                                        HorizonSide side, double arc_start_deg, double arc_end_deg);

// Cusp on the horizon of a place at latitude `pole_deg` whose east point lies
// on the equator at right ascension `oblique_ascension_deg`.
double house_circle_ecliptic_cusp(double oblique_ascension_deg, double pole_deg, const Vec3& ecliptic_pole,
                                  const HorizonBasis& basis, HorizonSide side, double arc_start_deg,
                                  double arc_end_deg);

// Cusp on the great circle through the horizon's north and south points that
// meets the prime vertical `prime_vertical_deg` - 90 degrees above the east point.
double campanus_circle_ecliptic_cusp(double prime_vertical_deg, const Vec3& ecliptic_pole, const HorizonBasis& basis,
                                     HorizonSide side, double arc_start_deg, double arc_end_deg);

// Placidus cusps by Newton's method: the ecliptic longitude whose right
// ascension lies `fraction` of its diurnal semi-arc east of the ARMC (cusps
// 11, 12), or `fraction` of its nocturnal semi-arc above the lower meridian
// (cusps 3, 2); x - 360 floor(x / 360) in degrees.
double placidus_cusp_diurnal(double armc_deg, double obliquity_deg, double lat_deg, double asc_deg,
                             double fraction);
double placidus_cusp_nocturnal(double armc_deg, double obliquity_deg, double lat_deg, double asc_deg,
                               double fraction);

}  // namespace orvix::native

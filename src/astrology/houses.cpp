/*
 * Turns ARMC, obliquity and latitude, or a given ascendant and MC, into twelve house cusps for the
 * systems coded C, E, K, O, P, R and W. house_system_from_code maps a code's first character to a
 * HouseSystem, and calculate_houses_cusps dispatches to one builder per system. Equal, whole-sign
 * and Porphyry cusps are arithmetic on the ascendant and MC, and Placidus solves each intermediate
 * cusp by Newton iteration in ecliptic longitude. Campanus, Koch and Regiomontanus build one great
 * circle per cusp and intersect it with the ecliptic through ecliptic_circle_intersection_deg,
 * keeping the point on the wanted side of the horizon; circle_cusps then fills the opposite cusps.
 */
#include "astrology/houses.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "astrology/angles.hpp"
#include "astrology/option_codes.hpp"
#include "numerics/conversions.hpp"

namespace orvix::native {

namespace {


// Intersections closer than this to the horizon plane count as on it.
constexpr double kHorizonSideTolerance = 1e-12;

// Placidus Newton iteration: at most 30 steps, each clamped to a sixth of a
// turn so that a flat stretch cannot throw the iterate onto the far root.
constexpr int kPlacidusMaxIterations = 30;
constexpr double kPlacidusStepLimitRad = kPi / 3.0;
constexpr double kPlacidusStepTolerance = 1e-12;
constexpr double kPlacidusFlatSlope = 1e-15;
constexpr double kPlacidusSemiArcSineLimit = 1e-12;
constexpr double kPlacidusRateDenominatorLimit = 1e-15;

// The reduction of the cusps of E, W, O and P: x - 360 floor(x / 360) with no
// guard, so that a sum just below a multiple of 360 stays 360.0.
double floor_reduce_deg(double x_deg) { return x_deg - 360.0 * std::floor(x_deg / 360.0); }


// [-pi, pi).
double wrap_radians(double x_rad) { return (x_rad + kPi) - kTwoPi * std::floor((x_rad + kPi) / kTwoPi) - kPi; }

// Right ascension and declination of an ecliptic longitude (latitude 0), radians.
double ecliptic_right_ascension(double lon_rad, double cos_e) {
    // tan RA = cos e tan lon, kept in the right quadrant by atan2, with a result in (-pi, pi].
    return std::atan2(std::sin(lon_rad) * cos_e, std::cos(lon_rad));
}
double ecliptic_declination(double lon_rad, double sin_e) { return std::asin(clamp_unit(std::sin(lon_rad) * sin_e)); }

// Ecliptic longitude of a unit equatorial vector, reduced, in degrees.
double ecliptic_longitude_deg(const Vec3& u, double sin_e, double cos_e) {
    // Rotates the vector about the x axis (the equinox direction) by the obliquity, so the
    // ecliptic-frame y is y cos e + z sin e.
    return normalize_degrees(std::atan2(u.y * cos_e + u.z * sin_e, u.x) * kRadiansToDegrees);
}

// Finds the ecliptic longitude whose right ascension lies the given fraction of its own semi-arc
// from the meridian: RA - ARMC = f DSA above the horizon, or RA - (ARMC + 180) = -f (180 - DSA)
// below. Newton steps use the analytic slope; the loop ends on a tiny step, a flat slope or after
// 30 steps, and returns the last iterate in every case.
double placidus_cusp(double armc_deg, double obliquity_deg, double lat_deg, double asc_deg, double fraction,
                     bool nocturnal) {
    const double a = armc_deg * kDegreesToRadians;
    const double e = obliquity_deg * kDegreesToRadians;
    const double sin_e = std::sin(e);
    const double cos_e = std::cos(e);
    const double tan_phi = std::tan(lat_deg * kDegreesToRadians);

    // The ascendant's hour-angle distance from the meridian, its diurnal semi-arc.
    const double asc_offset = reduce_radians(ecliptic_right_ascension(asc_deg * kDegreesToRadians, cos_e) - a);
    // An offset above pi is measured the other way round, so an offset of 300 degrees counts as
    // 60.
    const double asc_semi_arc = asc_offset > kPi ? kTwoPi - asc_offset : asc_offset;
    // The start trisects the ascendant's semi-arc instead of the unknown cusp's own: for f = 1/3
    // above the horizon it starts at ARMC + DSA_asc / 3.
    const double start_ra =
        nocturnal ? (a + kPi) - fraction * (kPi - asc_semi_arc) : a + fraction * asc_semi_arc;
    double lon = std::atan2(std::sin(start_ra), std::cos(start_ra) * cos_e);

    for (int iteration = 0; iteration < kPlacidusMaxIterations; ++iteration) {
        const double dec = ecliptic_declination(lon, sin_e);
        const double cos_semi_arc = std::tan(dec) * -tan_phi;
        // |cos SA| > 1 means the point never rises or never sets, so it has no semi-arc, and the
        // cusp, and with it the whole Placidus set, fails with std::domain_error.
        if (cos_semi_arc < -1.0 || cos_semi_arc > 1.0) {
            throw std::domain_error("placidus semi-arc event out of domain");
        }
        const double semi_arc = std::acos(cos_semi_arc);
        const double sin_semi_arc = std::sin(semi_arc);
        const double cos_dec = std::cos(dec);
        // d(SA)/d(lon) by the chain rule through the declination; where sin SA is near 0 (SA near
        // 0 or pi), the term is dropped instead of being divided by.
        const double semi_arc_rate = std::fabs(sin_semi_arc) < kPlacidusSemiArcSineLimit
                                         ? 0.0
                                         : (std::cos(lon) * sin_e / cos_dec) * (tan_phi / (cos_dec * cos_dec)) /
                                               sin_semi_arc;
        const double sin_lon = std::sin(lon);
        const double cos_lon = std::cos(lon);
        // d(RA)/d(lon) = cos e / (sin^2 lon cos^2 e + cos^2 lon); the denominator is at least
        // cos^2 e, so the guard only matters for an obliquity near 90.
        const double rate_denominator = sin_lon * sin_lon * cos_e * cos_e + cos_lon * cos_lon;
        const double ra_rate =
            std::fabs(rate_denominator) < kPlacidusRateDenominatorLimit ? 1.0 : cos_e / rate_denominator;
        const double slope = ra_rate - fraction * semi_arc_rate;
        if (std::fabs(slope) < kPlacidusFlatSlope) {
            break;
        }
        const double ra = ecliptic_right_ascension(lon, cos_e);
        // wrap_radians keeps the RA difference in [-pi, pi), so a cusp just across 0 Aries is not
        // off by a whole turn. At the equator SA is pi/2, and the diurnal residual vanishes at RA
        // = ARMC + 30 for f = 1/3.
        const double residual = nocturnal ? wrap_radians(ra - (a + kPi)) + fraction * (kPi - semi_arc)
                                          : wrap_radians(ra - a) - fraction * semi_arc;
        // Example: a residual of 1.5 rad over a slope of 1 asks for a step of 1.5 rad, but the
        // step is capped at pi/3 (about 1.047).
        const double step = std::clamp(residual / slope, -kPlacidusStepLimitRad, kPlacidusStepLimitRad);
        lon -= step;
        if (std::fabs(step) < kPlacidusStepTolerance) {
            break;
        }
    }
    return floor_reduce_deg(lon * kRadiansToDegrees);
}

HouseCusps equal_cusps(double first_deg) {
    HouseCusps cusps{};
    for (std::size_t i = 0; i < kHouseCount; ++i) {
        // Example: a first cusp of 330 gives 330, 0, 30 and so on, since 330 + 30 reduces to 0.
        cusps[i] = floor_reduce_deg(first_deg + 30.0 * static_cast<double>(i));
    }
    return cusps;
}

HouseCusps porphyry_cusps(double asc_deg, double mc_deg) {
    const double ic_deg = floor_reduce_deg(mc_deg + 180.0);
    const double dsc_deg = floor_reduce_deg(asc_deg + 180.0);
    // Each quadrant's width is measured eastward in [0, 360). Example: ASC 40 and MC 290 give IC
    // 110 and q1 = 70, putting cusps 2 and 3 at 63.33 and 86.67; q4 = -250 reduces to 110, putting
    // cusp 12 at 363.33, reduced to 3.33.
    const double q1 = floor_reduce_deg(ic_deg - asc_deg);
    const double q2 = floor_reduce_deg(dsc_deg - ic_deg);
    const double q3 = floor_reduce_deg(mc_deg - dsc_deg);
    const double q4 = floor_reduce_deg(asc_deg - mc_deg);
    return {asc_deg,
            floor_reduce_deg(asc_deg + q1 / 3.0),
            floor_reduce_deg(asc_deg + 2.0 * q1 / 3.0),
            ic_deg,
            floor_reduce_deg(ic_deg + q2 / 3.0),
            floor_reduce_deg(ic_deg + 2.0 * q2 / 3.0),
            dsc_deg,
            floor_reduce_deg(dsc_deg + q3 / 3.0),
            floor_reduce_deg(dsc_deg + 2.0 * q3 / 3.0),
            mc_deg,
            floor_reduce_deg(mc_deg + q4 / 3.0),
            floor_reduce_deg(mc_deg + 2.0 * q4 / 3.0)};
}

HouseCusps placidus_cusps(double armc_deg, double obliquity_deg, double lat_deg) {
    const double asc_deg = asc_from_armc(armc_deg, obliquity_deg, lat_deg);
    const double mc_deg = mc_from_armc(armc_deg, obliquity_deg);
    // Fractions 1/3 and 2/3 of the diurnal semi-arc give cusps 11 and 12; on the nocturnal side
    // 1/3 lies next to the IC, so it gives cusp 3 and 2/3 gives cusp 2.
    const double c11 = placidus_cusp_diurnal(armc_deg, obliquity_deg, lat_deg, asc_deg, 1.0 / 3.0);
    const double c12 = placidus_cusp_diurnal(armc_deg, obliquity_deg, lat_deg, asc_deg, 2.0 / 3.0);
    const double c3 = placidus_cusp_nocturnal(armc_deg, obliquity_deg, lat_deg, asc_deg, 1.0 / 3.0);
    const double c2 = placidus_cusp_nocturnal(armc_deg, obliquity_deg, lat_deg, asc_deg, 2.0 / 3.0);
    return {asc_deg,
            c2,
            c3,
            floor_reduce_deg(mc_deg + 180.0),
            floor_reduce_deg(c11 + 180.0),
            floor_reduce_deg(c12 + 180.0),
            floor_reduce_deg(asc_deg + 180.0),
            floor_reduce_deg(c2 + 180.0),
            floor_reduce_deg(c3 + 180.0),
            mc_deg,
            c11,
            c12};
}

// What the house circles of C, K and R start from: the ascendant, the MC
// (with C and R its upper culmination), the IC, the horizon and the
// ecliptic's axis.
struct CircleChart {
    double asc_deg;
    double mc_deg;
    double ic_deg;
    HorizonBasis basis;
    Vec3 ecliptic_axis;
};

CircleChart circle_chart(double armc_deg, double obliquity_deg, double lat_deg, bool upper_culmination) {
    const double computed_mc_deg = mc_from_armc(armc_deg, obliquity_deg);
    // With upper_culmination, a MC below the horizon is replaced by the IC; the ascendant is never
    // adjusted.
    const double mc_deg =
        upper_culmination ? mc_upper_culmination(computed_mc_deg, obliquity_deg, lat_deg) : computed_mc_deg;
    return {asc_from_armc(armc_deg, obliquity_deg, lat_deg), mc_deg, normalize_degrees(mc_deg + 180.0),
            local_horizon_basis(armc_deg, lat_deg), ecliptic_pole(obliquity_deg)};
}

// Cusps 2 and 3 below the horizon between the ascendant and the IC, 11 and 12
// above it between the MC and the ascendant, on the circle each `circle` call
// picks, then the opposite cusps.
template <typename CircleCusp>
HouseCusps circle_cusps(const CircleChart& chart, CircleCusp&& circle) {
    const double c2 = circle(2, HorizonSide::below, chart.asc_deg, chart.ic_deg);
    const double c3 = circle(3, HorizonSide::below, chart.asc_deg, chart.ic_deg);
    const double c11 = circle(11, HorizonSide::above, chart.mc_deg, chart.asc_deg);
    const double c12 = circle(12, HorizonSide::above, chart.mc_deg, chart.asc_deg);
    return fill_twelve_cusps(chart.asc_deg, chart.mc_deg, c2, c3, c11, c12);
}

// Koch keeps the MC as computed, even where it culminates below the horizon.
HouseCusps koch_cusps(double armc_deg, double obliquity_deg, double lat_deg) {
    const CircleChart chart = circle_chart(armc_deg, obliquity_deg, lat_deg, false);
    const double e = obliquity_deg * kDegreesToRadians;
    const double mc = chart.mc_deg * kDegreesToRadians;
    // tan(lat) tan(dec(MC)) as the sines over the cosines (the zenith's and
    // the MC's distances from the polar axis), clamped: where the MC never
    // rises or never sets its semi-arc is taken as 0 or 180.
    const double zenith_equatorial = std::hypot(chart.basis.zenith.x, chart.basis.zenith.y);
    // hypot(cos lon, cos e sin lon) equals cos dec, since sin dec = sin e sin lon, and the
    // zenith's part equals |cos lat|, so x = tan lat tan dec(MC); x stays 0 when either cosine is
    // 0.
    const double mc_equatorial = std::hypot(std::cos(mc), std::cos(e) * std::sin(mc));
    double x = 0.0;
    if (zenith_equatorial > 0.0 && mc_equatorial > 0.0) {
        x = clamp_unit((std::sin(lat_deg * kDegreesToRadians) * std::sin(e) * std::sin(mc)) /
                       (zenith_equatorial * mc_equatorial));
    }
    // SA is the MC's diurnal semi-arc and AD its ascensional difference; x = 0 gives SA 90 and AD
    // 0.
    const double semi_arc_deg = std::acos(-x) * kRadiansToDegrees;
    const double ascensional_difference_deg = std::asin(x) * kRadiansToDegrees;
    // Oblique ascensions below the horizon count back from ARMC + 180 + AD, and those above count
    // forward from ARMC - AD, in thirds of SA. At the equator this gives ARMC + 120, 150, 30 and
    // 60 for cusps 2, 3, 11 and 12.
    const double below_base = armc_deg + 180.0 + ascensional_difference_deg;
    const double above_base = armc_deg - ascensional_difference_deg;
    return circle_cusps(chart, [&](int cusp, HorizonSide side, double from_deg, double to_deg) {
        const double oblique_ascension_deg = cusp == 2    ? below_base - 2.0 * semi_arc_deg / 3.0
                                             : cusp == 3  ? below_base - semi_arc_deg / 3.0
                                             : cusp == 11 ? above_base + semi_arc_deg / 3.0
                                                          : above_base + 2.0 * semi_arc_deg / 3.0;
        return house_circle_ecliptic_cusp(oblique_ascension_deg, lat_deg, chart.ecliptic_axis, chart.basis, side,
                                          from_deg, to_deg);
    });
}

HouseCusps regiomontanus_cusps(double armc_deg, double obliquity_deg, double lat_deg) {
    const CircleChart chart = circle_chart(armc_deg, obliquity_deg, lat_deg, true);
    const double tan_phi = std::tan(lat_deg * kDegreesToRadians);
    // At latitude 45 (tan = 1), pole30 = atan(0.5) = 26.57 and pole60 = atan(0.866) = 40.89; at
    // the equator both are 0.
    const double pole30_deg = std::atan(std::sin(30.0 * kDegreesToRadians) * tan_phi) * kRadiansToDegrees;
    const double pole60_deg = std::atan(std::sin(60.0 * kDegreesToRadians) * tan_phi) * kRadiansToDegrees;
    return circle_cusps(chart, [&](int cusp, HorizonSide side, double from_deg, double to_deg) {
        // Cusps 2, 3, 11 and 12 at ARMC + 120, 150, 30 and 60.
        const double offset_deg = cusp == 2 ? 120.0 : cusp == 3 ? 150.0 : cusp == 11 ? 30.0 : 60.0;
        // Cusps 12 and 2 lie 60 degrees of the equator from the meridian or anti-meridian, and
        // cusps 11 and 3 lie 30, hence the pole each takes.
        const double pole_deg = cusp == 2 || cusp == 12 ? pole60_deg : pole30_deg;
        return house_circle_ecliptic_cusp(armc_deg + offset_deg, pole_deg, chart.ecliptic_axis, chart.basis, side,
                                          from_deg, to_deg);
    });
}

HouseCusps campanus_cusps(double armc_deg, double obliquity_deg, double lat_deg) {
    const CircleChart chart = circle_chart(armc_deg, obliquity_deg, lat_deg, true);
    return circle_cusps(chart, [&](int cusp, HorizonSide side, double from_deg, double to_deg) {
        // Prime-vertical altitudes -30, -60, 60 and 30 for cusps 2, 3, 11 and 12.
        const double prime_vertical_deg = cusp == 2 ? 60.0 : cusp == 3 ? 30.0 : cusp == 11 ? 150.0 : 120.0;
        // The normal zenith sin t + east cos t is perpendicular to the horizon's north-south line,
        // so every such circle passes through the north and south points: t = 0 gives the meridian
        // and t = 90 the horizon.
        return campanus_circle_ecliptic_cusp(prime_vertical_deg, chart.ecliptic_axis, chart.basis, side, from_deg,
                                             to_deg);
    });
}

}  // namespace

HouseSystem house_system_from_code(std::string_view code) {
    // Only the first character is read: "Placidus" and "P" both select Placidus, while a lowercase
    // "p" is rejected.
    if (code.empty()) {
        throw std::invalid_argument("House system code cannot be empty");
    }
    switch (code.front()) {
        case 'C':
            return HouseSystem::campanus;
        case 'E':
            return HouseSystem::equal;
        case 'K':
            return HouseSystem::koch;
        case 'O':
            return HouseSystem::porphyry;
        case 'P':
            return HouseSystem::placidus;
        case 'R':
            return HouseSystem::regiomontanus;
        case 'W':
            return HouseSystem::whole_sign;
        default:
            throw std::invalid_argument("Unsupported native house system: " + first_code_character(code));
    }
}

HouseCusps calculate_houses_cusps(double armc_deg, double obliquity_deg, double lat_deg, double asc_deg,
                                  double mc_deg, HouseSystem system) {
    // C, K, P and R read ARMC, obliquity and latitude and recompute the ascendant and MC
    // themselves; asc_deg is read only by E, O and W, and mc_deg only by O.
    switch (system) {
        case HouseSystem::campanus:
            return campanus_cusps(armc_deg, obliquity_deg, lat_deg);
        case HouseSystem::equal:
            return equal_cusps(asc_deg);
        case HouseSystem::koch:
            return koch_cusps(armc_deg, obliquity_deg, lat_deg);
        case HouseSystem::porphyry:
            return porphyry_cusps(asc_deg, mc_deg);
        case HouseSystem::placidus:
            return placidus_cusps(armc_deg, obliquity_deg, lat_deg);
        case HouseSystem::regiomontanus:
            return regiomontanus_cusps(armc_deg, obliquity_deg, lat_deg);
        case HouseSystem::whole_sign:
            break;
    }
    // Whole sign starts at the ascendant's sign: 47.3 gives 30, then every 30 degrees after it.
    return equal_cusps(30.0 * std::floor(asc_deg / 30.0));
}

HouseCusps calculate_houses_cusps(double armc_deg, double obliquity_deg, double lat_deg, double asc_deg,
                                  double mc_deg, std::string_view system) {
    return calculate_houses_cusps(armc_deg, obliquity_deg, lat_deg, asc_deg, mc_deg, house_system_from_code(system));
}

HorizonBasis local_horizon_basis(double armc_deg, double lat_deg) {
    const double a = armc_deg * kDegreesToRadians;
    const double phi = lat_deg * kDegreesToRadians;
    const double sin_a = std::sin(a);
    const double cos_a = std::cos(a);
    const double sin_phi = std::sin(phi);
    const double cos_phi = std::cos(phi);
    // Holds the zenith at right ascension ARMC and declination lat, the horizontal unit vector
    // toward the north (the zenith's derivative in latitude), and the east point at right
    // ascension ARMC + 90; the three are mutually perpendicular.
    return {Vec3(cos_phi * cos_a, cos_phi * sin_a, sin_phi), Vec3(-sin_phi * cos_a, -sin_phi * sin_a, cos_phi),
            Vec3(-sin_a, cos_a, 0.0)};
}

double mc_upper_culmination(double mc_deg, double obliquity_deg, double lat_deg) {
    const double dec = ecliptic_declination(mc_deg * kDegreesToRadians, std::sin(obliquity_deg * kDegreesToRadians));
    const double phi = lat_deg * kDegreesToRadians;
    // The sum is cos(lat - dec), the sine of the MC's altitude on the meridian. At latitude 80, a
    // MC at declination -23.4 lies 103.4 from the zenith, so the IC is returned.
    if (std::sin(phi) * std::sin(dec) + std::cos(phi) * std::cos(dec) < 0.0) {
        return normalize_degrees(mc_deg + 180.0);
    }
    return mc_deg;
}

HouseCusps fill_twelve_cusps(double c1_deg, double c10_deg, double c2_deg, double c3_deg, double c11_deg,
                             double c12_deg) {
    const auto opposite = [](double deg) { return normalize_degrees(deg + 180.0); };
    return {normalize_degrees(c1_deg),  normalize_degrees(c2_deg),  normalize_degrees(c3_deg),
            opposite(c10_deg),          opposite(c11_deg),          opposite(c12_deg),
            opposite(c1_deg),           opposite(c2_deg),           opposite(c3_deg),
            normalize_degrees(c10_deg), normalize_degrees(c11_deg), normalize_degrees(c12_deg)};
}

Vec3 ecliptic_pole(double obliquity_deg) {
    const double e = obliquity_deg * kDegreesToRadians;
    // The ecliptic's north pole in equatorial coordinates, the z axis tilted by e about the
    // equinox direction: e = 23.44 gives (0, -0.398, 0.917).
    return Vec3(0.0, -std::sin(e), std::cos(e));
}

double ecliptic_circle_intersection_deg(const Vec3& normal, const Vec3& zenith, const Vec3& ecliptic_pole,
                                        HorizonSide side, double arc_start_deg, double arc_end_deg) {
    // sin e and cos e are read back from the pole, so the pole must be the one ecliptic_pole
    // builds.
    const double sin_e = -ecliptic_pole.y;
    const double cos_e = ecliptic_pole.z;
    // The cross product is perpendicular to both normals, so it and its negation are the two
    // points the circle shares with the ecliptic.
    const Vec3 first = cross(normal, ecliptic_pole).unit();
    const Vec3 second = first * -1.0;
    const double first_deg = ecliptic_longitude_deg(first, sin_e, cos_e);
    // Negation is exact, so the height of the second point is exactly the
    // negated height of the first; its longitude is needed only when chosen.
    const double first_height = dot(zenith, first);
    const double second_height = -first_height;
    const double tolerance = kHorizonSideTolerance;
    // Since second_height is exactly -first_height, a point is chosen only when its height clears
    // 1e-12 on the wanted side; heights within the tolerance fall through to the arc test.
    const bool first_wanted = side == HorizonSide::above ? first_height > tolerance && second_height < -tolerance
                                                         : first_height < -tolerance && second_height > tolerance;
    if (first_wanted) {
        return first_deg;
    }
    const bool second_wanted = side == HorizonSide::above ? second_height > tolerance && first_height < -tolerance
                                                          : second_height < -tolerance && first_height > tolerance;
    if (second_wanted) {
        return ecliptic_longitude_deg(second, sin_e, cos_e);
    }
    // Both points on the horizon: the bounding arc of the cusp decides.
    const double opposite_deg = normalize_degrees(first_deg + 180.0);
    // The cusp's arc runs eastward from arc_start for arc_width degrees, and a candidate inside it
    // wins. Example: for an arc from 30 to 120 and a first point at 250, 220 is not below 90, but
    // the opposite point 70 gives 40, so 70 is returned.
    const double arc_width_deg = floor_reduce_deg(arc_end_deg - arc_start_deg);
    if (arc_width_deg > floor_reduce_deg(first_deg - arc_start_deg)) {
        return first_deg;
    }
    if (arc_width_deg > floor_reduce_deg(opposite_deg - arc_start_deg)) {
        return opposite_deg;
    }
    // When neither point lies inside the arc, the one nearer the arc's midpoint is returned, the
    // first on a tie.
    const double midpoint_deg = normalize_degrees(arc_start_deg + arc_width_deg / 2.0);
    return nearer_candidate_deg(first_deg, opposite_deg, midpoint_deg);
}

double house_circle_ecliptic_cusp(double oblique_ascension_deg, double pole_deg, const Vec3& ecliptic_pole,
                                  const HorizonBasis& basis, HorizonSide side, double arc_start_deg,
                                  double arc_end_deg) {
    const double oa = oblique_ascension_deg * kDegreesToRadians;
    const double p = pole_deg * kDegreesToRadians;
    // The nadir of that place.
    const Vec3 normal(-std::cos(p) * std::sin(oa), std::cos(p) * std::cos(oa), -std::sin(p));
    return ecliptic_circle_intersection_deg(normal, basis.zenith, ecliptic_pole, side, arc_start_deg, arc_end_deg);
}

double campanus_circle_ecliptic_cusp(double prime_vertical_deg, const Vec3& ecliptic_pole, const HorizonBasis& basis,
                                     HorizonSide side, double arc_start_deg, double arc_end_deg) {
    const double t = prime_vertical_deg * kDegreesToRadians;
    const Vec3 normal = basis.zenith * std::sin(t) + basis.east * std::cos(t);
    return ecliptic_circle_intersection_deg(normal, basis.zenith, ecliptic_pole, side, arc_start_deg, arc_end_deg);
}

double placidus_cusp_diurnal(double armc_deg, double obliquity_deg, double lat_deg, double asc_deg,
                             double fraction) {
    return placidus_cusp(armc_deg, obliquity_deg, lat_deg, asc_deg, fraction, false);
}

double placidus_cusp_nocturnal(double armc_deg, double obliquity_deg, double lat_deg, double asc_deg,
                               double fraction) {
    return placidus_cusp(armc_deg, obliquity_deg, lat_deg, asc_deg, fraction, true);
}

}  // namespace orvix::native

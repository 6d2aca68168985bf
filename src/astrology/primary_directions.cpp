#include "astrology/primary_directions.hpp"

#include <cmath>
#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>

#include "astrology/option_codes.hpp"
#include "numerics/conversions.hpp"

namespace orvix::native {

namespace {

// A circle of position closer than this to the horizon's N-S axis is
// undefined, except for a pole point seen from the equator.
constexpr double kSingularCircleNorm = 1e-15;
constexpr double kPoleDeclinationDeg = 89.999999999;
constexpr double kEquatorLatitudeDeg = 1e-9;
constexpr double kMinimumSemiArcDeg = 1e-9;
// Rounding lets |tan(dec) tan(pole)| and the like exceed 1 by a few ulps;
// up to this bound the argument is clamped, beyond it there is no solution.
constexpr double kSphericalArgumentLimit = 1.000000000001;

// The sine or cosine `x` of an inverse trigonometric call, checked and
// clamped; `prefix` names the caller in the messages.
double spherical_argument(double x, const char* prefix) {
    if (!std::isfinite(x)) {
        throw std::invalid_argument(std::string(prefix) + " requires a finite spherical argument");
    }
    if (x < -kSphericalArgumentLimit || x > kSphericalArgumentLimit) {
        throw std::domain_error(std::string(prefix) + " has no real spherical solution");
    }
    return clamp_unit(x);
}

bool open_latitude(double geo_lat_deg) { return std::isfinite(geo_lat_deg) && geo_lat_deg > -90.0 && geo_lat_deg < 90.0; }

}  // namespace

double campanus_regio_sin_zenith_distance(double dec_deg, double ha_deg, double geo_lat_deg) {
    if (!open_latitude(geo_lat_deg)) {
        throw std::invalid_argument("Campanus-Regiomontanus geometry requires geographic latitude in (-90, 90)");
    }
    if (!std::isfinite(dec_deg) || !std::isfinite(ha_deg)) {
        throw std::invalid_argument("Campanus-Regiomontanus geometry requires finite equatorial coordinates");
    }
    const double dec = dec_deg * kDegreesToRadians;
    const double ha = ha_deg * kDegreesToRadians;
    const double lat = geo_lat_deg * kDegreesToRadians;
    const double east = std::sin(ha) * std::cos(dec);
    const double zenith = std::cos(lat) * std::cos(dec) * std::cos(ha) + std::sin(dec) * std::sin(lat);
    const double norm = std::hypot(east, zenith);
    if (norm > kSingularCircleNorm) {
        return std::fabs(east) / norm;
    }
    if (std::fabs(dec_deg) >= kPoleDeclinationDeg && std::fabs(geo_lat_deg) <= kEquatorLatitudeDeg) {
        return 1.0;
    }
    throw std::domain_error("Campanus-Regiomontanus house circle is singular at the horizon axis");
}

double regiomontanus_pole_height(double dec_deg, double ha_deg, double geo_lat_deg) {
    const double s = campanus_regio_sin_zenith_distance(dec_deg, ha_deg, geo_lat_deg);
    const double x = spherical_argument(std::sin(geo_lat_deg * kDegreesToRadians) * s, "Campanus-Regiomontanus pole");
    return std::asin(x) * kRadiansToDegrees;
}

double topocentric_pole_height(double ha_deg, double dsa_deg, double nsa_deg, bool upper, double geo_lat_deg) {
    if (!open_latitude(geo_lat_deg)) {
        throw std::invalid_argument("Topocentric pole requires geographic latitude in (-90, 90)");
    }
    if (!std::isfinite(ha_deg)) {
        throw std::invalid_argument("Topocentric pole requires finite equatorial coordinates");
    }
    const double semi_arc = upper ? dsa_deg : nsa_deg;
    if (semi_arc <= kMinimumSemiArcDeg) {
        throw std::domain_error("Topocentric pole requires a non-zero semi-arc");
    }
    const double meridian_distance = upper ? std::fabs(ha_deg) : 180.0 - std::fabs(ha_deg);
    return std::atan(std::tan(geo_lat_deg * kDegreesToRadians) * meridian_distance / semi_arc) * kRadiansToDegrees;
}

namespace {

double tangent_of_degrees(double angle_deg) { return std::tan(angle_deg * kDegreesToRadians); }

// under_pole_w with the two tangents given, so that a matrix computes them
// once per point; the same operations on the same values as the pair form.
double oblique_w(double ra_deg, double dec_deg, double pole_deg, double tan_dec, double tan_pole, bool is_eastern) {
    if (!std::isfinite(ra_deg) || !std::isfinite(dec_deg) || !std::isfinite(pole_deg)) {
        throw std::invalid_argument("Oblique ascension under pole requires finite coordinates");
    }
    const double x = spherical_argument(tan_dec * tan_pole, "Oblique ascension under pole");
    const double ascensional_difference = std::asin(x) * kRadiansToDegrees;
    return normalize_degrees(is_eastern ? ra_deg - ascensional_difference : ra_deg + ascensional_difference);
}

}  // namespace

double under_pole_w(double ra_deg, double dec_deg, double pole_deg, bool is_eastern) {
    return oblique_w(ra_deg, dec_deg, pole_deg, tangent_of_degrees(dec_deg), tangent_of_degrees(pole_deg), is_eastern);
}

double under_pole_arc(double sig_ra_deg, double sig_dec_deg, bool sig_is_eastern, double prom_ra_deg,
                      double prom_dec_deg, double pole_deg) {
    const double sig_w = under_pole_w(sig_ra_deg, sig_dec_deg, pole_deg, sig_is_eastern);
    const double prom_w = under_pole_w(prom_ra_deg, prom_dec_deg, pole_deg, sig_is_eastern);
    return normalize_degrees(prom_w - sig_w);
}

double regiomontanus_under_pole_arc(double sig_ra_deg, double sig_dec_deg, double sig_ha_deg, bool sig_is_eastern,
                                    double prom_ra_deg, double prom_dec_deg, double geo_lat_deg) {
    const double pole_deg = regiomontanus_pole_height(sig_dec_deg, sig_ha_deg, geo_lat_deg);
    return under_pole_arc(sig_ra_deg, sig_dec_deg, sig_is_eastern, prom_ra_deg, prom_dec_deg, pole_deg);
}

double topocentric_under_pole_arc(double sig_ra_deg, double sig_dec_deg, double sig_ha_deg, double sig_dsa_deg,
                                  double sig_nsa_deg, bool sig_upper, bool sig_is_eastern, double prom_ra_deg,
                                  double prom_dec_deg, double geo_lat_deg) {
    const double pole_deg = topocentric_pole_height(sig_ha_deg, sig_dsa_deg, sig_nsa_deg, sig_upper, geo_lat_deg);
    return under_pole_arc(sig_ra_deg, sig_dec_deg, sig_is_eastern, prom_ra_deg, prom_dec_deg, pole_deg);
}

void require_under_pole_method_code(std::string_view method) {
    if (method.empty()) {
        throw std::invalid_argument("Primary direction method code cannot be empty");
    }
}

UnderPoleMethod under_pole_method(std::string_view method) {
    require_under_pole_method_code(method);
    switch (method[0]) {
        case 'C':
        case 'M':
        case 'R':
            return UnderPoleMethod::regiomontanus;
        case 'T':
            return UnderPoleMethod::topocentric;
        default:
            throw std::invalid_argument("Unknown under-pole method code: " + first_code_character(method));
    }
}

namespace {

double significator_pole(const NativeSpeculumPoint& sig, double geo_lat_deg, UnderPoleMethod method) {
    if (method == UnderPoleMethod::regiomontanus) {
        return regiomontanus_pole_height(sig.dec, sig.ha, geo_lat_deg);
    }
    return topocentric_pole_height(sig.ha, sig.dsa, sig.nsa, sig.upper, geo_lat_deg);
}

double directed_arc(const NativeSpeculumPoint& sig, const NativeSpeculumPoint& prom, double geo_lat_deg,
                    UnderPoleMethod method) {
    return under_pole_arc(sig.ra, sig.dec, sig.is_eastern, prom.ra, prom.dec,
                          significator_pole(sig, geo_lat_deg, method));
}

// What every cell of a matrix row or column needs of one point as
// significator: its pole and its own W under that pole, with the tangents
// the other W's are made of. A failure of the pole or of the own W is the one
// the pair function would raise first for this significator; it is kept and
// raised by each cell that reaches it.
struct OwnPole {
    double tan_dec = 0.0;
    double pole_deg = 0.0;
    double tan_pole = 0.0;
    double own_w = 0.0;
    std::exception_ptr failure;
};

std::vector<OwnPole> own_poles(const std::vector<NativeSpeculumPoint>& points, double geo_lat_deg,
                               UnderPoleMethod method) {
    std::vector<OwnPole> poles(points.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
        const NativeSpeculumPoint& point = points[k];
        OwnPole& own = poles[k];
        own.tan_dec = tangent_of_degrees(point.dec);
        try {
            own.pole_deg = significator_pole(point, geo_lat_deg, method);
            own.tan_pole = tangent_of_degrees(own.pole_deg);
            own.own_w = oblique_w(point.ra, point.dec, own.pole_deg, own.tan_dec, own.tan_pole, point.is_eastern);
        } catch (...) {
            own.failure = std::current_exception();
        }
    }
    return poles;
}

// Arc from significator `sig` to promissor `prom` as under_pole_arc gives
// it: W of the promissor under the significator's pole, on its side, less the
// significator's own W.
double matrix_arc(const std::vector<NativeSpeculumPoint>& points, const std::vector<OwnPole>& poles, std::size_t sig,
                  std::size_t prom) {
    const OwnPole& own = poles[sig];
    if (own.failure) {
        std::rethrow_exception(own.failure);
    }
    const NativeSpeculumPoint& promissor = points[prom];
    const double prom_w = oblique_w(promissor.ra, promissor.dec, own.pole_deg, poles[prom].tan_dec, own.tan_pole,
                                    points[sig].is_eastern);
    return normalize_degrees(prom_w - own.own_w);
}

}  // namespace

DirectionArcs under_pole_pair_arcs(const NativeSpeculumPoint& sig, const NativeSpeculumPoint& prom,
                                   double geo_lat_deg, UnderPoleMethod method) {
    DirectionArcs arcs;
    arcs.direct = directed_arc(sig, prom, geo_lat_deg, method);
    arcs.converse = directed_arc(prom, sig, geo_lat_deg, method);
    return arcs;
}

DirectionMatrix under_pole_arcs_matrix(const std::vector<NativeSpeculumPoint>& points, double geo_lat_deg,
                                       std::string_view method) {
    // With fewer than two points there is no pair, and the code is not read.
    if (points.size() < 2) {
        return direction_matrix(points.size(), [](std::size_t, std::size_t) { return DirectionArcs{}; });
    }
    const std::vector<OwnPole> poles = own_poles(points, geo_lat_deg, under_pole_method(method));
    return direction_matrix(points.size(), [&](std::size_t sig, std::size_t prom) {
        DirectionArcs arcs;
        arcs.direct = matrix_arc(points, poles, sig, prom);
        arcs.converse = matrix_arc(points, poles, prom, sig);
        return arcs;
    });
}

}  // namespace orvix::native

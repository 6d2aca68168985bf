// Primary directions under the pole of the significator: the turn of the
// sphere after which the promissor reaches the significator's circle of
// position, measured in oblique ascension (east) or descension (west) under
// that circle's pole. The pole comes from the Campanus-Regiomontanus circle
// through the north and south points of the horizon, or from the topocentric
// proportional semi-arc law. Degrees at every interface; arcs in [0, 360).
#pragma once

#include <string_view>
#include <vector>

#include "astrology/direction_matrix.hpp"
#include "astrology/direction_point.hpp"

namespace orvix::native {

// Sine of the zenith distance at which the point's circle of position meets
// the prime vertical, |e| / hypot(e, z) with e the east-west and z the zenith
// component; 1 for a pole point on the equator. Throws std::invalid_argument
// for a latitude outside (-90, 90) or non-finite coordinates, and
// std::domain_error where the circle is undefined (point on the N-S axis).
double campanus_regio_sin_zenith_distance(double dec_deg, double ha_deg, double geo_lat_deg);

// Pole of the Regiomontanus circle of position: asin(sin(geo_lat) * s).
double regiomontanus_pole_height(double dec_deg, double ha_deg, double geo_lat_deg);

// Topocentric pole: atan(tan(geo_lat) * meridian distance / semi-arc), with
// the diurnal semi-arc and |ha| when upper, else the nocturnal semi-arc and
// 180 - |ha|. A semi-arc <= 1e-9 throws std::domain_error.
double topocentric_pole_height(double ha_deg, double dsa_deg, double nsa_deg, bool upper, double geo_lat_deg);

// Oblique ascension (eastern) or descension (western) under the pole:
// ra -+ asin(tan(dec) * tan(pole)), reduced to [0, 360).
double under_pole_w(double ra_deg, double dec_deg, double pole_deg, bool is_eastern);

// W(promissor) - W(significator) under one pole, reduced; the promissor is
// taken on the significator's side of the meridian.
double under_pole_arc(double sig_ra_deg, double sig_dec_deg, bool sig_is_eastern, double prom_ra_deg,
                      double prom_dec_deg, double pole_deg);

double regiomontanus_under_pole_arc(double sig_ra_deg, double sig_dec_deg, double sig_ha_deg, bool sig_is_eastern,
                                    double prom_ra_deg, double prom_dec_deg, double geo_lat_deg);

double topocentric_under_pole_arc(double sig_ra_deg, double sig_dec_deg, double sig_ha_deg, double sig_dsa_deg,
                                  double sig_nsa_deg, bool sig_upper, bool sig_is_eastern, double prom_ra_deg,
                                  double prom_dec_deg, double geo_lat_deg);

// Codes C, M and R select the Regiomontanus pole, T the topocentric one.
enum class UnderPoleMethod { regiomontanus, topocentric };

// Throws std::invalid_argument for an empty method string.
void require_under_pole_method_code(std::string_view method);

// The method of the first character of a UTF-8 string; throws
// std::invalid_argument when empty or unknown (case-sensitive).
UnderPoleMethod under_pole_method(std::string_view method);

// (direct, converse) of one pair; the converse swaps the roles, so its pole
// is the promissor's. The direct arc is computed (and may fail) first.
DirectionArcs under_pole_pair_arcs(const NativeSpeculumPoint& sig, const NativeSpeculumPoint& prom,
                                   double geo_lat_deg, UnderPoleMethod method);

// Every ordered pair of points as under_pole_pair_arcs computes it. The
// method code is examined only with two or more points, before any arc.
DirectionMatrix under_pole_arcs_matrix(const std::vector<NativeSpeculumPoint>& points, double geo_lat_deg,
                                       std::string_view method);

}  // namespace orvix::native

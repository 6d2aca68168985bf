/*
 * Each arc maps the significator's temporal fraction onto the promissor's semi-arcs as a required
 * hour angle, subtracts the promissor's hour angle and reduces the result; the converse uses
 * swapped roles or 360 minus direct.
 */
#include "astrology/placidian_directions.hpp"

#include "numerics/conversions.hpp"

namespace orvix::native {

double placidian_required_ha(double f, double dsa_deg, double nsa_deg) {
    if (f > 1.0) {
        // Past the diurnal semi-arc, the excess runs into the nocturnal one: f = 1.5, dsa 100, nsa
        // 80 gives 100 + 0.5 * 80 = 140.
        return dsa_deg + (f - 1.0) * nsa_deg;
    }
    if (f < -1.0) {
        // Mirror of the case above on the western side: f = -1.5 with the same semi-arcs gives
        // -140.
        return -dsa_deg - (-f - 1.0) * nsa_deg;
    }
    return f * dsa_deg;
}

double placidian_mundane_arc(double sig_f, double prom_ha_deg, double prom_dsa_deg, double prom_nsa_deg) {
    // Example: required 40 and hour angle 70 give -30, reduced to 330.
    return normalize_degrees(placidian_required_ha(sig_f, prom_dsa_deg, prom_nsa_deg) - prom_ha_deg);
}

PlacidianConverse placidian_converse_mode(std::string_view converse_mode) {
    if (!converse_mode.empty() && (converse_mode[0] == 'N' || converse_mode[0] == 'n')) {
        return PlacidianConverse::complement;
    }
    return PlacidianConverse::swapped_roles;
}

DirectionArcs placidian_pair_arcs(const NativeSpeculumPoint& sig, const NativeSpeculumPoint& prom,
                                  PlacidianConverse converse) {
    DirectionArcs arcs;
    arcs.direct = placidian_mundane_arc(sig.f, prom.ha, prom.dsa, prom.nsa);
    // The complement of a zero arc is 360, which the reduction turns into 0.
    arcs.converse = converse == PlacidianConverse::complement
                        ? normalize_degrees(360.0 - arcs.direct)
                        : placidian_mundane_arc(prom.f, sig.ha, sig.dsa, sig.nsa);
    return arcs;
}

DirectionMatrix placidian_arcs_matrix(const std::vector<NativeSpeculumPoint>& points, PlacidianConverse converse) {
    return direction_matrix(points.size(), [&](std::size_t sig, std::size_t prom) {
        return placidian_pair_arcs(points[sig], points[prom], converse);
    });
}

}  // namespace orvix::native

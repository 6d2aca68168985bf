// Placidian mundane primary directions: the significator's temporal fraction
// of its semi-arcs is carried over to the promissor's own semi-arcs, and the
// arc is the promissor's hour angle still to be covered until it reaches that
// proportional place. Degrees; arcs in [0, 360).
#pragma once

#include <string_view>
#include <vector>

#include "astrology/direction_matrix.hpp"
#include "astrology/direction_point.hpp"

namespace orvix::native {

// Hour angle at temporal fraction f, not reduced: f * dsa within the diurnal
// semi-arc (|f| <= 1), continued through the nocturnal one beyond it.
double placidian_required_ha(double f, double dsa_deg, double nsa_deg);

// placidian_required_ha(sig_f, prom semi-arcs) - prom_ha, reduced. Non-finite
// input gives NaN; nothing throws.
double placidian_mundane_arc(double sig_f, double prom_ha_deg, double prom_dsa_deg, double prom_nsa_deg);

// Swapped roles (the promissor's fraction carried to the significator), or
// the complement 360 - direct.
enum class PlacidianConverse { swapped_roles, complement };

// First character N or n: complement; anything else, the empty string
// included: swapped roles.
PlacidianConverse placidian_converse_mode(std::string_view converse_mode);

DirectionArcs placidian_pair_arcs(const NativeSpeculumPoint& sig, const NativeSpeculumPoint& prom,
                                  PlacidianConverse converse);

// Every ordered pair of points as placidian_pair_arcs computes it.
DirectionMatrix placidian_arcs_matrix(const std::vector<NativeSpeculumPoint>& points, PlacidianConverse converse);

}  // namespace orvix::native

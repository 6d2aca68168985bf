/*
 * Subtracts an observer's geocentric position and velocity from a source evaluator's state at the
 * same epoch. The site is rebuilt on each call from the stored geodetic degrees and metres on the
 * WGS-84 ellipsoid, then turned into the source's frame by Greenwich mean sidereal time.
 */
#include "ephemeris/topocentric_evaluator.hpp"

#include <cmath>
#include <utility>

#include "numerics/conversions.hpp"
#include "numerics/require_present.hpp"
#include "time_orientation/sidereal.hpp"

namespace orvix::native {
namespace {

constexpr double earth_rotation_rad_per_day = 6.30038736;

}  // namespace

TopocentricEvaluator::TopocentricEvaluator(std::shared_ptr<IEvaluator> source, double lat_deg, double lon_deg,
                                           double elevation_m)
    : source_(std::move(source)), lat_deg_(lat_deg), lon_deg_(lon_deg), elevation_m_(elevation_m) {
    require_present(source_, "TopocentricEvaluator requires a source evaluator");
}

void TopocentricEvaluator::compute_state(double jd, StateVessel& out) const {
    StateVessel source_state{};
    source_->evaluate(jd, source_state);

    const double lat_rad = lat_deg_ * kDegreesToRadians;
    const double lon_rad = lon_deg_ * kDegreesToRadians;
    const double elevation_km = elevation_m_ / 1000.0;
    const double sin_lat = std::sin(lat_rad);
    const double cos_lat = std::cos(lat_rad);
    // N = a / sqrt(1 - e^2 sin^2 lat). The polar axis uses N(1 - e^2), so at latitude 0 the site
    // has z = 0 and lies a + h from the axis.
    const double prime_vertical_km =
        kWgs84EquatorialRadiusKm / std::sqrt(1.0 - kWgs84EccentricitySquared * (sin_lat * sin_lat));
    const double site_x = (prime_vertical_km + elevation_km) * cos_lat * std::cos(lon_rad);
    const double site_y = (prime_vertical_km + elevation_km) * cos_lat * std::sin(lon_rad);
    const double site_z = (prime_vertical_km * kWgs84OneMinusEccentricitySquared + elevation_km) * sin_lat;

    const double theta_rad = greenwich_mean_sidereal_time(jd) * kDegreesToRadians;
    const double cos_theta = std::cos(theta_rad);
    const double sin_theta = std::sin(theta_rad);
    // Rotates the Earth-fixed site about z by theta into the source's frame.
    const double x = site_x * cos_theta - site_y * sin_theta;
    const double y = site_x * sin_theta + site_y * cos_theta;
    const double z = site_z;

    out[0] = source_state[0] - x;
    out[1] = source_state[1] - y;
    out[2] = source_state[2] - z;
    // The site velocity is omega x r about z, which is (-omega y, omega x, 0). Subtracting it
    // raises vx by omega y, lowers vy by omega x and leaves vz unchanged.
    out[3] = source_state[3] + earth_rotation_rad_per_day * y;
    out[4] = source_state[4] - earth_rotation_rad_per_day * x;
    out[5] = source_state[5];
}

}  // namespace orvix::native

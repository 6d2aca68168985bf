#include "events/topocentric_altitude.hpp"

#include <cmath>

#include "events/evaluator_geometry.hpp"
#include "numerics/conversions.hpp"
#include "numerics/epoch.hpp"
#include "numerics/mat3.hpp"
#include "numerics/solvers.hpp"
#include "time_orientation/nutation.hpp"
#include "time_orientation/precession.hpp"
#include "time_orientation/sidereal.hpp"

namespace orvix::native {

namespace {

// One over the kilometres light travels in a day.
constexpr double kLightDaysPerKm = 3.860695546274908e-11;
// The site's ellipsoid carries this e2, one unit in the last place below the
// geodetic conversion's; its 1 - e2 rounds to the shared constant.
constexpr double kSiteEccentricitySquared = 0.00669437999014133;
// Refraction is left out below this geometric altitude, where Bennett's form
// has its pole (alt + 10.3 / (alt + 5.11) reaches 0 near -5.11).
constexpr double kLowestRefractedAltitudeDeg = -5.0;
// The half-day window of the Sun-at-altitude search and its root tolerance (days).
constexpr double kHalfDay = 0.5;
constexpr double kSunAtAltitudeTolerance = 1e-10;
constexpr std::int32_t kRootIterations = 100;

// Bennett's refraction in degrees at a geometric altitude in degrees.
double refraction_deg(double alt_deg, double pressure_mbar, double temperature_c) {
    return 1.02 / std::tan((alt_deg + 10.3 / (alt_deg + 5.11)) * kDegreesToRadians) / 60.0 *
           (283.0 / (temperature_c + 273.0) * (pressure_mbar / 1010.0));
}

}  // namespace

Vec3 apply_stellar_aberration(const Vec3& direction, const IEvaluator& earth, double jd_tt) {
    StateVessel earth_state{};
    earth.evaluate(jd_tt, earth_state);
    const Vec3 beta(earth_state[3] * kLightDaysPerKm, earth_state[4] * kLightDaysPerKm,
                    earth_state[5] * kLightDaysPerKm);
    const double length = direction.norm();
    if (length <= 1e-10) {
        return direction;
    }
    const Vec3 u = direction * (1.0 / length);
    const double m = std::sqrt(1.0 - dot(beta, beta));
    const double x = beta.x * u.x + beta.y * u.y + beta.z * u.z;
    const double t = x / (1.0 / m + 1.0) + 1.0;
    const double w = (x + 1.0) * (1.0 / m);
    const Vec3 q((beta.x * t + u.x) / w, (beta.y * t + u.y) / w, (beta.z * t + u.z) / w);
    return q * (length / q.norm());
}

double target_topocentric_altitude_core(const IEvaluator& target, double jd_ut, double lat_deg, double lon_deg,
                                        double pressure_mbar, double temperature_c, bool use_refraction,
                                        double delta_t, const IEvaluator* earth) {
    // A NaN latitude would pass through the sine clamp as an altitude of
    // exactly 90 degrees, a failure reported as a result.
    require_finite(lat_deg, "lat_deg");
    require_finite(lon_deg, "lon_deg");
    const double jd_tt = delta_t / kSecondsPerDay + jd_ut;
    Vec3 p = position_at(target, jd_tt);
    if (earth != nullptr) {
        p = apply_stellar_aberration(p, *earth, jd_tt);
    }

    const double eps_a = mean_obliquity_p03_arcsec(jd_tt) * kArcsecondsToRadians;
    const Mat3 pb = precession_bias_matrix(jd_tt);
    const auto [dpsi, deps] = evaluate_nutation_series(jd_tt);
    const Mat3 m = Mat3::mul_mat(nutation_matrix(eps_a, dpsi, deps), pb);

    const double gast_deg = apparent_sidereal_time(jd_ut, dpsi * kRadiansToDegrees, (eps_a + deps) * kRadiansToDegrees);
    const double theta = (gast_deg + lon_deg) * kDegreesToRadians;

    const double phi = lat_deg * kDegreesToRadians;
    const double sin_phi = std::sin(phi);
    const double cos_phi = std::cos(phi);
    const double n = kWgs84EquatorialRadiusKm / std::sqrt(1.0 - sin_phi * kSiteEccentricitySquared * sin_phi);
    const Vec3 site(n * cos_phi * std::cos(theta), n * cos_phi * std::sin(theta),
                    n * kWgs84OneMinusEccentricitySquared * sin_phi);

    const Vec3 of_date = Mat3::mul_vec(m, p);
    const Vec3 v(of_date.x / kAuKm - site.x / kAuKm, of_date.y / kAuKm - site.y / kAuKm,
                 of_date.z / kAuKm - site.z / kAuKm);

    const double dec = std::asin(clamp_unit(v.z / v.norm()));
    const double h = theta - std::atan2(v.y, v.x);
    const double s = std::cos(h) * (std::cos(dec) * cos_phi) + std::sin(dec) * sin_phi;
    // A target without a position (NaN from its evaluator, or at the site
    // itself) has no altitude; the sine clamp would report it at the zenith.
    if (std::isnan(s)) {
        return s;
    }
    const double alt_deg = std::asin(clamp_unit(s)) * kRadiansToDegrees;

    if (use_refraction && alt_deg > kLowestRefractedAltitudeDeg) {
        return alt_deg + refraction_deg(alt_deg, pressure_mbar, temperature_c);
    }
    return alt_deg;
}

std::optional<double> find_sun_at_alt_core(const IEvaluator& sun, double jd_midnight, double lat_deg,
                                           double lon_deg, double target_alt, bool morning, double delta_t,
                                           const IEvaluator* earth) {
    const double window_start = morning ? jd_midnight : jd_midnight + kHalfDay;
    const double window_end = morning ? jd_midnight + kHalfDay : jd_midnight + 1.0;
    // Standard atmosphere, no refraction.
    const auto altitude = [&](double jd_ut) {
        return target_topocentric_altitude_core(sun, jd_ut, lat_deg, lon_deg, kStandardPressureMbar,
                                                kStandardTemperatureC, false, delta_t, earth);
    };
    const double a0 = altitude(window_start);
    const double a1 = altitude(window_end);
    // Written so that a NaN altitude or target fails the test.
    const bool bracketed = morning ? (a0 <= target_alt && target_alt <= a1) : (a1 <= target_alt && target_alt <= a0);
    if (!bracketed) {
        return std::nullopt;
    }
    try {
        return brent_root([&](double jd_ut) { return altitude(jd_ut) - target_alt; }, window_start, window_end,
                          kSunAtAltitudeTolerance, kRootIterations);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace orvix::native

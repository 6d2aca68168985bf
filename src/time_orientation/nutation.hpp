// IAU 2000A (IERS 2000_R06) nutation from coefficient tables registered at
// run time, a per-thread cache of recent results, and NutationEpochCache, a
// caller-owned memo by epoch.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvix::native {

// l, l', F, D, Omega, the eight planetary longitudes and p_A.
inline constexpr std::size_t kNutationArgumentCount = 14;

// One table row: sin_uas sin(a) + cos_uas cos(a), a = sum of multipliers[j]
// times fundamental argument j for j below argument_count (the rest are 0).
struct NutationTerm {
    double sin_uas = 0.0;  // microarcseconds
    double cos_uas = 0.0;  // microarcseconds
    std::array<std::int32_t, kNutationArgumentCount> multipliers{};
    std::size_t argument_count = 0;
};

// Registered tables. Rows from the j=0 count on are multiplied by t (Julian
// centuries TT since J2000).
struct NutationSeries {
    std::vector<NutationTerm> longitude;
    std::vector<NutationTerm> obliquity;
    std::size_t longitude_j0_count = 0;
    std::size_t obliquity_j0_count = 0;
};

// std::invalid_argument table_name + " nutation table is empty", + " j=0 count
// exceeds table size" or + " term has invalid argument count" (outside 1..14).
void validate_nutation_table(const std::vector<NutationTerm>& table, std::size_t j0_count, const char* table_name);

// Validates both tables ("longitude", then "obliquity") and publishes them for
// every later evaluation on every thread; on failure nothing changes.
void set_nutation_2000a_tables(std::vector<NutationTerm> longitude, std::vector<NutationTerm> obliquity,
                               std::size_t longitude_j0_count, std::size_t obliquity_j0_count);

// Whether tables have been registered.
bool nutation_2000r06_series_ready();

// (dpsi, deps) in radians at JD TT from the registered tables, answered from
// the calling thread's 8 most recent results when the epoch and registration
// match exactly. Without tables: std::runtime_error. A NaN epoch gives NaN.
std::pair<double, double> evaluate_nutation_series(double jd_tt);

// Unbounded memo of evaluate_nutation_series by exact epoch, safe to share
// between threads. A value stays as first computed, whatever is registered
// later. The series is never evaluated under the lock.
class NutationEpochCache {
public:
    NutationEpochCache();
    NutationEpochCache(const NutationEpochCache&) = delete;
    NutationEpochCache& operator=(const NutationEpochCache&) = delete;

    // (dpsi, deps) in radians at JD TT; the first value inserted for an epoch wins.
    std::pair<double, double> get(double jd_tt);
    // Number of cached epochs.
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<double, std::pair<double, double>> entries_;
};

}  // namespace orvix::native

// The process-wide leap-second store, filled from a NAIF LSK text kernel, and
// UTC to ephemeris time (TDB seconds past J2000) with the kernel's DELTET model.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvix::native {

// One DELTET/DELTA_AT row: TAI - UTC in seconds from jd_utc (0h UTC) on.
struct DeltaAtEntry {
    double jd_utc = 0.0;
    double delta_at = 0.0;
};

// DELTET values of a kernel that does not assign the key. The TT-to-TDB
// evaluator's periodic term uses K, EB, M0 and M1 as given here, whatever
// kernel is loaded.
inline constexpr double kDefaultDeltetDeltaTA = 32.184;    // s
inline constexpr double kDefaultDeltetK = 0.001657;        // s
inline constexpr double kDefaultDeltetEb = 0.01671;        // eccentricity of the Earth-Moon barycentre orbit
inline constexpr double kDefaultDeltetM0 = 6.239996;       // mean anomaly at J2000, rad
inline constexpr double kDefaultDeltetM1 = 1.99096871e-7;  // mean motion, rad / s

// Contents of an LSK kernel.
struct NativeLskState {
    double delta_t_a = kDefaultDeltetDeltaTA;
    double k = kDefaultDeltetK;
    double eb = kDefaultDeltetEb;
    double m0 = kDefaultDeltetM0;
    double m1 = kDefaultDeltetM1;
    std::vector<DeltaAtEntry> delta_at; // file order
    bool loaded = false;
    std::string source_path;            // kept for the record only
};

// The text between the leading and trailing runs of space, tab, CR and LF.
std::string_view trim_whitespace(std::string_view text);
// Fortran exponent letters D and d replaced by E.
std::string fortran_exponent_to_c(std::string_view text);
// Decimal number from the longest valid prefix after leading white space,
// independent of the process locale. No number: std::invalid_argument; out
// of the double range: std::out_of_range.
double parse_leading_double(std::string_view text);
// JAN .. DEC (upper case only) to 1 .. 12; otherwise std::runtime_error.
int naif_month_from_token(std::string_view token);
// Julian day (0h) of a date token such as @1972-JAN-1.
double parse_naif_date_token(std::string_view token);
// Appends the row "delta_at, @date" to table; an empty row adds nothing.
void parse_delta_at_row(std::string_view row, std::vector<DeltaAtEntry>& table);
// Reads a whole LSK file into a new state; std::runtime_error for an
// unreadable file, a malformed row or token, or a file without DELTA_AT rows.
NativeLskState parse_naif_lsk(const std::string& path);

// Parses path and, only when the whole file parsed, replaces the store.
void load_naif_lsk(const std::string& path);
// Ephemeris time in TDB seconds past J2000 of a UTC Julian date; the store
// must be loaded and jd_utc not earlier than its first DELTA_AT row.
double jd_utc_to_et_seconds_past_j2000(double jd_utc);

}  // namespace orvix::native

// Payloads of SPK segments: Chebyshev records (SPK types 2 and 3, also PCK
// type 2) and discrete states for Hermite interpolation (SPK type 13), read at
// the DAF addresses of a segment summary. Every failure is std::runtime_error.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace orvix::native {

struct SpkChebyshevPayload {
    double init = 0.0;    // start of the first record, TDB seconds past J2000
    double intlen = 0.0;  // record length, seconds
    std::int32_t rsize = 0;  // words per record
    std::int32_t record_count = 0;
    std::int32_t component_count = 0;  // 3 (type 2) or 6 (type 3)
    std::int32_t coefficient_count = 0;
    // record-major, then component, then coefficient: index
    // coefficient_count * (record * component_count + component) + position.
    std::vector<double> coefficients;
};

struct SpkType13Payload {
    std::int32_t state_count = 0;
    // States per interpolation. The file stores this number minus one.
    std::int64_t window_size = 0;
    std::vector<double> states;     // 6 x N, component-major: km, then km/s
    std::vector<double> epochs_jd;  // Julian days TDB
};

// Reads the Chebyshev segment at words start_i .. end_i (inclusive) of an open
// binary stream. With `reverse` each component is stored highest degree first,
// otherwise in file order (constant term first).
SpkChebyshevPayload read_spk_chebyshev_payload(std::istream& stream, std::int32_t start_i, std::int32_t end_i,
                                               bool little_endian, std::int32_t data_type, bool reverse);

// Opens `path`, reads the segment with `reverse` true and closes the file.
SpkChebyshevPayload load_spk_chebyshev_payload(const std::string& path, std::int32_t start_i, std::int32_t end_i,
                                               bool little_endian, std::int32_t data_type);

// Opens `path`, reads the type-13 segment at words start_i .. end_i and
// closes the file.
SpkType13Payload read_spk_type13_payload(const std::string& path, std::int32_t start_i, std::int32_t end_i,
                                         bool little_endian);

}  // namespace orvix::native

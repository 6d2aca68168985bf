// NAIF DAF binary containers: the file record, the byte order and the chain
// of summary and name records, read into an in-memory catalogue.
//
// A DAF file is a sequence of 1024-byte records numbered from 1; a DAF
// address is the 1-based index of an 8-byte word. Numbers are IEEE doubles
// and 32-bit integers in the file's byte order (little- or big-endian, the
// same for the whole file). Every failure is std::runtime_error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <istream>
#include <string>
#include <vector>

namespace orvix::native {

inline constexpr std::size_t kDafRecordBytes = 1024;
using DafRecord = std::array<unsigned char, kDafRecordBytes>;

// One segment summary. The eight SPK descriptor fields are decoded only for
// ND = 2, NI = 6 summaries and are zero otherwise.
struct DafSummary {
    std::string name;  // trimmed of blanks at both ends, bytes kept as read
    std::vector<double> doubles;
    std::vector<std::int32_t> ints;
    double start_et = 0.0;  // TDB seconds past J2000
    double end_et = 0.0;
    std::int32_t target = 0;
    std::int32_t center = 0;
    std::int32_t frame = 0;
    std::int32_t data_type = 0;
    std::int32_t start_i = 0;  // first DAF address of the payload
    std::int32_t end_i = 0;    // last DAF address, inclusive
};

struct DafCatalog {
    std::string locidw;  // ID word, trailing blanks removed
    std::string locfmt;  // "LTL-IEEE" or "BIG-IEEE"
    std::uint32_t nd = 0;
    std::uint32_t ni = 0;
    std::uint32_t fward = 0;
    std::uint32_t bward = 0;
    std::uint32_t free = 0;
    bool little_endian = true;
    std::vector<DafSummary> summaries;  // chain order, then stored order
};

// Numbers in a file's byte order, from `bytes` onwards.
std::uint32_t daf_read_u32(const unsigned char* bytes, bool little_endian);
std::int32_t daf_read_i32(const unsigned char* bytes, bool little_endian);
double daf_read_double(const unsigned char* bytes, bool little_endian);

// Opens `path` for binary reading into `stream`. A path that cannot be opened,
// or one holding a NUL character (the C library would open the truncated
// path instead), raises "unable to open DAF file".
void open_daf_stream(const std::string& path, std::ifstream& stream);

// Fills `buffer` (cleared first) with record `record_number` (>= 1) of
// `stream`; the byte offset is computed in 64 bits.
DafRecord& read_daf_record(DafRecord& buffer, std::istream& stream, std::uint64_t record_number);

// The catalogue of the DAF file open on `stream`, whatever its position.
DafCatalog parse_daf_catalog(std::istream& stream);

// Opens `path`, parses its catalogue and closes it again.
DafCatalog load_daf_catalog(const std::string& path);

}  // namespace orvix::native

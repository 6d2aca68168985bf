// SPK segment payload readers: one seek and read for the trailer, one for the
// whole record block; byte swap and reordering in memory.
#include "ephemeris/spk_payload.hpp"

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "ephemeris/daf.hpp"
#include "numerics/epoch.hpp"

namespace orvix::native {

namespace {

constexpr std::int64_t kWordBytes = 8;

// Byte offset of DAF address `address` (1-based word index), in 64 bits.
std::int64_t word_offset(std::int64_t address) { return (address - 1) * kWordBytes; }

// A negative offset is a failed seek: the stream itself need not refuse one.
bool seek_to(std::istream& stream, std::int64_t offset) {
    if (offset < 0) {
        stream.setstate(std::ios::failbit);
        return false;
    }
    stream.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
    return stream.good();
}

bool read_exactly(std::istream& stream, unsigned char* destination, std::int64_t byte_count) {
    stream.read(reinterpret_cast<char*>(destination), static_cast<std::streamsize>(byte_count));
    return stream.gcount() == static_cast<std::streamsize>(byte_count);
}

// Truncation toward zero into 32 bits; NaN and values outside the range are
// reported as invalid instead of being converted (which would be undefined).
bool truncate_to_int32(double value, std::int32_t& out) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) {
        return false;
    }
    out = static_cast<std::int32_t>(value);
    return true;
}

}  // namespace

SpkChebyshevPayload read_spk_chebyshev_payload(std::istream& stream, std::int32_t start_i, std::int32_t end_i,
                                               bool little_endian, std::int32_t data_type, bool reverse) {
    std::int32_t components = 0;
    if (data_type == 2) {
        components = 3;
    } else if (data_type == 3) {
        components = 6;
    } else {
        throw std::runtime_error("only SPK type 2 and type 3 payloads are supported");
    }

    // INIT, INTLEN, RSIZE and N are the last four words of the segment.
    if (!seek_to(stream, word_offset(static_cast<std::int64_t>(end_i) - 3))) {
        throw std::runtime_error("failed to seek SPK segment metadata");
    }
    unsigned char trailer[32];
    if (!read_exactly(stream, trailer, sizeof trailer)) {
        throw std::runtime_error("failed to read SPK segment metadata");
    }
    const double init = daf_read_double(trailer, little_endian);
    const double intlen = daf_read_double(trailer + 8, little_endian);
    std::int32_t rsize = 0;
    std::int32_t record_count = 0;
    const bool rsize_valid = truncate_to_int32(daf_read_double(trailer + 16, little_endian), rsize);
    const bool count_valid = truncate_to_int32(daf_read_double(trailer + 24, little_endian), record_count);
    if (!rsize_valid || !count_valid || rsize <= 2 || record_count <= 0) {
        throw std::runtime_error("invalid SPK record sizing in segment payload");
    }
    const std::int32_t coefficient_count = (rsize - 2) / components;
    if (coefficient_count < 1) {
        throw std::runtime_error("invalid SPK coefficient count in segment payload");
    }
    // The records and the four trailer words must fit between the segment's
    // addresses; otherwise a corrupt trailer would read neighbouring data as
    // coefficients. The trailer was read, so end_i lies inside the file and
    // the buffers below are bounded by the file's size. Both counts are
    // below 2^31, so the product cannot overflow 64 bits. Measured after the
    // record size is judged, so that a record too small for its components
    // is reported as such whatever N claims.
    const std::int64_t record_words = static_cast<std::int64_t>(record_count) * rsize;
    const std::int64_t segment_words = static_cast<std::int64_t>(end_i) - start_i + 1;
    if (record_words + 4 > segment_words) {
        throw std::runtime_error("invalid SPK record sizing in segment payload");
    }

    if (!seek_to(stream, word_offset(start_i))) {
        throw std::runtime_error("failed to seek SPK coefficient payload");
    }
    SpkChebyshevPayload payload;
    payload.init = init;
    payload.intlen = intlen;
    payload.rsize = rsize;
    payload.record_count = record_count;
    payload.component_count = components;
    payload.coefficient_count = coefficient_count;

    // The records are read straight into the coefficient storage and then
    // compacted in place: each series moves to an index no later than its
    // file position (MID, RADIUS and spare words are dropped), so a series
    // never overwrites words not yet moved. A second buffer of the segment's
    // size would cost as much again as the read itself.
    std::vector<double>& storage = payload.coefficients;
    storage.resize(static_cast<std::size_t>(record_words));
    auto* raw = reinterpret_cast<unsigned char*>(storage.data());
    if (!read_exactly(stream, raw, record_words * kWordBytes)) {
        throw std::runtime_error("failed to read SPK coefficient payload");
    }
    const std::size_t words_per_record = static_cast<std::size_t>(rsize);
    const std::size_t per_series = static_cast<std::size_t>(coefficient_count);
    std::vector<unsigned char> series_bytes(per_series * kWordBytes);
    std::size_t destination = 0;
    for (std::size_t record = 0; record < static_cast<std::size_t>(record_count); ++record) {
        for (std::size_t component = 0; component < static_cast<std::size_t>(components); ++component) {
            const std::size_t source = record * words_per_record + 2 + component * per_series;
            std::memcpy(series_bytes.data(), raw + source * kWordBytes, series_bytes.size());
            double* series = storage.data() + destination;
            for (std::size_t m = 0; m < per_series; ++m) {
                series[reverse ? per_series - 1 - m : m] =
                    daf_read_double(series_bytes.data() + m * kWordBytes, little_endian);
            }
            destination += per_series;
        }
    }
    storage.resize(destination);
    return payload;
}

SpkChebyshevPayload load_spk_chebyshev_payload(const std::string& path, std::int32_t start_i, std::int32_t end_i,
                                               bool little_endian, std::int32_t data_type) {
    std::ifstream stream;
    open_daf_stream(path, stream);
    return read_spk_chebyshev_payload(stream, start_i, end_i, little_endian, data_type, true);
}

SpkType13Payload read_spk_type13_payload(const std::string& path, std::int32_t start_i, std::int32_t end_i,
                                         bool little_endian) {
    std::ifstream stream;
    open_daf_stream(path, stream);

    // The window word and N are the last two words of the segment.
    if (!seek_to(stream, word_offset(static_cast<std::int64_t>(end_i) - 1))) {
        throw std::runtime_error("failed to seek SPK type 13 trailer");
    }
    unsigned char trailer[16];
    if (!read_exactly(stream, trailer, sizeof trailer)) {
        throw std::runtime_error("failed to read SPK type 13 trailer");
    }
    std::int32_t window_word = 0;
    std::int32_t state_count = 0;
    const bool window_valid = truncate_to_int32(daf_read_double(trailer, little_endian), window_word);
    const bool count_valid = truncate_to_int32(daf_read_double(trailer + 8, little_endian), state_count);
    // NAIF's writer stores the window size minus one, so 0 is a valid word
    // (a window of one state).
    if (!window_valid || !count_valid || state_count <= 0 || window_word < 0) {
        throw std::runtime_error("invalid SPK type 13 payload sizing");
    }

    // States, epochs, one directory epoch per hundred states, and the two
    // trailer words fill the segment exactly. Since the trailer was read,
    // end_i lies inside the file, and so do the 7 N words allocated below.
    const std::int64_t n = state_count;
    if (static_cast<std::int64_t>(end_i) - start_i != 7 * n + (n - 1) / 100 + 1) {
        throw std::runtime_error("SPK type 13 payload length does not match descriptor bounds");
    }
    if (!seek_to(stream, word_offset(start_i))) {
        throw std::runtime_error("failed to seek SPK type 13 payload");
    }
    std::vector<unsigned char> raw(static_cast<std::size_t>(7 * n * kWordBytes));
    if (!read_exactly(stream, raw.data(), 7 * n * kWordBytes)) {
        throw std::runtime_error("failed to read SPK type 13 payload");
    }

    SpkType13Payload payload;
    payload.state_count = state_count;
    payload.window_size = static_cast<std::int64_t>(window_word) + 1;
    const std::size_t count = static_cast<std::size_t>(state_count);
    payload.states.resize(6 * count);
    payload.epochs_jd.resize(count);
    for (std::size_t j = 0; j < count; ++j) {
        for (std::size_t c = 0; c < 6; ++c) {
            payload.states[c * count + j] = daf_read_double(raw.data() + (6 * j + c) * kWordBytes, little_endian);
        }
    }
    for (std::size_t j = 0; j < count; ++j) {
        const double seconds = daf_read_double(raw.data() + (6 * count + j) * kWordBytes, little_endian);
        payload.epochs_jd[j] = et_seconds_to_jd(seconds);
    }
    return payload;
}

}  // namespace orvix::native

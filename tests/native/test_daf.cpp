// DAF and SPK payload readers on streams that Python cannot hand them: streams
// that refuse to seek, that run dry part-way, or that start elsewhere than at
// byte 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "ephemeris/daf.hpp"
#include "ephemeris/spk_payload.hpp"
#include "native_test_support.hpp"

namespace orvix::native {
namespace {

// In-memory file that may refuse seeks and may stop delivering bytes after a
// read budget is spent.
class ScriptedBuffer : public std::streambuf {
public:
    // read_budget caps the total bytes delivered across all reads; SIZE_MAX leaves it effectively
    // unlimited, and seeks never restore it.
    ScriptedBuffer(std::vector<unsigned char> bytes, bool seekable, std::size_t read_budget)
        : bytes_(std::move(bytes)), seekable_(seekable), budget_(read_budget) {}

protected:
    // No get area is set, so every byte goes through uflow or xsgetn and is counted against the
    // budget; a peek advances nothing.
    int_type underflow() override {
        if (position_ >= bytes_.size() || budget_ == 0) {
            return traits_type::eof();
        }
        return traits_type::to_int_type(static_cast<char>(bytes_[position_]));
    }
    int_type uflow() override {
        const int_type c = underflow();
        if (c != traits_type::eof()) {
            ++position_;
            --budget_;
        }
        return c;
    }
    // A bulk read stops at the end or when the budget runs out, and istream reports the short
    // count as a failed read.
    std::streamsize xsgetn(char* destination, std::streamsize count) override {
        std::streamsize delivered = 0;
        while (delivered < count && position_ < bytes_.size() && budget_ > 0) {
            destination[delivered++] = static_cast<char>(bytes_[position_++]);
            --budget_;
        }
        return delivered;
    }
    // Only absolute, non-negative seeks succeed; relative or negative seeks, or any seek on an
    // unseekable buffer, return -1, which istream turns into failbit. A position past the end is
    // accepted and the next read gives eof.
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode) override {
        if (!seekable_ || direction != std::ios_base::beg || offset < 0) {
            return pos_type(off_type(-1));
        }
        position_ = static_cast<std::size_t>(offset);
        return pos_type(offset);
    }
    // seekg(pos) arrives here and follows the same rules as an absolute seekoff.
    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override {
        return seekoff(off_type(position), std::ios_base::beg, mode);
    }

private:
    std::vector<unsigned char> bytes_;
    std::size_t position_ = 0;
    bool seekable_;
    std::size_t budget_;
};

// Little-endian puts the low byte first; otherwise the bytes are mirrored.
void put_u32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value, bool little) {
    for (std::size_t i = 0; i < 4; ++i) {
        const auto byte = static_cast<unsigned char>(value >> (8 * i));
        bytes[at + (little ? i : 3 - i)] = byte;
    }
}

void put_double(std::vector<unsigned char>& bytes, std::size_t at, double value, bool little) {
    std::uint64_t bits = 0;
    // memcpy takes the double's bit pattern so it can be written out byte by byte.
    std::memcpy(&bits, &value, sizeof bits);
    for (std::size_t i = 0; i < 8; ++i) {
        const auto byte = static_cast<unsigned char>(bits >> (8 * i));
        bytes[at + (little ? i : 7 - i)] = byte;
    }
}

void put_word(std::vector<unsigned char>& bytes, std::int64_t address, double value, bool little) {
    // Addresses count 8-byte words from 1: address 1 is byte 0 and address 385 is byte 3072. The
    // buffer grows as words are written.
    const auto at = static_cast<std::size_t>((address - 1) * 8);
    if (bytes.size() < at + 8) {
        bytes.resize(at + 8);
    }
    put_double(bytes, at, value, little);
}

// File record, one summary record (record 2) with one SPK summary and its
// name record, then a type-2 segment of two records of RSIZE 8 (C = 2) at
// address 385: record k, component j holds (10 k + j, 10 k + j + 0.5).
std::vector<unsigned char> small_spk(bool little) {
    std::vector<unsigned char> bytes(3 * kDafRecordBytes, 0);
    std::memcpy(bytes.data(), "DAF/SPK ", 8);
    // The counts at bytes 8 and 12 match the two doubles and six integers the summary below holds.
    put_u32(bytes, 8, 2, little);
    put_u32(bytes, 12, 6, little);
    // Both words name record 2, the only summary record.
    put_u32(bytes, 76, 2, little);
    put_u32(bytes, 80, 2, little);
    // The format word names the byte order; the catalog test expects little_endian to follow it.
    std::memcpy(bytes.data() + 88, little ? "LTL-IEEE" : "BIG-IEEE", 8);
    const std::size_t summary = kDafRecordBytes;
    // The double at +16 is the summary count 1; the summary itself starts at +24 with start 0 and
    // end 20.
    put_double(bytes, summary + 16, 1.0, little);
    put_double(bytes, summary + 24, 0.0, little);
    put_double(bytes, summary + 32, 20.0, little);
    // Target, center, frame, data type and start and end addresses 385 and 404, as the catalog
    // test reads them back.
    const std::int32_t ints[6] = {301, 3, 1, 2, 385, 404};
    for (std::size_t i = 0; i < 6; ++i) {
        put_u32(bytes, summary + 40 + 4 * i, static_cast<std::uint32_t>(ints[i]), little);
    }
    // The name record is blank-padded; the catalog test expects the name as MOON, without the
    // padding.
    std::memset(bytes.data() + 2 * kDafRecordBytes, ' ', kDafRecordBytes);
    std::memcpy(bytes.data() + 2 * kDafRecordBytes, "  MOON", 6);
    std::int64_t address = 385;
    for (int k = 0; k < 2; ++k) {
        // Each record begins with midpoint 5 + 10 k and radius 5, then holds three components of
        // two coefficients.
        put_word(bytes, address++, 5.0 + 10.0 * k, little);
        put_word(bytes, address++, 5.0, little);
        for (int j = 0; j < 3; ++j) {
            put_word(bytes, address++, 10.0 * k + j, little);
            put_word(bytes, address++, 10.0 * k + j + 0.5, little);
        }
    }
    // Trailer words: 0, interval length 10, record size 8 and record count 2, as the payload test
    // reads them.
    for (const double trailer : {0.0, 10.0, 8.0, 2.0}) {
        put_word(bytes, address++, trailer, little);
    }
    bytes.resize(4 * kDafRecordBytes, 0);
    return bytes;
}

std::string as_string(const std::vector<unsigned char>& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(DafNumbers, BothByteOrdersDecodeTheSameValues) {
    std::vector<unsigned char> little(12), big(12);
    put_double(little, 0, -1.25e-300, true);
    put_double(big, 0, -1.25e-300, false);
    put_u32(little, 8, 0xFFFFFFFEu, true);
    put_u32(big, 8, 0xFFFFFFFEu, false);
    EXPECT_EQ(daf_read_double(little.data(), true), -1.25e-300);
    EXPECT_EQ(daf_read_double(big.data(), false), -1.25e-300);
    EXPECT_EQ(daf_read_u32(little.data() + 8, true), 0xFFFFFFFEu);
    EXPECT_EQ(daf_read_u32(big.data() + 8, false), 0xFFFFFFFEu);
    // Read as signed, the same bits 0xFFFFFFFE give -2.
    EXPECT_EQ(daf_read_i32(big.data() + 8, false), -2);
    // Big-endian stores the most significant byte first.
    EXPECT_EQ(big[8], 0xFF);
    EXPECT_EQ(big[11], 0xFE);
}

TEST(DafCatalogStream, ReadsFromByteZeroWhateverThePosition) {
    for (const bool little : {true, false}) {
        std::istringstream stream(as_string(small_spk(little)), std::ios::binary);
        // Starting mid-file shows that the parser seeks to its records itself rather than reading
        // from the current position.
        stream.seekg(1500);
        const DafCatalog catalog = parse_daf_catalog(stream);
        ASSERT_EQ(catalog.summaries.size(), 1u);
        const DafSummary& s = catalog.summaries[0];
        EXPECT_EQ(catalog.little_endian, little);
        EXPECT_EQ(s.name, "MOON");
        EXPECT_EQ(s.start_et, 0.0);
        EXPECT_EQ(s.end_et, 20.0);
        EXPECT_EQ(s.target, 301);
        EXPECT_EQ(s.center, 3);
        EXPECT_EQ(s.frame, 1);
        EXPECT_EQ(s.data_type, 2);
        EXPECT_EQ(s.start_i, 385);
        EXPECT_EQ(s.end_i, 404);
    }
}

TEST(DafCatalogStream, StreamThatCannotSeekIsRefused) {
    ScriptedBuffer buffer(small_spk(true), false, SIZE_MAX);
    std::istream stream(&buffer);
    EXPECT_EQ(runtime_message([&] { parse_daf_catalog(stream); }), "failed to seek DAF record");
    DafRecord record{};
    // A second istream on the same buffer, because the first is left with failbit set.
    std::istream again(&buffer);
    EXPECT_EQ(runtime_message([&] { read_daf_record(record, again, 3); }), "failed to seek DAF record");
}

TEST(DafCatalogStream, RecordIsClearedBeforeAShortRead) {
    // A budget of 10 bytes lets the record read start but stop far short.
    ScriptedBuffer buffer(small_spk(true), true, 10);
    std::istream stream(&buffer);
    DafRecord record{};
    record.fill(0xAB);
    EXPECT_EQ(runtime_message([&] { read_daf_record(record, stream, 2); }), "failed to read full DAF record");
    // Index 100 lies beyond the 10 delivered bytes, so its zero shows the record was cleared
    // before reading rather than left at 0xAB.
    EXPECT_EQ(record[100], 0);
}

TEST(ChebyshevPayloadStream, FileOrderOrMirroredGroups) {
    for (const bool little : {true, false}) {
        std::istringstream stream(as_string(small_spk(little)), std::ios::binary);
        // The same stream serves both calls because each call seeks to the segment itself; the
        // last flag selects mirrored groups.
        const SpkChebyshevPayload file_order = read_spk_chebyshev_payload(stream, 385, 404, little, 2, false);
        const SpkChebyshevPayload mirrored = read_spk_chebyshev_payload(stream, 385, 404, little, 2, true);
        EXPECT_EQ(file_order.rsize, 8);
        EXPECT_EQ(file_order.record_count, 2);
        EXPECT_EQ(file_order.component_count, 3);
        EXPECT_EQ(file_order.coefficient_count, 2);
        EXPECT_EQ(file_order.intlen, 10.0);
        // Midpoint and radius are not returned: 2 records * 3 components * 2 coefficients give
        // these twelve values.
        const std::vector<double> expected_file = {0, 0.5, 1, 1.5, 2, 2.5, 10, 10.5, 11, 11.5, 12, 12.5};
        // Mirroring reverses each component's two-coefficient group in place, so 0, 0.5 becomes
        // 0.5, 0.
        const std::vector<double> expected_mirror = {0.5, 0, 1.5, 1, 2.5, 2, 10.5, 10, 11.5, 11, 12.5, 12};
        EXPECT_EQ(file_order.coefficients, expected_file);
        EXPECT_EQ(mirrored.coefficients, expected_mirror);
    }
}

TEST(ChebyshevPayloadStream, StreamFailuresGiveTheirOwnMessages) {
    // Refused seek at the trailer.
    ScriptedBuffer unseekable(small_spk(true), false, SIZE_MAX);
    std::istream first(&unseekable);
    // The refusal is reported at the trailer, so the trailer is sought before any record.
    EXPECT_EQ(runtime_message([&] { read_spk_chebyshev_payload(first, 385, 404, true, 2, false); }),
              "failed to seek SPK segment metadata");
    // The trailer arrives, the records do not.
    ScriptedBuffer dry(small_spk(true), true, 32);
    // A budget of 32 bytes is exactly the four 8-byte trailer words, so the trailer read succeeds
    // and nothing is left for the records.
    std::istream second(&dry);
    EXPECT_EQ(runtime_message([&] { read_spk_chebyshev_payload(second, 385, 404, true, 2, false); }),
              "failed to read SPK coefficient payload");
    // Only part of the trailer arrives.
    ScriptedBuffer short_trailer(small_spk(true), true, 31);
    // A budget of 31 falls one byte short of the trailer.
    std::istream third(&short_trailer);
    EXPECT_EQ(runtime_message([&] { read_spk_chebyshev_payload(third, 385, 404, true, 2, false); }),
              "failed to read SPK segment metadata");
}

TEST(ChebyshevPayloadStream, SizingIsCheckedAgainstTheSegmentBounds) {
    std::istringstream stream(as_string(small_spk(true)), std::ios::binary);
    // Two records of 8 words and the 4 trailer words need 20 words: 385..404.
    EXPECT_NO_THROW(read_spk_chebyshev_payload(stream, 385, 404, true, 2, false));
    // clear() resets any state left by the previous call so each call starts from a good stream.
    stream.clear();
    // Starting at 386 leaves 19 words for the 20 the trailer calls for.
    EXPECT_EQ(runtime_message([&] { read_spk_chebyshev_payload(stream, 386, 404, true, 2, false); }),
              "invalid SPK record sizing in segment payload");
    stream.clear();
    // A start address beyond the end address never reads anything.
    EXPECT_EQ(runtime_message([&] { read_spk_chebyshev_payload(stream, 2147483647, 404, true, 2, false); }),
              "invalid SPK record sizing in segment payload");
}

TEST(ChebyshevPayloadStream, ExtremeAddressesDoNotOverflow) {
    std::istringstream stream(as_string(small_spk(true)), std::ios::binary);
    // With both addresses INT32_MIN, the trailer position lies before byte 0, and istringstream
    // refuses that seek.
    EXPECT_EQ(runtime_message([&] { read_spk_chebyshev_payload(stream, INT32_MIN, INT32_MIN, true, 2, false); }),
              "failed to seek SPK segment metadata");
    stream.clear();
    // The segment "length" exceeds 32 bits; the start lies before the file.
    EXPECT_EQ(runtime_message([&] { read_spk_chebyshev_payload(stream, INT32_MIN, 404, true, 2, false); }),
              "failed to seek SPK coefficient payload");
}

}  // namespace
}  // namespace orvix::native

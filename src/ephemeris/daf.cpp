// DAF file record and summary-record chain.
#include "ephemeris/daf.hpp"

#include <cmath>
#include <stdexcept>
#include <unordered_set>

namespace orvix::native {

namespace {

// These are byte offsets within record 1. The ID word and format marker are 8-byte text fields;
// ND, NI and the forward, backward and free words are 32-bit integers.
constexpr std::size_t kIdWordOffset = 0;
constexpr std::size_t kNdOffset = 8;
constexpr std::size_t kNiOffset = 12;
constexpr std::size_t kForwardOffset = 76;
constexpr std::size_t kBackwardOffset = 80;
constexpr std::size_t kFreeOffset = 84;
constexpr std::size_t kFormatMarkerOffset = 88;
constexpr std::size_t kTextWordBytes = 8;

// Control words of a summary record: next record, previous record, count.
constexpr std::size_t kNextRecordOffset = 0;
// The count is the third 8-byte control word. Summaries start after the three control words, and
// 1000 bytes are left for them (1024 - 24).
constexpr std::size_t kSummaryCountOffset = 16;
constexpr std::size_t kSummaryAreaOffset = 24;
constexpr std::uint64_t kSummaryAreaBytes = 1000;

// This caps the chain walk even if the visited set never sees a repeat.
constexpr std::uint64_t kMaxChainRecords = 1000000;
// This is the largest value a 32-bit record number can hold.
constexpr double kMaxRecordNumber = 4294967295.0;

// Only spaces are trimmed; NUL and other bytes are kept as read.
std::string trim_trailing_blanks(const unsigned char* bytes, std::size_t count) {
    std::size_t end = count;
    while (end > 0 && bytes[end - 1] == ' ') {
        --end;
    }
    return std::string(reinterpret_cast<const char*>(bytes), end);
}

std::string trim_blanks(const unsigned char* bytes, std::size_t count) {
    std::size_t begin = 0;
    std::size_t end = count;
    while (begin < end && bytes[begin] == ' ') {
        ++begin;
    }
    while (end > begin && bytes[end - 1] == ' ') {
        --end;
    }
    return std::string(reinterpret_cast<const char*>(bytes + begin), end - begin);
}

// A control word is used as an integer only once it is known to be a whole
// number in range: converting a NaN or an out-of-range double is undefined.
bool is_whole_in_range(double value, double upper) {
    return std::isfinite(value) && value >= 0.0 && value <= upper && std::floor(value) == value;
}

}  // namespace

void open_daf_stream(const std::string& path, std::ifstream& stream) {
    if (path.find('\0') != std::string::npos) {
        throw std::runtime_error("unable to open DAF file");
    }
    stream.open(path, std::ios::in | std::ios::binary);
    if (!stream.is_open()) {
        throw std::runtime_error("unable to open DAF file");
    }
}

DafRecord& read_daf_record(DafRecord& buffer, std::istream& stream, std::uint64_t record_number) {
    buffer.fill(0);
    // Records are numbered from 1, so for example record 3 starts at byte 2048.
    const std::uint64_t offset = (record_number - 1) * static_cast<std::uint64_t>(kDafRecordBytes);
    stream.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
    if (!stream.good()) {
        throw std::runtime_error("failed to seek DAF record");
    }
    stream.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(kDafRecordBytes));
    // A file ending inside the record gives a short read, which is refused rather than leaving
    // zero padding.
    if (stream.gcount() != static_cast<std::streamsize>(kDafRecordBytes)) {
        throw std::runtime_error("failed to read full DAF record");
    }
    return buffer;
}

DafCatalog parse_daf_catalog(std::istream& stream) {
    DafRecord file_record{};
    // Record 1 is the file record, holding the ID word, ND/NI, the chain pointers and the format
    // marker.
    read_daf_record(file_record, stream, 1);

    DafCatalog catalog;
    catalog.locidw = trim_trailing_blanks(file_record.data() + kIdWordOffset, kTextWordBytes);

    if (catalog.locidw == "NAIF/DAF") {
        // Pre-"DAF/" files carry no format marker; ND, which is always 2 in
        // such files, tells the byte order.
        if (daf_read_u32(file_record.data() + kNdOffset, true) == 2) {
            catalog.little_endian = true;
            catalog.locfmt = "LTL-IEEE";
        } else if (daf_read_u32(file_record.data() + kNdOffset, false) == 2) {
            catalog.little_endian = false;
            catalog.locfmt = "BIG-IEEE";
        } else {
            throw std::runtime_error("unable to determine endianness for NAIF/DAF file");
        }
    } else {
        // Any ID word other than "NAIF/DAF" must begin with "DAF/".
        if (catalog.locidw.size() <= 3 || catalog.locidw.compare(0, 4, "DAF/") != 0) {
            throw std::runtime_error("file is not a recognized DAF kernel");
        }
        catalog.locfmt = trim_trailing_blanks(file_record.data() + kFormatMarkerOffset, kTextWordBytes);
        if (catalog.locfmt == "LTL-IEEE") {
            catalog.little_endian = true;
        } else if (catalog.locfmt == "BIG-IEEE") {
            catalog.little_endian = false;
        } else {
            throw std::runtime_error("unsupported DAF format marker");
        }
    }

    const bool little = catalog.little_endian;
    // Now that the byte order is known, ND and the other integer words are read in that order.
    catalog.nd = daf_read_u32(file_record.data() + kNdOffset, little);
    catalog.ni = daf_read_u32(file_record.data() + kNiOffset, little);
    catalog.fward = daf_read_u32(file_record.data() + kForwardOffset, little);
    catalog.bward = daf_read_u32(file_record.data() + kBackwardOffset, little);
    catalog.free = daf_read_u32(file_record.data() + kFreeOffset, little);

    if (catalog.nd == 0 || catalog.ni == 0) {
        throw std::runtime_error("DAF summary format must contain double and integer components");
    }
    const std::uint64_t nd = catalog.nd;
    const std::uint64_t ni = catalog.ni;
    // One summary holds ND doubles and NI 32-bit integers, packed two integers per 8-byte word and
    // rounded up. For ND 2 and NI 6 that is 8 * (2 + 3) = 40 bytes, so at most 25 summaries fit in
    // a record.
    const std::uint64_t summary_bytes = 8 * (nd + (ni + 1) / 2);
    // This rejects formats whose single summary exceeds the 1000-byte area. For example, ND 125
    // with NI 2 needs 8 * 126 = 1008 bytes.
    if (summary_bytes < 1 || summary_bytes > kSummaryAreaBytes) {
        throw std::runtime_error("DAF summary format does not fit in a summary record");
    }
    const std::uint64_t max_per_record = kSummaryAreaBytes / summary_bytes;
    const bool spk_descriptor = nd == 2 && ni == 6;

    // The walk starts at the forward pointer, and a record number of 0 ends it, so a forward
    // pointer of 0 gives no summaries.
    std::uint64_t record_number = catalog.fward;
    // A chain that comes back to a record it has already visited would loop
    // for ever; it is refused at that record, before anything more is read.
    std::unordered_set<std::uint64_t> visited;
    std::uint64_t visits = 0;
    DafRecord summary_record{};
    DafRecord name_record{};
    while (record_number != 0) {
        ++visits;
        // insert reports false when this record number was already visited.
        if (visits > kMaxChainRecords || !visited.insert(record_number).second) {
            throw std::runtime_error("DAF summary record chain is cyclic or unbounded");
        }
        read_daf_record(summary_record, stream, record_number);
        // The name record is always the record right after its summary record.
        read_daf_record(name_record, stream, record_number + 1);

        // The next pointer and the count are stored as doubles. The previous-record word at offset
        // 8 is not read.
        const double next_word = daf_read_double(summary_record.data() + kNextRecordOffset, little);
        const double count_word = daf_read_double(summary_record.data() + kSummaryCountOffset, little);
        // Both words are checked before they are cast. Bounding the count by max_per_record keeps
        // every summary and name read within the record.
        if (!is_whole_in_range(next_word, kMaxRecordNumber) ||
            !is_whole_in_range(count_word, static_cast<double>(max_per_record))) {
            throw std::runtime_error("invalid DAF summary record control values");
        }
        const auto count = static_cast<std::uint64_t>(count_word);

        for (std::uint64_t j = 0; j < count; ++j) {
            // Summary j starts at j * summary_bytes in the summary area and at the same offset in
            // the name record. For example, with 40-byte summaries, j = 2 reads name bytes 80..119
            // and summary bytes from 24 + 80 = 104.
            const std::size_t base = static_cast<std::size_t>(j * summary_bytes);
            DafSummary summary;
            summary.name = trim_blanks(name_record.data() + base, static_cast<std::size_t>(summary_bytes));
            const unsigned char* words = summary_record.data() + kSummaryAreaOffset + base;
            summary.doubles.reserve(static_cast<std::size_t>(nd));
            for (std::uint64_t d = 0; d < nd; ++d) {
                summary.doubles.push_back(daf_read_double(words + 8 * d, little));
            }
            // The integers follow the doubles, 4 bytes each in file order.
            const unsigned char* integers = words + 8 * nd;
            summary.ints.reserve(static_cast<std::size_t>(ni));
            for (std::uint64_t i = 0; i < ni; ++i) {
                summary.ints.push_back(daf_read_i32(integers + 4 * i, little));
            }
            // SPK layout: start and end epochs, then target, centre, frame, data type and the
            // first and last payload addresses.
            if (spk_descriptor) {
                summary.start_et = summary.doubles[0];
                summary.end_et = summary.doubles[1];
                summary.target = summary.ints[0];
                summary.center = summary.ints[1];
                summary.frame = summary.ints[2];
                summary.data_type = summary.ints[3];
                summary.start_i = summary.ints[4];
                summary.end_i = summary.ints[5];
            }
            catalog.summaries.push_back(std::move(summary));
        }
        // next_word has been validated as a whole number in [0, 4294967295], so the cast is exact.
        record_number = static_cast<std::uint64_t>(next_word);
    }
    return catalog;
}

DafCatalog load_daf_catalog(const std::string& path) {
    std::ifstream stream;
    open_daf_stream(path, stream);
    return parse_daf_catalog(stream);
}

}  // namespace orvix::native

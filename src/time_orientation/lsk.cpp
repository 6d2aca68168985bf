#include "time_orientation/lsk.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "numerics/epoch.hpp"
#include "time_orientation/calendar.hpp"

namespace orvix::native {

namespace {

constexpr std::string_view kLineBlanks = " \t\r\n";
constexpr int kEphemerisTimeIterations = 6;

std::mutex store_mutex;
NativeLskState store;

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool is_c_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Skips leading white space and one '+' the way strtod and strtol do;
// std::from_chars takes neither.
std::string_view number_start(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_c_space(text[i])) {
        ++i;
    }
    text.remove_prefix(i);
    if (!text.empty() && text.front() == '+' && (text.size() < 2 || text[1] != '-')) {
        text.remove_prefix(1);
    }
    return text;
}

// Leading integer as the standard integer conversion reads it (the rest ignored).
int parse_leading_int(std::string_view text) {
    const std::string_view digits = number_start(text);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::invalid_argument) {
        throw std::invalid_argument("stoi");
    }
    if (error == std::errc::result_out_of_range) {
        throw std::out_of_range("stoi");
    }
    return value;
}

// Value text of a KEY = value line: what follows the first '=', or the whole
// line when it has none.
std::string_view value_after_equals(std::string_view line) {
    const std::size_t equals = line.find('=');
    return trim_whitespace(equals == std::string_view::npos ? line : line.substr(equals + 1));
}

double parse_fortran_double(std::string_view text) { return parse_leading_double(fortran_exponent_to_c(text)); }

// DELTET/M holds "( M0 M1 )"; a line without the parenthesis is read after
// its '=' like the scalar keys.
void parse_mean_anomaly_line(std::string_view line, NativeLskState& state) {
    std::string_view inner;
    const std::size_t open = line.find('(');
    if (open == std::string_view::npos) {
        inner = value_after_equals(line);
    } else {
        inner = line.substr(open + 1);
        const std::size_t close = inner.find(')');
        if (close != std::string_view::npos) {
            inner = inner.substr(0, close);
        }
    }
    std::string_view tokens[2];
    for (std::string_view& token : tokens) {
        const std::size_t begin = inner.find_first_not_of(" \t");
        if (begin == std::string_view::npos) {
            break;  // a missing token stays empty and fails its conversion
        }
        inner.remove_prefix(begin);
        const std::size_t end = inner.find_first_of(" \t");
        token = inner.substr(0, end);
        inner.remove_prefix(end == std::string_view::npos ? inner.size() : end);
    }
    state.m0 = parse_fortran_double(tokens[0]);
    state.m1 = parse_fortran_double(tokens[1]);
}

// One line of the DELTA_AT list: the row before its ')' (if any); returns
// whether the list stays open after this line.
bool consume_delta_at_line(std::string_view text, std::vector<DeltaAtEntry>& table) {
    const std::size_t close = text.find(')');
    parse_delta_at_row(close == std::string_view::npos ? text : text.substr(0, close), table);
    return close == std::string_view::npos;
}

}  // namespace

std::string_view trim_whitespace(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(kLineBlanks);
    if (begin == std::string_view::npos) {
        return {};
    }
    const std::size_t end = text.find_last_not_of(kLineBlanks);
    return text.substr(begin, end - begin + 1);
}

std::string fortran_exponent_to_c(std::string_view text) {
    std::string converted(text);
    for (char& c : converted) {
        if (c == 'D' || c == 'd') {
            c = 'E';
        }
    }
    return converted;
}

double parse_leading_double(std::string_view text) {
    // std::from_chars always reads '.' as the decimal point: a comma-decimal
    // LC_NUMERIC would make strtod stop at the '.' of 1.657E-3.
    const std::string_view digits = number_start(text);
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
    if (error == std::errc::invalid_argument) {
        throw std::invalid_argument("stod");
    }
    if (error == std::errc::result_out_of_range) {
        throw std::out_of_range("stod");
    }
    return value;
}

int naif_month_from_token(std::string_view token) {
    static constexpr std::string_view kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    for (int i = 0; i < 12; ++i) {
        if (token == kMonths[i]) {
            return i + 1;
        }
    }
    throw std::runtime_error("Unsupported NAIF month token in LSK: " + std::string(token));
}

double parse_naif_date_token(std::string_view token) {
    if (token.size() < 2 || token.front() != '@') {
        throw std::runtime_error("Invalid NAIF date token in LSK: " + std::string(token));
    }
    std::string_view pieces[3];
    std::size_t count = 0;
    std::string_view rest = token.substr(1);
    while (true) {
        const std::size_t hyphen = rest.find('-');
        if (count == 3) {
            count = 4;  // a fourth piece: refused below
            break;
        }
        pieces[count++] = trim_whitespace(rest.substr(0, hyphen));
        if (hyphen == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(hyphen + 1);
    }
    if (count != 3) {
        throw std::runtime_error("Unsupported NAIF date token format in LSK: " + std::string(token));
    }
    const int year = parse_leading_int(pieces[0]);
    const int month = naif_month_from_token(pieces[1]);
    const int day = parse_leading_int(pieces[2]);
    return julian_day(year, month, day, 0.0);
}

void parse_delta_at_row(std::string_view row, std::vector<DeltaAtEntry>& table) {
    const std::string_view trimmed = trim_whitespace(row);
    if (trimmed.empty()) {
        return;
    }
    const std::size_t comma = trimmed.find(',');
    if (comma == std::string_view::npos) {
        throw std::runtime_error("Malformed DELTET/DELTA_AT row in LSK: " + std::string(trimmed));
    }
    const double delta_at = parse_leading_double(trim_whitespace(trimmed.substr(0, comma)));
    const double jd_utc = parse_naif_date_token(trim_whitespace(trimmed.substr(comma + 1)));
    table.push_back({jd_utc, delta_at});
}

NativeLskState parse_naif_lsk(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        throw std::runtime_error("Could not open NAIF LSK: " + path);
    }
    NativeLskState state;
    state.source_path = path;
    bool in_delta_at_list = false;
    std::string raw_line;
    // Every line is examined: the \begindata / \begintext markers are not
    // interpreted, so a key written at the start of a comment line counts too.
    while (std::getline(file, raw_line)) {
        const std::string_view line = trim_whitespace(raw_line);
        if (line.empty()) {
            continue;
        }
        if (in_delta_at_list) {
            in_delta_at_list = consume_delta_at_line(line, state.delta_at);
        } else if (starts_with(line, "DELTET/DELTA_T_A")) {
            state.delta_t_a = parse_fortran_double(value_after_equals(line));
        } else if (starts_with(line, "DELTET/K")) {
            state.k = parse_fortran_double(value_after_equals(line));
        } else if (starts_with(line, "DELTET/EB")) {
            state.eb = parse_fortran_double(value_after_equals(line));
        } else if (starts_with(line, "DELTET/M")) {
            parse_mean_anomaly_line(line, state);
        } else if (starts_with(line, "DELTET/DELTA_AT")) {
            // Without '(' the key line holds no row but still opens the list:
            // its rows are the lines that follow, up to a ')'.
            const std::size_t open = line.find('(');
            in_delta_at_list = open == std::string_view::npos ||
                               consume_delta_at_line(trim_whitespace(line.substr(open + 1)), state.delta_at);
        }
    }
    if (file.bad()) {
        // A read error part-way would otherwise pass a truncated table.
        throw std::runtime_error("Could not read NAIF LSK: " + path);
    }
    if (state.delta_at.empty()) {
        throw std::runtime_error("NAIF LSK did not provide any DELTET/DELTA_AT entries: " + path);
    }
    state.loaded = true;
    return state;
}

void load_naif_lsk(const std::string& path) {
    NativeLskState parsed = parse_naif_lsk(path);
    {
        const std::lock_guard<std::mutex> lock(store_mutex);
        std::swap(store, parsed);
    }
    // The previous table and path are released here, outside the lock.
}

double jd_utc_to_et_seconds_past_j2000(double jd_utc) {
    const std::lock_guard<std::mutex> lock(store_mutex);
    if (!store.loaded) {
        throw std::runtime_error("Native NAIF LSK is not loaded");
    }
    if (jd_utc < store.delta_at.front().jd_utc) {
        throw std::runtime_error("Native NAIF LSK time admission does not support pre-1972 UTC epochs");
    }
    double delta_at = store.delta_at.front().delta_at;
    for (const DeltaAtEntry& entry : store.delta_at) {
        if (entry.jd_utc > jd_utc) {
            break;
        }
        delta_at = entry.delta_at;
    }
    const double utc_seconds = (jd_utc - kJ2000Jd) * kSecondsPerDay;
    double et = utc_seconds + delta_at + store.delta_t_a;
    for (int i = 0; i < kEphemerisTimeIterations; ++i) {
        const double mean_anomaly = store.m0 + store.m1 * et;
        et = utc_seconds + (store.delta_t_a + delta_at) + store.k * std::sin(mean_anomaly + store.eb * std::sin(mean_anomaly));
    }
    return et;
}

}  // namespace orvix::native

/*
 * Returns the first character of a non-empty code as its whole UTF-8 sequence for error messages,
 * or U+FFFD when the sequence is malformed or truncated.
 */
#include "astrology/option_codes.hpp"

#include <cstddef>
#include <cstdint>

namespace orvix::native {

std::string first_code_character(std::string_view code) {
    const auto lead = static_cast<unsigned char>(code.front());
    std::size_t length = 1;
    std::uint32_t code_point = lead;
    std::uint32_t smallest = 0;
    // Lead bytes F0 to F4 open four-byte sequences; C0, C1, F5 to FF and lone continuation bytes
    // 80 to BF end at the replacement branch below.
    if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07u;
        smallest = 0x10000;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0Fu;
        smallest = 0x800;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1Fu;
        smallest = 0x80;
    } else if (lead >= 0x80) {
        return "\xEF\xBF\xBD";
    }
    if (code.size() < length) {
        return "\xEF\xBF\xBD";
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(code[i]);
        if ((next & 0xC0u) != 0x80u) {
            return "\xEF\xBF\xBD";
        }
        code_point = (code_point << 6) | (next & 0x3Fu);
    }
    // The per-length minimum rejects overlong forms, e.g. E0 80 80 decodes to 0, below 0x800;
    // surrogates and values beyond 0x10FFFF are not scalar values.
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    if (code_point < smallest || code_point > 0x10FFFF || surrogate) {
        return "\xEF\xBF\xBD";
    }
    return std::string(code.substr(0, length));
}

}  // namespace orvix::native

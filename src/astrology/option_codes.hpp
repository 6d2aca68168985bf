// One-letter option codes (house systems, under-pole methods) in refusal
// messages.
#pragma once

#include <string>
#include <string_view>

namespace orvix::native {

// The text of the first character of a non-empty code: the whole UTF-8
// sequence given by its lead byte, since one byte alone would leave a message
// that Python cannot decode. A malformed sequence (possible only from bytes)
// is shown as U+FFFD for the same reason.
std::string first_code_character(std::string_view code);

}  // namespace orvix::native

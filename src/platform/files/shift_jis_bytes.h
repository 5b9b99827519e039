#pragma once

// Byte-level helpers for Shift-JIS (CP932) text.
//
// A character is either one byte (ASCII 0x00-0x7F, half-width katakana 0xA1-0xDF) or a lead byte
// (0x81-0x9F, 0xE0-0xFC) followed by a trail byte (0x40-0x7E, 0x80-0xFC). Trail bytes overlap ASCII
// letters and punctuation such as ']' and '\', so code that looks for an ASCII byte or folds case must
// step over whole characters instead of single bytes.

#include <cstddef>
#include <string_view>

namespace vemra::platform {

bool IsShiftJisLeadByte(unsigned char byte);

// Length in bytes of the character that starts at text[index]: 2 for a lead byte with a byte after it,
// otherwise 1 (a lead byte at the very end counts as a character of its own).
std::size_t ShiftJisCharLength(std::string_view text, std::size_t index);

// Position of the first occurrence of the ASCII character `c` that is a character of its own (not the
// trail byte of a double-byte character), searching from `from`; npos when there is none.
std::size_t FindShiftJisChar(std::string_view text, char c, std::size_t from = 0);

// Equality with ASCII letters compared case-insensitively; double-byte characters compare exactly.
bool ShiftJisEqualsIgnoringCase(std::string_view a, std::string_view b);

// The longest prefix length <= limit that does not end between a lead byte and its trail byte.
std::size_t ShiftJisPrefixLength(std::string_view text, std::size_t limit);

}  // namespace vemra::platform

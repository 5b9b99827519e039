// Conversion of a script string to a number, as string.tointeger() and string.tofloat() do it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sqbuiltin {

// The longest numeric prefix of a string, after C white space and an optional sign:
//   digits [ "." digits ] [ ("e" | "E") [sign] digits ]    (at least one digit before or after the dot)
// An exponent marker without digits after it is not part of the prefix. A prefix with a dot or an
// exponent is a float; otherwise it is an integer, accumulated in 64 bits (saturating like strtoll) and
// then truncated to 32 bits. Anything after the prefix is ignored.
struct ParsedNumber {
  bool is_float = false;
  std::int32_t integer = 0;  // valid when !is_float
  float real = 0.0f;         // valid when is_float
};

// Empty when the string has no numeric prefix ("", "abc", "-", "inf").
std::optional<ParsedNumber> parse_number_prefix(std::string_view text);

// The VM's float -> integer conversion: truncation toward zero; NaN and values outside the 32-bit range
// give INT32_MIN (what the reference build does on x86), without undefined behaviour.
std::int32_t float_to_int32(float value);

}  // namespace sqbuiltin

#include "string_to_number.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <string>

namespace sqbuiltin {
namespace {

bool is_c_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_digits(std::string_view s, std::size_t at) {
  while (at < s.size() && is_digit(s[at])) ++at;
  return at;
}

}  // namespace

std::optional<ParsedNumber> parse_number_prefix(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && is_c_space(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  const std::size_t mantissa_begin = at;
  const std::size_t integer_end = skip_digits(text, at);
  std::size_t end = integer_end;
  bool is_float = false;
  bool has_digits = integer_end > mantissa_begin;
  if (end < text.size() && text[end] == '.') {
    const std::size_t fraction_end = skip_digits(text, end + 1);
    if (has_digits || fraction_end > end + 1) {
      has_digits = true;
      is_float = true;
      end = fraction_end;
    }
  }
  if (!has_digits) return std::nullopt;
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    std::size_t exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    const std::size_t exponent_end = skip_digits(text, exponent);
    if (exponent_end > exponent) {
      is_float = true;
      end = exponent_end;
    }
  }

  ParsedNumber result;
  result.is_float = is_float;
  if (is_float) {
    // from_chars takes no sign and ignores the locale; the sign is applied afterwards so "-0.0" stays -0.
    std::string digits(text.substr(mantissa_begin, end - mantissa_begin));
    if (digits.front() == '.') digits.insert(digits.begin(), '0');
    float magnitude = 0.0f;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (parsed.ec == std::errc::result_out_of_range) {
      // from_chars leaves the value untouched on range errors: recompute the overflowed or
      // underflowed result the way strtof reports it.
      magnitude = std::strtof(digits.c_str(), nullptr);
    }
    result.real = negative ? -magnitude : magnitude;
  } else {
    // 64-bit accumulation that saturates, then the low 32 bits, like strtoll followed by a C cast.
    std::uint64_t magnitude = 0;
    bool saturated = false;
    for (std::size_t i = mantissa_begin; i < integer_end; ++i) {
      const unsigned digit = static_cast<unsigned>(text[i] - '0');
      if (magnitude > (static_cast<std::uint64_t>(LLONG_MAX) + 1 - digit) / 10) {
        saturated = true;
        break;
      }
      magnitude = magnitude * 10 + digit;
    }
    std::int64_t value;
    if (negative) {
      value = (saturated || magnitude > static_cast<std::uint64_t>(LLONG_MAX) + 1)
                  ? LLONG_MIN
                  : static_cast<std::int64_t>(0 - magnitude);
    } else {
      value = (saturated || magnitude > static_cast<std::uint64_t>(LLONG_MAX))
                  ? LLONG_MAX
                  : static_cast<std::int64_t>(magnitude);
    }
    result.integer = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
    result.real = static_cast<float>(result.integer);
  }
  return result;
}

std::int32_t float_to_int32(float value) {
  if (!(value > -2147483649.0f && value < 2147483648.0f)) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

}  // namespace sqbuiltin

// The printf-like engine behind the string library's `format` and sqstd_format. Plain C++ with no VM
// types, so it can be tested on its own.
//
// A conversion is `%` [flags `-+ #0`] [width, at most 2 digits] [`.` precision, at most 2 digits] and one
// of `d i o u x X c e E f g G s`; `%%` is a percent sign. Each conversion takes the next argument:
// integer conversions accept integers and floats (truncated), float conversions integers and floats
// (a float is the 32-bit value widened to double), `%s` only strings. Formatting stops at the first NUL
// of the format; string arguments are copied whole, zeros included. Extra arguments are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace sqstd {

struct FormatArg {
  enum class Kind { Integer, Float, String, Other };
  Kind kind = Kind::Other;
  std::int32_t integer = 0;
  float real = 0.0f;
  std::string_view text;

  static FormatArg of_integer(std::int32_t v) { return {Kind::Integer, v, 0.0f, {}}; }
  static FormatArg of_float(float v) { return {Kind::Float, 0, v, {}}; }
  static FormatArg of_string(std::string_view v) { return {Kind::String, 0, 0.0f, v}; }
  static FormatArg other() { return {}; }
};

// On failure `error` holds the message scripts see and `text` is unspecified.
struct FormatResult {
  bool ok = false;
  std::string text;
  const char* error = nullptr;
};

FormatResult format_values(std::string_view format, std::span<const FormatArg> args);

// Where one format call writes: bytes stay in the inline buffer (so an ordinary call allocates nothing)
// and move to a heap block only when they outgrow it.
class FormatOutput {
 public:
  FormatOutput() = default;
  FormatOutput(const FormatOutput&) = delete;
  FormatOutput& operator=(const FormatOutput&) = delete;

  void append(const char* s, std::size_t n) {
    if (n > capacity_ - size_) grow(n);
    std::memcpy(data_ + size_, s, n);
    size_ += n;
  }
  void append(std::size_t n, char c) {
    if (n > capacity_ - size_) grow(n);
    std::memset(data_ + size_, c, n);
    size_ += n;
  }
  void push_back(char c) { append(1, c); }
  std::string_view view() const { return {data_, size_}; }

 private:
  void grow(std::size_t extra);

  char inline_[256];
  char* data_ = inline_;
  std::size_t size_ = 0;
  std::size_t capacity_ = sizeof inline_;
  std::unique_ptr<char[]> heap_;
};

// format_values writing into `out`; returns null on success, else the error message.
const char* format_into(FormatOutput& out, std::string_view format, std::span<const FormatArg> args);

// Float to integer as the runtime converts: truncation, with NaN and out-of-range values giving
// INT32_MIN (the x86 result) instead of undefined behaviour.
std::int32_t float_to_int32(float value);

}  // namespace sqstd

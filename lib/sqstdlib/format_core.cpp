#include "format_core.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace sqstd {

std::int32_t float_to_int32(float value) {
  if (!(value >= -2147483648.0f && value < 2147483648.0f)) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

void FormatOutput::grow(std::size_t extra) {
  std::size_t capacity = std::max(capacity_ * 2, size_ + extra);
  auto block = std::make_unique<char[]>(capacity);
  std::memcpy(block.get(), data_, size_);
  heap_ = std::move(block);
  data_ = heap_.get();
  capacity_ = capacity;
}

namespace {

constexpr std::size_t kMaxDigits = 2;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct Flags {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  bool zero = false;
};

// Runs the C formatter on one conversion whose directive has been validated, appending to `out`. The
// directive is the format's own text from `%` to the conversion letter; it needs a terminating zero of its
// own.
template <typename T>
void append_printf(FormatOutput& out, std::string_view directive_text, T value) {
  char directive_small[32];
  std::string directive_long;
  const char* directive = directive_small;
  if (directive_text.size() < sizeof directive_small) {
    directive_text.copy(directive_small, directive_text.size());
    directive_small[directive_text.size()] = '\0';
  } else {
    directive_long.assign(directive_text);
    directive = directive_long.c_str();
  }
  char small[128];
  int needed = std::snprintf(small, sizeof small, directive, value);
  if (needed < 0) return;
  if (static_cast<std::size_t>(needed) < sizeof small) {
    out.append(small, static_cast<std::size_t>(needed));
    return;
  }
  std::vector<char> big(static_cast<std::size_t>(needed) + 1);
  std::snprintf(big.data(), big.size(), directive, value);
  out.append(big.data(), static_cast<std::size_t>(needed));
}

// `d i o u x X` by hand, with the C formatter's rules: precision is the minimum digit count (zero
// precision prints nothing for zero) and disables the `0` flag; `-` beats `0`; `+` beats space and
// both apply to signed conversions only; `#` forces a leading 0 in octal and prefixes 0x/0X to nonzero hex.
void append_integer(FormatOutput& out, char conversion, std::int32_t value, const Flags& flags, int width,
                    int precision) {
  const bool is_signed = conversion == 'd' || conversion == 'i';
  const bool negative = is_signed && value < 0;
  std::uint32_t magnitude = static_cast<std::uint32_t>(value);
  if (negative) magnitude = 0u - magnitude;
  const unsigned base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
  const char* digit_chars = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";

  char digits[16];
  char* digits_end = digits + sizeof digits;
  char* first = digits_end;
  if (magnitude != 0 || precision != 0) {
    do {
      *--first = digit_chars[magnitude % base];
      magnitude /= base;
    } while (magnitude != 0);
  }
  const std::size_t digit_count = static_cast<std::size_t>(digits_end - first);
  std::size_t zeros =
      precision > 0 && static_cast<std::size_t>(precision) > digit_count ? precision - digit_count : 0;

  char prefix[2];
  std::size_t prefix_size = 0;
  if (negative)
    prefix[prefix_size++] = '-';
  else if (is_signed && flags.plus)
    prefix[prefix_size++] = '+';
  else if (is_signed && flags.space)
    prefix[prefix_size++] = ' ';
  if (flags.alternate) {
    if (base == 8 && zeros == 0 && (digit_count == 0 || *first != '0')) zeros = 1;
    if (base == 16 && value != 0) {
      prefix[prefix_size++] = '0';
      prefix[prefix_size++] = conversion;
    }
  }

  const std::size_t body = prefix_size + zeros + digit_count;
  std::size_t pad = width > 0 && static_cast<std::size_t>(width) > body ? width - body : 0;
  if (!flags.left && flags.zero && precision < 0) {
    zeros += pad;
    pad = 0;
  }
  if (!flags.left) out.append(pad, ' ');
  out.append(prefix, prefix_size);
  out.append(zeros, '0');
  out.append(first, digit_count);
  if (flags.left) out.append(pad, ' ');
}

// `%s` by hand so that strings holding zeros survive: precision cuts, width pads (left with `-`).
void append_string(FormatOutput& out, std::string_view s, bool left, int width, int precision) {
  if (precision >= 0 && s.size() > static_cast<std::size_t>(precision)) s = s.substr(0, precision);
  std::size_t pad = width > 0 && s.size() < static_cast<std::size_t>(width) ? width - s.size() : 0;
  if (!left) out.append(pad, ' ');
  out.append(s.data(), s.size());
  if (left) out.append(pad, ' ');
}

}  // namespace

const char* format_into(FormatOutput& out, std::string_view format, std::span<const FormatArg> args) {
  std::size_t next_arg = 0;
  std::size_t i = 0;
  const std::size_t end = std::min(format.size(), format.find('\0'));
  while (i < end) {
    const void* percent = std::memchr(format.data() + i, '%', end - i);
    const std::size_t literal_end = percent ? static_cast<const char*>(percent) - format.data() : end;
    out.append(format.data() + i, literal_end - i);
    if (literal_end == end) break;
    const std::size_t directive_start = literal_end;
    i = literal_end + 1;
    if (i < end && format[i] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    if (next_arg >= args.size()) return "not enough paramters for the given format string";
    Flags flags;
    for (; i < end; ++i) {
      const char c = format[i];
      if (c == '-')
        flags.left = true;
      else if (c == '+')
        flags.plus = true;
      else if (c == ' ')
        flags.space = true;
      else if (c == '#')
        flags.alternate = true;
      else if (c == '0')
        flags.zero = true;
      else
        break;
    }
    int width = 0;
    std::size_t digits = 0;
    while (i < end && is_digit(format[i])) {
      if (++digits > kMaxDigits) return "width format too long";
      width = width * 10 + (format[i++] - '0');
    }
    int precision = -1;
    if (i < end && format[i] == '.') {
      ++i;
      precision = 0;
      digits = 0;
      while (i < end && is_digit(format[i])) {
        if (++digits > kMaxDigits) return "precision format too long";
        precision = precision * 10 + (format[i++] - '0');
      }
    }
    const char conversion = i < end ? format[i++] : '\0';
    const std::string_view directive = format.substr(directive_start, i - directive_start);
    const FormatArg& arg = args[next_arg++];
    switch (conversion) {
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X':
      case 'c': {
        std::int32_t v;
        if (arg.kind == FormatArg::Kind::Integer)
          v = arg.integer;
        else if (arg.kind == FormatArg::Kind::Float)
          v = float_to_int32(arg.real);
        else
          return "integer expected for the specified format";
        if (conversion == 'c')
          append_printf(out, directive, static_cast<int>(v));
        else
          append_integer(out, conversion, v, flags, width, precision);
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G': {
        double v;
        if (arg.kind == FormatArg::Kind::Float)
          v = static_cast<double>(arg.real);
        else if (arg.kind == FormatArg::Kind::Integer)
          v = static_cast<double>(static_cast<float>(arg.integer));
        else
          return "float expected for the specified format";
        append_printf(out, directive, v);
        break;
      }
      case 's':
        if (arg.kind != FormatArg::Kind::String) return "string expected for the specified format";
        append_string(out, arg.text, flags.left, width, precision);
        break;
      default: return "invalid format";
    }
  }
  return nullptr;
}

FormatResult format_values(std::string_view format, std::span<const FormatArg> args) {
  FormatResult r;
  FormatOutput out;
  r.error = format_into(out, format, args);
  r.ok = r.error == nullptr;
  if (r.ok) r.text.assign(out.view());
  return r;
}

}  // namespace sqstd

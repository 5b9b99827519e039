#include "format_core.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace sqstd {

std::int32_t float_to_int32(float value) {
  if (!(value >= -2147483648.0f && value < 2147483648.0f)) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

namespace {

constexpr char kFlags[] = "-+ #0";
constexpr std::size_t kMaxDigits = 2;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Runs the C formatter on one conversion whose spec has been validated, appending to `out`.
template <typename T>
void append_printf(std::string& out, const std::string& spec, T value) {
  char small[128];
  int needed = std::snprintf(small, sizeof small, spec.c_str(), value);
  if (needed < 0) return;
  if (static_cast<std::size_t>(needed) < sizeof small) {
    out.append(small, static_cast<std::size_t>(needed));
    return;
  }
  std::vector<char> big(static_cast<std::size_t>(needed) + 1);
  std::snprintf(big.data(), big.size(), spec.c_str(), value);
  out.append(big.data(), static_cast<std::size_t>(needed));
}

// `%s` by hand so that strings holding zeros survive: precision cuts, width pads (left with `-`).
void append_string(std::string& out, std::string_view s, bool left, int width, int precision) {
  if (precision >= 0 && s.size() > static_cast<std::size_t>(precision)) s = s.substr(0, precision);
  std::size_t pad = width > 0 && s.size() < static_cast<std::size_t>(width) ? width - s.size() : 0;
  if (!left) out.append(pad, ' ');
  out.append(s);
  if (left) out.append(pad, ' ');
}

}  // namespace

FormatResult format_values(std::string_view format, std::span<const FormatArg> args) {
  FormatResult r;
  std::size_t next_arg = 0;
  std::size_t i = 0;
  const std::size_t end = std::min(format.size(), format.find('\0'));
  while (i < end) {
    char c = format[i++];
    if (c != '%') {
      r.text.push_back(c);
      continue;
    }
    if (i < end && format[i] == '%') {
      r.text.push_back('%');
      ++i;
      continue;
    }
    if (next_arg >= args.size()) {
      r.error = "not enough paramters for the given format string";
      return r;
    }
    std::string spec = "%";
    bool left = false;
    while (i < end && std::strchr(kFlags, format[i]) && format[i] != '\0') {
      left |= format[i] == '-';
      spec.push_back(format[i++]);
    }
    int width = 0;
    std::size_t digits = 0;
    while (i < end && is_digit(format[i])) {
      if (++digits > kMaxDigits) {
        r.error = "width format too long";
        return r;
      }
      width = width * 10 + (format[i] - '0');
      spec.push_back(format[i++]);
    }
    int precision = -1;
    if (i < end && format[i] == '.') {
      spec.push_back(format[i++]);
      precision = 0;
      digits = 0;
      while (i < end && is_digit(format[i])) {
        if (++digits > kMaxDigits) {
          r.error = "precision format too long";
          return r;
        }
        precision = precision * 10 + (format[i] - '0');
        spec.push_back(format[i++]);
      }
    }
    const char conversion = i < end ? format[i++] : '\0';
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
        if (arg.kind == FormatArg::Kind::Integer) v = arg.integer;
        else if (arg.kind == FormatArg::Kind::Float) v = float_to_int32(arg.real);
        else {
          r.error = "integer expected for the specified format";
          return r;
        }
        spec.push_back(conversion);
        if (conversion == 'd' || conversion == 'i' || conversion == 'c') append_printf(r.text, spec, static_cast<int>(v));
        else append_printf(r.text, spec, static_cast<unsigned int>(v));
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G': {
        double v;
        if (arg.kind == FormatArg::Kind::Float) v = static_cast<double>(arg.real);
        else if (arg.kind == FormatArg::Kind::Integer) v = static_cast<double>(static_cast<float>(arg.integer));
        else {
          r.error = "float expected for the specified format";
          return r;
        }
        spec.push_back(conversion);
        append_printf(r.text, spec, v);
        break;
      }
      case 's':
        if (arg.kind != FormatArg::Kind::String) {
          r.error = "string expected for the specified format";
          return r;
        }
        append_string(r.text, arg.text, left, width, precision);
        break;
      default:
        r.error = "invalid format";
        return r;
    }
  }
  r.ok = true;
  return r;
}

}  // namespace sqstd

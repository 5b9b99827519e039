#include "effects/runtime/core/format_string.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace Ov {

void FormatStringV(std::string& out, std::size_t maxLength, const char* format, va_list arguments) {
  char small[1024];
  std::vector<char> large;
  char* buffer = small;
  if (maxLength + 1 > sizeof(small)) {
    large.resize(maxLength + 1);
    buffer = large.data();
  }
  const int written = std::vsnprintf(buffer, maxLength + 1, format, arguments);
  if (written < 0) {
    out.clear();
    return;
  }
  out.assign(buffer, std::min<std::size_t>(static_cast<std::size_t>(written), maxLength));
}

void FormatString(std::string& out, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  FormatStringV(out, kFormatStringMaxLength, format, arguments);
  va_end(arguments);
}

}  // namespace Ov

#include "platform/files/shift_jis_bytes.h"

namespace vemra::platform {

bool IsShiftJisLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

std::size_t ShiftJisCharLength(std::string_view text, std::size_t index) {
  if (IsShiftJisLeadByte(static_cast<unsigned char>(text[index])) && index + 1 < text.size()) return 2;
  return 1;
}

std::size_t FindShiftJisChar(std::string_view text, char c, std::size_t from) {
  for (std::size_t i = from; i < text.size(); i += ShiftJisCharLength(text, i)) {
    if (text[i] == c) return i;
  }
  return std::string_view::npos;
}

namespace {

char FoldAsciiCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool ShiftJisEqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  while (i < a.size()) {
    const std::size_t length = ShiftJisCharLength(a, i);
    if (length == 2) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
    } else if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) {
      return false;
    }
    i += length;
  }
  return true;
}

std::size_t ShiftJisPrefixLength(std::string_view text, std::size_t limit) {
  if (limit >= text.size()) return text.size();
  std::size_t end = 0;
  while (end < limit) {
    const std::size_t next = end + ShiftJisCharLength(text, end);
    if (next > limit) break;
    end = next;
  }
  return end;
}

}  // namespace vemra::platform

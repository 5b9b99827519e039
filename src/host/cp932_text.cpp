#include "host/cp932_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace Torvan {

namespace {

// Bytes of the UTF-8 character led by `lead` (1 for a byte that leads none).
std::size_t Utf8CharLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

}  // namespace

std::string Utf8ToCp932Lossy(std::string_view utf8) {
  utf8 = utf8.substr(0, utf8.find('\0'));
  std::string out;
  iconv_t descriptor = iconv_open("CP932", "UTF-8");
  if (descriptor == reinterpret_cast<iconv_t>(-1)) {
    for (char c : utf8) out.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
    return out;
  }
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char buffer[256];
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t result = iconv(descriptor, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    // EILSEQ or EINVAL: replace one character and go on after it.
    out.push_back('?');
    const std::size_t skip = std::min(inLeft, Utf8CharLength(static_cast<unsigned char>(*in)));
    in += skip;
    inLeft -= skip;
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(descriptor);
  return out;
}

}  // namespace Torvan

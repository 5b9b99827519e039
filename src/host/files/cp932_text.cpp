#include "host/files/cp932_text.h"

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

// Bytes of the CP932 character led by `lead`.
std::size_t Cp932CharLength(unsigned char lead) {
  return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1;
}

// iconv from one encoding to another, stopping at the first zero byte; each character that cannot be
// converted becomes one '?' (`charLength` says how many input bytes it spans). Without iconv's tables,
// ASCII passes and every other byte becomes '?'.
std::string ConvertLossy(const char* to, const char* from, std::string_view text,
                         std::size_t (*charLength)(unsigned char)) {
  text = text.substr(0, text.find('\0'));
  std::string out;
  iconv_t descriptor = iconv_open(to, from);
  if (descriptor == reinterpret_cast<iconv_t>(-1)) {
    for (char c : text) out.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
    return out;
  }
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char buffer[256];
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t result = iconv(descriptor, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    // EILSEQ or EINVAL: replace one character and go on after it.
    out.push_back('?');
    const std::size_t skip = std::min(inLeft, charLength(static_cast<unsigned char>(*in)));
    in += skip;
    inLeft -= skip;
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(descriptor);
  return out;
}

}  // namespace

std::string Utf8ToCp932Lossy(std::string_view utf8) {
  return ConvertLossy("CP932", "UTF-8", utf8, Utf8CharLength);
}

std::string Cp932ToUtf8Lossy(std::string_view cp932) {
  return ConvertLossy("UTF-8", "CP932", cp932, Cp932CharLength);
}

}  // namespace Torvan

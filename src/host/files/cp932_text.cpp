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

// One descriptor per direction and thread, kept open: opening one costs far more than converting the
// few characters a call usually carries (typed text, a user name).
class Converter {
 public:
  Converter(const char* to, const char* from) : descriptor_(iconv_open(to, from)) {}
  ~Converter() {
    if (Valid()) iconv_close(descriptor_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool Valid() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t Descriptor() const { return descriptor_; }

 private:
  iconv_t descriptor_;
};

// iconv from one encoding to another, stopping at the first zero byte; each character that cannot be
// converted becomes one '?' (`charLength` says how many input bytes it spans). Without iconv's tables,
// ASCII passes and every other byte becomes '?'.
std::string ConvertLossy(const Converter& converter, std::string_view text,
                         std::size_t (*charLength)(unsigned char)) {
  text = text.substr(0, text.find('\0'));
  std::string out;
  if (!converter.Valid()) {
    for (char c : text) out.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
    return out;
  }
  iconv_t descriptor = converter.Descriptor();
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
  iconv(descriptor, nullptr, nullptr, nullptr, nullptr);  // the next call starts in the initial state
  return out;
}

}  // namespace

std::string Utf8ToCp932Lossy(std::string_view utf8) {
  thread_local const Converter converter("CP932", "UTF-8");
  return ConvertLossy(converter, utf8, Utf8CharLength);
}

std::string Cp932ToUtf8Lossy(std::string_view cp932) {
  thread_local const Converter converter("UTF-8", "CP932");
  return ConvertLossy(converter, cp932, Cp932CharLength);
}

}  // namespace Torvan

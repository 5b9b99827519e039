#include "host/package/package_key.h"

#include <algorithm>

#include "host/package/package_public_key.h"

namespace Brel {

KeyNumber KeyNumber::FromBytes(const std::uint8_t* bytes, std::size_t count) {
  const std::uint8_t* first = std::find_if(bytes, bytes + count, [](std::uint8_t b) { return b != 0; });
  KeyNumber value;
  value.bytes_.assign(first, bytes + count);
  return value;
}

KeyNumber KeyNumber::FromHex(const char* hex) {
  if (hex == nullptr) return {};
  std::vector<std::uint8_t> digits;
  for (const char* c = hex; *c != '\0'; ++c) {
    if (*c >= '0' && *c <= '9')
      digits.push_back(static_cast<std::uint8_t>(*c - '0'));
    else if (*c >= 'a' && *c <= 'f')
      digits.push_back(static_cast<std::uint8_t>(*c - 'a' + 10));
    else if (*c >= 'A' && *c <= 'F')
      digits.push_back(static_cast<std::uint8_t>(*c - 'A' + 10));
    else
      return {};
  }
  // Digits pair up from the right; an odd count leaves the top byte with one.
  std::vector<std::uint8_t> bytes((digits.size() + 1) / 2);
  for (std::size_t k = 0; k < digits.size(); ++k) {
    const std::size_t fromRight = digits.size() - 1 - k;
    bytes[bytes.size() - 1 - fromRight / 2] |= static_cast<std::uint8_t>(digits[k] << (4 * (fromRight % 2)));
  }
  return FromBytes(bytes.data(), bytes.size());
}

void PackageKey::Build() { *this = BuiltInPackageKey(); }

PackageKey BuiltInPackageKey() {
  PackageKey key;
  key.blockSize = kBuiltInKeyBlockSize;
  // The values are assembled at run time from their text form.
  key.exponent = KeyNumber::FromHex(kBuiltInKeyExponentHex);
  key.modulus = KeyNumber::FromHex(kBuiltInKeyModulusHex);
  return key;
}

}  // namespace Brel

#include "host/package/package_key.h"

#include <cstring>

#include "host/package/package_public_key.h"

namespace Brel {

void PackageKey::Build() { *this = BuiltInPackageKey(); }

PackageKey BuiltInPackageKey() {
  PackageKey key;
  key.blockSize = kBuiltInKeyBlockSize;
  // The values are assembled at run time from their text form.
  key.exponent = BigIntegerFromHex(kBuiltInKeyExponentHex);
  key.modulus = BigIntegerFromHex(kBuiltInKeyModulusHex);
  return key;
}

BigInteger BigIntegerFromBytes(const std::uint8_t* bytes, std::size_t count) {
  BigInteger value = 0;
  boost::multiprecision::import_bits(value, bytes, bytes + count, 8, true);
  return value;
}

bool BigIntegerToBytes(const BigInteger& value, std::uint8_t* bytes, std::size_t count) {
  if (value < 0) return false;
  std::memset(bytes, 0, count);
  if (value == 0) return true;
  const std::size_t length = (boost::multiprecision::msb(value) + 8) / 8;
  if (length > count) return false;
  boost::multiprecision::export_bits(value, bytes + (count - length), 8, true);
  return true;
}

BigInteger BigIntegerFromHex(const char* hex) {
  BigInteger value = 0;
  if (hex == nullptr || *hex == '\0') return 0;
  for (const char* c = hex; *c != '\0'; ++c) {
    int digit;
    if (*c >= '0' && *c <= '9')
      digit = *c - '0';
    else if (*c >= 'a' && *c <= 'f')
      digit = *c - 'a' + 10;
    else if (*c >= 'A' && *c <= 'F')
      digit = *c - 'A' + 10;
    else
      return 0;
    value = (value << 4) | digit;
  }
  return value;
}

}  // namespace Brel

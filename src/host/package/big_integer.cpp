#include "host/package/big_integer.h"

#include <cstring>
#include <vector>

namespace Brel {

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

BigInteger BigIntegerOf(const KeyNumber& value) {
  if (value.IsZero()) return 0;
  return BigIntegerFromBytes(value.Bytes().data(), value.Bytes().size());
}

KeyNumber KeyNumberOf(const BigInteger& value) {
  if (value <= 0) return {};
  std::vector<std::uint8_t> bytes((boost::multiprecision::msb(value) + 8) / 8);
  BigIntegerToBytes(value, bytes.data(), bytes.size());
  return KeyNumber::FromBytes(bytes.data(), bytes.size());
}

}  // namespace Brel

#pragma once

// The public key that deciphers package indexes.
//
// Each index block of a package is one RSA block: the packer raises the padded plain block to the
// private exponent, the engine raises it to the public exponent below. The engine never holds a private
// key; `vemra-pak keygen` makes key pairs and prints the public half in the form this file's built-in
// key uses.

#include <cstdint>

#include <boost/multiprecision/cpp_int.hpp>

namespace Brel {

using BigInteger = boost::multiprecision::cpp_int;

struct PackageKey {
  std::uint32_t blockSize = 0;  // bytes per index block (L); the modulus has 8L bits
  BigInteger exponent = 0;
  BigInteger modulus = 0;

  // Fills in the built-in public key: block size 64 and a 512-bit modulus.
  void Build();
};

// The built-in public key (the one place that holds it).
PackageKey BuiltInPackageKey();

// Big-endian bytes <-> integers, the byte order of index blocks and of the key values.
BigInteger BigIntegerFromBytes(const std::uint8_t* bytes, std::size_t count);
// Writes `value` as exactly `count` big-endian bytes; false when it does not fit.
bool BigIntegerToBytes(const BigInteger& value, std::uint8_t* bytes, std::size_t count);
// Hexadecimal text (no prefix, either case) -> integer; 0 for bad text.
BigInteger BigIntegerFromHex(const char* hex);

}  // namespace Brel

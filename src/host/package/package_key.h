#pragma once

// The public key that deciphers package indexes.
//
// Each index block of a package is one RSA block: the packer raises the padded plain block to the
// private exponent, the engine raises it to the public exponent below. The engine never holds a private
// key; `vemra-pak keygen` makes key pairs and prints the public half in the form this file's built-in
// key uses.
//
// Key values are held as bytes: only the code that computes with them includes the big-integer type
// (host/package/big_integer.h), which is heavy to compile.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Brel {

// A non-negative key value as big-endian bytes without leading zero bytes (zero has none), so that equal
// values compare equal.
class KeyNumber {
 public:
  KeyNumber() = default;
  static KeyNumber FromBytes(const std::uint8_t* bytes, std::size_t count);
  // Hexadecimal text (no prefix, either case); 0 for bad or empty text.
  static KeyNumber FromHex(const char* hex);

  bool IsZero() const { return bytes_.empty(); }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

  friend bool operator==(const KeyNumber&, const KeyNumber&) = default;

 private:
  std::vector<std::uint8_t> bytes_;
};

struct PackageKey {
  std::uint32_t blockSize = 0;  // bytes per index block (L); the modulus has 8L bits
  KeyNumber exponent;
  KeyNumber modulus;

  // Fills in the built-in public key: block size 64 and a 512-bit modulus.
  void Build();
};

// The built-in public key (the one place that holds it).
PackageKey BuiltInPackageKey();

}  // namespace Brel

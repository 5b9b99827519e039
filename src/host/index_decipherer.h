#pragma once

// Deciphers package index blocks with a public key (block layout in host/package_format.h).

#include <cstdint>
#include <vector>

#include "host/package_key.h"

namespace Brel {

class IndexDecipherer {
 public:
  explicit IndexDecipherer(const PackageKey& key);

  // False when the key cannot decipher anything (block size out of range, modulus or exponent 0, or a
  // modulus wider than the block).
  bool IsUsable() const { return usable_; }
  std::uint32_t GetBlockSize() const { return blockSize_; }

  // Deciphers one block of GetBlockSize() bytes into `payload`. False when the key is unusable, the
  // enciphered value is not below the modulus or the plain block breaks the padding layout.
  bool Decipher(const std::uint8_t* block, std::vector<std::uint8_t>& payload);

 private:
  std::uint32_t blockSize_;
  BigInteger exponent_;
  BigInteger modulus_;
  bool usable_;
  std::vector<std::uint8_t> plain_;
};

}  // namespace Brel

#pragma once

// Deciphers package index blocks with a public key (block layout in host/package_format.h).
//
// An index holds hundreds of thousands of blocks, so the power is taken by Montgomery multiplication on
// 64-bit limbs sized to the key; a decipherer never changes after construction and may be shared by
// threads deciphering different blocks.

#include <cstdint>
#include <vector>

#include "host/package/package_key.h"

namespace Brel {

class IndexDecipherer {
 public:
  explicit IndexDecipherer(const PackageKey& key);

  // False when the key cannot decipher anything (block size out of range, modulus or exponent 0, or a
  // modulus wider than the block).
  bool IsUsable() const { return usable_; }
  std::uint32_t GetBlockSize() const { return blockSize_; }

  // Deciphers one block of GetBlockSize() bytes into `payload` (room for GetBlockSize() bytes), setting
  // `payloadSize`. False when the key is unusable, the enciphered value is not below the modulus or the
  // plain block breaks the padding layout.
  bool Decipher(const std::uint8_t* block, std::uint8_t* payload, std::uint32_t& payloadSize) const;

  // The plain block: the block's value raised to the exponent modulo the modulus, as GetBlockSize()
  // big-endian bytes. False when the key is unusable or the value is not below the modulus.
  bool Raise(const std::uint8_t* block, std::uint8_t* plain) const;

 private:
  using Limb = std::uint64_t;

  bool RaiseMontgomery(const std::uint8_t* block, std::uint8_t* plain) const;
  bool RaiseGeneral(const std::uint8_t* block, std::uint8_t* plain) const;
  // a * b / R mod n, all values `limbs_` limbs long, a and b below n; a square (b = a) when `Square`.
  template <std::size_t FixedLimbs, bool Square>
  void MultiplyMontgomery(const Limb* a, const Limb* b, Limb* product) const;
  template <std::size_t FixedLimbs>
  void PowerMontgomery(const Limb* base, Limb* result) const;

  std::uint32_t blockSize_;
  KeyNumber exponent_;
  KeyNumber modulus_;
  bool usable_;

  // Montgomery form, set up for odd moduli (every real key): R = 2^(64 * limbs_). Limbs are stored least
  // significant first; the exponent's bits most significant first, without the leading 1.
  std::size_t limbs_ = 0;
  std::vector<Limb> modulusLimbs_;
  std::vector<Limb> rSquared_;  // R^2 mod n, to bring a value into Montgomery form
  Limb negatedInverse_ = 0;     // -n^-1 mod 2^64
  std::vector<bool> exponentTail_;
};

}  // namespace Brel

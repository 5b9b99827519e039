#include "host/index_decipherer.h"

#include "host/package_format.h"

namespace Brel {

IndexDecipherer::IndexDecipherer(const PackageKey& key)
    : blockSize_(key.blockSize), exponent_(key.exponent), modulus_(key.modulus), plain_(key.blockSize) {
  usable_ = blockSize_ >= kMinIndexBlockSize && blockSize_ <= kMaxIndexBlockSize && exponent_ > 0 &&
            modulus_ > 1 && boost::multiprecision::msb(modulus_) < 8 * blockSize_;
}

bool IndexDecipherer::Decipher(const std::uint8_t* block, std::vector<std::uint8_t>& payload) {
  payload.clear();
  if (!usable_) return false;
  const BigInteger enciphered = BigIntegerFromBytes(block, blockSize_);
  if (enciphered >= modulus_) return false;
  const BigInteger plain = boost::multiprecision::powm(enciphered, exponent_, modulus_);
  if (!BigIntegerToBytes(plain, plain_.data(), blockSize_)) return false;

  // 00 01 FF{8,} 00 payload
  if (plain_[0] != 0x00 || plain_[1] != 0x01) return false;
  std::uint32_t index = 2;
  while (index < blockSize_ && plain_[index] == 0xFF) ++index;
  if (index - 2 < kMinBlockPadding || index >= blockSize_ || plain_[index] != 0x00) return false;
  payload.assign(plain_.begin() + index + 1, plain_.end());
  return true;
}

}  // namespace Brel

#include "host/package/index_decipherer.h"

#include <algorithm>
#include <cstring>

#include "host/package/big_integer.h"
#include "host/package/package_format.h"

namespace Brel {

namespace {

using Limb = std::uint64_t;
using WideLimb = unsigned __int128;

constexpr std::size_t kLimbBytes = sizeof(Limb);
constexpr std::size_t kMaxLimbs = (kMaxIndexBlockSize + kLimbBytes - 1) / kLimbBytes;

// `count` big-endian bytes -> limbs, least significant first; the limbs above the bytes are zeroed.
void LimbsFromBytes(const std::uint8_t* bytes, std::size_t count, Limb* limbs, std::size_t limbCount) {
  std::fill(limbs, limbs + limbCount, Limb{0});
  for (std::size_t k = 0; k < count; ++k)
    limbs[k / kLimbBytes] |= Limb{bytes[count - 1 - k]} << (8 * (k % kLimbBytes));
}

void BytesFromLimbs(const Limb* limbs, std::uint8_t* bytes, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k)
    bytes[count - 1 - k] = static_cast<std::uint8_t>(limbs[k / kLimbBytes] >> (8 * (k % kLimbBytes)));
}

bool IsBelow(const Limb* value, const Limb* bound, std::size_t limbCount) {
  for (std::size_t i = limbCount; i-- > 0;) {
    if (value[i] != bound[i]) return value[i] < bound[i];
  }
  return false;
}

std::vector<Limb> LimbsOf(const BigInteger& value, std::size_t byteCount, std::size_t limbCount) {
  std::vector<std::uint8_t> bytes(byteCount);
  BigIntegerToBytes(value, bytes.data(), byteCount);
  std::vector<Limb> limbs(limbCount);
  LimbsFromBytes(bytes.data(), byteCount, limbs.data(), limbCount);
  return limbs;
}

}  // namespace

IndexDecipherer::IndexDecipherer(const PackageKey& key)
    : blockSize_(key.blockSize), exponent_(key.exponent), modulus_(key.modulus) {
  const BigInteger exponent = BigIntegerOf(exponent_);
  const BigInteger modulus = BigIntegerOf(modulus_);
  usable_ = blockSize_ >= kMinIndexBlockSize && blockSize_ <= kMaxIndexBlockSize && exponent > 0 &&
            modulus > 1 && boost::multiprecision::msb(modulus) < 8 * blockSize_;
  if (!usable_ || !boost::multiprecision::bit_test(modulus, 0)) return;

  limbs_ = (blockSize_ + kLimbBytes - 1) / kLimbBytes;
  modulusLimbs_ = LimbsOf(modulus, blockSize_, limbs_);
  const BigInteger rSquared = (BigInteger(1) << (2 * 64 * limbs_)) % modulus;
  rSquared_ = LimbsOf(rSquared, blockSize_, limbs_);
  // Newton's iteration doubles the correct low bits each step; an odd n is its own inverse mod 8.
  Limb inverse = modulusLimbs_[0];
  for (int step = 0; step < 5; ++step) inverse *= 2 - modulusLimbs_[0] * inverse;
  negatedInverse_ = 0 - inverse;
  for (std::size_t bit = boost::multiprecision::msb(exponent); bit-- > 0;) {
    exponentTail_.push_back(boost::multiprecision::bit_test(exponent, static_cast<unsigned>(bit)));
  }
}

bool IndexDecipherer::Decipher(const std::uint8_t* block, std::uint8_t* payload,
                               std::uint32_t& payloadSize) const {
  payloadSize = 0;
  std::uint8_t plain[kMaxIndexBlockSize];
  if (!Raise(block, plain)) return false;

  // 00 01 FF{8,} 00 payload
  if (plain[0] != 0x00 || plain[1] != 0x01) return false;
  std::uint32_t index = 2;
  while (index < blockSize_ && plain[index] == 0xFF) ++index;
  if (index - 2 < kMinBlockPadding || index >= blockSize_ || plain[index] != 0x00) return false;
  payloadSize = blockSize_ - index - 1;
  std::memcpy(payload, plain + index + 1, payloadSize);
  return true;
}

bool IndexDecipherer::Raise(const std::uint8_t* block, std::uint8_t* plain) const {
  if (!usable_) return false;
  return limbs_ != 0 ? RaiseMontgomery(block, plain) : RaiseGeneral(block, plain);
}

// Only even moduli come here, which no real key has, so the key values are not kept as big integers.
bool IndexDecipherer::RaiseGeneral(const std::uint8_t* block, std::uint8_t* plain) const {
  const BigInteger modulus = BigIntegerOf(modulus_);
  const BigInteger enciphered = BigIntegerFromBytes(block, blockSize_);
  if (enciphered >= modulus) return false;
  return BigIntegerToBytes(boost::multiprecision::powm(enciphered, BigIntegerOf(exponent_), modulus), plain,
                           blockSize_);
}

bool IndexDecipherer::RaiseMontgomery(const std::uint8_t* block, std::uint8_t* plain) const {
  Limb base[kMaxLimbs];
  Limb result[kMaxLimbs];
  LimbsFromBytes(block, blockSize_, base, limbs_);
  if (!IsBelow(base, modulusLimbs_.data(), limbs_)) return false;
  // The usual key sizes get loops the compiler can unroll.
  switch (limbs_) {
    case 4: PowerMontgomery<4>(base, result); break;
    case 8: PowerMontgomery<8>(base, result); break;
    case 16: PowerMontgomery<16>(base, result); break;
    default: PowerMontgomery<0>(base, result); break;
  }
  BytesFromLimbs(result, plain, blockSize_);
  return true;
}

template <std::size_t FixedLimbs>
void IndexDecipherer::PowerMontgomery(const Limb* base, Limb* result) const {
  const std::size_t s = FixedLimbs != 0 ? FixedLimbs : limbs_;
  Limb montgomeryBase[kMaxLimbs];
  Limb power[kMaxLimbs];
  MultiplyMontgomery<FixedLimbs, false>(base, rSquared_.data(), montgomeryBase);
  std::copy(montgomeryBase, montgomeryBase + s, power);
  for (const bool bit : exponentTail_) {
    MultiplyMontgomery<FixedLimbs, true>(power, power, power);
    if (bit) MultiplyMontgomery<FixedLimbs, false>(power, montgomeryBase, power);
  }
  Limb one[kMaxLimbs] = {1};
  MultiplyMontgomery<FixedLimbs, false>(power, one, result);
}

// A three-limb sum of two-limb products: a column of a multi-limb multiplication.
class ColumnSum {
 public:
  void Add(Limb x, Limb y) {
    const WideLimb term = WideLimb{x} * y;
    low_ += term;
    high_ += low_ < term;
  }
  void Add(const ColumnSum& other) {
    low_ += other.low_;
    high_ += other.high_ + (low_ < other.low_);
  }
  void Double() {
    high_ = (high_ << 1) | static_cast<Limb>(low_ >> 127);
    low_ <<= 1;
  }
  Limb Low() const { return static_cast<Limb>(low_); }
  // Takes the lowest limb out, carrying the rest into the next column.
  Limb Shift() {
    const Limb out = static_cast<Limb>(low_);
    low_ = (low_ >> 64) | (WideLimb{high_} << 64);
    high_ = 0;
    return out;
  }

 private:
  WideLimb low_ = 0;
  Limb high_ = 0;
};

// Finely integrated product scanning: column by column, the limbs of a * b + m * n that land in the
// column are summed, where m is chosen limb by limb to clear the low columns. The upper half is then
// below 2n, so one subtraction finishes. The products and the multiples of n are summed apart so the two
// carry chains overlap; a square sums each cross product once and doubles the sum.
template <std::size_t FixedLimbs, bool Square>
void IndexDecipherer::MultiplyMontgomery(const Limb* a, const Limb* b, Limb* product) const {
  constexpr std::size_t kCapacity = FixedLimbs != 0 ? FixedLimbs : kMaxLimbs;
  const std::size_t s = FixedLimbs != 0 ? FixedLimbs : limbs_;
  const Limb* n = modulusLimbs_.data();

  ColumnSum total;
  Limb m[kCapacity];
  Limb t[kCapacity + 1];
#pragma GCC unroll 32
  for (std::size_t column = 0; column < 2 * s - 1; ++column) {
    const std::size_t first = column < s ? 0 : column - s + 1;
    ColumnSum products;
    if constexpr (Square) {
#pragma GCC unroll 16
      for (std::size_t j = first; j < column - j; ++j) products.Add(a[j], a[column - j]);
      products.Double();
      if (column % 2 == 0) products.Add(a[column / 2], a[column / 2]);
    } else {
      const std::size_t last = column < s ? column : s - 1;
#pragma GCC unroll 16
      for (std::size_t j = first; j <= last; ++j) products.Add(a[j], b[column - j]);
    }
    const std::size_t reductionEnd = column < s ? column : s;
#pragma GCC unroll 16
    for (std::size_t j = first; j < reductionEnd; ++j) total.Add(m[j], n[column - j]);
    total.Add(products);
    if (column < s) {
      m[column] = total.Low() * negatedInverse_;
      total.Add(m[column], n[0]);
      total.Shift();
    } else {
      t[column - s] = total.Shift();
    }
  }
  t[s - 1] = total.Shift();
  t[s] = total.Low();

  Limb difference[kCapacity];
  Limb borrow = 0;
  for (std::size_t j = 0; j < s; ++j) {
    const Limb d = t[j] - n[j];
    difference[j] = d - borrow;
    borrow = (t[j] < n[j]) | (d < borrow);
  }
  const bool subtract = t[s] != 0 || borrow == 0;
  std::copy(subtract ? difference : t, (subtract ? difference : t) + s, product);
}

}  // namespace Brel

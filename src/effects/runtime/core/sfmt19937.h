#pragma once

// SFMT19937, the SIMD-oriented Fast Mersenne Twister of Mersenne exponent 19937, as published by its
// authors: 156 words of 128 bits, regenerated a whole block at a time, read out 64 bits at a time. The
// regeneration has an SSE2 form, the one used, and a portable form on 64-bit halves that tests hold it
// against.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace Ov {

class iRandom {
 public:
  virtual ~iRandom() = default;
  virtual void init(std::uint32_t seed) = 0;
  virtual std::uint64_t next64() = 0;
};

// On cache lines of its own, so generators used by different threads share none.
class alignas(64) cSFMT19937 final : public iRandom {
 public:
  enum class Form { kSse2, kPortable };
  static constexpr int kWords128 = 156;
  static constexpr int kWords32 = kWords128 * 4;

  explicit cSFMT19937(Form form = Form::kSse2);

  // The published 32-bit seeding, then the period certification.
  void init(std::uint32_t seed) override;
  // Words index and index + 1 of the block as the low and high halves; a new block once it is used up.
  std::uint64_t next64() override {
    if (index_ >= kWords32) {
      regenerate();
      index_ = 0;
    }
    const std::uint64_t value = static_cast<std::uint64_t>(state_[index_ + 1]) << 32 | state_[index_];
    index_ += 2;
    return value;
  }
  // The next `count` outputs of next64, copied out of the block a stretch at a time.
  void next64s(std::uint64_t* out, std::uint32_t count) {
    while (count != 0) {
      if (index_ >= kWords32) {
        regenerate();
        index_ = 0;
      }
      const std::uint32_t n = std::min<std::uint32_t>(count, (kWords32 - index_) / 2);
      // Words index and index + 1, low half first: one 64-bit load where bytes run little end first.
      for (std::uint32_t i = 0; i < n; ++i) {
        if constexpr (std::endian::native == std::endian::little) {
          std::memcpy(out + i, state_ + index_ + 2 * i, sizeof(std::uint64_t));
        } else {
          out[i] = static_cast<std::uint64_t>(state_[index_ + 2 * i + 1]) << 32 | state_[index_ + 2 * i];
        }
      }
      index_ += 2 * n;
      out += n;
      count -= n;
    }
  }

 private:
  void regenerate();
  void regenerateSse2();
  void regeneratePortable();
  void certifyPeriod();

  alignas(16) std::uint32_t state_[kWords32];
  std::uint32_t index_ = kWords32;
  Form form_;
};

}  // namespace Ov

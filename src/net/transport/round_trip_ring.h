#pragma once
// The last 32 round-trip samples of a peer and their integer mean.
#include <array>
#include <cstdint>

namespace Brel::Net {

class RoundTripRing {
 public:
  static constexpr std::uint32_t kCapacity = 32;

  // Adds a sample (overwriting the oldest once full) and returns the new mean.
  std::uint32_t Add(std::uint16_t sample) {
    if (count_ == kCapacity)
      sum_ -= samples_[next_];
    else
      ++count_;
    samples_[next_] = sample;
    sum_ += sample;
    next_ = (next_ + 1) % kCapacity;
    return sum_ / count_;
  }

  void Reset() { count_ = next_ = sum_ = 0; }

 private:
  std::array<std::uint16_t, kCapacity> samples_{};
  std::uint32_t count_ = 0;
  std::uint32_t next_ = 0;
  std::uint32_t sum_ = 0;
};

}  // namespace Brel::Net

#include "effects/runtime/core/sfmt19937.h"

#include <emmintrin.h>

#include <cstring>

namespace Ov {
namespace {

// The SFMT19937 parameters: the second input's word distance, the shifts (the 128-bit ones in bytes),
// the masks of the shifted second input per 32-bit word, and the parity words of the certification.
constexpr int kPos1 = 122;
constexpr int kWordShiftLeft = 18;
constexpr int kBytesShiftLeft = 1;
constexpr int kWordShiftRight = 11;
constexpr int kBytesShiftRight = 1;
constexpr std::uint32_t kMask[4] = {0xdfffffefu, 0xddfecb7fu, 0xbffaffffu, 0xbffffff6u};
constexpr std::uint32_t kParity[4] = {0x00000001u, 0x00000000u, 0x00000000u, 0x13c9e684u};

// A 128-bit word as two 64-bit halves, 32-bit words 0-1 in `low` and 2-3 in `high`.
struct Halves {
  std::uint64_t low;
  std::uint64_t high;
};

Halves Load(const std::uint32_t* words) {
  Halves h;
  std::memcpy(&h, words, sizeof(h));
  return h;
}

void Store(std::uint32_t* words, Halves h) { std::memcpy(words, &h, sizeof(h)); }

constexpr std::uint64_t Pair(std::uint32_t low, std::uint32_t high) {
  return static_cast<std::uint64_t>(high) << 32 | low;
}

// A 32-bit right shift of both words of a half, masked: the shift's lost top bits are in the mask.
constexpr std::uint64_t kRightLanes = Pair(0xffffffffu >> kWordShiftRight, 0xffffffffu >> kWordShiftRight);
constexpr std::uint64_t kLeftLanes = Pair(0xffffffffu << kWordShiftLeft, 0xffffffffu << kWordShiftLeft);
constexpr std::uint64_t kMaskLow = Pair(kMask[0], kMask[1]) & kRightLanes;
constexpr std::uint64_t kMaskHigh = Pair(kMask[2], kMask[3]) & kRightLanes;
constexpr int kLeftBits = kBytesShiftLeft * 8;
constexpr int kRightBits = kBytesShiftRight * 8;

// One step of the recursion: a, the word being replaced; b, the word kPos1 further on; c and d, the two
// words made last.
Halves Step(Halves a, Halves b, Halves c, Halves d) {
  Halves r;
  r.low = a.low ^ (a.low << kLeftBits) ^ ((b.low >> kWordShiftRight) & kMaskLow) ^
          ((c.low >> kRightBits) | (c.high << (64 - kRightBits))) ^ ((d.low << kWordShiftLeft) & kLeftLanes);
  r.high = a.high ^ ((a.high << kLeftBits) | (a.low >> (64 - kLeftBits))) ^
           ((b.high >> kWordShiftRight) & kMaskHigh) ^ (c.high >> kRightBits) ^
           ((d.high << kWordShiftLeft) & kLeftLanes);
  return r;
}

__m128i Step(__m128i a, __m128i b, __m128i c, __m128i d, __m128i mask) {
  __m128i r = _mm_xor_si128(a, _mm_slli_si128(a, kBytesShiftLeft));
  r = _mm_xor_si128(r, _mm_and_si128(_mm_srli_epi32(b, kWordShiftRight), mask));
  r = _mm_xor_si128(r, _mm_srli_si128(c, kBytesShiftRight));
  return _mm_xor_si128(r, _mm_slli_epi32(d, kWordShiftLeft));
}

}  // namespace

cSFMT19937::cSFMT19937(Form form) : form_(form) { init(0); }

void cSFMT19937::init(std::uint32_t seed) {
  state_[0] = seed;
  for (std::uint32_t i = 1; i < kWords32; ++i) {
    state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + i;
  }
  index_ = kWords32;
  certifyPeriod();
}

// The period is 2^19937 - 1 only when the first 128 bits have odd parity against the parity words;
// when they have not, the lowest set bit of the parity words is flipped in the state.
void cSFMT19937::certifyPeriod() {
  std::uint32_t inner = 0;
  for (int i = 0; i < 4; ++i) inner ^= state_[i] & kParity[i];
  if (__builtin_parity(inner)) return;
  for (int i = 0; i < 4; ++i) {
    if (kParity[i] != 0) {
      state_[i] ^= kParity[i] & (~kParity[i] + 1);
      return;
    }
  }
}

void cSFMT19937::regenerate() {
  if (form_ == Form::kSse2) {
    regenerateSse2();
  } else {
    regeneratePortable();
  }
}

void cSFMT19937::regenerateSse2() {
  __m128i* words = reinterpret_cast<__m128i*>(state_);
  const __m128i mask = _mm_setr_epi32(static_cast<int>(kMask[0]), static_cast<int>(kMask[1]),
                                      static_cast<int>(kMask[2]), static_cast<int>(kMask[3]));
  __m128i c = _mm_load_si128(&words[kWords128 - 2]);
  __m128i d = _mm_load_si128(&words[kWords128 - 1]);
  int i = 0;
  for (; i < kWords128 - kPos1; ++i) {
    const __m128i r = Step(_mm_load_si128(&words[i]), _mm_load_si128(&words[i + kPos1]), c, d, mask);
    _mm_store_si128(&words[i], r);
    c = d;
    d = r;
  }
  for (; i < kWords128; ++i) {
    const __m128i r =
        Step(_mm_load_si128(&words[i]), _mm_load_si128(&words[i + kPos1 - kWords128]), c, d, mask);
    _mm_store_si128(&words[i], r);
    c = d;
    d = r;
  }
}

void cSFMT19937::regeneratePortable() {
  Halves c = Load(&state_[(kWords128 - 2) * 4]);
  Halves d = Load(&state_[(kWords128 - 1) * 4]);
  for (int i = 0; i < kWords128; ++i) {
    const int far = i < kWords128 - kPos1 ? i + kPos1 : i + kPos1 - kWords128;
    const Halves r = Step(Load(&state_[i * 4]), Load(&state_[far * 4]), c, d);
    Store(&state_[i * 4], r);
    c = d;
    d = r;
  }
}

}  // namespace Ov

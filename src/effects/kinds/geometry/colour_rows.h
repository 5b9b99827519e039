#pragma once

// Rows of 16-byte position-and-colour vertices (standard format 4) around a centre, as the ORB grid's
// rows and the SHINE fan's rim write them: one vector store a vertex instead of four scalar ones.

#include <cstdint>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "effects/runtime/math/vec3.h"

namespace Ov {

#if defined(__SSE2__)
// The order of the sums of a scalar writer, which the lanes keep so that the bytes stay the same:
// (along sin + across cos) + middle, or (middle + along sin) + across cos.
enum class RowSums : std::uint8_t { kTurnsFirst, kMiddleFirst };

// A turn's sine and cosine, each in all four lanes: a grid's rows share their columns' turns, so a grid
// spreads them once rather than every row again.
struct TurnLanes {
  __m128 sine, cosine;
};

inline TurnLanes SpreadTurn(const Vec2& turn) {
  const __m128 both = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&turn)));
  return {_mm_shuffle_ps(both, both, _MM_SHUFFLE(0, 0, 0, 0)),
          _mm_shuffle_ps(both, both, _MM_SHUFFLE(1, 1, 1, 1))};
}
inline TurnLanes TurnAt(const Vec2* turns, std::uint32_t c) { return SpreadTurn(turns[c]); }
inline const TurnLanes& TurnAt(const TurnLanes* turns, std::uint32_t c) { return turns[c]; }

// A point or direction in the first three lanes and +0 in the fourth, as the row writers take them.
inline __m128 PointLanes(const Vec3& v) { return _mm_setr_ps(v.x, v.y, v.z, 0.0f); }

// One vertex per turn ((sin, cos), or spread beforehand) at middle + along sin + across cos (PointLanes),
// with colour `rgba`. The turns are finite (sines and cosines), so the zero fourth lanes sum to +0 and the
// colour goes in with an or.
template <RowSums kSums, class Turn>
inline std::uint8_t* WriteColourRow(std::uint8_t* out, __m128 a, __m128 b, __m128 m, std::uint32_t rgba,
                                    const Turn* turns, std::uint32_t count) {
  const __m128 colour = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, std::int32_t(rgba)));
  for (std::uint32_t c = 0; c < count; ++c) {
    const auto& turn = TurnAt(turns, c);
    const __m128 s = turn.sine, k = turn.cosine;
    const __m128 p = kSums == RowSums::kTurnsFirst
                         ? _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, s), _mm_mul_ps(b, k)), m)
                         : _mm_add_ps(_mm_add_ps(m, _mm_mul_ps(a, s)), _mm_mul_ps(b, k));
    _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_or_ps(p, colour));
    out += 16;
  }
  return out;
}

// WriteColourRow from (sin, cos) turns on AVX2 (vemra::platform::HasAvx2): two vertices, 32 bytes, a
// step, each half of a register doing what the 16-byte lanes do (no fused multiply-add, so the same
// bytes); an odd last vertex goes to WriteColourRow.
template <RowSums kSums>
[[gnu::target("avx2")]] inline std::uint8_t* WriteColourRowAvx2(std::uint8_t* out, __m128 along,
                                                                __m128 across, __m128 middle,
                                                                std::uint32_t rgba, const Vec2* turns,
                                                                std::uint32_t count) {
  const __m256 a = _mm256_set_m128(along, along);
  const __m256 b = _mm256_set_m128(across, across);
  const __m256 m = _mm256_set_m128(middle, middle);
  const auto c = std::int32_t(rgba);
  const __m256 colour = _mm256_castsi256_ps(_mm256_setr_epi32(0, 0, 0, c, 0, 0, 0, c));
  // Two turns (sin0, cos0, sin1, cos1) spread to each half: sines, then cosines.
  const __m256i sines = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2);
  const __m256i cosines = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
  std::uint32_t t = 0;
  for (; t + 1 < count; t += 2, out += 32) {
    const __m256 both = _mm256_castps128_ps256(_mm_loadu_ps(&turns[t].x));
    const __m256 s = _mm256_permutevar8x32_ps(both, sines), k = _mm256_permutevar8x32_ps(both, cosines);
    const __m256 p = kSums == RowSums::kTurnsFirst
                         ? _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a, s), _mm256_mul_ps(b, k)), m)
                         : _mm256_add_ps(_mm256_add_ps(m, _mm256_mul_ps(a, s)), _mm256_mul_ps(b, k));
    _mm256_storeu_ps(reinterpret_cast<float*>(out), _mm256_or_ps(p, colour));
  }
  return WriteColourRow<kSums>(out, along, across, middle, rgba, turns + t, count - t);
}
#endif

}  // namespace Ov

#pragma once

// Rows of 16-byte position-and-colour vertices (standard format 4) around a centre, as the ORB grid's
// rows and the SHINE fan's rim write them: one vector store a vertex instead of four scalar ones.

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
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

// One vertex per turn ((sin, cos), or spread beforehand) at middle + along sin + across cos, with colour
// `rgba`. The turns are finite (sines and cosines), so the zero fourth lanes sum to +0 and the colour goes
// in with an or.
template <RowSums kSums, class Turn>
inline std::uint8_t* WriteColourRow(std::uint8_t* out, const Vec3& along, const Vec3& across,
                                    const Vec3& middle, std::uint32_t rgba, const Turn* turns,
                                    std::uint32_t count) {
  const __m128 a = _mm_setr_ps(along.x, along.y, along.z, 0.0f);
  const __m128 b = _mm_setr_ps(across.x, across.y, across.z, 0.0f);
  const __m128 m = _mm_setr_ps(middle.x, middle.y, middle.z, 0.0f);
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
#endif

}  // namespace Ov

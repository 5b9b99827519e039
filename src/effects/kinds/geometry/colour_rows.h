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

// One vertex per (sin, cos) turn at middle + along sin + across cos, with colour `rgba`. The turns are
// finite (sines and cosines), so the zero fourth lanes sum to +0 and the colour goes in with an or.
template <RowSums kSums>
inline std::uint8_t* WriteColourRow(std::uint8_t* out, const Vec3& along, const Vec3& across,
                                    const Vec3& middle, std::uint32_t rgba, const Vec2* turns,
                                    std::uint32_t count) {
  const __m128 a = _mm_setr_ps(along.x, along.y, along.z, 0.0f);
  const __m128 b = _mm_setr_ps(across.x, across.y, across.z, 0.0f);
  const __m128 m = _mm_setr_ps(middle.x, middle.y, middle.z, 0.0f);
  const __m128 colour = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, std::int32_t(rgba)));
  for (std::uint32_t c = 0; c < count; ++c) {
    const __m128 turn = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(turns + c)));
    const __m128 s = _mm_shuffle_ps(turn, turn, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 k = _mm_shuffle_ps(turn, turn, _MM_SHUFFLE(1, 1, 1, 1));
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

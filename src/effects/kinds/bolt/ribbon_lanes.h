#pragma once

// Eight lanes of floats for the ribbon writers of the spark kinds, as compiler vectors: a writer built
// once for AVX2 and once for the baseline runs the same source, with each 32-byte operation split in two
// where the processor has no such registers. Every operation rounds on its own (no contraction), and the
// square root and the division are exactly rounded, so each lane holds the bits the scalar sums give.
//
// Every helper that takes or answers vectors is always inlined, also in unoptimised builds: a real call
// between AVX2 code and a helper built without it would pass the vectors in different places.

#include <cstdint>
#include <cstring>
#include <emmintrin.h>

#include "effects/kinds/trail/point_lanes.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace Ov::ribbon_lanes {

constexpr unsigned kLanes = 8;
typedef float Floats __attribute__((vector_size(32)));
typedef std::int32_t Ints __attribute__((vector_size(32)));
typedef std::uint32_t Words __attribute__((vector_size(32)));
typedef float FloatQuad __attribute__((vector_size(16)));

template <class V, class T>
[[gnu::always_inline]] inline V Load(const T* at) {
  V v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
[[gnu::always_inline]] inline Floats Splat(float f) { return Floats{} + f; }
[[gnu::always_inline]] inline Ints Bits(Floats f) { return __builtin_bit_cast(Ints, f); }
[[gnu::always_inline]] inline Floats FromBits(Ints i) { return __builtin_bit_cast(Floats, i); }
// Lanes of `mask` (all ones) from a, the others from b.
[[gnu::always_inline]] inline Floats Pick(Ints mask, Floats a, Floats b) {
  return FromBits((mask & Bits(a)) | (~mask & Bits(b)));
}

// Lanes 0-3 (half 0) or 4-7 (half 1) as one SSE register, and two such registers as eight lanes.
[[gnu::always_inline]] inline __m128 Half(Floats v, int half) {
  const FloatQuad q =
      half == 0 ? __builtin_shufflevector(v, v, 0, 1, 2, 3) : __builtin_shufflevector(v, v, 4, 5, 6, 7);
  return __m128(q);
}
[[gnu::always_inline]] inline Floats Join(__m128 low, __m128 high) {
  return __builtin_shufflevector(FloatQuad(low), FloatQuad(high), 0, 1, 2, 3, 4, 5, 6, 7);
}

// The square root of each lane, four lanes an instruction: the baseline has that instruction, so both
// builds take the same source without a target-specific call.
[[gnu::always_inline]] inline Floats Root(Floats v) {
  return Join(_mm_sqrt_ps(Half(v, 0)), _mm_sqrt_ps(Half(v, 1)));
}

// (x * x + y * y) + z * z, in Vec3::lengthSq's order.
[[gnu::always_inline]] inline Floats LengthSq(Floats x, Floats y, Floats z) { return x * x + y * y + z * z; }

// A colour blend's four bytes in a vertex's order: channel i (red, green, blue, alpha) is from[i] +
// delta[i] t, truncated, as cColorRamp::vertexWordAt works it out.
[[gnu::always_inline]] inline Floats VertexWords(const Floats from[4], const Floats delta[4], Floats t) {
  Words word = {};
  for (int i = 0; i < 4; ++i) {
    const Ints channel = __builtin_convertvector(from[i] + delta[i] * t, Ints);
    word |= (__builtin_bit_cast(Words, channel) & 0xFFu) << (8 * i);
  }
  return __builtin_bit_cast(Floats, word);
}

// Eight points, one register a coordinate.
struct PointLanes {
  Floats x, y, z;
};

// Lanes (a7, b0, ..., b6): each lane's point before it, the first from the eight before.
[[gnu::always_inline]] inline Floats Before(Floats a, Floats b) {
  return __builtin_shufflevector(a, b, 7, 8, 9, 10, 11, 12, 13, 14);
}

// Lanes 4 half to 4 half + 3 of a ribbon's two edges (at + offset, at - offset) with their colour words,
// as the registers the stores take: vertex heads and, for texture coordinates u and v, the (u, v) pairs
// of StoreVertexPairWithUv.
struct EdgeQuads {
  __m128 plus[4], minus[4], uvPlus[2], uvMinus[2];
};
template <bool kTextured>
[[gnu::always_inline]] inline EdgeQuads EdgesOfHalf(const PointLanes& at, const PointLanes& offset,
                                                    Floats words, Floats u, Floats vPlus, Floats vMinus,
                                                    int half) {
  EdgeQuads e;
  const __m128 w = Half(words, half);
  VertexHeads(Half(at.x + offset.x, half), Half(at.y + offset.y, half), Half(at.z + offset.z, half), w,
              e.plus);
  VertexHeads(Half(at.x - offset.x, half), Half(at.y - offset.y, half), Half(at.z - offset.z, half), w,
              e.minus);
  if constexpr (kTextured) {
    const __m128 uh = Half(u, half), a = Half(vPlus, half), b = Half(vMinus, half);
    e.uvPlus[0] = _mm_unpacklo_ps(uh, a), e.uvPlus[1] = _mm_unpackhi_ps(uh, a);
    e.uvMinus[0] = _mm_unpacklo_ps(uh, b), e.uvMinus[1] = _mm_unpackhi_ps(uh, b);
  }
  return e;
}

// Lane `lane` of the quads as two vertices from `v`: with texture coordinates whole (24 bytes each),
// without them their first 16 bytes.
template <bool kTextured, class Vertex>
[[gnu::always_inline]] inline void StoreEdges(Vertex* v, const EdgeQuads& e, unsigned lane) {
  float* f = reinterpret_cast<float*>(v);
  if constexpr (kTextured) {
    StoreVertexPairWithUv(f, e.plus[lane], e.minus[lane], e.uvPlus, e.uvMinus, lane);
  } else {
    _mm_storeu_ps(f, e.plus[lane]);
    _mm_storeu_ps(reinterpret_cast<float*>(v + 1), e.minus[lane]);
  }
}

}  // namespace Ov::ribbon_lanes

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

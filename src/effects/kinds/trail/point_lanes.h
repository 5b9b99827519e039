#pragma once

// Points in SSE lanes for the trail and spark vertex writers: a point read as (x, y, z, 0), four points
// turned into one register of each coordinate, and vertex heads (position and colour word) put
// together. Every step moves or combines lanes as the Vec3 operators would, so the bytes written are
// those of the plain code.

#include <emmintrin.h>

#include "effects/runtime/math/vec3.h"

namespace Ov {

// Four lanes (x, y, z, 0) of a point, read without touching the bytes after it.
inline __m128 LoadPoint(const Vec3& p) {
  const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(&p.x)));
  return _mm_movelh_ps(xy, _mm_load_ss(&p.z));
}

// Lanes x, y and z written to a point, nothing after it.
inline void StorePoint(Vec3& p, __m128 v) {
  _mm_storel_pi(reinterpret_cast<__m64*>(&p.x), v);
  _mm_store_ss(&p.z, _mm_movehl_ps(v, v));
}

// The lanes (x, y, z) of a position with a vertex's colour word after them: the first 16 bytes of a
// vertex. The word is only moved, never taken as a float.
inline __m128 WithColor(__m128 position, __m128 colorWord) {
  const __m128 zc = _mm_shuffle_ps(position, colorWord, _MM_SHUFFLE(0, 0, 2, 2));
  return _mm_shuffle_ps(position, zc, _MM_SHUFFLE(2, 0, 1, 0));
}

// Points q[0] to q[3] as one register of x, one of y and one of z (48 bytes read, none after q[3]).
struct cPointLanes {
  __m128 x, y, z;
};
inline cPointLanes LoadFourPoints(const Vec3* q) {
  const float* f = &q->x;
  const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8);
  // a = x0 y0 z0 x1, b = y1 z1 x2 y2, c = z2 x3 y3 z3
  const __m128 xs = _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2));  // x2 x2 x3 x3
  const __m128 ya = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1));  // y0 y0 y1 y1
  const __m128 yb = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3));  // y2 y2 y3 y3
  const __m128 za = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2));  // z0 z0 z1 z1
  return {_mm_shuffle_ps(a, xs, _MM_SHUFFLE(2, 0, 3, 0)), _mm_shuffle_ps(ya, yb, _MM_SHUFFLE(2, 0, 2, 0)),
          _mm_shuffle_ps(za, c, _MM_SHUFFLE(3, 0, 2, 0))};
}

// Four vertex heads from lanes of x, y, z and colour words: head i is (x[i], y[i], z[i], word[i]).
inline void VertexHeads(__m128 x, __m128 y, __m128 z, __m128 words, __m128 heads[4]) {
  const __m128 xy01 = _mm_unpacklo_ps(x, y), xy23 = _mm_unpackhi_ps(x, y);
  const __m128 zw01 = _mm_unpacklo_ps(z, words), zw23 = _mm_unpackhi_ps(z, words);
  heads[0] = _mm_movelh_ps(xy01, zw01);
  heads[1] = _mm_movehl_ps(zw01, xy01);
  heads[2] = _mm_movelh_ps(xy23, zw23);
  heads[3] = _mm_movehl_ps(zw23, xy23);
}

// A ribbon's two vertices of lane `lane` (heads a and b from VertexHeads) without texture coordinates:
// two 16-byte vertices from `out`.
inline void StoreVertexPair(float* out, __m128 a, __m128 b) {
  _mm_storeu_ps(out, a);
  _mm_storeu_ps(out + 4, b);
}

// The same with texture coordinates, uva and uvb holding four lanes' (u, v) pairs, lanes 0-1 in the first
// register and 2-3 in the second: the two 24-byte vertices as three whole registers, (a, colour),
// (u, v, b.x, b.y) and (b.z, colour, u, v).
inline void StoreVertexPairWithUv(float* out, __m128 a, __m128 b, const __m128 uva[2], const __m128 uvb[2],
                                  unsigned lane) {
  const __m128 ua = lane & 1 ? _mm_movehl_ps(uva[lane >> 1], uva[lane >> 1]) : uva[lane >> 1];
  const __m128 ub = lane & 1 ? _mm_movehl_ps(uvb[lane >> 1], uvb[lane >> 1]) : uvb[lane >> 1];
  _mm_storeu_ps(out, a);
  _mm_storeu_ps(out + 4, _mm_movelh_ps(ua, b));
  _mm_storeu_ps(out + 8, _mm_shuffle_ps(b, ub, _MM_SHUFFLE(1, 0, 3, 2)));
}

}  // namespace Ov

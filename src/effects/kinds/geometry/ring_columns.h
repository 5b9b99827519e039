#pragma once

// The RING band's vertices (standard format 21: position, angle, colour; 20 bytes) as its columns
// write them: every column repeats the three rows' points with its own angle and its own alpha factor.

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace Ov {

// What a row of the band keeps along the ring: its point, its colour's red, green and blue bytes in
// vertex order, and its alpha, which the column's factor scales.
struct RingRow {
  float x, y, z;
  std::uint32_t rgb;
  float alpha;
};

// One ring vertex's position, angle and colour; the column's alpha factor lies in 0-1, so the product
// stays within 0-255 and truncates as the draw record's colours do.
inline std::uint8_t* PutRowVertex(std::uint8_t* out, const RingRow& row, float angle, float alphaFactor) {
  const float head[4] = {row.x, row.y, row.z, angle};
  std::memcpy(out, head, sizeof head);
  const std::uint32_t color = row.rgb | (std::uint32_t(std::uint8_t(row.alpha * alphaFactor)) << 24);
  std::memcpy(out + sizeof head, &color, 4);
  return out + sizeof head + 4;
}

#if defined(__SSE2__)
// The untextured columns 0 to `last` (rows middle, outer, inner), the same bytes as PutRowVertex writes,
// in four vector stores a column instead of six: a column's 60 bytes are [x0 y0 z0 a] [c0 x1 y1 z1]
// [a c1 x2 y2] [z2 a c2 -], and the next column's first store writes over the fourth vector's spare lane
// (the last column stores only the three lanes it fills). Each vector is one shuffle of two halves, the
// row's fixed coordinates and the column's angle and colours paired up by an unpack. The three rows'
// alphas scale and truncate in the lanes of one vector, as the scalar products would one by one.
inline void WriteUntexturedColumns(const RingRow (&rows)[3], float step, float degToRadians,
                                   const float* columnAlpha, int last, std::uint8_t* out) {
  const __m128 x0y0 = _mm_setr_ps(rows[0].x, rows[0].y, 0.0f, 0.0f);
  const __m128 z0 = _mm_set1_ps(rows[0].z);
  const __m128 x1 = _mm_set1_ps(rows[1].x);
  const __m128 y1z1 = _mm_setr_ps(rows[1].y, rows[1].z, 0.0f, 0.0f);
  const __m128 x2y2 = _mm_setr_ps(rows[2].x, rows[2].y, 0.0f, 0.0f);
  const __m128 z2 = _mm_set1_ps(rows[2].z);
  const __m128 rowAlpha = _mm_setr_ps(rows[0].alpha, rows[1].alpha, rows[2].alpha, 0.0f);
  const __m128i rgb =
      _mm_setr_epi32(std::int32_t(rows[0].rgb), std::int32_t(rows[1].rgb), std::int32_t(rows[2].rgb), 0);
  for (int i = 0; i <= last; ++i) {
    const __m128 angle = _mm_set1_ps(step * float(i) * degToRadians);
    const __m128i alpha = _mm_cvttps_epi32(_mm_mul_ps(rowAlpha, _mm_set1_ps(columnAlpha[i])));
    const __m128 colours = _mm_castsi128_ps(_mm_or_si128(_mm_slli_epi32(alpha, 24), rgb));  // c0 c1 c2 0
    const __m128 z0a = _mm_unpacklo_ps(z0, angle);                                          // z0 a z0 a
    const __m128 c0x1 = _mm_unpacklo_ps(colours, x1);                                       // c0 x1 c1 x1
    const __m128 ac0ac1 = _mm_unpacklo_ps(angle, colours);                                  // a c0 a c1
    const __m128 z2a = _mm_unpacklo_ps(z2, angle);                                          // z2 a z2 a
    const __m128 ac2a0 = _mm_unpackhi_ps(angle, colours);                                   // a c2 a 0
    const __m128 v0 = _mm_shuffle_ps(x0y0, z0a, _MM_SHUFFLE(1, 0, 1, 0));
    const __m128 v1 = _mm_shuffle_ps(c0x1, y1z1, _MM_SHUFFLE(1, 0, 1, 0));
    const __m128 v2 = _mm_shuffle_ps(ac0ac1, x2y2, _MM_SHUFFLE(1, 0, 3, 2));
    const __m128 v3 = _mm_shuffle_ps(z2a, ac2a0, _MM_SHUFFLE(3, 1, 1, 0));
    float* at = reinterpret_cast<float*>(out);
    _mm_storeu_ps(at, v0);
    _mm_storeu_ps(at + 4, v1);
    _mm_storeu_ps(at + 8, v2);
    if (i < last) {
      _mm_storeu_ps(at + 12, v3);
    } else {
      float tail[4];
      _mm_storeu_ps(tail, v3);
      std::memcpy(at + 12, tail, 12);
    }
    out += 60;
  }
}

// WriteUntexturedColumns on AVX2 (vemra::platform::HasAvx2): two columns a step, column i in the low
// half of each register and column i + 1 in the high half. The in-lane unpacks and shuffles do per half
// what the 16-byte ones do, and the products round as there (no fused multiply-add), so the bytes are the
// same. Column i is stored whole before column i + 1, whose first store covers the spare lane.
struct RingColumnPairs {
  __m256 x0y0, z0, x1, y1z1, x2y2, z2, rowAlpha;
  __m256i rgb;
  __m256 steps, toRadians;

  // The four vectors of columns `index` (a column's number in each half, as floats) whose alpha factors
  // are `factor` (each in its half).
  [[gnu::target("avx2")]] void columns(__m256 index, __m256 factor, __m256 (&v)[4]) const {
    const __m256 angle = _mm256_mul_ps(_mm256_mul_ps(steps, index), toRadians);
    const __m256i alpha = _mm256_cvttps_epi32(_mm256_mul_ps(rowAlpha, factor));
    const __m256 colours = _mm256_castsi256_ps(_mm256_or_si256(_mm256_slli_epi32(alpha, 24), rgb));
    const __m256 z0a = _mm256_unpacklo_ps(z0, angle);
    const __m256 c0x1 = _mm256_unpacklo_ps(colours, x1);
    const __m256 ac0ac1 = _mm256_unpacklo_ps(angle, colours);
    const __m256 z2a = _mm256_unpacklo_ps(z2, angle);
    const __m256 ac2a0 = _mm256_unpackhi_ps(angle, colours);
    v[0] = _mm256_shuffle_ps(x0y0, z0a, _MM_SHUFFLE(1, 0, 1, 0));
    v[1] = _mm256_shuffle_ps(c0x1, y1z1, _MM_SHUFFLE(1, 0, 1, 0));
    v[2] = _mm256_shuffle_ps(ac0ac1, x2y2, _MM_SHUFFLE(1, 0, 3, 2));
    v[3] = _mm256_shuffle_ps(z2a, ac2a0, _MM_SHUFFLE(3, 1, 1, 0));
  }
};

[[gnu::target("avx2")]] inline void WriteUntexturedColumnsAvx2(const RingRow (&rows)[3], float step,
                                                               float degToRadians, const float* columnAlpha,
                                                               int last, std::uint8_t* out) {
  if (last < 0) return;
  const auto r0 = std::int32_t(rows[0].rgb), r1 = std::int32_t(rows[1].rgb), r2 = std::int32_t(rows[2].rgb);
  const RingColumnPairs lanes{
      _mm256_setr_ps(rows[0].x, rows[0].y, 0.0f, 0.0f, rows[0].x, rows[0].y, 0.0f, 0.0f),
      _mm256_set1_ps(rows[0].z),
      _mm256_set1_ps(rows[1].x),
      _mm256_setr_ps(rows[1].y, rows[1].z, 0.0f, 0.0f, rows[1].y, rows[1].z, 0.0f, 0.0f),
      _mm256_setr_ps(rows[2].x, rows[2].y, 0.0f, 0.0f, rows[2].x, rows[2].y, 0.0f, 0.0f),
      _mm256_set1_ps(rows[2].z),
      _mm256_setr_ps(rows[0].alpha, rows[1].alpha, rows[2].alpha, 0.0f, rows[0].alpha, rows[1].alpha,
                     rows[2].alpha, 0.0f),
      _mm256_setr_epi32(r0, r1, r2, 0, r0, r1, r2, 0),
      _mm256_set1_ps(step),
      _mm256_set1_ps(degToRadians)};
  // The columns' numbers as floats, exact while they stay small: i in the low half, i + 1 in the high.
  __m256 index = _mm256_setr_ps(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f);
  const __m256 two = _mm256_set1_ps(2.0f);
  __m256 v[4];
  int i = 0;
  // Pairs before the last column store all four vectors of both.
  for (; i + 1 < last; i += 2, out += 120, index = _mm256_add_ps(index, two)) {
    lanes.columns(index, _mm256_setr_m128(_mm_set1_ps(columnAlpha[i]), _mm_set1_ps(columnAlpha[i + 1])), v);
    float* at = reinterpret_cast<float*>(out);
    for (int k = 0; k < 4; ++k) _mm_storeu_ps(at + 4 * k, _mm256_castps256_ps128(v[k]));
    for (int k = 0; k < 4; ++k) _mm_storeu_ps(at + 15 + 4 * k, _mm256_extractf128_ps(v[k], 1));
  }
  // One or two columns left, the last of them without the spare lane.
  const int left = last - i + 1;
  lanes.columns(index, _mm256_setr_m128(_mm_set1_ps(columnAlpha[i]), _mm_set1_ps(columnAlpha[last])), v);
  for (int column = 0; column < left; ++column) {
    float* at = reinterpret_cast<float*>(out) + 15 * column;
    __m128 h[4];
    for (int k = 0; k < 4; ++k) h[k] = column ? _mm256_extractf128_ps(v[k], 1) : _mm256_castps256_ps128(v[k]);
    for (int k = 0; k < 3; ++k) _mm_storeu_ps(at + 4 * k, h[k]);
    if (column + 1 < left) {
      _mm_storeu_ps(at + 12, h[3]);
    } else {
      _mm_storel_pi(reinterpret_cast<__m64*>(at + 12), h[3]);
      _mm_store_ss(at + 14, _mm_movehl_ps(h[3], h[3]));
    }
  }
}
#endif

}  // namespace Ov
